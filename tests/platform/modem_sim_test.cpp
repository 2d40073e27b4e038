// The simulated modem, driven as the program drives a modem: through the
// project's serial ports on the device the simulator publishes.
#include "tests/support/modem_sim.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/serial.h"
#include "tests/support/modbus_peer.h"
#include "tests/support/scripted_meter.h"
#include "tests/support/within.h"

namespace serial = plat::serial;

namespace {

using orbtest::ModbusPeer;
using testing::ElementsAre;
using testing::IsEmpty;

constexpr int kCom = 5;
// Long enough for any answer on a loaded machine; reads return as soon as
// the expected bytes are in.
constexpr double kAnswerTimeout = 5.0;
// How long a command is given to stay unanswered.
constexpr double kSilenceTimeout = 0.5;
const std::string kOk = "\r\nOK\r\n";

// Unit, PDU and CRC, low byte first.
std::string rtu(int unit, const std::vector<std::uint8_t>& pdu) {
  std::string frame(1, static_cast<char>(unit));
  for (const std::uint8_t b : pdu) frame.push_back(static_cast<char>(b));
  const std::uint16_t crc =
      orbtest::ScriptedMeter::crc16(reinterpret_cast<const std::uint8_t*>(frame.data()), frame.size());
  frame.push_back(static_cast<char>(crc & 0xFF));
  frame.push_back(static_cast<char>(crc >> 8));
  return frame;
}

class ModemSimTest : public testing::Test {
 protected:
  void SetUp() override {
    sim_.map_com(kCom);
    open_port();
  }
  void TearDown() override { serial::close(kCom); }

  void open_port() {
    ASSERT_EQ(serial::open(kCom, 9600, serial::kParityNone, 8, 1), serial::kOk) << serial::last_error_text();
  }

  // Reads up to `n` bytes: all of them unless the time-out runs out first.
  static std::string receive(std::size_t n, double timeout = kAnswerTimeout) {
    serial::set_timeout(kCom, timeout);
    std::string answer(n, '\0');
    const int got = serial::read(kCom, answer.data(), static_cast<int>(n));
    answer.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    return answer;
  }

  static std::string exchange(const std::string& sent, std::size_t expected, double timeout = kAnswerTimeout) {
    serial::set_timeout(kCom, kAnswerTimeout);
    EXPECT_EQ(serial::write_text(kCom, sent), static_cast<int>(sent.size())) << serial::last_error_text();
    return receive(expected, timeout);
  }

  // Nothing arrives within the silence time-out, and nothing is left over.
  static void expect_no_answer(const std::string& sent) {
    EXPECT_THAT(exchange(sent, 1, kSilenceTimeout), IsEmpty()) << "after " << sent;
    EXPECT_EQ(serial::in_queue_length(kCom), 0);
  }

  orbtest::ModemSim sim_;
};

TEST_F(ModemSimTest, AnswersEveryAtCommandWithOkAndLogsIt) {
  struct Case {
    std::string sent;
    std::string logged;
  };
  const std::vector<Case> cases = {
      {"ATZ0\r", "ATZ0"}, {"AT\r", "AT"},     {"ATQ0\r", "ATQ0"},
      {"ATV1\r", "ATV1"}, {"ATX4\r", "ATX4"}, {"atx4\r\n", "atx4"},  // any case; the line feed is dropped
  };
  std::vector<std::string> logged;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.logged);
    EXPECT_EQ(exchange(c.sent, kOk.size()), kOk);
    logged.push_back(c.logged);
  }
  EXPECT_EQ(sim_.commands(), logged);

  sim_.clear_commands();
  EXPECT_THAT(sim_.commands(), IsEmpty());
}

TEST_F(ModemSimTest, SilentModemAnswersNothingButLogsEachCommand) {
  sim_.set_silent(true);
  expect_no_answer("ATZ0\r");
  expect_no_answer("ATDT123\r");
  EXPECT_FALSE(sim_.connected());

  // Back on: the next answer is the first thing on the line.
  sim_.set_silent(false);
  EXPECT_EQ(exchange("AT\r", kOk.size()), kOk);
  EXPECT_THAT(sim_.commands(), ElementsAre("ATZ0", "ATDT123", "AT"));
}

TEST_F(ModemSimTest, DialIsAnsweredWithTheChosenResult) {
  struct Case {
    std::string result;
    std::string answer;
  };
  const std::vector<Case> cases = {
      {"BUSY", "\r\nBUSY\r\n"},
      {"NO ANSWER", "\r\nNO ANSWER\r\n"},
      {"NO DIALTONE", "\r\nNO DIALTONE\r\n"},
      {"NO DIAL TONE", "\r\nNO DIAL TONE\r\n"},
      {"NO CARRIER", "\r\nNO CARRIER\r\n"},
      {"ERROR", "\r\nERROR\r\n"},
      {"RING\nBUSY", "\r\nRING\r\n\r\nBUSY\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.result);
    sim_.set_dial_result(c.result);
    EXPECT_EQ(exchange("ATDT123\r", c.answer.size()), c.answer);
    EXPECT_FALSE(sim_.connected());
  }

  sim_.set_dial_result("");
  expect_no_answer("ATD123\r");
  // Still in command mode after every failed dial.
  EXPECT_EQ(exchange("AT\r", kOk.size()), kOk);
  EXPECT_EQ(sim_.commands().size(), cases.size() + 2);
}

TEST_F(ModemSimTest, SplitConnectArrivesWholeAfterTwoReads) {
  sim_.set_dial_result("CONNECT 9600", true);
  ASSERT_EQ(serial::write_text(kCom, "ATDT123\r"), 8);
  const std::string first = receive(std::string("\r\nCONNECT").size());
  const std::string second = receive(std::string(" 9600\r\n").size());
  EXPECT_EQ(first, "\r\nCONNECT");
  EXPECT_EQ(second, " 9600\r\n");
  EXPECT_TRUE(sim_.connected());
}

TEST_F(ModemSimTest, AfterConnectTheMeterAnswersThroughTheModem) {
  ModbusPeer meter;
  meter.start_tcp(true);
  meter.set(1, ModbusPeer::Table::kInput, 0, {0x1234, 0x5678});
  sim_.set_meter_port(meter.tcp_port());

  ASSERT_EQ(exchange("ATDT123\r", 16), "\r\nCONNECT 9600\r\n");
  EXPECT_TRUE(sim_.connected());

  struct Case {
    const char* name;
    std::vector<std::uint8_t> request;
    std::vector<std::uint8_t> answer;
  };
  const std::vector<Case> cases = {
      {"both registers", {0x04, 0x00, 0x00, 0x00, 0x02}, {0x04, 0x04, 0x12, 0x34, 0x56, 0x78}},
      {"second register", {0x04, 0x00, 0x01, 0x00, 0x01}, {0x04, 0x02, 0x56, 0x78}},
      {"address not set", {0x04, 0x00, 0x09, 0x00, 0x01}, {0x84, 0x02}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string answer = rtu(1, c.answer);
    EXPECT_EQ(exchange(rtu(1, c.request), answer.size()), answer);
  }
  EXPECT_EQ(meter.requests().size(), cases.size());
  // Data on line is not taken for commands.
  EXPECT_THAT(sim_.commands(), ElementsAre("ATDT123"));
}

TEST_F(ModemSimTest, ClosingThePortHangsUpAndReturnsToCommandMode) {
  ASSERT_EQ(exchange("ATDT123\r", 16), "\r\nCONNECT 9600\r\n");
  ASSERT_TRUE(sim_.connected());
  // On line without a meter: swallowed, not a command.
  expect_no_answer("AT\r");
  EXPECT_EQ(sim_.hangups(), 0);

  serial::close(kCom);
  ASSERT_TRUE(orbtest::within(10, [&] { return sim_.hangups() == 1; }));
  EXPECT_FALSE(sim_.connected());

  open_port();
  EXPECT_EQ(exchange("AT\r", kOk.size()), kOk);
  EXPECT_THAT(sim_.commands(), ElementsAre("ATDT123", "AT"));

  // Closing with no call up is no hang-up.
  serial::close(kCom);
  open_port();
  EXPECT_EQ(exchange("AT\r", kOk.size()), kOk);
  EXPECT_EQ(sim_.hangups(), 1);
}

}  // namespace
