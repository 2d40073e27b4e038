// The simulated ORB41 meter (tools/orb41_meter.py) for tests, with its
// control command: quantities in engineering units by name, raw registers by
// map address.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/modbus_peer.h"

namespace orbtest {

class SimulatedOrb41 {
 public:
  void start_serial(const std::string& device);
  void start_tcp();
  int tcp_port() const { return peer_.tcp_port(); }

  void set(const std::vector<std::pair<std::string, double>>& values);
  void set_text(const std::string& name, const std::string& text);
  double get(const std::string& name);
  std::string get_text(const std::string& name);
  // Registers at map addresses a, a + 2, ... (before the base).
  void raw(int address, const std::vector<std::uint16_t>& registers);
  std::vector<std::uint16_t> read(int address, int count);
  // Every read answers `n` registers fewer than asked.
  void short_answers(int n);
  void set_silent(bool silent) { peer_.set_silent(silent); }
  // Answers every request this late (a slow meter); 0 answers at once.
  void set_answer_delay(double seconds) { peer_.set_answer_delay(seconds); }

  std::vector<ModbusPeer::Request> requests() { return peer_.requests(); }
  void clear_requests() { peer_.clear_requests(); }

 private:
  std::string command(const std::string& fields);

  ModbusPeer peer_;
};

}  // namespace orbtest
