// A meter that answers in order through a seeded random schedule of faults
// (tools/faulty_meter.py), and an oracle that holds the calls a program made
// against what the meter logged: a read that succeeded must carry its own
// registers, a write reported done must have been carried out at its
// address, and no write may be carried out at an address no call named.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace orbtest {

// The mix of faults: the share of faulty requests and how late the late
// ones come ("short", "long", "growing"); or, when `script` is set, the
// faults of the first requests in order (tools/faulty_meter.py --script).
struct FaultMix {
  double faulty = 0.1;
  std::string late = "short";
  int seed = 1;
  std::optional<std::string> script;
};

// The meter and its line, beyond the faults: a meter that ignores what it
// does not know (no answer, not even an exception, to another function and,
// when given, to reads other than `known` ("function:address:count,...") or
// outside `registers` ("function:first-last,...")); one whose registers all
// hold 0, so that answers of one size are alike; one that sends its answers
// in pieces, with pauses of 0.04 s up to `pieces` seconds in all (real
// time); over TCP, a transparent converter that hands every byte to each
// connection open when it leaves the meter. `functions`, when given, are
// the functions it answers in place of the program's.
struct MeterKind {
  std::string functions;
  bool ignores = false;
  std::string known;
  std::string registers;
  bool zeros = false;
  double pieces = 0;
  bool transparent = false;
};

class FaultyMeter {
 public:
  FaultyMeter() = default;
  ~FaultyMeter() { stop(); }
  FaultyMeter(const FaultyMeter&) = delete;
  FaultyMeter& operator=(const FaultyMeter&) = delete;

  // Serves the peer end of a pseudo-terminal, or RTU frames over TCP on a
  // loopback port of its own (port()). `scale` shortens every delay, as the
  // I/O time scale shortens the program's time-outs; `functions` are those
  // it answers (any other gets exception 1).
  void start_serial(const std::string& device, const FaultMix& mix, double scale,
                    const std::string& functions = "3,4,6,16", const MeterKind& kind = {});
  void start_tcp(const FaultMix& mix, double scale, const std::string& functions = "3,4,6,16",
                 const MeterKind& kind = {});
  int port() const { return port_; }
  // Ends the meter once its log is complete.
  void stop();

  // The value read register `address` of function `function` holds.
  static std::uint16_t value(int function, int address);

  // A write the meter carried out.
  struct Write {
    int function = 0;
    int address = 0;
    std::vector<std::uint16_t> values;
  };
  // Writes carried out, in order (after stop()).
  std::vector<Write> writes() const;
  // Requests received (after stop()).
  int requests() const;

 private:
  void start(std::vector<std::string> where, const FaultMix& mix, double scale, const std::string& functions,
             const MeterKind& kind);

  TempDir dir_;
  ChildProcess process_;
  int port_ = 0;
  bool stopped_ = true;
};

// What a program did, call by call, and what the meter shows of it.
class FaultOracle {
 public:
  // `zeros`: the meter's registers all hold 0.
  explicit FaultOracle(bool zeros = false) : zeros_(zeros) {}
  // A read of `count` registers of `function` from `address` that returned
  // `ok`, with `data` (the registers) when it did.
  void read(int function, int address, int count, bool ok, const std::vector<std::uint16_t>& data, double seconds);
  // A write of `value` to `address` (the address the call named), reported
  // done when `ok`.
  void write(int address, std::uint16_t value, bool ok, double seconds);

  struct Tally {
    int calls = 0;
    int failed = 0;
    int wrong_reads = 0;   // success with another register's data
    int wrong_writes = 0;  // carried out at an address no call named
    int lost_writes = 0;   // reported done, never carried out
    double median_s = 0;
    double max_s = 0;
    std::string detail;  // the first wrong ones
  };
  Tally tally(const std::vector<FaultyMeter::Write>& carried_out) const;

 private:
  struct Call {
    bool is_write = false;
    int function = 0;
    int address = 0;
    int count = 0;
    bool ok = false;
    std::vector<std::uint16_t> data;
    std::uint16_t value = 0;
    double seconds = 0;
  };
  std::vector<Call> calls_;
  bool zeros_;
};

}  // namespace orbtest
