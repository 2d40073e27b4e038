#include "platform/tcp.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "platform/sys.h"

namespace plat::tcp {

namespace {

using Steady = std::chrono::steady_clock;

// What a conversation keeps of what has come and nobody has read yet: a few
// of the longest lines or frames any of the programs' protocols send. Past
// it the bytes stay with the system, which holds the sender back.
constexpr std::size_t kInboxLimit = 4096;
// How long a server whose accept failed (no descriptor left) waits before it
// tries again; its listening socket stays readable meanwhile.
constexpr int kAcceptPauseMs = 250;
constexpr int kServerSendBuffer = 64 * 1024;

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

State& state() {
  static State s;
  return s;
}

int fail(int code, const std::string& detail = {}) {
  state().last_error = error_text(code);
  if (!detail.empty()) state().last_error += ": " + detail;
  return code;
}

std::shared_ptr<Conversation> find(int handle) {
  auto& convs = state().conversations;
  const auto it = convs.find(handle);
  return it == convs.end() ? nullptr : it->second;
}

// A notifier may be dropped from inside its own signal: it goes later.
void drop_notifier(std::unique_ptr<QSocketNotifier>& n) {
  if (!n) return;
  n->setEnabled(false);
  QObject::disconnect(n.get(), nullptr, nullptr, nullptr);
  n.release()->deleteLater();
}

// Closes the socket at once, dropping what the system still holds for the
// peer instead of trying to deliver it for minutes.
void close_abortively(int& fd) {
  if (fd < 0) return;
  const linger now {1, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &now, sizeof now);
  ::close(fd);
  fd = -1;
}

void forget(int handle) {
  auto& convs = state().conversations;
  const auto it = convs.find(handle);
  if (it == convs.end()) return;
  const auto c = it->second;
  convs.erase(it);
  drop_notifier(c->notifier);
  drop_notifier(c->writable);
  c->outbox.clear();
  if (c->fd >= 0) ::close(c->fd);
  c->fd = -1;
}

void call(int handle, const std::shared_ptr<Conversation>& c, int event, int error = 0) {
  if (c->callback == nullptr) return;
  ++state().dispatched;
  c->callback(handle, event, error, c->data);
}

// Whether the socket is read (and watched) now: while half the inbox is
// still unread it can wait, so that reads of a few bytes do not each cost a
// call to the system.
bool wants_more(const Conversation& c) { return !c.peer_closed && c.fd >= 0 && c.inbox.size() < kInboxLimit / 2; }

// Takes what the socket holds into the inbox, up to its limit, without
// waiting. False when the peer has closed (or the conversation broke) and
// nothing more will come.
bool take_pending(Conversation& c) {
  if (c.peer_closed || c.fd < 0) return false;
  if (!wants_more(c)) return true;
  char buf[kInboxLimit];
  while (c.inbox.room() > 0) {
    const ssize_t r = ::recv(c.fd, buf, c.inbox.room(), MSG_DONTWAIT);
    if (r > 0) {
      c.inbox.append(buf, static_cast<std::size_t>(r));
      continue;
    }
    if (r < 0 && errno == EINTR) continue;
    if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    c.peer_closed = true;
    return false;
  }
  return true;
}

void watch(Conversation& c) {
  if (c.notifier) c.notifier->setEnabled(wants_more(c));
}

void deliver(int handle);

void on_wake() {
  auto& s = state();
  if (s.wake_fd >= 0) {
    std::uint64_t count = 0;
    const ssize_t cleared = ::read(s.wake_fd, &count, sizeof count);  // fails when no wake was pending
    static_cast<void>(cleared);
  }
  std::vector<int> due;
  due.swap(s.due);
  for (int h : due) deliver(h);
}

// Has `handle` told again from the event loop (or the next process_events()).
void make_due(int handle, Conversation& c) {
  if (c.due) return;
  c.due = true;
  auto& s = state();
  s.due.push_back(handle);
  if (s.wake_fd < 0) s.wake_fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (!s.wake && s.wake_fd >= 0 && QCoreApplication::instance() != nullptr) {
    s.wake = new QSocketNotifier(s.wake_fd, QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(s.wake, &QSocketNotifier::activated, [] { on_wake(); });
  }
  if (s.wake_fd >= 0) {
    const std::uint64_t one = 1;
    const ssize_t woken = ::write(s.wake_fd, &one, sizeof one);  // fails only when a wake is pending anyway
    static_cast<void>(woken);
  }
}

// Tells the peer's close once. A server's conversation ends with its client:
// its descriptor goes before the callback hears of it. A client's handle
// stays until its owner disconnects, so that data that came before the close
// can still be read. A server conversation whose peer may still read waits
// for what is queued and for the server's hold.
void tell_disconnect(int handle, const std::shared_ptr<Conversation>& c) {
  if (c->close_told) return;
  if (c->busy > 0) return;  // told when the blocking call is over
  const bool gone = !c->let_go.empty() || c->send_broken;
  if (c->server_side && !gone && (c->held || !c->outbox.empty())) return;
  c->close_told = true;
  watch(*c);
  if (c->server_side) forget(handle);
  if (!c->let_go.empty()) fail(kWriteFailed, c->let_go);
  call(handle, c, kDisconnect, c->let_go.empty() ? 0 : static_cast<int>(kWriteFailed));
}

// The time the peer of a server conversation may take nothing.
Steady::duration stall_limit(const Conversation& c);

// The server lets the conversation go: the socket closes at once (the peer
// sees a reset) and kDisconnect is told from the event loop.
void let_go(int handle, const std::shared_ptr<Conversation>& c, const std::string& why) {
  if (!c->let_go.empty() || c->close_told) return;
  c->let_go = why;
  c->outbox.clear();
  c->inbox.clear();
  drop_notifier(c->notifier);
  drop_notifier(c->writable);
  close_abortively(c->fd);
  c->peer_closed = true;
  make_due(handle, *c);
}

void check_stall(int handle);
void flush(int handle, const std::shared_ptr<Conversation>& c);

// Watches the socket for room while queued bytes wait, and the time the peer
// takes nothing.
void watch_sending(int handle, Conversation& c) {
  const bool waiting = !c.outbox.empty() && c.fd >= 0;
  if (waiting && !c.writable && QCoreApplication::instance() != nullptr) {
    c.writable = std::make_unique<QSocketNotifier>(c.fd, QSocketNotifier::Write);
    QObject::connect(c.writable.get(), &QSocketNotifier::activated, [handle] {
      if (const auto w = find(handle)) flush(handle, w);
    });
  }
  if (c.writable) c.writable->setEnabled(waiting);
  if (!waiting || c.stall_armed || !c.writable) return;
  c.stall_armed = true;
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(c.progress_at + stall_limit(c) - Steady::now());
  QTimer::singleShot(std::max<int>(0, static_cast<int>(left.count()) + 1), c.writable.get(),
                     [handle] { check_stall(handle); });
}

// Sends what the socket takes of the queued bytes, without waiting.
void flush(int handle, const std::shared_ptr<Conversation>& c) {
  while (!c->outbox.empty() && c->fd >= 0 && !c->send_broken) {
    const ssize_t w = ::send(c->fd, c->outbox.data(), c->outbox.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (w > 0) {
      c->outbox.drop(static_cast<std::size_t>(w));
      c->progress_at = Steady::now();
      continue;
    }
    if (w < 0 && errno == EINTR) continue;
    if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    // The peer is gone: nothing queued can reach it any more.
    c->send_broken = true;
    c->peer_closed = true;
    c->outbox.clear();
  }
  watch_sending(handle, *c);
  if (c->outbox.empty() && c->peer_closed && !c->close_told && c->callback != nullptr) make_due(handle, *c);
}

void check_stall(int handle) {
  const auto c = find(handle);
  if (!c) return;
  c->stall_armed = false;
  if (c->outbox.empty()) return;
  if (Steady::now() - c->progress_at < stall_limit(*c)) {
    watch_sending(handle, *c);
    return;
  }
  char why[64];
  std::snprintf(why, sizeof why, "the peer took nothing for %.1f s",
                std::chrono::duration<double>(stall_limit(*c)).count());
  let_go(handle, c, why);
}

// Tells a conversation's callback what has come: kDataReady while bytes wait
// and the callback takes them, then the peer's close. One turn tells about as
// much as the inbox holds; the rest waits for the next turn, so that other
// conversations are served meanwhile.
void deliver(int handle) {
  const auto c = find(handle);
  if (!c || c->close_told) return;
  c->due = false;
  // A blocking call on the same conversation takes the data itself.
  if (c->busy > 0) return;
  take_pending(*c);
  const std::uint64_t start = c->inbox.taken();
  bool more = false;
  while (!c->inbox.empty()) {
    const std::uint64_t before = c->inbox.taken();
    call(handle, c, kDataReady);
    if (find(handle) != c || c->close_told) return;
    // A callback that leaves the bytes hears of them again when more come.
    if (c->inbox.taken() == before || c->busy > 0) break;
    if (c->inbox.taken() - start >= kInboxLimit) {
      more = !c->inbox.empty();
      break;
    }
  }
  watch(*c);
  if (more) {
    make_due(handle, *c);
  } else if (c->peer_closed) {
    tell_disconnect(handle, c);
  }
}

// A conversation of the socket `fd`; `server_port` is the server that took
// it, 0 for a client's own.
int adopt(int fd, Callback callback, void* data, int server_port) {
  auto& s = state();
  const int handle = s.next_handle++;
  auto c = std::make_shared<Conversation>();
  c->fd = fd;
  c->callback = callback;
  c->data = data;
  c->server_side = server_port != 0;
  c->server_port = server_port;
  if (callback != nullptr && QCoreApplication::instance() != nullptr) {
    c->notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    QObject::connect(c->notifier.get(), &QSocketNotifier::activated, [handle] { deliver(handle); });
  }
  s.conversations.emplace(handle, c);
  return handle;
}

// Marks a conversation busy for the length of a blocking call. Once the call
// is over the socket is watched again (the call may have made room), and a
// close that came meanwhile is told from the event loop.
class Busy {
 public:
  Busy(int handle, std::shared_ptr<Conversation> c) : handle_(handle), c_(std::move(c)) { ++c_->busy; }
  ~Busy() {
    if (--c_->busy > 0 || find(handle_) != c_) return;
    watch(*c_);
    if (c_->peer_closed && !c_->close_told) make_due(handle_, *c_);
  }
  Busy(const Busy&) = delete;
  Busy& operator=(const Busy&) = delete;

 private:
  int handle_;
  std::shared_ptr<Conversation> c_;
};

int effective(unsigned timeout_ms) {
  const double ms = (timeout_ms == 0 ? kDefaultTimeoutMs : timeout_ms) * sys::io_time_scale();
  return std::max(1, static_cast<int>(ms));
}

Steady::duration stall_limit(const Conversation& c) { return std::chrono::milliseconds(effective(c.stall_ms)); }

// Takes up to `n` bytes of what has come, inbox first; 0 when nothing has.
int take(Conversation& c, char* buf, int n) {
  take_pending(c);
  const auto k = std::min(c.inbox.size(), static_cast<std::size_t>(n));
  std::copy_n(c.inbox.data(), k, buf);
  c.inbox.erase(0, k);
  return static_cast<int>(k);
}

// Waits until the conversation has something to read (or has closed) or the
// deadline passes; the windows are painted meanwhile.
bool wait_readable(const Conversation& c, Steady::time_point deadline) {
  if (!c.inbox.empty() || c.peer_closed) return true;
  return sys::wait_fd(c.fd, POLLIN, deadline) > 0;
}

std::string address_text(const sockaddr_storage& a) {
  char text[INET6_ADDRSTRLEN] = {};
  if (a.ss_family == AF_INET) {
    ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(a).sin_addr, text, sizeof text);
    return text;
  }
  const auto& in6 = reinterpret_cast<const sockaddr_in6&>(a);
  if (IN6_IS_ADDR_V4MAPPED(&in6.sin6_addr)) {
    ::inet_ntop(AF_INET, &in6.sin6_addr.s6_addr[12], text, sizeof text);
  } else {
    ::inet_ntop(AF_INET6, &in6.sin6_addr, text, sizeof text);
  }
  return text;
}

// One connection attempt to one address, within the deadline.
int connect_to(const addrinfo& ai, Steady::time_point deadline, std::string& why) {
  const int fd = ::socket(ai.ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    why = std::strerror(errno);
    return -1;
  }
  int err = 0;
  if (::connect(fd, ai.ai_addr, ai.ai_addrlen) != 0) {
    err = errno;
    if (err == EINPROGRESS) {
      short revents = 0;
      if (sys::wait_fd(fd, POLLOUT, deadline, &revents) <= 0) {
        err = ETIMEDOUT;
      } else {
        socklen_t len = sizeof err;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
      }
    }
  }
  if (err != 0) {
    why = std::strerror(err);
    ::close(fd);
    return -1;
  }
  const int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return fd;
}

// A client cannot be taken for want of a descriptor or of memory: it stays
// queued and the listening socket readable, so the server stops watching it
// for a moment instead of trying again at once. Its callback hears of it
// once (handle 0), until an accept works again.
void pause_accepting(int port, const std::shared_ptr<Server>& srv, int err) {
  srv->resume_at = Steady::now() + std::chrono::milliseconds(kAcceptPauseMs);
  if (srv->notifier) {
    srv->notifier->setEnabled(false);
    const std::weak_ptr<Server> weak = srv;
    QTimer::singleShot(kAcceptPauseMs, srv->notifier.get(), [port, weak] {
      const auto it = state().servers.find(port);
      if (it != state().servers.end() && it->second == weak.lock() && it->second->notifier) {
        it->second->resume_at = {};  // a timer may be a little early
        it->second->notifier->setEnabled(true);
      }
    });
  }
  if (srv->accept_failing) return;
  srv->accept_failing = true;
  fail(kCannotAccept, std::strerror(err));
  if (srv->callback != nullptr) {
    ++state().dispatched;
    srv->callback(0, kAcceptFailed, kCannotAccept, srv->data);
  }
}

bool hold_reserve() {
  auto& r = state().reserve;
  return r[0] >= 0 || ::pipe2(r, O_CLOEXEC) == 0;
}

void give_back_reserve() {
  auto& r = state().reserve;
  for (int& fd : r) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
}

// Whether the peer of a conversation has closed (or reset) it, as far as
// the system already knows.
bool peer_left(const Conversation& c) {
  if (c.peer_closed) return true;
  if (c.fd < 0) return false;
  pollfd pfd {c.fd, POLLRDHUP, 0};
  return ::poll(&pfd, 1, 0) > 0 && (pfd.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

// Tells the departures of the server's conversations that have already come
// (after what their peers sent before them), so that they go before a new
// arrival is told.
void tell_departures(int port) {
  std::vector<int> handles;
  for (const auto& [h, c] : state().conversations) {
    if (c->server_port == port && c->callback != nullptr && c->busy == 0 && !c->close_told) handles.push_back(h);
  }
  for (int h : handles) {
    const auto c = find(h);
    if (!c || !peer_left(*c)) continue;
    // What the peer sent last is taken a turn at a time, as long as the
    // callback takes it.
    for (;;) {
      const std::uint64_t before = c->inbox.taken();
      deliver(h);
      if (find(h) != c || c->close_told || c->inbox.taken() == before) break;
    }
  }
}

void accept_pending(int port) {
  for (;;) {
    const auto it = state().servers.find(port);
    if (it == state().servers.end()) return;
    const auto srv = it->second;
    if (Steady::now() < srv->resume_at) return;
    if (!hold_reserve()) {
      pause_accepting(port, srv, errno);
      return;
    }
    const int fd = ::accept4(srv->fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      const int err = errno;
      // The client gave up before it was taken, or a signal came: the next.
      if (err == EINTR || err == ECONNABORTED || err == EPROTO) continue;
      if (err == EMFILE || err == ENFILE || err == ENOBUFS || err == ENOMEM) {
        give_back_reserve();
        pause_accepting(port, srv, err);
      }
      return;
    }
    srv->accept_failing = false;
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // A server's answers are short: what waits for a client that does not
    // take them stays small too, and such a client is let go soon.
    ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &kServerSendBuffer, sizeof kServerSendBuffer);
    tell_departures(port);
    const int handle = adopt(fd, srv->callback, srv->data, port);
    call(handle, find(handle), kConnect);
  }
}

}  // namespace

int connect(const std::string& host, int port, Callback callback, void* data, unsigned timeout_ms) {
  if (host.empty() || port <= 0 || port > 65535) return fail(kInvalidArgument);
  const auto deadline = deadline_after(timeout_ms);
  addrinfo hints {};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  const std::string service = std::to_string(port);
  const int rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &list);
  if (rc != 0) return fail(kConnectFailed, host + ": " + ::gai_strerror(rc));
  std::string why = "no address";
  int fd = -1;
  for (const addrinfo* ai = list; ai != nullptr && fd < 0; ai = ai->ai_next) fd = connect_to(*ai, deadline, why);
  ::freeaddrinfo(list);
  if (fd < 0) return fail(kConnectFailed, why);
  return adopt(fd, callback, data, 0);
}

int connect_with_tries(const std::string& host, int port, Callback callback, void* data, unsigned timeout_ms, int tries,
                       double pause_s) {
  int rc = kConnectFailed;
  for (int i = 0; i < tries; ++i) {
    rc = connect(host, port, callback, data, timeout_ms);
    if (rc > 0 || rc == kInvalidArgument) return rc;
    if (i + 1 < tries) sys::delay(pause_s);
  }
  return rc;
}

int disconnect(int handle) {
  if (!find(handle)) return fail(kInvalidHandle);
  forget(handle);
  return kOk;
}

int write(int handle, const void* data, int n, unsigned timeout_ms) {
  const auto c = find(handle);
  if (!c) return fail(kInvalidHandle);
  if (n < 0) return fail(kInvalidArgument);
  if (c->peer_closed) return fail(kDisconnected);
  Busy busy(handle, c);
  const auto deadline = deadline_after(timeout_ms);
  const auto* bytes = static_cast<const char*>(data);
  int done = 0;
  while (done < n) {
    const ssize_t w = ::send(c->fd, bytes + done, static_cast<std::size_t>(n - done), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (w > 0) {
      done += static_cast<int>(w);
      continue;
    }
    if (w < 0 && errno == EINTR) continue;
    if (w < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
      const int err = errno;
      if (err == EPIPE || err == ECONNRESET) c->peer_closed = true;
      if (done == 0) return c->peer_closed ? fail(kDisconnected) : fail(kWriteFailed, std::strerror(err));
      fail(kWriteFailed, std::strerror(err));
      break;
    }
    if (sys::wait_fd(c->fd, POLLOUT, deadline) <= 0) {
      fail(kWriteFailed, "time-out");
      break;
    }
  }
  return done;
}

Deadline deadline_after(unsigned timeout_ms) {
  return Steady::now() + std::chrono::milliseconds(effective(timeout_ms));
}

int read_by(int handle, void* buf, int n, Deadline deadline) {
  const auto c = find(handle);
  if (!c) return fail(kInvalidHandle);
  if (n <= 0) return fail(kInvalidArgument);
  Busy busy(handle, c);
  auto* bytes = static_cast<char*>(buf);
  int got = 0;
  while (got < n) {
    got += take(*c, bytes + got, n - got);
    if (got >= n || c->peer_closed || Steady::now() >= deadline) break;
    if (!wait_readable(*c, deadline)) break;
  }
  if (got > 0) return got;
  return c->peer_closed ? fail(kDisconnected) : fail(kTimeout);
}

int read(int handle, void* buf, int n, unsigned timeout_ms) {
  const auto c = find(handle);
  if (!c) return fail(kInvalidHandle);
  if (n <= 0) return fail(kInvalidArgument);
  Busy busy(handle, c);
  const auto deadline = deadline_after(timeout_ms);
  for (;;) {
    const int got = take(*c, static_cast<char*>(buf), n);
    if (got > 0) return got;
    if (c->peer_closed) return fail(kDisconnected);
    if (!wait_readable(*c, deadline)) return fail(kTimeout);
  }
}

int discard_input(int handle, unsigned first_byte_ms, unsigned quiet_ms, unsigned limit_ms) {
  const auto c = find(handle);
  if (!c) return fail(kInvalidHandle);
  Busy busy(handle, c);
  // Here 0 means no wait at all, not the default time-out.
  const auto after = [](unsigned ms) { return ms == 0 ? Steady::now() : deadline_after(ms); };
  const Deadline limit = after(limit_ms);
  const Deadline first = after(first_byte_ms);
  int dropped = static_cast<int>(c->inbox.size());
  c->inbox.clear();
  for (;;) {
    take_pending(*c);
    dropped += static_cast<int>(c->inbox.size());
    c->inbox.clear();
    if (c->peer_closed || Steady::now() >= limit) return dropped;
    Deadline quiet_until = Steady::now() + std::chrono::milliseconds(quiet_ms);
    if (dropped == 0 && first > quiet_until) quiet_until = first;
    if (!wait_readable(*c, std::min(quiet_until, limit))) return dropped;
  }
}

int wait_for_data(int handle, unsigned timeout_ms) {
  const auto c = find(handle);
  if (!c) return fail(kInvalidHandle);
  return wait_readable(*c, deadline_after(timeout_ms)) ? 1 : 0;
}

int bytes_available(int handle) {
  const auto c = find(handle);
  if (!c) return fail(kInvalidHandle);
  take_pending(*c);
  return static_cast<int>(c->inbox.size());
}

bool is_connected(int handle) {
  const auto c = find(handle);
  if (!c || c->peer_closed) return false;
  // A close that came without a read noticing it.
  char probe = 0;
  const ssize_t r = ::recv(c->fd, &probe, 1, MSG_PEEK | MSG_DONTWAIT);
  return r != 0 && !(r < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
}

std::string peer_address(int handle) {
  const auto c = find(handle);
  if (!c) return {};
  sockaddr_storage a {};
  socklen_t len = sizeof a;
  if (::getpeername(c->fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) return {};
  return address_text(a);
}

int register_server(int port, Callback callback, void* data, const std::string& address, int* bound_port) {
  if (port < 0 || port > 65535) return fail(kInvalidArgument);
  auto& servers = state().servers;
  if (port != 0 && servers.count(port) != 0) return fail(kAlreadyRegistered);
  sockaddr_storage a {};
  socklen_t len = 0;
  auto& in4 = reinterpret_cast<sockaddr_in&>(a);
  auto& in6 = reinterpret_cast<sockaddr_in6&>(a);
  if (::inet_pton(AF_INET, address.c_str(), &in4.sin_addr) == 1) {
    in4.sin_family = AF_INET;
    in4.sin_port = htons(static_cast<std::uint16_t>(port));
    len = sizeof in4;
  } else if (::inet_pton(AF_INET6, address.c_str(), &in6.sin6_addr) == 1) {
    in6.sin6_family = AF_INET6;
    in6.sin6_port = htons(static_cast<std::uint16_t>(port));
    len = sizeof in6;
  } else {
    return fail(kInvalidArgument, "bad listen address");
  }
  const int fd = ::socket(a.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return fail(kCannotListen, std::strerror(errno));
  const int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), len) != 0 || ::listen(fd, SOMAXCONN) != 0) {
    const int err = errno;
    ::close(fd);
    return fail(kCannotListen, std::strerror(err));
  }
  len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  const int key = port != 0 ? port : ntohs(a.ss_family == AF_INET ? in4.sin_port : in6.sin6_port);
  if (servers.count(key) != 0) {
    ::close(fd);
    return fail(kAlreadyRegistered);
  }
  auto srv = std::make_shared<Server>();
  srv->fd = fd;
  srv->callback = callback;
  srv->data = data;
  if (QCoreApplication::instance() != nullptr) {
    srv->notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    QObject::connect(srv->notifier.get(), &QSocketNotifier::activated, [key] { accept_pending(key); });
  }
  servers.emplace(key, srv);
  if (bound_port != nullptr) *bound_port = key;
  hold_reserve();
  return kOk;
}

int unregister_server(int port) {
  auto& servers = state().servers;
  const auto it = servers.find(port);
  if (it == servers.end()) return fail(kInvalidHandle);
  const auto srv = it->second;
  servers.erase(it);
  drop_notifier(srv->notifier);
  ::close(srv->fd);
  if (servers.empty()) give_back_reserve();
  return kOk;
}

void notify_pending(int handle) {
  const auto c = find(handle);
  if (c && c->callback != nullptr && !c->close_told && (!c->inbox.empty() || c->peer_closed)) make_due(handle, *c);
}

int queue_write(int handle, const void* data, int n, unsigned timeout_ms) {
  const auto c = find(handle);
  if (!c) return fail(kInvalidHandle);
  if (n < 0 || !c->server_side) return fail(kInvalidArgument);
  if (!c->let_go.empty() || c->send_broken || c->close_told || c->fd < 0) return fail(kDisconnected);
  if (c->outbox.empty()) c->progress_at = Steady::now();
  c->stall_ms = timeout_ms;
  c->outbox.append(static_cast<const char*>(data), static_cast<std::size_t>(n));
  flush(handle, c);
  if (c->send_broken) return fail(kDisconnected);
  if (c->outbox.size() > static_cast<std::size_t>(kMaxUnsent)) {
    const std::string why = "more than " + std::to_string(kMaxUnsent) + " bytes wait unsent";
    let_go(handle, c, why);
    return fail(kWriteFailed, why);
  }
  return n;
}

int unsent_bytes(int handle) {
  const auto c = find(handle);
  if (!c) return fail(kInvalidHandle);
  return static_cast<int>(c->outbox.size());
}

int hold(int handle, bool held) {
  const auto c = find(handle);
  if (!c) return fail(kInvalidHandle);
  c->held = held;
  if (!held && c->peer_closed && !c->close_told && c->callback != nullptr) make_due(handle, *c);
  return kOk;
}

int take_until(int handle, void* buf, int n, char delimiter) {
  const auto c = find(handle);
  if (!c) return fail(kInvalidHandle);
  if (n <= 0) return fail(kInvalidArgument);
  take_pending(*c);
  if (c->inbox.empty()) return c->peer_closed ? fail(kDisconnected) : 0;
  std::size_t k = std::min(c->inbox.size(), static_cast<std::size_t>(n));
  if (const void* at = std::memchr(c->inbox.data(), delimiter, k)) {
    k = static_cast<std::size_t>(static_cast<const char*>(at) - c->inbox.data()) + 1;
  }
  std::copy_n(c->inbox.data(), k, static_cast<char*>(buf));
  c->inbox.erase(0, k);
  return static_cast<int>(k);
}

int process_events() {
  auto& s = state();
  const int before = s.dispatched;
  std::vector<int> ports;
  for (const auto& [port, srv] : s.servers) ports.push_back(port);
  for (int port : ports) accept_pending(port);
  // Queued bytes leave, and peers that take nothing are let go, also where
  // no event loop runs.
  std::vector<int> sending;
  for (const auto& [h, c] : s.conversations) {
    if (!c->outbox.empty()) sending.push_back(h);
  }
  for (int h : sending) {
    if (const auto c = find(h)) flush(h, c);
    if (const auto c = find(h); c && !c->outbox.empty() && Steady::now() - c->progress_at >= stall_limit(*c)) {
      check_stall(h);
    }
  }
  on_wake();
  std::vector<int> handles;
  for (const auto& [h, c] : s.conversations) {
    if (c->callback != nullptr && c->busy == 0 && !c->close_told) handles.push_back(h);
  }
  for (int h : handles) {
    const auto c = find(h);
    if (!c) continue;
    bool ready = c->peer_closed;
    if (!ready && wants_more(*c)) {
      pollfd pfd {c->fd, POLLIN, 0};
      ready = ::poll(&pfd, 1, 0) > 0;
    }
    if (ready) deliver(h);
  }
  return s.dispatched - before;
}

std::string error_text(int code) {
  switch (code) {
    case kOk: return "No error";
    case kInvalidHandle: return "Invalid TCP handle";
    case kConnectFailed: return "Unable to connect";
    case kTimeout: return "Time-out";
    case kDisconnected: return "Connection closed by the peer";
    case kWriteFailed: return "Write failed";
    case kCannotListen: return "Unable to listen on the port";
    case kAlreadyRegistered: return "A server is already registered on the port";
    case kInvalidArgument: return "Invalid argument";
    case kCannotAccept: return "Unable to accept a connection";
    default: return "Unknown TCP error " + std::to_string(code);
  }
}

std::string last_error_text() { return state().last_error.empty() ? error_text(kOk) : state().last_error; }

}  // namespace plat::tcp
