// The ways an answer used to be taken for another request's, and the time a
// doubt used to cost, each as a fixed script of faults on the meter: a copy
// of an answer taken, a copy cascading through reads of one shape, an
// earlier send's late answer taken for a base or for a write's echo, a
// silent meter after late answers, a prompt answer behind a lost request,
// a meter back after a silence, a call over TCP whose request was lost
// once; and where real lines break the rule's assumptions: a copy reaching
// the next connection through a transparent converter, meters that ignore
// what they do not know (a lost answer, a spoilt probe, a register written
// twice), and answers alike. Nothing wrong ever succeeds; the times bound
// what each may cost.
#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "tests/faults/fault_runs.h"
#include "tests/support/vexa_program.h"

namespace {

using orbtest::FaultLine;
using orbtest::ScriptedCall;

ScriptedCall leer(int direccion, int n = 1) { return {ScriptedCall::kRead, direccion, n}; }
ScriptedCall escribir(int registro) { return {ScriptedCall::kWrite, registro, 1}; }
ScriptedCall con_base(int registro) { return {ScriptedCall::kBaseWrite, registro, 1}; }

std::vector<ScriptedCall> lecturas(int n, int desde = 100) {
  std::vector<ScriptedCall> v;
  v.reserve(static_cast<std::size_t>(n));
  for (int k = 0; k < n; ++k) v.push_back(leer(desde + 2 * (k % 8)));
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
// The reads of lecturas(), as a meter knows them.
constexpr const char* kLecturasDeUno = "4:100:1,4:102:1,4:104:1,4:106:1,4:108:1,4:110:1,4:112:1,4:114:1";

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
};

void PrintTo(const Mecanismo& m, std::ostream* os) { *os << m.nombre; }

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
    {"PerdidaConMedidorQueIgnoraQx", FaultLine::kQxSerial, "drop_ans", lecturas(16), 4, 0, 0, solo(kLecturasDeUno), 30},
    {"PerdidaConMedidorQueIgnoraQxTcp", FaultLine::kQxRtuTcp, "drop_ans", lecturas(6), 3, 0, 0, solo(kLecturasDeUno),
     30},
    {"PerdidaConMedidorQueIgnoraQxConversor", FaultLine::kQxConverter, "drop_ans", lecturas(6), 3, 0, 0,
     solo(kLecturasDeUno), 30},
    // 12. A meter that answers only its own registers answers the probe
    // after a lost answer with a bad CRC: another probe goes out, and the
    // line is in step.
    {"SondeoEstropeadoOrb41", FaultLine::kOrb41Serial, "drop_ans,drop_ans,bad_crc", lecturas(8), 7, 1,
     kTiempoOrb41 + kSilencioOrb41, registros("4:100-115")},
    {"SondeoEstropeadoQx", FaultLine::kQxSerial, "drop_ans,bad_crc", lecturas(8), 7, 1, kTiempoQx,
     registros("4:100-115")},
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
};

class Mecanismos : public orbtest::VexaProgram, public ::testing::WithParamInterface<Mecanismo> {};

TEST_P(Mecanismos, NadaAjenoYElTiempoDeSiempre) {
  const Mecanismo& m = GetParam();
  const double escala = m.linea == FaultLine::kOrb41Tcp ? 0.02 : orbtest::fault_line_tcp(m.linea) ? 0.05 : 0.1;
  orbtest::FaultRun run;
  run.line = m.linea;
  run.mix.script = m.guion;
  run.scale = escala;
  run.kind = m.medidor;
  const auto r = orbtest::run_script(run, m.llamadas);
  std::string resultados;
  for (std::size_t k = 0; k < r.ok.size(); ++k) {
    resultados += (r.ok[k] ? "P " : "F ") + std::to_string(r.seconds[k] / escala).substr(0, 5) + "  ";
  }
  std::printf("%s: %s\n", m.nombre, resultados.c_str());
  ASSERT_EQ(r.ok.size(), m.llamadas.size());
  EXPECT_EQ(r.tally.wrong_reads, 0) << r.tally.detail;
  EXPECT_EQ(r.tally.wrong_writes, 0) << r.tally.detail;
  EXPECT_EQ(r.tally.lost_writes, 0) << r.tally.detail;
  for (std::size_t k = r.ok.size() - static_cast<std::size_t>(m.bien_al_final); k < r.ok.size(); ++k) {
    EXPECT_TRUE(r.ok[k]) << "call " << k << ": " << resultados;
  }
  // Generous against a loaded machine: half again the bound.
  if (m.tope > 0) {
    for (std::size_t k = static_cast<std::size_t>(m.desde); k < r.seconds.size(); ++k) {
      EXPECT_LT(r.seconds[k], 1.5 * m.tope * escala + 0.05) << "call " << k << ": " << resultados;
    }
  }
  if (m.vuelta > 0) {
    double hasta_la_vuelta = 0;
    for (std::size_t k = 1; k < r.ok.size() && !r.ok[k]; ++k) hasta_la_vuelta += r.seconds[k];
    EXPECT_LT(hasta_la_vuelta, m.vuelta * escala + 0.05) << resultados;
  }
}

INSTANTIATE_TEST_SUITE_P(Guiones, Mecanismos, ::testing::ValuesIn(kMecanismos),
                         [](const auto& p) { return std::string(p.param.nombre); });

}  // namespace
