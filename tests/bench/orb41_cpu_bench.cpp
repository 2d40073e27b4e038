// ORB41 as a user runs it, against the simulated ORB41 meter on COM 1 (a
// pseudo-terminal): the time from start to the main window, then the CPU
// the program uses while its main window idles and while the data-capture
// screen polls the meter (30 s of real time by default, from the moment the
// screen shows; the process's CPU clock, all threads). The meter and socat
// are processes of their own, so the figures are the program's alone. The
// program runs in this process, driven by the test driver as a person would
// (port and identity pickers, the data-capture button, Exit).
//
// Then, in the same run and for as long, a poller written with libmodbus
// issues the requests the screen's cycles issued (as the meter served them:
// the same function-4 reads, addresses and counts, the relays every other
// cycle) on the same pseudo-terminal, one cycle one timer interval (0.1 s)
// after the previous one ended, as the screen's timer does; it keeps its
// line open, as such a poller would. Its CPU is measured the same way, and
// the ratio of the two is printed last.
//
//   build/tests/bench/orb41_cpu_bench [--seconds N]
//   xvfb-run -a env QT_QPA_PLATFORM=xcb build/tests/bench/orb41_cpu_bench   # on an X server
//
// The start time runs from just before the user-interface run time starts
// (the program's first step) to the first paint of the main window; the
// time the pickers wait for the person is shown apart. Start-up from the
// process's birth adds the loader's share, read from /proc in clock ticks.
#include <modbus/modbus.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "orb41/orb41.h"
#include "orb41/orb41_uir.h"
#include "orb41/sesion.h"
#include "orb41/toma_de_datos.h"
#include "platform/registry.h"
#include "platform/sys.h"
#include "platform/ui/internal.h"
#include "platform/ui/ui.h"
#include "tests/support/pty_pair.h"
#include "tests/support/simulated_orb41.h"
#include "tests/support/temp_dir.h"
#include "tests/support/ui_driver.h"

namespace ui = plat::ui;
namespace drv = orbtest::ui;

namespace {

// Seconds the main window idles before the data-capture screen opens.
constexpr double kReposo = 5.0;
// The data-capture screen's timer interval.
constexpr double kIntervalo = 0.1;

double reloj(clockid_t id) {
  timespec t {};
  clock_gettime(id, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}
double ahora() { return reloj(CLOCK_MONOTONIC); }
double cpu() { return reloj(CLOCK_PROCESS_CPUTIME_ID); }

struct Uso {
  double usuario = 0.0;
  double sistema = 0.0;
};
Uso uso() {
  rusage r {};
  getrusage(RUSAGE_SELF, &r);
  return {static_cast<double>(r.ru_utime.tv_sec) + static_cast<double>(r.ru_utime.tv_usec) * 1e-6,
          static_cast<double>(r.ru_stime.tv_sec) + static_cast<double>(r.ru_stime.tv_usec) * 1e-6};
}

// Seconds from the process's birth to now, in clock ticks (-1 when unknown).
double edad_del_proceso() {
  std::ifstream f("/proc/self/stat");
  std::string linea;
  std::getline(f, linea);
  const auto fin = linea.rfind(')');
  if (fin == std::string::npos) return -1.0;
  std::istringstream campos(linea.substr(fin + 2));
  std::string campo;
  // Fields from 3 (state) on; the start time is field 22.
  for (int i = 3; i < 22 && campos >> campo; ++i) {
  }
  unsigned long long inicio = 0;
  if (!(campos >> inicio)) return -1.0;
  return reloj(CLOCK_BOOTTIME) - static_cast<double>(inicio) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

std::string titulo(int panel) {
  std::string t;
  ui::get_panel_attr(panel, ui::Attr::kTitle, t);
  return t;
}

struct Medida {
  double t0 = 0.0;
  double ventana_mostrada = 0.0;
  double ventana_pintada = 0.0;
  double lista = 0.0;  // the splash has gone
  double espera_selectores = 0.0;
  std::map<int, double> selector_visto;
  std::map<int, double> selector_respondido;

  double pantalla = 0.0;
  double pared0 = 0.0, pared1 = 0.0, cpu0 = 0.0, cpu1 = 0.0;
  Uso uso0, uso1;
  double reposo_pared0 = 0.0, reposo_pared1 = 0.0, reposo_cpu0 = 0.0, reposo_cpu1 = 0.0;
  int peticiones = 0;
  int ciclos = 0;
  bool cerrada = false;
  std::vector<orbtest::ModbusPeer::Request> servidas;
};

Medida m;
orbtest::SimulatedOrb41* g_medidor = nullptr;
double g_segundos = 30.0;

// When windows show and the main window first paints. Taken off once the
// main window has painted, so that it costs nothing while CPU is measured.
class Testigo : public QObject {
 protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    if (!o->isWidgetType() || (e->type() != QEvent::Show && e->type() != QEvent::Paint)) return false;
    auto* w = static_cast<QWidget*>(o);
    auto* panel = dynamic_cast<ui::detail::PanelWidget*>(w->window());
    if (panel == nullptr) return false;
    const double t = ahora();
    const bool principal_ = principal.panel_principal > 0 && panel->handle() == principal.panel_principal;
    if (e->type() == QEvent::Show && w == panel) {
      if (principal_) {
        if (m.ventana_mostrada == 0.0) m.ventana_mostrada = t;
      } else if (m.ventana_mostrada == 0.0 && !m.selector_visto.contains(panel->handle())) {
        m.selector_visto[panel->handle()] = t;
      }
    } else if (e->type() == QEvent::Paint && principal_ && m.ventana_pintada == 0.0) {
      m.ventana_pintada = t;
      qApp->removeEventFilter(this);
    }
    return false;
  }
};

void despues(double s, std::function<void()> paso) { drv::post_after(s, std::move(paso)); }

void cerrar_programa() {
  drv::answer_next_popup(1);  // Yes
  drv::click(principal.panel_principal, PRINCIPAL_SALIR);
}

// Qt's coarse timers may fire a little early: the rest is waited for.
void al_cabo(double desde, double s, std::function<void()> paso) {
  const double falta = desde + s - ahora();
  if (falta > 0.0) {
    despues(falta, [desde, s, paso = std::move(paso)] { al_cabo(desde, s, paso); });
  } else {
    paso();
  }
}

using Peticiones = std::vector<orbtest::ModbusPeer::Request>;

// A cycle starts with the primaries at 300.
bool primera_del_ciclo(const orbtest::ModbusPeer::Request& r) { return r.function == 4 && r.address == 300; }

void fin_de_sondeo() {
  m.pared1 = ahora();
  m.cpu1 = cpu();
  m.uso1 = uso();
  m.servidas = g_medidor->requests();
  for (const auto& r : m.servidas) {
    ++m.peticiones;
    if (primera_del_ciclo(r)) ++m.ciclos;
  }
  const auto pila = ui::popup_stack();
  if (!pila.empty()) m.cerrada = drv::click(pila.front(), ORB41_TOMA_SALIR);
}

// Looks every millisecond for the data-capture screen, then measures.
void esperar_pantalla(int intentos = 20000) {
  if (ui::popup_stack().empty()) {
    if (intentos > 0) {
      despues(0.001, [intentos] { esperar_pantalla(intentos - 1); });
    } else {
      std::fprintf(stderr, "the data-capture screen never opened\n");
    }
    return;
  }
  m.pantalla = ahora();
  g_medidor->clear_requests();
  m.pared0 = ahora();
  m.cpu0 = cpu();
  m.uso0 = uso();
  al_cabo(m.pared0, g_segundos, fin_de_sondeo);
}

void abrir_toma_de_datos() {
  m.reposo_pared1 = ahora();
  m.reposo_cpu1 = cpu();
  esperar_pantalla();
  // Returns once the screen has closed.
  drv::click(principal.panel_principal, PRINCIPAL_TOMA_DE_DATOS);
  cerrar_programa();
}

// Answers the port (COM 1) and identity (1) pickers as soon as they show,
// and again while one stays open (a busy machine may swallow a click); then
// waits for the main window to be ready.
void responder(int intentos = 60000) {
  if (intentos <= 0) {
    std::fprintf(stderr, "the main window never became ready\n");
    ui::quit_user_interface(-1);
    return;
  }
  if (m.ventana_mostrada == 0.0) {
    for (int p : drv::visible_panels()) {
      const std::string t = titulo(p);
      if (t != "Port" && t != "Identity") continue;
      const auto r = m.selector_respondido.find(p);
      if (r != m.selector_respondido.end() && ahora() - r->second < 0.1) continue;
      if (r == m.selector_respondido.end()) {
        const auto v = m.selector_visto.find(p);
        m.espera_selectores += ahora() - (v != m.selector_visto.end() ? v->second : ahora());
      }
      m.selector_respondido[p] = ahora();
      if (t == "Port") {
        drv::pick_ring_item(p, 2, 0);
        drv::click(p, drv::find_control(p, "Accept"));
      } else {
        drv::type(p, 2, "1");
      }
      break;
    }
  } else if (principal.panel_informacion == 0 && principal.barra_de_menu > 0 && ui::popup_stack().empty()) {
    m.lista = ahora();
    m.reposo_pared0 = ahora();
    m.reposo_cpu0 = cpu();
    al_cabo(m.reposo_pared0, kReposo, abrir_toma_de_datos);
    return;
  }
  despues(0.001, [intentos] { responder(intentos - 1); });
}

double ms(double a, double b) { return (b - a) * 1000.0; }

// The screen's cycles in the order it read them, from its first whole cycle
// on (the reads of its first tick before that are done once); an even number
// of them, so that going round again keeps the relays every other cycle.
std::vector<Peticiones> ciclos_de(const Peticiones& servidas) {
  std::vector<Peticiones> ciclos;
  for (const auto& r : servidas) {
    if (primera_del_ciclo(r)) ciclos.emplace_back();
    if (!ciclos.empty()) ciclos.back().push_back(r);
  }
  // The last one may have been cut short by the end of the phase.
  if (!ciclos.empty()) ciclos.pop_back();
  if (ciclos.size() > 1 && ciclos.size() % 2 != 0) ciclos.pop_back();
  return ciclos;
}

bool enviar(modbus_t* ctx, const orbtest::ModbusPeer::Request& r) {
  std::uint16_t regs[MODBUS_MAX_READ_REGISTERS];
  if (r.count < 1 || r.count > MODBUS_MAX_READ_REGISTERS || modbus_set_slave(ctx, r.unit) != 0) return false;
  switch (r.function) {
    case 3: return modbus_read_registers(ctx, r.address, r.count, regs) == r.count;
    case 4: return modbus_read_input_registers(ctx, r.address, r.count, regs) == r.count;
    default: return false;
  }
}

void dormir_hasta(double t) {
  timespec ts {};
  ts.tv_sec = static_cast<time_t>(t);
  ts.tv_nsec = static_cast<long>((t - static_cast<double>(ts.tv_sec)) * 1e9);
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
  }
}

struct Sondeo {
  double pared = 0.0;
  double cpu = 0.0;
  Uso uso;
  int ciclos = 0;
  std::string error;
};

// The screen's cycles in turn, with libmodbus on `puerto`, for `segundos`:
// each starts one timer interval after the previous one ended, the first one
// interval after the start, as the screen's first tick.
Sondeo sondear_con_libmodbus(const std::string& puerto, int velocidad, const std::vector<Peticiones>& ciclos,
                             double segundos) {
  Sondeo s;
  modbus_t* ctx = modbus_new_rtu(puerto.c_str(), velocidad, 'N', 8, 1);
  if (ctx == nullptr || modbus_set_response_timeout(ctx, 2, 0) != 0 || modbus_connect(ctx) != 0) {
    s.error = std::string("libmodbus could not open the line: ") + modbus_strerror(errno);
    if (ctx != nullptr) modbus_free(ctx);
    return s;
  }
  const double pared0 = ahora();
  const double cpu0 = cpu();
  const Uso uso0 = uso();
  const double fin = pared0 + segundos;
  double siguiente = pared0 + kIntervalo;
  for (std::size_t i = 0; s.error.empty(); i = (i + 1) % ciclos.size()) {
    dormir_hasta(std::min(siguiente, fin));
    if (ahora() >= fin) break;
    for (const auto& r : ciclos[i]) {
      if (!enviar(ctx, r)) {
        s.error = std::string("libmodbus read failed: ") + modbus_strerror(errno);
        break;
      }
    }
    ++s.ciclos;
    siguiente = ahora() + kIntervalo;
  }
  const double pared1 = ahora();
  s.cpu = cpu() - cpu0;
  const Uso uso1 = uso();
  s.pared = pared1 - pared0;
  s.uso = {uso1.usuario - uso0.usuario, uso1.sistema - uso0.sistema};
  modbus_close(ctx);
  modbus_free(ctx);
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  const double edad_en_main = edad_del_proceso();
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::string(argv[i]) == "--seconds") g_segundos = std::atof(argv[i + 1]);
  }
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // A settings store of the run's own: COM 1 on the pseudo-terminal and
  // English chosen earlier, so that no language picker shows.
  orbtest::TempDir store;
  ::setenv("XDG_CONFIG_HOME", store.path().c_str(), 1);
  orbtest::PtyPair pair;
  orbtest::SimulatedOrb41 medidor;
  g_medidor = &medidor;
  medidor.start_serial(pair.peer_end());
  pair.map_com(1);
  if (plat::registry::write_string("SOFTWARE\\ORB41 v 2.1.0\\Language", "Language", "2") != plat::registry::kOk) {
    return 1;
  }
  // The program opens its icons by bare name and writes comm.log where it
  // runs: it runs from its own directory, where its files are.
  if (::chdir(plat::sys::executable_dir().c_str()) != 0) return 1;

  // The program's first step; the driver's steps need the run time up.
  m.t0 = ahora();
  if (ui::init(argc, argv) != ui::kOk) return 1;
  Testigo testigo;
  qApp->installEventFilter(&testigo);
  despues(0.0, [] { responder(); });
  char nombre[] = "ORB41";
  char* args[] = {nombre, nullptr};
  const int rc = ORB41_main(1, args);
  ui::shutdown();

  const double pared = m.pared1 - m.pared0;
  const double cpu_s = m.cpu1 - m.cpu0;
  const double reposo = m.reposo_pared1 - m.reposo_pared0;
  std::printf("ORB41 against the simulated meter on a pseudo-terminal (QT_QPA_PLATFORM=%s)\n",
              std::getenv("QT_QPA_PLATFORM"));
  if (m.ventana_pintada == 0.0 || m.lista == 0.0) {
    std::printf("the main window never showed (ORB41 returned %d)\n", rc);
    return 1;
  }
  const double arranque = ms(m.t0, m.ventana_pintada);
  std::printf("start to main window painted:   %8.1f ms (%.1f ms of it the pickers waited for the driver)\n", arranque,
              m.espera_selectores * 1000.0);
  std::printf("  without the pickers' waits:   %8.1f ms\n", arranque - m.espera_selectores * 1000.0);
  std::printf("  main window shown:            %8.1f ms; ready after the splash: %.1f ms\n",
              ms(m.t0, m.ventana_mostrada), ms(m.t0, m.lista));
  if (edad_en_main >= 0.0) {
    std::printf("  process birth to main():      %8.1f ms (the loader's share, in clock ticks)\n",
                edad_en_main * 1000.0);
  }
  if (reposo > 0.0) {
    std::printf("main window idle:               %8.2f %% of one core over %.1f s\n",
                100.0 * (m.reposo_cpu1 - m.reposo_cpu0) / reposo, reposo);
  }
  if (pared <= 0.0) {
    std::printf("the data-capture screen was not measured (ORB41 returned %d)\n", rc);
    return 1;
  }
  std::printf("data-capture screen polling:    %8.2f %% of one core over %.1f s (user %.2f s, system %.2f s)\n",
              100.0 * cpu_s / pared, pared, m.uso1.usuario - m.uso0.usuario, m.uso1.sistema - m.uso0.sistema);
  std::printf("  %d requests served, %d cycles: %.1f ms per cycle, %.2f ms CPU per cycle\n", m.peticiones, m.ciclos,
              m.ciclos > 0 ? pared * 1000.0 / m.ciclos : 0.0, m.ciclos > 0 ? cpu_s * 1000.0 / m.ciclos : 0.0);
  std::printf("  screen opened %.1f ms after its button; closed through Exit: %s; ORB41 returned %d\n",
              ms(m.reposo_pared1, m.pantalla), m.cerrada ? "yes" : "no", rc);
  if (rc != 0 || !m.cerrada) return 1;

  const std::vector<Peticiones> ciclos = ciclos_de(m.servidas);
  if (ciclos.empty()) {
    std::printf("the screen read no whole cycle: nothing for libmodbus to repeat\n");
    return 1;
  }
  for (std::size_t i = 0; i < std::min<std::size_t>(ciclos.size(), 2); ++i) {
    std::printf("  cycle %zu:", i + 1);
    for (const auto& r : ciclos[i]) std::printf(" f%d@%d x%d%s", r.function, r.address, r.count, r.ok ? "" : "!");
    std::printf("\n");
  }
  std::fflush(stdout);
  medidor.clear_requests();
  const Sondeo lm = sondear_con_libmodbus(pair.app_end(), ORB41_Sesion.velocidad, ciclos, g_segundos);
  const std::size_t servidas_lm = medidor.requests().size();
  if (!lm.error.empty() || lm.pared <= 0.0) {
    std::printf("the libmodbus poller stopped: %s\n", lm.error.c_str());
    return 1;
  }
  std::printf("libmodbus poller, same cycles:  %8.2f %% of one core over %.1f s (user %.2f s, system %.2f s)\n",
              100.0 * lm.cpu / lm.pared, lm.pared, lm.uso.usuario, lm.uso.sistema);
  std::printf("  %zu requests served, %d cycles: %.1f ms per cycle, %.2f ms CPU per cycle\n", servidas_lm, lm.ciclos,
              lm.ciclos > 0 ? lm.pared * 1000.0 / lm.ciclos : 0.0, lm.ciclos > 0 ? lm.cpu * 1000.0 / lm.ciclos : 0.0);
  const double por_ciclo =
      m.ciclos > 0 && lm.ciclos > 0 && lm.cpu > 0.0 ? (cpu_s / m.ciclos) / (lm.cpu / lm.ciclos) : 0.0;
  std::printf("ORB41 / libmodbus, CPU while polling: x%.1f (per cycle x%.1f)\n",
              lm.cpu > 0.0 ? (cpu_s / pared) / (lm.cpu / lm.pared) : 0.0, por_ciclo);
  return 0;
}
