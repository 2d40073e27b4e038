/*
 * Tests the plat::serial port layer against a pseudo-terminal pair rather than real hardware. Each
 * fixture test maps kCom onto one end of the pair and opens it, while FarEnd holds the other end
 * and plays the device. Other tests need no line: they check COM-number-to-device mapping through
 * the registry store and the error codes for closed, invalid or missing ports. Mapping a COM
 * number must come before serial::open, and a closed port accepts close again without error.
 */
#include "platform/serial.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/registry.h"
#include "platform/settings.h"
#include "tests/support/pty_pair.h"
#include "tests/support/within.h"

namespace serial = plat::serial;

namespace {

// COM number the fixture maps onto the pseudo-terminal; AnotherOpenOfTheSameDeviceIsRefused also
// maps kCom + 1 onto the same device.
constexpr int kCom = 3;

// The far end of the line, opened raw by the test.
class FarEnd {
 public:
  // O_NOCTTY keeps the pseudo-terminal from becoming the test process's controlling terminal; on
  // failure fd_ is -1, which ok() reports.
  explicit FarEnd(const std::string& path) : fd_(::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC)) {}
  ~FarEnd() {
    if (fd_ >= 0) ::close(fd_);
  }
  FarEnd(const FarEnd&) = delete;
  FarEnd& operator=(const FarEnd&) = delete;

  bool ok() const { return fd_ >= 0; }
  void send(const std::string& bytes) {
    // ASSERT_EQ in a void helper ends only this call, not the test, but a short write still fails
    // the test.
    ASSERT_EQ(::write(fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // Returns fewer than n bytes when a poll waits 5 s with nothing, or a read hits an error or end
  // of file, so a missing reply shows up as a mismatch instead of a hang; each read asks only for
  // what is still missing, so the result never exceeds n.
  std::string receive(std::size_t n) {
    std::string out;
    while (out.size() < n) {
      pollfd pfd {fd_, POLLIN, 0};
      if (::poll(&pfd, 1, 5000) <= 0) break;
      char buf[256];
      const ssize_t r = ::read(fd_, buf, std::min(sizeof buf, n - out.size()));
      if (r <= 0) break;
      out.append(buf, static_cast<std::size_t>(r));
    }
    return out;
  }

 private:
  int fd_;
};

class SerialLine : public ::testing::Test {
 protected:
  void SetUp() override {
    // The mapping is set before serial::open so that kCom resolves to the pseudo-terminal.
    pair_.map_com(kCom);
    far_ = std::make_unique<FarEnd>(pair_.peer_end());
    ASSERT_TRUE(far_->ok());
    ASSERT_EQ(serial::open(kCom, 9600, serial::kParityNone, 8, 1), serial::kOk);
  }
  // Tests that already closed the port are fine here, since closing a closed port returns kOk.
  void TearDown() override { serial::close(kCom); }

  // Waits until the driver holds `n` received bytes (or a few seconds pass).
  int wait_in_queue(int n) {
    int have = 0;
    // The assignment inside the predicate keeps the last count seen, so the caller learns how many
    // bytes did arrive even when fewer than n came in time.
    orbtest::within(2.5, [&] { return (have = serial::in_queue_length(kCom)) >= n; });
    return have;
  }

  orbtest::PtyPair pair_;
  std::unique_ptr<FarEnd> far_;
};

TEST_F(SerialLine, BytesCrossTheLineBothWays) {
  ASSERT_EQ(serial::write_text(kCom, std::string("AT\r", 3)), 3);
  EXPECT_EQ(far_->receive(3), "AT\r");

  // The payload holds 0x04 and 0x00, so plain read must pass both through instead of stopping at
  // them.
  far_->send(std::string("\x01\x04\x02\x00\x07", 5));
  ASSERT_EQ(serial::set_timeout(kCom, 2.0), serial::kOk);
  std::uint8_t buf[8] = {};
  ASSERT_EQ(serial::read(kCom, buf, 5), 5);
  EXPECT_EQ(buf[0], 0x01);
  EXPECT_EQ(buf[4], 0x07);
}

TEST_F(SerialLine, ATimeOutReturnsWhatCameSoFar) {
  far_->send("ab");
  ASSERT_EQ(serial::set_timeout(kCom, 0.3), serial::kOk);
  char buf[8] = {};
  EXPECT_EQ(serial::read(kCom, buf, 5), 2);
  EXPECT_EQ(std::string(buf, 2), "ab");
  // Nothing more comes.
  EXPECT_EQ(serial::read(kCom, buf, 1), 0);
}

TEST_F(SerialLine, ReadUntilStopsAtTheTerminatorAndLeavesTheRest) {
  far_->send(
      std::string("\x02"
                  "12345\x04"
                  "xy",
                  9));
  // Waiting for all 9 bytes first means read_until finds the terminator and the tail already
  // queued, so the leftover count checked below is not racing the line.
  ASSERT_EQ(wait_in_queue(9), 9);
  char buf[16] = {};
  // Of the 9 bytes, 6 come back (0x02 and "12345"); the terminator is consumed but not stored,
  // leaving 9 - 6 - 1 = 2 bytes ("xy") queued.
  ASSERT_EQ(serial::read_until(kCom, buf, sizeof buf, 0x04), 6);
  EXPECT_EQ(std::string(buf, 6),
            "\x02"
            "12345");
  EXPECT_EQ(serial::in_queue_length(kCom), 2);
}

TEST_F(SerialLine, FlushDropsWhatWaitsInTheInputQueue) {
  far_->send("OK\r\n");
  ASSERT_EQ(wait_in_queue(4), 4);
  EXPECT_EQ(serial::flush_input(kCom), serial::kOk);
  EXPECT_EQ(serial::in_queue_length(kCom), 0);
  EXPECT_EQ(serial::flush_output(kCom), serial::kOk);
}

TEST_F(SerialLine, ThePortCanBeClosedAndOpenedAgainBetweenRequests) {
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(serial::close(kCom), serial::kOk);
    EXPECT_FALSE(serial::is_open(kCom));
    // The first pass closes the fixture's 9600 open; each reopen at 19200 must carry a byte again.
    ASSERT_EQ(serial::open(kCom, 19200, serial::kParityNone, 8, 1), serial::kOk);
    ASSERT_EQ(serial::write_text(kCom, "x"), 1);
    EXPECT_EQ(far_->receive(1), "x");
  }
}

TEST_F(SerialLine, EveryRateTheProgramsUseIsAccepted) {
  for (int rate : {300, 600, 1200, 2400, 4800, 9600, 14400, 19200, 28800, 38400, 56000, 57600, 115200}) {
    // The fixture already opened kCom, so each call opens an open port and must still return kOk.
    EXPECT_EQ(serial::open(kCom, rate, serial::kParityNone, 8, 1), serial::kOk) << rate;
  }
  // Parity codes 0, 1 and 2 are accepted; 3 is rejected in CallsOnPortsThatAreNotOpenFailQuietly.
  for (auto [parity, data, stop] : {std::tuple {1, 7, 1}, {2, 8, 2}, {0, 5, 1}}) {
    EXPECT_EQ(serial::open(kCom, 9600, parity, data, stop), serial::kOk) << parity << data << stop;
  }
}

TEST_F(SerialLine, AnotherOpenOfTheSameDeviceIsRefused) {
  pair_.map_com(kCom + 1);
  // kCom + 1 names the same device that kCom holds, so the open is refused until kCom closes.
  EXPECT_EQ(serial::open(kCom + 1, 9600, serial::kParityNone, 8, 1), serial::kInUse);
  serial::close(kCom);
  EXPECT_EQ(serial::open(kCom + 1, 9600, serial::kParityNone, 8, 1), serial::kOk);
  serial::close(kCom + 1);
}

TEST(Serial, ComNumbersMapToDevices) {
  // An unmapped COM n maps to /dev/ttyS(n-1): 1 gives ttyS0, 16 gives ttyS15.
  EXPECT_EQ(serial::com_device(1), "/dev/ttyS0");
  EXPECT_EQ(serial::com_device(16), "/dev/ttyS15");
  ASSERT_EQ(serial::map_com(2, "/dev/ttyUSB0"), serial::kOk);
  EXPECT_EQ(serial::com_device(2), "/dev/ttyUSB0");
  EXPECT_EQ(serial::com_device(3), "/dev/ttyS2");
}

// The map is not read on every open, but a change of the store while the
// program runs, by hand or by another program, maps the next open.
TEST(Serial, AMapChangedWhileRunningAppliesToTheNextOpen) {
  ASSERT_EQ(serial::map_com(2, "/dev/ttyUSB0"), serial::kOk);
  ASSERT_EQ(serial::com_device(2), "/dev/ttyUSB0");
  const std::string store = plat::registry::store_path();
  std::ifstream in(store, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  // The store file is edited directly, not through map_com, so the next com_device must read the
  // changed store.
  text.replace(text.find("ttyUSB0"), 7, "ttyUSB7");
  std::ofstream(store, std::ios::binary | std::ios::trunc) << text;
  EXPECT_EQ(serial::com_device(2), "/dev/ttyUSB7");
  ASSERT_EQ(plat::registry::delete_value(plat::kPlatformKey, "COM2"), plat::registry::kOk);
  // With the COM2 value deleted, the default rule applies again: 2 gives /dev/ttyS1.
  EXPECT_EQ(serial::com_device(2), "/dev/ttyS1");
}

TEST(Serial, AMissingDeviceFailsAfterItsTries) {
  ASSERT_EQ(serial::map_com(5, "/nonexistent/ttyX"), serial::kOk);
  EXPECT_EQ(serial::open_with_retries(5, 9600, 0, 8, 1, 512, 512, 3, 0.01), serial::kCannotOpen);
  // The error text must name the device path that failed.
  EXPECT_NE(serial::last_error_text().find("/nonexistent/ttyX"), std::string::npos);
  EXPECT_FALSE(serial::is_open(5));
}

TEST(Serial, CallsOnPortsThatAreNotOpenFailQuietly) {
  EXPECT_EQ(serial::close(9), serial::kOk);
  char buf[4];
  EXPECT_EQ(serial::read(9, buf, 4), serial::kNotOpen);
  EXPECT_EQ(serial::write(9, buf, 4), serial::kNotOpen);
  EXPECT_EQ(serial::in_queue_length(9), serial::kNotOpen);
  EXPECT_EQ(serial::set_timeout(9, 1.0), serial::kNotOpen);
  EXPECT_EQ(serial::open(0, 9600, 0, 8, 1), serial::kInvalidPort);
  // COM 99 passes the range check and fails only at the device, while kMaxCom + 1 fails the range
  // check, so kMaxCom is at least 99.
  EXPECT_EQ(serial::open(99, 9600, 0, 8, 1), serial::kCannotOpen);  // /dev/ttyS98 does not exist
  EXPECT_EQ(serial::open(serial::kMaxCom + 1, 9600, 0, 8, 1), serial::kInvalidPort);
  EXPECT_EQ(serial::open(1, 9600, 0, 9, 1), serial::kInvalidSettings);
  EXPECT_EQ(serial::open(1, 9600, 3, 8, 1), serial::kInvalidSettings);
}

TEST(Serial, ALineWhoseFarEndIsGoneEndsAReadAtOnce) {
  auto pair = std::make_unique<orbtest::PtyPair>();
  pair->map_com(kCom);
  ASSERT_EQ(serial::open(kCom, 9600, 0, 8, 1), serial::kOk);
  ASSERT_EQ(serial::set_timeout(kCom, 30.0), serial::kOk);
  // The port stays open on a pseudo-terminal whose far side is gone; with a 30 s time-out, a read
  // that waited it out would stall the test, and only 0 or a negative code is accepted.
  pair.reset();  // socat and its pseudo-terminals go away
  char buf[4];
  EXPECT_LE(serial::read(kCom, buf, 4), 0);
  serial::close(kCom);
}

}  // namespace
