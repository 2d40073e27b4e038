// Runs ORB41 as a user would, against a meter on COM 1, and saves PNGs of the
// warning a settings file with a broken line gives at start (the line is
// then mended), the start-up pickers, the main window, the about panel, the language item's
// window, a message of several lines, the maximum-demand screen before its
// first read, the data-capture screen before its first read, after its first
// few and with a full trend, the messages its printouts give (into the file,
// and into a folder that does not exist), the other
// measurement screens while they show the meter's values, the
// digital-outputs screen, the configuration screen of
// the Ethernet model (the main window's) with the energy-counter and
// hour-counter screens it opens, the configuration screen of the generator
// model and the TCP/IP host prompt of the port menu (tools/orb41_screenshots
// sets the stage):
//   orb41_screenshots DIRECTORY
// ORB_LANGUAGE, when set, is the section of language.ini to run in (1 is the
// first); otherwise the language stored for the program holds. Printouts go
// into DIRECTORY/toma_de_datos.pdf.
// Each screen is opened with its main-window button (the generator model's
// configuration through its entry), photographed once it shows values and
// left through its Exit button; the program then ends.
#include <QAbstractButton>
#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <utility>

#include "orb41/configuracion.h"
#include "orb41/contadores.h"
#include "orb41/cuentahoras.h"
#include "orb41/maxima_demanda.h"
#include "orb41/maximos.h"
#include "orb41/orb41.h"
#include "orb41/orb41_uir.h"
#include "orb41/pantallas.h"
#include "orb41/salidas_digitales.h"
#include "orb41/thd.h"
#include "orb41/toma_de_datos.h"
#include "platform/registry.h"
#include "platform/settings.h"
#include "platform/sys.h"
#include "platform/ui/graph.h"
#include "platform/ui/internal.h"
#include "platform/ui/menu.h"
#include "platform/ui/ui.h"
#include "tests/support/ui_driver.h"
#include "tools/capturas.h"
#include "vexa/catalogo.h"
#include "vexa/textos.h"
#include "vexa/utilidades.h"

namespace ui = plat::ui;
namespace drv = orbtest::ui;

namespace {

using capturas::abandonar;
using capturas::cuando;
using capturas::despues;
using capturas::g_dir;
using capturas::g_fallos;
using capturas::guardar;
using capturas::pulsar;
using capturas::titulo;
using capturas::valor;

// The data-capture trend fills at about one sample per cycle.
constexpr double kTendencia = 7.0;
// Its first few samples.
constexpr double kPrimeras = 1.5;

int popup_arriba() {
  const auto pila = ui::popup_stack();
  return pila.empty() ? 0 : pila.back();
}

// The screen opened by `boton`: once `con_valores` holds for its panel (and
// `reposo` seconds later) it is saved as `nombre` and left through its exit
// button `*salir`; `siguiente` runs back in the main window.
struct Pantalla {
  int boton;
  const char* nombre;
  const int* salir;
  std::function<bool(int panel)> con_valores;
  double reposo;
};

void abrir(const Pantalla& s, std::function<void()> siguiente) {
  cuando(
      std::string(s.nombre) + " to show values",
      [s] { return popup_arriba() != 0 && ui::ctrl_exists(popup_arriba(), *s.salir) && s.con_valores(popup_arriba()); },
      [s] {
        despues(s.reposo, [s] {
          const int panel = popup_arriba();
          guardar(panel, s.nombre);
          pulsar(panel, *s.salir);
        });
      });
  // The screen runs its own loop inside the button's handler.
  pulsar(principal.panel_principal, s.boton);
  if (popup_arriba() != 0) abandonar(std::string(s.nombre) + " did not close");
  despues(0.2, std::move(siguiente));
}

// A printout into a folder that does not exist, down a long path: the
// message that says so and why.
void impresion_fallida(int panel, std::function<void()> siguiente) {
  std::string ruta = g_dir + "/missing";
  while (ruta.size() < 200) ruta += "/measurements-of-the-substation";
  ruta += "/toma_de_datos.pdf";
  if (plat::registry::write_string(plat::kPlatformKey, "PrintTarget", ruta) != plat::registry::kOk) {
    abandonar("cannot store where the failing printout goes");
  }
  cuando(
      "the failed printout's message",
      [panel] { return popup_arriba() != panel && drv::find_control(popup_arriba(), etiqueta(TXT_OK)); },
      [siguiente = std::move(siguiente)] {
        despues(0.3, [siguiente] {
          const int mensaje = popup_arriba();
          guardar(mensaje, "impresion_fallida.png");
          pulsar(mensaje, drv::find_control(mensaje, etiqueta(TXT_OK)));
          siguiente();
        });
      });
  pulsar(panel, ORB41_TOMA_IMPRIMIR);
}

// The data-capture screen before its first read (the values empty, no
// trend) and after its first few reads, printed then (the message that says
// where the page went answered), and with a full trend; then left.
void toma_de_datos(std::function<void()> siguiente) {
  const auto arriba = [] {
    return popup_arriba() != 0 && ui::ctrl_exists(popup_arriba(), ORB41_TOMA_GRAPH) &&
           titulo(popup_arriba()) == etiqueta(TXT_TOMA_DE_DATOS);
  };
  const auto tendencia_llena = [](int panel) {
    despues(kTendencia - kPrimeras, [panel] {
      guardar(panel, "toma_de_datos.png");
      pulsar(panel, ORB41_TOMA_SALIR);
    });
  };
  cuando("the data-capture screen", arriba, [tendencia_llena] {
    const int panel = popup_arriba();
    if (ui::graph_plot_count(panel, ORB41_TOMA_GRAPH) != 0) {
      abandonar("the data-capture screen read before its picture");
    }
    guardar(panel, "toma_de_datos_vacia.png");
    cuando(
        "the data-capture screen to show values", [panel] { return valor(panel, ORB41_TOMA_VFR) > 0.0; },
        [panel, tendencia_llena] {
          despues(kPrimeras, [panel, tendencia_llena] {
            guardar(panel, "toma_de_datos_primeras.png");
            cuando(
                "the printout's message",
                [panel] { return popup_arriba() != panel && drv::find_control(popup_arriba(), etiqueta(TXT_OK)); },
                [panel, tendencia_llena] {
                  despues(0.3, [panel, tendencia_llena] {
                    const int mensaje = popup_arriba();
                    guardar(mensaje, "impresion.png");
                    pulsar(mensaje, drv::find_control(mensaje, etiqueta(TXT_OK)));
                    impresion_fallida(panel, [panel, tendencia_llena] { tendencia_llena(panel); });
                  });
                });
            pulsar(panel, ORB41_TOMA_IMPRIMIR);
          });
        });
  });
  // The screen runs its own loop inside the button's handler.
  pulsar(principal.panel_principal, PRINCIPAL_TOMA_DE_DATOS);
  if (popup_arriba() != 0) abandonar("the data-capture screen did not close");
  despues(0.2, std::move(siguiente));
}

// The language item's window, left with Cancel.
void idioma(std::function<void()> siguiente) {
  cuando(
      "the language window", [] { return popup_arriba() != 0 && titulo(popup_arriba()) == etiqueta(TXT_IDIOMA); },
      [] {
        despues(0.3, [] {
          const int panel = popup_arriba();
          guardar(panel, "idioma.png");
          pulsar(panel, drv::find_control(panel, etiqueta(TXT_CANCELAR)));
        });
      });
  ui::activate_menu_item(principal.barra_de_menu, MENU_INFORMACION_IDIOMA);
  if (popup_arriba() != 0) abandonar("the language window did not close");
  despues(0.2, std::move(siguiente));
}

// The message about a number setting that holds no whole number: its
// four lines, above its button.
void mensaje_largo(std::function<void()> siguiente) {
  if (plat::registry::write_string("SOFTWARE\\ORB41 v 2.1.0\\GSM", "Extra_timeout", "2.5") != plat::registry::kOk) {
    abandonar("cannot store the setting the long message is about");
  }
  cuando(
      "the long message", [] { return popup_arriba() != 0 && ui::detail::dialog_info(popup_arriba()).open; },
      [] {
        despues(0.3, [] {
          const int panel = popup_arriba();
          guardar(panel, "mensaje_largo.png");
          pulsar(panel, ui::detail::dialog_info(panel).buttons[0]);
        });
      });
  unsigned extra = 0;
  Vexa_GEN_Leer_int_REG("GSM", "Extra_timeout", extra);
  plat::registry::delete_value("SOFTWARE\\ORB41 v 2.1.0\\GSM", "Extra_timeout");
  despues(0.2, std::move(siguiente));
}

// Answers the start-up pickers (port and identity) with what they offer:
// COM 1 and identity 1, once each has been saved.
void contestar_selectores() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (!w->isVisible()) continue;
    for (QWidget* c : w->findChildren<QWidget*>()) {
      const int panel = c->property("orb_panel").toInt();
      if (panel == 0 || panel == principal.panel_principal) continue;
      const std::string t = titulo(panel);
      if ((t == etiqueta(TXT_PUERTO) || t == etiqueta(TXT_IDENTIDAD)) && qobject_cast<QAbstractButton*>(c) != nullptr &&
          c->isVisible()) {
        guardar(panel, t == etiqueta(TXT_PUERTO) ? "port.png" : "identity.png");
        static_cast<QAbstractButton*>(c)->click();
        break;
      }
    }
  }
}

bool ventana_principal_lista() {
  return principal.panel_principal > 0 && principal.barra_de_menu > 0 && principal.panel_informacion == 0 &&
         ui::popup_stack().empty() && drv::window_of(principal.panel_principal) != nullptr &&
         drv::window_of(principal.panel_principal)->isVisible();
}

std::string leer(const std::string& ruta) {
  std::ifstream f(ruta, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

void escribir(const std::string& ruta, const std::string& texto) {
  std::ofstream f(ruta, std::ios::binary | std::ios::trunc);
  f << texto;
  if (!f) abandonar("cannot write " + ruta);
}

// The warning at start about the settings file's broken line; the file is
// then put back as it was, so that the run can store what it needs.
void ajustes_ilegibles(const std::string& sano) {
  cuando(
      "the settings warning",
      [] {
        return popup_arriba() != 0 && ui::detail::dialog_info(popup_arriba()).open && principal.barra_de_menu == 0;
      },
      [sano] {
        despues(0.3, [sano] {
          const int panel = popup_arriba();
          guardar(panel, "ajustes_ilegibles.png");
          escribir(plat::registry::store_path(), sano);
          pulsar(panel, ui::detail::dialog_info(panel).buttons[0]);
        });
      });
}

void vigilar_arranque() {
  if (ventana_principal_lista()) return;
  contestar_selectores();
  despues(0.1, vigilar_arranque);
}

// The configuration screen of the Ethernet model from its main-window button,
// then the energy-counter and hour-counter screens from its buttons, each
// photographed once it shows the meter's values; the counter screens run in
// the configuration screen's own loop.
void configuracion_y_contadores(std::function<void()> siguiente) {
  const auto arriba = [](const int& panel) { return [&panel] { return panel > 0 && popup_arriba() == panel; }; };
  cuando("the configuration screen", arriba(panel_configuracion), [arriba] {
    despues(0.3, [arriba] {
      guardar(panel_configuracion, "configuracion.png");
      cuando("the energy counters", arriba(panel_contadores), [arriba] {
        despues(0.3, [arriba] {
          guardar(panel_contadores, "contadores.png");
          pulsar(panel_contadores, ORB41_CONT_SALIR);
          cuando("the hour counters", arriba(panel_cuentahoras), [] {
            despues(0.3, [] {
              guardar(panel_cuentahoras, "cuentahoras.png");
              pulsar(panel_cuentahoras, ORB41_HORA_SALIR);
              pulsar(panel_configuracion, ORB41_CONF_SALIR);
            });
          });
          pulsar(panel_configuracion, ORB41_CONF_CUENTAHORAS);
        });
      });
      pulsar(panel_configuracion, ORB41_CONF_CONTADORES);
    });
  });
  // The screen runs its own loop inside the button's handler.
  pulsar(principal.panel_principal, PRINCIPAL_CONFIGURACION);
  if (popup_arriba() != 0) abandonar("the configuration screen did not close");
  despues(0.2, std::move(siguiente));
}

// The configuration screen of the generator model, which the main window
// never opens: its entry called as the main window calls it, with variant 2.
void configuracion_generador(std::function<void()> siguiente) {
  cuando(
      "the generator model's configuration",
      [] { return popup_arriba() != 0 && popup_arriba() == panel_configuracion; },
      [] {
        despues(0.3, [] {
          const int panel = popup_arriba();
          guardar(panel, "configuracion_generador.png");
          pulsar(panel, ORB41_CONF_SALIR);
        });
      });
  auto& p = principal;
  unsigned char identidad = p.identidad;
  int velocidad = p.velocidad;
  int protocolo = 0;
  int puerto_tcp = p.puerto_tcp;
  std::string host = p.direccion_tcp;
  if (Vexa_ORB41_Configuracion(p.puerto, p.identidad, p.velocidad, p.telefono, "", &identidad, &velocidad, &protocolo,
                               &puerto_tcp, &host, 2, p.direccion_tcp, p.puerto_tcp) != 0) {
    abandonar("the generator model's configuration did not open");
  }
  despues(0.2, std::move(siguiente));
}

// The TCP/IP host prompt of the port menu, left with its second button
// (Cancel), which keeps the port in force.
void prompt_tcpip(std::function<void()> siguiente) {
  cuando(
      "the TCP/IP host prompt", [] { return popup_arriba() != 0 && titulo(popup_arriba()) == "TCP/IP"; },
      [] {
        despues(0.3, [] {
          const int panel = popup_arriba();
          guardar(panel, "tcpip.png");
          pulsar(panel, ui::detail::dialog_info(panel).buttons[1]);
        });
      });
  ui::activate_menu_item(principal.barra_de_menu, MENU_PUERTO_TCPIP);
  if (popup_arriba() != 0) abandonar("the TCP/IP host prompt did not close");
  despues(0.2, std::move(siguiente));
}

void recorrido() {
  static const Pantalla thd {
      PRINCIPAL_THD, "thd.png", &ORB41_ARMO_SALIR,
      [](int p) { return valor(p, ORB41_ARMO_V_1) > 0.0 && valor(p, ORB41_ARMO_P_ITHD_3) > 0.0; }, 0.5};
  static const Pantalla maximos {PRINCIPAL_MAXIMOS_Y_MINIMOS, "maximos.png", &ORB41_MAXMIN_SALIR,
                                 [](int p) { return valor(p, ORB41_MAXMIN_VFRM) > 0.0; }, 0.5};
  static const Pantalla demanda {PRINCIPAL_MAXIMA_DEMANDA, "maxima_demanda.png", &ORB41_MAXDEM_SALIR,
                                 [](int p) { return valor(p, ORB41_MAXDEM_P_ACT) != 0.0; }, 0.3};
  // Before its first read, which comes 2 s after the opening.
  static const Pantalla demanda_vacia {PRINCIPAL_MAXIMA_DEMANDA, "maxima_demanda_vacia.png", &ORB41_MAXDEM_SALIR,
                                       [](int) { return true; }, 0.0};
  static const Pantalla salidas {PRINCIPAL_SALIDAS_DIGITALES, "salidas_digitales.png", &ORB41_DIGITAL_SALIR,
                                 [](int p) { return p == panel_salidas_digitales; }, 0.3};

  cuando("the main window", ventana_principal_lista, [] {
    guardar(principal.panel_principal, "main.png");
    ui::activate_menu_item(principal.barra_de_menu, MENU_INFORMACION_ACERCA_DE);
    cuando(
        "the about panel", [] { return principal.panel_informacion > 0; },
        [] {
          despues(0.3, [] {
            const int info = principal.panel_informacion;
            guardar(info, "about.png");
            // The about panel goes on a left click.
            ui::call_ctrl_callback(info, INFORMACION_ACEPTAR, ui::kLeftClick);
            cuando(
                "the about panel to close", [] { return principal.panel_informacion == 0; },
                [] {
                  idioma([] {
                    mensaje_largo([] {
                      abrir(demanda_vacia, [] {
                        toma_de_datos([] {
                          abrir(thd, [] {
                            abrir(maximos, [] {
                              abrir(demanda, [] {
                                abrir(salidas, [] {
                                  configuracion_y_contadores([] {
                                    configuracion_generador([] { prompt_tcpip([] { ui::quit_user_interface(0); }); });
                                  });
                                });
                              });
                            });
                          });
                        });
                      });
                    });
                  });
                });
          });
        });
  });
}

}  // namespace

int main(int argc, char** argv) {
  capturas::g_programa = "orb41_screenshots";
  if (argc != 2) {
    std::fprintf(stderr, "usage: orb41_screenshots DIRECTORY\n");
    return 2;
  }
  g_dir = argv[1];
  if (const char* idioma = std::getenv("ORB_LANGUAGE"); idioma != nullptr && *idioma != '\0') {
    if (plat::registry::write_string("SOFTWARE\\ORB41 v 2.1.0\\Language", "Language", idioma) != plat::registry::kOk) {
      std::fprintf(stderr, "orb41_screenshots: cannot store the language %s\n", idioma);
      return 1;
    }
  }
  if (plat::registry::write_string(plat::kPlatformKey, "PrintTarget", g_dir + "/toma_de_datos.pdf") !=
      plat::registry::kOk) {
    std::fprintf(stderr, "orb41_screenshots: cannot store where printouts go\n");
    return 1;
  }
  // A line the store cannot read, for the warning at start.
  const std::string sano = leer(plat::registry::store_path());
  escribir(plat::registry::store_path(), sano + "\"Broken\"=\"no closing quote\n");
  int qt_argc = 1;
  if (ui::init(qt_argc, argv) != ui::kOk) return 1;
  ajustes_ilegibles(sano);
  despues(0.1, vigilar_arranque);
  recorrido();
  char nombre[] = "ORB41";
  char* args[] = {nombre, nullptr};
  const int rc = ORB41_main(1, args);
  ui::shutdown();
  if (rc != 0) return 1;
  return g_fallos == 0 ? 0 : 1;
}
