// What the user waits for when ORB41's configuration is given a free
// identity: the four silent reads of the identity probe (the base, the
// generic and the KURB type texts, the ZEN41 type text at base 0), none of
// them answered, at 9600 baud on a pseudo-terminal with the engine's real
// time-outs and retries. The simulated ORB41 stays on the line at its own
// identity. Each read is timed alone too.
//
//   build/tests/bench/probe_bench
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "drivers/modbus.h"
#include "drivers/zen41.h"
#include "platform/ui/ui.h"
#include "tests/support/pty_pair.h"
#include "tests/support/simulated_orb41.h"
#include "tests/support/temp_dir.h"
#include "vexa/aparato_generico.h"
#include "vexa/kurb.h"
#include "vexa/programa.h"

namespace {

constexpr int kCom = 1;
constexpr unsigned char kMedidor = 1;
constexpr unsigned char kLibre = 2;  // nobody answers here
constexpr int kVelocidad = 9600;

struct Line {
  orbtest::PtyPair pair;
  orbtest::SimulatedOrb41 orb41;
  Line() {
    orb41.start_serial(pair.peer_end());
    pair.map_com(kCom);
  }
};

Line& line() {
  static Line l;
  return l;
}

std::string g_telefono;
const std::string kSinHost;

// The probe's reads; each returns the function's result.
int leer_base() {
  int base = 0;
  return Vexa_MODBUS_Leer_Dir_Base(kCom, kLibre, base, kVelocidad, g_telefono, 0, kSinHost, 0);
}
int leer_generico() {
  std::string tipo;
  return Vexa_LeerTipoAparato(kCom, kLibre, tipo, kVelocidad, g_telefono, 0, kSinHost, 0);
}
int leer_kurb() {
  std::string tipo;
  return Vexa_KURB_LeerTipoAparato(kCom, kLibre, tipo, kVelocidad, g_telefono, 0, kSinHost, 0);
}
int leer_zen41() {
  std::string tipo;
  return Vexa_ZEN41_LeerTipoAparato(kCom, kLibre, tipo, kVelocidad, g_telefono, 0, 0, kSinHost, 0);
}

// Before each timed probe, a read the meter answers, as the validation's
// earlier steps are: it also waits out what the last unanswered read left
// pending on the line, so that no round starts in the middle of the last.
void quiet_line(benchmark::State& state) {
  state.PauseTiming();
  int base = 0;
  if (Vexa_MODBUS_Leer_Dir_Base(kCom, kMedidor, base, kVelocidad, g_telefono, 0, kSinHost, 0) != 0) {
    state.SkipWithError("the meter did not answer");
  }
  state.ResumeTiming();
}

void run(benchmark::State& state, int (*const* reads)(), int n) {
  line();
  for (auto _ : state) {
    quiet_line(state);
    int answered = 0;
    for (int i = 0; i < n; ++i) answered += reads[i]() == 0 ? 1 : 0;
    if (answered > 0) {
      state.SkipWithError("a probe read was answered");
      break;
    }
  }
}

void ProbeFreeIdentity(benchmark::State& state) {
  static int (*const kReads[])() = {leer_base, leer_generico, leer_kurb, leer_zen41};
  run(state, kReads, 4);
}

void OneSilentRead(benchmark::State& state) {
  static int (*const kReads[])() = {leer_generico};
  run(state, kReads, 1);
}

BENCHMARK(ProbeFreeIdentity)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(OneSilentRead)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // A settings store of the benchmark's own, for the COM port map.
  orbtest::TempDir store;
  ::setenv("XDG_CONFIG_HOME", store.path().c_str(), 1);
  if (plat::ui::init(argc, argv) != plat::ui::kOk) return 1;
  NOMBRE_PROGRAMA = "bench";
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  plat::ui::shutdown();
  return 0;
}
