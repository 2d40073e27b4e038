// ORB41QX's transport on each line against the simulated ORB41QX meter: the
// data-capture request (function 4, 66 registers), against libmodbus on the
// same meter in the same run; and ORB41QX's start-up until its main panel
// shows.
//
// The transport pauses 0.15 s after each exchange (and after the write on
// Modbus TCP) by design: the "NoPauses" runs take them out (manual clock;
// the TCP wait's 0.01 s rounds still sleep 0.5 ms each) to show its own
// cost, the others give the wall time with them. The line is opened once,
// as the communications switch does.
#include <benchmark/benchmark.h>
#include <modbus/modbus.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>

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
  plat::sys::clock_set_real_slice(0.0005);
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
BENCHMARK(RtuTcp)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(RtuTcpNoPauses)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(ModbusTcp)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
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
