// What the relay adds to one meter request: a function-4 read of 28
// registers from the simulated ORB41 on a pseudo-terminal, sent by the engine
// directly on the line, and sent by the engine in relay-client mode through
// tools/orb_relay_server (its own process, owning the same line). The
// difference of the two is the relay's cost: the conversation, the server's
// event loop and the client's fixed 0.2 s pause after each answer.
//
// What a client from an address outside AllowedPeers costs the server, from
// its connect to its close, with a short list and with one of 100,000
// characters (Unlisted/Short, Unlisted/Long): about the same, since the
// list is read once per change of the settings store, not per client. And
// a listed client's requests while four unlisted ones connect again and
// again with the long list (Flood): the share of its answers that came
// within 0.1 s (within_100ms), the median and the 90th percentile.
//
//   build/tests/bench/relay_bench
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/registry.h"
#include "platform/sys.h"
#include "platform/ui/ui.h"
#include "tests/support/child_process.h"
#include "tests/support/pty_pair.h"
#include "tests/support/simulated_orb41.h"
#include "tests/support/temp_dir.h"
#include "vexa/programa.h"
#include "vexa/relay.h"
#include "vexa/relay_formato.h"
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

int g_puerto = 0;

// AllowedPeers: the short list, and one of 100,000 characters, both ending
// with the listed client's address.
const std::string kCorta = "127.0.0.1";
std::string lista_larga() {
  std::string lista;
  for (int i = 0; lista.size() < 100000; ++i) {
    lista +=
        "10." + std::to_string(i / 65536) + "." + std::to_string(i / 256 % 256) + "." + std::to_string(i % 256) + ", ";
  }
  return lista + kCorta;
}

// A conversation to the server from `origen`; -1 when it fails.
int conectar(const char* origen) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in desde {};
  desde.sin_family = AF_INET;
  ::inet_pton(AF_INET, origen, &desde.sin_addr);
  sockaddr_in a {};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<std::uint16_t>(g_puerto));
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&desde), sizeof desde) != 0 ||
      ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    if (fd >= 0) ::close(fd);
    return -1;
  }
  return fd;
}

// An unlisted client: connects and waits until the server lets it go.
bool rechazado(const char* origen) {
  const int fd = conectar(origen);
  if (fd < 0) return false;
  char b[64];
  while (::recv(fd, b, sizeof b, 0) > 0) {
  }
  ::close(fd);
  return true;
}

// The list in the store, and the server has read it once (a store changed
// a moment ago is looked at again on every arrival for a while).
void poner_lista(const std::string& lista) {
  plat::registry::write_string("SOFTWARE\\ORB41 v 2.1.0\\Servers", "AllowedPeers", lista);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  rechazado("127.0.0.2");
}

void NoListado(benchmark::State& state, bool larga) {
  poner_lista(larga ? lista_larga() : kCorta);
  for (auto _ : state) {
    if (!rechazado("127.0.0.2")) {
      state.SkipWithError("cannot connect");
      break;
    }
  }
}

// One request of the listed client and its whole answer, in seconds; a
// negative figure when it failed.
double pedir(int fd) {
  const std::array<unsigned char, 6> peticion = {1, 4, 0, 2, 0, 1};
  std::string linea = Vexa_Peticion_TCPIP(kCom, 9600, 0, peticion);
  const auto inicio = std::chrono::steady_clock::now();
  if (::send(fd, linea.data(), linea.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(linea.size())) return -1;
  // Unit, function, count, a register and the CRC: seven groups of three.
  std::size_t llegado = 0;
  char b[64];
  while (llegado < 21) {
    const ssize_t n = ::recv(fd, b, sizeof b, 0);
    if (n <= 0) return -1;
    llegado += static_cast<std::size_t>(n);
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
}

void Inundacion(benchmark::State& state) {
  poner_lista(lista_larga());
  std::atomic<bool> parar {false};
  std::atomic<long long> rechazos {0};
  std::vector<std::thread> inundan;
  static const char* const kOrigenes[] = {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5"};
  for (const char* origen : kOrigenes) {
    inundan.emplace_back([&, origen] {
      while (!parar && rechazado(origen)) ++rechazos;
    });
  }
  const int fd = conectar("127.0.0.1");
  std::vector<double> tiempos;
  const auto inicio = std::chrono::steady_clock::now();
  for (auto _ : state) {
    const double t = fd >= 0 ? pedir(fd) : -1;
    if (t < 0) {
      state.SkipWithError("the listed client was not served");
      break;
    }
    state.SetIterationTime(t);
    tiempos.push_back(t);
  }
  const double segundos = std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
  parar = true;
  for (auto& t : inundan) t.join();
  if (fd >= 0) ::close(fd);
  if (tiempos.empty()) return;
  std::sort(tiempos.begin(), tiempos.end());
  const auto dentro = std::count_if(tiempos.begin(), tiempos.end(), [](double t) { return t <= 0.1; });
  state.counters["within_100ms"] = static_cast<double>(dentro) / static_cast<double>(tiempos.size());
  state.counters["median_ms"] = 1000 * tiempos[tiempos.size() / 2];
  state.counters["p90_ms"] = 1000 * tiempos[tiempos.size() * 9 / 10];
  state.counters["refused_per_s"] = static_cast<double>(rechazos.load()) / segundos;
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
  g_puerto = std::stoi(ready.substr(6));
  Vexa_handle_tcpip = Vexa_Cliente_TCPIP_conectar(g_puerto, "127.0.0.1");
  if (Vexa_handle_tcpip <= 0) return 1;

  benchmark::RegisterBenchmark("Read28/Direct", Lectura, false)->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::RegisterBenchmark("Read28/Relay", Lectura, true)->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::RegisterBenchmark("Unlisted/Short", NoListado, false)->Unit(benchmark::kMicrosecond)->UseRealTime();
  benchmark::RegisterBenchmark("Unlisted/Long", NoListado, true)->Unit(benchmark::kMicrosecond)->UseRealTime();
  benchmark::RegisterBenchmark("Flood", Inundacion)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(300);
  benchmark::RunSpecifiedBenchmarks();
  Vexa_Cliente_TCPIP_desconectar(Vexa_handle_tcpip);
  Vexa_handle_tcpip = 0;
  benchmark::Shutdown();
  plat::ui::shutdown();
  return 0;
}
