// A helper program started by a test and always stopped with it: it dies with
// the test process even when the test crashes.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace orbtest {

class ChildProcess {
 public:
  ChildProcess() = default;
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Starts `argv[0]` (an absolute path) with pipes to its standard input and
  // output when asked; its standard error stays the test's unless
  // `with_errors` sends it into the output pipe too.
  void start(const std::vector<std::string>& argv, bool pipes, bool with_errors = false);
  // SIGTERM, then SIGKILL after a grace period; waits for it.
  void stop();
  bool running() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  // Waits up to `timeout_s` for it to end by itself: its exit code, 128 +
  // the signal that ended it, or -1 while it still runs.
  int wait(double timeout_s);

  // Writes one line to its standard input.
  bool write_line(const std::string& line);
  // Reads one line from its standard output within `timeout_s`.
  bool read_line(std::string& line, double timeout_s);

 private:
  pid_t pid_ = -1;
  int to_child_ = -1;
  int from_child_ = -1;
  std::string pending_;
};

}  // namespace orbtest
