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
  // The four reads of an identity probe (function 4): the base (1 register
  // at 0), and the type texts of the generic devices (3 at 0x32E5), the
  // KURB (3 at 0x3432) and the ZEN41 (3 at 1400).
  enum class ProbeRead { kBase, kGeneric, kKurb, kZen41 };
  struct NeighbourAnswer {
    ProbeRead read;
    std::vector<std::uint16_t> registers;  // as many as the read asks for; empty: exception 2
  };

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
  // Another device on the line at `unit`: it answers these reads and leaves
  // every other request unanswered; no answers removes it.
  void set_neighbour(int unit, const std::vector<NeighbourAnswer>& answers);
  // Registers holding `bytes` two to a register, high byte first, padded
  // with zero bytes to `count` registers.
  static std::vector<std::uint16_t> text_registers(const std::string& bytes, int count);
  // Answers every request this late (a slow meter); 0 answers at once.
  void set_answer_delay(double seconds) { peer_.set_answer_delay(seconds); }

  // The meter's process, for a test that stops it as a stalled link would.
  pid_t pid() const { return peer_.pid(); }
  std::vector<ModbusPeer::Request> requests() { return peer_.requests(); }
  void clear_requests() { peer_.clear_requests(); }

 private:
  std::string command(const std::string& fields);

  ModbusPeer peer_;
};

}  // namespace orbtest
