// A meter on the far end of a pseudo-terminal that answers each request as
// the test scripts it: well, not at all, short, with a bad CRC, with an
// exception, with garbage. For the faults a well-behaved peer never shows.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace orbtest {

class ScriptedMeter {
 public:
  enum class Answer {
    kGood,        // a correct answer; read registers hold 0x0101, 0x0202, ...
    kSilent,      // nothing
    kHeaderOnly,  // three bytes, then nothing
    kShort,       // the answer without its last byte
    kBadCrc,
    kException,  // function | 0x80, code 2
    kOtherFunction,
    kGarbage,             // bytes that are no answer at all
    kOversized,           // a byte count of 255 and as many bytes as fit a frame
    kZeroCount,           // a read answer with byte count 0, then its CRC
    kExtraRegister,       // a good read answer with one register more than asked
    kExceptionBadCrc,     // an exception answer whose CRC does not hold
    kExceptionOtherUnit,  // a good exception answer from the next unit up
    kOtherAddress,        // a write answer echoing the next address up
    kOtherValue,          // a write answer echoing another value or quantity
  };

  // What one answer is and how it goes out on the line.
  struct Reply {
    Answer how = Answer::kGood;
    double delay_s = 0;        // after the request came in
    std::size_t split_at = 0;  // when above 0: this many bytes, then the rest
    double gap_s = 0;          // after `gap_s`
    double trickle_s = 0;      // when above 0: one byte every `trickle_s`
  };

  // Answers on the device `device` (the peer end of a PtyPair). Requests
  // beyond the script get kGood at once.
  ScriptedMeter(const std::string& device, const std::vector<Answer>& script);
  ScriptedMeter(const std::string& device, std::vector<Reply> script);
  // The same meter answering RTU frames over TCP on a loopback port of its
  // own (port()), one conversation at a time: a new one replaces the last.
  struct Tcp {};
  ScriptedMeter(Tcp, std::vector<Reply> script);
  int port() const { return port_; }

  // Good read answers carry register values address, address + 1, ... instead
  // of 0x0101, 0x0202, ..., so that an answer shows which request it is for.
  void answer_with_addresses(bool on) { with_addresses_ = on; }
  // Each request is sent back before its answer, as a line with echo does.
  void echo(bool on) { echo_ = on; }
  ~ScriptedMeter();
  ScriptedMeter(const ScriptedMeter&) = delete;
  ScriptedMeter& operator=(const ScriptedMeter&) = delete;

  // Requests received, each as its bytes (CRC included), once what was
  // sent before the call has been served.
  std::vector<std::vector<std::uint8_t>> requests();

  // The Modbus RTU CRC of `n` bytes, as the wire carries it low byte first.
  static std::uint16_t crc16(const std::uint8_t* data, std::size_t n);

 private:
  void serve();
  void send(const std::vector<std::uint8_t>& answer, const Reply& how);
  void pause(double seconds);
  std::vector<std::uint8_t> answer_for(const std::vector<std::uint8_t>& request, Answer how);

  void write_bytes(const std::uint8_t* data, std::size_t n);

  int fd_ = -1;
  int listen_fd_ = -1;
  int port_ = 0;
  std::vector<Reply> script_;
  std::mutex mutex_;
  std::vector<std::vector<std::uint8_t>> requests_;
  std::atomic<bool> stop_ {false};
  std::atomic<bool> with_addresses_ {false};
  std::atomic<bool> echo_ {false};
  std::atomic<int> quiet_rounds_ {0};  // 20 ms spells with nothing to serve
  std::thread thread_;
};

}  // namespace orbtest
