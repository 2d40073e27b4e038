// The simulated ORB41QX meter (tools/orb41qx_meter.py) for tests, with its
// control command: values by name, raw registers by address.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/modbus_peer.h"

namespace orbtest {

class SimulatedOrb41qx {
 public:
  void start_serial(const std::string& device);
  // Loopback TCP with RTU frames (rtu_framing) or the Modbus TCP header.
  void start_tcp(bool rtu_framing);
  int tcp_port() const { return peer_.tcp_port(); }

  void set(const std::vector<std::pair<std::string, double>>& values);
  double get(const std::string& name);
  // Registers `address`, `address` + 1, ... as function 16 writes them.
  void raw(int address, const std::vector<std::uint16_t>& registers);
  // Registers as function 4 reads them.
  std::vector<std::uint16_t> read(int address, int count);
  void set_unit(int unit);
  void set_silent(bool silent) { peer_.set_silent(silent); }
  void set_answer_delay(double seconds) { peer_.set_answer_delay(seconds); }

  std::vector<ModbusPeer::Request> requests() { return peer_.requests(); }
  void clear_requests() { peer_.clear_requests(); }

 private:
  std::string command(const std::string& fields);

  ModbusPeer peer_;
};

}  // namespace orbtest
