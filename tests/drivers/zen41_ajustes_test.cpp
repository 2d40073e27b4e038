// The ZEN41's identity, speed, serial number and settings, against the
// generic Modbus peer on a pseudo-terminal and over TCP: what each read
// decodes, what each write sends, and what a failure leaves.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "drivers/zen41.h"
#include "tests/support/modbus_peer.h"
#include "tests/support/peer_on_each_line.h"

namespace {

using orbtest::ModbusPeer;
using Table = ModbusPeer::Table;
using Regs = std::vector<std::uint16_t>;

constexpr unsigned char kUnidad = 7;
constexpr unsigned char kVacio = 8;  // answers every read with an exception
constexpr unsigned char kNadie = 9;

class Zen41Settings : public orbtest::PeerOnEachLine {
 protected:
  void SetUp() override {
    PeerOnEachLine::SetUp();
    const struct {
      int address;
      Regs values;
    } store[] = {
        {1000, {0x0005, 0x0300, 0x0000}},
        {1100, {0xFFFF, 0xFFFE, 0x0064, 0xFF9C, 0x85AB, 0x1234}},
        {1150, {0x0001, 0x86A0, 0xFFFF, 0xFFFB, 0xFFF6, 0x0700}},
        {1200, {0x0000, 0x0002, 0x0000, 0x0003, 0x0004, 0xF000}},
        {1250, {0xFFFF, 0x000F}},
        {10000, {0xFFFF, 0xFFFF}},
        {10005, {0x0000, 0x04D2}},
    };
    for (const auto& s : store) {
      peer_.set(kUnidad, Table::kInput, s.address, s.values);
      peer_.set(kUnidad, Table::kHolding, s.address, Regs(s.values.size(), 0));
    }
    peer_.set(kVacio, Table::kInput, 0, {0});
  }

  struct Sent {
    int function;
    int address;
    int count;
    Regs values;
  };
  void expect_sent(const std::vector<Sent>& sent) {
    const auto served = peer_.requests();
    ASSERT_EQ(served.size(), sent.size());
    for (std::size_t i = 0; i < sent.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(served[i].unit, kUnidad);
      EXPECT_EQ(served[i].function, sent[i].function);
      EXPECT_EQ(served[i].address, sent[i].address);
      EXPECT_EQ(served[i].count, sent[i].count);
      if (sent[i].function == 16) {
        EXPECT_EQ(served[i].values, sent[i].values);
      }
    }
  }
};

// The reads: identity the low byte of 1000, speed the high byte of 1001;
// the four functions with a base by reference leave 0 in it.
TEST_P(Zen41Settings, IdentityAndSpeedReadsZeroTheCallersBase) {
  int base = -1;
  unsigned char id = 0;
  ASSERT_EQ(Vexa_ZEN41_LeerIdentidad(com_, kUnidad, id, vel_, tel_, base, 0, host_, tport_), 0);
  EXPECT_EQ(id, 5);
  EXPECT_EQ(base, 0);
  base = 300;
  int codigo = 0;
  ASSERT_EQ(Vexa_ZEN41_LeerVelocidad(com_, kUnidad, codigo, vel_, tel_, base, 0, host_, tport_), 0);
  EXPECT_EQ(codigo, 3);
  EXPECT_EQ(base, 0);
  expect_sent({{4, 1000, 3, {}}, {4, 1000, 3, {}}});

  peer_.set(kUnidad, Table::kInput, 1001, {0x8000});
  ASSERT_EQ(Vexa_ZEN41_LeerVelocidad(com_, kUnidad, codigo, vel_, tel_, base, 0, host_, tport_), 0);
  EXPECT_EQ(codigo, -128);
}

// The read-modify-writes send back what they read with one byte replaced.
TEST_P(Zen41Settings, ReadModifyWritesChangeOneByte) {
  const struct {
    const char* caso;
    std::function<int(int&)> call;
    std::vector<Sent> sent;
  } cases[] = {
      {"speed 4",
       [this](int& base) { return Vexa_ZEN41_EscribirVelocidad(com_, kUnidad, 4, vel_, tel_, base, 0, host_, tport_); },
       {{4, 1000, 3, {}}, {16, 1000, 3, {0x0005, 0x0400, 0x0000}}}},
      {"identity 0x2A",
       [this](int& base) {
         return Vexa_ZEN41_EscribirIdentidad(com_, kUnidad, 0x2A, vel_, tel_, base, 0, host_, tport_);
       },
       {{4, 1000, 3, {}}, {16, 1000, 3, {0x002A, 0x0300, 0x0000}}}},
      {"transformer 1234.9, -1.5, 7.9",
       [this](int&) {
         return Vexa_ZEN41_EscribirTenCorr(com_, kUnidad, 1234.9F, -1.5F, 7.9F, 99, vel_, tel_, -1, 0, host_, tport_);
       },
       {{4, 1100, 6, {}}, {16, 1100, 6, {0x0000, 0x04D2, 0xFFFF, 0x0007, 0x85AB, 0x1234}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caso);
    peer_.clear_requests();
    int base = -1;
    ASSERT_EQ(c.call(base), 0);
    // Only the writers of 1000 take the base by reference (and zero it).
    EXPECT_EQ(base, c.sent[0].address == 1000 ? 0 : -1);
    expect_sent(c.sent);
  }
}

// The serial number: 10000 plus the base as given, unsigned, in a field of
// ten without decimals.
TEST_P(Zen41Settings, SerialNumberIsUnsignedInTenColumns) {
  std::string texto = "old";
  ASSERT_EQ(Vexa_ZEN41_LeerNumeroSerie(com_, kUnidad, texto, vel_, tel_, 0, 0, host_, tport_), 0);
  EXPECT_EQ(texto, "4294967295");
  ASSERT_EQ(Vexa_ZEN41_LeerNumeroSerie(com_, kUnidad, texto, vel_, tel_, 5, 0, host_, tport_), 0);
  EXPECT_EQ(texto, "      1234");
  expect_sent({{4, 10000, 2, {}}, {4, 10005, 2, {}}});
}

// The transformer, alarm and demand settings decode signed fields; the
// writers send them truncated, high byte first.
TEST_P(Zen41Settings, SettingsDecodeAndEncodeSignedFields) {
  float a = 0, b = 0, c = 0;
  int d = 0;
  ASSERT_EQ(Vexa_ZEN41_LeerTenCorr(com_, kUnidad, a, b, c, d, vel_, tel_, -1, 0, host_, tport_), 0);
  EXPECT_EQ(a, -2.0F);
  EXPECT_EQ(b, 100.0F);
  EXPECT_EQ(c, -100.0F);
  EXPECT_EQ(d, -123);

  const struct {
    int alarma;
    int address;
    float a, b;
    int c, d;
  } alarms[] = {{1, 1150, 100000, -5, -10, 7}, {2, 1200, 2, 3, 4, -16}, {0, 1200, 2, 3, 4, -16}};
  for (const auto& al : alarms) {
    SCOPED_TRACE(al.alarma);
    peer_.clear_requests();
    int ci = 0;
    ASSERT_EQ(
        Vexa_ZEN41_Leer_Configuracion_alarma(com_, kUnidad, al.alarma, a, b, ci, d, vel_, tel_, 0, 0, host_, tport_),
        0);
    EXPECT_EQ(a, al.a);
    EXPECT_EQ(b, al.b);
    EXPECT_EQ(ci, al.c);
    EXPECT_EQ(d, al.d);
    expect_sent({{4, al.address, 6, {}}});
  }

  int x = 0, y = 0;
  ASSERT_EQ(Vexa_ZEN41_Leer_Config_Max_demanda(com_, kUnidad, x, y, vel_, tel_, 0, 0, host_, tport_), 0);
  EXPECT_EQ(x, -1);
  EXPECT_EQ(y, 15);

  peer_.clear_requests();
  ASSERT_EQ(Vexa_ZEN41_Escribir_Configuracion_alarma(com_, kUnidad, 1, -5.7F, 100000.2F, 0xABCD, 0x12, vel_, tel_, 0, 0,
                                                     host_, tport_),
            0);
  ASSERT_EQ(
      Vexa_ZEN41_Escribir_Configuracion_alarma(com_, kUnidad, 3, 1.0F, 2.0F, 3, 4, vel_, tel_, 0, 0, host_, tport_), 0);
  ASSERT_EQ(Vexa_ZEN41_Escribir_Config_Max_demanda(com_, kUnidad, 15, 0xFFFF, vel_, tel_, 0, 0, host_, tport_), 0);
  expect_sent({{16, 1150, 6, {0xFFFF, 0xFFFB, 0x0001, 0x86A0, 0xABCD, 0x1200}},
               {16, 1200, 6, {0x0000, 0x0001, 0x0000, 0x0002, 0x0003, 0x0400}},
               {16, 1250, 2, {0x000F, 0xFFFF}}});
}

// Silence or an exception: -1, outputs as they were, a writer that could
// not read sends nothing, and the base by reference is 0 all the same.
TEST_P(Zen41Settings, AFailureLeavesOutputsAndWritesNothing) {
  plat::sys::set_io_time_scale(0.05);
  for (const unsigned char unit : {kNadie, kVacio}) {
    SCOPED_TRACE(int {unit});
    peer_.clear_requests();
    int base = -1;
    unsigned char id = 99;
    EXPECT_EQ(Vexa_ZEN41_LeerIdentidad(com_, unit, id, vel_, tel_, base, 0, host_, tport_), -1);
    EXPECT_EQ(id, 99);
    EXPECT_EQ(base, 0);
    base = -1;
    EXPECT_EQ(Vexa_ZEN41_EscribirVelocidad(com_, unit, 4, vel_, tel_, base, 0, host_, tport_), -1);
    EXPECT_EQ(base, 0);
    EXPECT_EQ(Vexa_ZEN41_EscribirTenCorr(com_, unit, 1, 2, 3, 4, vel_, tel_, 0, 0, host_, tport_), -1);
    std::string texto = "old";
    EXPECT_EQ(Vexa_ZEN41_LeerNumeroSerie(com_, unit, texto, vel_, tel_, 0, 0, host_, tport_), -1);
    EXPECT_EQ(texto, "old");
    float a = 1, b = 2, c = 3;
    int d = 4;
    EXPECT_EQ(Vexa_ZEN41_LeerTenCorr(com_, unit, a, b, c, d, vel_, tel_, 0, 0, host_, tport_), -1);
    EXPECT_EQ(Vexa_ZEN41_Leer_Configuracion_alarma(com_, unit, 1, a, b, d, d, vel_, tel_, 0, 0, host_, tport_), -1);
    EXPECT_EQ(a + b + c, 6.0F);
    EXPECT_EQ(d, 4);
    EXPECT_EQ(Vexa_ZEN41_Leer_Config_Max_demanda(com_, unit, d, d, vel_, tel_, 0, 0, host_, tport_), -1);
    EXPECT_EQ(d, 4);
    for (const auto& r : peer_.requests()) EXPECT_NE(r.function, 16);
  }
}

ORB41_ON_EACH_LINE(Zen41Settings);

}  // namespace
