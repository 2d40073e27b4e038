// The ORB41 settings, alarms, outputs, counters and commands, and the list
// of alarm variables.
#include "drivers/orb41_ajustes.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "drivers/orb41_medidas.h"
#include "platform/ui/ui.h"
#include "tests/support/orb41_link.h"
#include "vexa/textos.h"

namespace {

using orbtest::Line;
using Answer = orbtest::ScriptedMeter::Answer;

using Orb41Settings = orbtest::Orb41OnEachLine;

// Ratios, identity and texts read from the simulated meter over each line. The sixth output is
// seeded with -3 and expected back unchanged, so this reader does not write it.
TEST_P(Orb41Settings, RatiosIdentityAndTexts) {
  meter_.set({{"PT_PRI", 22000}, {"CT_PRI", 100}, {"ECONST", 10}, {"PT_SEC", 110}, {"CT_SEC", 5}});
  float v[6] = {0, 0, 0, 0, 0, -3};
  ASSERT_EQ(Vexa_ORB41_LeerTenCorrWh(com_, kId, v[0], v[1], v[2], v[3], v[4], v[5], vel_, tel_, 0, 0, 0, host_, tport_),
            0);
  EXPECT_EQ(std::vector<float>(v, v + 6), (std::vector<float> {22000, 100, 10, 110, 5, -3}));
  // Secondaries signed, as the readers scale with them.
  meter_.raw(226, {0xFFFE, 5});
  // Register 226 now holds 0xFFFE, which is 65534 unsigned but -2 as a signed 16-bit word; v[3]
  // must come back as -2.
  ASSERT_EQ(Vexa_ORB41_LeerTenCorrWh(com_, kId, v[0], v[1], v[2], v[3], v[4], v[5], vel_, tel_, 0, 0, 0, host_, tport_),
            0);
  EXPECT_EQ(v[3], -2.0f);

  // The two words form 0xFFFFFFFB high word first, which is -5 as a signed 32-bit value, so the
  // energy constant reads -5.
  meter_.raw(316, {0xFFFF, 0xFFFB});
  float constante = 0;
  ASSERT_EQ(Vexa_ORB41_LeerConstEnergia(com_, kId, constante, vel_, tel_, 0, 0, 0, host_, tport_), 0);
  EXPECT_EQ(constante, -5.0f);

  meter_.raw(206, {0xAB01});  // the identity is the low byte
  unsigned char id = 0;
  ASSERT_EQ(Vexa_ORB41_LeerIdentidad(com_, kId, id, vel_, tel_, 0, 0, 0, host_, tport_), 0);
  EXPECT_EQ(id, 1);

  // The serial numbers include a negative one and the smallest 32-bit value. Each text starts as
  // "old", so the expectation also shows that the reader replaces the text rather than appending
  // to it.
  for (const double serie : {-123456789.0, -2147483648.0, 41000123.0}) {
    meter_.set({{"SERIAL", serie}});
    std::string texto = "old";
    ASSERT_EQ(Vexa_ORB41_LeerNumeroSerie(com_, kId, texto, vel_, tel_, 0, 0, host_, tport_), 0);
    EXPECT_EQ(texto, std::to_string(static_cast<long long>(serie)));
  }

  // Each word gives two characters, high byte first, and the text ends at the first zero byte.
  // {0x4142, 0x0043} gives the bytes 41 42 00 43 and stops at "AB"; a first byte of zero gives an
  // empty text.
  const struct {
    std::vector<std::uint16_t> raw;
    const char* texto;
  } tipos[] = {{{0x4142, 0x0043}, "AB"}, {{0x4F52, 0x4234}, "ORB4"}, {{0x0041, 0x4243}, ""}};
  for (const auto& t : tipos) {
    meter_.raw(356, t.raw);
    std::string texto = "old";
    ASSERT_EQ(Vexa_ORB41_LeerTipoAparato(com_, kId, texto, vel_, tel_, 0, 0, host_, tport_), 0);
    EXPECT_EQ(texto, t.texto);
  }
}

// The one-register settings, each with its own reading of the register.
TEST_P(Orb41Settings, OneRegisterSettings) {
  meter_.raw(204, {0x00F1});                          // interval
  meter_.raw(208, {0xFFFF, 0x0000, 0x8303});          // speed, output type, alarm 1
  meter_.raw(220, {0x00FE, 0x0101, 0x270F});          // multipliers, password
  meter_.raw(230, {0x8001, 0x1F90, 0x0002, 0xFFFF});  // backlight, TCP port, generator, contrast
  int base = 0;
  int v = 0;
  // Register 204 holds 0x00F1, that is 241; read as a signed byte it is -15.
  ASSERT_EQ(Vexa_ORB41_LeerIntervalo(com_, kId, v, vel_, tel_, base, 0, host_, tport_), 0);
  EXPECT_EQ(v, -15);
  // The speed is taken as an unsigned word: 0xFFFF gives 65535, not -1.
  ASSERT_EQ(Vexa_ORB41_LeerVelocidad(com_, kId, v, vel_, tel_, base, 0, host_, tport_), 0);
  EXPECT_EQ(v, 65535);
  ASSERT_EQ(Vexa_ORB41_LeerTipoSalDigital(com_, kId, v, vel_, tel_, base, 0, host_, tport_), 0);
  EXPECT_EQ(v, 0);
  // Registers here sit two addresses apart, so 210 is the output type set to 0 above. Rewriting it
  // with 0x00FF makes the same reader return -1.
  meter_.raw(210, {0x00FF});
  ASSERT_EQ(Vexa_ORB41_LeerTipoSalDigital(com_, kId, v, vel_, tel_, base, 0, host_, tport_), 0);
  EXPECT_EQ(v, -1);
  ASSERT_EQ(Vexa_ORB41_LeerPassword(com_, kId, v, vel_, tel_, base, 0, host_, tport_), 0);
  EXPECT_EQ(v, 9999);
  ASSERT_EQ(Vexa_ORB41_LeerBacklight(com_, kId, v, vel_, tel_, base, 0, host_, tport_), 0);
  EXPECT_EQ(v, 0x8001);
  ASSERT_EQ(Vexa_ORB41_LeerEstadoGenerador(com_, kId, v, vel_, tel_, base, 0, host_, tport_), 0);
  EXPECT_EQ(v, 2);
  ASSERT_EQ(Vexa_ORB41_LeerContraste(com_, kId, v, vel_, tel_, base, 0, host_, tport_), 0);
  EXPECT_EQ(v, 65535);

  // Alarm programming: a level other than 1 and 2 leaves the output alone.
  int variable = 0;
  // nivel is seeded with 7 so that a level the reader does not recognise is seen to leave it
  // untouched.
  int nivel = 7;
  // Alarm 1 (register 212) holds 0x8303. Its 0x83 byte read as signed gives -125, and its level is
  // neither 1 nor 2.
  ASSERT_EQ(Vexa_ORB41_LeerVarLevlAlarma1(com_, kId, variable, nivel, vel_, tel_, 0, 0, host_, tport_), 0);
  EXPECT_EQ(variable, -125);
  EXPECT_EQ(nivel, 7);
  // A write then a read shows variable 10 and level 2 round-trip through the same register.
  ASSERT_EQ(Vexa_ORB41_EscribirVarLevlAlarma1(com_, kId, 10, 2, vel_, tel_, 0, 0, host_, tport_), 0);
  ASSERT_EQ(Vexa_ORB41_LeerVarLevlAlarma1(com_, kId, variable, nivel, vel_, tel_, 0, 0, host_, tport_), 0);
  EXPECT_EQ(variable, 10);
  EXPECT_EQ(nivel, 2);

  // Alarm values as the integers they are, multipliers signed.
  meter_.raw(308, {0xFFFF, 0xFB05});
  float valor = 0;
  int mult = 0;
  // The words 0xFFFF, 0xFB05 form 0xFFFFFB05, which is -1275 as a signed 32-bit value. The
  // multiplier -2 is the 0xFE byte of register 220 read as signed.
  ASSERT_EQ(Vexa_ORB41_LeerValAlarma1(com_, kId, valor, mult, vel_, tel_, 0, 0, 0, host_, tport_), 0);
  EXPECT_EQ(valor, -1275.0f);
  EXPECT_EQ(mult, -2);
  // 1275.9 is written and 1275 comes back: the fraction is dropped toward zero, not rounded.
  ASSERT_EQ(Vexa_ORB41_EscribeValAlarma2(com_, kId, 1275.9f, 1, vel_, tel_, 0, 0, 0, host_, tport_), 0);
  ASSERT_EQ(Vexa_ORB41_LeerValAlarma2(com_, kId, valor, mult, vel_, tel_, 0, 0, 0, host_, tport_), 0);
  EXPECT_EQ(valor, 1275.0f);
  EXPECT_EQ(mult, 1);
}

// Gateway, mask and own address are written as 32-bit values; 0xC0A80132 shows in the meter as
// 192.168.1.50.
TEST_P(Orb41Settings, Ethernet) {
  ASSERT_EQ(Vexa_ORB41_EscribirIPGateway(com_, kId, 0xC0A80101u, vel_, tel_, 0, 0, host_, tport_), 0);
  ASSERT_EQ(Vexa_ORB41_EscribirIPMascara(com_, kId, 0xFFFFFF00u, vel_, tel_, 0, 0, host_, tport_), 0);
  ASSERT_EQ(Vexa_ORB41_EscribirIPPropia(com_, kId, 0xC0A80132u, vel_, tel_, 0, 0, host_, tport_), 0);
  // 65535 + 503 is 66038, which wraps to 16 bits as 502; the read-back below expects 502.
  ASSERT_EQ(Vexa_ORB41_EscribirPuertoTcp(com_, kId, 65535 + 503, vel_, tel_, 0, 0, host_, tport_), 0);
  EXPECT_EQ(meter_.get_text("IP"), "192.168.1.50");
  ORB41_Datos_Ethernet e {};
  ASSERT_EQ(Vexa_ORB41_LeerEthernet(com_, kId, e, vel_, tel_, 0, 0, host_, tport_), 0);
  EXPECT_EQ(e, (ORB41_Datos_Ethernet {0xC0A80101u, 0xFFFFFF00u, 0xC0A80132u, 502}));
}

// A counter above 2^31 units survives a read, a change of another counter
// and a write back, in the meter's low/high format.
TEST_P(Orb41Settings, CountersRoundTripBeyond32Bits) {
  // Counters are split into millions and a remainder below a million. 3e9 is 3000 millions and 0;
  // 2147483648 is 2147 millions and 483648.
  meter_.set({{"E_IMP", 3000000000.0}, {"E_EXP", 1500}, {"E_IND", 2147483648.0}, {"E_CAP", 0}});
  ORB41_Datos_Contadores c;
  ASSERT_EQ(Vexa_ORB41_LeerContImp(com_, kId, c, vel_, tel_, 0, 0, 0, host_, tport_), 0);
  c[3] = 42;
  ASSERT_EQ(Vexa_ORB41_EscribirContImp(com_, kId, static_cast<std::int64_t>(c[0]), static_cast<std::int64_t>(c[1]),
                                       static_cast<std::int64_t>(c[2]), static_cast<std::int64_t>(c[3]), vel_, tel_, 0,
                                       0, 0, host_, tport_),
            0);
  // Each counter takes four words: the remainder as two words, then the millions as two. 483648 is
  // 0x00076140, hence 0x0007, 0x6140 before 0, 2147.
  EXPECT_EQ(meter_.read(320, 16),
            (std::vector<std::uint16_t> {0, 0, 0, 3000, 0, 1500, 0, 0, 0x0007, 0x6140, 0, 2147, 0, 42, 0, 0}));
  ORB41_Datos_Contadores again;
  ASSERT_EQ(Vexa_ORB41_LeerContImp(com_, kId, again, vel_, tel_, 0, 0, 0, host_, tport_), 0);
  EXPECT_EQ(again, (ORB41_Datos_Contadores {3000000000.0, 1500, 2147483648.0, 42}));

  // The generator counters are written and read as signed 64-bit values. 2^32 and -3e9 check that
  // neither end is cut to 32 bits.
  ASSERT_EQ(
      Vexa_ORB41_EscribirContImpGen(com_, kId, 4294967296LL, -3000000000LL, 7, 0, vel_, tel_, 0, 0, 0, host_, tport_),
      0);
  ORB41_Datos_Contadores_Gen g;
  ASSERT_EQ(Vexa_ORB41_LeerContImpGen(com_, kId, g, vel_, tel_, 0, 0, 0, host_, tport_), 0);
  EXPECT_EQ(g, (ORB41_Datos_Contadores_Gen {4294967296LL, -3000000000LL, 7, 0}));
}

// Register 218: 2 makes each maximum and minimum the present value, 1 clears
// the recorded demand maxima.
TEST_P(Orb41Settings, CommandsClearMaximaAndDemand) {
  meter_.set({{"I1", 30.0}, {"I1_MAX", 50.0}, {"I1_MIN", 2.0}, {"V2", 229.0}, {"V2_MAX", 240.0}});
  // The command copies each present value into its maximum and minimum. I1 at 30 replaces 50 and
  // 2, and V2 at 229 replaces 240.
  ASSERT_EQ(Vexa_ORB41_Reset_Max_Min(com_, kId, vel_, tel_, 0, 0, host_, tport_), 0);
  ORB41_Datos_MaxMin m;
  ASSERT_EQ(Vexa_ORB41_Leer_MAXMIN(com_, kId, m, vel_, tel_, 0, 0, 0, host_, tport_), 0);
  EXPECT_FLOAT_EQ(m[0], 30.0f);
  EXPECT_FLOAT_EQ(m[1], 30.0f);
  EXPECT_FLOAT_EQ(m[24], 229.0f);
  EXPECT_FLOAT_EQ(m[25], 229.0f);

  ORB41_Datos_Max_Demanda before;
  ASSERT_EQ(Vexa_ORB41_Leer_MAX_ACT_PUNT(com_, kId, before, vel_, tel_, 0, 0, 0, host_, tport_), 0);
  ASSERT_EQ(Vexa_ORB41_Reset_Maxima_Demanda(com_, kId, vel_, tel_, 0, 0, host_, tport_), 0);
  ORB41_Datos_Max_Demanda after;
  ASSERT_EQ(Vexa_ORB41_Leer_MAX_ACT_PUNT(com_, kId, after, vel_, tel_, 0, 0, 0, host_, tport_), 0);
  // Only the eight maximum slots listed are cleared; every other slot must equal its value before
  // the command.
  for (std::size_t slot = 0; slot < after.size(); ++slot) {
    const bool maximum =
        slot == 1 || slot == 3 || slot == 5 || slot == 8 || slot == 9 || slot == 12 || slot == 13 || slot == 15;
    EXPECT_EQ(after[slot], maximum ? 0.0f : before[slot]) << slot;
    if (maximum) {
      // A maximum that was already zero would pass without proving the clear, so each must start
      // non-zero.
      EXPECT_NE(before[slot], 0.0f) << slot;
    }
  }
  // After the commands the simulated meter leaves 0 in register 218.
  EXPECT_EQ(meter_.read(218, 1), std::vector<std::uint16_t> {0});
}

// The identity is written to the present one; the meter answers at the new
// one from then on.
TEST_P(Orb41Settings, NewIdentity) {
  ASSERT_EQ(Vexa_ORB41_EscribirIdentidad(com_, kId, 7, vel_, tel_, 0, 0, host_, tport_), 0);
  unsigned char id = 0;
  ASSERT_EQ(Vexa_ORB41_LeerIdentidad(com_, 7, id, vel_, tel_, 0, 0, 0, host_, tport_), 0);
  EXPECT_EQ(id, 7);
  // The read at the old identity is expected to fail with -1, so the time-outs are shortened to
  // keep the wait short.
  quick_timeouts();
  EXPECT_EQ(Vexa_ORB41_LeerIdentidad(com_, kId, id, vel_, tel_, 0, 0, 0, host_, tport_), -1);
}

ORB41_ON_EACH_LINE(Orb41Settings);

class Orb41Writers : public orbtest::Orb41Link {};

// A float with no signed 32-bit form is refused before anything is sent;
// the extremes that have one go out.
TEST_F(Orb41Writers, FloatsWithoutAn32BitFormAreRefused) {
  open_meter(Line::kSerial);
  using Writer = int (*)(int, unsigned char, float, int, std::string&, int, int, int, const std::string&, int);
  const struct {
    const char* name;
    Writer f;
    int reg;
  } writers[] = {{"EscribirTenAjuste", Vexa_ORB41_EscribirTenAjuste, 300},
                 {"EscribirTenAjusteSec", Vexa_ORB41_EscribirTenAjusteSec, 226},
                 {"EscribirCorAjuste", Vexa_ORB41_EscribirCorAjuste, 304},
                 {"EscribirCorAjusteSec", Vexa_ORB41_EscribirCorAjusteSec, 228},
                 {"EscribirConstEner", Vexa_ORB41_EscribirConstEner, 316}};
  // 2147483648 is 2^31, one past the largest signed 32-bit value; NaN, infinity and ±3e9 have no
  // 32-bit form either.
  const float refused[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 3e9f, -3e9f,
                           2147483648.0f};
  for (const auto& w : writers) {
    for (const float v : refused) {
      meter_.clear_requests();
      EXPECT_EQ(w.f(com_, kId, v, vel_, tel_, 0, 0, 0, host_, tport_), -1) << w.name << " " << v;
      EXPECT_TRUE(meter_.requests().empty()) << w.name << " " << v;
    }
    // -2^31 is exact as a float. 2147483520 is 2^31 - 128, the largest float below 2^31.
    for (const float v : {-2147483648.0f, 2147483520.0f}) {
      meter_.clear_requests();
      EXPECT_EQ(w.f(com_, kId, v, vel_, tel_, 0, 0, 0, host_, tport_), 0) << w.name << " " << v;
      const auto sent = meter_.requests();
      ASSERT_EQ(sent.size(), 1u);
      const auto bits = static_cast<std::uint32_t>(static_cast<std::int32_t>(v));
      // A two-register write carries the high word first, and a one-register write carries only
      // the low 16 bits.
      const std::vector<std::uint16_t> values =
          sent[0].count == 2
              ? std::vector<std::uint16_t> {static_cast<std::uint16_t>(bits >> 16), static_cast<std::uint16_t>(bits)}
              : std::vector<std::uint16_t> {static_cast<std::uint16_t>(bits)};
      EXPECT_EQ(sent[0].address, w.reg);
      EXPECT_EQ(sent[0].values, values) << w.name << " " << v;
    }
  }
  // The alarm value writers refuse the same values without sending anything.
  for (const float v : refused) {
    meter_.clear_requests();
    EXPECT_EQ(Vexa_ORB41_EscribeValAlarma1(com_, kId, v, 1, vel_, tel_, 0, 0, 0, host_, tport_), -1);
    EXPECT_EQ(Vexa_ORB41_EscribeValAlarma2(com_, kId, v, 1, vel_, tel_, 0, 0, 0, host_, tport_), -1);
    EXPECT_TRUE(meter_.requests().empty()) << v;
  }
}

// All four counter writes go out whichever of them fails, and the failure
// of any one is the caller's.
TEST_F(Orb41Writers, CounterWriterSendsAllFour) {
  // failing picks which of the four counter writes meets exception answers; 0 makes every answer
  // good.
  for (int failing = 0; failing <= 4; ++failing) {
    SCOPED_TRACE(failing);
    std::vector<Answer> script;
    for (int n = 1; n <= 4; ++n) {
      if (n == failing) {
        script.insert(script.end(), {Answer::kException, Answer::kException});
      } else {
        script.push_back(Answer::kGood);
      }
    }
    open_scripted(script);
    EXPECT_EQ(Vexa_ORB41_EscribirContImp(com_, kId, 1, 2, 3, 4, vel_, tel_, 0, 0, 0, host_, tport_),
              failing == 0 ? 0 : -1);
    const auto sent = scripted_requests();
    // Exactly four frames go out even when an earlier write fails, so a failure does not stop the
    // later counters.
    ASSERT_EQ(sent.size(), 4u);
    for (std::size_t n = 0; n < 4; ++n) {
      EXPECT_EQ(sent[n][1], 0x10);
      // Byte 3 is the low byte of the start address. Counter n starts at 320 + 8n, and 320 to 344
      // all have 1 as their high byte, hence the - 256.
      EXPECT_EQ(sent[n][3], 320 + 8 * n - 256);
      EXPECT_EQ(sent[n][10], n + 1);  // the low part's last byte
    }
  }
}

// A counter whose high part does not fit 32 bits is not cut to one that
// does: nothing is sent.
TEST_F(Orb41Writers, CounterBeyondTheTwoPartFormatIsRefused) {
  open_meter(Line::kSerial);
  // The millions part here is 2^31, which does not fit a signed 32-bit word.
  const std::int64_t too_big = 2147483648LL * 1000000;
  EXPECT_EQ(Vexa_ORB41_EscribirContImp(com_, kId, 0, too_big, 0, 0, vel_, tel_, 0, 0, 0, host_, tport_), -1);
  EXPECT_EQ(Vexa_ORB41_EscribirContImpGen(com_, kId, 0, 0, 0, std::numeric_limits<std::int64_t>::min(), vel_, tel_, 0,
                                          0, 0, host_, tport_),
            -1);
  EXPECT_TRUE(meter_.requests().empty());
  // The largest value that fits: 2147483647 millions plus 999999. Its negative is accepted too.
  const std::int64_t largest = 2147483647LL * 1000000 + 999999;
  ASSERT_EQ(Vexa_ORB41_EscribirContImp(com_, kId, largest, -largest, 0, 0, vel_, tel_, 0, 0, 0, host_, tport_), 0);
  EXPECT_EQ(meter_.get("E_IMP"), static_cast<double>(largest));
  EXPECT_EQ(meter_.get("E_EXP"), static_cast<double>(-largest));
}

// The multiplier is written only after the value has been.
TEST_F(Orb41Writers, AlarmMultiplierFollowsTheValue) {
  // With the value refused, only one frame is recorded: the multiplier is never sent.
  open_scripted({Answer::kException, Answer::kException});
  EXPECT_EQ(Vexa_ORB41_EscribeValAlarma1(com_, kId, 100.0f, 1, vel_, tel_, 0, 0, 0, host_, tport_), -1);
  EXPECT_EQ(scripted_requests().size(), 1u);
  // With the value accepted and the multiplier refused, two frames are recorded.
  open_scripted({Answer::kGood, Answer::kException, Answer::kException});
  EXPECT_EQ(Vexa_ORB41_EscribeValAlarma2(com_, kId, 100.0f, 1, vel_, tel_, 0, 0, 0, host_, tport_), -1);
  EXPECT_EQ(scripted_requests().size(), 2u);
}

// Relays take 0 (off, code 2) and 1 (on, code 1); anything else is refused.
TEST_F(Orb41Writers, RelayStates) {
  open_meter(Line::kSerial);
  const struct {
    int a, b;
    int rc;
    std::uint16_t sent;
  } cases[] = {{0, 0, 0, 0x0202}, {1, 1, 0, 0x0101}, {0, 1, 0, 0x0102}, {2, 0, -1, 0}, {0, -1, -1, 0}};
  for (const auto& c : cases) {
    meter_.clear_requests();
    EXPECT_EQ(Vexa_ORB41_ActivaReleDigMan(com_, kId, c.a, c.b, vel_, tel_, 0, 0, host_, tport_), c.rc);
    const auto sent = meter_.requests();
    if (c.rc == 0) {
      ASSERT_EQ(sent.size(), 1u);
      EXPECT_EQ(sent[0].values, std::vector<std::uint16_t> {c.sent});
      int rele_0 = -7;
      int rele_1 = -7;
      ASSERT_EQ(Vexa_ORB41_EstadSalDigital(com_, kId, rele_0, rele_1, vel_, tel_, 0, 0, host_, tport_), 0);
      // The state reader returns the low-byte relay first, so rele_0 matches b and rele_1 matches
      // a.
      EXPECT_EQ(rele_0, c.b);
      EXPECT_EQ(rele_1, c.a);
    } else {
      EXPECT_TRUE(sent.empty());
    }
  }
}

// The 13 alarm variables from the text table, each with its code; no item
// longer than 63 bytes, none cut inside a character.
TEST(Orb41AlarmVariables, ListOfThirteen) {
  // Only the entries this list uses are filled; the rest of the 70 stay empty.
  std::vector<std::string> t(70);
  t[12] = "Voltage";
  t[13] = "Current";
  t[14] = "Frequency";
  t[49] = "Active power";
  t[64] = "Total active power";
  t[65] = "Total reactive power";
  t[67] = "Total cosine";
  Vexa_Establecer_Etiquetas(t);
  namespace ui = plat::ui;
  const int panel = ui::new_panel(0, "list", 0, 0, 200, 300);
  const int ring = ui::new_ctrl(panel, ui::CtrlKind::kRing, "", 10, 10);
  std::string telefono;
  // Items combine table labels with suffixes such as L12 or L1. Their values run 1 to 13 in list
  // order.
  Vexa_ORB41_Etiquetas_Lista_Variables(99, 1, 9600, telefono, panel, ring, -1, 1, "", 0);
  const std::vector<std::string> expected = {
      "Voltage L12",          "Voltage L23",     "Voltage L31",     "Current L1",      "Current L2",
      "Current L3",           "Active power L1", "Active power L2", "Active power L3", "Total active power",
      "Total reactive power", "Total cosine",    "Frequency"};
  int n = 0;
  ASSERT_EQ(ui::get_num_list_items(panel, ring, n), 0);
  ASSERT_EQ(n, 13);
  for (int i = 0; i < n; ++i) {
    std::string label;
    int value = 0;
    ui::get_label_from_index(panel, ring, i, label);
    ui::get_value_from_index(panel, ring, i, value);
    EXPECT_EQ(label, expected[static_cast<std::size_t>(i)]);
    EXPECT_EQ(value, i + 1);
  }

  // 32 two-byte characters: the 63rd byte is the first half of the last.
  std::string largo;
  // 32 copies of a two-byte character make 64 bytes. Cutting at 63 would split the last character,
  // so the label is cut to 62.
  for (int i = 0; i < 32; ++i) largo += "\xC3\xA9";
  t[12] = largo;
  Vexa_Establecer_Etiquetas(t);
  ui::clear_list(panel, ring);
  Vexa_ORB41_Etiquetas_Lista_Variables(99, 1, 9600, telefono, panel, ring, -1, 1, "", 0);
  std::string label;
  ui::get_label_from_index(panel, ring, 0, label);
  EXPECT_EQ(label, largo.substr(0, 62));
  ui::discard_panel(panel);
}

}  // namespace
