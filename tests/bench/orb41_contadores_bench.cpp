// ORB41's energy-counter screen open over its configuration screen, against
// the simulated ORB41 meter on COM 1 (a pseudo-terminal): the CPU the program
// uses while the screen refreshes every 2 s (30 s of real time by default,
// from the moment it shows; the process's CPU clock, all threads). The meter
// and socat are processes of their own, so the figure is the program's
// alone. The screens are opened as the main window opens them: the
// configuration entry with the main window's settings, then its counters
// button, pressed through the test driver.
//
//   build/tests/bench/orb41_contadores_bench [--seconds N]
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "orb41/configuracion.h"
#include "orb41/contadores.h"
#include "orb41/pantallas.h"
#include "platform/sys.h"
#include "platform/ui/ui.h"
#include "tests/bench/medida_cpu.h"
#include "tests/support/pty_pair.h"
#include "tests/support/simulated_orb41.h"
#include "tests/support/temp_dir.h"
#include "tests/support/ui_driver.h"
#include "vexa/idioma.h"
#include "vexa/mensajes.h"
#include "vexa/programa.h"
#include "vexa/textos.h"

namespace ui = plat::ui;
namespace drv = orbtest::ui;

namespace {

using orbbench::cuando;
using orbbench::Medida;

Medida m;
orbtest::SimulatedOrb41* g_medidor = nullptr;
double g_segundos = 30.0;

int lecturas_servidas() {
  int n = 0;
  for (const auto& r : g_medidor->requests()) n += r.function == 4 && r.address == 320 && r.count == 16 ? 1 : 0;
  return n;
}

bool arriba(int panel) {
  const auto pila = ui::popup_stack();
  return panel > 0 && !pila.empty() && pila.back() == panel;
}

void recorrido() {
  cuando([] { return arriba(panel_configuracion); },
         [] {
           drv::click(panel_configuracion, ORB41_CONF_CONTADORES);
           cuando([] { return arriba(panel_contadores); },
                  [] {
                    orbbench::medir(m, g_segundos, lecturas_servidas, [] {
                      m.cerrada = drv::click(panel_contadores, ORB41_CONT_SALIR);
                      cuando([] { return arriba(panel_configuracion); },
                             [] { drv::click(panel_configuracion, ORB41_CONF_SALIR); });
                    });
                  });
         });
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::string(argv[i]) == "--seconds") g_segundos = std::atof(argv[i + 1]);
  }
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  orbtest::TempDir store;
  ::setenv("XDG_CONFIG_HOME", store.path().c_str(), 1);
  orbtest::PtyPair pair;
  orbtest::SimulatedOrb41 medidor;
  g_medidor = &medidor;
  medidor.start_serial(pair.peer_end());
  pair.map_com(1);
  // The language file and the icons are beside the program.
  if (::chdir(plat::sys::executable_dir().c_str()) != 0) return 1;
  if (ui::init(argc, argv) != ui::kOk) return 1;
  NOMBRE_PROGRAMA = "ORB41 v 2.1.0";
  VEXA_Visualiza_errores_comunicacion = 1;
  std::vector<std::string> textos;
  if (Vexa_Leer_Tabla_Idioma(2, textos) != 0) return 1;
  Vexa_Establecer_Etiquetas(textos);
  Vexa_GEN_Presenta_iconos_comunicaciones();

  recorrido();
  unsigned char identidad = 0;
  int velocidad = 0, protocolo = 0, puerto_tcp = 0;
  std::string host;
  const int rc =
      Vexa_ORB41_Configuracion(1, 1, 9600, "", "", &identidad, &velocidad, &protocolo, &puerto_tcp, &host, 3, "", 0);
  ui::shutdown();

  return orbbench::informe(
      m, "ORB41's energy-counter screen over its configuration screen, simulated meter on a pseudo-terminal",
      "open and refreshing", "refreshes", rc);
}
