// Runs both programs' calls against a meter that answers through a random
// mix of faults (tools/faulty_meter.py) and prints, per line and mix, the
// calls made and what the oracle found: the test suite's fault runs
// (tests/faults) at length.
//
//   fault_run [--line NAME ...] [--calls N] [--scale S] [--seed N]
//             [--faulty P --late short|long|growing] [--real-pauses]
//             [--pieces SECONDS] [--one-shape] [--restarts P] [--tails P]
//             [--tail-pause SECONDS] [--refuse RANGES]
//             [--clean-after N [--recovery K]]
//
// Lines: Orb41Serial, Orb41Modem, Orb41RtuTcp, QxSerial, QxRtuTcp,
// Orb41Converter, QxConverter (a transparent converter), Orb41Ignoring,
// QxIgnoring (meters that ignore what they do not know), Orb41Bus, QxBus
// (two meters on one serial bus, units 1 and 2, the calls going to
// either); all by default. Without --faulty the nine mixes run: 10, 30 and
// 60 % faulty requests, lateness mostly short, mostly long or growing.
// --scale shortens the time-outs and the meter's delays alike (1: the real
// clock); --real-pauses keeps the fixed pauses of the light and the engine,
// which otherwise take no time. --pieces sends every answer in two or three
// pieces with pauses of 40 ms up to SECONDS of real time between them (keep
// them within the scaled time-outs). --one-shape makes every call a read of
// function 4, two registers, as a screen of one shape reads. --restarts: the
// share of requests that restart the meter (silent 2-6 s, then busy,
// exception 6, 2-5 s); --tails: the share of answers that come right behind
// an earlier answer's end, their first bytes TAIL-PAUSE seconds of real time
// (0.08 by default) before the rest; --refuse: registers the meter answers
// with exception 2 ("function:first-last,..."). --clean-after N: faults for
// the meter's first N requests only, then a clean line, and the calls go on
// until K (20 by default) began 30 s of line time after the last fault.
// Each row: the calls, the failed ones and the share that succeeded, the
// longest run of failed calls, the reads that took another's data, the
// writes carried out where no call named or reported done and never carried
// out, the calls that began 30 s of line time after the last fault and the
// failed ones among them, the answers the meter sent late, and the times
// it stood still, of its own (a loaded machine), the answers it dropped as
// later than it may send, the median and the longest call in line time. Exit code 1 when any call took another's data,
// lost or misplaced a write, or failed on a line clean for 30 s.
#include <unistd.h>

#include <QApplication>
#include <cstdio>
#include <cstdlib>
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
               "                [--one-shape] [--restarts P] [--tails P] [--tail-pause SECONDS]\n"
               "                [--refuse RANGES] [--clean-after N [--recovery K]]\n");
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
  bool una_forma = false;
  double reinicios = 0;
  double colas = 0;
  double pausa_cola = 0;
  std::string rechaza;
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

bool leer_opciones(int argc, char** argv, Opciones& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--real-pauses" || a == "--one-shape") {
      (a == "--real-pauses" ? o.pausas : o.una_forma) = true;
      continue;
    }
    if (i + 1 >= argc) return false;
    const std::string v = argv[++i];
    if (a == "--line") {
      if (!linea(v, o.lineas)) return false;
    } else if (a == "--calls") {
      o.llamadas = std::atoi(v.c_str());
    } else if (a == "--scale") {
      o.escala = std::atof(v.c_str());
    } else if (a == "--seed") {
      o.semilla = std::atoi(v.c_str());
    } else if (a == "--faulty") {
      o.faltas = std::atof(v.c_str());
    } else if (a == "--late") {
      o.tarde = v;
    } else if (a == "--pieces") {
      o.trozos = std::atof(v.c_str());
    } else if (a == "--restarts") {
      o.reinicios = std::atof(v.c_str());
    } else if (a == "--tails") {
      o.colas = std::atof(v.c_str());
    } else if (a == "--tail-pause") {
      o.pausa_cola = std::atof(v.c_str());
    } else if (a == "--refuse") {
      o.rechaza = v;
    } else if (a == "--clean-after") {
      o.limpia_tras = std::atoi(v.c_str());
    } else if (a == "--recovery") {
      o.recobro = std::atoi(v.c_str());
    } else {
      return false;
    }
  }
  if (o.lineas.empty()) o.lineas = orbtest::fault_lines();
  return o.llamadas >= 1 && o.escala > 0;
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
  std::printf("%-15s %5s %-8s %6s %6s %6s %6s %6s %6s %6s %6s %6s %6s %6s %8s %8s\n", "line", "fault", "late", "calls",
              "failed", "ok%", "run", "wrongR", "wrongW", "lostW", "clean", "cleanF", "mLate", "overdue", "median",
              "max");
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
      run.one_shape = o.una_forma;
      run.recovery = o.limpia_tras >= 0 ? o.recobro : 0;
      const auto t = orbtest::run_faults(run);
      std::printf("%-15s %4.0f%% %-8s %6d %6d %5.1f%% %6d %6d %6d %6d %6d %6d %6d %6d %7.3fs %7.3fs\n",
                  orbtest::fault_line_name(l).c_str(), 100 * m.faulty, m.late.c_str(), t.calls, t.failed,
                  t.calls > 0 ? 100.0 * (t.calls - t.failed) / t.calls : 0.0, t.longest_failed_run, t.wrong_reads,
                  t.wrong_writes, t.lost_writes, t.recovery_calls, t.recovery_violations, t.slow, t.overdue,
                  t.median_s / o.escala, t.max_s / o.escala);
      std::fflush(stdout);
      if (t.wrong_reads + t.wrong_writes + t.lost_writes + t.recovery_violations > 0) {
        std::fputs(t.detail.c_str(), stdout);
        mal = true;
      }
    }
  }
  return mal ? 1 : 0;
}
