// The ways an answer used to be taken for another request's, and the time a
// doubt used to cost, each as a fixed script of faults on the meter: a copy
// of an answer taken, a copy cascading through reads of one shape, an
// earlier send's late answer taken for a base or for a write's echo, a
// silent meter after late answers, a prompt answer behind a lost request,
// a meter back after a silence, a call over TCP whose request was lost
// once; and where real lines break the rule's assumptions: a copy reaching
// the next connection through a transparent converter, meters that ignore
// what they do not know (a lost answer, a spoilt probe, a register written
// twice), and answers alike. Then the ways a line used to lock up or take
// another request's data: a screen of one shape after lost answers and an
// exception, a meter back from silence answering busy, a meter that ignores
// what it does not know after a spell of lost answers (serial and over
// TCP), two meters on one bus, an answer right behind an earlier one's end,
// an answer as late as the meter sends one. Nothing wrong ever succeeds;
// the times bound what each may cost, in line time, on a clock shortened
// only as far as a loaded machine cannot reach the bound.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tests/faults/fault_runs.h"
#include "tests/support/vexa_program.h"

namespace {

using orbtest::FaultLine;
using orbtest::ScriptedCall;

ScriptedCall leer(int direccion, int n = 1, int unidad = 1) { return {ScriptedCall::kRead, direccion, n, unidad}; }
ScriptedCall escribir(int registro) { return {ScriptedCall::kWrite, registro, 1}; }
ScriptedCall con_base(int registro) { return {ScriptedCall::kBaseWrite, registro, 1}; }

std::vector<ScriptedCall> lecturas(int n, int desde = 100) {
  std::vector<ScriptedCall> v;
  v.reserve(static_cast<std::size_t>(n));
  for (int k = 0; k < n; ++k) v.push_back(leer(desde + 2 * (k % 8)));
  return v;
}

// Reads of one shape, as a screen makes them: function 4, two registers.
std::vector<ScriptedCall> pares(int n) {
  std::vector<ScriptedCall> v;
  v.reserve(static_cast<std::size_t>(n));
  for (int k = 0; k < n; ++k) v.push_back(leer(100 + 2 * (k % 8), 2));
  return v;
}

// Reads of one register each, far apart.
std::vector<ScriptedCall> dispersas(int n) {
  std::vector<ScriptedCall> v;
  v.reserve(static_cast<std::size_t>(n));
  for (int k = 0; k < n; ++k) v.push_back(leer(0x20 + 0x10 * k));
  return v;
}

// A meter that answers only the program's own reads, `known`.
orbtest::MeterKind solo(const std::string& known) {
  orbtest::MeterKind k;
  k.ignores = true;
  k.known = known;
  return k;
}
// A meter that answers only reads of its own registers, `registers`.
orbtest::MeterKind registros(const std::string& registers) {
  orbtest::MeterKind k;
  k.ignores = true;
  k.registers = registers;
  return k;
}
// A meter that answers function 4 only, every register at 0.
orbtest::MeterKind ceros() {
  orbtest::MeterKind k;
  k.functions = "4";
  k.ignores = true;
  k.zeros = true;
  return k;
}
// The reads of lecturas() and pares(), as a meter knows them.
constexpr const char* kLecturasDeUno = "4:100:1,4:102:1,4:104:1,4:106:1,4:108:1,4:110:1,4:112:1,4:114:1";
constexpr const char* kPares = "4:100:2,4:102:2,4:104:2,4:106:2,4:108:2,4:110:2,4:112:2,4:114:2";
// Reads of unit 1, unit 2, then unit 1 again, all of one shape.
const std::vector<ScriptedCall> kUnoDosUno = {leer(100, 2, 1), leer(100, 2, 2), leer(102, 2, 1)};

template <class... T>
std::vector<ScriptedCall> seguidas(const std::vector<ScriptedCall>& a, T... resto) {
  std::vector<ScriptedCall> v = a;
  for (const auto& b : {resto...}) v.insert(v.end(), b.begin(), b.end());
  return v;
}

struct Mecanismo {
  const char* nombre;
  FaultLine linea;
  const char* guion;  // the meter's faults, request by request
  std::vector<ScriptedCall> llamadas;
  int bien_al_final = 0;  // the last calls that must succeed
  // Calls from this one on may take at most `tope` seconds of the line's
  // time each (0: no bound): the time-outs and listening the lines allow.
  int desde = 0;
  double tope = 0;
  orbtest::MeterKind medidor = {};  // beyond the faults
  // From the end of the first call, calls succeed again within this much
  // line time (0: no bound): how soon a line comes back.
  double vuelta = 0;
  // Every call that begins more than 30 s of line time after the meter's
  // last fault ended succeeds: the list is made again and again until
  // kTrasRecobro such calls have been made.
  bool recobra = false;
  double escala = 0;  // the I/O time scale (0: as escala_de() says)
};

void PrintTo(const Mecanismo& m, std::ostream* os) { *os << m.nombre; }

// A case whose calls go on after its list until the line has been clean for
// 30 s of line time (on a bus, the first unit's faults; the other answers
// well).
Mecanismo recobra(const char* nombre, FaultLine linea, const char* guion, std::vector<ScriptedCall> llamadas,
                  const orbtest::MeterKind& medidor = {}) {
  Mecanismo m {nombre, linea, guion, std::move(llamadas)};
  m.medidor = medidor;
  m.recobra = true;
  return m;
}

constexpr int kTrasRecobro = 3;
// How often a case runs at most when a loaded machine made the meter late.
constexpr int kVeces = 3;

// A bound is half again the line time a case should take: that half is at
// least this much real time, so that a loaded machine's scheduling cannot
// use it up.
constexpr double kHolguraReal = 0.25;

// The I/O time scale of a case: the line's, or nearer real time when a
// bound is short.
double escala_de(const Mecanismo& m) {
  if (m.escala > 0) return m.escala;
  double e = m.linea == FaultLine::kOrb41Tcp ? 0.02 : orbtest::fault_line_tcp(m.linea) ? 0.05 : 0.1;
  if (m.tope > 0) e = std::max(e, kHolguraReal / (0.5 * m.tope));
  if (m.vuelta > 0) e = std::max(e, kHolguraReal / (0.5 * m.vuelta));
  return std::min(e, 1.0);
}

// ORB41 at 9600 baud: 1 s time-out, at most 2 s of listening; a silent meter
// costs 4 s. ORB41QX: 2 s. ORB41 over TCP: 10 s, and 2 s of listening.
constexpr double kSilencioOrb41 = 4.0;
constexpr double kSilencioQx = 2.0;
constexpr double kTiempoOrb41 = 1.0;
constexpr double kTiempoQx = 2.0;

const std::vector<Mecanismo> kMecanismos = {
    // 1. A copy of an answer taken comes while the next request of the same
    // shape waits.
    {"CopiaTomadaOrb41", FaultLine::kOrb41Serial, "copy:0.3", lecturas(3), 3},
    {"CopiaTomadaQx", FaultLine::kQxSerial, "copy:0.3", lecturas(3), 3},
    // 2. One copy, and reads of one shape one after the other.
    {"CascadaOrb41", FaultLine::kOrb41Serial, "copy:0.3", lecturas(30), 28},
    {"CascadaQx", FaultLine::kQxSerial, "copy:0.3", lecturas(30), 28},
    // 3. A read answered after its call gave up; the next call's base read
    // (of the same shape) loses its own request: the write goes where it
    // names, or nowhere.
    {"BaseDeOtraOrb41", FaultLine::kOrb41Serial, "late:6,,drop_req,drop_req,drop_req",
     seguidas(lecturas(1), std::vector<ScriptedCall> {con_base(204), con_base(206), con_base(204)}), 1},
    {"PropiaPerdidaQx", FaultLine::kQxSerial, "late:3,drop_req,drop_req", lecturas(4), 1},
    // 4. A write answered after its call gave up; the next write to the same
    // register loses its own request: never reported done.
    {"EcoDeOtraOrb41",
     FaultLine::kOrb41Serial,
     "late:6,,drop_req,drop_req,drop_req",
     {escribir(204), escribir(204), escribir(204)},
     1},
    {"EcoDeOtraQx", FaultLine::kQxSerial, "late:3,drop_req", {escribir(204), escribir(204), escribir(204)}, 1},
    // 5. Late answers, then silence: a silent call costs what it always has.
    {"MudoTrasTardiasOrb41", FaultLine::kOrb41Serial, "late:1.5*6,drop_req*40", lecturas(10), 0, 6, kSilencioOrb41},
    {"MudoTrasTardiasQx", FaultLine::kQxSerial, "late:1.5*3,drop_req*40", lecturas(8), 0, 3, kSilencioQx},
    // 6. A request lost, then a meter that answers at once: the next call
    // listens out no learned wait.
    {"ProntaTrasPerdidaOrb41", FaultLine::kOrb41Serial, "drop_req,drop_req", lecturas(3), 2, 1, 0.5 * kTiempoOrb41},
    {"ProntaTrasPerdidaQx", FaultLine::kQxSerial, "drop_req", lecturas(3), 2, 1, 0.5 * kTiempoQx},
    // 7. A meter silent for a few seconds answers again: the first read
    // after it takes at most a time-out and one more exchange.
    {"VueltaTrasSilencioOrb41", FaultLine::kOrb41Serial, "drop_req*6", lecturas(6), 3, 3, kTiempoOrb41 + 0.5},
    {"VueltaTrasSilencioQx", FaultLine::kQxSerial, "drop_req*3", lecturas(6), 3, 3, kTiempoQx + 0.5},
    // 8. A late answer, a spoilt one, then silence: no lateness inferred
    // from a failed answer makes the silent calls longer.
    {"MudoTrasFallidaOrb41", FaultLine::kOrb41Serial, "late:2.5,bad_crc,bad_crc,drop_req*40", lecturas(6), 0, 2,
     kSilencioOrb41},
    {"MudoTrasFallidaQx", FaultLine::kQxSerial, "late:1.5,bad_crc,drop_req*40", lecturas(6), 0, 2, kSilencioQx},
    // 9. RTU over TCP: the request lost once, the next send answered: the
    // call ends within its time-out, its listening and the second send.
    {"TcpPerdidaUnaVez", FaultLine::kOrb41Tcp, "drop_req", lecturas(2), 2, 0, 14.5},
    // 10. A transparent converter, a connection per call: the copy of one
    // call's answer reaches the next call's connection, before that call's
    // own answer; neither a read nor a write's base read takes it.
    {"CopiaAOtraConexionOrb41", FaultLine::kOrb41Converter, "copy:1.5", seguidas(lecturas(1), lecturas(1, 102)), 2},
    {"CopiaALaBaseOrb41", FaultLine::kOrb41Converter, "copy:1.5",
     seguidas(lecturas(1), std::vector<ScriptedCall> {con_base(204)}), 2},
    // 11. A meter that answers only the program's own reads loses the first
    // call's answers, and a screen of one shape reads on: no probe could
    // tell, and the calls succeed again once the lost sends can no longer be
    // answered, within 30 s of line time, on every line.
    {"PerdidaConMedidorQueIgnoraOrb41", FaultLine::kOrb41Serial, "drop_ans,drop_ans", lecturas(12), 4, 0, 0,
     solo(kLecturasDeUno), 30},
    {"PerdidaConMedidorQueIgnoraModem", FaultLine::kOrb41Modem, "drop_ans,drop_ans", lecturas(12), 4, 0, 0,
     solo(kLecturasDeUno), 30},
    {"PerdidaConMedidorQueIgnoraTcp", FaultLine::kOrb41Tcp, "drop_ans,drop_ans", lecturas(6), 3, 0, 0,
     solo(kLecturasDeUno), 30},
    {"PerdidaConMedidorQueIgnoraConversor", FaultLine::kOrb41Converter, "drop_ans,drop_ans", lecturas(6), 3, 0, 0,
     solo(kLecturasDeUno), 30},
    {"PerdidaConMedidorQueIgnoraQx", FaultLine::kQxSerial, "drop_ans", lecturas(20), 4, 0, 0, solo(kLecturasDeUno), 30},
    {"PerdidaConMedidorQueIgnoraQxTcp", FaultLine::kQxRtuTcp, "drop_ans", lecturas(6), 3, 0, 0, solo(kLecturasDeUno),
     30},
    {"PerdidaConMedidorQueIgnoraQxConversor", FaultLine::kQxConverter, "drop_ans", lecturas(6), 3, 0, 0,
     solo(kLecturasDeUno), 30},
    // 12. A meter that answers only its own registers answers the probe
    // after a lost answer with a bad CRC: another probe goes out, and the
    // line is in step.
    {"SondeoEstropeadoOrb41", FaultLine::kOrb41Serial, "drop_ans,drop_ans,bad_crc", lecturas(8), 7, 1,
     kTiempoOrb41 + kSilencioOrb41, registros("4:100-115")},
    // ORB41QX's one time-out holds the rest of the spoilt answer's wait, a
    // second probe and the request: on a clock at real time, a loaded
    // machine's stall does not use up what is left.
    {.nombre = "SondeoEstropeadoQx",
     .linea = FaultLine::kQxSerial,
     .guion = "drop_ans,bad_crc",
     .llamadas = lecturas(8),
     .bien_al_final = 7,
     .desde = 1,
     .tope = kTiempoQx,
     .medidor = registros("4:100-115"),
     .escala = 1},
    // 13. The same register written twice on a meter that answers only the
    // program's own requests: the second write's probe is a read it has
    // answered.
    {"DosEscriturasOrb41", FaultLine::kOrb41Serial, "",
     seguidas(lecturas(1), std::vector<ScriptedCall> {escribir(204), escribir(204)}), 3, 0, 0, solo("4:100:1")},
    {"DosEscriturasQx", FaultLine::kQxSerial, "",
     seguidas(lecturas(1), std::vector<ScriptedCall> {escribir(204), escribir(204)}), 3, 0, 0, solo("4:100:1")},
    // 14. Registers that all hold 0 on a meter that answers function 4 only:
    // each answer is like the last; every read is its own, at the cost of a
    // probe, never of a time-out.
    {"IgualesSoloFuncion4Orb41", FaultLine::kOrb41Serial, "", dispersas(8), 8, 0, kTiempoOrb41, ceros()},
    {"IgualesSoloFuncion4Qx", FaultLine::kQxSerial, "", dispersas(8), 8, 0, kTiempoQx, ceros()},
    // 15. A screen of one shape on a meter that lost six answers in a row,
    // then answered with an exception (as a busy meter, or one that lacks a
    // register, answers a probe): it reads again.
    recobra("BloqueoTrasExcepcionOrb41", FaultLine::kOrb41Serial, ",,drop_ans*6,exception", pares(4)),
    recobra("BloqueoTrasExcepcionQx", FaultLine::kQxSerial, ",,drop_ans*6,exception", pares(4)),
    // 16. A meter back from a few seconds of silence answers every request
    // with exception 6 (busy) for a few seconds more, as meters do while they
    // start; and one that lost a few answers before it went silent.
    recobra("OcupadoTrasSilencioOrb41", FaultLine::kOrb41Serial, ",,silence:4,busy:3", pares(4)),
    recobra("OcupadoTrasSilencioTcp", FaultLine::kOrb41Tcp, ",,silence:4,busy:3", pares(4)),
    recobra("OcupadoTrasSilencioQx", FaultLine::kQxSerial, ",,silence:4,busy:3", pares(4)),
    recobra("OcupadoTrasPerdidasOrb41", FaultLine::kOrb41Serial, ",,drop_ans*3,silence:4,busy:3", pares(4)),
    recobra("OcupadoTrasPerdidasQx", FaultLine::kQxSerial, ",,drop_ans*3,silence:4,busy:3", pares(4)),
    // 17. A meter that answers only what it knows, after a spell of lost
    // answers; over TCP each probe it ignores costs a time-out of 10 s (the
    // spells there are those after which each program took longest).
    recobra("IgnoraTrasPerdidasOrb41", FaultLine::kOrb41Ignora, ",,drop_ans*6", pares(4)),
    recobra("IgnoraTrasPerdidasQx", FaultLine::kQxIgnora, ",,drop_ans*6", pares(4)),
    recobra("IgnoraTrasPerdidasTcp", FaultLine::kOrb41Tcp, ",drop_ans*2", pares(4), solo(kPares)),
    recobra("IgnoraTrasPerdidasQxTcp", FaultLine::kQxRtuTcp, ",drop_ans*4", pares(4), solo(kPares)),
    // 18. Two meters on one bus, each answering its own requests in order: a
    // read of unit 1 answered after its call gave up, a read of unit 2, a
    // read of unit 1 of the same shape; likewise with a copy of unit 1's
    // answer.
    recobra("BusTardiaOrb41", FaultLine::kOrb41Bus, "late:5.5", kUnoDosUno),
    recobra("BusTardiaQx", FaultLine::kQxBus, "late:3", kUnoDosUno),
    recobra("BusCopiaOrb41", FaultLine::kOrb41Bus, "copy:0.5", kUnoDosUno),
    recobra("BusCopiaQx", FaultLine::kQxBus, "copy:0.5", kUnoDosUno),
    // 19. An answer half a second late right behind an earlier answer's end,
    // its first bytes apart from the rest by more than a frame's gap: read
    // at its first send. On the real clock, which the gap is on.
    {.nombre = "TrasColaOrb41",
     .linea = FaultLine::kOrb41Serial,
     .guion = ",,tail:0.5",
     .llamadas = pares(4),
     .bien_al_final = 4,
     .escala = 1},
    {.nombre = "TrasColaQx",
     .linea = FaultLine::kQxSerial,
     .guion = ",,tail:0.5",
     .llamadas = pares(4),
     .bien_al_final = 4,
     .escala = 1},
    // 20. An answer as late as the meter ever sends one, on a meter that
    // answers only what it knows: never taken for a later read.
    recobra("TardiaMaximaOrb41Ignoring", FaultLine::kOrb41Ignora, ",late:11.9", pares(6)),
};

class Mecanismos : public orbtest::VexaProgram, public ::testing::WithParamInterface<Mecanismo> {};

TEST_P(Mecanismos, NadaAjenoYElTiempoDeSiempre) {
  const Mecanismo& m = GetParam();
  double escala = escala_de(m);
  orbtest::FaultRun run;
  run.line = m.linea;
  run.mix.script = m.guion;
  run.kind = m.medidor;
  run.recovery = m.recobra ? kTrasRecobro : 0;
  // The script's faults must be the only ones: when the meter itself was
  // late (a loaded machine), the case runs again on a clock nearer real
  // time.
  orbtest::ScriptResult r;
  for (int vez = 1;; ++vez) {
    run.scale = escala;
    r = orbtest::run_script(run, m.llamadas);
    if (r.tally.slow + r.tally.overdue == 0 || escala >= 1 || vez == kVeces) break;
    std::printf("%s: the meter was late of its own at scale %g\n", m.nombre, escala);
    escala = std::min(1.0, 2 * escala);
  }
  // Each call's result and line time; of a long run, the first ones and
  // the count of the rest.
  std::string resultados;
  constexpr std::size_t kMostradas = 60;
  for (std::size_t k = 0; k < std::min(r.ok.size(), kMostradas); ++k) {
    resultados += (r.ok[k] ? "P " : "F ") + std::to_string(r.seconds[k] / escala).substr(0, 5) + "  ";
  }
  if (r.ok.size() > kMostradas) {
    const auto fallidas = std::count(r.ok.begin() + kMostradas, r.ok.end(), false);
    resultados += "and " + std::to_string(r.ok.size() - kMostradas) + " more, " + std::to_string(fallidas) + " failed";
  }
  std::printf("%s: %s\n", m.nombre, resultados.c_str());
  if (m.recobra && r.recovered_s)
    std::printf("%s: read again %.1f s of line time after the last fault\n", m.nombre, *r.recovered_s);
  ASSERT_GE(r.ok.size(), m.llamadas.size());
  EXPECT_EQ(r.tally.wrong_reads, 0) << r.tally.detail;
  EXPECT_EQ(r.tally.wrong_writes, 0) << r.tally.detail;
  EXPECT_EQ(r.tally.lost_writes, 0) << r.tally.detail;
  for (std::size_t k = r.ok.size() - static_cast<std::size_t>(m.bien_al_final); k < r.ok.size(); ++k) {
    EXPECT_TRUE(r.ok[k]) << "call " << k << ": " << resultados;
  }
  // Line time, half again the bound: the clock is slow enough that the
  // half is at least kHolguraReal of real time.
  if (m.tope > 0) {
    for (std::size_t k = static_cast<std::size_t>(m.desde); k < r.seconds.size(); ++k) {
      EXPECT_LT(r.seconds[k] / escala, 1.5 * m.tope) << "call " << k << ": " << resultados;
    }
  }
  if (m.vuelta > 0) {
    double hasta_la_vuelta = 0;
    for (std::size_t k = 1; k < r.ok.size() && !r.ok[k]; ++k) hasta_la_vuelta += r.seconds[k];
    EXPECT_LT(hasta_la_vuelta / escala, m.vuelta) << resultados;
  }
  if (m.recobra) {
    // Read again within 30 s of line time after the last fault, and every
    // call from then on succeeds.
    EXPECT_LT(r.recovered_s.value_or(1e9), orbtest::kRecoverySeconds)
        << "read again " << (r.recovered_s ? std::to_string(*r.recovered_s) + " s" : std::string("never"))
        << " after the last fault: " << resultados;
    EXPECT_GE(r.tally.recovery_calls, kTrasRecobro) << resultados;
    EXPECT_EQ(r.tally.recovery_violations, 0) << r.tally.detail << resultados;
  }
}

INSTANTIATE_TEST_SUITE_P(Guiones, Mecanismos, ::testing::ValuesIn(kMecanismos),
                         [](const auto& p) { return std::string(p.param.nombre); });

}  // namespace
