// What a line takes for a send's answer (vexa/linea_rtu.h) and how frames
// come off it (vexa/lector_rtu.h), without a peer: tables of frames and the
// verdicts they get.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "vexa/intercambio_rtu.h"
#include "vexa/lector_rtu.h"
#include "vexa/linea_rtu.h"
#include "vexa/respuesta.h"
#include "vexa/trama.h"

namespace {

using Bytes = std::vector<unsigned char>;
using V = Vexa_Linea_Rtu::Veredicto;

Vexa_Linea_Rtu::Instante tras(Vexa_Linea_Rtu::Instante t, double s) {
  return t + std::chrono::duration_cast<Vexa_Linea_Rtu::Reloj::duration>(std::chrono::duration<double>(s));
}

Bytes con_crc(Bytes b) {
  const std::uint16_t crc = Vexa_CRC16(b.data(), static_cast<int>(b.size()));
  b.push_back(static_cast<unsigned char>(crc & 0xFF));
  b.push_back(static_cast<unsigned char>(crc >> 8));
  return b;
}

// Function 4, `n` registers from `a`, to unit `u`.
Bytes lectura(int a, int n = 1, unsigned char u = 1) {
  return {
      u, 4, static_cast<unsigned char>(a >> 8), static_cast<unsigned char>(a & 0xFF), 0, static_cast<unsigned char>(n)};
}
// Its answer: registers whose values are their addresses.
Bytes respuesta(int a, int n = 1, unsigned char u = 1) {
  Bytes b = {u, 4, static_cast<unsigned char>(2 * n)};
  for (int k = 0; k < n; ++k) {
    b.push_back(static_cast<unsigned char>((a + k) >> 8));
    b.push_back(static_cast<unsigned char>((a + k) & 0xFF));
  }
  return con_crc(b);
}

TEST(RespuestaRtu, WhatCouldAnswerARequest) {
  const Bytes escritura = {7, 0x10, 0, 208, 0, 2, 4, 1, 2, 3, 4};
  const Bytes a_la_cero = {0, 3, 0, 10, 0, 2};
  const struct {
    const char* caso;
    Bytes peticion;
    Bytes trama;
    bool de_la_unidad;
    bool podria;
  } casos[] = {
      {"its answer", lectura(0, 1, 7), respuesta(0, 1, 7), true, true},
      {"from another unit", lectura(0, 1, 7), respuesta(0, 1, 1), true, false},
      {"from another unit, taken as its own", lectura(0, 1, 7), respuesta(0, 1, 1), false, true},
      {"a read of another size", lectura(0, 1, 7), respuesta(0, 3, 7), true, false},
      {"another function", lectura(0, 1, 7), con_crc({7, 3, 2, 0, 0}), true, false},
      {"its exception", lectura(0, 1, 7), con_crc({7, 0x84, 2}), true, true},
      {"another function's exception", lectura(0, 1, 7), con_crc({7, 0x83, 2}), true, false},
      {"the echo", escritura, con_crc({7, 0x10, 0, 208, 0, 2}), true, true},
      {"the echo from another unit", escritura, con_crc({9, 0x10, 0, 208, 0, 2}), true, true},
      {"the echo of another address", escritura, con_crc({7, 0x10, 0, 209, 0, 2}), true, false},
      {"to unit 0, from unit 5", a_la_cero, con_crc({5, 3, 4, 0, 0, 0, 0}), true, true},
      {"the command's echo",
       {1, 14, 0x5A, 0xA5, 4, 0xD2, 2, 0xFF},
       con_crc({1, 14, 0x5A, 0xA5, 4, 0xD2, 2, 0xFF}),
       true,
       true},
      {"another command's echo",
       {1, 14, 0x5A, 0xA5, 4, 0xD2, 2, 0xFF},
       con_crc({1, 14, 0x5A, 0xA5, 4, 0xD2, 3, 0xFF}),
       true,
       false},
  };
  for (const auto& c : casos) {
    EXPECT_TRUE(Vexa_Trama_Entera(c.trama)) << c.caso;
    EXPECT_EQ(Vexa_Podria_Responder(c.peticion, c.trama, c.de_la_unidad), c.podria) << c.caso;
  }
}

// A write of one register to unit `u`, and its echo.
Bytes eco(int registro, int valor, unsigned char u = 1) {
  return {u, 0x10, 0, static_cast<unsigned char>(registro), 0, 1, 2, 0, static_cast<unsigned char>(valor)};
}
Bytes su_eco(int registro, unsigned char u = 1) {
  return con_crc({u, 0x10, 0, static_cast<unsigned char>(registro), 0, 1});
}

// A read's exception from unit `u`.
Bytes excepcion(unsigned char codigo, unsigned char u = 1) { return con_crc({u, 0x84, codigo}); }

// The verdict a frame gets while a request listens, on a line where some
// sends were given up on and some answers taken before; and while it
// listens with nothing sent, for what its earlier sends may still bring.
TEST(LineaRtu, VerdictsOfTheFramesThatCome) {
  const auto t = Vexa_Linea_Rtu::Reloj::now();
  const Bytes a_la_cero = {0, 4, 0, 112, 0, 1};
  const struct {
    const char* caso;
    std::vector<Bytes> tomadas;        // reads whose own answers were taken, in order
    std::vector<Bytes> sin_respuesta;  // then sends given up on, in order
    Bytes peticion;
    Bytes trama;
    V veredicto;
    bool enviada = true;  // false: the request was not sent again
  } casos[] = {
      {"a fresh line: its own", {}, {}, lectura(100), respuesta(100), V::kPropia},
      {"the last answer again, for another read", {lectura(100)}, {}, lectura(102), respuesta(100), V::kEnDuda},
      {"the last answer again, for the same read", {lectura(100)}, {}, lectura(100), respuesta(100), V::kDeLaMisma},
      {"another answer after one taken", {lectura(100)}, {}, lectura(102), respuesta(102), V::kPropia},
      {"a late answer of another shape", {}, {lectura(104)}, lectura(106, 2), respuesta(104), V::kDeOtra},
      {"a late answer of the same shape", {}, {lectura(104)}, lectura(106), respuesta(106), V::kEnDuda},
      {"the late answer of the same read", {}, {lectura(108)}, lectura(108), respuesta(108), V::kDeLaMisma},
      {"another function, from nobody", {}, {}, lectura(110), con_crc({1, 3, 2, 0, 0}), V::kDeNadie},
      // An exception is an answer: its own when nothing else could give it,
      // a failure taken either way when something could.
      {"an exception, nothing pending", {}, {}, lectura(110), excepcion(6), V::kPropia},
      {"an exception, a read of its function pending",
       {},
       {lectura(104, 2)},
       lectura(110),
       excepcion(6),
       V::kDeLaMisma},
      {"an exception of another unit", {}, {}, lectura(110), excepcion(6, 2), V::kDeNadie},
      // Each unit on a bus: a read takes its own answer from the unit asked,
      // and one unit's answer ends only that unit's sources.
      {"a unit given up on: another unit's answer", {}, {lectura(100, 1, 5)}, lectura(112), respuesta(112), V::kPropia},
      {"a unit given up on: its late answer", {}, {lectura(100, 1, 5)}, lectura(112), respuesta(100, 1, 5), V::kDeOtra},
      {"the same shape from another unit, nothing pending", {}, {}, lectura(112), respuesta(112, 1, 2), V::kDeNadie},
      {"the other unit's late answer of the same shape",
       {},
       {lectura(112, 1, 2)},
       lectura(112),
       respuesta(112, 1, 2),
       V::kDeOtra},
      {"a request to unit 0 takes any unit's", {}, {}, a_la_cero, respuesta(112, 1, 5), V::kPropia},
      {"the echo of an earlier write of the register",
       {},
       {eco(204, 1)},
       eco(204, 2),
       con_crc({1, 0x10, 0, 204, 0, 1}),
       V::kEnDuda},
      {"the same write again", {}, {eco(204, 1)}, eco(204, 1), con_crc({1, 0x10, 0, 204, 0, 1}), V::kDeLaMisma},
      {"not sent again: the late answer of its send",
       {},
       {lectura(108)},
       lectura(108),
       respuesta(108),
       V::kDeLaMisma,
       false},
      {"not sent again: a late answer another read could have given",
       {},
       {lectura(104), lectura(108)},
       lectura(108),
       respuesta(108),
       V::kDeOtra,
       false},
      {"not sent again, nothing pending", {}, {}, lectura(108), respuesta(108), V::kDeNadie, false},
      {"not sent again: the late echo of its write",
       {},
       {eco(204, 1)},
       eco(204, 1),
       con_crc({1, 0x10, 0, 204, 0, 1}),
       V::kDeLaMisma,
       false},
  };
  for (const auto& c : casos) {
    Vexa_Linea_Rtu linea;
    for (const Bytes& r : c.tomadas) {
      const Bytes a = respuesta((r[2] << 8) | r[3], r[5], r[0]);
      ASSERT_EQ(linea.recibida(r, t, a, t), V::kPropia) << c.caso;
    }
    for (const Bytes& r : c.sin_respuesta) linea.sin_respuesta(r, t);
    const auto enviado = c.enviada ? std::optional {t} : std::nullopt;
    EXPECT_EQ(linea.recibida(c.peticion, enviado, c.trama, t), c.veredicto) << c.caso;
    // A frame taken with nothing sent was its send's: nothing is left that
    // holds back another read of its shape.
    if (!c.enviada && c.veredicto == V::kDeLaMisma) {
      EXPECT_FALSE(linea.retenida(lectura(110))) << c.caso;
    }
  }
}

// A bus of two meters: unit 1's late answer, a read of unit 2, and unit 1
// read again: unit 2's answer ends nothing of unit 1, so unit 1's late
// answer, when it comes, is never taken for the second read of unit 1.
TEST(LineaRtu, EachUnitOnABusKeepsItsOwn) {
  const auto t = Vexa_Linea_Rtu::Reloj::now();
  Vexa_Linea_Rtu linea;
  linea.sin_respuesta(lectura(100), t);
  EXPECT_EQ(linea.recibida(lectura(100, 1, 2), t, respuesta(100, 1, 2), t), V::kPropia);
  EXPECT_TRUE(linea.retenida(lectura(102)));
  EXPECT_FALSE(linea.retenida(lectura(102, 1, 2)));
  // Sent all the same, its answer could be unit 1's late one: not taken.
  EXPECT_EQ(linea.recibida(lectura(102), t, respuesta(100), t), V::kEnDuda);
  EXPECT_TRUE(linea.retenida(lectura(104)));
  EXPECT_FALSE(linea.retenida(lectura(104, 1, 2)));
}

// A write takes its echo from any unit (it may change its unit's address),
// so one unit's echo, which may come again, holds back a write of the same
// registers to another unit: only the first unit's answer ends that, so the
// probe goes to it.
TEST(LineaRtu, AWriteHeldBackByAnotherUnitsEchoProbesThatUnit) {
  const auto t = Vexa_Linea_Rtu::Reloj::now();
  Vexa_Linea_Rtu linea;
  ASSERT_EQ(linea.recibida(lectura(110, 1, 2), t, respuesta(110, 1, 2), t), V::kPropia);
  ASSERT_EQ(linea.recibida(eco(206, 5), t, su_eco(206), t), V::kPropia);
  const Bytes escritura = eco(206, 6, 2);
  ASSERT_TRUE(linea.retenida(escritura));
  const Bytes sondeo = linea.sondeo(escritura);
  ASSERT_EQ(sondeo.size(), 6U);
  EXPECT_EQ(sondeo[0], 1);
  Bytes contesta = respuesta((sondeo[2] << 8) | sondeo[3], sondeo[5]);
  contesta[1] = sondeo[1];
  EXPECT_EQ(linea.recibida(sondeo, t, con_crc(Bytes(contesta.begin(), contesta.end() - 2)), t), V::kPropia);
  EXPECT_FALSE(linea.retenida(escritura));
  EXPECT_EQ(linea.recibida(escritura, t, su_eco(206, 2), t), V::kPropia);
}

// Which requests are held back: those whose expected answer a source of
// another request could give. A request's own earlier sends, and copies of
// their answers, never hold it back: what they give carries its registers.
TEST(LineaRtu, WhichRequestsAreHeldBack) {
  const auto t = Vexa_Linea_Rtu::Reloj::now();
  Vexa_Linea_Rtu linea;
  linea.sin_respuesta(lectura(104), t);
  linea.sin_respuesta(lectura(100, 1, 5), t);
  linea.sin_respuesta(eco(204, 1), t);
  linea.sin_respuesta(lectura(300, 3), tras(t, -12.0));
  const struct {
    const char* caso;
    Bytes peticion;
    bool retenida;
  } casos[] = {
      {"a read of the same shape", lectura(106), true},
      {"a read of another size", lectura(106, 2), false},
      {"the same read", lectura(104), false},
      {"the same read, sent long ago", lectura(300, 3), false},
      {"a read of the unit given up on", lectura(110, 2, 5), false},
      {"a read of its shape of the unit given up on", lectura(110, 1, 5), true},
      {"a read of that shape of a third unit", lectura(110, 1, 7), false},
      {"a write to the same register", eco(204, 2), true},
      {"the same write", eco(204, 1), false},
      {"a write to another register", eco(206, 1), false},
  };
  for (const auto& c : casos) EXPECT_EQ(linea.retenida(c.peticion), c.retenida) << c.caso;
}

// A screen that repeats one read whose answer is byte for byte the last:
// each answer may be a copy of the last one, so each send stays in doubt,
// but the doubt is its own request's and holds it back for no time, however
// long the screen reads. Only another read of its shape waits for a probe.
TEST(LineaRtu, ARepeatedReadIsNeverHeldBackByItsOwnDoubt) {
  const auto t = Vexa_Linea_Rtu::Reloj::now();
  Vexa_Linea_Rtu linea;
  ASSERT_EQ(linea.recibida(lectura(0), t, respuesta(0), t), V::kPropia);
  for (int vez = 1; vez <= 200; ++vez) {
    const auto ahora = tras(t, 0.5 * vez);
    ASSERT_FALSE(linea.retenida(lectura(0))) << vez;
    ASSERT_EQ(linea.recibida(lectura(0), ahora, respuesta(0), ahora), V::kDeLaMisma) << vez;
    linea.al_dia(ahora);
  }
  EXPECT_TRUE(linea.retenida(lectura(2)));
  EXPECT_FALSE(linea.retenida(lectura(2, 2)));
}

// What a request does before it goes out, on the line each case leaves:
// `decidir` at `ahora`, when the request may go out until `limite` and the
// attempt ends at `plazo`.
TEST(LineaRtu, WhatARequestDoesBeforeItGoesOut) {
  using Que = Vexa_Linea_Rtu::Paso::Que;
  const auto t = Vexa_Linea_Rtu::Reloj::now();
  // The line: reads answered, then sends given up on, then probes left
  // unanswered (each after a prompt meter's listening), all at t.
  struct Linea {
    std::vector<Bytes> leidas;
    std::vector<Bytes> perdidas;
    std::vector<Bytes> ignorados;
  };
  const Linea oida {{lectura(0x30, 4), lectura(0x30)}, {lectura(0x32)}, {}};
  const Linea nueva {{}, {lectura(0x32)}, {}};
  // A unit that answers only reads of one register: it ignored two probes.
  const Linea que_ignora {{lectura(0x30)}, {lectura(0x32)}, {lectura(0x30, 2), lectura(0x30, 3)}};
  const struct {
    const char* caso;
    Linea linea;
    Bytes peticion;
    double ahora;   // seconds after t
    double limite;  // seconds after t
    double plazo;   // seconds after t
    Que que;
    double hasta = 0;  // kEsperar: seconds after t
  } casos[] = {
      {"nothing pending", {}, lectura(0x34), 0, 1, 1.5, Que::kEnviar},
      {"a lost read of another shape", oida, lectura(0x34, 2), 0, 1, 1.5, Que::kEnviar},
      {"the lost read itself", oida, lectura(0x32), 0, 1, 1.5, Que::kEnviar},
      {"its shape: a read the unit answered, before a wait", oida, lectura(0x34), 0, 16, 17, Que::kSondear},
      {"its shape: past the time to send, a probe still shows the line in step", oida, lectura(0x34), 1.2, 1, 1.5,
       Que::kSondear},
      {"its shape, the attempt over", oida, lectura(0x34), 1.5, 1, 1.5, Que::kRendirse},
      {"a unit not heard: the doubt ends in time", nueva, lectura(0x34), 14.5, 16, 17, Que::kEsperar, 15},
      {"a unit not heard: it would end too late, an unknown read", nueva, lectura(0x34), 0, 2, 3, Que::kSondear},
      {"a unit that ignores unknown reads: wait, for what comes", que_ignora, lectura(0x34), 0, 1.5, 2, Que::kEsperar,
       2},
      {"a unit that ignores unknown reads, the attempt over", que_ignora, lectura(0x34), 2, 1.5, 2, Que::kRendirse},
  };
  for (const auto& c : casos) {
    Vexa_Linea_Rtu linea;
    linea.tiempos(1.0, 1.0);
    for (const Bytes& l : c.linea.leidas) {
      ASSERT_EQ(linea.recibida(l, t, respuesta((l[2] << 8) | l[3], l[5]), t), V::kPropia) << c.caso;
    }
    for (const Bytes& p : c.linea.perdidas) linea.sin_respuesta(p, t);
    for (const Bytes& s : c.linea.ignorados) linea.sondeo_sin_respuesta(s, t, t, true);
    const auto paso = linea.decidir(c.peticion, tras(t, c.ahora), tras(t, c.limite), tras(t, c.plazo));
    EXPECT_EQ(paso.que, c.que) << c.caso;
    if (c.que == Que::kSondear) {
      EXPECT_EQ(paso.sondeo, linea.sondeo(c.peticion)) << c.caso;
      EXPECT_FALSE(Vexa_Respuesta_Comun(paso.sondeo, c.peticion)) << c.caso;
    }
    if (c.que == Que::kEsperar) {
      EXPECT_EQ(paso.hasta, tras(t, c.hasta)) << c.caso;
    }
  }
}

// A read the unit refuses with an exception expects its exception again:
// it waits while a read of its function that could give one is pending.
TEST(LineaRtu, ARefusedReadExpectsItsException) {
  const auto t = Vexa_Linea_Rtu::Reloj::now();
  Vexa_Linea_Rtu linea;
  ASSERT_EQ(linea.recibida(lectura(500, 3), t, excepcion(2), t), V::kPropia);
  linea.sin_respuesta(lectura(104), t);
  EXPECT_TRUE(linea.retenida(lectura(500, 3)));
  EXPECT_FALSE(linea.retenida(lectura(600, 3)));
  // A busy unit's exception says nothing of what it has.
  Vexa_Linea_Rtu ocupada;
  ASSERT_EQ(ocupada.recibida(lectura(500, 3), t, excepcion(6), t), V::kPropia);
  ocupada.sin_respuesta(lectura(104), t);
  EXPECT_FALSE(ocupada.retenida(lectura(500, 3)));
}

// A screen of three reads of one shape, one of which the meter refuses: the
// engine's retry of the refused read draws an exception byte for byte the
// first, so it may still be answered and the next read of that shape is
// held back. What the unit answered chooses the probe, before what an
// exception would tell: part of a read it answered, at once. Where the unit
// ignores that too, its function is not probed again while another can
// tell.
TEST(LineaRtu, ARefusedReadsRetryIsEndedByAProbeTheUnitAnswers) {
  using Que = Vexa_Linea_Rtu::Paso::Que;
  const auto t = Vexa_Linea_Rtu::Reloj::now();
  const Bytes refusal = excepcion(2);
  for (const bool ignores : {false, true}) {
    SCOPED_TRACE(ignores ? "a unit that answers only whole reads" : "a unit that answers its registers");
    Vexa_Linea_Rtu linea;
    linea.tiempos(1.0, 1.0);
    ASSERT_EQ(linea.recibida(lectura(100, 2), t, respuesta(100, 2), t), V::kPropia);
    ASSERT_EQ(linea.recibida(lectura(500, 2), t, respuesta(500, 2), t), V::kPropia);
    ASSERT_EQ(linea.recibida(lectura(300, 2), t, refusal, t), V::kPropia);
    ASSERT_EQ(linea.recibida(lectura(300, 2), t, refusal, t), V::kDeLaMisma);
    ASSERT_TRUE(linea.retenida(lectura(500, 2)));
    const auto paso = linea.decidir(lectura(500, 2), t, tras(t, 1), tras(t, 1.5));
    ASSERT_EQ(paso.que, Que::kSondear);
    const int a = (paso.sondeo[2] << 8) | paso.sondeo[3];
    EXPECT_TRUE(paso.sondeo == lectura(100, 1) || paso.sondeo == lectura(500, 1)) << a;
    if (!ignores) {
      EXPECT_EQ(linea.recibida(paso.sondeo, t, respuesta(a, 1), t), V::kPropia);
      EXPECT_FALSE(linea.retenida(lectura(500, 2)));
      continue;
    }
    linea.sondeo_sin_respuesta(paso.sondeo, t, t, true);
    const Bytes otra = linea.sondeo(lectura(500, 2));
    ASSERT_EQ(otra.size(), 6U);
    EXPECT_NE(otra[1], 4);
  }
}

// On a bus, meters beside each other are often alike: a unit in doubt is
// probed with what a unit beside it answered. One whose first answers are
// the refusals of one read (the refused read's retry leaves its doubt) has
// answered nothing a probe could use: it is probed within a read its
// neighbour answered, and where it ignores that, the probes go on to other
// functions. One that answered reads is probed first with the part of them
// its neighbour answered exactly.
TEST(LineaRtu, AUnitInDoubtIsProbedWithWhatItsNeighbourAnswered) {
  using Que = Vexa_Linea_Rtu::Paso::Que;
  const auto t = Vexa_Linea_Rtu::Reloj::now();
  const struct {
    const char* caso;
    bool lee;                    // unit 2 answered reads of its own first
    bool ignora;                 // and ignores the probe
    std::vector<Bytes> sondeos;  // what the first probe may be
  } casos[] = {
      {"only refusals, like its neighbour", false, false, {lectura(100, 1, 2), lectura(500, 1, 2)}},
      {"only refusals, unlike its neighbour", false, true, {lectura(100, 1, 2), lectura(500, 1, 2)}},
      {"its own reads, its neighbour's exact one", true, false, {lectura(100, 1, 2)}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    Vexa_Linea_Rtu linea;
    linea.tiempos(1.0, 1.0);
    ASSERT_EQ(linea.recibida(lectura(100, 2, 1), t, respuesta(100, 2, 1), t), V::kPropia);
    ASSERT_EQ(linea.recibida(lectura(500, 2, 1), t, respuesta(500, 2, 1), t), V::kPropia);
    ASSERT_EQ(linea.recibida(lectura(100, 1, 1), t, respuesta(100, 1, 1), t), V::kPropia);
    if (c.lee) {
      ASSERT_EQ(linea.recibida(lectura(100, 2, 2), t, respuesta(100, 2, 2), t), V::kPropia);
      ASSERT_EQ(linea.recibida(lectura(500, 2, 2), t, respuesta(500, 2, 2), t), V::kPropia);
    }
    ASSERT_EQ(linea.recibida(lectura(300, 2, 2), t, excepcion(2, 2), t), V::kPropia);
    ASSERT_EQ(linea.recibida(lectura(300, 2, 2), t, excepcion(2, 2), t), V::kDeLaMisma);
    ASSERT_TRUE(linea.retenida(lectura(500, 2, 2)));
    EXPECT_FALSE(linea.retenida(lectura(500, 2, 1)));
    const auto paso = linea.decidir(lectura(500, 2, 2), t, tras(t, 1), tras(t, 1.5));
    ASSERT_EQ(paso.que, Que::kSondear);
    const int a = (paso.sondeo[2] << 8) | paso.sondeo[3];
    EXPECT_NE(std::find(c.sondeos.begin(), c.sondeos.end(), paso.sondeo), c.sondeos.end()) << a;
    if (!c.ignora) {
      EXPECT_EQ(linea.recibida(paso.sondeo, t, respuesta(a, 1, 2), t), V::kPropia);
      EXPECT_FALSE(linea.retenida(lectura(500, 2, 2)));
      continue;
    }
    linea.sondeo_sin_respuesta(paso.sondeo, t, t, true);
    linea.sondeo_sin_respuesta(linea.sondeo(lectura(500, 2, 2)), t, t, true);
    const Bytes otra = linea.sondeo(lectura(500, 2, 2));
    ASSERT_EQ(otra.size(), 6U);
    EXPECT_NE(otra[1], 4);
  }
}

// A line with a send of the request's shape given up on is brought in step
// by a probe whose answer, as the meter gives it, no source could give; its
// answer ends every doubt, an exception as a normal answer. The meter here
// lacks function 3, and then is busy for a while.
TEST(LineaRtu, AProbeBringsTheLineInStep) {
  const auto t = Vexa_Linea_Rtu::Reloj::now();
  for (const bool ocupada : {false, true}) {
    SCOPED_TRACE(ocupada ? "a busy meter" : "a meter that lacks function 3");
    auto contesta = [&](const Bytes& s) {
      if (ocupada) return con_crc({s[0], static_cast<unsigned char>(s[1] | 0x80), 6});
      return s[1] == 3 ? con_crc({s[0], 0x83, 1}) : respuesta((s[2] << 8) | s[3], s[5], s[0]);
    };
    Vexa_Linea_Rtu linea;
    ASSERT_EQ(linea.recibida(lectura(100, 2), t, respuesta(100, 2), t), V::kPropia);
    ASSERT_EQ(linea.recibida(lectura(110, 1), t, respuesta(110, 1), t), V::kPropia);
    for (int vuelta = 0; vuelta < 4; ++vuelta) {
      SCOPED_TRACE(vuelta);
      linea.sin_respuesta(lectura(102, 2), t);
      ASSERT_TRUE(linea.retenida(lectura(104, 2)));
      // A busy meter's exception to a probe of the pending function is no
      // proof: another probe, whose exception is, follows.
      V v = V::kDeNadie;
      for (int sondeos = 0; v != V::kPropia && sondeos < 2; ++sondeos) {
        const Bytes sondeo = linea.sondeo(lectura(104, 2));
        ASSERT_EQ(sondeo.size(), 6U);
        EXPECT_EQ(sondeo[0], 1);
        EXPECT_FALSE(Vexa_Respuesta_Comun(sondeo, lectura(104, 2)));
        v = linea.recibida(sondeo, t, contesta(sondeo), t);
      }
      EXPECT_EQ(v, V::kPropia);
      EXPECT_FALSE(linea.retenida(lectura(104, 2)));
    }
  }
}

// The listening beyond a send's time-out: the most while the line has not
// been heard, then as the delays seen say, between the time-out and twice
// it, never above 2 s; it comes down when answers come in time again. What
// a prompt meter needs follows the meter's pace, the shortest of its last
// four delays (one late answer says nothing of it), within half the
// time-out.
TEST(LineaRtu, TheListeningFollowsTheLine) {
  const auto t = Vexa_Linea_Rtu::Reloj::now();
  Vexa_Linea_Rtu linea;
  EXPECT_DOUBLE_EQ(linea.ventana(1.0), 2.0);
  EXPECT_DOUBLE_EQ(linea.ventana(0.5), 1.0);
  EXPECT_DOUBLE_EQ(linea.ventana(3.5), 2.0);
  EXPECT_DOUBLE_EQ(linea.escucha_pronta(2.0), 1.0);
  EXPECT_DOUBLE_EQ(linea.pronta(), 0.0);
  linea.tiempos(0.1, 0.0);
  EXPECT_DOUBLE_EQ(linea.ventana(0.1), 0.2);
  linea.tiempos(1.0, 0.0);
  const struct {
    double retraso;
    double ventana;  // for a 1 s time-out
    double pronta;
    double ritmo;  // the shortest of the last four delays
  } pasos[] = {{0.02, 1.0, 0.33, 0.02},
               {1.2, 1.1, 0.33, 0.02},
               {2.5, 2.0, 0.33, 0.02},
               {1.0, 1.175, 0.33, 0.02},
               {1.0, 1.0, 0.5, 1.0}};
  int direccion = 100;
  for (const auto& p : pasos) {
    ASSERT_EQ(linea.recibida(lectura(direccion), t, respuesta(direccion), tras(t, p.retraso)), V::kPropia);
    direccion += 2;
    EXPECT_NEAR(linea.ventana(1.0), p.ventana, 1e-9) << p.retraso;
    EXPECT_NEAR(linea.escucha_pronta(1.0), p.pronta, 1e-9) << p.retraso;
    EXPECT_NEAR(linea.pronta(), p.ritmo, 1e-9) << p.retraso;
  }
}

// A send given up on, or a copy, may give a frame until `tardia` after its
// send went out: 15 s of line time, or a send's time-out and listening, or
// the longest delay proven, whichever is longest (proven delays count up to
// 60 s). Once the line has been seen quiet that long, it is forgotten, and
// the line needs no probe for it. An answer later than that is no longer
// any send's.
TEST(LineaRtu, WhatMayStillComeHasAnEnd) {
  const auto t = Vexa_Linea_Rtu::Reloj::now();
  const struct {
    const char* caso;
    std::vector<double> retrasos;  // delays proven, in order
    double espera;                 // a send's time-out
    double tardia;
  } casos[] = {
      {"a prompt line", {}, 1.0, 15.0},
      {"answers 10 s late", {10.0}, 1.0, 15.0},
      {"answers later and later", {10.0, 18.0, 35.0}, 1.0, 35.0},
      {"answers later than a minute", {70.0}, 1.0, 60.0},
      {"a send's time-out of 10 s and its listening", {}, 10.0, 15.0},
      {"300 baud on COM 4 with the extra time", {}, 12.5, 14.5},
      {"and a mobile number", {}, 16.5, 18.5},
  };
  for (const auto& c : casos) {
    Vexa_Linea_Rtu linea;
    linea.tiempos(1.0, c.espera);
    int direccion = 50;
    for (const double retraso : c.retrasos) {
      linea.sin_respuesta(lectura(direccion, 3), t);
      ASSERT_EQ(linea.recibida(lectura(60), t, respuesta(direccion, 3), tras(t, retraso)), V::kDeOtra) << c.caso;
      direccion += 3;
    }
    EXPECT_DOUBLE_EQ(linea.tardia(), std::max(15.0, c.tardia)) << c.caso;
    linea.sin_respuesta(lectura(104), t);
    linea.al_dia(tras(t, linea.tardia() - 0.5));
    EXPECT_TRUE(linea.retenida(lectura(106))) << c.caso;
    // The doubt ends with it: a request with time beyond waits until then.
    const auto paso = linea.decidir(lectura(106), tras(t, linea.tardia() - 0.5), tras(t, linea.tardia() + 1.0),
                                    tras(t, linea.tardia() + 2.0));
    EXPECT_EQ(paso.que, Vexa_Linea_Rtu::Paso::Que::kEsperar) << c.caso;
    EXPECT_EQ(paso.hasta, tras(t, linea.tardia())) << c.caso;
    linea.al_dia(tras(t, linea.tardia() + 0.5));
    EXPECT_FALSE(linea.retenida(lectura(106))) << c.caso;
    EXPECT_FALSE(linea.hay_envios()) << c.caso;
  }
  // The I/O time scale shortens the bounds as it shortens the time-outs.
  Vexa_Linea_Rtu corta;
  corta.tiempos(0.05, 0.05 * 0.1);
  EXPECT_DOUBLE_EQ(corta.tardia(), 0.75);
  // A frame read late, after the line was last seen quiet, is still counted.
  Vexa_Linea_Rtu pronta;
  pronta.sin_respuesta(lectura(50, 3), t);
  EXPECT_EQ(pronta.recibida(lectura(60), t, respuesta(50, 3), tras(t, 45.0)), V::kDeOtra);
  // Once the line was seen quiet past its end, it is nobody's.
  Vexa_Linea_Rtu quieta;
  quieta.sin_respuesta(lectura(50, 3), t);
  quieta.al_dia(tras(t, 16.0));
  EXPECT_EQ(quieta.recibida(lectura(60), t, respuesta(50, 3), tras(t, 17.0)), V::kDeNadie);
}

// What may still come is never dropped: a bus of a hundred meters polled in
// turn keeps each one's copy, and past the most sources kept the line takes
// anything to be possible until the last of them ends.
TEST(LineaRtu, NothingThatMayStillComeIsDropped) {
  const auto t = Vexa_Linea_Rtu::Reloj::now();
  Vexa_Linea_Rtu bus;
  for (int u = 1; u <= 100; ++u) {
    const auto unidad = static_cast<unsigned char>(u);
    ASSERT_EQ(bus.recibida(lectura(100, 1, unidad), t, respuesta(100, 1, unidad), t), V::kPropia) << u;
  }
  // Unit 1's first answer, once more, for another read of unit 1.
  EXPECT_EQ(bus.recibida(lectura(102, 1, 1), t, respuesta(100, 1, 1), t), V::kEnDuda);

  Vexa_Linea_Rtu llena;
  const auto total = static_cast<int>(Vexa_Linea_Rtu::kMaxFuentes) + 10;
  for (int k = 0; k < total; ++k) llena.sin_respuesta(lectura(k, 1 + k % 8), tras(t, 0.001 * k));
  // The first send's late answer, however many came after it.
  EXPECT_EQ(llena.recibida(lectura(5000, 1), t, respuesta(0, 1), t), V::kEnDuda);
  EXPECT_TRUE(llena.retenida(lectura(6000, 2, 9)));
  EXPECT_TRUE(llena.sondeo(lectura(6000, 2, 9)).empty());
  llena.al_dia(tras(t, llena.tardia() + 0.001 * total));
  EXPECT_FALSE(llena.retenida(lectura(6000, 2, 9)));
}

// Which probe goes out: one the unit answered before, then a function it
// answers, or is asked for, with another quantity, then one whose answer
// tells either way; never one whose answer a source or the request could
// give, or a probe that just went unanswered.
TEST(LineaRtu, TheProbeIsOneTheUnitAnswers) {
  using Clase = Vexa_Unidades_Rtu::Rango::Clase;
  const auto t = Vexa_Linea_Rtu::Reloj::now();
  const Bytes bloque = lectura(0x20, 8);
  const Bytes otra = lectura(0x60, 2);
  const Bytes funcion3 = {1, 3, 0, 0x20, 0, 1};
  const struct {
    const char* caso;
    std::vector<Bytes> leidas;  // reads the unit answered, in order
    std::vector<Bytes> mudos;   // probes that went unanswered, in order
    Bytes sondeo;
    Clase clase;
  } casos[] = {
      // The last one's answer may still come again: not that one.
      {"a read the unit answered", {bloque, otra}, {}, bloque, Clase::kLeida},
      {"a read of its block, another quantity", {bloque}, {}, lectura(0x20, 2), Clase::kFuncion},
      {"that one went unanswered: a function that tells either way",
       {bloque},
       {lectura(0x20, 2)},
       funcion3,
       Clase::kOtraQueDiceTodo},
      {"nothing answered yet: the request's block, another quantity", {}, {}, lectura(0x40, 2), Clase::kFuncion},
  };
  for (const auto& c : casos) {
    Vexa_Linea_Rtu linea;
    for (const Bytes& l : c.leidas) {
      ASSERT_EQ(linea.recibida(l, t, respuesta((l[2] << 8) | l[3], l[5]), t), V::kPropia) << c.caso;
    }
    for (const Bytes& m : c.mudos) linea.sondeo_sin_respuesta(m, t, t, true);
    // A read of one register given up on: the next of its shape waits.
    linea.sin_respuesta(lectura(0x30), t);
    ASSERT_TRUE(linea.retenida(lectura(0x40))) << c.caso;
    Vexa_Unidades_Rtu::Rango rango;
    EXPECT_EQ(linea.sondeo(lectura(0x40), &rango), c.sondeo) << c.caso;
    EXPECT_EQ(rango.clase, c.clase) << c.caso;
  }
}

// A unit that answers only what it knows: once probes that could tell have
// gone unanswered, none is sent, and the line waits for its sources to end.
// A unit that answers some reads gets no more unknown reads as probes after
// two went unanswered; a unit not heard yet may only be silent for a while.
TEST(LineaRtu, ProbesOfAUnitThatIgnoresThem) {
  const auto t = Vexa_Linea_Rtu::Reloj::now();
  for (const bool oida : {true, false}) {
    SCOPED_TRACE(oida ? "a unit that answers function 4" : "a unit not heard yet");
    Vexa_Linea_Rtu linea;
    if (oida) {
      ASSERT_EQ(linea.recibida(lectura(0x30), t, respuesta(0x30), t), V::kPropia);
    }
    linea.sin_respuesta(lectura(0x32), t);
    int enviados = 0;
    for (Bytes s = linea.sondeo(lectura(0x34)); !s.empty(); s = linea.sondeo(lectura(0x34))) {
      ASSERT_LT(++enviados, 500);
      EXPECT_FALSE(Vexa_Respuesta_Comun(s, lectura(0x34)));
      linea.sondeo_sin_respuesta(s, t, t, true);
    }
    if (oida) {
      EXPECT_EQ(enviados, 2);
    } else {
      EXPECT_GT(enviados, 2);
    }
    linea.al_dia(tras(t, linea.tardia() + 0.1));
    EXPECT_FALSE(linea.retenida(lectura(0x34)));
    EXPECT_FALSE(linea.sondeo(lectura(0x36)).empty());
  }
}

// Bytes that come in pieces, each after a pause; what is written is kept.
class Via final : public Vexa_Via_Rtu {
 public:
  struct Trozo {
    Bytes bytes;
    double pausa = 0;
  };
  explicit Via(std::deque<Trozo> trozos) : trozos_(std::move(trozos)) {}
  int recibir(unsigned char* destino, int max, Instante hasta) override {
    if (trozos_.empty()) {
      std::this_thread::sleep_until(hasta);
      return 0;
    }
    const auto llega =
        std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                               std::chrono::duration<double>(trozos_.front().pausa));
    if (llega > hasta) {
      std::this_thread::sleep_until(hasta);
      trozos_.front().pausa = std::chrono::duration<double>(llega - hasta).count();
      return 0;
    }
    std::this_thread::sleep_until(llega);
    Trozo& t = trozos_.front();
    const auto n = std::min<std::size_t>(t.bytes.size(), static_cast<std::size_t>(max));
    std::copy_n(t.bytes.begin(), n, destino);
    t.bytes.erase(t.bytes.begin(), t.bytes.begin() + static_cast<long>(n));
    if (t.bytes.empty()) trozos_.pop_front();
    return static_cast<int>(n);
  }
  // Far more than the short pauses below, far less than the pieces' ones.
  double hueco() const override { return 0.15; }
  std::vector<Bytes> escritos;

 protected:
  bool escribir(const unsigned char* bytes, int n) override {
    escritos.emplace_back(bytes, bytes + n);
    return true;
  }

 private:
  std::deque<Trozo> trozos_;
};

Bytes junto(std::initializer_list<Bytes> partes) {
  Bytes b;
  for (const Bytes& p : partes) b.insert(b.end(), p.begin(), p.end());
  return b;
}

Bytes parte(const Bytes& b, std::size_t desde, std::size_t hasta) {
  return Bytes(b.begin() + static_cast<long>(desde), b.begin() + static_cast<long>(std::min(hasta, b.size())));
}

// A frame's pieces: cut after each of `cortes`, each piece after `pausa`.
std::deque<Via::Trozo> en_trozos(const Bytes& b, std::initializer_list<std::size_t> cortes, double pausa) {
  std::deque<Via::Trozo> t;
  std::size_t desde = 0;
  for (const std::size_t c : cortes) {
    t.push_back({parte(b, desde, c), t.empty() ? 0.0 : pausa});
    desde = c;
  }
  t.push_back({parte(b, desde, b.size()), pausa});
  return t;
}

TEST(LectorRtu, FramesAsTheyComeOffTheLine) {
  using T = Vexa_Trama_Rtu::Tipo;
  const Bytes buena = respuesta(100, 2);
  const Bytes otra = respuesta(102, 1);
  const Bytes de_la_47 = respuesta(100, 2, 0x47);
  Bytes crc_malo = respuesta(104, 1);
  crc_malo.back() ^= 0x5A;
  const Bytes basura = {0xFF, 0x00, 0x13, 0x37, 0x42};
  const Bytes cortada(buena.begin(), buena.end() - 2);
  struct Visto {
    T tipo;
    std::size_t n;
    bool crc = false;
  };
  // The pieces' pauses lie well past the line's quiet and well within the
  // time the rest of a frame begun is waited for.
  constexpr double kPausa = 0.3;
  constexpr double kResto = 0.9;
  const struct {
    const char* caso;
    std::deque<Via::Trozo> trozos;
    std::vector<Visto> vistos;
    int unidad = 1;  // the unit asked
  } casos[] = {
      {"whole", {{buena}}, {{T::kEntera, buena.size()}}},
      {"in two pieces, within the quiet", en_trozos(buena, {4}, 0.02), {{T::kEntera, buena.size()}}},
      {"its first byte, then the rest", en_trozos(buena, {1}, kPausa), {{T::kEntera, buena.size()}}},
      {"its first two bytes, then the rest", en_trozos(buena, {2}, kPausa), {{T::kEntera, buena.size()}}},
      {"its header, then the rest", en_trozos(buena, {3}, kPausa), {{T::kEntera, buena.size()}}},
      {"cut in the middle of its data", en_trozos(buena, {6}, kPausa), {{T::kEntera, buena.size()}}},
      {"in four pieces", en_trozos(otra, {1, 3, 5}, 0.2), {{T::kEntera, otra.size()}}},
      {"two frames with no gap", {{junto({buena, otra})}}, {{T::kEntera, buena.size()}, {T::kEntera, otra.size()}}},
      {"garbage and a frame with no gap",
       {{junto({basura, buena})}},
       {{T::kMala, basura.size()}, {T::kEntera, buena.size()}}},
      {"garbage, then a frame of the unit asked in pieces",
       {{junto({basura, parte(de_la_47, 0, 3)})}, {parte(de_la_47, 3, 99), kPausa}},
       {{T::kMala, basura.size()}, {T::kEntera, de_la_47.size()}},
       0x47},
      // Random bytes often look like a frame's start: behind junk, those of
      // another unit are junk once the line is quiet.
      {"garbage, then the start of another unit's frame",
       {{junto({basura, parte(de_la_47, 0, 3)})}, {parte(de_la_47, 3, 99), kPausa}},
       {{T::kMala, basura.size()}, {T::kMala, 3}}},
      // The tail of another answer right in front of an answer in pieces:
      // its last byte and the answer's first look like another unit's frame,
      // which is junk once the line is quiet; the answer is looked for at
      // each byte behind it.
      {"a tail, then the unit's answer in pieces",
       {{junto({{0xFF, 0x07}, parte(buena, 0, 3)})}, {parte(buena, 3, 99), kPausa}},
       {{T::kMala, 1}, {T::kMala, 1}, {T::kEntera, buena.size()}}},
      {"a bad CRC, a frame right behind",
       {{crc_malo}, {otra, 0.004}},
       {{T::kMala, crc_malo.size(), true}, {T::kEntera, otra.size()}}},
      {"a bad CRC, a frame in pieces behind it",
       {{junto({crc_malo, parte(otra, 0, 3)})}, {parte(otra, 3, 99), kPausa}},
       {{T::kMala, crc_malo.size(), true}, {T::kEntera, otra.size()}}},
      {"cut, and nothing more", {{cortada}}, {{T::kMala, cortada.size()}, {T::kNada, 0}}},
      {"an exception", {{con_crc({1, 0x84, 2})}}, {{T::kEntera, 5}}},
      {"an exception in two pieces", en_trozos(con_crc({1, 0x84, 2}), {2}, kPausa), {{T::kEntera, 5}}},
      {"nothing", {}, {{T::kNada, 0}}},
  };
  for (const auto& c : casos) {
    Via via(c.trozos);
    Vexa_Lector_Rtu lector(via);
    for (const Visto& v : c.vistos) {
      const auto t =
          lector.siguiente(std::chrono::steady_clock::now() + std::chrono::milliseconds(100), kResto, c.unidad);
      EXPECT_EQ(t.tipo, v.tipo) << c.caso;
      EXPECT_EQ(static_cast<std::size_t>(t.n), v.n) << c.caso;
      EXPECT_EQ(t.crc, v.crc) << c.caso;
    }
  }
}

// A meter behind a line: what it answers to each frame written, `retraso`
// seconds after it (nothing for an empty answer). A silent line wakes its
// reader `tarde` seconds after it asked, as a busy machine does.
class Medidor final : public Vexa_Via_Rtu {
 public:
  explicit Medidor(std::function<Bytes(const Bytes&)> contesta, double tarde = 0, double retraso = 0)
      : contesta_(std::move(contesta)), tarde_(tarde), retraso_(retraso) {}
  int recibir(unsigned char* destino, int max, Instante hasta) override {
    if (pendientes_.empty() || pendientes_.front().first > hasta) {
      std::this_thread::sleep_until(tras(hasta, tarde_));
      return 0;
    }
    std::this_thread::sleep_until(pendientes_.front().first);
    Bytes& p = pendientes_.front().second;
    const auto n = std::min<std::size_t>(p.size(), static_cast<std::size_t>(max));
    std::copy_n(p.begin(), n, destino);
    p.erase(p.begin(), p.begin() + static_cast<long>(n));
    if (p.empty()) pendientes_.pop_front();
    return static_cast<int>(n);
  }
  double hueco() const override { return 0.01; }
  std::vector<Bytes> escritos;  // without their CRC

 protected:
  bool escribir(const unsigned char* bytes, int n) override {
    escritos.emplace_back(bytes, bytes + n - 2);
    Bytes r = contesta_(escritos.back());
    if (!r.empty()) pendientes_.emplace_back(tras(Vexa_Linea_Rtu::Reloj::now(), retraso_), std::move(r));
    return true;
  }

 private:
  std::function<Bytes(const Bytes&)> contesta_;
  double tarde_;
  double retraso_;
  std::deque<std::pair<Instante, Bytes>> pendientes_;  // each answer, from when it may be read
};

// The exchange does what the record decides, within the attempt's
// listening: the request at once on a line in step; a probe of a read the
// unit answered first, then the request; a wait for a doubt that ends in
// time, then the request, however late the reader wakes from it; nothing at
// all when the line cannot be shown in step in time.
TEST(IntercambioRtu, DoesWhatTheRecordDecides) {
  using Fin = Vexa_Intercambio_Rtu::Fin;
  constexpr double kEspera = 0.3;
  const struct {
    const char* caso;
    // Seconds ago that a read of the request's shape went unanswered (none
    // when negative): its doubt ends 15 s after it.
    double perdida_hace;
    bool sondeos_ignorados;  // the unit ignored two probes of reads it never answered
    std::vector<Bytes> escritos;
    Fin fin;
    double tarde = 0;  // how late the reader wakes from a quiet line
  } casos[] = {
      {"a line in step", -1, false, {lectura(0x34)}, Fin::kRespuesta},
      {"a doubt: a read the unit answered first", 1, false, {lectura(0x30, 4), lectura(0x34)}, Fin::kRespuesta},
      {"a doubt that ends within the listening: no probe", 14.95, true, {lectura(0x34)}, Fin::kRespuesta},
      // It ends just as only what a prompt meter needs (half the time-out)
      // is left.
      {"a doubt that ends just in time, the reader woken late", 14.85, true, {lectura(0x34)}, Fin::kRespuesta, 0.05},
      {"a doubt that outlasts it, no probe can tell: nothing sent", 1, true, {}, Fin::kFueraDePaso},
  };
  for (const auto& c : casos) {
    const auto t = Vexa_Linea_Rtu::Reloj::now();
    Vexa_Linea_Rtu linea;
    linea.tiempos(1.0, kEspera);
    // The unit answered a read of four registers, then one of one.
    ASSERT_EQ(linea.recibida(lectura(0x30, 4), t, respuesta(0x30, 4), t), V::kPropia);
    ASSERT_EQ(linea.recibida(lectura(0x30), t, respuesta(0x30), t), V::kPropia);
    if (c.sondeos_ignorados) {
      linea.sondeo_sin_respuesta(lectura(0x30, 2), t, t, true);
      linea.sondeo_sin_respuesta(lectura(0x30, 3), t, t, true);
      // Its only known read that could tell, put aside too.
      linea.sondeo_sin_respuesta(lectura(0x30, 4), t, t, true);
    }
    if (c.perdida_hace >= 0) linea.sin_respuesta(lectura(0x32), tras(t, -c.perdida_hace));
    Medidor medidor(
        [&](const Bytes& f) {
          return c.sondeos_ignorados && f != lectura(0x34) ? Bytes {} : respuesta((f[2] << 8) | f[3], f[5]);
        },
        c.tarde);
    Bytes trama = lectura(0x34);
    trama.resize(8);
    Vexa_CalculoCRC(trama, 6);
    Vexa_Intercambio_Rtu x(medidor, linea, trama, kEspera);
    const Vexa_Intercambio_Rtu::Intento i = x.intentar(false);
    EXPECT_EQ(i.fin, c.fin) << c.caso;
    EXPECT_EQ(medidor.escritos, c.escritos) << c.caso;
  }
}

// A retry that the meter, at its pace, cannot answer before its attempt is
// over is not sent: the attempt listens for the first send's late answer
// instead, and takes it. A meter that answers within the time-out, or one
// not heard yet, gets the retry. The meter answers 0.35 s after each send,
// past the first attempt's listening (0.3 s).
TEST(IntercambioRtu, ARetryTheMeterCannotAnswerInTimeIsNotSent) {
  using Fin = Vexa_Intercambio_Rtu::Fin;
  constexpr double kEspera = 0.3;
  const struct {
    const char* caso;
    double ritmo;  // the delay of the unit's earlier answer (none when negative)
    bool contesta;
    std::size_t envios;
    Fin fin;
  } casos[] = {
      {"a meter slower than the time-out: its late answer taken", 0.5, true, 1, Fin::kRespuesta},
      {"a meter slower than the time-out, silent now", 0.5, false, 1, Fin::kSilencio},
      {"a meter within the time-out: the retry goes", 0.1, true, 2, Fin::kRespuesta},
      {"a meter not heard yet: the retry goes", -1, true, 2, Fin::kRespuesta},
  };
  for (const auto& c : casos) {
    const auto t = Vexa_Linea_Rtu::Reloj::now();
    Vexa_Linea_Rtu linea;
    linea.tiempos(1.0, kEspera);
    if (c.ritmo >= 0) {
      ASSERT_EQ(linea.recibida(lectura(0x30), t, respuesta(0x30), tras(t, c.ritmo)), V::kPropia);
    }
    Medidor medidor([&](const Bytes&) { return c.contesta ? respuesta(0x34) : Bytes {}; }, 0, 0.35);
    Bytes trama = lectura(0x34);
    trama.resize(8);
    Vexa_CalculoCRC(trama, 6);
    Vexa_Intercambio_Rtu x(medidor, linea, trama, kEspera, Vexa_Plazo_Rtu::kPorIntento);
    ASSERT_EQ(x.intentar(false).fin, Fin::kSilencio) << c.caso;
    const Vexa_Intercambio_Rtu::Intento i = x.intentar(false);
    EXPECT_EQ(i.fin, c.fin) << c.caso;
    if (i.fin == Fin::kRespuesta) {
      EXPECT_EQ(Bytes(i.trama.datos().begin(), i.trama.datos().end()), respuesta(0x34)) << c.caso;
    }
    EXPECT_EQ(medidor.escritos.size(), c.envios) << c.caso;
  }
}

// A line sends a request with its CRC behind it.
TEST(ViaRtu, SendsAFrameWithItsCrc) {
  Via via({});
  ASSERT_TRUE(via.enviar(lectura(0, 1)));
  EXPECT_EQ(via.escritos, (std::vector<Bytes> {{1, 4, 0, 0, 0, 1, 0x31, 0xCA}}));
}

}  // namespace
