// A real Modbus slave for tests: Debian's python3-pymodbus serving a
// datastore that the test fills, on a pseudo-terminal (RTU), on loopback TCP
// with RTU framing, or on loopback TCP with Modbus TCP framing. Every request
// it serves is logged. The server process is stopped with this object, and
// dies with the test process even when the test crashes.
//
// Only the addresses a test has set exist: any other address is answered
// with exception 2 (illegal data address). A unit that has nothing set does
// not answer, like a meter with another identity on the line.
#pragma once

#include <bit>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/json_line_peer.h"

namespace orbtest {

class ModbusPeer {
 public:
  enum class Table { kHolding, kInput, kCoils, kDiscrete };

  struct Request {
    int unit = 0;
    int function = 0;
    int address = 0;
    int count = 0;
    std::vector<std::uint16_t> values;  // written values (registers or coils)
    bool ok = true;                     // false when answered with an exception
  };

  ModbusPeer() = default;
  ~ModbusPeer();
  ModbusPeer(const ModbusPeer&) = delete;
  ModbusPeer& operator=(const ModbusPeer&) = delete;

  // Serves Modbus RTU on the serial device `device` (for example the peer end
  // of a PtyPair).
  void start_serial(const std::string& device, int baud = 9600);
  // Serves on 127.0.0.1, on a port the system chooses (see tcp_port()), with
  // RTU frames (rtu_framing) or with the Modbus TCP header.
  void start_tcp(bool rtu_framing);
  int tcp_port() const { return port_; }
  // The peer's process, for a test that stops it as a busy machine would.
  pid_t pid() const { return process_.pid(); }
  void stop();

  // Sets registers (or coils, as 0/1) from `address` on.
  void set(int unit, Table table, int address, const std::vector<std::uint16_t>& values);
  // Reads back what the store holds (written by requests or by set()).
  std::vector<std::uint16_t> get(int unit, Table table, int address, int count);
  // While silent the peer reads requests and answers none.
  void set_silent(bool silent);
  // Answers every request this many seconds after it came (0: at once);
  // requests that come meanwhile are served too, each as late.
  void set_answer_delay(double seconds);

  std::vector<Request> requests();
  void clear_requests();
  // Run by clear_requests(): a test that clears the log starts a case of
  // its own, and the program's side starts it afresh too (see VexaProgram).
  static std::function<void()>& on_clear_requests();

  // The script started in place of tools/modbus_peer.py: a meter
  // simulation's own, which serves the peer with the meter's store (an
  // absolute path, e.g. ORB_SOURCE_DIR "/tools/orb41_meter.py").
  void set_script(std::string script) { script_ = std::move(script); }

  // Any other control command, such as a meter simulation's own (one JSON
  // object); returns the reply line, and throws when the peer refuses it.
  std::string control(const std::string& json_line);

 private:
  void launch(std::vector<std::string> args);

  JsonLinePeer process_ {"modbus peer"};
  int port_ = 0;
  std::string script_;  // empty: tools/modbus_peer.py
};

// A float's two registers, high word first, or low word first when swapped.
inline std::vector<std::uint16_t> float_registers(float f, bool swapped) {
  const auto u = std::bit_cast<std::uint32_t>(f);
  const auto high = static_cast<std::uint16_t>(u >> 16);
  const auto low = static_cast<std::uint16_t>(u & 0xFFFF);
  return swapped ? std::vector<std::uint16_t> {low, high} : std::vector<std::uint16_t> {high, low};
}

}  // namespace orbtest
