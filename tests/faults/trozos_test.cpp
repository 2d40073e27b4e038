// Each program on each of its lines against a meter that sends every answer
// in pieces, cut after its first, second or third byte or in its middle,
// with pauses from 40 ms up to half the line's time-out, as USB adapters,
// radios, modems and converters deliver them: every answer is read, at the
// first send.
#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>

#include "tests/faults/fault_runs.h"
#include "tests/support/vexa_program.h"

namespace {

using orbtest::FaultLine;

constexpr int kLlamadas = 20;
// Every line's time-out is scaled to half a second of real time: the pieces'
// pauses, which are real time, go from well past the quiet that ends junk
// (30 ms on a serial line) to half of it.
constexpr double kEsperaReal = 0.5;
constexpr double kTrozos = kEsperaReal / 2;

// The line's answer time-out, in seconds of line time.
double espera(FaultLine l) {
  switch (l) {
    case FaultLine::kOrb41Serial: return 1.0;  // 9600 baud
    case FaultLine::kOrb41Modem:               // 9600 baud and the modem's second
    case FaultLine::kQxSerial: return 2.0;
    default: return 10.0;  // TCP
  }
}

class EnTrozos : public orbtest::VexaProgram, public ::testing::WithParamInterface<FaultLine> {};

TEST_P(EnTrozos, CadaRespuestaSeLee) {
  orbtest::FaultRun run;
  run.line = GetParam();
  run.mix.faulty = 0;
  run.calls = kLlamadas;
  run.kind.pieces = kTrozos;
  // A loaded machine may stretch the pauses past the time-out: when the
  // meter was late of its own and a call failed, the run goes again with
  // twice the time-out (the pieces as before).
  orbtest::FaultOracle::Tally t;
  for (double espera_real = kEsperaReal;; espera_real *= 2) {
    run.scale = espera_real / espera(run.line);
    t = orbtest::run_faults(run);
    if (t.failed == 0 || t.slow + t.overdue == 0 || espera_real >= 4 * kEsperaReal) break;
  }
  std::printf("%s in pieces: calls %d failed %d wrong reads %d median %.3f s max %.3f s\n",
              orbtest::fault_line_name(run.line).c_str(), t.calls, t.failed, t.wrong_reads, t.median_s, t.max_s);
  EXPECT_EQ(t.calls, kLlamadas);
  EXPECT_EQ(t.failed, 0) << t.detail;
  EXPECT_EQ(t.wrong_reads, 0) << t.detail;
  EXPECT_EQ(t.wrong_writes, 0) << t.detail;
  EXPECT_EQ(t.lost_writes, 0) << t.detail;
}

INSTANTIATE_TEST_SUITE_P(Lineas, EnTrozos,
                         ::testing::Values(FaultLine::kOrb41Serial, FaultLine::kOrb41Modem, FaultLine::kOrb41Tcp,
                                           FaultLine::kQxSerial, FaultLine::kQxRtuTcp, FaultLine::kOrb41Converter,
                                           FaultLine::kQxConverter),
                         [](const auto& p) { return orbtest::fault_line_name(p.param); });

}  // namespace
