// Serial ports addressed by COM number, with blocking operations bounded by
// the port's time-out. COM n maps to a device path through the settings store
// (see com_device); a pseudo-terminal works as well as a real port.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace plat::serial {

enum Error : int {
  kOk = 0,
  kInvalidPort = -1,      // COM number out of range
  kInvalidSettings = -2,  // rate, parity, data or stop bits not possible
  kCannotOpen = -3,       // device missing or refused
  kInUse = -4,            // another program holds the port
  kNotOpen = -5,
  kIoError = -6,
  kUnsupported = -7,  // the device has no such line (DTR, RTS on a pseudo-terminal)
};

enum Parity : int { kParityNone = 0, kParityOdd = 1, kParityEven = 2 };

constexpr int kMaxCom = 255;
constexpr double kDefaultTimeout = 5.0;

// Device path of COM n: the store's value "COM<n>" under the platform's own
// key (kPlatformKey, platform/settings.h), else /dev/ttyS<n-1>. Valid until
// the next call of either.
const std::string& com_device(int com);
// The device COM n was opened on; com_device(n) while it is closed.
const std::string& open_device(int com);
// Maps COM n to a device path in the store (tests and set-up use this).
int map_com(int com, const std::string& device);

// Opens COM `com` with the given format. Queue sizes are accepted for
// fidelity; the driver's own queues are used. Opening an open port closes it
// first. The time-out starts at kDefaultTimeout.
int open(int com, int baud, int parity, int data_bits, int stop_bits, int in_queue = 512, int out_queue = 512);
// open() tried up to `attempts` times with `pause_s` between failures; the
// last failure's code is returned.
int open_with_retries(int com, int baud, int parity, int data_bits, int stop_bits, int in_queue, int out_queue,
                      int attempts, double pause_s);
// Closes the port and drops DTR, which hangs up a modem. Harmless when the
// port is not open.
int close(int com);
bool is_open(int com);

// The format the port was opened with, as open() was asked for it (a
// pseudo-terminal keeps neither parity nor data bits, so only this tells
// them).
struct Format {
  int baud = 0;
  int parity = kParityNone;
  int data_bits = 8;
  int stop_bits = 1;
};
int format(int com, Format& f);

// Time-out of every later write and read on the port.
int set_timeout(int com, double seconds);

// Writes `n` bytes within the time-out; returns the count written (less than
// `n` when the time-out ran out) or a negative code.
int write(int com, const void* data, int n);
int write_text(int com, std::string_view text);

// Reads up to `n` bytes: returns as soon as `n` bytes are in, else when the
// time-out runs out, with the count read so far; negative when nothing could
// be read because of an error.
int read(int com, void* buf, int n);
// Reads what has come, up to `max` bytes, waiting until `deadline` (a real
// moment: the I/O time scale is the caller's) for the first byte. Returns the
// count, 0 when nothing came, or a negative code.
int read_available(int com, void* buf, int max, std::chrono::steady_clock::time_point deadline);
// Reads until `terminator` (not stored) or `max` bytes or the time-out;
// returns the count stored.
int read_until(int com, void* buf, int max, std::uint8_t terminator);
// The same for a long answer that comes at line speed: the port's time-out
// is allowed before each byte, and `limit_s` for the whole (both follow the
// I/O time scale).
int read_until_paced(int com, void* buf, int max, std::uint8_t terminator, double limit_s);

// Bytes received and not read yet; bytes written and not sent yet.
int in_queue_length(int com);
int out_queue_length(int com);
// Waits until what was written has left the port (the driver's output queue
// is empty), at most the port's time-out. Returns 0 when it has, else the
// count of bytes still unsent; a negative code on an error.
int wait_sent(int com);
int flush_input(int com);
int flush_output(int com);
// Both queues at once.
int flush_queues(int com);

// Reads and drops what arrives until the line has been quiet for `quiet_s`.
// While nothing has come yet the line must stay quiet at least
// `first_byte_s`, for an answer that is still on its way. Returns within
// `limit_s` whatever the other end does, with the count dropped or a
// negative code. `first_byte_s` and `limit_s` are time-outs (they follow the
// I/O time scale); `quiet_s` is a gap on the line and does not.
int discard_input(int com, double first_byte_s, double quiet_s, double limit_s);

int set_dtr(int com, bool on);
int set_rts(int com, bool on);

// Text of a result code, and of the last failure of any call.
std::string error_text(int code);
std::string last_error_text();
int last_error();

}  // namespace plat::serial
