// A scripted FT1.2 secondary station (tools/ft12_secondary.py) on a
// pseudo-terminal of its own, or on a loopback TCP port behind the simulated
// modem. It checks each frame's checksum, logs the frames with the line
// settings they came with, and answers each good frame as the script says.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "tests/support/json_line_peer.h"
#include "tests/support/temp_dir.h"

namespace orbtest {

class Ft12Secondary {
 public:
  struct Tcp {};
  Ft12Secondary();  // on a pseudo-terminal
  explicit Ft12Secondary(Tcp);
  ~Ft12Secondary();
  Ft12Secondary(const Ft12Secondary&) = delete;
  Ft12Secondary& operator=(const Ft12Secondary&) = delete;

  void map_com(int com) const;
  int port() const { return port_; }

  // One answer of the script (see the tool): "link", "variable" (length),
  // "ack", "control" (control), "e5", "short" (count), "bytes" (hex),
  // "silent"; after `delay_s`.
  struct Answer {
    Answer(std::string kind_, int value_ = 0, double delay = 0, std::string hex_ = {})  // NOLINT
        : kind(std::move(kind_)), value(value_), delay_s(delay), hex(std::move(hex_)) {}
    std::string kind;
    int value = 0;
    double delay_s = 0;
    std::string hex;
  };
  void script(const std::vector<Answer>& answers);

  struct Frame {
    std::string kind;  // "fixed", "variable" or "junk"
    std::vector<unsigned char> bytes;
    int control = -1;
    int address = -1;
    std::vector<unsigned char> data;
    bool checksum_ok = false;
    bool end_ok = false;
    bool cr = false;
    int baud = 0;  // the line as the frame found it (0 on TCP)
    int data_bits = 0;
    std::string parity;
    int stop_bits = 0;
  };
  std::vector<Frame> frames();
  void clear();
  // The program's writes stop going out (pseudo-terminal only).
  void stall(bool on);

 private:
  TempDir dir_;
  std::string device_;
  int port_ = 0;
  JsonLinePeer process_ {"FT1.2 secondary"};
};

}  // namespace orbtest
