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
#include <ctime>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "orb41/configuracion.h"
#include "orb41/contadores.h"
#include "orb41/pantallas.h"
#include "platform/sys.h"
#include "platform/ui/ui.h"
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

double reloj(clockid_t id) {
  timespec t {};
  clock_gettime(id, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}
double ahora() { return reloj(CLOCK_MONOTONIC); }
double cpu() { return reloj(CLOCK_PROCESS_CPUTIME_ID); }

struct Medida {
  double pared0 = 0.0, pared1 = 0.0, cpu0 = 0.0, cpu1 = 0.0;
  int lecturas = 0;  // refreshes served while measured
  bool cerrada = false;
};

Medida m;
orbtest::SimulatedOrb41* g_medidor = nullptr;
double g_segundos = 30.0;

int lecturas_servidas() {
  int n = 0;
  for (const auto& r : g_medidor->requests()) n += r.function == 4 && r.address == 320 && r.count == 16 ? 1 : 0;
  return n;
}

// `paso` once `listo` holds, looking every 10 ms from whatever loop runs.
void cuando(std::function<bool()> listo, std::function<void()> paso, int intentos = 3000) {
  drv::post_after(0.01, [listo = std::move(listo), paso = std::move(paso), intentos]() mutable {
    if (listo()) {
      paso();
    } else if (intentos > 0) {
      cuando(std::move(listo), std::move(paso), intentos - 1);
    } else {
      std::fprintf(stderr, "a screen never showed\n");
      std::exit(1);
    }
  });
}

bool arriba(int panel) {
  const auto pila = ui::popup_stack();
  return panel > 0 && !pila.empty() && pila.back() == panel;
}

// Qt's coarse timers may fire a little early: the rest is waited for.
void al_cabo(double desde, double s, std::function<void()> paso) {
  const double falta = desde + s - ahora();
  if (falta > 0.0) {
    drv::post_after(falta, [desde, s, paso = std::move(paso)] { al_cabo(desde, s, paso); });
  } else {
    paso();
  }
}

void recorrido() {
  cuando([] { return arriba(panel_configuracion); },
         [] {
           drv::click(panel_configuracion, ORB41_CONF_CONTADORES);
           cuando([] { return arriba(panel_contadores); },
                  [] {
                    const int antes = lecturas_servidas();
                    m.pared0 = ahora();
                    m.cpu0 = cpu();
                    al_cabo(m.pared0, g_segundos, [antes] {
                      m.pared1 = ahora();
                      m.cpu1 = cpu();
                      m.lecturas = lecturas_servidas() - antes;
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

  const double pared = m.pared1 - m.pared0;
  std::printf("ORB41's energy-counter screen over its configuration screen, simulated meter on a pseudo-terminal\n");
  if (pared <= 0.0) {
    std::printf("the counter screen was not measured (configuration returned %d)\n", rc);
    return 1;
  }
  const double cpu_s = m.cpu1 - m.cpu0;
  std::printf("open and refreshing:  %6.3f %% of one core over %.1f s (%.1f ms CPU)\n", 100.0 * cpu_s / pared, pared,
              cpu_s * 1000.0);
  std::printf("  %d refreshes served: %.2f ms CPU per refresh (the idle time between them included)\n", m.lecturas,
              m.lecturas > 0 ? cpu_s * 1000.0 / m.lecturas : 0.0);
  std::printf("  closed through Exit: %s; configuration returned %d\n", m.cerrada ? "yes" : "no", rc);
  return rc == 0 && m.cerrada ? 0 : 1;
}
