/*
 * Runs a helper program as a child process and talks to it over optional pipes to its standard
 * input and output. start forks and execs the program, stop ends it (SIGTERM, then SIGKILL) and
 * closes both pipe ends, and wait collects an exit status the child reached by itself. read_line
 * keeps the bytes read after a line's newline in pending_ for the next call, and stop clears them.
 * start calls stop first, so one object can run a new child after the old one.
 */
#include "tests/support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <stdexcept>

#include "tests/support/within.h"

namespace orbtest {

ChildProcess::~ChildProcess() { stop(); }

void ChildProcess::start(const std::vector<std::string>& argv, bool pipes, bool with_errors) {
  // Stopping first means a second start neither leaks the earlier child and its descriptors nor
  // keeps its unread output in pending_.
  stop();
  int in_pipe[2] = {-1, -1};
  int out_pipe[2] = {-1, -1};
  // O_CLOEXEC keeps the test's pipe ends out of the executed program; the dup2 copies onto 0, 1
  // and 2 do not carry that flag, so they survive execv.
  if (pipes && (::pipe2(in_pipe, O_CLOEXEC) != 0 || ::pipe2(out_pipe, O_CLOEXEC) != 0)) {
    throw std::runtime_error("pipe failed");
  }
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // The parent's pid is taken before fork so the child can tell whether its parent died before
  // prctl set the death signal, which would otherwise never fire.
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(127);
    if (pipes) {
      ::dup2(in_pipe[0], STDIN_FILENO);
      ::dup2(out_pipe[1], STDOUT_FILENO);
      if (with_errors) ::dup2(out_pipe[1], STDERR_FILENO);
    } else {
      // Without pipes, standard input comes from /dev/null, so the child never reads the test's
      // own input.
      const int null = ::open("/dev/null", O_RDONLY);
      if (null >= 0) ::dup2(null, STDIN_FILENO);
    }
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  pid_ = pid;
  if (pipes) {
    ::close(in_pipe[0]);
    ::close(out_pipe[1]);
    to_child_ = in_pipe[1];
    from_child_ = out_pipe[0];
  }
}

void ChildProcess::stop() {
  // Closing its input first gives the child end of file on standard input before the signal
  // arrives.
  if (to_child_ >= 0) ::close(to_child_);
  to_child_ = -1;
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    int status = 0;
    // Polls for up to 2 seconds for the child to exit after SIGTERM; SIGKILL and a blocking wait
    // follow only if it has not.
    if (!within(2, [&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; })) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
    }
    pid_ = -1;
  }
  if (from_child_ >= 0) ::close(from_child_);
  from_child_ = -1;
  pending_.clear();
}

int ChildProcess::wait(double timeout_s) {
  if (pid_ <= 0) return -1;
  int status = 0;
  if (!within(timeout_s, [&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; })) return -1;
  pid_ = -1;
  // A child killed by SIGKILL (9) gives 137; one that exits with 3 gives 3.
  return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
}

bool ChildProcess::write_line(const std::string& line) {
  if (to_child_ < 0) return false;
  const std::string data = line + "\n";
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t w = ::write(to_child_, data.data() + done, data.size() - done);
    // A short write carries on from `done`; a zero or failed write gives up with false.
    if (w <= 0) return false;
    done += static_cast<std::size_t>(w);
  }
  return true;
}

bool ChildProcess::read_line(std::string& line, double timeout_s) {
  if (from_child_ < 0) return false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_s);
  for (;;) {
    // A whole line already buffered is returned without reading; anything after its newline stays
    // in pending_ for the next call.
    const auto nl = pending_.find('\n');
    if (nl != std::string::npos) {
      line = pending_.substr(0, nl);
      pending_.erase(0, nl + 1);
      return true;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd pfd {from_child_, POLLIN, 0};
    // A poll timeout or interruption loops back to the deadline check, which ends the wait.
    if (::poll(&pfd, 1, static_cast<int>(left.count())) <= 0) continue;
    char buf[4096];
    const ssize_t r = ::read(from_child_, buf, sizeof buf);
    // End of file or a read error returns false, leaving any unfinished line in pending_.
    if (r <= 0) return false;
    pending_.append(buf, static_cast<std::size_t>(r));
  }
}

}  // namespace orbtest
