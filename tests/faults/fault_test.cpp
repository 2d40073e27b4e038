// Each program on each of its lines (and on a bus of two meters, its calls
// going to either) against a meter that answers in order through a seeded
// random mix of faults (late, lost, doubled, spoilt, exceptions, garbage): a
// call may fail, but a read never succeeds with another register's (or
// unit's) data, a write is never carried out where no call named, and a
// write reported done has been carried out. Then faults for a while and a
// clean line: every call that begins 30 s of line time after the last fault
// succeeds, whatever the faults left behind (restarts of a meter that
// answers busy while it starts among them). On a clock shortened twenty to
// a hundredfold; tools/fault_run runs the same at length.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "tests/faults/fault_runs.h"
#include "tests/support/faulty_meter.h"
#include "tests/support/vexa_program.h"

namespace {

using orbtest::FaultLine;
using orbtest::FaultMix;

// Under the sanitizers the runs look for memory faults, not for figures:
// fewer calls there; the plain build makes all of them.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kLlamadas = 100;
#else
constexpr int kLlamadas = 250;
#endif
// A twentieth of the time-outs on the serial lines; a hundredth over TCP,
// whose time-outs are ten seconds.
double escala(FaultLine l) { return orbtest::fault_line_tcp(l) ? 0.01 : 0.05; }
// After faults, every call must succeed: over TCP a fiftieth, so that a
// loaded machine's scheduling stays well within a time-out.
double escala_tras_faltas(FaultLine l) { return orbtest::fault_line_tcp(l) ? 0.02 : 0.05; }

void imprimir(const char* que, const orbtest::FaultOracle::Tally& t) {
  std::printf(
      "%s calls %d failed %d longest failed run %d wrong reads %d wrong writes %d lost writes %d after the clean "
      "line %d failed %d meter late %d overdue %d median %.3f s max %.3f s\n",
      que, t.calls, t.failed, t.longest_failed_run, t.wrong_reads, t.wrong_writes, t.lost_writes, t.recovery_calls,
      t.recovery_violations, t.slow, t.overdue, t.median_s, t.max_s);
}

struct Caso {
  FaultLine linea;
  FaultMix mezcla;
};

void PrintTo(const Caso& c, std::ostream* os) {
  *os << orbtest::fault_line_name(c.linea) << " " << c.mezcla.faulty << " " << c.mezcla.late;
}

class Faltas : public orbtest::VexaProgram, public ::testing::WithParamInterface<Caso> {};

TEST_P(Faltas, NingunaRespuestaAjenaNiEscrituraPerdida) {
  const Caso& c = GetParam();
  orbtest::FaultRun run;
  run.line = c.linea;
  run.mix = c.mezcla;
  run.calls = kLlamadas;
  run.scale = escala(c.linea);
  const auto t = orbtest::run_faults(run);
  const std::string que = orbtest::fault_line_name(c.linea) + " " +
                          std::to_string(static_cast<int>(100 * c.mezcla.faulty)) + "% " + c.mezcla.late;
  imprimir(que.c_str(), t);
  EXPECT_EQ(t.calls, kLlamadas);
  EXPECT_EQ(t.wrong_reads, 0) << t.detail;
  EXPECT_EQ(t.wrong_writes, 0) << t.detail;
  EXPECT_EQ(t.lost_writes, 0) << t.detail;
  EXPECT_EQ(t.recovery_violations, 0) << t.detail;
  // Doubt is not answered with failure alone: with few faults most calls
  // succeed (the closing figures are in tools/fault_run's table).
  if (c.mezcla.faulty < 0.2) {
    EXPECT_LT(t.failed, kLlamadas / 2);
  }
}

std::vector<Caso> casos() {
  std::vector<Caso> v;
  int semilla = 1;
  for (const FaultLine l : orbtest::fault_lines()) {
    for (const FaultMix& m : orbtest::fault_mixes(semilla)) v.push_back({l, m});
    semilla += 100;
  }
  return v;
}

INSTANTIATE_TEST_SUITE_P(Lineas, Faltas, ::testing::ValuesIn(casos()), [](const auto& p) {
  return orbtest::fault_line_name(p.param.linea) + "_" + std::to_string(static_cast<int>(100 * p.param.mezcla.faulty)) +
         "_" + p.param.mezcla.late;
});

// Faults at 30 % of the requests for a while, then a clean line. The calls
// mixed as in the table above, or all of one shape (function 4, two
// registers, as a screen reads: each call's answer fits every other's);
// with restarts of the meter (silent 2-6 s, then busy 2-5 s) among the
// faults. And ORB41's slowest lines: 300 baud on COM 5 asking for the extra
// time (a 12.5 s time-out), the same through a modem that dials a mobile
// number on COM 4 (14.5 s), TCP with the extra time (12 s).
enum class Tras { kMezcla, kUnaForma, kReinicios };
enum class Lenta { kNo, kSerie300, kMovil300, kTcpExtra };
struct Recobro {
  FaultLine linea;
  Tras tras;
  Lenta lenta = Lenta::kNo;
};

std::string nombre(const Recobro& r) {
  const char* tras[] = {"Mixed", "OneShape", "Restarts"};
  const char* lenta[] = {"", "300BaudCom5Extra", "Mobile300BaudCom4Extra", "Extra"};
  return orbtest::fault_line_name(r.linea) + lenta[static_cast<int>(r.lenta)] + "_" + tras[static_cast<int>(r.tras)];
}

void PrintTo(const Recobro& r, std::ostream* os) { *os << nombre(r); }

// Requests with faults: enough for the faults to pile up.
constexpr int kConFaltas = 100;
// Calls that must succeed once the line has been clean for 30 s.
constexpr int kTrasRecobro = 10;

class Recobra : public orbtest::VexaProgram, public ::testing::WithParamInterface<Recobro> {};

TEST_P(Recobra, TrasTreintaSegundosLimpiosTodoSale) {
  const Recobro& r = GetParam();
  orbtest::FaultRun run;
  run.line = r.linea;
  run.mix.faulty = 0.3;
  run.mix.late = "long";
  run.mix.seed = 5000 + 10 * static_cast<int>(r.linea) + static_cast<int>(r.tras);
  run.mix.clean_after = kConFaltas;
  run.mix.restarts = r.tras == Tras::kReinicios ? 0.05 : 0;
  run.screen = r.tras != Tras::kMezcla ? orbtest::Screen::kOneShape : orbtest::Screen::kMixed;
  if (r.lenta != Lenta::kNo) run.extra_time = true;
  if (r.lenta == Lenta::kSerie300 || r.lenta == Lenta::kMovil300) run.baud = 300;
  if (r.lenta == Lenta::kSerie300) run.com = 5;
  if (r.lenta == Lenta::kMovil300) {
    run.com = 4;
    run.phone = "6123";
  }
  run.calls = 1;
  run.recovery = kTrasRecobro;
  run.scale = escala_tras_faltas(r.linea);
  const auto t = orbtest::run_faults(run);
  imprimir(nombre(r).c_str(), t);
  EXPECT_EQ(t.wrong_reads, 0) << t.detail;
  EXPECT_EQ(t.wrong_writes, 0) << t.detail;
  EXPECT_EQ(t.lost_writes, 0) << t.detail;
  EXPECT_GE(t.recovery_calls, kTrasRecobro) << t.detail;
  EXPECT_EQ(t.recovery_violations, 0) << t.detail;
}

std::vector<Recobro> recobros() {
  std::vector<Recobro> v;
  for (const FaultLine l : orbtest::fault_lines()) {
    for (const Tras t : {Tras::kMezcla, Tras::kUnaForma, Tras::kReinicios}) v.push_back({l, t});
  }
  for (const Tras t : {Tras::kMezcla, Tras::kReinicios}) {
    v.push_back({FaultLine::kOrb41Serial, t, Lenta::kSerie300});
    v.push_back({FaultLine::kOrb41Modem, t, Lenta::kMovil300});
    v.push_back({FaultLine::kOrb41Tcp, t, Lenta::kTcpExtra});
  }
  return v;
}

INSTANTIATE_TEST_SUITE_P(Lineas, Recobra, ::testing::ValuesIn(recobros()),
                         [](const auto& p) { return nombre(p.param); });

// The runs above count the meter's own standstills (a loaded machine) as
// faults: one during the last calls is in the log once the meter says it
// ran; one after the calls met none of them.
TEST(MedidorConFaltas, SusParadasConstanAlDecirQueCorreYTrasLasLlamadasNoCuentan) {
  orbtest::FaultyMeter medidor;
  FaultMix sin_faltas;
  sin_faltas.faulty = 0;
  // Its standstills count from half a second on.
  medidor.start_tcp(sin_faltas, 1.0);
  const double llamadas_hasta = orbtest::steady_seconds(std::chrono::steady_clock::now());
  ASSERT_TRUE(medidor.ran_since_now(60));
  ::kill(medidor.pid(), SIGSTOP);
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // the standstill itself
  ::kill(medidor.pid(), SIGCONT);
  ASSERT_TRUE(medidor.ran_since_now(60));
  ASSERT_TRUE(medidor.last_fault_end_so_far().has_value());
  medidor.stop();
  EXPECT_TRUE(medidor.log().last_fault_end.has_value());
  EXPECT_FALSE(medidor.log(llamadas_hasta).last_fault_end.has_value());
}

}  // namespace
