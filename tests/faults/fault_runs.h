// Runs of calls of either program, on each of its lines, against a meter
// answering through a seeded random mix of faults (tests/support/
// faulty_meter.h): what the test suite runs on a shortened clock and
// tools/fault_run runs at length.
#pragma once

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
};
std::string fault_line_name(FaultLine line);
std::vector<FaultLine> fault_lines();
// The lines that go over TCP, whose time-outs are ten seconds.
bool fault_line_tcp(FaultLine line);
// ORB41QX's lines.
bool fault_line_qx(FaultLine line);

// The nine mixes: 10, 30 and 60 % faulty requests, lateness mostly short,
// mostly long or growing through the run.
std::vector<FaultMix> fault_mixes(int seed);

struct FaultRun {
  FaultLine line = FaultLine::kOrb41Serial;
  FaultMix mix;
  int calls = 200;
  double scale = 1.0;        // the I/O time scale, and the meter's delays with it
  bool real_pauses = false;  // the light's and the engine's fixed pauses take their time
  // The meter beyond the faults; the line adds its own (a converter is
  // transparent, an ignoring meter knows the program's requests).
  MeterKind kind;
};
// Runs the calls; the settings store, the text table and the working
// directory are the caller's.
FaultOracle::Tally run_faults(const FaultRun& run);

// One call of a fixed list: a read of `count` registers (of function 4), a
// write of one register (function 16, whose echo carries no data), or
// (ORB41) a write to the register added to the base read first.
struct ScriptedCall {
  enum Kind { kRead, kWrite, kBaseWrite } kind = kRead;
  int address = 0;
  int count = 1;
};
struct ScriptResult {
  FaultOracle::Tally tally;
  std::vector<bool> ok;         // each call's result
  std::vector<double> seconds;  // and how long it took
};
// The calls against the meter's `run.mix` (a script): run.calls is unused.
ScriptResult run_script(const FaultRun& run, const std::vector<ScriptedCall>& calls);

}  // namespace orbtest
