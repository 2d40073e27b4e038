// Runs both programs' calls against a meter that answers through a random
// mix of faults (tools/faulty_meter.py) and prints, per line and mix, the
// calls made and what the oracle found: the test suite's fault runs
// (tests/faults) at length.
//
//   fault_run [--line NAME ...] [--calls N] [--scale S] [--seed N]
//             [--faulty P --late short|long|growing] [--real-pauses]
//             [--pieces SECONDS] [--screen NAME] [--meter NAME]
//             [--restarts P] [--tails P] [--tail-pause SECONDS]
//             [--refuse RANGES] [--units N] [--baud B] [--com N]
//             [--extra-time] [--phone NUMBER]
//             [--clean-after N [--recovery K]]
//
// Lines: Orb41Serial, Orb41Modem, Orb41RtuTcp, QxSerial, QxRtuTcp,
// Orb41Converter, QxConverter (a transparent converter), Orb41Ignoring,
// QxIgnoring (meters that ignore what they do not know), Orb41Bus, QxBus
// (meters on one serial bus, units 1 and 2, the calls going to either);
// all by default. Without --faulty the nine mixes run: 10, 30 and 60 %
// faulty requests, lateness mostly short, mostly long or growing; --faulty 0
// is a clean line. --scale shortens the time-outs and the meter's delays
// alike (1: the real clock); --real-pauses keeps the fixed pauses of the
// light and the engine, which otherwise take no time. --pieces sends every
// answer in two or three pieces with pauses of 40 ms up to SECONDS of real
// time between them (keep them within the scaled time-outs). --screen: the
// calls, Mixed (reads and writes drawn from the seed, the default),
// OneShape (reads of function 4, two registers), OneRead (one read again
// and again, its answer byte for byte the last), Cycle (a cycle of reads of
// several shapes), RefusedRead (three reads of function 4, two registers
// at 100, 300 and 500, the meter refusing the one at 300 every time with
// exception 2). --meter: AnswersAll (the default), Refuses (registers and
// functions it lacks with an exception), IgnoresRequests (all but the
// program's own requests), IgnoresAddresses (reads of registers it has not,
// and functions), IgnoresFunctions (functions it has not; it answers any
// register of its own), AnswersScreenOnly (all but the screen's reads).
// --restarts: the share of requests that restart the meter (silent
// 2-6 s, then busy, exception 6, 2-5 s); --tails: the share of answers that
// come right behind an earlier answer's end, their first bytes TAIL-PAUSE
// seconds of real time (0.08 by default) before the rest; --refuse:
// registers the meter answers with exception 2 ("function:first-last,...").
// --units: the meters of a bus line, units 1 to N (more than two are polled
// in turn). ORB41's line: --baud (9600), --com (3; above 3 adds 5 s to the
// time-out), --extra-time (2 s more), --phone (the modem line's number, 123;
// a mobile one begins with 6). --clean-after N: faults for the meter's first
// N requests only, then a clean line, and the calls go on until K (20 by
// default) began 30 s of line time after the last fault.
// Each row: the calls, the failed ones, those of them that are no read of
// a refused register, and the share that succeeded, the longest run of
// failed calls, the reads that took another's data, the writes carried out
// where no call named or reported done and never carried out, the calls
// that began 30 s of line time after the last fault and the failed ones
// among them (a refused read not counted), the answers the meter sent
// late, and the times it stood still, of its own (a loaded machine), the
// answers it dropped as later than it may send, the calls that took
// longer than their line allows and that bound (line time per exchange:
// under faults the longest the program's rules allow, on a clean line what
// a call whose sends all go unanswered takes), the median and the longest
// call in line time. Exit code 1 when any call took another's data,
// lost or misplaced a write, failed on a line clean for 30 s, or took
// longer than its line allows.
#include <unistd.h>

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/faults/fault_runs.h"
#include "tests/support/temp_dir.h"
#include "vexa/programa.h"

namespace {

int uso() {
  std::fprintf(stderr,
               "use: fault_run [--line NAME ...] [--calls N] [--scale S] [--seed N]\n"
               "                [--faulty P --late short|long|growing] [--real-pauses] [--pieces SECONDS]\n"
               "                [--screen NAME] [--meter NAME] [--restarts P] [--tails P]\n"
               "                [--tail-pause SECONDS] [--refuse RANGES] [--units N] [--baud B] [--com N]\n"
               "                [--extra-time] [--phone NUMBER] [--clean-after N [--recovery K]]\n");
  return 2;
}

struct Opciones {
  std::vector<orbtest::FaultLine> lineas;
  int llamadas = 500;
  double escala = 0.05;
  int semilla = 1;
  double faltas = -1;
  std::string tarde = "short";
  bool pausas = false;
  double trozos = 0;
  orbtest::Screen pantalla = orbtest::Screen::kMixed;
  orbtest::MeterSort medidor = orbtest::MeterSort::kAnswersAll;
  double reinicios = 0;
  double colas = 0;
  double pausa_cola = 0;
  std::string rechaza;
  int unidades = 2;
  int baudios = 9600;
  int com = 3;
  bool extra = false;
  std::string telefono = "123";
  int limpia_tras = -1;
  int recobro = 20;
};

// The line named `nombre`, added to `lineas`; false when there is none.
bool linea(const std::string& nombre, std::vector<orbtest::FaultLine>& lineas) {
  for (const auto l : orbtest::fault_lines()) {
    if (orbtest::fault_line_name(l) == nombre) {
      lineas.push_back(l);
      return true;
    }
  }
  return false;
}

// The one of `opciones` named `nombre` by `nombre_de`, into `elegida`;
// false when none is.
template <class T, class N>
bool una_de(const std::string& nombre, std::initializer_list<T> opciones, N nombre_de, T& elegida) {
  for (const T o : opciones) {
    if (nombre_de(o) == nombre) {
      elegida = o;
      return true;
    }
  }
  return false;
}

bool leer_opciones(int argc, char** argv, Opciones& o) {
  using Lector = std::function<bool(const std::string&)>;
  const auto entero = [](int& d) -> Lector {
    return [&d](const std::string& v) { return (d = std::atoi(v.c_str())), true; };
  };
  const auto real = [](double& d) -> Lector {
    return [&d](const std::string& v) { return (d = std::atof(v.c_str())), true; };
  };
  const auto texto = [](std::string& d) -> Lector { return [&d](const std::string& v) { return (d = v), true; }; };
  using S = orbtest::Screen;
  using M = orbtest::MeterSort;
  const std::map<std::string, Lector> con_valor = {
      {"--line", [&](const std::string& v) { return linea(v, o.lineas); }},
      {"--screen",
       [&](const std::string& v) {
         return una_de(v, {S::kMixed, S::kOneShape, S::kOneRead, S::kCycle, S::kRefusedRead}, orbtest::screen_name,
                       o.pantalla);
       }},
      {"--meter",
       [&](const std::string& v) {
         return una_de(v,
                       {M::kAnswersAll, M::kRefuses, M::kIgnoresRequests, M::kIgnoresAddresses, M::kIgnoresFunctions,
                        M::kAnswersScreenOnly},
                       orbtest::meter_sort_name, o.medidor);
       }},
      {"--calls", entero(o.llamadas)},
      {"--scale", real(o.escala)},
      {"--seed", entero(o.semilla)},
      {"--faulty", real(o.faltas)},
      {"--late", texto(o.tarde)},
      {"--pieces", real(o.trozos)},
      {"--restarts", real(o.reinicios)},
      {"--tails", real(o.colas)},
      {"--tail-pause", real(o.pausa_cola)},
      {"--refuse", texto(o.rechaza)},
      {"--units", entero(o.unidades)},
      {"--baud", entero(o.baudios)},
      {"--com", entero(o.com)},
      {"--phone", texto(o.telefono)},
      {"--clean-after", entero(o.limpia_tras)},
      {"--recovery", entero(o.recobro)},
  };
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--real-pauses" || a == "--extra-time") {
      (a == "--real-pauses" ? o.pausas : o.extra) = true;
      continue;
    }
    const auto lector = con_valor.find(a);
    if (lector == con_valor.end() || i + 1 >= argc || !lector->second(argv[++i])) return false;
  }
  if (o.lineas.empty()) o.lineas = orbtest::fault_lines();
  return o.llamadas >= 1 && o.escala > 0 && o.unidades >= 1 && o.unidades <= 247 && o.com >= 1;
}

}  // namespace

int main(int argc, char** argv) {
  Opciones o;
  if (!leer_opciones(argc, argv, o)) return uso();

  // A settings store and a directory of the run's own, a window system that
  // needs no display.
  const orbtest::TempDir dir;
  ::setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
  ::setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 0);
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  if (::chdir(dir.path().c_str()) != 0) return 1;
  QApplication app(argc, argv);
  NOMBRE_PROGRAMA = "ORB41 v 2.1.0";

  std::vector<orbtest::FaultMix> mezclas = orbtest::fault_mixes(o.semilla);
  if (o.faltas >= 0) {
    orbtest::FaultMix m;
    m.faulty = o.faltas;
    m.late = o.tarde;
    m.seed = o.semilla;
    mezclas = {m};
  }
  std::printf("%-15s %5s %-8s %6s %6s %6s %6s %6s %6s %6s %6s %6s %6s %6s %6s %6s %7s %8s %8s\n", "line", "fault",
              "late", "calls", "failed", "fOther", "ok%", "run", "wrongR", "wrongW", "lostW", "clean", "cleanF",
              "mLate", "overdue", "overT", "bound", "median", "max");
  bool mal = false;
  for (const auto l : o.lineas) {
    for (auto m : mezclas) {
      m.restarts = o.reinicios;
      m.tails = o.colas;
      m.clean_after = o.limpia_tras;
      orbtest::FaultRun run;
      run.line = l;
      run.mix = m;
      run.calls = o.llamadas;
      run.scale = o.escala;
      run.real_pauses = o.pausas;
      run.kind.pieces = o.trozos;
      run.kind.tail_pause = o.pausa_cola;
      run.kind.refuses = o.rechaza;
      run.screen = o.pantalla;
      run.sort = o.medidor;
      run.bus_units = o.unidades;
      run.baud = o.baudios;
      run.com = o.com;
      run.extra_time = o.extra;
      run.phone = o.telefono;
      run.recovery = o.limpia_tras >= 0 ? o.recobro : 0;
      // On a line with no fault no call takes longer than a silent one.
      if (m.faulty == 0) run.bound = orbtest::FaultRun::Bound::kSilent;
      const auto t = orbtest::run_faults(run);
      std::printf("%-15s %4.0f%% %-8s %6d %6d %6d %5.1f%% %6d %6d %6d %6d %6d %6d %6d %6d %6d %6.1fs %7.3fs %7.3fs\n",
                  orbtest::fault_line_name(l).c_str(), 100 * m.faulty, m.late.c_str(), t.calls, t.failed,
                  t.failed_other, t.calls > 0 ? 100.0 * (t.calls - t.failed) / t.calls : 0.0, t.longest_failed_run,
                  t.wrong_reads, t.wrong_writes, t.lost_writes, t.recovery_calls, t.recovery_violations, t.slow,
                  t.overdue, t.over_time, orbtest::exchange_limit(run), t.median_s / o.escala, t.max_s / o.escala);
      std::fflush(stdout);
      if (t.wrong_reads + t.wrong_writes + t.lost_writes + t.recovery_violations + t.over_time > 0) {
        std::fputs(t.detail.c_str(), stdout);
        mal = true;
      }
    }
  }
  return mal ? 1 : 0;
}
