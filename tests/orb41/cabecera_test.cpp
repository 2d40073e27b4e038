// The connection header of ORB41's windows on a serial line, through a
// modem and over TCP, as the windows paint it: the four lines never overlap,
// whatever their texts; an empty line paints nothing; a host too long for
// the window passes under the window's buttons instead of over them.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFont>
#include <QImage>
#include <QRect>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "orb41/maxima_demanda.h"
#include "orb41/maximos.h"
#include "orb41/orb41.h"
#include "orb41/orb41_uir.h"
#include "orb41/pantallas.h"
#include "orb41/thd.h"
#include "orb41/toma_de_datos.h"
#include "platform/registry.h"
#include "platform/sys.h"
#include "platform/ui/internal.h"
#include "platform/ui/menu.h"
#include "platform/ui/tray.h"
#include "platform/ui/ui.h"
#include "tests/orb41/orb41_fixture.h"
#include "tests/support/modem_sim.h"
#include "vexa/textos.h"

namespace ui = plat::ui;
namespace drv = orbtest::ui;

namespace {

enum class Enlace { kSerie, kModem, kTcp };

constexpr int kComSerie = 16;  // the widest port number
constexpr int kComModem = 2;
constexpr const char* kTelefono = "912345678012345678";  // as long as the main window takes
constexpr int kPuertoTcpPrincipal = 65535;

// A host as long as the main window takes.
std::string host_largo() {
  std::string h;
  while (h.size() < 199) h += "feeder-07.substation.example.";
  h.resize(199);
  return h;
}

// A link as a window is opened with.
struct Vinculo {
  int puerto = 1;
  int velocidad = 9600;
  std::string telefono;
  std::string host;
  int puerto_tcp = 0;
};
// The texts of a header: port, baud rate, identity and telephone lines.
using Lineas = std::array<std::string, 4>;
constexpr const char* kLinea[4] = {"port line", "baud line", "identity line", "telephone line"};

// A window with a header: the main window, or a measurement screen with
// its entry, its header writer and its title.
struct Ventana {
  const char* nombre;
  std::array<int*, 4> lineas;  // port, baud rate, identity, telephone
  int* salir;
  std::function<int(const Vinculo&)> abrir = nullptr;
  std::function<void()> etiquetas = nullptr;
  std::function<std::string()> titulo = nullptr;
};

// The main window's header lines and Exit button, pointed at like the
// screens' control identifiers.
int com_principal = PRINCIPAL_COM, velocidad_principal = PRINCIPAL_VELOCIDAD, id_principal = PRINCIPAL_ID,
    telefono_principal = PRINCIPAL_TELEFONO, salir_principal = PRINCIPAL_SALIR;

const Ventana kPrincipal {
    "MainWindow", {&com_principal, &velocidad_principal, &id_principal, &telefono_principal}, &salir_principal};
const Ventana kToma {"DataCapture",
                     {&ORB41_TOMA_COM, &ORB41_TOMA_VELOCIDAD, &ORB41_TOMA_ID, &ORB41_TOMA_TELEFONO},
                     &ORB41_TOMA_SALIR,
                     [](const Vinculo& v) {
                       return Vexa_ORB41_toma_de_datos(v.puerto, 1, v.velocidad, v.telefono, "", "", "", v.host,
                                                       v.puerto_tcp);
                     },
                     [] { Vexa_ORB41_TOMA_Etiquetas(); },
                     [] { return etiqueta(2); }};
const Ventana kThd {"Thd",
                    {&ORB41_ARMO_COM, &ORB41_ARMO_VELOCIDAD, &ORB41_ARMO_ID, &ORB41_ARMO_TELEFONO},
                    &ORB41_ARMO_SALIR,
                    [](const Vinculo& v) {
                      return Vexa_ORB41_armonicos(v.puerto, 1, v.velocidad, v.telefono, "", v.host, v.puerto_tcp);
                    },
                    [] { Vexa_ORB41_ARMONICOS_Etiquetas(); },
                    [] { return std::string("THD"); }};
const Ventana kMaximos {
    "MaximaAndMinima",
    {&ORB41_MAXMIN_COM, &ORB41_MAXMIN_VELOCIDAD, &ORB41_MAXMIN_ID, &ORB41_MAXMIN_TELEFONO},
    &ORB41_MAXMIN_SALIR,
    [](const Vinculo& v) { return Vexa_ORB41_Max_Min(v.puerto, 1, v.velocidad, v.telefono, "", v.host, v.puerto_tcp); },
    [] { ORB41_Etiquetas_panel_Maximos_y_minimos(); },
    [] { return etiqueta(250); }};
const Ventana kDemanda {"MaximumDemand",
                        {&ORB41_MAXDEM_COM, &ORB41_MAXDEM_VELOCIDAD, &ORB41_MAXDEM_ID, &ORB41_MAXDEM_TELEFONO},
                        &ORB41_MAXDEM_SALIR,
                        [](const Vinculo& v) {
                          return Vexa_ORB41_Maxima_Demanda(v.puerto, 1, v.velocidad, v.telefono, "", v.host,
                                                           v.puerto_tcp);
                        },
                        [] { ORB41_Etiquetas_panel_Maxima_Demanda(); },
                        [] { return etiqueta(319); }};

struct Caso {
  Ventana ventana;
  Enlace enlace;
  bool letra_grande = false;  // the system's font far larger than the layout was drawn for
};
std::string nombre(const Caso& c) {
  return std::string(c.ventana.nombre) +
         (c.enlace == Enlace::kSerie   ? "OnASerialLine"
          : c.enlace == Enlace::kModem ? "ThroughAModem"
                                       : "OverTcp") +
         (c.letra_grande ? "InALargeFont" : "");
}
void PrintTo(const Caso& c, std::ostream* os) { *os << nombre(c); }

// The pixels in which two images of one window differ.
QRect diferencia(const QImage& a, const QImage& b) {
  QRect r;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      if (a.pixel(x, y) != b.pixel(x, y)) r |= QRect(x, y, 1, 1);
    }
  }
  return r;
}

QRect caja(int panel, int control) {
  int top = 0, left = 0, width = 0, height = 0;
  ui::get_attr(panel, control, ui::Attr::kTop, top);
  ui::get_attr(panel, control, ui::Attr::kLeft, left);
  ui::get_attr(panel, control, ui::Attr::kWidth, width);
  ui::get_attr(panel, control, ui::Attr::kHeight, height);
  return {left, top, width, height};
}

// What a window paints of its header `lineas`, which must show `textos`.
// `cabe`: the texts fit in the window.
void revisar(int panel, const std::array<int*, 4>& lineas, const Lineas& textos, bool cabe) {
  QWidget* area = ui::detail::find_panel(panel)->widget->client();
  const QImage todo = area->grab().toImage();
  std::array<QRect, 4> cajas;
  for (std::size_t i = 0; i < lineas.size(); ++i) {
    SCOPED_TRACE(kLinea[i]);
    const int c = *lineas[i];
    EXPECT_EQ(drv::text_of(panel, c), textos[i]);
    cajas[i] = caja(panel, c);
    ui::set_attr(panel, c, ui::Attr::kVisible, 0);
    const QImage sin_linea = area->grab().toImage();
    ui::set_attr(panel, c, ui::Attr::kVisible, 1);
    if (textos[i].empty()) {
      // No box, no frame, no mark: the line takes no room.
      EXPECT_EQ(cajas[i].width(), 0);
      EXPECT_TRUE(sin_linea == todo);
      continue;
    }
    // It shows, within its own box only.
    const QRect pintado = diferencia(todo, sin_linea);
    EXPECT_FALSE(pintado.isEmpty());
    EXPECT_TRUE(cajas[i].contains(pintado))
        << "box " << cajas[i].x() << "," << cajas[i].y() << " " << cajas[i].width() << "x" << cajas[i].height();
    if (cabe) {
      EXPECT_TRUE(area->rect().contains(cajas[i]));
    }
  }
  for (std::size_t i = 0; i < cajas.size(); ++i) {
    for (std::size_t j = i + 1; j < cajas.size(); ++j) {
      if (textos[i].empty() || textos[j].empty()) continue;
      EXPECT_FALSE(cajas[i].intersects(cajas[j])) << kLinea[i] << " and " << kLinea[j] << " overlap";
    }
  }

  // The header lies under the window's buttons: a line too long for its
  // room passes under them instead of hiding them.
  for (int* c : lineas) ui::set_attr(panel, *c, ui::Attr::kVisible, 0);
  const QImage sin_cabecera = area->grab().toImage();
  for (int* c : lineas) ui::set_attr(panel, *c, ui::Attr::kVisible, 1);
  for (QAbstractButton* b : area->findChildren<QAbstractButton*>(Qt::FindDirectChildrenOnly)) {
    if (!b->isVisibleTo(area)) continue;
    const QRect dentro = b->geometry().adjusted(3, 3, -3, -3);
    EXPECT_TRUE(todo.copy(dentro) == sin_cabecera.copy(dentro)) << "button " << b->property("orb_ctrl").toInt();
  }
}

class Cabecera : public orbtest::Orb41Screens, public ::testing::WithParamInterface<Caso> {
 protected:
  void SetUp() override {
    Orb41Screens::SetUp();
    pair_.map_com(kComSerie);
  }
  void TearDown() override {
    plat::sys::clock_set_manual(false);
    QApplication::setFont(letra_);
    Orb41Screens::TearDown();
  }

  // The link to the simulated meter: the serial one of the fixture, or the
  // TCP one reached directly or behind the simulated modem.
  Vinculo enlazar(Enlace e) {
    Vinculo v;
    if (e == Enlace::kSerie) {
      v.puerto = kComSerie;
      v.velocidad = 19200;
      return v;
    }
    red_.start_tcp();
    // The engine's fixed pauses and the dial's waits take no real time.
    plat::sys::clock_set_manual(true);
    if (e == Enlace::kTcp) {
      v.puerto = 99;
      v.host = "127.0.0.1";
      v.puerto_tcp = red_.tcp_port();
      return v;
    }
    modem_ = std::make_unique<orbtest::ModemSim>();
    modem_->map_com(kComModem);
    modem_->set_meter_port(red_.tcp_port());
    plat::sys::clock_set_real_slice(0.1);
    v.puerto = kComModem;
    v.telefono = kTelefono;
    return v;
  }

  static Lineas lineas_de(const Vinculo& v) {
    // A line holds 159 bytes at most.
    if (!v.host.empty()) return {(v.host + ":" + std::to_string(v.puerto_tcp)).substr(0, 159), "", "Id : 1", ""};
    return {"COM : " + std::to_string(v.puerto), "Baud : " + std::to_string(v.velocidad), "Id : 1",
            v.telefono.empty() ? "" : "Telephone : " + v.telefono};
  }

  // The main window, started as a user starts it, its link set through
  // its menus.
  void ventana_principal(Enlace e) {
    ASSERT_EQ(plat::registry::write_string("SOFTWARE\\ORB41 v 2.1.0\\Language", "Language", "2"), plat::registry::kOk);
    plat::sys::clock_set_manual(true);
    for (int icon : plat::tray::icons()) plat::tray::remove_icon(icon);
    icono_comunicaciones_barra_tareas = 0;
    icono_modem_barra_tareas = 0;
    when([] { return panel_titled("Port") != 0; },
         [] {
           const int p = panel_titled("Port");
           drv::pick_ring_item(p, 2, 0);
           drv::click(p, drv::find_control(p, "Accept"));
         });
    when([] { return panel_titled("Identity") != 0; }, [] { drv::type(panel_titled("Identity"), 2, "1"); });
    when(
        [] {
          return principal.panel_principal > 0 && ui::panel_exists(principal.panel_principal) &&
                 principal.barra_de_menu > 0 && ui::popup_stack().empty();
        },
        [e] {
          const int p = principal.panel_principal;
          const int bar = principal.barra_de_menu;
          Vinculo v;
          if (e == Enlace::kSerie) {
            ui::activate_menu_item(bar, MENU_PUERTO_COM16);
            ui::activate_menu_item(bar, MENU_VELOCIDAD_19200);
            v = {kComSerie, 19200, "", "", 0};
          } else if (e == Enlace::kModem) {
            ui::activate_menu_item(bar, MENU_PUERTO_COM2);
            drv::answer_next_popup(1, kTelefono);
            ui::activate_menu_item(bar, MENU_MODEM_HABILITADO);
            v = {kComModem, 9600, kTelefono, "", 0};
          }
          if (e != Enlace::kTcp) {
            revisar(p, kPrincipal.lineas, lineas_de(v), true);
          } else {
            for (const std::string& host : {std::string("127.0.0.1"), host_largo()}) {
              SCOPED_TRACE(host.size() > 20 ? "a long host" : host);
              drv::answer_next_popup(1, host);
              when([] { return panel_titled("TCP/IP Port") != 0; },
                   [] { drv::type(panel_titled("TCP/IP Port"), 2, std::to_string(kPuertoTcpPrincipal)); });
              ui::activate_menu_item(bar, MENU_PUERTO_TCPIP);
              v = {99, 9600, "", host, kPuertoTcpPrincipal};
              revisar(p, kPrincipal.lineas, lineas_de(v), host.size() < 20);
            }
          }
          drv::answer_next_popup(1);
          drv::click(p, salir_principal);
        });
    char name[] = "ORB41";
    char* argv[] = {name, nullptr};
    EXPECT_EQ(ORB41_main(1, argv), 0);
  }

  static int panel_titled(const std::string& title) {
    for (int p : drv::visible_panels()) {
      std::string t;
      ui::get_panel_attr(p, ui::Attr::kTitle, t);
      if (t == title) return p;
    }
    return 0;
  }

  orbtest::SimulatedOrb41 red_;
  std::unique_ptr<orbtest::ModemSim> modem_;
  const QFont letra_ = QApplication::font();
};

TEST_P(Cabecera, LinesNeverOverlapAndAnEmptyOnePaintsNothing) {
  const Caso& c = GetParam();
  if (c.letra_grande) {
    QFont grande = letra_;
    grande.setPixelSize(24);
    QApplication::setFont(grande);
  }
  if (c.ventana.abrir == nullptr) {
    ventana_principal(c.enlace);
    return;
  }
  // A failed dial waits in its window for Exit: press it, so that the test
  // fails instead of hanging.
  if (c.enlace == Enlace::kModem) {
    when_popup(
        [](int popup) {
          std::string titulo;
          ui::get_panel_attr(popup, ui::Attr::kTitle, titulo);
          return titulo == etiqueta(138) && drv::find_control(popup, "Exit") != 0;
        },
        [](int popup) { drv::click(popup, drv::find_control(popup, "Exit")); });
  }
  const Vinculo v = enlazar(c.enlace);
  const Ventana w = c.ventana;
  bool visto = false;
  when(
      [w] {
        std::string titulo;
        const int p = lowest_popup();
        return p != 0 && ui::ctrl_exists(p, *w.salir) && ui::get_panel_attr(p, ui::Attr::kTitle, titulo) == ui::kOk &&
               titulo == w.titulo();
      },
      [&] {
        const int p = lowest_popup();
        revisar(p, w.lineas, lineas_de(v), !c.letra_grande);
        if (c.enlace == Enlace::kTcp) {
          // The session's host grows as long as it may: the header is
          // written again from it.
          SCOPED_TRACE("a long host");
          ORB41_Sesion.direccion_tcp = host_largo();
          w.etiquetas();
          Vinculo largo = v;
          largo.host = host_largo();
          revisar(p, w.lineas, lineas_de(largo), false);
        }
        visto = true;
        drv::click(p, *w.salir);
      });
  EXPECT_EQ(w.abrir(v), 0);
  EXPECT_TRUE(visto);
  EXPECT_TRUE(ui::popup_stack().empty());
}

INSTANTIATE_TEST_SUITE_P(Windows, Cabecera, ::testing::ValuesIn([] {
                           std::vector<Caso> casos;
                           for (const Ventana& w : {kPrincipal, kToma, kThd, kMaximos, kDemanda}) {
                             for (Enlace e : {Enlace::kSerie, Enlace::kModem, Enlace::kTcp}) casos.push_back({w, e});
                             casos.push_back({w, Enlace::kSerie, true});
                           }
                           return casos;
                         }()),
                         [](const ::testing::TestParamInfo<Caso>& caso) { return nombre(caso.param); });

// A line or title holds 159 bytes at most, whatever the host, the language's
// texts or the description hold; a cut never splits a character.
class CorteCabecera : public orbtest::VexaProgram {};

TEST_F(CorteCabecera, LinesAndTitleEndWholeWithin159Bytes) {
  // The baud text's last character straddles byte 159; the telephone
  // text's ends just within it.
  with_texts({{225, std::string(158, 'b') + "\u00fc"}, {108, std::string(147, 't') + "\u00f1"}});
  const std::string host = std::string(157, 'h') + "\u20ac";  // a 3-byte character at bytes 158 to 160
  const ORB41_Lineas_Cabecera serie = ORB41_Cabecera(16, 255, 19200, "912345678", "", 0);
  EXPECT_EQ(serie.com, "COM : 16");
  EXPECT_EQ(serie.id, "Id : 255");
  EXPECT_EQ(serie.velocidad, std::string(158, 'b'));
  EXPECT_EQ(serie.telefono, std::string(147, 't') + "\u00f1 : 9123456");
  EXPECT_EQ(serie.telefono.size(), 159u);
  const ORB41_Lineas_Cabecera tcp = ORB41_Cabecera(99, 1, 9600, "", host, 65535);
  EXPECT_EQ(tcp.com, std::string(157, 'h'));
  EXPECT_EQ(tcp.velocidad, "");

  const int panel = ui::new_panel(0, "", ui::kAutoCentre, ui::kAutoCentre, 100, 300);
  ASSERT_GT(panel, 0);
  int lineas[4];
  for (int& c : lineas) c = ui::new_ctrl(panel, ui::CtrlKind::kTextMsg, "", 10, 10);
  ORB41_Sesion = ORB41_Sesion_t {};
  ORB41_Sesion.descripcion = "Feeder 7  ";
  const auto titulo_de = [&](const std::string& texto) {
    ORB41_Escribir_Cabecera(panel, {10, 10, 100, 20}, lineas[0], lineas[1], lineas[2], lineas[3], texto);
    std::string t;
    ui::get_panel_attr(panel, ui::Attr::kTitle, t);
    return t;
  };
  EXPECT_EQ(titulo_de("Configuration"), "Configuration - Feeder 7");
  EXPECT_EQ(titulo_de(std::string(140, 'c')), std::string(140, 'c') + " - Feeder 7");
  EXPECT_EQ(titulo_de(std::string(146, 'c') + "\u00e9\u00e9"), std::string(146, 'c') + "\u00e9\u00e9 - Feeder");
  EXPECT_EQ(titulo_de(std::string(157, 'c') + "\u20ac"), std::string(157, 'c'));
  ui::discard_panel(panel);
}

}  // namespace
