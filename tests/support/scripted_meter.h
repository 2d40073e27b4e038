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
    kGood,       // a correct answer; read registers hold 0x0101, 0x0202, ...
    kSilent,     // nothing
    kHeaderOnly, // three bytes, then nothing
    kShort,      // the answer without its last byte
    kBadCrc,
    kException,  // function | 0x80, code 2
    kOtherFunction,
    kGarbage,    // bytes that are no answer at all
    kOversized,  // a byte count of 255 and as many bytes as fit a frame
  };

  // Answers on the device `device` (the peer end of a PtyPair). Requests
  // beyond the script get kGood.
  ScriptedMeter(const std::string& device, std::vector<Answer> script);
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
  std::vector<std::uint8_t> answer_for(const std::vector<std::uint8_t>& request, Answer how);

  int fd_ = -1;
  std::vector<Answer> script_;
  std::mutex mutex_;
  std::vector<std::vector<std::uint8_t>> requests_;
  std::atomic<bool> stop_ {false};
  std::atomic<int> quiet_rounds_ {0};  // 20 ms spells with nothing to serve
  std::thread thread_;
};

}  // namespace orbtest
