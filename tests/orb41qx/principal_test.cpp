// ORB41QX's main program as a user runs it: captions, tray icons, the
// communications switch on each line, the exit, the stand-in screens.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "orb41qx/configuracion_qx.h"
#include "orb41qx/enlace.h"
#include "orb41qx/orb41qx.h"
#include "orb41qx/orb41qx_uir.h"
#include "orb41qx/transporte.h"
#include "platform/registry.h"
#include "platform/serial.h"
#include "platform/sys.h"
#include "platform/ui/internal.h"
#include "platform/ui/menu.h"
#include "platform/ui/tray.h"
#include "platform/ui/ui.h"
#include "tests/support/pty_pair.h"
#include "tests/support/simulated_orb41qx.h"
#include "tests/support/temp_dir.h"
#include "tests/support/ui_driver.h"
#include "tests/support/vexa_program.h"
#include "vexa/catalogo.h"
#include "vexa/mensajes.h"
#include "vexa/modem.h"
#include "vexa/textos.h"

namespace ui = plat::ui;
namespace drv = orbtest::ui;

namespace {

class Principal : public orbtest::VexaProgram {
 protected:
  void SetUp() override {
    VexaProgram::SetUp();
    elegir_idioma("2");
    // The program installs its tray icons itself.
    for (int icon : plat::tray::icons()) plat::tray::remove_icon(icon);
    icono_comunicaciones_barra_tareas = 0;
    icono_modem_barra_tareas = 0;
  }
  void TearDown() override {
    Vexa_Cerrar_Puerto(kPuertoTCP);
    VexaProgram::TearDown();
  }

  static void elegir_idioma(const std::string& seccion) {
    ASSERT_EQ(plat::registry::write_string("SOFTWARE\\ORB41 QX\\Language", "Language", seccion), plat::registry::kOk);
  }

  static int panel() { return panel_principal_qx; }
  static bool atenuado(int control) { return drv::dimmed(panel(), control); }

  // Runs `steps` once the main panel shows, then leaves by `salir` (the
  // exit button unless told otherwise); returns what main returned.
  static int ejecutar(const std::function<void()>& steps, const std::function<void()>& salir = {}) {
    when([] { return panel() > 0 && drv::visible_panels().size() == 1 && ui::popup_stack().empty(); },
         [steps, salir] {
           steps();
           if (salir) {
             salir();
           } else {
             drv::click(panel(), PRINCIPAL_SALIR);
           }
         });
    char name[] = "ORB41QX";
    char* argv[] = {name, nullptr};
    return ORB41QX_main(1, argv);
  }

  // Sets the switch's neighbours, then turns it on.
  static void encender(int puerto_indice, int modo) {
    EXPECT_TRUE(drv::pick_ring_item(panel(), PRINCIPAL_PUERTO, puerto_indice));
    EXPECT_TRUE(drv::pick_ring_item(panel(), PRINCIPAL_MODO, modo));
    EXPECT_TRUE(drv::commit(panel(), PRINCIPAL_INTERRUPTOR));
  }

  // Answers the next message box and keeps its title and text.
  void al_mensaje() {
    when_popup(
        [](int) { return true; },
        [this](int popup) {
          mensajes_.push_back(drv::popup_title(popup) + " / " + drv::popup_message(popup));
          // What the panel shows while the message is up.
          for (int ctl : {PRINCIPAL_PUERTO, PRINCIPAL_VELOCIDAD, PRINCIPAL_MODO, PRINCIPAL_IP, PRINCIPAL_PUERTO_TCP}) {
            atenuados_al_mensaje_.push_back(atenuado(ctl));
          }
          drv::key("Return");
        });
  }
  std::vector<std::string> mensajes_;
  std::vector<bool> atenuados_al_mensaje_;

  // The captions the main panel shows: its controls', the menu bar's two
  // items' and the exit button's.
  struct Rotulos {
    std::vector<std::string> controles;
    std::string idioma, informacion, salir;
    bool operator==(const Rotulos&) const = default;
    friend void PrintTo(const Rotulos& r, std::ostream* os) {
      for (const std::string& c : r.controles) *os << c << " | ";
      *os << r.idioma << " | " << r.informacion << " | " << r.salir;
    }
  };
  static Rotulos rotulos() {
    Rotulos r;
    for (int c : {PRINCIPAL_PUERTO, PRINCIPAL_IDENTIDAD, PRINCIPAL_IP, PRINCIPAL_PUERTO_TCP, PRINCIPAL_VELOCIDAD,
                  PRINCIPAL_MODO, PRINCIPAL_INTERRUPTOR, PRINCIPAL_CONFIGURACION, PRINCIPAL_TOMA_DATOS,
                  PRINCIPAL_MAX_DEMANDA, PRINCIPAL_MAX_MIN, PRINCIPAL_ENERGIAS, PRINCIPAL_VERSIONES}) {
      r.controles.push_back(drv::label_of(panel(), c));
    }
    const int barra = ui::get_panel_menu_bar(panel());
    ui::get_menu_bar_attr(barra, MENU_IDIOMA, ui::MenuAttr::kName, r.idioma);
    ui::get_menu_bar_attr(barra, MENU_INFORMACION_QX, ui::MenuAttr::kName, r.informacion);
    r.salir = drv::label_of(panel(), PRINCIPAL_SALIR);
    return r;
  }
  // What they read with the texts of `tabla`.
  static Rotulos rotulos_de(const std::string& (*tabla)(int)) {
    Rotulos r;
    for (int t : {17, 7, 280, 393, 225, 406, 300, 1, 2, 319, 250, 15, 405}) r.controles.push_back(tabla(t));
    r.idioma = tabla(341);
    r.informacion = tabla(18);
    r.salir = tabla(TXT_SALIR);
    return r;
  }
};

TEST_F(Principal, ArrancaConSusTextosEIconosYTerminaConSalir) {
  Rotulos vistos;
  int interruptor = -1;
  std::size_t iconos = 0;
  std::string tooltip;
  const int rc = ejecutar([&] {
    vistos = rotulos();
    ui::get_ctrl_val(panel(), PRINCIPAL_INTERRUPTOR, interruptor);
    iconos = plat::tray::icons().size();
    tooltip = plat::tray::tooltip_of(icono_comunicaciones_barra_tareas);
  });
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(vistos, rotulos_de(etiqueta));
  EXPECT_EQ(vistos.controles[0], "Port");
  EXPECT_EQ(interruptor, 0);
  EXPECT_EQ(iconos, 2U);
  EXPECT_EQ(tooltip, "ORB41 QX");
  EXPECT_EQ(panel(), 0);
  EXPECT_TRUE(plat::tray::icons().empty());
}

// What keeps the settings from being kept, or a setting from being read, is
// said at start in the language chosen, before the main panel, in a window
// that waits for its OK: the settings file with the line it cannot read
// (also when that line is the language's, so that the language is asked
// for), and the scaling setting when it holds no number.
TEST_F(Principal, LoQueImpideGuardarLosAjustesSeDiceAlArrancar) {
  const std::string ruta = plat::registry::store_path();
  const std::string clave = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\ORB41 QX\\Language]\n";
  const std::string plataforma = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\ORB41 Suite\\Platform]\n";
  const std::string no_guarda =
      "\nBis sie korrigiert ist, werden geänderte Einstellungen (etwa die Sprache) nicht gespeichert.";
  const struct {
    const char* caso;
    std::string fichero;
    bool pregunta_idioma;  // the language line cannot be read: Deutsch is picked
    std::string titulo;
    std::string mensaje;
  } casos[] = {
      {"a line after the language's", clave + "\"Language\"=\"3\"\n\"Otro\"=dword:12\n", false, "Warnung",
       "Die Einstellungsdatei kann nicht gelesen werden:\n" + ruta + ", Zeile 3" + no_guarda},
      {"the language's line", "; a mano\n" + clave + "\"Language\"=\"3\n", true, "Warnung",
       "Die Einstellungsdatei kann nicht gelesen werden:\n" + ruta + ", Zeile 3" + no_guarda},
      {"a scaling that is no number", clave + "\"Language\"=\"2\"\n" + plataforma + "\"ResolutionPercent\"=\"big\"\n",
       false, "Warning",
       "This number setting holds text that is no whole number, so its default is used:\n" + plataforma +
           "\"ResolutionPercent\"=\"big\"\nWrite a whole number in its place in the settings file:\n" + ruta},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    orbtest::write_file(ruta, c.fichero);
    if (c.pregunta_idioma) {
      const auto selector = [] {
        for (int p : drv::visible_panels()) {
          if (drv::popup_title(p) == "Idioma / Language") return p;
        }
        return 0;
      };
      when([selector] { return selector() != 0; },
           [selector] {
             const int p = selector();
             EXPECT_TRUE(drv::pick_ring_item(p, 2, 2));  // Deutsch
             EXPECT_TRUE(drv::click(p, drv::find_control(p, "OK")));
           });
    }
    std::string titulo, mensaje;
    bool antes_del_panel = false;
    when_popup([](int popup) { return ui::detail::dialog_info(popup).open; },
               [&](int popup) {
                 titulo = drv::popup_title(popup);
                 mensaje = drv::popup_message(popup);
                 antes_del_panel = !drv::window_of(panel())->isVisible();
                 drv::click(popup, drv::find_control(popup, "OK"));
               });
    EXPECT_EQ(ejecutar([] {}), 0);
    EXPECT_EQ(titulo, c.titulo);
    EXPECT_EQ(mensaje, c.mensaje);
    EXPECT_TRUE(antes_del_panel);
    EXPECT_EQ(orbtest::read_file(ruta), c.fichero);
  }
}

// A text table of the test's own: each text names its number.
const std::string& tabla_propia(int numero) {
  static std::map<int, std::string> textos;
  return textos.try_emplace(numero, "T" + std::to_string(numero)).first->second;
}

// The caption setter takes its texts from the table it is given.
TEST_F(Principal, LosRotulosSalenDeLaTablaQueSeLesDa) {
  Rotulos vistos;
  const int rc = ejecutar([&] {
    ORB41QX_Poner_Etiquetas_PRINCIPAL(panel(), tabla_propia);
    vistos = rotulos();
  });
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(vistos, rotulos_de(tabla_propia));
  EXPECT_EQ(vistos.idioma, "T341");
}

TEST_F(Principal, LaCasillaDeCierreTerminaSinPreguntar) {
  const int rc = ejecutar([] {}, [] { drv::close_window(panel()); });
  EXPECT_EQ(rc, 0);
  EXPECT_TRUE(plat::tray::icons().empty());
  EXPECT_TRUE(ui::popup_stack().empty());
}

// No text table (here the user quits the language dialog that an invalid
// choice brings up; the loader's own messages are the language module's):
// -1, and no panel or tray icon is left.
TEST_F(Principal, SinTablaDeTextosTerminaConMenosUnoSinPanel) {
  elegir_idioma("9");
  bool dialogo = false;
  when(
      [] {
        for (int p : drv::visible_panels()) {
          std::string t;
          ui::get_panel_attr(p, ui::Attr::kTitle, t);
          if (t == "Idioma / Language") return true;
        }
        return false;
      },
      [&] {
        dialogo = true;
        for (int p : drv::visible_panels()) {
          const int salir = drv::find_control(p, "Quit");
          if (salir != 0) drv::click(p, salir);
        }
      });
  char name[] = "ORB41QX";
  char* argv[] = {name, nullptr};
  EXPECT_EQ(ORB41QX_main(1, argv), -1);
  EXPECT_TRUE(dialogo);
  EXPECT_EQ(panel(), 0);
  EXPECT_TRUE(drv::visible_panels().empty());
  EXPECT_TRUE(plat::tray::icons().empty());
}

// Switch on with each frame mode on a serial line, then off.
struct CasoModo {
  int modo;
  int paridad;
  int stops;
};

void PrintTo(const CasoModo& c, std::ostream* os) { *os << "modo " << c.modo; }

class ModosSerie : public Principal, public ::testing::WithParamInterface<CasoModo> {};

TEST_P(ModosSerie, AbreElPuertoConSuTramaYAtenuaLoDeTcp) {
  const CasoModo c = GetParam();
  orbtest::PtyPair par;
  par.map_com(2);
  plat::serial::Format formato;
  bool abierto = false, cerrado = false;
  std::vector<bool> atenuados_on, atenuados_off;
  int identidad = 0, orden = -1;
  const int rc = ejecutar([&] {
    drv::type(panel(), PRINCIPAL_IDENTIDAD, "7");
    drv::pick_ring_item(panel(), PRINCIPAL_ORDEN, 1);
    encender(1, c.modo);  // COM 2
    abierto = plat::serial::is_open(2);
    plat::serial::format(2, formato);
    identidad = Identidad;
    orden = Tipoprot;
    for (int ctl : {PRINCIPAL_PUERTO, PRINCIPAL_VELOCIDAD, PRINCIPAL_MODO, PRINCIPAL_IP, PRINCIPAL_PUERTO_TCP}) {
      atenuados_on.push_back(atenuado(ctl));
    }
    // Identity and word order follow their controls on every commit of the
    // switch, off too.
    drv::type(panel(), PRINCIPAL_IDENTIDAD, "9");
    drv::pick_ring_item(panel(), PRINCIPAL_ORDEN, 0);
    drv::commit(panel(), PRINCIPAL_INTERRUPTOR);
    cerrado = !plat::serial::is_open(2);
    for (int ctl : {PRINCIPAL_PUERTO, PRINCIPAL_VELOCIDAD, PRINCIPAL_MODO, PRINCIPAL_IP, PRINCIPAL_PUERTO_TCP}) {
      atenuados_off.push_back(atenuado(ctl));
    }
  });
  EXPECT_EQ(rc, 0);
  EXPECT_TRUE(abierto);
  EXPECT_EQ(Puerto, 2);
  EXPECT_EQ(Velocidad, 9600);
  EXPECT_EQ(formato.baud, 9600);
  EXPECT_EQ(Bits, 8);
  EXPECT_EQ(formato.data_bits, 8);
  EXPECT_EQ(Paridad, c.paridad);
  EXPECT_EQ(formato.parity, c.paridad);
  EXPECT_EQ(Stops, c.stops);
  EXPECT_EQ(formato.stop_bits, c.stops);
  EXPECT_EQ(IP, "");
  EXPECT_EQ(TCP_Puerto, 0);
  EXPECT_EQ(identidad, 7);
  EXPECT_EQ(orden, 1);
  EXPECT_EQ(atenuados_on, (std::vector<bool> {false, false, false, true, true}));
  EXPECT_TRUE(cerrado);
  EXPECT_EQ(Identidad, 9);
  EXPECT_EQ(Tipoprot, 0);
  EXPECT_EQ(atenuados_off, (std::vector<bool> {false, false, false, false, false}));
}

INSTANTIATE_TEST_SUITE_P(Modos, ModosSerie,
                         ::testing::Values(CasoModo {0, 0, 1}, CasoModo {1, 1, 1}, CasoModo {2, 2, 1},
                                           CasoModo {3, 0, 2}));

TEST_F(Principal, UnPuertoQueNoExisteDaSuMensajeYElInterruptorSigue) {
  ASSERT_EQ(plat::serial::map_com(5, "/nonexistent/tty-of-nobody"), plat::serial::kOk);
  int interruptor = -1;
  std::vector<bool> atenuados;
  al_mensaje();
  const int rc = ejecutar([&] {
    encender(4, 0);  // COM 5
    ui::get_ctrl_val(panel(), PRINCIPAL_INTERRUPTOR, interruptor);
    for (int ctl : {PRINCIPAL_PUERTO, PRINCIPAL_VELOCIDAD, PRINCIPAL_MODO, PRINCIPAL_IP, PRINCIPAL_PUERTO_TCP}) {
      atenuados.push_back(atenuado(ctl));
    }
  });
  EXPECT_EQ(rc, 0);
  ASSERT_EQ(mensajes_.size(), 1U);
  EXPECT_EQ(mensajes_[0], "Apertura del Puerto / " + plat::serial::error_text(plat::serial::kCannotOpen));
  EXPECT_EQ(interruptor, 1);
  EXPECT_EQ(atenuados, (std::vector<bool> {false, false, false, true, true}));
}

TEST_F(Principal, TcpAtenuaLoDeSerieYUnaConexionRechazadaLoDice) {
  // A port held bound and never listened on: every connect is refused.
  const int sock = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a {};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(::getsockname(sock, reinterpret_cast<sockaddr*>(&a), &len), 0);
  const int libre = ntohs(a.sin_port);
  int interruptor = -1;
  std::vector<bool> atenuados;
  al_mensaje();
  const int rc = ejecutar([&] {
    drv::type(panel(), PRINCIPAL_PUERTO_TCP, std::to_string(libre));
    encender(16, 0);  // TCP/IP
    ui::get_ctrl_val(panel(), PRINCIPAL_INTERRUPTOR, interruptor);
    for (int ctl : {PRINCIPAL_PUERTO, PRINCIPAL_VELOCIDAD, PRINCIPAL_MODO, PRINCIPAL_IP, PRINCIPAL_PUERTO_TCP}) {
      atenuados.push_back(atenuado(ctl));
    }
  });
  EXPECT_EQ(rc, 0);
  ::close(sock);
  ASSERT_EQ(mensajes_.size(), 1U);
  EXPECT_EQ(mensajes_[0], "TCP Client / Connection to server failed !");
  // The serial settings were dimmed before the connect was tried.
  EXPECT_EQ(atenuados_al_mensaje_, (std::vector<bool> {true, true, true, false, false}));
  EXPECT_EQ(Puerto, kPuertoTCP);
  EXPECT_EQ(IP, "127.0.0.1");
  EXPECT_EQ(TCP_Puerto, libre);
  EXPECT_EQ(interruptor, 1);
  EXPECT_EQ(atenuados, (std::vector<bool> {true, true, true, false, false}));
}

TEST_F(Principal, TcpEncendidoLeeElMedidorConCadaEncuadre) {
  for (const bool rtu : {true, false}) {
    orbtest::SimulatedOrb41qx medidor;
    medidor.start_tcp(rtu);
    float v1 = 0.0F;
    int leido = 0;
    const int rc = ejecutar([&] {
      drv::type(panel(), PRINCIPAL_PUERTO_TCP, std::to_string(medidor.tcp_port()));
      encender(16, 0);
      std::array<unsigned char, 300> peticion {1, 4, 0, 6, 0, 2};
      std::array<unsigned char, 300> respuesta {};
      // Modbus TCP framing on a port other than 502 takes port code 100.
      leido = Vexa_Transmitir_Modbus(rtu ? Puerto : kPuertoModbusTCP, peticion, 6, respuesta, 4, 1, Telefono,
                                     TCP_Puerto, IP);
      std::array<unsigned char, 4> b {respuesta[6], respuesta[5], respuesta[4], respuesta[3]};
      std::memcpy(&v1, b.data(), 4);
    });
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(leido, 1) << (rtu ? "rtu" : "mbap");
    EXPECT_FLOAT_EQ(v1, 230.1F);
    EXPECT_EQ(TCP_handle, 0);  // closed at exit
  }
}

// The configuration button opens its screen over the hidden main panel,
// which comes back with the meter's word order when the screen is left.
TEST_F(Principal, LaConfiguracionSeAbreSobreElPanelPrincipalYLoDevuelve) {
  orbtest::SimulatedOrb41qx medidor;
  medidor.start_tcp(true);
  medidor.raw(201, {1});
  int configuracion = 0;
  bool principal_oculto = false;
  std::string titulo;
  bool principal_de_vuelta = false;
  int orden = -1;
  const int rc = ejecutar([&] {
    drv::type(panel(), PRINCIPAL_PUERTO_TCP, std::to_string(medidor.tcp_port()));
    encender(16, 0);
    drv::click(panel(), PRINCIPAL_CONFIGURACION);
    configuracion = panel_configuracion_qx;
    const auto visibles = drv::visible_panels();
    principal_oculto = visibles == std::vector<int> {configuracion};
    ui::get_panel_attr(configuracion, ui::Attr::kTitle, titulo);
    drv::click(configuracion, CONFIG_SALIR);
    principal_de_vuelta = drv::visible_panels() == std::vector<int> {panel()};
    ui::get_ctrl_val(panel(), PRINCIPAL_ORDEN, orden);
  });
  EXPECT_EQ(rc, 0);
  EXPECT_GT(configuracion, 0);
  EXPECT_TRUE(principal_oculto);
  EXPECT_EQ(titulo, etiqueta(1));
  EXPECT_TRUE(principal_de_vuelta);
  EXPECT_EQ(orden, 1);
}

}  // namespace
