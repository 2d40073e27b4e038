/*
 * Keeps one slot per COM number holding the open descriptor, the device it was opened on, the
 * cached store mapping, the time-out and the format, and builds every serial call on non-blocking
 * raw termios descriptors. open() resolves the device through com_device(), which reads the store
 * again only when registry::generation() changes, then locks, configures and flushes the
 * descriptor; later calls find the slot through open_port(). Reads and writes loop over
 * non-blocking read() and write() and wait through wait_ready() until a deadline from
 * deadline_after(), which scales the time-out by sys::io_time_scale(). Failures go through fail(),
 * which keeps the code and text that last_error() and last_error_text() report.
 */
#include "platform/serial.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/registry.h"
#include "platform/serial_rate.h"
#include "platform/settings.h"
#include "platform/sys.h"

namespace plat::serial {

namespace {

// Slot of one COM number; fd is -1 while the port is closed, and device and format are set by
// open() and kept after close().
struct Port {
  int fd = -1;
  std::string device;
  // The device the settings map the port to, as of the store's generation.
  std::string mapped;
  // com_device() reads the store again whenever registry::generation() differs from this.
  std::uint64_t mapped_at = 0;
  // Seconds each write, read or wait_sent may take; every open() sets it back to kDefaultTimeout.
  double timeout_s = kDefaultTimeout;
  Format format;
};

// Indexed by the COM number itself, so slot 0 is never used and kMaxCom + 1 slots cover
// 1..kMaxCom.
std::array<Port, kMaxCom + 1> g_ports;
int g_last_error = kOk;
std::string g_last_error_text;

// Records the code and its text, with the detail after a colon, for last_error() and
// last_error_text(), and returns the code so callers can write return fail(...); a successful call
// leaves both as they were.
int fail(int code, const std::string& detail = {}) {
  g_last_error = code;
  g_last_error_text = error_text(code);
  if (!detail.empty()) g_last_error_text += ": " + detail;
  return code;
}

// The slot of a COM number, or null outside 1..kMaxCom; unlike open_port() it records no error.
Port* port_of(int com) {
  if (com < 1 || com > kMaxCom) return nullptr;
  return &g_ports[static_cast<std::size_t>(com)];
}

// Looks up an open port; sets the error when there is none.
Port* open_port(int com, int& err) {
  Port* p = port_of(com);
  if (p == nullptr) {
    err = fail(kInvalidPort);
    return nullptr;
  }
  if (p->fd < 0) {
    err = fail(kNotOpen);
    return nullptr;
  }
  return p;
}

// The termios constant of a rate, or 0 when there is none (9600 gives B9600, 14400 gives 0);
// configure() then hands the rate to set_custom_rate().
speed_t standard_speed(int baud) {
  switch (baud) {
    case 50: return B50;
    case 75: return B75;
    case 110: return B110;
    case 134: return B134;
    case 150: return B150;
    case 200: return B200;
    case 300: return B300;
    case 600: return B600;
    case 1200: return B1200;
    case 1800: return B1800;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    case 460800: return B460800;
    case 921600: return B921600;
    default: return 0;
  }
}

// Puts the descriptor in raw mode with the asked character format, no flow control and reads that
// never block, then sets the rate. It returns kCannotOpen when the device has no termios settings
// and kInvalidSettings when the driver refuses them. Data bits outside 5..7 fall to 8.
int configure(int fd, int baud, int parity, int data_bits, int stop_bits) {
  termios tio {};
  if (::tcgetattr(fd, &tio) != 0) return kCannotOpen;
  ::cfmakeraw(&tio);
  // Clears the size, parity, stop and hardware flow bits so that only the ones set below count.
  tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
  // CLOCAL ignores the modem status lines, CREAD enables the receiver and HUPCL drops the modem
  // lines on the last close.
  tio.c_cflag |= CLOCAL | CREAD | HUPCL;
  switch (data_bits) {
    case 5: tio.c_cflag |= CS5; break;
    case 6: tio.c_cflag |= CS6; break;
    case 7: tio.c_cflag |= CS7; break;
    default: tio.c_cflag |= CS8; break;
  }
  if (parity == kParityOdd) tio.c_cflag |= PARENB | PARODD;
  if (parity == kParityEven) tio.c_cflag |= PARENB;
  if (stop_bits == 2) tio.c_cflag |= CSTOPB;
  // Software flow control off, so XON and XOFF bytes pass as data.
  tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
  // With both 0 a read() returns at once with what is queued; all waiting is done by wait_ready().
  tio.c_cc[VMIN] = 0;
  tio.c_cc[VTIME] = 0;

  const speed_t sp = standard_speed(baud);
  if (sp != 0) {
    ::cfsetispeed(&tio, sp);
    ::cfsetospeed(&tio, sp);
  }
  // The standard attributes go first and a custom rate afterwards, because tcsetattr() would
  // otherwise put back the old rate it got from tcgetattr().
  if (::tcsetattr(fd, TCSANOW, &tio) != 0) return kInvalidSettings;
  // Rates without a constant (14400, 28800, 56000 ...) go to the driver as
  // they are.
  if (sp == 0 && detail::set_custom_rate(fd, baud) != 0) return kInvalidSettings;
  return kOk;
}

// Sets (TIOCMBIS) or clears (TIOCMBIC) one modem-control bit on an open port; a driver that
// refuses gives kUnsupported with errno's text.
int modem_line(int com, int bit, bool on) {
  int err = kOk;
  Port* p = open_port(com, err);
  if (p == nullptr) return err;
  int bits = bit;
  if (::ioctl(p->fd, on ? TIOCMBIS : TIOCMBIC, &bits) != 0) return fail(kUnsupported, std::strerror(errno));
  return kOk;
}

using Clock = std::chrono::steady_clock;

// Now plus `seconds` times sys::io_time_scale(); for example 5 s at a scale of 2 gives a deadline
// 10 s away.
Clock::time_point deadline_after(double seconds) {
  return Clock::now() +
         std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds * sys::io_time_scale()));
}

// Waits until the port is readable (or writable) or the deadline passes.
// Returns 1 when ready, 0 on time-out, a negative code on a dead line.
// The windows are painted meanwhile (see sys::wait_fd).
int wait_ready(int fd, short events, Clock::time_point deadline) {
  short revents = 0;
  const int rc = sys::wait_fd(fd, events, deadline, &revents);
  // A failed wait is recorded as kIoError with errno's text; read callers still return the count
  // they already have.
  if (rc < 0) return fail(kIoError, std::strerror(errno));
  if (rc == 0) return 0;
  // Callers wait only after a read found nothing, so a hang-up here means
  // the other end of the line is gone.
  if ((revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) return fail(kIoError, "line hung up");
  return 1;
}

}  // namespace

namespace {

// Reads COM<n> under kPlatformKey; a missing, empty, mistyped or unreadable value falls back to
// /dev/ttyS<n-1>, so COM1 is /dev/ttyS0.
std::string look_up_device(int com) {
  std::string path;
  if (registry::read_string(kPlatformKey, "COM" + std::to_string(com), path) == registry::kOk && !path.empty()) {
    return path;
  }
  return "/dev/ttyS" + std::to_string(com - 1);
}

}  // namespace

const std::string& com_device(int com) {
  Port* p = port_of(com);
  // Out-of-range numbers have no slot to cache in, so the store is read on every call into one
  // shared static string that the next such call overwrites.
  if (p == nullptr) {
    static std::string other;
    return other = look_up_device(com);
  }
  // A port is opened for every request: the store is read again only once
  // it has changed.
  const std::uint64_t now = registry::generation();
  if (p->mapped_at != now) {
    p->mapped = look_up_device(com);
    p->mapped_at = now;
  }
  return p->mapped;
}

// An open port reports the device it was opened on, even when the store has since mapped the COM
// number elsewhere.
const std::string& open_device(int com) {
  const Port* p = port_of(com);
  return p != nullptr && p->fd >= 0 ? p->device : com_device(com);
}

// Any store failure becomes kIoError, not recorded through fail(); the write changes the store's
// generation, so the next com_device() sees the new path.
int map_com(int com, const std::string& device) {
  if (port_of(com) == nullptr) return kInvalidPort;
  return registry::write_string(kPlatformKey, "COM" + std::to_string(com), device) == registry::kOk ? kOk : kIoError;
}

// The format is checked before the port is touched, so a bad call leaves an open port as it was.
// After that the steps run open, lock, terminal check, configure, raise DTR and RTS, flush, and
// each failure closes the descriptor it made.
int open(int com, int baud, int parity, int data_bits, int stop_bits, int in_queue, int out_queue) {
  (void)in_queue;
  (void)out_queue;
  Port* p = port_of(com);
  if (p == nullptr) return fail(kInvalidPort);
  // Accepts 1..4000000 baud, parity 0..2, 5..8 data bits and 1 or 2 stop bits.
  if (baud <= 0 || baud > 4000000 || parity < 0 || parity > 2 || data_bits < 5 || data_bits > 8 ||
      (stop_bits != 1 && stop_bits != 2)) {
    return fail(kInvalidSettings);
  }
  // Closing first releases this process's own lock, which a second descriptor on the same device
  // would otherwise collide with.
  close(com);

  const std::string& device = com_device(com);
  // O_NONBLOCK keeps open() from waiting for carrier and makes every later read and write return
  // at once; O_NOCTTY keeps the port from becoming the controlling terminal.
  const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return fail(kCannotOpen, device + ": " + std::strerror(errno));
  // One program at a time on a port: a second one is told the port is in use.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return fail(kInUse, device);
  }
  // A path that is not a terminal, such as a regular file, is refused before any termios call.
  if (!::isatty(fd)) {
    ::close(fd);
    return fail(kCannotOpen, device + ": not a serial device");
  }
  const int rc = configure(fd, baud, parity, data_bits, stop_bits);
  if (rc != kOk) {
    ::close(fd);
    return fail(rc, device);
  }
  // Raise DTR and RTS as an opened port does; pseudo-terminals have neither.
  int bits = TIOCM_DTR | TIOCM_RTS;
  (void)::ioctl(fd, TIOCMBIS, &bits);
  ::tcflush(fd, TCIOFLUSH);
  // The slot is filled only after every step succeeded, so a failed open leaves the port closed.
  p->fd = fd;
  p->device = device;
  p->timeout_s = kDefaultTimeout;
  p->format = Format {baud, parity, data_bits, stop_bits};
  return kOk;
}

// Returns at once on success or on a bad COM number or format, which another try cannot change;
// other failures such as kCannotOpen or kInUse are tried again. No pause follows the last attempt,
// and with attempts <= 0 nothing is tried and kCannotOpen comes back.
int open_with_retries(int com, int baud, int parity, int data_bits, int stop_bits, int in_queue, int out_queue,
                      int attempts, double pause_s) {
  int rc = kCannotOpen;
  for (int i = 0; i < attempts; ++i) {
    rc = open(com, baud, parity, data_bits, stop_bits, in_queue, out_queue);
    if (rc == kOk || rc == kInvalidPort || rc == kInvalidSettings) return rc;
    if (i + 1 < attempts) sys::delay(pause_s);
  }
  return rc;
}

// Drops DTR, then closes the descriptor, which also releases its flock; device and format stay in
// the slot.
int close(int com) {
  Port* p = port_of(com);
  if (p == nullptr) return fail(kInvalidPort);
  if (p->fd < 0) return kOk;
  int bits = TIOCM_DTR;
  (void)::ioctl(p->fd, TIOCMBIC, &bits);
  ::close(p->fd);
  p->fd = -1;
  return kOk;
}

bool is_open(int com) {
  const Port* p = port_of(com);
  return p != nullptr && p->fd >= 0;
}

int format(int com, Format& f) {
  int err = kOk;
  const Port* p = open_port(com, err);
  if (p == nullptr) return err;
  f = p->format;
  return kOk;
}

// !(seconds >= 0) also refuses NaN, which compares false to everything; a time-out of 0 gives
// deadlines that have already passed.
int set_timeout(int com, double seconds) {
  int err = kOk;
  Port* p = open_port(com, err);
  if (p == nullptr) return err;
  if (!(seconds >= 0)) return fail(kInvalidSettings);
  p->timeout_s = seconds;
  return kOk;
}

// Writes as much as the driver takes; on EAGAIN or EINTR it waits for the port to become writable
// until one deadline set for the whole call. It returns the count written even after an error,
// which fail() records, or a time-out, which it does not. A zero or negative n returns 0 without
// writing.
int write(int com, const void* data, int n) {
  int err = kOk;
  Port* p = open_port(com, err);
  if (p == nullptr) return err;
  if (n <= 0) return 0;
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  const auto deadline = deadline_after(p->timeout_s);
  int done = 0;
  while (done < n) {
    const ssize_t w = ::write(p->fd, bytes + done, static_cast<std::size_t>(n - done));
    if (w > 0) {
      done += static_cast<int>(w);
      continue;
    }
    if (w < 0 && errno != EAGAIN && errno != EINTR) {
      fail(kIoError, std::strerror(errno));
      break;
    }
    if (wait_ready(p->fd, POLLOUT, deadline) <= 0) break;
  }
  return done;
}

int write_text(int com, std::string_view text) { return write(com, text.data(), static_cast<int>(text.size())); }

namespace {

// Reads until `n` bytes, the terminator (when one is given) or the time-out.
int read_bytes(int com, std::uint8_t* bytes, int n, int terminator) {
  int err = kOk;
  Port* p = open_port(com, err);
  if (p == nullptr) return err;
  const auto deadline = deadline_after(p->timeout_s);
  int done = 0;
  while (done < n) {
    // With a terminator, one byte at a time, so that nothing after it is
    // taken from the queue.
    const std::size_t want = terminator < 0 ? static_cast<std::size_t>(n - done) : 1;
    const ssize_t r = ::read(p->fd, bytes + done, want);
    if (r > 0) {
      // The terminator is read but neither stored nor counted, so the next read starts after it.
      if (terminator >= 0 && bytes[done] == terminator) break;
      done += static_cast<int>(r);
      continue;
    }
    // With VMIN and VTIME 0 an empty queue reads as 0 bytes; poll tells a
    // hang-up apart.
    if (r < 0 && errno != EAGAIN && errno != EINTR) {
      fail(kIoError, std::strerror(errno));
      // Bytes already read win over the error: the caller gets the count and can find the error
      // through last_error().
      return done > 0 ? done : kIoError;
    }
    const int ready = wait_ready(p->fd, POLLIN, deadline);
    if (ready < 0) return done > 0 ? done : ready;
    if (ready == 0) break;
  }
  return done;
}

// The byte count an ioctl reports for the queue the request names (FIONREAD for input, TIOCOUTQ
// for output), or a negative code.
int queue_length(int com, unsigned long request) {
  int err = kOk;
  Port* p = open_port(com, err);
  if (p == nullptr) return err;
  int n = 0;
  if (::ioctl(p->fd, request, &n) != 0) return fail(kIoError, std::strerror(errno));
  return n;
}

// Discards queued bytes; queue is TCIFLUSH, TCOFLUSH or TCIOFLUSH, and a tcflush() failure is not
// reported.
int flush(int com, int queue) {
  int err = kOk;
  Port* p = open_port(com, err);
  if (p == nullptr) return err;
  ::tcflush(p->fd, queue);
  return kOk;
}

}  // namespace

int read(int com, void* buf, int n) { return read_bytes(com, static_cast<std::uint8_t*>(buf), n, -1); }

// Unlike read(), it returns after the first read() that yields anything, however few bytes. It
// uses the caller's deadline as it is, without the port's time-out or the time scale, and passes
// on wait_ready()'s 0 or negative code.
int read_available(int com, void* buf, int max, Clock::time_point deadline) {
  int err = kOk;
  Port* p = open_port(com, err);
  if (p == nullptr) return err;
  if (max <= 0) return 0;
  for (;;) {
    const ssize_t r = ::read(p->fd, buf, static_cast<std::size_t>(max));
    if (r > 0) return static_cast<int>(r);
    if (r < 0 && errno != EAGAIN && errno != EINTR) return fail(kIoError, std::strerror(errno));
    const int ready = wait_ready(p->fd, POLLIN, deadline);
    if (ready <= 0) return ready;
  }
}

int read_until(int com, void* buf, int max, std::uint8_t terminator) {
  return read_bytes(com, static_cast<std::uint8_t*>(buf), max, terminator);
}

// Two deadlines: limit for the whole answer, and next, renewed after each byte to the port's
// time-out but never past limit. For example, with a 5 s time-out and a 60 s limit, a byte every 4
// s keeps it reading until the terminator or 60 s.
int read_until_paced(int com, void* buf, int max, std::uint8_t terminator, double limit_s) {
  int err = kOk;
  Port* p = open_port(com, err);
  if (p == nullptr) return err;
  auto* bytes = static_cast<std::uint8_t*>(buf);
  const auto limit = deadline_after(limit_s);
  auto next = std::min(limit, deadline_after(p->timeout_s));
  int done = 0;
  while (done < max) {
    // One byte at a time, so that nothing after the terminator is taken.
    const ssize_t r = ::read(p->fd, bytes + done, 1);
    if (r > 0) {
      if (bytes[done] == terminator) break;
      ++done;
      next = std::min(limit, deadline_after(p->timeout_s));
      continue;
    }
    if (r < 0 && errno != EAGAIN && errno != EINTR) {
      fail(kIoError, std::strerror(errno));
      return done > 0 ? done : kIoError;
    }
    const int ready = wait_ready(p->fd, POLLIN, next);
    if (ready < 0) return done > 0 ? done : ready;
    if (ready == 0) break;
  }
  return done;
}

// Drops input in 256-byte chunks; after each empty read it waits for the end of the quiet gap,
// which before the first byte is stretched to first_byte_s from the start, and never past limit.
// For example, with first_byte_s 2 and quiet_s 0.1, a silent line returns 0 after 2 s, and a
// talking one returns 0.1 s after its last byte.
int discard_input(int com, double first_byte_s, double quiet_s, double limit_s) {
  int err = kOk;
  Port* p = open_port(com, err);
  if (p == nullptr) return err;
  const auto limit = deadline_after(limit_s);
  const auto first = deadline_after(first_byte_s);
  const auto gap = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(quiet_s));
  int dropped = 0;
  for (;;) {
    std::uint8_t scratch[256];
    const ssize_t r = ::read(p->fd, scratch, sizeof scratch);
    if (r > 0) {
      dropped += static_cast<int>(r);
      if (Clock::now() >= limit) return dropped;  // a line that never stops talking
      continue;
    }
    // An error after some bytes were dropped reports their count without recording the error.
    if (r < 0 && errno != EAGAIN && errno != EINTR) return dropped > 0 ? dropped : fail(kIoError, std::strerror(errno));
    auto quiet_until = Clock::now() + gap;
    if (dropped == 0 && first > quiet_until) quiet_until = first;
    const auto until = std::min(quiet_until, limit);
    const int ready = wait_ready(p->fd, POLLIN, until);
    if (ready < 0) return dropped > 0 ? dropped : ready;
    if (ready == 0) return dropped;
  }
}

int in_queue_length(int com) { return queue_length(com, FIONREAD); }
int out_queue_length(int com) { return queue_length(com, TIOCOUTQ); }

// Polls TIOCOUTQ every 5 ms or sooner until it reads 0, an error comes or the deadline passes, so
// a positive result means the deadline passed; wait_fd() with no events serves as a sleep that
// still reports a hang-up.
int wait_sent(int com) {
  int err = kOk;
  Port* p = open_port(com, err);
  if (p == nullptr) return err;
  const auto deadline = deadline_after(p->timeout_s);
  // tcdrain() would wait without bound on a line held by flow control; the
  // queue is looked at every few milliseconds instead, the windows painted
  // meanwhile.
  const sys::WaitScope one_wait;
  for (;;) {
    const int left = queue_length(com, TIOCOUTQ);
    if (left <= 0 || Clock::now() >= deadline) return left;
    const auto next = std::min(deadline, Clock::now() + std::chrono::milliseconds(5));
    short revents = 0;
    if (sys::wait_fd(p->fd, 0, next, &revents) < 0) return fail(kIoError, std::strerror(errno));
    if ((revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) return fail(kIoError, "line hung up");
  }
}
int flush_input(int com) { return flush(com, TCIFLUSH); }
int flush_output(int com) { return flush(com, TCOFLUSH); }
int flush_queues(int com) { return flush(com, TCIOFLUSH); }

int set_dtr(int com, bool on) { return modem_line(com, TIOCM_DTR, on); }
int set_rts(int com, bool on) { return modem_line(com, TIOCM_RTS, on); }

// Fixed text for each code; an unknown code keeps its number, so -9 gives "Unknown serial error
// -9".
std::string error_text(int code) {
  switch (code) {
    case kOk: return "No error";
    case kInvalidPort: return "Invalid port number";
    case kInvalidSettings: return "Invalid port settings";
    case kCannotOpen: return "Cannot open port";
    case kInUse: return "Port already in use";
    case kNotOpen: return "Port not open";
    case kIoError: return "Input/output error";
    case kUnsupported: return "Operation not supported by the device";
    default: return "Unknown serial error " + std::to_string(code);
  }
}

// Falls back to the plain text of the code when no failure has recorded any, as at start, where
// the code is kOk.
std::string last_error_text() { return g_last_error_text.empty() ? error_text(g_last_error) : g_last_error_text; }
int last_error() { return g_last_error; }

}  // namespace plat::serial
