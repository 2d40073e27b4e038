// Operating-system services of the run time: files, directories, processes,
// delays, the clock, local date and time, and re-entrant locks.
#pragma once

#include <chrono>
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace plat::sys {

// Negative results shared by the functions below.
enum Error : int {
  kOk = 0,
  kInvalidArgument = -1,
  kNotFound = -2,
  kExists = -3,
  kFailed = -4,
  kTimedOut = -5,
};

// Directory of the running executable, without a final slash.
std::string executable_dir();
// Current working directory, without a final slash.
std::string current_dir();

bool file_exists(const std::string& path);
// Total and free bytes of the file system that holds `path`.
int disk_space(const std::string& path, std::uint64_t& total_bytes, std::uint64_t& free_bytes);
// Creates one directory; an existing one gives kExists.
int make_dir(const std::string& path);
int delete_file(const std::string& path);

// Runs the program at the absolute path `program` with `args` (no shell, so
// nothing in the arguments is interpreted) and waits for it to end.
// `exit_status` receives its exit code. A `timeout_s` of zero or less waits
// without bound; otherwise the program is killed when it runs longer and
// kTimedOut is returned.
int run_program(const std::string& program, const std::vector<std::string>& args, int& exit_status,
                double timeout_s = 0.0);

// Bounds of a run beyond its time.
struct RunBounds {
  // The program's standard output is collected here when not null; one that
  // prints more than `max_output_bytes` is killed (kFailed).
  std::string* output = nullptr;
  std::size_t max_output_bytes = std::size_t {1} << 20;
  // The size a file the program writes may reach (0: no bound): a write past
  // it fails and the program is ended by SIGXFSZ (exit_status 128 + SIGXFSZ).
  std::uint64_t max_file_bytes = 0;
};
int run_program(const std::string& program, const std::vector<std::string>& args, int& exit_status, double timeout_s,
                const RunBounds& bounds);

// --- Clock -------------------------------------------------------------
// Seconds on a monotonic clock. Timers and waits take their time from here,
// so that tests can advance it.
double clock_now();
// Blocks for `seconds` without processing events. On the manual clock it
// advances the clock instead and returns at once.
void delay(double seconds);

// Test control: on the manual clock time moves only by clock_advance() and
// delay(). Listeners run after every advance (timers use this).
void clock_set_manual(bool manual);
bool clock_is_manual();
void clock_advance(double seconds);
int clock_add_listener(std::function<void()> listener);
void clock_remove_listener(int id);
// On the manual clock delay() also sleeps up to this much real time, so that
// peers outside the process (a simulated modem) can answer meanwhile.
void clock_set_real_slice(double seconds);

// Test control: serial and TCP time-outs are multiplied by this factor (1.0
// unless a test changes it), so that the paths taken when a peer stays
// silent can be tested without waiting for the full time-outs.
void set_io_time_scale(double factor);
double io_time_scale();

// --- Waiting without freezing ---------------------------------------------
// A blocking wait (a delay on the real clock, a serial or TCP wait) lets the
// wait hook run every few tens of milliseconds while it lasts, so that the
// user interface can paint its windows; the hook must run no handler and take
// no input. `waited_s` is how long the outermost wait has lasted; when the
// outermost wait (or WaitScope) ends, the hook is called once more with
// `done` set, whether it ran meanwhile or not.
using WaitHook = std::function<void(double waited_s, bool done)>;
void set_wait_hook(WaitHook hook);
// Whether a wait or a WaitScope is under way: the program is in the middle
// of a transaction (also while a window of its own, a failure's message,
// waits inside it).
bool in_wait_scope();

// Makes the waits inside it count as one (one meter transaction with its
// pauses, writes and reads), so that the hook sees how long they took
// together.
class WaitScope {
 public:
  WaitScope();
  ~WaitScope();
  WaitScope(const WaitScope&) = delete;
  WaitScope& operator=(const WaitScope&) = delete;
};

// Waits until `fd` is ready for `events` (poll's) or `deadline` passes,
// running the wait hook meanwhile. 1 when ready (revents in `ready`), 0 on
// time-out, -1 on a failure of poll (errno tells).
int wait_fd(int fd, short events, std::chrono::steady_clock::time_point deadline, short* ready = nullptr);

// Local wall-clock time; on the manual clock it moves with the clock.
std::time_t time_now();
struct LocalTime {
  int year = 0;     // e.g. 2024
  int month = 0;    // 1..12
  int day = 0;      // 1..31
  int hour = 0;     // 0..23
  int minute = 0;   // 0..59
  int second = 0;   // 0..59
  int weekday = 0;  // 0 = Sunday
};
LocalTime local_time();
LocalTime local_time(std::time_t t);

// --- Locks ---------------------------------------------------------------
// Re-entrant locks by handle. Handle 0 is no lock: taking or releasing it
// fails with kInvalidArgument and has no effect.
int lock_new();
int lock_take(int handle);
int lock_release(int handle);
int lock_dispose(int handle);

}  // namespace plat::sys
