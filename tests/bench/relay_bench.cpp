// What the relay adds to one meter request: a function-4 read of 28
// registers from the simulated ORB41 on a pseudo-terminal, sent by the engine
// directly on the line, and sent by the engine in relay-client mode through
// tools/orb_relay_server (its own process, owning the same line). The
// difference of the two is the relay's cost: the conversation, the server's
// event loop and the client's fixed 0.2 s pause after each answer.
//
//   build/tests/bench/relay_bench
#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/sys.h"
#include "platform/ui/ui.h"
#include "tests/support/child_process.h"
#include "tests/support/pty_pair.h"
#include "tests/support/simulated_orb41.h"
#include "tests/support/temp_dir.h"
#include "vexa/programa.h"
#include "vexa/relay.h"
#include "vexa/transmision.h"

namespace {

constexpr int kCom = 1;

void Lectura(benchmark::State& state, bool relay) {
  VEXA_CLIENTE = relay ? 1 : 0;
  for (auto _ : state) {
    std::array<unsigned char, 8> rq = {1, 0x04, 0, 2, 0, 28, 0, 0};
    Vexa_Respuesta answer {};
    std::string telefono;
    if (Vexa_TransmitirDatos(kCom, rq, 6, answer, 9600, telefono, 0, 0, "", 0) != 0) {
      state.SkipWithError("the read failed");
      break;
    }
  }
  VEXA_CLIENTE = 0;
}

}  // namespace

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  orbtest::TempDir store;
  ::setenv("XDG_CONFIG_HOME", store.path().c_str(), 1);
  if (plat::ui::init(argc, argv) != plat::ui::kOk) return 1;
  benchmark::Initialize(&argc, argv);
  NOMBRE_PROGRAMA = "ORB41 v 2.1.0";
  VEXA_Visualiza_errores_comunicacion = 0;

  orbtest::PtyPair pair;
  orbtest::SimulatedOrb41 meter;
  meter.start_serial(pair.peer_end());
  pair.map_com(kCom);

  orbtest::ChildProcess server;
  server.start({ORB_RELAY_SERVER, "0"}, true);
  std::string ready;
  if (!server.read_line(ready, 20) || ready.rfind("READY ", 0) != 0) {
    std::fprintf(stderr, "the relay server did not start\n");
    return 1;
  }
  Vexa_handle_tcpip = Vexa_Cliente_TCPIP_conectar(std::stoi(ready.substr(6)), "127.0.0.1");
  if (Vexa_handle_tcpip <= 0) return 1;

  benchmark::RegisterBenchmark("Read28/Direct", Lectura, false)->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::RegisterBenchmark("Read28/Relay", Lectura, true)->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::RunSpecifiedBenchmarks();
  Vexa_Cliente_TCPIP_desconectar(Vexa_handle_tcpip);
  Vexa_handle_tcpip = 0;
  benchmark::Shutdown();
  plat::ui::shutdown();
  return 0;
}
