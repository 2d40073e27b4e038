// A simulated Hayes modem on a pseudo-terminal, for tests. It answers the
// checks (ATZ0, ATQ0, ATV1, ATX4, AT, and any other AT command) with OK, or
// stays silent to play a modem that is not there; answers ATD/ATDT with the
// result the test chooses; and after CONNECT passes bytes both ways to a
// simulated meter (a ModbusPeer serving RTU over TCP). When the program
// closes its port the modem hangs up and returns to command mode. Every
// command line it received is recorded.
#pragma once

#include <string>
#include <vector>

#include "tests/support/json_line_peer.h"
#include "tests/support/temp_dir.h"

namespace orbtest {

class ModemSim {
 public:
  ModemSim();
  ~ModemSim();
  ModemSim(const ModemSim&) = delete;
  ModemSim& operator=(const ModemSim&) = delete;

  // Device path the program opens (map it as a COM port).
  const std::string& device() const { return device_; }
  void map_com(int com) const;

  // What the next dials answer: "CONNECT 9600", "CONNECT", "BUSY",
  // "NO ANSWER", "NO DIALTONE", "NO DIAL TONE", "NO CARRIER", "ERROR", or ""
  // for no answer at all. Optional text before it ("RING") is sent first.
  // Split: the last line arrives in two pieces, to test reassembly.
  void set_dial_result(const std::string& result, bool split = false);
  // Silent: no answer to anything (a modem that is not there).
  void set_silent(bool silent);
  // After CONNECT, bytes go to and from this loopback TCP port (a meter
  // serving RTU frames over TCP). 0: nothing answers after CONNECT.
  void set_meter_port(int port);

  // Set-up tests (all off by default): each command line echoed before its
  // answer; answers sent `seconds` after the line; `bytes` of line noise
  // (NULs among them, never "O" or "K") before each "OK"; only the next `n`
  // command lines answered (-1: all).
  void set_echo(bool on);
  void set_reply_delay(double seconds);
  void set_noise(int bytes);
  void answer_only(int n);
  // These bytes on the line now; they have reached the pseudo-terminal when
  // the call returns.
  void say(const std::string& text);

  // Returns once the modem has read every byte the program wrote before the
  // call (a flush of the line then loses none of them).
  void wait_read();
  // The modem reads what the program wrote and puts on the line every answer
  // due by now; returns once the program's port `com` holds them (at once
  // when it is not open, after 10 s at most). Called whenever the program's
  // clock moves on, it makes the modem answer in no time of the line,
  // however long a loaded machine keeps its process from running.
  void catch_up(int com);
  // Command lines received (without the carriage return), oldest first.
  std::vector<std::string> commands();
  // Per command line: when it came (seconds on the monotonic clock, as
  // steady_clock counts them) and the rate and stop bits the
  // pseudo-terminal showed then.
  struct Line {
    double time = 0;
    int baud = 0;
    int stop_bits = 0;
  };
  std::vector<Line> lines();
  void clear_commands();
  bool connected();  // a call is up
  int hangups();     // calls ended by the program closing its port

 private:
  TempDir dir_;
  std::string device_;
  JsonLinePeer process_ {"modem simulator"};
};

}  // namespace orbtest
