// Runs of calls of either program, on each of its lines, against a meter
// answering through a seeded random mix of faults (tests/support/
// faulty_meter.h): what the test suite runs on a shortened clock and
// tools/fault_run runs at length.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tests/support/faulty_meter.h"

namespace orbtest {

enum class FaultLine {
  kOrb41Serial,     // ORB41's engine on a direct serial line
  kOrb41Modem,      // ORB41's engine through a dialled modem
  kOrb41Tcp,        // ORB41's engine, RTU frames over TCP, each answer on its request's connection
  kQxSerial,        // ORB41QX's transport and readers on its serial line
  kQxRtuTcp,        // ORB41QX's transport and readers, RTU frames over TCP
  kOrb41Converter,  // ORB41's engine through a transparent converter (a connection per call)
  kQxConverter,     // ORB41QX's transport through a transparent converter
  kOrb41Ignora,     // ORB41's engine on a serial line to a meter that answers only its reads
  kQxIgnora,        // ORB41QX's transport on a serial line to a meter that answers only its registers
  kOrb41Bus,        // ORB41's engine on a serial bus of two meters, units 1 and 2
  kQxBus,           // ORB41QX's transport and readers on a serial bus of two meters, units 1 and 2
};
std::string fault_line_name(FaultLine line);
std::vector<FaultLine> fault_lines();
// The lines that go over TCP, whose time-outs are ten seconds.
bool fault_line_tcp(FaultLine line);
// ORB41QX's lines.
bool fault_line_qx(FaultLine line);
// The lines with two meters, whose calls go to either.
bool fault_line_bus(FaultLine line);

// The nine mixes: 10, 30 and 60 % faulty requests, lateness mostly short,
// mostly long or growing through the run.
std::vector<FaultMix> fault_mixes(int seed);

// What the calls are: reads and writes of a few shapes drawn from the seed;
// reads of one shape (function 4, two registers, as a screen of one shape
// reads: each call's answer fits every other's); one read again and again,
// as a screen repeats it (ORB41's base read, ORB41QX's firmware versions),
// its answer byte for byte the last; a cycle of reads of several shapes; or
// a cycle of three reads of one shape (function 4, two registers at 100,
// 300 and 500) whose second the meter refuses every time (exception 2).
enum class Screen { kMixed, kOneShape, kOneRead, kCycle, kRefusedRead };
std::string screen_name(Screen s);
// The meter beyond what its line makes of it: one that answers everything
// it is asked; one that refuses with an exception the registers and
// functions it lacks; one that ignores every request but the program's own
// reads and writes; one that ignores reads of registers it has not (and
// functions); one that ignores functions it has not but answers any
// register of its own; one that ignores all but the screen's own reads
// (where no probe can tell two reads of one shape apart).
enum class MeterSort {
  kAnswersAll,
  kRefuses,
  kIgnoresRequests,
  kIgnoresAddresses,
  kIgnoresFunctions,
  kAnswersScreenOnly
};
std::string meter_sort_name(MeterSort m);

struct FaultRun {
  FaultLine line = FaultLine::kOrb41Serial;
  FaultMix mix;
  int calls = 200;
  double scale = 1.0;        // the I/O time scale, and the meter's delays with it
  bool real_pauses = false;  // the light's and the engine's fixed pauses take their time
  // The meter beyond the faults; the line adds its own (a converter is
  // transparent, an ignoring meter knows the program's requests, a bus has
  // units 1 and 2), and so does `sort`.
  MeterKind kind;
  MeterSort sort = MeterSort::kAnswersAll;
  Screen screen = Screen::kMixed;
  // A bus line's meters, units 1 to `bus_units`: with two, each call goes
  // to either, drawn from the seed; with more, they are polled in turn.
  int bus_units = 2;
  // ORB41's line: its speed, its COM port, whether the calls ask for the
  // extra time, and the modem's number (a mobile one begins with 6).
  int baud = 9600;
  int com = 3;
  bool extra_time = false;
  std::string phone = "123";
  // What each call is held to: the longest the program's rules allow under
  // any faults, or what a call whose sends all go unanswered takes.
  enum class Bound { kAnyFaults, kSilent } bound = Bound::kAnyFaults;
  // The run goes on after its calls until this many calls began more than
  // kRecoverySeconds of line time after the meter's last fault ended (with
  // mix.clean_after, once the meter has had that many requests: at most
  // kMaxFaultyCalls calls till then), for at most kRecoveryLimit of line
  // time more.
  int recovery = 0;
};
constexpr int kMaxFaultyCalls = 20000;
constexpr double kRecoveryLimit = 600.0;
// The line time one exchange of the run's program may take on its line, as
// run.bound asks: a call whose sends all go unanswered takes ORB41's two
// sends' time-outs, one listening window and the pauses, ORB41QX's one
// time-out and the light's pause; under any faults, each send may wait as
// long again for the rest of an answer begun, and ORB41 retries each kind
// of failure once, five sends at most. 0 on the modem line, whose simulated
// modem takes real time for its commands.
double exchange_limit(const FaultRun& run);
// Runs the calls; the settings store, the text table and the working
// directory are the caller's.
FaultOracle::Tally run_faults(const FaultRun& run);

// One call of a fixed list, to unit `unit`: a read of `count` registers (of
// function 4), a write of one register (function 16, whose echo carries no
// data), or (ORB41) a write to the register added to the base read first.
struct ScriptedCall {
  enum Kind { kRead, kWrite, kBaseWrite } kind = kRead;
  int address = 0;
  int count = 1;
  int unit = 1;
};
struct ScriptResult {
  FaultOracle::Tally tally;
  std::vector<bool> ok;         // each call's result
  std::vector<double> seconds;  // and how long it took
  // Line time from the end of the meter's last fault to the end of the
  // first call that succeeded after it (none: no call did, or no fault).
  std::optional<double> recovered_s;
};
// The calls against the meter's `run.mix` (a script): run.calls is unused;
// with run.recovery, the list again and again after its end, as long as
// run_faults goes on.
ScriptResult run_script(const FaultRun& run, const std::vector<ScriptedCall>& calls);

}  // namespace orbtest
