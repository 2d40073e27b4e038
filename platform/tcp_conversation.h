// The conversations behind plat::tcp's handles, shared by its three parts:
// tcp.cpp (the conversations and the delivery of their events),
// tcp_client.cpp (the blocking calls) and tcp_server.cpp (the servers, their
// event loop and their write queue). Only those include it.
#pragma once

#include <QPointer>
#include <QSocketNotifier>
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/tcp.h"

namespace plat::tcp::detail {

using Steady = std::chrono::steady_clock;

// What a conversation keeps of what has come and nobody has read yet: a few
// of the longest lines or frames any of the programs' protocols send. Past
// it the bytes stay with the system, which holds the sender back.
constexpr std::size_t kInboxLimit = 4096;

// The bytes taken from a socket and not read yet. Reads take them from the
// front without moving the rest; the space they leave is reused when more
// come.
class Inbox {
 public:
  std::size_t size() const { return bytes_.size() - head_; }
  bool empty() const { return size() == 0; }
  const char* data() const { return bytes_.data() + head_; }
  std::size_t room() const { return kInboxLimit - std::min(size(), kInboxLimit); }
  void append(const char* p, std::size_t n) {
    if (head_ > 0) {
      bytes_.erase(0, head_);
      head_ = 0;
    }
    bytes_.append(p, n);
  }
  // Takes `n` bytes from the front (as a string's erase(0, n); `at` is 0).
  void erase(std::size_t at, std::size_t n) {
    n = std::min(n, size() - std::min(at, size()));
    head_ += n;
    taken_ += n;
    if (head_ == bytes_.size()) clear();
  }
  void clear() {
    taken_ += size();
    bytes_.clear();
    head_ = 0;
  }
  // How many bytes have been taken since the conversation began.
  std::uint64_t taken() const { return taken_; }

 private:
  std::string bytes_;
  std::size_t head_ = 0;
  std::uint64_t taken_ = 0;
};

// What a server has queued for its peer and the socket has not taken yet.
class Outbox {
 public:
  std::size_t size() const { return bytes_.size() - head_; }
  bool empty() const { return size() == 0; }
  const char* data() const { return bytes_.data() + head_; }
  void append(const char* p, std::size_t n) {
    if (head_ > 0 && head_ >= bytes_.size() / 2) {
      bytes_.erase(0, head_);
      head_ = 0;
    }
    bytes_.append(p, n);
  }
  void drop(std::size_t n) {
    head_ += std::min(n, size());
    if (empty()) clear();
  }
  void clear() {
    bytes_.clear();
    head_ = 0;
  }

 private:
  std::string bytes_;
  std::size_t head_ = 0;
};

// One conversation: a plain non-blocking socket. Bytes taken from the socket
// to tell a callback about them wait in `inbox` until a read takes them; a
// server's queued bytes wait in `outbox` until the socket takes them.
struct Conversation {
  int fd = -1;
  Callback callback = nullptr;
  void* data = nullptr;
  bool server_side = false;
  int server_port = 0;  // the server that took it
  int busy = 0;         // inside a blocking call on this handle
  bool peer_closed = false;
  bool close_told = false;   // kDisconnect has been delivered
  bool due = false;          // a delivery is waiting in the event loop
  bool held = false;         // the server still owes it something
  bool send_broken = false;  // a send failed: the peer is gone
  std::string let_go;        // why the server let it go, once it did
  Inbox inbox;
  Outbox outbox;
  unsigned stall_ms = 0;                      // how long the peer may take nothing
  Steady::time_point progress_at {};          // when the socket last took queued bytes
  bool stall_armed = false;                   // a timer looks at the stall
  std::unique_ptr<QSocketNotifier> notifier;  // when there is a callback
  std::unique_ptr<QSocketNotifier> writable;  // while queued bytes wait
};

struct Server {
  int fd = -1;
  Callback callback = nullptr;
  void* data = nullptr;
  std::unique_ptr<QSocketNotifier> notifier;
  Steady::time_point resume_at {};  // accepts wait until then after a failure
  bool accept_failing = false;      // the failure has been told
};

struct State {
  int next_handle = 1;
  std::map<int, std::shared_ptr<Conversation>> conversations;
  std::map<int, std::shared_ptr<Server>> servers;  // by the port asked for
  std::string last_error;
  std::string last_detail;  // the system's words of it
  int dispatched = 0;
  // Conversations with bytes still to tell, and what wakes the event loop for
  // them: a socket notifier of its own, so that deliveries wait, like every
  // TCP event, for the event loop and never run inside a blocking wait.
  std::vector<int> due;
  int wake_fd = -1;
  QPointer<QSocketNotifier> wake;  // goes with the application object
  // Two descriptors (a pipe's ends) kept while clients are taken and given
  // back when none is left, so that the program can still work and log at
  // its open-file limit; a client is taken only once they are held again.
  int reserve[2] = {-1, -1};
};

State& state();
// Keeps the text of a failure for last_error_text(); returns `code`.
int fail(int code, const std::string& detail = {});
std::shared_ptr<Conversation> find(int handle);
// A notifier may be dropped from inside its own signal: it goes later.
void drop_notifier(std::unique_ptr<QSocketNotifier>& n);
// The handle goes, with its notifiers, its queue and its socket.
void forget(int handle);
void call(int handle, const std::shared_ptr<Conversation>& c, int event, int error = 0);

// Whether the socket is read (and watched) now: while half the inbox is
// still unread it can wait, so that reads of a few bytes do not each cost a
// call to the system.
bool wants_more(const Conversation& c);
// Takes what the socket holds into the inbox, up to its limit, without
// waiting. False when the peer has closed (or the conversation broke) and
// nothing more will come.
bool take_pending(Conversation& c);
// The socket is watched while more is wanted.
void watch(Conversation& c);
// Has `handle` told again from the event loop (or the next process_events()).
void make_due(int handle, Conversation& c);
// Tells a conversation's callback what has come: kDataReady while bytes wait
// and the callback takes them, then the peer's close. One turn tells about as
// much as the inbox holds; the rest waits for the next turn, so that other
// conversations are served meanwhile.
void deliver(int handle);
// Delivers what is due, and what has come on conversations whose events
// wait (for a caller that runs no event loop).
void deliver_ready();
// A conversation of the socket `fd`; `server_port` is the server that took
// it, 0 for a client's own.
int adopt(int fd, Callback callback, void* data, int server_port);

// A time-out in ms on the I/O time scale; 0 stands for kDefaultTimeoutMs.
int effective(unsigned timeout_ms);

}  // namespace plat::tcp::detail
