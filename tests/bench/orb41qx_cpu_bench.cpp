// ORB41QX's data-capture screen polling the simulated ORB41QX meter on COM 1
// (a pseudo-terminal) every second: the CPU the program uses (30 s of real
// time by default, from the moment the screen shows; the process's CPU
// clock, all threads). The meter and socat are processes of their own, so
// the figure is the program's alone. The program runs as a user runs it:
// COM 1 picked, the switch on, the data-capture button pressed through the
// test driver.
//
//   build/tests/bench/orb41qx_cpu_bench [--seconds N]
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "orb41qx/orb41qx.h"
#include "orb41qx/orb41qx_uir.h"
#include "platform/registry.h"
#include "platform/sys.h"
#include "platform/ui/ui.h"
#include "tests/bench/medida_cpu.h"
#include "tests/support/pty_pair.h"
#include "tests/support/simulated_orb41qx.h"
#include "tests/support/temp_dir.h"
#include "tests/support/ui_driver.h"

namespace ui = plat::ui;
namespace drv = orbtest::ui;

namespace {

using orbbench::cuando;
using orbbench::Medida;

Medida m;
orbtest::SimulatedOrb41qx* g_medidor = nullptr;
double g_segundos = 30.0;

int lecturas_servidas() {
  int n = 0;
  for (const auto& r : g_medidor->requests()) n += r.function == 4 && r.address == 0 && r.count == 66 ? 1 : 0;
  return n;
}

bool solo_principal() {
  return panel_principal_qx > 0 && ui::popup_stack().empty() &&
         drv::visible_panels() == std::vector<int> {panel_principal_qx};
}
int pantalla() {
  const auto v = drv::visible_panels();
  return v.size() == 1 && v[0] != panel_principal_qx ? v[0] : 0;
}

void recorrido() {
  cuando(solo_principal, [] {
    drv::pick_ring_item(panel_principal_qx, PRINCIPAL_PUERTO, 0);
    drv::commit(panel_principal_qx, PRINCIPAL_INTERRUPTOR);
    drv::click(panel_principal_qx, PRINCIPAL_TOMA_DATOS);
    cuando([] { return pantalla() > 0; },
           [] {
             orbbench::medir(m, g_segundos, lecturas_servidas, [] {
               m.cerrada = drv::click(pantalla(), TOMADATOS_SALIR);
               cuando(solo_principal, [] { drv::click(panel_principal_qx, PRINCIPAL_SALIR); });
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
  if (plat::registry::write_string("SOFTWARE\\ORB41 QX\\Language", "Language", "2") != plat::registry::kOk) return 1;
  orbtest::PtyPair pair;
  orbtest::SimulatedOrb41qx medidor;
  g_medidor = &medidor;
  medidor.start_serial(pair.peer_end());
  pair.map_com(1);
  // The icons are opened where the program runs.
  if (::chdir(plat::sys::executable_dir().c_str()) != 0) return 1;

  // The steps need the application object; main keeps the one made here.
  if (ui::init(argc, argv) != ui::kOk) return 1;
  recorrido();
  const int rc = ORB41QX_main(argc, argv);
  ui::shutdown();

  return orbbench::informe(m, "ORB41QX's data-capture screen, simulated meter on a pseudo-terminal", "open and polling",
                           "reads", rc);
}
