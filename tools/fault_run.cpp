// Runs both programs' calls against a meter that answers through a random
// mix of faults (tools/faulty_meter.py) and prints, per line and mix, the
// calls made and what the oracle found: the test suite's fault runs
// (tests/faults) at length.
//
//   fault_run [--line NAME ...] [--calls N] [--scale S] [--seed N]
//             [--faulty P --late short|long|growing] [--real-pauses]
//             [--pieces SECONDS]
//
// Lines: Orb41Serial, Orb41Modem, Orb41RtuTcp, QxSerial, QxRtuTcp,
// Orb41Converter, QxConverter (a transparent converter), Orb41Ignoring,
// QxIgnoring (meters that ignore what they do not know); all by default.
// Without --faulty the nine mixes run: 10, 30 and 60 % faulty requests,
// lateness mostly short, mostly long or growing. --scale shortens the
// time-outs and the meter's delays alike (1: the real clock);
// --real-pauses keeps the fixed pauses of the light and the engine, which
// otherwise take no time. --pieces sends every answer in two or three
// pieces with pauses of 40 ms up to SECONDS of real time between them (keep
// them within the scaled time-outs). Exit code 1 when any call took another's data or
// lost or misplaced a write.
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
               "                [--faulty P --late short|long|growing] [--real-pauses] [--pieces SECONDS]\n");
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
    if (a == "--real-pauses") {
      o.pausas = true;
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
  if (o.faltas >= 0) mezclas = {{o.faltas, o.tarde, o.semilla, std::nullopt}};
  std::printf("%-15s %5s %-8s %6s %6s %6s %6s %6s %8s %8s\n", "line", "fault", "late", "calls", "failed", "wrongR",
              "wrongW", "lostW", "median", "max");
  bool mal = false;
  for (const auto l : o.lineas) {
    for (const auto& m : mezclas) {
      orbtest::FaultRun run {l, m, o.llamadas, o.escala, false, {}};
      run.real_pauses = o.pausas;
      run.kind.pieces = o.trozos;
      const auto t = orbtest::run_faults(run);
      std::printf("%-15s %4.0f%% %-8s %6d %6d %6d %6d %6d %7.3fs %7.3fs\n", orbtest::fault_line_name(l).c_str(),
                  100 * m.faulty, m.late.c_str(), t.calls, t.failed, t.wrong_reads, t.wrong_writes, t.lost_writes,
                  t.median_s / o.escala, t.max_s / o.escala);
      std::fflush(stdout);
      if (t.wrong_reads + t.wrong_writes + t.lost_writes > 0) {
        std::fputs(t.detail.c_str(), stdout);
        mal = true;
      }
    }
  }
  return mal ? 1 : 0;
}
