// Runs ORB41QX as a user would, against a meter on COM 1 with the switch on,
// and saves PNGs of the main panel, the about box and every screen while it
// shows the meter's values (tools/orb41qx_screenshots sets the stage):
//   orb41qx_screenshots DIRECTORY
// ORB_LANGUAGE, when set, is the section of language.ini to run in (1 is the
// first); otherwise the language stored for the program holds.
// Each screen is opened with its main-panel button, photographed once it
// shows values and left through its exit button; the program then ends.
#include <QAbstractButton>
#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "orb41qx/configuracion_qx.h"
#include "orb41qx/orb41qx.h"
#include "orb41qx/orb41qx_uir.h"
#include "platform/registry.h"
#include "platform/ui/menu.h"
#include "platform/ui/ui.h"
#include "tests/support/ui_driver.h"
#include "tools/capturas.h"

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

bool solo_principal() {
  return panel_principal_qx > 0 && ui::popup_stack().empty() &&
         drv::visible_panels() == std::vector<int> {panel_principal_qx} &&
         drv::window_of(panel_principal_qx)->isVisible();
}

// The screen over the hidden main panel; 0 when there is none.
int pantalla() {
  const auto v = drv::visible_panels();
  return v.size() == 1 && v[0] != panel_principal_qx ? v[0] : 0;
}

// The screen opened by `boton`: once `con_valores` holds for its panel (and
// `reposo` seconds later) it is saved as `nombre` and left through its exit
// button `salir`; `siguiente` runs back on the main panel.
struct Pantalla {
  int boton;
  const char* nombre;
  int salir;
  std::function<bool(int panel)> con_valores;
  double reposo;
  const char* al_abrir = nullptr;  // also saved as it opens, before its first read
};

void abrir(const Pantalla& s, const std::function<void()>& siguiente) {
  if (s.al_abrir != nullptr) {
    cuando(
        std::string(s.nombre) + " to open", [s] { return pantalla() != 0 && ui::ctrl_exists(pantalla(), s.salir); },
        [s] { guardar(pantalla(), s.al_abrir); });
  }
  cuando(
      std::string(s.nombre) + " to show values",
      [s] { return pantalla() != 0 && ui::ctrl_exists(pantalla(), s.salir) && s.con_valores(pantalla()); },
      [s, siguiente] {
        despues(s.reposo, [s, siguiente] {
          const int panel = pantalla();
          guardar(panel, s.nombre);
          pulsar(panel, s.salir);
          cuando(std::string(s.nombre) + " to close", solo_principal, [siguiente] { despues(0.2, siguiente); });
        });
      });
  pulsar(panel_principal_qx, s.boton);
}

// The screens in the order of the main panel's buttons.
std::vector<Pantalla> pantallas() {
  return {
      {PRINCIPAL_TOMA_DATOS, "toma_datos.png", TOMADATOS_SALIR, [](int p) { return valor(p, 18) > 0.0; }, 1.5,
       "toma_datos_sin_leer.png"},
      {PRINCIPAL_MAX_DEMANDA, "max_demanda.png", DEMANDA_SALIR,
       [](int p) { return valor(p, 10) > 0.0 && valor(p, DEMANDA_INTERVALO) > 0.0; }, 0.3},
      {PRINCIPAL_MAX_MIN, "max_min.png", MAXMIN_SALIR, [](int p) { return valor(p, 37) > 0.0; }, 0.3},
      {PRINCIPAL_ENERGIAS, "energias.png", ENERGIAS_SALIR, [](int p) { return valor(p, 12) > 0.0; }, 0.3},
      {PRINCIPAL_VERSIONES, "versiones.png", VERSION_SALIR, [](int p) { return valor(p, VERSION_NUMERO) > 0.0; }, 0.3},
  };
}

// A screen opened from the configuration panel `config`: saved as `nombre`
// once `con_valores` holds, left through `salir`; `siguiente` runs back on
// the configuration panel.
void abrir_desde_configuracion(int config, int boton, const char* nombre, int salir,
                               const std::function<bool(int panel)>& con_valores,
                               const std::function<void()>& siguiente) {
  cuando(
      std::string(nombre) + " to show values",
      [config, salir, con_valores] {
        const int p = pantalla();
        return p != 0 && p != config && ui::ctrl_exists(p, salir) && con_valores(p);
      },
      [config, nombre, salir, siguiente] {
        despues(0.3, [config, nombre, salir, siguiente] {
          const int panel = pantalla();
          guardar(panel, nombre);
          pulsar(panel, salir);
          cuando(
              std::string(nombre) + " to close", [config] { return pantalla() == config; },
              [siguiente] { despues(0.2, siguiente); });
        });
      });
  pulsar(config, boton);
}

// The configuration screen, then the relay and Ethernet screens it opens;
// the program ends back on the main panel.
void ajustes() {
  cuando(
      "the configuration to show values",
      [] { return pantalla() == panel_configuracion_qx && valor(pantalla(), CONFIG_INTERVALO) > 0.0; },
      [] {
        despues(0.3, [] {
          const int config = panel_configuracion_qx;
          guardar(config, "configuracion.png");
          abrir_desde_configuracion(
              config, CONFIG_RELES, "reles.png", RELES_SALIR, [](int p) { return valor(p, RELES_CONSIGNA1) > 0.0; },
              [config] {
                abrir_desde_configuracion(
                    config, CONFIG_ETHERNET, "ethernet.png", ETHERNET_SALIR,
                    [](int p) { return valor(p, ETHERNET_REG218) > 0.0; },
                    [config] {
                      pulsar(config, CONFIG_SALIR);
                      cuando("the configuration to close", solo_principal, [] { ui::quit_user_interface(0); });
                    });
              });
        });
      });
  pulsar(panel_principal_qx, PRINCIPAL_CONFIGURACION);
}

void siguiente_pantalla(std::size_t i) {
  static const std::vector<Pantalla> todas = pantallas();
  if (i >= todas.size()) {
    ajustes();
    return;
  }
  abrir(todas[i], [i] { siguiente_pantalla(i + 1); });
}

void recorrido() {
  cuando("the main panel", solo_principal, [] {
    // COM 1, the switch on.
    drv::pick_ring_item(panel_principal_qx, PRINCIPAL_PUERTO, 0);
    drv::commit(panel_principal_qx, PRINCIPAL_INTERRUPTOR);
    despues(0.3, [] {
      guardar(panel_principal_qx, "main.png");
      drv::pick_menu_item(ui::get_panel_menu_bar(panel_principal_qx), MENU_INFORMACION_ACERCA);
      cuando(
          "the about box", [] { return !ui::popup_stack().empty(); },
          [] {
            despues(0.3, [] {
              const int acerca = ui::popup_stack().back();
              guardar(acerca, "about.png");
              drv::close_window(acerca);
              cuando("the about box to close", solo_principal, [] { siguiente_pantalla(0); });
            });
          });
    });
  });
}

}  // namespace

int main(int argc, char** argv) {
  capturas::g_programa = "orb41qx_screenshots";
  if (argc != 2) {
    std::fprintf(stderr, "usage: orb41qx_screenshots DIRECTORY\n");
    return 2;
  }
  g_dir = argv[1];
  if (const char* idioma = std::getenv("ORB_LANGUAGE"); idioma != nullptr && *idioma != '\0') {
    if (plat::registry::write_string("SOFTWARE\\ORB41 QX\\Language", "Language", idioma) != plat::registry::kOk) {
      std::fprintf(stderr, "orb41qx_screenshots: cannot store the language %s\n", idioma);
      return 1;
    }
  }
  int qt_argc = 1;
  if (ui::init(qt_argc, argv) != ui::kOk) return 1;
  recorrido();
  char nombre[] = "ORB41QX";
  char* args[] = {nombre, nullptr};
  const int rc = ORB41QX_main(1, args);
  ui::shutdown();
  if (rc != 0) return 1;
  return g_fallos == 0 ? 0 : 1;
}
