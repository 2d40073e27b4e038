// The Modbus register layer: its decoding, the base and the address sum.
#include "drivers/modbus.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "drivers/orb41_ajustes.h"
#include "platform/sys.h"
#include "tests/drivers/orb41_calls.h"
#include "tests/support/modem_sim.h"
#include "tests/support/orb41_link.h"
#include "vexa/modem.h"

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
  // Half the time-out late, still a quarter of a second of real time before
  // the listening ends: one answer a loaded machine delays past it would
  // leave the line in doubt and fail the last read.
  constexpr double kScale = 0.4;
  plat::sys::set_io_time_scale(kScale);
  meter_.set({{"BASE", 0}});
  meter_.raw(60, {0x1010});
  meter_.set_answer_delay(1.5 * 0.5 * kScale);  // the time-out at 19200, and half again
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

// A meter that answers every request late by the same delay, as on a slow
// radio or GSM link, on a direct line and through a modem. Whatever the
// delay, a read returns its own register or fails, and a write whose base
// is read first goes to the register it names or fails. Answers that come
// within the listening a send allows beyond its time-out (up to 2 s more)
// are taken at the first send. Beyond the retry's time-out a read fails, or
// at most takes the late answer of an earlier send of the very same read
// (its own registers); the writes, whose base read never gets its answer in
// time, all fail. The delays are those of a 9600-baud line with its 1 s
// time-out (2 s through the modem), scaled down with the time-outs; the
// direct line's less, so that the delay nearest its listening stays as far
// from its end in real time as the modem's (a quarter of a second): one
// answer that a loaded machine makes later than that leaves the line in
// doubt, and a few calls fail.
struct Late {
  orbtest::Line line;  // kSerial: the direct line; kTcp: here, the meter behind a modem
  double late_s;
  bool read;           // the reads get their own answers (else they fail)
  double stall_s = 0;  // how long the meter once stands still
};
void PrintTo(const Late& l, std::ostream* os) {
  *os << (l.line == orbtest::Line::kSerial ? "direct " : "modem ") << l.late_s;
}

class LateMeter : public orbtest::Orb41Link, public ::testing::WithParamInterface<Late> {
 protected:
  static double scale() { return GetParam().line == orbtest::Line::kSerial ? 0.5 : 0.25; }
  static constexpr int kBase = 1000;
  static constexpr int kWriteRegister = 204;

  void SetUp() override {
    Orb41Link::SetUp();
    plat::sys::set_io_time_scale(scale());
    if (GetParam().line == orbtest::Line::kSerial) {
      open_meter(orbtest::Line::kSerial);
    } else {
      meter_.start_tcp();
      modem_ = std::make_unique<orbtest::ModemSim>();
      modem_->map_com(kCom);
      modem_->set_meter_port(meter_.tcp_port());
      tel_ = "123";
      // The dial's one-second waits take no time; the modem answers within
      // the real slice.
      plat::sys::clock_set_manual(true);
      plat::sys::clock_set_real_slice(0.1);
    }
    meter_.set({{"BASE", kBase}});
    for (int i = 0; i < kRegisters; ++i) meter_.raw(300 + 2 * i, {value(i)});
  }
  void TearDown() override {
    Vexa_Colgar_Modem();
    Orb41Link::TearDown();
  }

  static constexpr int kRegisters = 4;
  static std::uint16_t value(int i) { return static_cast<std::uint16_t>(0x2000 + 0x111 * i); }

  enum Read { kOwn, kFailed, kWrong };
  // Reads register i; a wrong value fails the test.
  Read read(int i) {
    int v = 0;
    int base = kBase;
    if (Vexa_MODBUS_Leer_2_WORD_como_1(com_, kId, v, 300 + 2 * i, vel_, tel_, base, 0, host_, tport_) != 0) {
      return kFailed;
    }
    EXPECT_EQ(v, value(i)) << "register " << i << " got another request's answer";
    return v == value(i) ? kOwn : kWrong;
  }

  std::unique_ptr<orbtest::ModemSim> modem_;
};

TEST_P(LateMeter, NoAnswerIsTakenForAnotherRequests) {
  meter_.set_answer_delay(GetParam().late_s * scale());
  std::array<int, 3> reads {};
  // Reads, then rounds of a read and a write that reads the base first.
  for (int i = 0; i < kRegisters; ++i) ++reads[read(i)];
  int writes_ok = 0;
  for (int round = 0; round < kRegisters; ++round) {
    ++reads[read(round)];
    const int reply =
        Vexa_MODBUS_Escribir_2_WORD_como_1(com_, kId, 7 + round, kWriteRegister, vel_, tel_, -1, 0, host_, tport_);
    writes_ok += reply == 0 ? 1 : 0;
  }
  int wrong_writes = 0;
  for (const auto& rq : meter_.requests()) {
    if (rq.function == 0x10 && rq.address != kBase + kWriteRegister) ++wrong_writes;
  }
  EXPECT_EQ(wrong_writes, 0);
  EXPECT_EQ(reads[kWrong], 0);
  if (GetParam().read) {
    EXPECT_EQ(reads[kOwn], 2 * kRegisters);
  }
  EXPECT_EQ(writes_ok, GetParam().read ? kRegisters : 0);
  std::printf(
      "late %.1f s, %s: reads own %d / wrong %d / failed %d; writes succeeded %d of %d, frames to another "
      "register %d\n",
      GetParam().late_s, GetParam().line == orbtest::Line::kSerial ? "direct line" : "modem", reads[kOwn],
      reads[kWrong], reads[kFailed], writes_ok, kRegisters, wrong_writes);
}

INSTANTIATE_TEST_SUITE_P(Delays, LateMeter, ::testing::ValuesIn([] {
                           // Within the time-out and the listening (3 s direct, 4 s through
                           // the modem), or beyond what the retry may still catch (4 s and
                           // 6 s).
                           return std::vector<Late> {
                               {orbtest::Line::kSerial, 1.2, true},   {orbtest::Line::kSerial, 2.1, true},
                               {orbtest::Line::kSerial, 2.5, true},   {orbtest::Line::kSerial, 4.5, false},
                               {orbtest::Line::kSerial, 10.0, false}, {orbtest::Line::kTcp, 1.2, true},
                               {orbtest::Line::kTcp, 2.1, true},      {orbtest::Line::kTcp, 3.0, true},
                               {orbtest::Line::kTcp, 6.5, false},     {orbtest::Line::kTcp, 10.0, false}};
                         }()),
                         [](const auto& p) {
                           return std::string(p.param.line == orbtest::Line::kSerial ? "Direct" : "Modem") + "Late" +
                                  std::to_string(static_cast<int>(p.param.late_s * 10)) + "ds";
                         });

// The meter 2.5 s late on the direct line stands still once, as a stalled
// link does, while a read's request comes: its answer comes that much later,
// within the read's retry, past the read, or well into the next call. The
// line comes back at once: at most the stalled read and the call after it
// fail, every later call gets its own answer, and none takes another
// request's.
class StalledMeter : public LateMeter {
 protected:
  // A call's letter: P its own answer, F failed, W another request's.
  static char letter(Read r) { return r == kOwn ? 'P' : r == kFailed ? 'F' : 'W'; }
};

TEST_P(StalledMeter, TheCallsAfterOneStalledAnswerGetTheirOwn) {
  meter_.set_answer_delay(GetParam().late_s * scale());
  ASSERT_EQ(read(0), kOwn);
  const pid_t pid = meter_.pid();
  ASSERT_EQ(::kill(pid, SIGSTOP), 0);
  std::thread resume([pid, stall = GetParam().stall_s * scale()] {
    std::this_thread::sleep_for(std::chrono::duration<double>(stall));
    ::kill(pid, SIGCONT);
  });
  std::string calls(1, letter(read(1)));
  resume.join();
  for (int round = 0; round < kRegisters; ++round) {
    calls += letter(read(round));
    const int reply =
        Vexa_MODBUS_Escribir_2_WORD_como_1(com_, kId, 7 + round, kWriteRegister, vel_, tel_, -1, 0, host_, tport_);
    calls += reply == 0 ? 'P' : 'F';
  }
  for (const auto& rq : meter_.requests()) {
    if (rq.function == 0x10) {
      EXPECT_EQ(rq.address, kBase + kWriteRegister);
    }
  }
  EXPECT_EQ(calls.find('W'), std::string::npos) << calls;
  EXPECT_EQ(calls.substr(2), std::string(calls.size() - 2, 'P')) << calls;
  std::size_t run = 0;
  std::size_t longest = 0;
  for (const char c : calls) longest = std::max(longest, run = c == 'F' ? run + 1 : 0);
  std::printf("stalled %.1f s: calls %s, longest run of failures %zu\n", GetParam().stall_s, calls.c_str(), longest);
}

INSTANTIATE_TEST_SUITE_P(Stalls, StalledMeter,
                         ::testing::Values(Late {orbtest::Line::kSerial, 2.5, true, 1.0},
                                           Late {orbtest::Line::kSerial, 2.5, true, 2.5},
                                           Late {orbtest::Line::kSerial, 2.5, true, 6.0}),
                         [](const auto& p) {
                           return "Stall" + std::to_string(static_cast<int>(p.param.stall_s * 10)) + "ds";
                         });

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
