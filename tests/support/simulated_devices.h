// The simulated meters of the device families for tests, each a script of
// its own over the Modbus peer with a control command: the KURB device with
// the generic registers (tools/kurb_meter.py), the ZEN41
// (tools/zen41_meter.py) and the generic float-register meter
// (tools/floatmap_meter.py). Each is started on a pseudo-terminal or on
// loopback TCP with RTU framing, in the state its script describes.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/modbus_peer.h"

class QJsonObject;

namespace orbtest {

class SimulatedDevice {
 public:
  void start_serial(const std::string& device);
  void start_tcp();
  int tcp_port() const { return peer_.tcp_port(); }

  // Back to the state at start.
  void reset();
  // Every read answers `n` registers fewer than asked (a correct frame).
  void short_answers(int n);
  // Every request answered with exception 2 while on.
  void refuse(bool on);
  void set_silent(bool silent) { peer_.set_silent(silent); }

  std::vector<ModbusPeer::Request> requests() { return peer_.requests(); }
  void clear_requests() { peer_.clear_requests(); }

 protected:
  SimulatedDevice(const char* script, const char* name) : script_(script), name_(name) {}
  // Runs the device's control command with these fields; returns the reply.
  QJsonObject command(const QJsonObject& fields);

 private:
  const char* script_;
  const char* name_;
  ModbusPeer peer_;
};

// A device with one register memory: raw registers by map address.
class SimulatedRegisterDevice : public SimulatedDevice {
 public:
  void raw(int address, const std::vector<std::uint16_t>& registers);
  std::vector<std::uint16_t> read(int address, int count);

 protected:
  using SimulatedDevice::SimulatedDevice;
};

// The KURB, with its quantities by name (tools/kurb_meter.py lists them).
class SimulatedKurb : public SimulatedDevice {
 public:
  SimulatedKurb() : SimulatedDevice(ORB_SOURCE_DIR "/tools/kurb_meter.py", "kurb") {}
  // Floats low word first while on.
  void set_swap(bool on);
  void set(const std::vector<std::pair<std::string, double>>& values);
  void set_text(const std::string& name, const std::string& text);
  double get(const std::string& name);
  std::string get_text(const std::string& name);
  // The two registers of the time written last.
  std::vector<std::uint16_t> time();
};

// The ZEN41: signed 32-bit pairs by absolute register, and coils.
class SimulatedZen41 : public SimulatedRegisterDevice {
 public:
  SimulatedZen41() : SimulatedRegisterDevice(ORB_SOURCE_DIR "/tools/zen41_meter.py", "zen41") {}
  void set_pairs(const std::vector<std::pair<int, std::int32_t>>& pairs);
  std::int32_t pair(int address);
  void set_coils(int address, const std::vector<int>& values);
  std::vector<int> coils(int address, int count);
  // How many times each command coil (2000, 2101, 2102, 2104) ran.
  std::map<int, int> commands();
};

// The generic float-register meter: floats and counters by map register,
// in the word order set, and the register base.
class SimulatedFloatMap : public SimulatedRegisterDevice {
 public:
  SimulatedFloatMap() : SimulatedRegisterDevice(ORB_SOURCE_DIR "/tools/floatmap_meter.py", "floatmap") {}
  void set_base(int base);
  // Floats and counters low word first while on.
  void set_swap(bool on);
  void set_floats(const std::vector<std::pair<int, double>>& floats);
  double get_float(int address);
  void set_counter(int address, std::uint32_t value);
  std::uint32_t get_counter(int address);
};

}  // namespace orbtest
