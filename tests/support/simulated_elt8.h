// The simulated ELT8 meter (tools/elt8_meter.py) for tests, with its control
// command: values by name, raw registers by address and table, the
// data-logging module's records, the coils.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/modbus_peer.h"

namespace orbtest {

class SimulatedElt8 {
 public:
  // The register table a raw write or read reaches; kBoth writes as
  // function 16 does.
  enum class Table { kBoth, kInput, kHolding };

  void start_serial(const std::string& device);
  // Loopback TCP with RTU frames (rtu_framing) or the Modbus TCP header.
  void start_tcp(bool rtu_framing);
  int tcp_port() const { return peer_.tcp_port(); }

  void set(const std::vector<std::pair<std::string, double>>& values);
  double get(const std::string& name);
  void raw(int address, const std::vector<std::uint16_t>& registers, Table table = Table::kBoth);
  // Registers as function 4 (kInput, kBoth) or 3 (kHolding) reads them.
  std::vector<std::uint16_t> read(int address, int count, Table table = Table::kInput);
  // Registers `record`, `record` + 1, ... of a file of the data-logging module.
  void records(int file, int record, const std::vector<std::uint16_t>& registers);
  void coils(const std::vector<int>& states);  // all ten
  std::vector<std::uint16_t> coils();
  void set_unit(int unit);
  void set_silent(bool silent) { peer_.set_silent(silent); }

  std::vector<ModbusPeer::Request> requests() { return peer_.requests(); }
  void clear_requests() { peer_.clear_requests(); }

 private:
  std::string command(const std::string& fields);

  ModbusPeer peer_;
  int unit_ = 1;
};

}  // namespace orbtest
