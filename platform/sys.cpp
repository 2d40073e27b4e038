/*
 * Gives the program paths, file checks, disk space, a bounded child-process runner, a clock that
 * can switch to manual time, waits that call a hook while they block, and recursive locks by int
 * handle. run_program checks the program, then start_child forks and execs it, collect_output
 * drains its output pipe, and wait_child reaps it, all under one deadline. The clock and the wait
 * hook keep process-wide state in function-local statics that every clock and wait call shares.
 * Locks live in a table guarded by its own mutex, and each lock has a mutex and condition variable
 * of its own.
 */
#include "platform/sys.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

// Handed to execve, so the child inherits this process's environment.
extern char** environ;

namespace plat::sys {

namespace {

// Drops trailing slashes but keeps a lone root: "/usr//" becomes "/usr", and "/" stays "/".
std::string strip_final_slash(std::string p) {
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p;
}

}  // namespace

// Takes the directory part of the /proc/self/exe link: "/opt/app/bin/run" gives "/opt/app/bin" and
// "/run" gives "/". It falls back to current_dir() when the link can't be read or holds no slash.
std::string executable_dir() {
  std::string buf(4096, '\0');
  // readlink writes no terminating NUL and returns the byte count, which the resize below keeps.
  const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  if (n <= 0) return current_dir();
  buf.resize(static_cast<std::size_t>(n));
  const auto slash = buf.rfind('/');
  if (slash == std::string::npos) return current_dir();
  return slash == 0 ? std::string("/") : buf.substr(0, slash);
}

std::string current_dir() {
  std::string buf(4096, '\0');
  if (::getcwd(buf.data(), buf.size()) == nullptr) return ".";
  // getcwd wrote a C string into the zero-filled buffer, so the text ends at the first NUL.
  buf.resize(std::char_traits<char>::length(buf.c_str()));
  return strip_final_slash(buf);
}

bool file_exists(const std::string& path) {
  struct stat st {};
  // An empty path is false without a system call, and a directory counts as no file.
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

int disk_space(const std::string& path, std::uint64_t& total_bytes, std::uint64_t& free_bytes) {
  total_bytes = 0;
  free_bytes = 0;
  struct statvfs vfs {};
  if (path.empty()) return kInvalidArgument;
  if (::statvfs(path.c_str(), &vfs) != 0) return errno == ENOENT ? kNotFound : kFailed;
  // Blocks times fragment size: 1000 blocks of 4096 bytes give 4,096,000. The free figure uses
  // f_bavail, the space open to unprivileged users.
  total_bytes = static_cast<std::uint64_t>(vfs.f_blocks) * vfs.f_frsize;
  free_bytes = static_cast<std::uint64_t>(vfs.f_bavail) * vfs.f_frsize;
  return kOk;
}

int make_dir(const std::string& path) {
  if (path.empty()) return kInvalidArgument;
  // Creates only the last component, so a missing parent gives kNotFound. The umask filters 0777.
  if (::mkdir(path.c_str(), 0777) == 0) return kOk;
  if (errno == EEXIST) return kExists;
  if (errno == ENOENT) return kNotFound;
  return kFailed;
}

int delete_file(const std::string& path) {
  if (path.empty()) return kInvalidArgument;
  if (::unlink(path.c_str()) == 0) return kOk;
  return errno == ENOENT ? kNotFound : kFailed;
}

int run_program(const std::string& program, const std::vector<std::string>& args, int& exit_status, double timeout_s) {
  return run_program(program, args, exit_status, timeout_s, RunBounds {});
}

namespace {

// Ends a child that overran a bound and reaps it.
void stop_child(pid_t pid) {
  ::kill(pid, SIGKILL);
  // Retries on EINTR so the killed child is reaped and leaves no zombie.
  while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
}

// Reads the child's output until it closes it: kOk, kTimedOut, or kFailed
// when it says more than it may.
int collect_output(int fd, const RunBounds& bounds, bool timed, std::chrono::steady_clock::time_point deadline) {
  char buffer[4096];
  for (;;) {
    int wait_ms = -1;
    if (timed) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return kTimedOut;
      // Waits at most one second per poll, one millisecond past what is left so rounding down
      // never gives a zero wait. 2500 ms left polls 1000 ms, and 300 ms left polls 301. Untimed,
      // -1 blocks until data comes.
      wait_ms = static_cast<int>(std::min<std::int64_t>(left.count() + 1, 1000));
    }
    pollfd p {fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, wait_ms);
    if (ready < 0 && errno != EINTR) return kFailed;
    // A poll time-out or an interrupt loops back to check the deadline again.
    if (ready <= 0) continue;
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    // End of file means every holder of the write end closed it.
    if (n <= 0) return n == 0 ? kOk : kFailed;
    // Checked before appending, so the text never grows past max_output_bytes. The caller then
    // stops the child.
    if (bounds.output->size() + static_cast<std::size_t>(n) > bounds.max_output_bytes) return kFailed;
    bounds.output->append(buffer, static_cast<std::size_t>(n));
  }
}

// Starts `program` with its standard input on /dev/null, its output into
// `out_write` when that is open, and the file-size limit of `bounds`; the
// child's id, or -1.
pid_t start_child(const std::string& program, const std::vector<std::string>& args, int out_write,
                  const RunBounds& bounds) {
  std::vector<char*> argv;
  argv.reserve(args.size() + 2);
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // Never above what this process may write itself.
  rlimit own {};
  ::getrlimit(RLIMIT_FSIZE, &own);
  rlimit file_limit = own;
  if (bounds.max_file_bytes > 0) {
    // Takes the smaller of this process's limit and the bound, and lowers the hard limit to it so
    // the child can't raise it back. With an unlimited own limit and a 1 MiB bound, both become 1
    // MiB.
    file_limit.rlim_cur = std::min(own.rlim_cur, static_cast<rlim_t>(bounds.max_file_bytes));
    file_limit.rlim_max = std::min(own.rlim_max, file_limit.rlim_cur);
  }
  // Between fork and exec the child makes only calls that are safe there.
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int null_in = ::open("/dev/null", O_RDONLY);
    // A child that can't redirect its input ends with 127, the same code as a failed exec.
    if (null_in < 0 || ::dup2(null_in, STDIN_FILENO) < 0) ::_exit(127);
    // The pipe ends carry O_CLOEXEC, so after exec only this stdout copy of the write end stays
    // open in the child.
    if (out_write >= 0 && ::dup2(out_write, STDOUT_FILENO) < 0) ::_exit(127);
    // With SIGXFSZ set back to default just below, a child that writes past the limit is ended by
    // that signal, and run_program reports it as 128 plus the signal number.
    if (bounds.max_file_bytes > 0 && ::setrlimit(RLIMIT_FSIZE, &file_limit) != 0) ::_exit(127);
    ::signal(SIGXFSZ, SIG_DFL);
    ::execve(program.c_str(), argv.data(), environ);
    ::_exit(127);
  }
  // In the parent, -1 here means fork failed.
  return pid;
}

// Waits for the child to end, until `deadline` when `timed`; kOk with its
// wait status, else kTimedOut (the child stopped) or kFailed.
int wait_child(pid_t pid, bool timed, std::chrono::steady_clock::time_point deadline, int& status) {
  for (;;) {
    // A timed wait polls with WNOHANG every 5 ms, and an untimed one blocks in waitpid.
    const pid_t w = ::waitpid(pid, &status, timed ? WNOHANG : 0);
    if (w == pid) return kOk;
    if (w < 0 && errno != EINTR) return kFailed;
    // At the deadline the child is killed and reaped before kTimedOut returns.
    if (timed && std::chrono::steady_clock::now() >= deadline) {
      stop_child(pid);
      return kTimedOut;
    }
    if (timed) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace

int run_program(const std::string& program, const std::vector<std::string>& args, int& exit_status, double timeout_s,
                const RunBounds& bounds) {
  exit_status = -1;
  // Only absolute paths are accepted, and no PATH search is made.
  if (program.empty() || program.front() != '/') return kInvalidArgument;
  if (::access(program.c_str(), X_OK) != 0) return kNotFound;
  if (bounds.output != nullptr) bounds.output->clear();

  int out[2] = {-1, -1};
  // A pipe is made only when output is captured.
  if (bounds.output != nullptr && ::pipe2(out, O_CLOEXEC) != 0) return kFailed;
  const pid_t pid = start_child(program, args, out[1], bounds);
  // The parent's write end must be closed, or the read end would never see end of file and
  // collect_output would wait forever.
  if (out[1] >= 0) ::close(out[1]);
  if (pid < 0) {
    if (out[0] >= 0) ::close(out[0]);
    return kFailed;
  }

  // Set after the start. With timeout_s of 0 or less, both waits get timed false and this value is
  // not used.
  const auto deadline =
      std::chrono::steady_clock::now() +
      std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(timeout_s));
  if (out[0] >= 0) {
    // Output is drained before waiting so the child can't block on a full pipe. The drain and the
    // wait share one deadline.
    const int rc = collect_output(out[0], bounds, timeout_s > 0, deadline);
    ::close(out[0]);
    // On a time-out or an overflow the child is killed and reaped, and exit_status stays -1.
    if (rc != kOk) {
      stop_child(pid);
      return rc;
    }
  }
  int status = 0;
  if (const int rc = wait_child(pid, timeout_s > 0, deadline, status); rc != kOk) return rc;
  if (WIFEXITED(status)) {
    exit_status = WEXITSTATUS(status);
    return kOk;
  }
  // A signal death maps to 128 plus the signal, so SIGKILL (9) gives 137, and returns kFailed.
  exit_status = WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
  return kFailed;
}

// --- Clock ---------------------------------------------------------------

namespace {

// While manual, clock_now reads manual_now. offset sums every advance so time_now can shift wall
// time, and real_slice caps the real sleep of a manual delay.
struct ClockState {
  bool manual = false;
  double manual_now = 0.0;  // seconds on the manual clock
  double offset = 0.0;      // how far the manual clock ran ahead of real time
  double real_slice = 0.0;  // real sleep of a delay on the manual clock
  double io_scale = 1.0;
  int next_listener = 1;
  std::map<int, std::function<void()>> listeners;
};

ClockState& clock_state() {
  static ClockState s;
  return s;
}

// Seconds from the steady clock, whose epoch is not fixed, so only differences between readings
// mean anything.
double real_now() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

double clock_now() {
  const auto& s = clock_state();
  return s.manual ? s.manual_now : real_now();
}

// --- Waiting without freezing ---------------------------------------------

namespace {

using Steady = std::chrono::steady_clock;

// How long a wait blocks before the hook first runs, and between its runs.
constexpr auto kWaitSlice = std::chrono::milliseconds(40);

// depth counts nested WaitScopes, and start is set only when the outermost one opens. in_hook
// keeps a hook that waits itself from being re-entered.
struct WaitState {
  WaitHook hook;
  int depth = 0;  // scopes open
  Steady::time_point start;
  bool in_hook = false;
};

WaitState& wait_state() {
  static WaitState w;
  return w;
}

void run_hook() {
  auto& w = wait_state();
  if (!w.hook || w.in_hook) return;
  w.in_hook = true;
  // Passes the seconds since the outermost scope opened, with false because the wait goes on.
  w.hook(std::chrono::duration<double>(Steady::now() - w.start).count(), false);
  w.in_hook = false;
}

}  // namespace

void set_wait_hook(WaitHook hook) { wait_state().hook = std::move(hook); }

bool in_wait_scope() { return wait_state().depth > 0; }

WaitScope::WaitScope() {
  auto& w = wait_state();
  if (w.depth++ == 0) w.start = Steady::now();
}

// Runs the hook once more, with true, only when the outermost scope closes.
WaitScope::~WaitScope() {
  auto& w = wait_state();
  if (--w.depth != 0 || !w.hook || w.in_hook) return;
  w.in_hook = true;
  w.hook(std::chrono::duration<double>(Steady::now() - w.start).count(), true);
  w.in_hook = false;
}

// Polls in 40 ms slices and runs the hook between them. It returns 1 with revents, 0 at the
// deadline, or -1 on a poll error. ceil turns a 0.3 ms remainder into a 1 ms poll rather than a
// busy zero.
int wait_fd(int fd, short events, Steady::time_point deadline, short* ready) {
  WaitScope scope;
  for (;;) {
    const auto now = Steady::now();
    const auto until = std::min(deadline, now + kWaitSlice);
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(until - now).count();
    pollfd pfd {fd, events, 0};
    const int rc = ::poll(&pfd, 1, static_cast<int>(std::max<long long>(ms, 0)));
    if (rc < 0 && errno != EINTR) return -1;
    if (rc > 0) {
      if (ready != nullptr) *ready = pfd.revents;
      return 1;
    }
    if (Steady::now() >= deadline) return 0;
    run_hook();
  }
}

void delay(double seconds) {
  // Zero, negative and NaN return at once.
  if (!(seconds > 0)) return;
  if (clock_state().manual) {
    // Manual time sleeps at most real_slice for real, then advances the clock by the whole delay.
    // No WaitScope opens, so the hook doesn't run.
    const double slice = std::min(seconds, clock_state().real_slice);
    if (slice > 0) std::this_thread::sleep_for(std::chrono::duration<double>(slice));
    clock_advance(seconds);
    return;
  }
  WaitScope scope;
  const auto end = Steady::now() + std::chrono::duration_cast<Steady::duration>(std::chrono::duration<double>(seconds));
  for (;;) {
    const auto now = Steady::now();
    if (now >= end) return;
    std::this_thread::sleep_for(std::min<Steady::duration>(end - now, kWaitSlice));
    // The hook is skipped after the last slice, and the scope's close then runs it as final.
    if (Steady::now() < end) run_hook();
  }
}

void clock_set_manual(bool manual) {
  auto& s = clock_state();
  if (manual == s.manual) return;
  if (manual) {
    // On a whole second: steps of whole and half seconds then add up
    // exactly, so that "180 s later" compares equal to 180.
    s.manual_now = std::ceil(real_now());
  } else {
    // Leaving manual mode clears offset, so time_now goes back to wall time. manual_now keeps its
    // value.
    s.offset = 0.0;
    s.real_slice = 0.0;
  }
  s.manual = manual;
}

bool clock_is_manual() { return clock_state().manual; }

void clock_advance(double seconds) {
  auto& s = clock_state();
  // Does nothing while the clock is real or for a step that isn't positive.
  if (!s.manual || !(seconds > 0)) return;
  s.manual_now += seconds;
  s.offset += seconds;
  // Copy first: a listener may add or remove listeners.
  const auto listeners = s.listeners;
  for (const auto& [id, fn] : listeners) {
    // A listener that an earlier one removed during this same advance is skipped.
    if (clock_state().listeners.count(id) != 0) fn();
  }
}

int clock_add_listener(std::function<void()> listener) {
  auto& s = clock_state();
  // Ids start at 1 and are never reused.
  const int id = s.next_listener++;
  s.listeners.emplace(id, std::move(listener));
  return id;
}

void clock_remove_listener(int id) { clock_state().listeners.erase(id); }

// A value that isn't positive stores 0, which makes manual delays sleep not at all.
void clock_set_real_slice(double seconds) { clock_state().real_slice = seconds > 0 ? seconds : 0.0; }

// A factor that isn't positive stores 1.0.
void set_io_time_scale(double factor) { clock_state().io_scale = factor > 0 ? factor : 1.0; }
double io_time_scale() { return clock_state().io_scale; }

std::time_t time_now() {
  const auto& s = clock_state();
  // Wall time plus the manual advances, with the fraction dropped: an offset of 90.5 adds 90.
  return std::time(nullptr) + static_cast<std::time_t>(s.offset);
}

LocalTime local_time() { return local_time(time_now()); }

LocalTime local_time(std::time_t t) {
  std::tm tm {};
  ::localtime_r(&t, &tm);
  LocalTime lt;
  // Converts to a year in full, a month from 1 to 12, and a weekday with Sunday as 0.
  lt.year = tm.tm_year + 1900;
  lt.month = tm.tm_mon + 1;
  lt.day = tm.tm_mday;
  lt.hour = tm.tm_hour;
  lt.minute = tm.tm_min;
  lt.second = tm.tm_sec;
  lt.weekday = tm.tm_wday;
  return lt;
}

// --- Locks ---------------------------------------------------------------

namespace {

// A recursive lock: depth counts the owner's takes, and owner means something only while depth is
// above 0.
struct Lock {
  std::mutex m;
  std::condition_variable cv;
  std::thread::id owner;
  int depth = 0;
};

struct LockTable {
  std::mutex m;
  int next = 1;
  std::map<int, std::shared_ptr<Lock>> locks;
};

LockTable& lock_table() {
  static LockTable t;
  return t;
}

// The shared_ptr keeps a lock alive for a caller that still uses it after lock_dispose erased it
// from the table.
std::shared_ptr<Lock> find_lock(int handle) {
  auto& t = lock_table();
  std::lock_guard g(t.m);
  const auto it = t.locks.find(handle);
  return it == t.locks.end() ? nullptr : it->second;
}

}  // namespace

int lock_new() {
  auto& t = lock_table();
  std::lock_guard g(t.m);
  const int h = t.next++;
  t.locks.emplace(h, std::make_shared<Lock>());
  return h;
}

int lock_take(int handle) {
  const auto lock = find_lock(handle);
  if (!lock) return kInvalidArgument;
  std::unique_lock g(lock->m);
  const auto self = std::this_thread::get_id();
  // The owning thread takes again without blocking and only raises the count.
  if (lock->depth > 0 && lock->owner == self) {
    ++lock->depth;
    return kOk;
  }
  // Other threads block until the count falls to 0.
  lock->cv.wait(g, [&] { return lock->depth == 0; });
  lock->owner = self;
  lock->depth = 1;
  return kOk;
}

int lock_release(int handle) {
  const auto lock = find_lock(handle);
  if (!lock) return kInvalidArgument;
  std::unique_lock g(lock->m);
  // A release by a thread that doesn't hold the lock fails and changes nothing.
  if (lock->depth == 0 || lock->owner != std::this_thread::get_id()) return kFailed;
  if (--lock->depth == 0) {
    lock->owner = {};
    // Unlocks before notifying, so the woken thread doesn't block again at once on the mutex.
    g.unlock();
    lock->cv.notify_one();
  }
  return kOk;
}

int lock_dispose(int handle) {
  auto& t = lock_table();
  std::lock_guard g(t.m);
  // Removes the handle whether or not the lock is held. A later take or release on it returns
  // kInvalidArgument.
  return t.locks.erase(handle) == 1 ? kOk : kInvalidArgument;
}

}  // namespace plat::sys
