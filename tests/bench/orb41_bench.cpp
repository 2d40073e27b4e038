// One read cycle of ORB41's data-capture screen against the simulated ORB41
// meter on a pseudo-terminal: our readers and transmit engine, and the same
// Modbus requests issued with libmodbus in the same run. The screen reads the
// relay states every other cycle, so both kinds of cycle are measured; their
// mean is what the screen costs per cycle. The engine opens and closes the
// serial line for every request, so libmodbus is measured both with one
// connection kept and with one per request. The ratios are printed last,
// of wall time (mostly the simulated meter's answers) and of this process's
// CPU time (the engine's own cost).
//
//   build/tests/bench/orb41_bench
//   build/tests/bench/orb41_bench --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
//
// (the second runs ours and libmodbus in turns, which evens out a load that
// changes while it runs).
#include <benchmark/benchmark.h>
#include <modbus/modbus.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "drivers/modbus.h"
#include "drivers/orb41_ajustes.h"
#include "drivers/orb41_medidas.h"
#include "platform/sys.h"
#include "platform/ui/tray.h"
#include "platform/ui/ui.h"
#include "tests/support/pty_pair.h"
#include "tests/support/simulated_orb41.h"
#include "tests/support/temp_dir.h"
#include "vexa/idioma.h"
#include "vexa/mensajes.h"
#include "vexa/programa.h"
#include "vexa/textos.h"

namespace {

// The program's defaults: COM 1, identity 1, 9600 baud, a direct line.
constexpr int kCom = 1;
constexpr unsigned char kIdentidad = 1;
constexpr int kVelocidad = 9600;

using Requests = std::vector<orbtest::ModbusPeer::Request>;

struct Meter {
  orbtest::PtyPair pair;
  orbtest::SimulatedOrb41 orb41;
  int dir_base = 0;
  bool alarmas = false;
  Requests con_alarmas;
  Requests sin_alarmas;
};

Meter* g_meter = nullptr;

// What the screen reads per cycle once it is open: the phases, the energy
// counters, and on every other cycle the relays when its lamps show. Errors
// are not shown: a message window would wait for a person.
int ciclo(bool con_alarmas) {
  std::string telefono;
  ORB41_Datos_Fase fase {};
  ORB41_Datos_Contadores contadores {};
  if (Vexa_ORB41_Leer_Valores_Fase(kCom, kIdentidad, fase, kVelocidad, telefono, g_meter->dir_base, 0, 0, "", 0) != 0 ||
      Vexa_ORB41_LeerContImp(kCom, kIdentidad, contadores, kVelocidad, telefono, g_meter->dir_base, 0, 0, "", 0) != 0) {
    return -1;
  }
  if (con_alarmas) {
    int rele_a = 0;
    int rele_b = 0;
    if (Vexa_ORB41_EstadoAlarmas(kCom, kIdentidad, rele_a, rele_b, kVelocidad, telefono, g_meter->dir_base, 0, "", 0) !=
        0) {
      return -1;
    }
  }
  return 0;
}

void Ours(benchmark::State& state, bool con_alarmas) {
  for (auto _ : state) {
    if (ciclo(con_alarmas) != 0) {
      state.SkipWithError("cycle failed");
      break;
    }
  }
}

bool enviar(modbus_t* ctx, const orbtest::ModbusPeer::Request& r) {
  std::uint16_t regs[MODBUS_MAX_READ_REGISTERS];
  modbus_set_slave(ctx, r.unit);
  switch (r.function) {
    case 3: return modbus_read_registers(ctx, r.address, r.count, regs) == r.count;
    case 4: return modbus_read_input_registers(ctx, r.address, r.count, regs) == r.count;
    default: return false;
  }
}

void Libmodbus(benchmark::State& state, const Requests* requests, bool por_peticion) {
  modbus_t* ctx = modbus_new_rtu(g_meter->pair.app_end().c_str(), kVelocidad, 'N', 8, 1);
  modbus_set_response_timeout(ctx, 2, 0);
  if (!por_peticion && modbus_connect(ctx) != 0) state.SkipWithError("connect failed");
  for (auto _ : state) {
    bool ok = true;
    for (const auto& r : *requests) {
      if (por_peticion && modbus_connect(ctx) != 0) {
        ok = false;
        break;
      }
      ok = enviar(ctx, r);
      if (por_peticion) modbus_close(ctx);
      if (!ok) break;
    }
    if (!ok) {
      state.SkipWithError("libmodbus cycle failed");
      break;
    }
  }
  if (!por_peticion) modbus_close(ctx);
  modbus_free(ctx);
}

// The exact requests of one of our cycles, as the meter served them.
Requests registrar(bool con_alarmas) {
  g_meter->orb41.clear_requests();
  if (ciclo(con_alarmas) != 0) return {};
  return g_meter->orb41.requests();
}

void mostrar(const char* que, const Requests& rq) {
  std::fprintf(stderr, "%s (%zu requests):", que, rq.size());
  for (const auto& r : rq) std::fprintf(stderr, " f%d@%d x%d%s", r.function, r.address, r.count, r.ok ? "" : "!");
  std::fprintf(stderr, "\n");
}

// Keeps each run's time per cycle (the median over repetitions) for the
// ratios.
class Recogida : public benchmark::ConsoleReporter {
 public:
  Recogida() : ConsoleReporter(::isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    // With --benchmark_report_aggregates_only only the aggregates come.
    for (const Run& r : runs) {
      if (r.error_occurred) continue;
      if (r.run_type == Run::RT_Iteration || r.aggregate_name == "median") {
        const std::string n = r.run_name.function_name + (r.run_type == Run::RT_Iteration ? "" : "/median");
        real_[n].push_back(r.GetAdjustedRealTime());
        cpu_[n].push_back(r.GetAdjustedCPUTime());
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  // Milliseconds (the benchmarks' unit); 0 when the run is missing.
  double real_ms(const std::string& nombre) const { return mediana(real_, nombre); }
  double cpu_ms(const std::string& nombre) const { return mediana(cpu_, nombre); }

 private:
  using Tiempos = std::map<std::string, std::vector<double>>;
  static double mediana(const Tiempos& tiempos, const std::string& nombre) {
    if (const auto m = tiempos.find(nombre + "/median"); m != tiempos.end()) return m->second.front();
    const auto it = tiempos.find(nombre);
    if (it == tiempos.end() || it->second.empty()) return 0.0;
    std::vector<double> t = it->second;
    std::sort(t.begin(), t.end());
    const std::size_t n = t.size();
    return n % 2 ? t[n / 2] : (t[n / 2 - 1] + t[n / 2]) / 2.0;
  }
  Tiempos real_;
  Tiempos cpu_;
};

void cociente(const char* que, const char* medida, const double t[3]) {
  if (t[0] <= 0.0 || t[1] <= 0.0 || t[2] <= 0.0) {
    std::printf("%-20s %-5s (a run is missing)\n", que, medida);
    return;
  }
  std::printf("%-20s %-5s ours %7.3f ms | libmodbus kept %7.3f ms (x%.2f) | per request %7.3f ms (x%.2f)\n", que,
              medida, t[0], t[1], t[0] / t[1], t[2], t[0] / t[2]);
}

}  // namespace

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // A settings store of the benchmark's own, for the COM port map.
  orbtest::TempDir store;
  ::setenv("XDG_CONFIG_HOME", store.path().c_str(), 1);
  if (plat::ui::init(argc, argv) != plat::ui::kOk) return 1;
  benchmark::Initialize(&argc, argv);
  NOMBRE_PROGRAMA = "ORB41 v 2.1.0";
  VEXA_Visualiza_errores_comunicacion = 0;

  Meter meter;
  g_meter = &meter;
  meter.orb41.start_serial(meter.pair.peer_end());
  meter.pair.map_com(kCom);

  // The engine switches the link light of the tray on every request, as in
  // the program; the icons are read by bare name from the working directory,
  // and the tray menu takes its texts from the language file.
  const std::string cwd = plat::sys::current_dir();
  std::vector<std::string> english;
  if (::chdir(plat::sys::executable_dir().c_str()) == 0 && Vexa_Leer_Tabla_Idioma(2, english) == 0) {
    Vexa_Establecer_Etiquetas(english);
  }
  Vexa_GEN_Presenta_iconos_comunicaciones();
  if (plat::tray::image_of(icono_comunicaciones_barra_tareas).empty()) {
    std::fprintf(stderr, "no link light: the icons are not beside the benchmark\n");
  }

  // What the screen reads once when it opens: the base, and whether the
  // outputs are alarms (then the lamps show and the relays are read).
  std::string telefono;
  int tipo = 0;
  if (Vexa_MODBUS_Leer_Dir_Base(kCom, kIdentidad, meter.dir_base, kVelocidad, telefono, 0, "", 0) != 0 ||
      Vexa_ORB41_LeerTipoSalDigital(kCom, kIdentidad, tipo, kVelocidad, telefono, meter.dir_base, 0, "", 0) != 0) {
    std::fprintf(stderr, "the simulated meter does not answer\n");
    return 1;
  }
  meter.alarmas = tipo == ORB41_SALIDA_ALARMAS;
  meter.con_alarmas = registrar(meter.alarmas);
  meter.sin_alarmas = registrar(false);
  mostrar("cycle with relays", meter.con_alarmas);
  mostrar("cycle without relays", meter.sin_alarmas);
  for (const Requests* rq : {&meter.con_alarmas, &meter.sin_alarmas}) {
    if (rq->empty() || std::any_of(rq->begin(), rq->end(), [](const auto& r) { return !r.ok; })) {
      std::fprintf(stderr, "a cycle failed or was refused by the meter\n");
      return 1;
    }
  }
  if (!meter.alarmas) std::fprintf(stderr, "the meter's outputs are not alarms: no relay reads\n");

  struct Caso {
    const char* nombre;
    bool alarmas;
    const Requests* rq;
  };
  const Caso casos[] = {{"CycleWithRelays", meter.alarmas, &meter.con_alarmas},
                        {"CycleWithoutRelays", false, &meter.sin_alarmas}};
  for (const Caso& c : casos) {
    const std::string n = c.nombre;
    benchmark::RegisterBenchmark((n + "/Ours").c_str(), Ours, c.alarmas)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->MinTime(5.0);
    benchmark::RegisterBenchmark((n + "/LibmodbusKept").c_str(), Libmodbus, c.rq, false)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->MinTime(5.0);
    benchmark::RegisterBenchmark((n + "/LibmodbusPerRequest").c_str(), Libmodbus, c.rq, true)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->MinTime(5.0);
  }

  Recogida informe;
  benchmark::RunSpecifiedBenchmarks(&informe);

  // Wall time is mostly the meter's; the CPU time is this process's own.
  std::printf("\nPer cycle (median of repetitions), ours / libmodbus:\n");
  const char* tipos[3] = {"/Ours", "/LibmodbusKept", "/LibmodbusPerRequest"};
  double real[2][3];
  double cpu[2][3];
  for (int k = 0; k < 2; ++k) {
    for (int i = 0; i < 3; ++i) {
      real[k][i] = informe.real_ms(std::string(casos[k].nombre) + tipos[i]);
      cpu[k][i] = informe.cpu_ms(std::string(casos[k].nombre) + tipos[i]);
    }
    cociente(casos[k].nombre, "wall", real[k]);
    cociente("", "CPU", cpu[k]);
  }
  // The screen alternates the two; a missing run stays missing in the mean.
  double real_media[3];
  double cpu_media[3];
  for (int i = 0; i < 3; ++i) {
    const bool ambos = real[0][i] > 0.0 && real[1][i] > 0.0;
    real_media[i] = ambos ? (real[0][i] + real[1][i]) / 2.0 : 0.0;
    cpu_media[i] = ambos ? (cpu[0][i] + cpu[1][i]) / 2.0 : 0.0;
  }
  cociente("Alternating (mean)", "wall", real_media);
  cociente("", "CPU", cpu_media);

  benchmark::Shutdown();
  if (::chdir(cwd.c_str()) != 0) return 1;
  plat::ui::shutdown();
  return 0;
}
