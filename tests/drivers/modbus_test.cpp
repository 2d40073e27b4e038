// The Modbus register layer: its decoding, the base and the address sum.
#include "drivers/modbus.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "drivers/orb41_ajustes.h"
#include "platform/sys.h"
#include "tests/drivers/orb41_calls.h"
#include "tests/support/orb41_link.h"

namespace {

using orbtest::Request;

// The layer against the simulated ORB41, over both lines.
using ModbusLayer = orbtest::Orb41OnEachLine;

class SlowMeter : public orbtest::Orb41Link {
 protected:
  int base_ = 0;
};

TEST_P(ModbusLayer, Decoding) {
  const struct {
    std::vector<std::uint16_t> raw;
    int word, unsigned16, long32;
  } cases[] = {
      {{0x12F0, 0x0001}, -16, 0x12F0, 0x12F00001},
      {{0x1234, 0x86A0}, 52, 0x1234, 0x123486A0},
      {{0xFFFF, 0xFFFE}, -1, 65535, -2},
      {{0x0001, 0x86A0}, 1, 1, 100000},
  };
  for (const auto& c : cases) {
    meter_.raw(300, c.raw);
    int base = 0;
    int v = 0;
    ASSERT_EQ(Vexa_MODBUS_Leer_WORD(com_, kId, v, 300, vel_, tel_, base, 0, host_, tport_), 0);
    EXPECT_EQ(v, c.word) << c.raw[0];
    ASSERT_EQ(Vexa_MODBUS_Leer_2_WORD_como_1(com_, kId, v, 300, vel_, tel_, base, 0, host_, tport_), 0);
    EXPECT_EQ(v, c.unsigned16) << c.raw[0];
    ASSERT_EQ(Vexa_MODBUS_Leer_Long(com_, kId, v, 300, vel_, tel_, base, 0, host_, tport_), 0);
    EXPECT_EQ(v, c.long32) << c.raw[0];
  }
  // 230.5 in either word order.
  float f = 0;
  meter_.raw(87, {0x4366, 0x8000});
  ASSERT_EQ(Vexa_MODBUS_Leer_Float(com_, kId, vel_, tel_, 87, f, 0, 0, 0, host_, tport_), 0);
  EXPECT_EQ(f, 230.5f);
  ASSERT_EQ(Vexa_ORB41_LeerFrecAjuste(com_, kId, f, vel_, tel_, 0, 0, 0, host_, tport_), 0);
  EXPECT_EQ(f, 230.5f);
  meter_.raw(87, {0x8000, 0x4366});
  f = 0;
  ASSERT_EQ(Vexa_ORB41_LeerFrecAjuste(com_, kId, f, vel_, tel_, 0, 0, 1, host_, tport_), 0);
  EXPECT_EQ(f, 230.5f);
  // A base of 65535 is a base, not "unread".
  meter_.set({{"BASE", 65535}});
  int base = -1;
  ASSERT_EQ(Vexa_MODBUS_Leer_Dir_Base(com_, kId, base, vel_, tel_, 0, host_, tport_), 0);
  EXPECT_EQ(base, 65535);
}

// The base is written into absolute register 0, whatever base the meter has.
TEST_P(ModbusLayer, NewBase) {
  meter_.set({{"BASE", 1000}});
  meter_.clear_requests();
  ASSERT_EQ(Vexa_MODBUS_Escribir_Dir_Base(com_, kId, 0x10000 + 2000, vel_, tel_, 0, host_, tport_), 0);
  EXPECT_EQ(orbtest::as_requests(meter_.requests()), (std::vector<Request> {orbtest::writes(0, {2000})}));
  int base = -1;
  ASSERT_EQ(Vexa_MODBUS_Leer_Dir_Base(com_, kId, base, vel_, tel_, 0, host_, tport_), 0);
  EXPECT_EQ(base, 2000);
}

ORB41_ON_EACH_LINE(ModbusLayer);

// A meter that answers after the time-out, on a line that keeps what it
// receives: a read of the base and the write that needs it either do what
// they name or fail; an answer to an earlier read is never taken for the
// base, so a write never goes to another register.
TEST_F(SlowMeter, AWriteAfterALateAnswerReachesItsRegisterOrFails) {
  open_meter(orbtest::Line::kSerial);
  vel_ = 19200;
  plat::sys::set_io_time_scale(0.2);
  meter_.set({{"BASE", 0}});
  meter_.raw(60, {0x1010});
  meter_.set_answer_delay(0.5 * 0.2 + 0.05);  // the time-out at 19200, and a little more
  for (int i = 0; i < 6; ++i) {
    int v = 0;
    if (Vexa_MODBUS_Leer_2_WORD_como_1(com_, kId, v, 60, vel_, tel_, base_, 0, host_, tport_) == 0) {
      EXPECT_EQ(v, 0x1010);
    }
    int base = -1;
    (void)Vexa_MODBUS_Escribir_2_WORD_como_1(com_, kId, 5 + i, 204, vel_, tel_, base, 0, host_, tport_);
  }
  meter_.set_answer_delay(0);
  int base = -1;
  ASSERT_EQ(Vexa_MODBUS_Leer_Dir_Base(com_, kId, base, vel_, tel_, 0, host_, tport_), 0);
  EXPECT_EQ(base, 0);
  for (const auto& rq : meter_.requests()) {
    if (rq.function == 0x10) {
      EXPECT_EQ(rq.address, 204);
    }
  }
}

TEST(ModbusAddress, SumWrapsTo16Bits) {
  const struct {
    int registro, base;
    unsigned char alto, bajo;
  } cases[] = {{300, 65500, 0x01, 0x08}, {300, 0, 0x01, 0x2C}, {0, 65535, 0xFF, 0xFF},
               {2, 65534, 0x00, 0x00},   {87, -2, 0x00, 0x55}, {0x7FFFFFFF, 1, 0x00, 0x00}};
  for (const auto& c : cases) {
    std::array<unsigned char, 6> rq = {1, 4, 0xEE, 0xEE, 0, 1};
    Vexa_MODBUS_Convierte_direccion(c.registro, c.base, rq);
    EXPECT_EQ(rq[2], c.alto) << c.registro << " + " << c.base;
    EXPECT_EQ(rq[3], c.bajo) << c.registro << " + " << c.base;
    EXPECT_EQ(rq[0], 1);
    EXPECT_EQ(rq[4], 0);
  }
}

}  // namespace
