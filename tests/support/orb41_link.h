// The ORB41 program's side of a meter link: the simulated ORB41
// (tools/orb41_meter.py) on a pseudo-terminal or on TCP with RTU framing, or
// a scripted meter for the faults a well-behaved meter never shows; failures
// are neither shown nor logged, and with a scripted meter (or after
// quick_timeouts()) silent meters cost a fraction of their time-outs.
#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/pty_pair.h"
#include "tests/support/scripted_meter.h"
#include "tests/support/simulated_orb41.h"
#include "tests/support/vexa_program.h"

namespace orbtest {

enum class Line { kSerial, kTcp };

// The line's name in test names and in gtest's messages.
inline const char* line_name(Line line) { return line == Line::kSerial ? "Pty" : "Tcp"; }
inline void PrintTo(Line line, std::ostream* os) { *os << line_name(line); }

class Orb41Link : public VexaProgram {
 public:
  static constexpr int kCom = 2;
  static constexpr unsigned char kId = 1;

  // The link arguments of a call, for tables of calls.
  struct Args {
    int com;
    int vel;
    std::string& tel;
    const std::string& host;
    int tport;
  };
  Args args() { return {com_, vel_, tel_, host_, tport_}; }

 protected:
  void SetUp() override;
  void TearDown() override;

  // The simulated meter on the given line; the link arguments below reach it.
  void open_meter(Line line);
  // A scripted meter on COM 2 instead of the simulated one, a fresh one at
  // each call (requests beyond the script: good).
  void open_scripted(const std::vector<ScriptedMeter::Answer>& script);
  // Time-outs cut to a twentieth, for meters that leave requests unanswered.
  void quick_timeouts();
  // Requests the scripted meter received, each as the bytes before its CRC;
  // a request repeated at once (the engine's retry) counts once.
  std::vector<std::vector<std::uint8_t>> scripted_requests();

  // The link arguments of every call.
  int com_ = kCom;
  int vel_ = 9600;
  std::string tel_;
  std::string host_;
  int tport_ = 0;

  std::unique_ptr<PtyPair> pair_;
  SimulatedOrb41 meter_;
  std::unique_ptr<ScriptedMeter> scripted_;
};

// The simulated meter on the line the test is run for: the tests of a
// fixture derived from this one are instantiated with ORB41_ON_EACH_LINE.
class Orb41OnEachLine : public Orb41Link, public ::testing::WithParamInterface<Line> {
 protected:
  void SetUp() override {
    Orb41Link::SetUp();
    open_meter(GetParam());
  }
};

}  // namespace orbtest

// Runs the tests of `fixture` over the pseudo-terminal and over TCP.
#define ORB41_ON_EACH_LINE(fixture)                                                                        \
  INSTANTIATE_TEST_SUITE_P(Lines, fixture, ::testing::Values(orbtest::Line::kSerial, orbtest::Line::kTcp), \
                           [](const auto& p) { return std::string(orbtest::line_name(p.param)); })
