// ORB41QX's data-capture screen polling the simulated ORB41QX meter on COM 1
// (a pseudo-terminal) every second: the CPU the program uses (30 s of real
// time by default, from the moment the screen shows; the process's CPU
// clock, all threads). The meter and socat are processes of their own, so
// the figure is the program's alone. The program runs as a user runs it:
// COM 1 picked, the switch on, the data-capture button pressed through the
// test driver.
//
// Then, in the same run and for as long, a minimal Qt window shows the same
// 33 values: a plain widget with a label per value, read a second after the
// last read ended (as the screen's timer counts) through the same device
// function on the same line. Its CPU per read is measured the same way, and
// the ratio of the two is printed last with the load average of the
// machine.
//
//   build/tests/bench/orb41qx_cpu_bench [--seconds N]
#include <unistd.h>

#include <QEventLoop>
#include <QGridLayout>
#include <QLabel>
#include <QTimer>
#include <QWidget>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "orb41qx/orb41qx.h"
#include "orb41qx/orb41qx_funciones.h"
#include "orb41qx/orb41qx_uir.h"
#include "orb41qx/transporte.h"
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

// The minimal window: 33 labels, each set from a read every second; a label
// given the text it shows already paints nothing.
Medida ventana_minima(double segundos) {
  Medida r;
  if (Vexa_Abrir_Puerto(1, 9600, 8, 0, 1, 0, "") != 0) return r;
  QWidget ventana;
  auto* rejilla = new QGridLayout(&ventana);
  std::array<QLabel*, 33> etiquetas {};
  for (std::size_t i = 0; i < etiquetas.size(); ++i) {
    etiquetas[i] = new QLabel("0.00", &ventana);
    etiquetas[i]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    rejilla->addWidget(etiquetas[i], static_cast<int>(i / 5), static_cast<int>(i % 5));
  }
  ventana.show();
  // The next read a second after this one ended, as the screen's timer
  // counts.
  QTimer reloj;
  reloj.setSingleShot(true);
  QObject::connect(&reloj, &QTimer::timeout, [&etiquetas, &reloj] {
    std::array<float, 33> v {};
    if (Vexa_ORB41QX_LeerDatosInstantaneos(1, 1, v, 0, "", 0, "") == 1) {
      for (std::size_t i = 0; i < v.size(); ++i) etiquetas[i]->setText(QString::number(v[i], 'f', 2));
    }
    reloj.start(1000);
  });
  reloj.start(1000);
  QEventLoop bucle;
  orbbench::medir(r, segundos, lecturas_servidas, [&bucle] { bucle.quit(); });
  bucle.exec();
  Vexa_Cerrar_Puerto(1);
  return r;
}

double por_lectura(const Medida& x) { return x.lecturas > 0 ? (x.cpu1 - x.cpu0) * 1000.0 / x.lecturas : 0.0; }

std::string carga() {
  std::ifstream f("/proc/loadavg");
  std::string uno, cinco, quince;
  f >> uno >> cinco >> quince;
  return uno + " " + cinco + " " + quince;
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
  const Medida minima = ventana_minima(g_segundos);
  ui::shutdown();

  const int informe = orbbench::informe(m, "ORB41QX's data-capture screen, simulated meter on a pseudo-terminal",
                                        "open and polling", "reads", rc);
  const double pared = minima.pared1 - minima.pared0;
  if (pared <= 0.0 || minima.lecturas == 0) {
    std::printf("the minimal window was not measured\n");
    return 1;
  }
  std::printf("A minimal Qt window showing the same 33 values (same line, same device function)\n");
  std::printf("polling:  %6.3f %% of one core over %.1f s; %d reads: %.2f ms CPU each\n",
              100.0 * (minima.cpu1 - minima.cpu0) / pared, pared, minima.lecturas, por_lectura(minima));
  if (por_lectura(minima) > 0.0) {
    std::printf("CPU per read, the screen against the minimal window: %.2f (load average %s)\n",
                por_lectura(m) / por_lectura(minima), carga().c_str());
  }
  return informe;
}
