// How the ORB41 readers turn the meter's registers into engineering values.
#include "drivers/orb41_medidas.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/support/orb41_link.h"

namespace {

using orbtest::Line;

void expect_close(double actual, double expected, const std::string& what) {
  EXPECT_NEAR(actual, expected, 1e-5 * std::fabs(expected) + 1e-6) << what;
}

// Over both lines: the simulated meter with ratios PT 2 (200 / 100), CT 20
// (100 / 5) and k 20, so that a power register counts 0.004 kW.
class Orb41Decoding : public orbtest::Orb41OnEachLine {
 protected:
  void SetUp() override {
    Orb41OnEachLine::SetUp();
    meter_.set({{"PT_PRI", 200}, {"PT_SEC", 100}, {"CT_PRI", 100}, {"CT_SEC", 5}, {"K", 20}});
  }

  ORB41_Datos_Fase fase() {
    ORB41_Datos_Fase d;
    d.fill(-1.0f);
    EXPECT_EQ(Vexa_ORB41_Leer_Valores_Fase(com_, kId, d, vel_, tel_, 0, 0, 0, host_, tport_), 0);
    return d;
  }
};

// A record read whole carries every quantity in its slot, in engineering
// units (medium voltage: PT 200, CT 20).
TEST_P(Orb41Decoding, RecordsHoldEachQuantityInItsSlot) {
  meter_.set({{"PT_PRI", 22000}, {"PT_SEC", 110}});
  const std::vector<std::pair<std::string, double>> fase = {
      {"V1", 12702},  {"V12", 22004}, {"I1", 41.3},   {"P1", 480.5},  {"Q1", 210.4},  {"S1", 524.6},  {"PF1", 0.92},
      {"THDI1", 3.1}, {"THDV1", 1.2}, {"V2", 12690},  {"V23", 21998}, {"I2", 38.7},   {"P2", 452.1},  {"Q2", 190.2},
      {"S2", 491.1},  {"PF2", 0.93},  {"THDI2", 3.4}, {"THDV2", 1.5}, {"V3", 12710},  {"V31", 22010}, {"I3", 40.2},
      {"P3", 470.2},  {"Q3", 230.6},  {"S3", 511.0},  {"PF3", 0.91},  {"THDI3", 2.9}, {"THDV3", 1.1}, {"IN", 2.1},
      {"F", 49.98},   {"PF", 0.92},   {"S", 1526.7},  {"P", 1402.8},  {"Q", 631.2}};
  meter_.set(fase);
  ORB41_Datos_Fase d;
  d.fill(-1.0f);
  ASSERT_EQ(Vexa_ORB41_Leer_Valores_Fase(com_, kId, d, vel_, tel_, 0, 0, 0, host_, tport_), 0);
  for (std::size_t slot = 0; slot < fase.size(); ++slot) {
    expect_close(d[slot], meter_.get(fase[slot].first), "slot " + std::to_string(slot) + " " + fase[slot].first);
  }
  for (std::size_t slot = 33; slot < d.size(); ++slot) EXPECT_EQ(d[slot], -1.0f) << slot;

  const std::vector<std::pair<std::string, double>> maxmin = {
      {"I1_MAX", 60.2},  {"I1_MIN", 2.4},   {"I2_MAX", 58.0},  {"I2_MIN", 2.2},   {"I3_MAX", 61.6},  {"I3_MIN", 2.0},
      {"P1_MAX", 700.4}, {"P1_MIN", 10.8},  {"P2_MAX", 650.0}, {"P2_MIN", 12.4},  {"P3_MAX", 690.8}, {"P3_MIN", -8.4},
      {"P_MAX", 2000.0}, {"P_MIN", -30.0},  {"Q_MAX", 900.4},  {"Q_MIN", -120.8}, {"S_MAX", 2200.4}, {"S_MIN", 40.0},
      {"PF_MAX", 0.98},  {"PF_MIN", -0.75}, {"F_MAX", 50.12},  {"F_MIN", 49.87},  {"V1_MAX", 13100}, {"V1_MIN", 12000},
      {"V2_MAX", 13080}, {"V2_MIN", 11980}, {"V3_MAX", 13120}, {"V3_MIN", 12020}};
  meter_.set(maxmin);
  ORB41_Datos_MaxMin m;
  ASSERT_EQ(Vexa_ORB41_Leer_MAXMIN(com_, kId, m, vel_, tel_, 0, 0, 0, host_, tport_), 0);
  for (std::size_t slot = 0; slot < maxmin.size(); ++slot) {
    expect_close(m[slot], meter_.get(maxmin[slot].first), "slot " + std::to_string(slot) + " " + maxmin[slot].first);
  }

  const std::vector<std::pair<std::string, double>> demanda = {
      {"DI1", 40.0},      {"DI1_MAX", 55.2},    {"DI2", 38.4},  {"DI2_MAX", 52.0},
      {"DI3", 39.6},      {"DI3_MAX", 54.8},    {"DP", 1400.0}, {"DP_PREV", 1380.4},
      {"DP_MAX", 1900.8}, {"DP_MAXNEG", -40.4}, {"DQ", 620.0},  {"DQ_PREV", 600.4},
      {"DQ_MAX", 880.8},  {"DQ_MAXNEG", -20.0}, {"DS", 1520.4}, {"DS_MAX", 2100.0}};
  meter_.set(demanda);
  ORB41_Datos_Max_Demanda dm;
  ASSERT_EQ(Vexa_ORB41_Leer_MAX_ACT_PUNT(com_, kId, dm, vel_, tel_, 0, 0, 0, host_, tport_), 0);
  for (std::size_t slot = 0; slot < demanda.size(); ++slot) {
    expect_close(dm[slot], meter_.get(demanda[slot].first), "slot " + std::to_string(slot) + " " + demanda[slot].first);
  }
}

// The power factor of a phase takes the low byte, signed, and is negative
// when exactly one of its active and reactive power is.
TEST_P(Orb41Decoding, PhasePowerFactorSignFromThePowers) {
  const struct {
    int phase;
    std::uint16_t p, q, pf;
    float expected;
  } cases[] = {
      {0, 0xFFF6, 20, 0x0062, -0.98f},                                 // P -10, Q +20
      {0, 0xFFF6, 0xFFEC, 0x0062, 0.98f}, {0, 10, 20, 0x0162, 0.98f},  // whatever the high byte holds
      {0, 0xFFF6, 20, 0x0162, -0.98f},    {1, 10, 0xFFEC, 0x0062, -0.98f},
      {2, 0, 0xFFEC, 0x0062, -0.98f},  // a power of 0 is not negative
      {2, 10, 20, 0x00E2, -0.30f},     // the low byte is signed
  };
  for (const auto& c : cases) {
    const int base = 18 * c.phase;
    meter_.raw(12 + base, {c.p, c.pf, c.q});
    const auto d = fase();
    const auto slot = 9 * static_cast<std::size_t>(c.phase);
    expect_close(d[slot + 6], c.expected, "phase " + std::to_string(c.phase + 1) + " pf " + std::to_string(c.pf));
    expect_close(d[slot + 3], static_cast<std::int16_t>(c.p) * 0.004, "P");
    expect_close(d[slot + 4], static_cast<std::int16_t>(c.q) * 0.004, "Q");
  }
}

// Totals are negative only when their top byte is 0xFF; the total power
// factor is negated when exactly one of them is.
TEST_P(Orb41Decoding, TotalsAndTheTotalPowerFactor) {
  const struct {
    std::uint32_t p, q;
    std::uint16_t pf;
    double p_kw, q_kvar, pf_total;
  } cases[] = {
      {0xFFFFFF9C, 100, 0x005A, -0.4, 0.4, -0.90},
      {0xFFFFFF9C, 0xFFFFFF9C, 0x005A, -0.4, -0.4, 0.90},
      {100, 0xFFFFFF9C, 0x005A, 0.4, -0.4, -0.90},
      {0xFE000000, 100, 0x005A, 4261412864.0 * 0.004, 0.4, 0.90},
      {0x80000000, 0xFFFFFF9C, 0x015A, 2147483648.0 * 0.004, -0.4, -0.90},
  };
  for (const auto& c : cases) {
    meter_.raw(180, {static_cast<std::uint16_t>(c.p >> 16), static_cast<std::uint16_t>(c.p),
                     static_cast<std::uint16_t>(c.q >> 16), static_cast<std::uint16_t>(c.q)});
    meter_.raw(62, {c.pf});
    const auto d = fase();
    const std::string what = std::to_string(c.p) + " " + std::to_string(c.q);
    expect_close(d[31], c.p_kw, what + " P");
    expect_close(d[32], c.q_kvar, what + " Q");
    expect_close(d[29], c.pf_total, what + " PF");
  }
}

// Each phase block holds the line voltage between the previous phase and
// its own; the record gives L1-L2, L2-L3, L3-L1.
TEST_P(Orb41Decoding, LineVoltagesRegrouped) {
  meter_.raw(2, {20000, 30000});   // V1, L3-L1
  meter_.raw(20, {20100, 31000});  // V2, L1-L2
  meter_.raw(38, {20200, 32000});  // V3, L2-L3
  const auto d = fase();
  expect_close(d[0], 400.0, "V1");
  expect_close(d[9], 402.0, "V2");
  expect_close(d[18], 404.0, "V3");
  expect_close(d[1], 620.0, "L1-L2");
  expect_close(d[10], 640.0, "L2-L3");
  expect_close(d[19], 600.0, "L3-L1");
}

// A register read alone gives what the block read gives for it (k equals
// CT here).
TEST_P(Orb41Decoding, RegisterAloneEqualsItsPlaceInTheBlock) {
  const auto d = fase();
  const struct {
    const char* name;
    decltype(&Vexa_ORB41_LeerTHD_I2) f;
    std::size_t slot;
  } cases[] = {{"THD I2 at 26", Vexa_ORB41_LeerTHD_I2, 16}, {"V2 at 20", Vexa_ORB41_LeerVFS, 9},
               {"L2-L3 at 40", Vexa_ORB41_LeerVST, 10},     {"I3 at 42", Vexa_ORB41_LeerIFT, 20},
               {"P1 at 12", Vexa_ORB41_LeerPFR, 3},         {"frequency at 60", Vexa_ORB41_LeerFREC, 28}};
  for (const auto& c : cases) {
    float v = 0;
    ASSERT_EQ(c.f(com_, kId, v, vel_, tel_, 0, 0, host_, tport_), 0) << c.name;
    expect_close(v, d[c.slot], c.name);
  }
}

// The one-variable readers: registers and scales, and their own sign rules
// (the power factor negative when the high byte is not 0, totals plain
// signed 32-bit).
TEST_P(Orb41Decoding, OneVariableReaders) {
  const struct {
    const char* name;
    decltype(&Vexa_ORB41_LeerVFR) f;
    int reg;
    std::vector<std::uint16_t> raw;
    double expected;
  } cases[] = {
      {"VFR", Vexa_ORB41_LeerVFR, 2, {23010}, 460.2},
      {"VTR", Vexa_ORB41_LeerVTR, 4, {40000}, 800.0},
      {"IFR", Vexa_ORB41_LeerIFR, 6, {5000}, 100.0},
      {"IN", Vexa_ORB41_LeerIN, 56, {400}, 8.0},
      {"PFR", Vexa_ORB41_LeerPFR, 12, {0xFFF6}, -0.04},
      {"QFT", Vexa_ORB41_LeerQFT, 52, {300}, 1.2},
      {"SFR taken as signed", Vexa_ORB41_LeerSFR, 18, {0x8000}, -131.072},
      {"SRST", Vexa_ORB41_LeerSRST, 66, {500}, 2.0},
      {"PRST without the top-byte rule", Vexa_ORB41_LeerPRST, 180, {0xFE00, 0x0000}, -33554432.0 * 0.004},
      {"QRST", Vexa_ORB41_LeerQRST, 184, {0xFFFF, 0xFF9C}, -0.4},
      {"COSR high byte 1", Vexa_ORB41_LeerCOSR, 14, {0x0162}, -0.98},
      {"COSS high byte 0", Vexa_ORB41_LeerCOSS, 32, {0x0062}, 0.98},
      {"COST high byte 2", Vexa_ORB41_LeerCOST, 50, {0x0262}, -0.98},
      {"COSENO", Vexa_ORB41_LeerCOSENO, 62, {0x015A}, -0.90},
      {"FREC", Vexa_ORB41_LeerFREC, 60, {5000}, 50.0},
      {"THD_V1", Vexa_ORB41_LeerTHD_V1, 10, {250}, 2.5},
      {"THD_I3", Vexa_ORB41_LeerTHD_I3, 44, {1234}, 12.34},
  };
  for (const auto& c : cases) {
    meter_.raw(c.reg, c.raw);
    float v = 0;
    ASSERT_EQ(c.f(com_, kId, v, vel_, tel_, 0, 0, host_, tport_), 0) << c.name;
    expect_close(v, c.expected, c.name);
  }
  meter_.raw(180, {0xFFFF, 0xFF9C});
  meter_.raw(184, {0, 100});
  ORB41_Datos_PQSPF t;
  ASSERT_EQ(Vexa_ORB41_Leer_PQSPF(com_, kId, t, vel_, tel_, 0, 0, host_, tport_), 0);
  expect_close(t[0], -0.4, "P total");
  expect_close(t[1], 0.4, "Q total");
  expect_close(t[2], 2.0, "S total");
  expect_close(t[3], -0.90, "PF total");
}

// The maxima and minima of the power factor: the low byte unsigned,
// negative only when the high byte is 1.
TEST_P(Orb41Decoding, MaxMinPowerFactor) {
  const struct {
    std::uint16_t raw;
    double expected;
  } cases[] = {{0x0162, -0.98}, {0x0262, 0.98}, {0x0062, 0.98}, {0x01FF, -2.55}};
  for (const auto& c : cases) {
    meter_.raw(156, {c.raw, c.raw});
    ORB41_Datos_MaxMin m;
    ASSERT_EQ(Vexa_ORB41_Leer_MAXMIN(com_, kId, m, vel_, tel_, 0, 0, 0, host_, tport_), 0);
    expect_close(m[18], c.expected, "max " + std::to_string(c.raw));
    expect_close(m[19], c.expected, "min " + std::to_string(c.raw));
  }
}

// Counters as low + 1,000,000 x high, whole also beyond 32 bits; hour
// counters as they are.
TEST_P(Orb41Decoding, CountersAndHourCounters) {
  const std::vector<std::uint16_t> counters = {
      0x0003, 0x9447, 0,      12,      // 234,567 and 12
      0x0007, 0x6140, 0,      2147,    // 483,648 and 2,147: 2^31
      0xFFF8, 0x5EE0, 0xFFFF, 0xFFFF,  // -500,000 and -1
      0x000F, 0x423F, 0x7FFF, 0xFFFF,  // 999,999 and 2^31 - 1
  };
  const std::int64_t expected[] = {12234567, 2147483648LL, -1500000, 2147483647999999LL};
  meter_.raw(320, counters);
  meter_.raw(380, counters);
  ORB41_Datos_Contadores e;
  ORB41_Datos_Contadores_Gen g;
  ASSERT_EQ(Vexa_ORB41_LeerContImp(com_, kId, e, vel_, tel_, 0, 0, 0, host_, tport_), 0);
  ASSERT_EQ(Vexa_ORB41_LeerContImpGen(com_, kId, g, vel_, tel_, 0, 0, 0, host_, tport_), 0);
  for (std::size_t c = 0; c < 4; ++c) {
    EXPECT_EQ(e[c], static_cast<double>(expected[c])) << c;
    EXPECT_EQ(g[c], expected[c]) << c;
  }

  meter_.raw(412, {0x04D2, 0x3807, 0xFFFF, 0x3B3B});
  ORB41_Datos_Cuentahoras h;
  ASSERT_EQ(Vexa_ORB41_LeerCuentahoras(com_, kId, h, vel_, tel_, 0, 0, host_, tport_), 0);
  EXPECT_EQ(h[0], 0x04D23807u);
  EXPECT_EQ(h[1], 0xFFFF3B3Bu);
}

// Relay codes: 1 on, 2 off; any other code leaves its output alone.
TEST_P(Orb41Decoding, RelayStates) {
  const struct {
    std::uint16_t raw;
    int a, b;
  } cases[] = {{0x0201, 0, 1}, {0x0102, 1, 0}, {0x0300, -7, -7}, {0x0101, 1, 1}, {0x0203, 0, -7}};
  for (const auto& c : cases) {
    meter_.raw(216, {c.raw});
    int a = -7;
    int b = -7;
    ASSERT_EQ(Vexa_ORB41_EstadoAlarmas(com_, kId, a, b, vel_, tel_, 0, 0, host_, tport_), 0);
    EXPECT_EQ(a, c.a) << c.raw;
    EXPECT_EQ(b, c.b) << c.raw;
  }
}

// A transformer secondary of 0 gives a ratio of 0: values of 0, never
// infinite or not a number.
TEST_P(Orb41Decoding, SecondaryOfZeroGivesFiniteValues) {
  meter_.raw(226, {0, 0});
  const auto d = fase();
  for (std::size_t slot = 0; slot < 33; ++slot) EXPECT_TRUE(std::isfinite(d[slot])) << slot;
  EXPECT_EQ(d[0], 0.0f);
  EXPECT_EQ(d[2], 0.0f);
  expect_close(d[28], 50.0, "frequency, which takes no ratio");

  float pt = -1;
  ASSERT_EQ(Vexa_ORB41_Leer_PT(com_, kId, pt, vel_, tel_, 0, 0, host_, tport_), 0);
  EXPECT_EQ(pt, 0.0f);
  ORB41_Datos_MaxMin m;
  ASSERT_EQ(Vexa_ORB41_Leer_MAXMIN(com_, kId, m, vel_, tel_, 0, 0, 0, host_, tport_), 0);
  for (std::size_t slot = 0; slot < m.size(); ++slot) EXPECT_TRUE(std::isfinite(m[slot])) << slot;
  float v = -1;
  ASSERT_EQ(Vexa_ORB41_LeerVFR(com_, kId, v, vel_, tel_, 0, 0, host_, tport_), 0);
  EXPECT_EQ(v, 0.0f);
}

ORB41_ON_EACH_LINE(Orb41Decoding);

// Values already decoded stay when a later request of the same call fails;
// the rest of the record keeps what it held.
using Orb41PartialReads = orbtest::Orb41Link;

TEST_F(Orb41PartialReads, PhaseReaderKeepsWhatItDecodedBeforeAFailure) {
  using Answer = orbtest::ScriptedMeter::Answer;
  // Ratios and the phase block answer; the request for 60 fails.
  open_scripted({Answer::kGood, Answer::kGood, Answer::kGood, Answer::kException, Answer::kException});
  ORB41_Datos_Fase d;
  d.fill(-1.0f);
  EXPECT_EQ(Vexa_ORB41_Leer_Valores_Fase(com_, kId, d, vel_, tel_, 0, 0, 0, host_, tport_), -1);
  for (std::size_t slot = 0; slot < 28; ++slot) EXPECT_NE(d[slot], -1.0f) << slot;
  for (std::size_t slot = 28; slot < d.size(); ++slot) EXPECT_EQ(d[slot], -1.0f) << slot;
}

}  // namespace
