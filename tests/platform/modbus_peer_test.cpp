// The simulated Modbus slave, driven through real links: a pseudo-terminal
// pair with the project's serial ports, and loopback TCP with plain sockets.
#include "tests/support/modbus_peer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/serial.h"
#include "tests/support/pty_pair.h"
#include "tests/support/scripted_meter.h"
#include "tests/support/within.h"

namespace {

using orbtest::ModbusPeer;
using Bytes = std::vector<std::uint8_t>;
using Table = ModbusPeer::Table;
using testing::ElementsAre;
using testing::IsEmpty;

// Serial port number that SetUp maps to the test's end of the pty and opens, and that TearDown
// closes.
constexpr int kCom = 3;
// Long enough for any answer on a loaded machine; read() returns as soon as
// the expected bytes are in.
constexpr double kAnswerTimeout = 5.0;
// How long a request is given to stay unanswered.
constexpr double kSilenceTimeout = 0.5;

// Unit, PDU and CRC, low byte first.
Bytes rtu(int unit, const Bytes& pdu) {
  Bytes frame {static_cast<std::uint8_t>(unit)};
  frame.insert(frame.end(), pdu.begin(), pdu.end());
  // The CRC covers the unit and PDU only and is appended low byte first, unlike the big-endian
  // fields inside the PDU.
  const std::uint16_t crc = orbtest::ScriptedMeter::crc16(frame.data(), frame.size());
  frame.push_back(static_cast<std::uint8_t>(crc & 0xFF));
  frame.push_back(static_cast<std::uint8_t>(crc >> 8));
  return frame;
}

// Modbus TCP header: big-endian transaction id, protocol id 0, a length, the unit, then the PDU.
Bytes mbap(std::uint16_t transaction, int unit, const Bytes& pdu) {
  // +1 counts the unit byte: a five-byte read request gives length 6.
  const auto length = static_cast<std::uint16_t>(pdu.size() + 1);
  Bytes frame {static_cast<std::uint8_t>(transaction >> 8),
               static_cast<std::uint8_t>(transaction & 0xFF),
               0,
               0,
               static_cast<std::uint8_t>(length >> 8),
               static_cast<std::uint8_t>(length & 0xFF),
               static_cast<std::uint8_t>(unit)};
  frame.insert(frame.end(), pdu.begin(), pdu.end());
  return frame;
}

// ---------------------------------------------------------------------------
// RTU on a pseudo-terminal

class ModbusPeerRtu : public testing::Test {
 protected:
  // The peer is started on its end of the pair first; then kCom is mapped to the other end and
  // opened at the same speed, 8 data bits, no parity, one stop bit.
  void SetUp() override {
    peer_.start_serial(pair_.peer_end(), 9600);
    pair_.map_com(kCom);
    ASSERT_EQ(plat::serial::open(kCom, 9600, plat::serial::kParityNone, 8, 1), plat::serial::kOk)
        << plat::serial::last_error_text();
  }
  // Closing kCom lets the next test open the same port again.
  void TearDown() override { plat::serial::close(kCom); }

  // Sends a request and reads up to `expected` bytes of answer.
  Bytes exchange(const Bytes& request, std::size_t expected, double timeout = kAnswerTimeout) {
    // Set per call so a silence check can wait less than a normal answer.
    plat::serial::set_timeout(kCom, timeout);
    EXPECT_EQ(plat::serial::write(kCom, request.data(), static_cast<int>(request.size())),
              static_cast<int>(request.size()));
    Bytes answer(expected);
    const int n = plat::serial::read(kCom, answer.data(), static_cast<int>(expected));
    // Nothing read, or a failed read, gives an empty answer that tests can match with IsEmpty().
    answer.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return answer;
  }

  // Declared before peer_, so peer_ is destroyed first and the pty pair outlives it.
  orbtest::PtyPair pair_;
  ModbusPeer peer_;
};

// One request case: unit, request and answer PDUs, and what the peer should log for it (function,
// address, count, written values and success).
struct Case {
  const char* name;
  int unit;
  Bytes request_pdu;
  Bytes answer_pdu;
  int function;
  int address;
  int count;
  std::vector<std::uint16_t> values;
  bool ok;
};

TEST_F(ModbusPeerRtu, AnswersFromTheStoreAndLogsEachRequest) {
  peer_.set(1, Table::kInput, 0, {0x000B, 0x0016});
  peer_.set(1, Table::kHolding, 100, {0xBEEF});
  peer_.set(1, Table::kCoils, 5, {1, 0, 1});
  peer_.set(2, Table::kDiscrete, 0, {1});

  // A failed request is answered with the function code plus 0x80 and exception code 2 (illegal
  // data address): function 4 becomes 0x84. A read of addresses 1-2, where only 0-1 are set, fails
  // whole. Coils 1,0,1 from address 5 pack into one byte, 0x05, first coil in the lowest bit.
  const std::vector<Case> cases = {
      {"input registers", 1, {0x04, 0x00, 0x00, 0x00, 0x02}, {0x04, 0x04, 0x00, 0x0B, 0x00, 0x16}, 4, 0, 2, {}, true},
      {"holding register", 1, {0x03, 0x00, 0x64, 0x00, 0x01}, {0x03, 0x02, 0xBE, 0xEF}, 3, 100, 1, {}, true},
      {"coils", 1, {0x01, 0x00, 0x05, 0x00, 0x03}, {0x01, 0x01, 0x05}, 1, 5, 3, {}, true},
      {"discrete input of another unit", 2, {0x02, 0x00, 0x00, 0x00, 0x01}, {0x02, 0x01, 0x01}, 2, 0, 1, {}, true},
      {"range running past what is set", 1, {0x04, 0x00, 0x01, 0x00, 0x02}, {0x84, 0x02}, 4, 1, 2, {}, false},
      {"table with nothing set", 1, {0x03, 0x00, 0x00, 0x00, 0x01}, {0x83, 0x02}, 3, 0, 1, {}, false},
      {"write to an address not set", 1, {0x06, 0x00, 0x07, 0x00, 0x09}, {0x86, 0x02}, 6, 7, 1, {9}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clearing the log per case means each case expects exactly one entry.
    peer_.clear_requests();
    const Bytes expected = rtu(c.unit, c.answer_pdu);
    // The size of the expected frame tells exchange how many bytes to wait for.
    EXPECT_EQ(exchange(rtu(c.unit, c.request_pdu), expected.size()), expected);
    const auto log = peer_.requests();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].unit, c.unit);
    EXPECT_EQ(log[0].function, c.function);
    EXPECT_EQ(log[0].address, c.address);
    EXPECT_EQ(log[0].count, c.count);
    EXPECT_EQ(log[0].values, c.values);
    EXPECT_EQ(log[0].ok, c.ok);
  }
  // A failed write leaves nothing behind.
  EXPECT_THROW(peer_.get(1, Table::kHolding, 7, 1), std::runtime_error);
}

TEST_F(ModbusPeerRtu, WritesChangeWhatIsReadLater) {
  peer_.set(5, Table::kHolding, 0x0200, {1, 2, 3});
  peer_.set(5, Table::kCoils, 0, {0, 0});

  // Function 16: two registers from 0x0201.
  const Bytes write16 = rtu(5, {0x10, 0x02, 0x01, 0x00, 0x02, 0x04, 0x12, 0x34, 0xAB, 0xCD});
  // The function-16 answer echoes address and count: the unit, five PDU bytes and two CRC bytes
  // make 8.
  EXPECT_EQ(exchange(write16, 8), rtu(5, {0x10, 0x02, 0x01, 0x00, 0x02}));
  // Function 5: coil 1 on.
  const Bytes write5 = rtu(5, {0x05, 0x00, 0x01, 0xFF, 0x00});
  // A function-5 answer repeats the request, so it is compared with write5 itself; 0xFF00 turns
  // the coil on.
  EXPECT_EQ(exchange(write5, 8), write5);

  // 0x0201 and 0x0202 were replaced, while 0x0200 is untouched.
  EXPECT_THAT(peer_.get(5, Table::kHolding, 0x0200, 3), ElementsAre(1, 0x1234, 0xABCD));
  EXPECT_THAT(peer_.get(5, Table::kCoils, 0, 2), ElementsAre(0, 1));
  // A read on the line sees the written values too.
  EXPECT_EQ(exchange(rtu(5, {0x03, 0x02, 0x01, 0x00, 0x02}), 9), rtu(5, {0x03, 0x04, 0x12, 0x34, 0xAB, 0xCD}));

  const auto log = peer_.requests();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0].function, 16);
  EXPECT_EQ(log[0].address, 0x0201);
  EXPECT_EQ(log[0].count, 2);
  EXPECT_THAT(log[0].values, ElementsAre(0x1234, 0xABCD));
  EXPECT_TRUE(log[0].ok);
  EXPECT_EQ(log[1].function, 5);
  // The coil write is logged as 1, not the raw 0xFF00 of the request.
  EXPECT_THAT(log[1].values, ElementsAre(1));
  EXPECT_EQ(log[2].function, 3);
  // A read logs no values.
  EXPECT_THAT(log[2].values, IsEmpty());
}

TEST_F(ModbusPeerRtu, GivesNoAnswerToAnAbsentUnitOrWhileSilent) {
  peer_.set(1, Table::kInput, 0, {42});
  const Bytes read = rtu(1, {0x04, 0x00, 0x00, 0x00, 0x01});
  const Bytes answer = rtu(1, {0x04, 0x02, 0x00, 0x2A});

  struct Quiet {
    const char* name;
    int unit;
    bool silent;
  };
  // No answer comes either for a unit the store knows nothing about or from a peer told to be
  // silent; each is followed by a good read to show nothing late is left on the line.
  for (const Quiet& c : {Quiet {"unit with nothing set", 9, false}, Quiet {"silent peer", 1, true}}) {
    SCOPED_TRACE(c.name);
    peer_.clear_requests();
    peer_.set_silent(c.silent);
    // kSilenceTimeout bounds how long the empty answer is awaited.
    EXPECT_THAT(exchange(rtu(c.unit, {0x04, 0x00, 0x00, 0x00, 0x01}), answer.size(), kSilenceTimeout), IsEmpty());
    peer_.set_silent(false);
    // A late answer to the request before would come first on the line and
    // spoil this one.
    EXPECT_EQ(exchange(read, answer.size()), answer);
    // Only the good read is logged; the unanswered request leaves no entry.
    const auto log = peer_.requests();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].unit, 1);
    EXPECT_TRUE(log[0].ok);
  }
}

// Bytes waiting to be read at `path` (a terminal or a pipe).
int waiting_at(const std::string& path) {
  // Opens without blocking and without taking the terminal as controlling tty, then asks FIONREAD
  // for the count. It returns -1 if the path cannot be opened, and n keeps -1 if the ioctl fails.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  int n = -1;
  if (fd >= 0) ::ioctl(fd, FIONREAD, &n);
  if (fd >= 0) ::close(fd);
  return n;
}

// What reached the line while the peer was silent stays unanswered, also
// when the peer reads it only after it has been told to speak again (a busy
// machine): the next request is answered, never one from the silence.
TEST_F(ModbusPeerRtu, ARequestFromTheSilenceIsNotAnsweredWhenReadLate) {
  peer_.set(1, Table::kInput, 0, {42});
  const Bytes read = rtu(1, {0x04, 0x00, 0x00, 0x00, 0x01});
  const Bytes answer = rtu(1, {0x04, 0x02, 0x00, 0x2A});
  peer_.set_silent(true);
  // The peer gets no processor time until the request waits on its line
  // and the command to speak again waits on its input.
  struct Stopped {
    pid_t pid;
    // Resumes the peer on every exit from the test, failed ASSERTs included, so no stopped process
    // is left behind.
    ~Stopped() { ::kill(pid, SIGCONT); }
  } stopped {peer_.pid()};
  // Stopping the peer keeps it from reading the request before it is told to speak again.
  ASSERT_EQ(::kill(stopped.pid, SIGSTOP), 0);
  ASSERT_EQ(plat::serial::write(kCom, read.data(), static_cast<int>(read.size())), static_cast<int>(read.size()));
  // Waits until all request bytes sit unread on the peer's end of the pty.
  EXPECT_TRUE(orbtest::within(5, [&] { return waiting_at(pair_.peer_end()) == static_cast<int>(read.size()); }));
  // set_silent runs on its own thread because the stopped peer cannot take the command; the main
  // thread resumes the peer once the command is waiting.
  std::thread speak([this] { peer_.set_silent(false); });
  // /proc/<pid>/fd/0 is the peer process's standard input, where the command to speak again waits.
  const std::string input = "/proc/" + std::to_string(stopped.pid) + "/fd/0";
  EXPECT_TRUE(orbtest::within(5, [&] { return waiting_at(input) > 0; }));
  EXPECT_EQ(::kill(stopped.pid, SIGCONT), 0);
  speak.join();
  // After resuming, the request from the silence must not have been logged.
  EXPECT_TRUE(peer_.requests().empty());
  // The next request gets its own answer, not one for the request sent during the silence.
  EXPECT_EQ(exchange(read, answer.size()), answer);
  EXPECT_EQ(peer_.requests().size(), 1u);
}

TEST(ModbusPeer, StartFailsClearlyWithoutItsDevice) {
  ModbusPeer peer;
  // A device path that does not exist makes start_serial throw runtime_error.
  EXPECT_THROW(peer.start_serial("/nonexistent/tty"), std::runtime_error);
}

// ---------------------------------------------------------------------------
// Loopback TCP with plain sockets

class Connection {
 public:
  // Connects to the peer's loopback port at construction, throwing runtime_error if the socket
  // cannot be made or the connect fails.
  explicit Connection(int port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd_ < 0 || ::connect(fd_, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
      throw std::runtime_error("cannot connect to the modbus peer");
    }
  }
  ~Connection() {
    if (fd_ >= 0) ::close(fd_);
  }
  // Not copyable, since a copy would close the same descriptor twice.
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Sends a request and reads up to `expected` bytes of answer.
  Bytes exchange(const Bytes& request, std::size_t expected) {
    // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE; a short send is only an expectation
    // failure.
    EXPECT_EQ(::send(fd_, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
    Bytes answer;
    std::uint8_t buf[256];
    // TCP may deliver the answer in pieces. Reading stops when expected bytes have arrived, when
    // poll waits kAnswerTimeout (5.0 s, i.e. 5000 ms) with nothing, or when recv reports a close
    // or an error.
    while (answer.size() < expected) {
      pollfd pfd {fd_, POLLIN, 0};
      if (::poll(&pfd, 1, static_cast<int>(kAnswerTimeout * 1000)) <= 0) break;
      const ssize_t r = ::recv(fd_, buf, sizeof buf, 0);
      if (r <= 0) break;
      answer.insert(answer.end(), buf, buf + r);
    }
    return answer;
  }

 private:
  int fd_ = -1;
};

TEST(ModbusPeerTcp, RtuFramingAnswersWithCrc) {
  ModbusPeer peer;
  // true selects RTU framing over TCP: frames carry a CRC and no MBAP header, as the expected
  // bytes show.
  peer.start_tcp(true);
  ASSERT_GT(peer.tcp_port(), 0);
  peer.set(17, Table::kHolding, 0x1000, {0x0102, 0x0304});

  Connection link(peer.tcp_port());
  const Bytes expected = rtu(17, {0x03, 0x04, 0x01, 0x02, 0x03, 0x04});
  // Two registers from 0x1000 are answered. The next read asks for 0x1002, past what was set, and
  // gets exception 0x83.
  EXPECT_EQ(link.exchange(rtu(17, {0x03, 0x10, 0x00, 0x00, 0x02}), expected.size()), expected);
  const Bytes exception = rtu(17, {0x83, 0x02});
  EXPECT_EQ(link.exchange(rtu(17, {0x03, 0x10, 0x02, 0x00, 0x01}), exception.size()), exception);

  const auto log = peer.requests();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_TRUE(log[0].ok);
  EXPECT_FALSE(log[1].ok);
}

TEST(ModbusPeerTcp, MbapFramingEchoesTheHeader) {
  ModbusPeer peer;
  // false selects MBAP framing: no CRC, with a header before the unit.
  peer.start_tcp(false);
  ASSERT_GT(peer.tcp_port(), 0);
  peer.set(3, Table::kInput, 7, {0x1111, 0x2222});

  Connection link(peer.tcp_port());
  const Bytes expected = mbap(0xA55A, 3, {0x04, 0x04, 0x11, 0x11, 0x22, 0x22});
  // The answer repeats the request's transaction id and unit, with the length recomputed for the
  // answer PDU.
  EXPECT_EQ(link.exchange(mbap(0xA55A, 3, {0x04, 0x00, 0x07, 0x00, 0x02}), expected.size()), expected);
  const Bytes exception = mbap(0x0001, 3, {0x84, 0x02});
  // Address 9 is past the two registers set at 7 and 8, so function 4 fails as 0x84.
  EXPECT_EQ(link.exchange(mbap(0x0001, 3, {0x04, 0x00, 0x09, 0x00, 0x01}), exception.size()), exception);

  const auto log = peer.requests();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].unit, 3);
  EXPECT_EQ(log[0].address, 7);
  EXPECT_EQ(log[0].count, 2);
  EXPECT_TRUE(log[0].ok);
  EXPECT_FALSE(log[1].ok);
}

}  // namespace
