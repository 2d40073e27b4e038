// A simulated CZ2000 counter (tools/cz2000_sim.py) at 2400 baud on a
// pseudo-terminal of its own: it checks each command's check digits, answers
// the log-in and the pages the test sets, paced at line speed, plays the
// faults the test chooses, and logs every command.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "tests/support/json_line_peer.h"
#include "tests/support/temp_dir.h"

namespace orbtest {

class Cz2000Sim {
 public:
  Cz2000Sim();
  ~Cz2000Sim();
  Cz2000Sim(const Cz2000Sim&) = delete;
  Cz2000Sim& operator=(const Cz2000Sim&) = delete;

  const std::string& device() const { return device_; }
  void map_com(int com) const;

  void set_access_code(const std::string& code);
  void set_login_field(const std::string& field);  // 5 characters
  struct Record {
    int counter = 0;
    int reading = 0;
    bool bad_crc = false;
  };
  struct Page {
    bool start = true;   // STX first
    std::string prefix;  // then this, before the records
    std::vector<Record> records;
  };
  // Every page at once; a page not given answers STX alone.
  void set_pages(const std::map<int, Page>& pages);
  // "none", "silent", "tiny" (4-byte answers), "five" (5-byte answers),
  // "short_login".
  void set_fault(const std::string& kind);

  struct Command {
    std::string command;  // in hexadecimal letters
    std::string raw;      // in the counter's digit form, check digits included
    bool crc_ok = false;
    int baud = 0;
    int stop_bits = 0;
  };
  std::vector<Command> commands();
  void clear_log();

 private:
  TempDir dir_;
  std::string device_;
  JsonLinePeer process_ {"CZ2000 simulator"};
};

}  // namespace orbtest
