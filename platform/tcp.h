// TCP conversations by handle: a blocking client with time-outs, and
// event-driven clients and servers whose callbacks run on the main thread
// while events are processed (the main loop, a nested loop, or
// process_events()).
//
// A conversation keeps at most a few kilobytes that have come and were not
// read; the rest waits with the system, which holds the sender back. While
// bytes wait and the callback takes some at each kDataReady, it hears
// kDataReady again without waiting for more to come; a callback that leaves
// them hears of them when more come (or after notify_pending()).
#pragma once

#include <chrono>
#include <string>

namespace plat::tcp {

// kAcceptFailed goes to a server's callback, with handle 0, when a client
// cannot be taken (no descriptor left: the process keeps two in reserve for
// its own work): the server then waits a moment before it tries again, and
// is told once until an accept works again; last_error_text() says why.
enum Event : int { kConnect = 1, kDisconnect = 2, kDataReady = 3, kAcceptFailed = 4 };

enum Error : int {
  kOk = 0,
  kInvalidHandle = -1,
  kConnectFailed = -2,
  kTimeout = -3,
  kDisconnected = -4,  // the peer closed the conversation and nothing is left to read
  kWriteFailed = -5,
  kCannotListen = -6,
  kAlreadyRegistered = -7,
  kInvalidArgument = -8,
  kCannotAccept = -9,
  kCannotUseAddress = -10,  // the address to listen on is none of this machine's (or of no family it has)
};

// (conversation handle, event, error code, callback data) -> ignored.
using Callback = int (*)(int handle, int event, int error, void* data);

// A time-out of 0 stands for this, so that no call waits without bound.
constexpr unsigned kDefaultTimeoutMs = 5000;

// Connects to host:port within the time-out; returns a handle (> 0). The
// callback, when given, receives kDataReady and kDisconnect.
int connect(const std::string& host, int port, Callback callback, void* data, unsigned timeout_ms);
// connect() tried `tries` times with `pause_s` between failures.
int connect_with_tries(const std::string& host, int port, Callback callback, void* data, unsigned timeout_ms, int tries,
                       double pause_s);
// Closes a conversation of either side. Its handle is invalid afterwards.
int disconnect(int handle);

// Writes all `n` bytes within the time-out; returns the count written, or a
// negative code.
int write(int handle, const void* data, int n, unsigned timeout_ms);
// Waits up to the time-out for data and returns what has arrived, at most
// `n` bytes; kTimeout when nothing came, kDisconnected when the peer has
// closed and nothing is left.
int read(int handle, void* buf, int n, unsigned timeout_ms);
// The moment `timeout_ms` from now, as the I/O time scale makes it.
using Deadline = std::chrono::steady_clock::time_point;
Deadline deadline_after(unsigned timeout_ms);
// Reads until `n` bytes have come or the deadline passes; returns the count
// read, kTimeout when nothing came, kDisconnected when the peer has closed
// and nothing is left.
int read_by(int handle, void* buf, int n, Deadline deadline);
// Reads and drops what arrives until the conversation has been quiet for
// `quiet_ms`; while nothing has come yet it must stay quiet at least
// `first_byte_ms`. Returns within `limit_ms`, with the count dropped or a
// negative code. `quiet_ms` is a gap between packets and does not follow the
// I/O time scale; the other two do, and 0 for either means no wait (the
// default time-out does not stand in for it here).
int discard_input(int handle, unsigned first_byte_ms, unsigned quiet_ms, unsigned limit_ms);
// Waits up to the time-out until the conversation has something to read or
// the peer has closed; reads nothing. 1 then, 0 when the time-out passed, or
// a negative code.
int wait_for_data(int handle, unsigned timeout_ms);
int bytes_available(int handle);
bool is_connected(int handle);
// Address of the other end ("127.0.0.1"), and its port (0 when unknown).
std::string peer_address(int handle);
int peer_port(int handle);
// The IPv4 or IPv6 address `text` as peer_address() writes it (one form for
// each address; an IPv4-mapped IPv6 address as IPv4), or empty for text
// that is no such address (a NUL in it included: nothing after it is
// dropped).
std::string address_form(const std::string& text);

// Listens on `port` (0 = any free port, reported through `bound_port`) at
// `address`, loopback unless the caller passes another. Each accepted
// conversation gets its own handle and kConnect, kDataReady, kDisconnect
// events; at kDisconnect the handle is already gone and its descriptor
// closed. Departures a server can see are told before a new arrival, so that
// a server that keeps one client at a time takes one that comes back at once.
//
// A server conversation whose peer has only closed its sending side stays
// open for what the server still sends: kDisconnect comes once nothing
// queued is left unsent and the server does not hold it (hold()). A
// conversation the server has let go (queue_write) is told with the error
// code kWriteFailed; last_error_text() then says why.
// An address this machine does not have is kCannotUseAddress, a port it
// cannot take kCannotListen.
int register_server(int port, Callback callback, void* data, const std::string& address = "127.0.0.1",
                    int* bound_port = nullptr);
int unregister_server(int port);

// What a server conversation may hold unsent beyond what the system takes.
constexpr int kMaxUnsent = 16 * 1024;
// Server side: queues `n` bytes and returns at once (n, or a negative code);
// they leave from the event loop as the peer takes them, so that no client
// holds up the others. A conversation whose unsent bytes pass kMaxUnsent, or
// whose peer takes nothing for `timeout_ms` (on the I/O time scale) while
// bytes wait, is let go: closed, with kDisconnect told from the event loop.
int queue_write(int handle, const void* data, int n, unsigned timeout_ms);
// Bytes queued that have not left yet.
int unsent_bytes(int handle);
// Server side: while held, the peer's close is not told and the
// conversation stays open, for a server that still owes it an answer or has
// left bytes to take later. Releasing it tells a close that came meanwhile.
int hold(int handle, bool held);
// Takes what has come, without waiting, up to and including the first
// `delimiter` and at most `n` bytes; the rest stays for later. 0 when
// nothing has come, kDisconnected when the peer has closed and nothing is
// left.
int take_until(int handle, void* buf, int n, char delimiter);

// Tells kDataReady again, from the event loop, when bytes that have come
// wait unread: for a callback that left them until it could take them.
void notify_pending(int handle);

// Delivers pending TCP events only (no timers, no user input). Returns the
// number of callbacks run.
int process_events();

std::string error_text(int code);
// What the system said about the last failure.
std::string last_error_text();
// Only the system's words of it (strerror), empty when it said nothing.
std::string last_system_error();

}  // namespace plat::tcp
