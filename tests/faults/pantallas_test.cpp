// What a line with no fault costs, and what a call may take at most. A
// screen that repeats one read, its answer byte for byte the last (ORB41's
// base read, ORB41QX's firmware versions), or cycles reads of several
// shapes, on a meter that answers everything, refuses what it lacks,
// ignores all but the program's requests, or ignores reads of registers it
// has not: no call fails, and none takes longer than its line allows. A
// screen whose one read the meter refuses every time, on one meter or a bus
// of two: that read fails alone, on every meter that answers something a
// probe can tell by (it refuses what it lacks, ignores other functions, or
// other registers); where the meter answers only the screen's reads, no
// call takes another's data or longer than its line allows.
// A silent meter, whatever doubt each call leaves: every call takes at most
// the time of a call whose sends all go unanswered, ORB41's two sends'
// time-outs and one listening window, ORB41QX's one time-out (with their
// pauses), waiting and probing included. And a bus of a hundred meters
// polled in turn under faults: no meter's answer is taken for another's.
#include <gtest/gtest.h>

#include <cstdio>
#include <initializer_list>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "tests/faults/fault_runs.h"
#include "tests/support/vexa_program.h"

namespace {

using orbtest::FaultLine;
using orbtest::MeterSort;
using orbtest::Screen;

void imprimir(const std::string& que, const orbtest::FaultOracle::Tally& t, double escala, double limite) {
  std::printf(
      "%s calls %d failed %d (%d but refused reads) longest failed run %d wrong reads %d over time %d (bound %.2f s) "
      "median %.3f s max %.3f s of line time\n",
      que.c_str(), t.calls, t.failed, t.failed_other, t.longest_failed_run, t.wrong_reads, t.over_time, limite,
      t.median_s / escala, t.max_s / escala);
}

struct Pantalla {
  FaultLine linea;
  MeterSort medidor;
  Screen pantalla;
};

std::string nombre(const Pantalla& p) {
  return orbtest::fault_line_name(p.linea) + "_" + orbtest::meter_sort_name(p.medidor) + "_" +
         orbtest::screen_name(p.pantalla);
}

void PrintTo(const Pantalla& p, std::ostream* os) { *os << nombre(p); }

// Long enough in line time for a doubt to outlive the line's 15 s several
// times over.
#ifdef __SANITIZE_ADDRESS__
constexpr int kLlamadas = 100;
#else
constexpr int kLlamadas = 150;
#endif

// The lines a screen runs on; a refused read also on a bus, where a unit's
// first answers may be refusals.
constexpr FaultLine kLineas[] = {FaultLine::kOrb41Serial, FaultLine::kOrb41Tcp, FaultLine::kQxSerial,
                                 FaultLine::kQxRtuTcp};
constexpr FaultLine kLineasYBus[] = {FaultLine::kOrb41Serial, FaultLine::kOrb41Tcp, FaultLine::kQxSerial,
                                     FaultLine::kQxRtuTcp,    FaultLine::kOrb41Bus, FaultLine::kQxBus};

// The screen's calls on a line with no fault, each held to what a call
// whose sends all go unanswered takes.
orbtest::FaultOracle::Tally sin_faltas(const Pantalla& p, int llamadas = kLlamadas) {
  orbtest::FaultRun run;
  run.line = p.linea;
  run.mix.faulty = 0;
  run.sort = p.medidor;
  run.screen = p.pantalla;
  run.bound = orbtest::FaultRun::Bound::kSilent;
  run.calls = llamadas;
  // A clock slow enough that the shortest time-out (ORB41's 1 s on a serial
  // line, ORB41QX's 2 s) is a fifth of a second or more of real time: a
  // loaded machine's stall is not a lost answer.
  run.scale = orbtest::fault_line_tcp(p.linea) ? 0.04 : 0.2;
  const auto t = orbtest::run_faults(run);
  imprimir(nombre(p), t, run.scale, orbtest::exchange_limit(run));
  return t;
}

class Pantallas : public orbtest::VexaProgram, public ::testing::WithParamInterface<Pantalla> {};

TEST_P(Pantallas, UnaLineaSinFaltasNoFallaNunca) {
  const auto t = sin_faltas(GetParam());
  EXPECT_EQ(t.calls, kLlamadas);
  EXPECT_EQ(t.failed, 0) << t.detail;
  EXPECT_EQ(t.wrong_reads, 0) << t.detail;
  EXPECT_EQ(t.over_time, 0) << t.detail;
}

// Each screen on each meter, on each line.
std::vector<Pantalla> pantallas(std::initializer_list<MeterSort> medidores, std::initializer_list<Screen> cuales,
                                std::span<const FaultLine> lineas = kLineas) {
  std::vector<Pantalla> v;
  for (const FaultLine l : lineas) {
    for (const MeterSort m : medidores) {
      for (const Screen s : cuales) v.push_back({l, m, s});
    }
  }
  return v;
}

INSTANTIATE_TEST_SUITE_P(Lineas, Pantallas,
                         ::testing::ValuesIn(pantallas({MeterSort::kAnswersAll, MeterSort::kRefuses,
                                                        MeterSort::kIgnoresRequests, MeterSort::kIgnoresAddresses},
                                                       {Screen::kOneRead, Screen::kCycle})),
                         [](const auto& p) { return nombre(p.param); });

// Three reads of one shape, the second refused every time: the refused one
// answers exception 2 byte for byte the last time, and the others must not
// pay for it. Where the meter answers nothing but the screen's reads, no
// probe tells their answers apart, and a call may fail for it.
class LecturaRechazada : public orbtest::VexaProgram, public ::testing::WithParamInterface<Pantalla> {};

TEST_P(LecturaRechazada, SoloFallaElla) {
  const Pantalla& p = GetParam();
  // Where calls may fail, each may cost a silent call's time: twenty
  // cycles still outlive the line's 15 s many times over.
  const int llamadas = p.medidor == MeterSort::kAnswersScreenOnly ? 60 : kLlamadas;
  const auto t = sin_faltas(p, llamadas);
  EXPECT_EQ(t.calls, llamadas);
  EXPECT_EQ(t.failed - t.failed_other, (llamadas + 1) / 3);
  if (p.medidor != MeterSort::kAnswersScreenOnly) {
    EXPECT_EQ(t.failed_other, 0) << t.detail;
  }
  EXPECT_EQ(t.wrong_reads, 0) << t.detail;
  EXPECT_EQ(t.over_time, 0) << t.detail;
}

INSTANTIATE_TEST_SUITE_P(Lineas, LecturaRechazada,
                         ::testing::ValuesIn(pantallas({MeterSort::kRefuses, MeterSort::kIgnoresFunctions,
                                                        MeterSort::kIgnoresAddresses, MeterSort::kAnswersScreenOnly},
                                                       {Screen::kRefusedRead}, kLineasYBus)),
                         [](const auto& p) { return nombre(p.param); });

// A meter that never answers (each request lost on the way), read by calls
// of one shape at other registers, so that each call meets the doubt the
// last one left, and by a write. On a clock slow enough that the line's
// time and a loaded machine's slack tell a send more from none.
struct Mudo {
  FaultLine linea;
};

void PrintTo(const Mudo& m, std::ostream* os) { *os << orbtest::fault_line_name(m.linea); }

class Mudos : public orbtest::VexaProgram, public ::testing::WithParamInterface<Mudo> {};

TEST_P(Mudos, NingunaLlamadaPasaDeSuTiempo) {
  const Mudo& m = GetParam();
  orbtest::FaultRun run;
  run.line = m.linea;
  run.mix.script = "drop_req*100";
  run.bound = orbtest::FaultRun::Bound::kSilent;
  run.scale = orbtest::fault_line_tcp(m.linea) ? 0.1 : 0.2;
  const std::vector<orbtest::ScriptedCall> llamadas = {
      {orbtest::ScriptedCall::kRead, 100, 2}, {orbtest::ScriptedCall::kRead, 102, 2},
      {orbtest::ScriptedCall::kRead, 104, 2}, {orbtest::ScriptedCall::kWrite, 204, 1},
      {orbtest::ScriptedCall::kRead, 106, 2},
  };
  const auto r = orbtest::run_script(run, llamadas);
  imprimir(orbtest::fault_line_name(m.linea), r.tally, run.scale, orbtest::exchange_limit(run));
  EXPECT_EQ(r.tally.failed, static_cast<int>(llamadas.size()));
  EXPECT_EQ(r.tally.over_time, 0) << r.tally.detail;
  EXPECT_EQ(r.tally.lost_writes, 0) << r.tally.detail;
}

INSTANTIATE_TEST_SUITE_P(Lineas, Mudos,
                         ::testing::Values(Mudo {FaultLine::kOrb41Serial}, Mudo {FaultLine::kOrb41Tcp},
                                           Mudo {FaultLine::kOrb41Converter}, Mudo {FaultLine::kQxSerial},
                                           Mudo {FaultLine::kQxRtuTcp}, Mudo {FaultLine::kQxConverter}),
                         [](const auto& p) { return orbtest::fault_line_name(p.param.linea); });

// A hundred meters on one bus, polled in turn, each answering through its
// own faults: every unit's last answer may come again while the others are
// read, and none is taken for another unit's or another register's.
class BusDeCien : public orbtest::VexaProgram, public ::testing::WithParamInterface<FaultLine> {};

TEST_P(BusDeCien, NingunaRespuestaEsDeOtroMedidor) {
  orbtest::FaultRun run;
  run.line = GetParam();
  run.mix.faulty = 0.3;
  run.mix.late = "short";
  run.mix.seed = 77;
  run.bus_units = 100;
  run.calls = 300;
  run.scale = 0.05;
  const auto t = orbtest::run_faults(run);
  imprimir(orbtest::fault_line_name(run.line) + " of 100", t, run.scale, orbtest::exchange_limit(run));
  EXPECT_EQ(t.wrong_reads, 0) << t.detail;
  EXPECT_EQ(t.wrong_writes, 0) << t.detail;
  EXPECT_EQ(t.lost_writes, 0) << t.detail;
  EXPECT_LT(t.failed, t.calls / 2) << t.detail;
}

INSTANTIATE_TEST_SUITE_P(Lineas, BusDeCien, ::testing::Values(FaultLine::kOrb41Bus, FaultLine::kQxBus),
                         [](const auto& p) { return orbtest::fault_line_name(p.param); });

}  // namespace
