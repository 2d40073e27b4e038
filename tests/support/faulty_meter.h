// A meter that answers in order through a seeded random schedule of faults
// (tools/faulty_meter.py), and an oracle that holds the calls a program made
// against what the meter logged: a read that succeeded must carry its own
// registers (those of the unit it asked), a write reported done must have
// been carried out at its unit and address, no write may be carried out
// where no call named, and every call that begins more than 30 s of line
// time after the last fault ended must succeed.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace orbtest {

// The mix of faults: the share of faulty requests and how late the late
// ones come ("short", "long", "growing"); or, when `script` is set, the
// faults of the first requests in order (tools/faulty_meter.py --script;
// on a bus the first unit's, and the others answer well). Beyond these,
// each drawn apart so that the draws above stay those of the seed: the
// share of requests that restart the meter (2-6 s silent, then 2-5 s
// answering exception 6, busy), the share of answers that come right
// behind an earlier answer's end and in pieces, and the request from which
// on the line is clean (-1: never).
struct FaultMix {
  double faulty = 0.1;
  std::string late = "short";
  int seed = 1;
  std::optional<std::string> script;
  double restarts = 0;
  double tails = 0;
  int clean_after = -1;
};

// The meter and its line, beyond the faults: a meter that ignores what it
// does not know (no answer, not even an exception, to another function and,
// when given, to reads other than `known` ("function:address:count,...") or
// outside `registers` ("function:first-last,...")); one whose registers all
// hold 0, so that answers of one size are alike; one that sends its answers
// in pieces, with pauses of 0.04 s up to `pieces` seconds in all (real
// time); over TCP, a transparent converter that hands every byte to each
// connection open when it leaves the meter. `functions`, when given, are
// the functions it answers in place of the program's. `units`: a bus of
// meters at these unit addresses ("1,2"), each with registers, faults and
// order of its own (empty: one meter that answers every address as unit
// 1). `refuses`: registers it lacks ("function:first-last,..."), whose
// reads it answers with exception 2. `tail_pause`: the real seconds between
// a tail's first bytes and the rest of the answer (0: the meter's own).
// `slow`: the line time an answer may leave behind its time before the
// meter counts it as a fault (0: the meter's own, half a second).
// `refuses_unknown`: reads outside `known` or `registers` are answered with
// exception 2 (a meter that refuses what it lacks) instead of ignored.
struct MeterKind {
  std::string functions;
  bool ignores = false;
  bool refuses_unknown = false;
  std::string known;
  std::string registers;
  bool zeros = false;
  double pieces = 0;
  bool transparent = false;
  std::string units = {};
  std::string refuses = {};
  double tail_pause = 0;
  double slow = 0;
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
  pid_t pid() const { return process_.pid(); }
  // Ends the meter once its log is complete.
  void stop();

  // The value read register `address` of function `function` holds at
  // unit `unit` of a bus (the one meter's are unit 1's).
  static std::uint16_t value(int function, int address, int unit = 1);

  // A write the meter carried out.
  struct Write {
    int unit = 1;
    int function = 0;
    int address = 0;
    std::vector<std::uint16_t> values;
  };
  // What the meter logged (complete after stop()).
  struct Log {
    std::vector<Write> writes;  // carried out, in order
    int requests = 0;           // received
    int faults = 0;             // requests with a fault
    int overdue = 0;            // answers or copies dropped because the meter itself was late
    int slow = 0;               // answers late, and standstills, of the meter's own (a loaded machine)
    // When the last fault ended, on the steady clock (seconds of
    // CLOCK_MONOTONIC, as the meter's); none without faults.
    std::optional<double> last_fault_end;
  };
  // `calls_end`: when the last call ended; a standstill of the meter's own
  // after it ran past then met no call and is no fault.
  Log log(std::optional<double> calls_end = std::nullopt) const;
  // Whether the meter showed, within `timeout_s`, that it ran after this
  // call: it logs a standstill of its own once it goes on, so every one
  // before now is in the log then.
  bool ran_since_now(double timeout_s);
  // The end of the last fault logged so far: a run may look while the
  // meter serves (a fault still under way shows once it ended).
  std::optional<double> last_fault_end_so_far() const;
  // Requests dealt with so far.
  int requests_so_far() const;
  // When the meter started, on the steady clock.
  double started() const { return started_; }

 private:
  void start(std::vector<std::string> where, const FaultMix& mix, double scale, const std::string& functions,
             const MeterKind& kind);
  void read_new() const;

  TempDir dir_;
  ChildProcess process_;
  int port_ = 0;
  bool stopped_ = true;
  double started_ = 0;
  // What last_fault_end_so_far() has read of the log.
  mutable std::string partial_;
  mutable long offset_ = 0;
  mutable int requests_ = 0;
  mutable std::optional<double> last_end_;
};

// Seconds on the steady clock, as the meter stamps its log.
double steady_seconds(std::chrono::steady_clock::time_point t);

// Line time after the last fault from which on every call must succeed.
constexpr double kRecoverySeconds = 30.0;
// Real time a call may take beyond its line's time, for a loaded machine's
// scheduling.
constexpr double kCallSlackReal = 0.25;

// What a program did, call by call, and what the meter shows of it.
class FaultOracle {
 public:
  using Clock = std::chrono::steady_clock;
  // `kind`: the meter (its registers all 0, registers it refuses); `scale`:
  // the I/O time scale, real seconds per second of line time;
  // `exchange_limit`: the line time one exchange of the program may take,
  // its sends' time-outs and pauses, whatever it meets (0: no bound).
  explicit FaultOracle(const MeterKind& kind = {}, double scale = 1.0, double exchange_limit = 0);
  // A read of `count` registers of `function` from `address` of unit
  // `unit`, from `start` to `end`, that returned `ok`, with `data` (the
  // registers) when it did.
  void read(int unit, int function, int address, int count, bool ok, const std::vector<std::uint16_t>& data,
            Clock::time_point start, Clock::time_point end);
  // A write of `value` to `address` of unit `unit` (the address the call
  // named), reported done when `ok`; made of `exchanges` exchanges (a write
  // to an address added to the base read first takes two).
  void write(int unit, int address, std::uint16_t value, bool ok, Clock::time_point start, Clock::time_point end,
             int exchanges = 1);

  // Calls made so far that began more than kRecoverySeconds of line time
  // after `last_fault_end` (steady seconds).
  int calls_after(double last_fault_end) const;
  // When the last call ended (steady seconds); none before a call.
  std::optional<double> calls_end() const;

  struct Tally {
    int calls = 0;
    int failed = 0;
    // Failed calls but the reads of a register the meter refuses, which
    // never succeed.
    int failed_other = 0;
    int longest_failed_run = 0;  // consecutive failed calls
    int wrong_reads = 0;         // success with another register's (or unit's) data, or of a refused register
    int wrong_writes = 0;        // carried out where no call named
    int lost_writes = 0;         // reported done, never carried out
    // Calls that began more than kRecoverySeconds of line time after the
    // last fault ended (or the meter started), and of them those that
    // failed (a refused read fails whenever it begins).
    int recovery_calls = 0;
    int recovery_violations = 0;
    int overdue = 0;  // answers the meter dropped as later than it may send
    int slow = 0;     // answers late, and standstills, of the meter's own
    // Calls that took longer than their exchanges may (beyond
    // kCallSlackReal).
    int over_time = 0;
    double median_s = 0;
    double max_s = 0;
    std::string detail;  // the first wrong ones
  };
  Tally tally(const FaultyMeter::Log& log, double started) const;

 private:
  struct Call {
    bool is_write = false;
    int unit = 1;
    int function = 0;
    int address = 0;
    int count = 0;
    bool ok = false;
    std::vector<std::uint16_t> data;
    std::uint16_t value = 0;
    double start = 0;  // steady seconds
    double seconds = 0;
    int exchanges = 1;
  };
  bool refused(const Call& c) const;
  // Whether read `c`, which succeeded, carried the registers it asked for.
  bool own_data(const Call& c) const;
  // The call, as the oracle's findings name it.
  static std::string what(const Call& c);
  // The writes carried out where no call named them; `done` gets each
  // (unit, address, value) carried out.
  std::vector<std::string> misplaced(const std::vector<FaultyMeter::Write>& carried_out,
                                     std::set<std::tuple<int, int, std::uint16_t>>& done) const;
  std::vector<Call> calls_;
  bool zeros_;
  std::map<int, std::vector<std::pair<int, int>>> refuses_;
  double scale_;
  double exchange_limit_;
};

}  // namespace orbtest
