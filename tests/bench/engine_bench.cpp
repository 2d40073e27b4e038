// The transmit engine against libmodbus on the same simulated meter: a
// function-4 read of 28 registers over a serial line (pseudo-terminal) and
// over TCP, and on the serial line reads of 1, 8, 64 and 125 registers. The engine opens and closes a direct line for
// every request, so libmodbus is measured both with one connection for all requests and with one per request. On TCP
// the engine pauses 0.5 s per request by design; the "no pauses" run takes them out (manual clock) to show the engine's
// own cost. libmodbus speaks Modbus TCP there, the engine RTU frames over TCP.
//
// The engine's own work per request, in instructions, as callgrind counts
// them (the meter runs in a process of its own, unpaced):
//   valgrind --tool=callgrind --toggle-collect='Vexa_TransmitirDatos*'
//     build/tests/bench/engine_bench --benchmark_filter='EngineSerial/1$'
// and the same for 8, 64 and 125 and LibmodbusSerial/N ('modbus_read_input_registers');
// divide the total by the iterations the run printed.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <modbus/modbus.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/sys.h"
#include "platform/ui/ui.h"
#include "tests/support/modbus_peer.h"
#include "tests/support/pty_pair.h"
#include "vexa/programa.h"
#include "vexa/transmision.h"

namespace {

constexpr int kCom = 4;
constexpr int kRegisters = 28;
// The largest read a Modbus answer holds.
constexpr int kMaxRegisters = 125;

struct Peers {
  orbtest::PtyPair pair;
  orbtest::ModbusPeer serial;
  orbtest::ModbusPeer rtu_tcp;
  orbtest::ModbusPeer mbap;
  Peers() {
    std::vector<std::uint16_t> values(kMaxRegisters);
    for (int i = 0; i < kMaxRegisters; ++i) values[static_cast<std::size_t>(i)] = static_cast<std::uint16_t>(i * 7);
    serial.start_serial(pair.peer_end(), 19200);
    rtu_tcp.start_tcp(true);
    mbap.start_tcp(false);
    for (auto* p : {&serial, &rtu_tcp, &mbap}) p->set(1, orbtest::ModbusPeer::Table::kInput, 0, values);
    pair.map_com(kCom);
  }
};

Peers& peers() {
  static Peers p;
  return p;
}

void engine_read(benchmark::State& state, const std::string& host, int port, int registers = kRegisters) {
  std::array<unsigned char, 8> rq = {1, 4, 0, 0, 0, static_cast<unsigned char>(registers), 0, 0};
  Vexa_Respuesta answer {};
  std::string telefono;
  for (auto _ : state) {
    if (Vexa_TransmitirDatos(kCom, rq, 6, answer, 19200, telefono, 0, 0, host, port) != 0) {
      state.SkipWithError("engine read failed");
      break;
    }
  }
}

void EngineSerial(benchmark::State& state) { engine_read(state, "", 0, static_cast<int>(state.range(0))); }

void EngineTcp(benchmark::State& state) { engine_read(state, "127.0.0.1", peers().rtu_tcp.tcp_port()); }

void EngineTcpNoPauses(benchmark::State& state) {
  plat::sys::clock_set_manual(true);
  engine_read(state, "127.0.0.1", peers().rtu_tcp.tcp_port());
  plat::sys::clock_set_manual(false);
}

void libmodbus_read(benchmark::State& state, modbus_t* ctx, bool reopen, int registers = kRegisters) {
  modbus_set_slave(ctx, 1);
  modbus_set_response_timeout(ctx, 2, 0);
  std::uint16_t regs[kMaxRegisters];
  if (!reopen && modbus_connect(ctx) != 0) state.SkipWithError("connect failed");
  for (auto _ : state) {
    if (reopen && modbus_connect(ctx) != 0) {
      state.SkipWithError("connect failed");
      break;
    }
    if (modbus_read_input_registers(ctx, 0, registers, regs) != registers) {
      state.SkipWithError("libmodbus read failed");
      break;
    }
    if (reopen) modbus_close(ctx);
  }
  if (!reopen) modbus_close(ctx);
  modbus_free(ctx);
}

void LibmodbusSerial(benchmark::State& state) {
  libmodbus_read(state, modbus_new_rtu(peers().pair.app_end().c_str(), 19200, 'N', 8, 1), false,
                 static_cast<int>(state.range(0)));
}

void LibmodbusSerialReopen(benchmark::State& state) {
  libmodbus_read(state, modbus_new_rtu(peers().pair.app_end().c_str(), 19200, 'N', 8, 1), true);
}

void LibmodbusTcp(benchmark::State& state) {
  libmodbus_read(state, modbus_new_tcp("127.0.0.1", peers().mbap.tcp_port()), true);
}

// The floor for RTU frames over TCP on this peer: plain sockets, one
// connection per request, no checks.
void RawSocketsRtuTcp(benchmark::State& state) {
  std::array<unsigned char, 8> rq = {1, 4, 0, 0, 0, kRegisters, 0, 0};
  Vexa_CalculoCRC(rq, 6);
  unsigned char answer[256];
  for (auto _ : state) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(peers().rtu_tcp.tcp_port()));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::write(fd, rq.data(), rq.size()) != 8) {
      state.SkipWithError("socket failed");
      ::close(fd);
      break;
    }
    int got = 0;
    while (got < 5 + 2 * kRegisters) {
      const ssize_t r = ::read(fd, answer + got, sizeof answer - static_cast<std::size_t>(got));
      if (r <= 0) break;
      got += static_cast<int>(r);
    }
    ::close(fd);
  }
}

// The screens' usual read, then the smallest, a few, many and the largest.
void registers(benchmark::internal::Benchmark* b) {
  b->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
  for (const int n : {kRegisters, 1, 8, 64, kMaxRegisters}) b->Arg(n);
}

BENCHMARK(EngineSerial)->Apply(registers);
BENCHMARK(LibmodbusSerial)->Apply(registers);
BENCHMARK(LibmodbusSerialReopen)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(EngineTcp)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(EngineTcpNoPauses)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(LibmodbusTcp)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(RawSocketsRtuTcp)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

}  // namespace

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // A settings store of the benchmark's own, for the COM port map.
  const std::string store = "/tmp/orb-engine-bench";
  plat::sys::make_dir(store);
  ::setenv("XDG_CONFIG_HOME", store.c_str(), 1);
  if (plat::ui::init(argc, argv) != plat::ui::kOk) return 1;
  NOMBRE_PROGRAMA = "bench";
  benchmark::Initialize(&argc, argv);
  peers();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  plat::ui::shutdown();
  return 0;
}
