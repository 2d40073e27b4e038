// ORB41QX's transport on each line against the simulated ORB41QX meter: the
// data-capture request (function 4, 66 registers), against libmodbus on the
// same meter in the same run, and on TCP against the floor of the same read
// with the same pauses ("Suelo"); and ORB41QX's start-up until its main
// panel shows.
//
// The transport pauses 0.15 s after each exchange (and after the write on
// Modbus TCP) by design: the "NoPauses" runs take them out (the manual clock
// with no real sleep, so a pause returns at once; the TCP wait's rounds are
// waits on the connection and end when the answer comes) to show its own
// cost against libmodbus on the same meter, the others give the wall time
// with them. The line is opened once, as the communications switch does.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <modbus/modbus.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "orb41qx/orb41qx.h"
#include "orb41qx/orb41qx_funciones.h"
#include "orb41qx/transporte.h"
#include "platform/registry.h"
#include "platform/sys.h"
#include "platform/ui/ui.h"
#include "tests/support/pty_pair.h"
#include "tests/support/simulated_orb41qx.h"
#include "tests/support/ui_driver.h"
#include "vexa/programa.h"

namespace {

constexpr int kCom = 5;

struct Medidores {
  orbtest::PtyPair par;
  orbtest::SimulatedOrb41qx serie;
  orbtest::SimulatedOrb41qx rtu_tcp;
  orbtest::SimulatedOrb41qx mbap;
  Medidores() {
    par.map_com(kCom);
    serie.start_serial(par.peer_end());
    rtu_tcp.start_tcp(true);
    mbap.start_tcp(false);
  }
};

Medidores& medidores() {
  static Medidores m;
  return m;
}

// puerto: the port code of the line (COM, 99 RTU over TCP, 100 Modbus TCP).
void leer(benchmark::State& state, int puerto, int puerto_tcp, bool sin_pausas) {
  const std::string ip = puerto >= kPuertoTCP ? "127.0.0.1" : "";
  if (Vexa_Abrir_Puerto(puerto >= kPuertoTCP ? kPuertoTCP : puerto, 9600, 8, 0, 1, puerto_tcp, ip) != 0) {
    state.SkipWithError("the line does not open");
    return;
  }
  plat::sys::clock_set_manual(sin_pausas);
  plat::sys::clock_set_real_slice(0.0);
  std::array<float, 33> datos {};
  for (auto _ : state) {
    if (Vexa_ORB41QX_LeerDatosInstantaneos(puerto, 1, datos, 0, "", puerto_tcp, ip) != 1) {
      state.SkipWithError("read failed");
      break;
    }
  }
  plat::sys::clock_set_manual(false);
  Vexa_Cerrar_Puerto(puerto);
}

void Serie(benchmark::State& s) { leer(s, kCom, 0, false); }
void SerieNoPauses(benchmark::State& s) { leer(s, kCom, 0, true); }
void RtuTcp(benchmark::State& s) { leer(s, kPuertoTCP, medidores().rtu_tcp.tcp_port(), false); }
void RtuTcpNoPauses(benchmark::State& s) { leer(s, kPuertoTCP, medidores().rtu_tcp.tcp_port(), true); }
void ModbusTcp(benchmark::State& s) { leer(s, kPuertoModbusTCP, medidores().mbap.tcp_port(), false); }
void ModbusTcpNoPauses(benchmark::State& s) { leer(s, kPuertoModbusTCP, medidores().mbap.tcp_port(), true); }

void libmodbus(benchmark::State& state, modbus_t* ctx) {
  modbus_set_slave(ctx, 1);
  modbus_set_response_timeout(ctx, 2, 0);
  std::array<std::uint16_t, 66> regs {};
  if (modbus_connect(ctx) != 0) state.SkipWithError("connect failed");
  for (auto _ : state) {
    if (modbus_read_input_registers(ctx, 0, 66, regs.data()) != 66) {
      state.SkipWithError("libmodbus read failed");
      break;
    }
  }
  modbus_close(ctx);
  modbus_free(ctx);
}

void LibmodbusSerie(benchmark::State& s) {
  libmodbus(s, modbus_new_rtu(medidores().par.app_end().c_str(), 9600, 'N', 8, 1));
}
void LibmodbusTcp(benchmark::State& s) { libmodbus(s, modbus_new_tcp("127.0.0.1", medidores().mbap.tcp_port())); }

// The floor of a TCP read with its pauses: the same request on a plain
// socket, the answer read whole as soon as it is in, and the transport's
// pauses slept where it makes them (after the write on Modbus TCP, after
// the exchange on both), so that the meter wakes from the same idle gaps.
void suelo(benchmark::State& state, int puerto_tcp, bool con_mbap) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a {};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(puerto_tcp));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    state.SkipWithError("the line does not open");
    if (fd >= 0) ::close(fd);
    return;
  }
  const int uno = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &uno, sizeof uno);
  const auto pausa = std::chrono::duration<double>(kPausaSemaforo);
  std::array<unsigned char, 16> peticion {0, 1, 0, 0, 0, 6, 1, 4, 0, 0, 0, 66};
  std::size_t n = 12;
  if (!con_mbap) {
    std::copy_n(peticion.begin() + 6, 6, peticion.begin());
    Vexa_CalculoCRC_2(peticion, 6);
    n = 8;
  }
  // 66 registers: 132 data bytes behind the header or before the CRC.
  const std::size_t esperada = con_mbap ? 6 + 3 + 132 : 3 + 132 + 2;
  std::array<unsigned char, 512> respuesta {};
  for (auto _ : state) {
    if (::write(fd, peticion.data(), n) != static_cast<ssize_t>(n)) {
      state.SkipWithError("write failed");
      break;
    }
    if (con_mbap) std::this_thread::sleep_for(pausa);
    std::size_t leidos = 0;
    while (leidos < esperada) {
      const ssize_t r = ::read(fd, respuesta.data() + leidos, respuesta.size() - leidos);
      if (r <= 0) break;
      leidos += static_cast<std::size_t>(r);
    }
    if (leidos != esperada) {
      state.SkipWithError("read failed");
      break;
    }
    std::this_thread::sleep_for(pausa);
    if (con_mbap) ++peticion[1];  // the next transaction
  }
  ::close(fd);
}

void RtuTcpSuelo(benchmark::State& s) { suelo(s, medidores().rtu_tcp.tcp_port(), false); }
void ModbusTcpSuelo(benchmark::State& s) { suelo(s, medidores().mbap.tcp_port(), true); }

// From main's start until the main panel shows; the program then ends.
void ArranqueHastaPanel(benchmark::State& state) {
  for (auto _ : state) {
    const auto inicio = std::chrono::steady_clock::now();
    double segundos = 0;
    std::function<void()> mirar = [&] {
      if (panel_principal_qx > 0 && !orbtest::ui::visible_panels().empty()) {
        segundos = std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
        plat::ui::quit_user_interface(0);
      } else {
        orbtest::ui::post_after(0.0005, mirar);
      }
    };
    orbtest::ui::post(mirar);
    char nombre[] = "ORB41QX";
    char* argv[] = {nombre, nullptr};
    if (ORB41QX_main(1, argv) != 0) {
      state.SkipWithError("ORB41QX did not start");
      break;
    }
    state.SetIterationTime(segundos);
  }
}

BENCHMARK(Serie)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(SerieNoPauses)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(LibmodbusSerie)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(RtuTcp)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);
BENCHMARK(RtuTcpSuelo)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);
BENCHMARK(RtuTcpNoPauses)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(ModbusTcp)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);
BENCHMARK(ModbusTcpSuelo)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);
BENCHMARK(ModbusTcpNoPauses)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(LibmodbusTcp)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(ArranqueHastaPanel)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // A settings store of the benchmark's own: the COM port map and the
  // program's language.
  const std::string store = "/tmp/orb-orb41qx-bench";
  plat::sys::make_dir(store);
  ::setenv("XDG_CONFIG_HOME", store.c_str(), 1);
  if (plat::ui::init(argc, argv) != plat::ui::kOk) return 1;
  plat::registry::write_string("SOFTWARE\\ORB41 QX\\Language", "Language", "2");
  NOMBRE_PROGRAMA = "ORB41 QX";
  benchmark::Initialize(&argc, argv);
  medidores();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  plat::ui::shutdown();
  return 0;
}
