// Each program on each of its lines against a meter that answers in order
// through a seeded random mix of faults (late, lost, doubled, spoilt,
// exceptions, garbage): a call may fail, but a read never succeeds with
// another register's data, a write is never carried out at an address no
// call named, and a write reported done has been carried out. On a clock
// shortened twenty to a hundredfold; tools/fault_run runs the same at length.
#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>

#include "tests/faults/fault_runs.h"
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
  const orbtest::FaultRun run {c.linea, c.mezcla, kLlamadas, escala(c.linea), false, {}};
  const auto t = orbtest::run_faults(run);
  std::printf(
      "%s %2.0f%% %-7s calls %d failed %d wrong reads %d wrong writes %d lost writes %d median %.3f s max %.3f s\n",
      orbtest::fault_line_name(c.linea).c_str(), 100 * c.mezcla.faulty, c.mezcla.late.c_str(), t.calls, t.failed,
      t.wrong_reads, t.wrong_writes, t.lost_writes, t.median_s, t.max_s);
  EXPECT_EQ(t.calls, kLlamadas);
  EXPECT_EQ(t.wrong_reads, 0) << t.detail;
  EXPECT_EQ(t.wrong_writes, 0) << t.detail;
  EXPECT_EQ(t.lost_writes, 0) << t.detail;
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

}  // namespace
