// A helper program driven by JSON lines (tools/modbus_peer.py,
// tools/modem_sim.py): it prints "READY <what>" once it serves, then answers
// each command line with one line, "ok": true (with the reply's fields) or
// "ok": false with "error". Anything else throws std::runtime_error, naming
// the program.
#pragma once

#include <QJsonObject>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/child_process.h"

namespace orbtest {

class JsonLinePeer {
 public:
  // `name` is the program's name in error messages ("modbus peer").
  explicit JsonLinePeer(std::string name) : name_(std::move(name)) {}

  // Starts `argv` (argv[0] an absolute path) and waits for its READY line;
  // returns what follows "READY ".
  std::string start(const std::vector<std::string>& argv);
  void stop() { process_.stop(); }
  bool running() const { return process_.running(); }
  pid_t pid() const { return process_.pid(); }

  // Sends one command line; returns the reply line as it came.
  std::string send(const std::string& json_line);
  // Sends one command; returns the reply once it says "ok": true.
  QJsonObject command(const QJsonObject& command);
  QJsonObject command(const std::string& json_line) { return check(send(json_line)); }
  // A reply line read: its object when it says "ok": true.
  QJsonObject check(const std::string& reply) const;

 private:
  std::string name_;
  ChildProcess process_;
};

}  // namespace orbtest
