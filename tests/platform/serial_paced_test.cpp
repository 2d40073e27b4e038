// Reading a long answer up to its terminator: the port's time-out is the
// longest pause between two bytes, and a limit bounds the whole.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/serial.h"
#include "tests/support/pty_pair.h"

namespace serial = plat::serial;

namespace {

constexpr int kCom = 4;

// Pieces written to the far end of the line, each after its pause.
struct Piece {
  double pause_s;
  std::string bytes;
};

TEST(SerialPaced, ReadsUpToTheTerminatorWithAPauseLimitAndAWholeLimit) {
  // Two bytes every 0.1 s, the terminator after 20.
  std::vector<Piece> steady = {{0, "ab"}};
  for (const char* p : {"cd", "ef", "gh", "ij", "kl", "mn", "op", "qr", "st\x04uv"}) steady.push_back({0.1, p});
  const struct {
    const char* caso;
    std::vector<Piece> pieces;
    int max;
    double limit_s;
    std::string read;  // empty: a part of the text, cut by the limit
  } casos[] = {
      // 0.9 s in all, three times the time-out, but never 0.3 s without a byte
      {"slow but steady", steady, 100, 5.0, "abcdefghijklmnopqrst"},
      {"a pause longer than the time-out", {{0, "ab"}, {0.1, "cd"}, {0.8, "ef\x04"}}, 100, 5.0, "abcd"},
      // the limit comes half-way: what came so far, however much that is
      {"the whole limit", steady, 100, 0.45, ""},
      {"at most max bytes", {{0, "abcdef\x04"}}, 4, 5.0, "abcd"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    orbtest::PtyPair pair;
    pair.map_com(kCom);
    ASSERT_EQ(serial::open(kCom, 9600, serial::kParityNone, 8, 1), serial::kOk);
    ASSERT_EQ(serial::set_timeout(kCom, 0.3), serial::kOk);
    const int far = ::open(pair.peer_end().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(far, 0);
    std::thread writer([&c, far] {
      for (const Piece& p : c.pieces) {
        std::this_thread::sleep_for(std::chrono::duration<double>(p.pause_s));
        if (::write(far, p.bytes.data(), p.bytes.size()) < 0) return;
      }
    });
    std::string buf(200, '\0');
    const int n = serial::read_until_paced(kCom, buf.data(), c.max, 0x04, c.limit_s);
    writer.join();
    ::close(far);
    serial::close(kCom);
    ASSERT_GE(n, 0);
    const std::string read = buf.substr(0, static_cast<std::size_t>(n));
    if (c.read.empty()) {
      EXPECT_GE(read.size(), 2u);
      EXPECT_LT(read.size(), 18u);
      EXPECT_EQ(read, std::string("abcdefghijklmnopqrst").substr(0, read.size()));
    } else {
      EXPECT_EQ(read, c.read);
    }
  }
}

TEST(SerialPaced, AClosedPortIsAnError) {
  char buf[4];
  EXPECT_EQ(serial::read_until_paced(kCom, buf, 4, 0x04, 1.0), serial::kNotOpen);
}

}  // namespace
