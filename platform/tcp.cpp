// plat::tcp's conversations and the delivery of their events, which the
// blocking calls (tcp_client.cpp) and the servers (tcp_server.cpp) share.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QObject>
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/sys.h"
#include "platform/tcp.h"
#include "platform/tcp_conversation.h"

namespace plat::tcp {

namespace detail {

namespace {

// Resets the eventfd counter so its notifier stops firing; the read fails harmlessly when no wake
// was pending, since the descriptor is non-blocking. The due list is swapped out before the walk,
// so a handle that make_due queues again during a callback waits for the next wake instead of
// growing the list being walked.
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

// Tells the peer's close once. A server's conversation ends with its client:
// its descriptor goes before the callback hears of it. A client's handle
// stays until its owner disconnects, so that data that came before the close
// can still be read. A server conversation whose peer may still read waits
// for what is queued and for the server's hold.
void tell_disconnect(int handle, const std::shared_ptr<Conversation>& c) {
  if (c->close_told) return;
  if (c->busy > 0) return;  // told when the blocking call is over
  // A let-go conversation (let_go holds the reason) or one whose sending broke can owe the peer
  // nothing more, so neither a hold nor a queued outbox keeps it open.
  const bool gone = !c->let_go.empty() || c->send_broken;
  if (c->server_side && !gone && (c->held || !c->outbox.empty())) return;
  // Set before the callback runs, so a re-entrant deliver() or tell_disconnect() from inside it
  // returns at once.
  c->close_told = true;
  watch(*c);
  // A server conversation is erased and its descriptor closed before its callback hears
  // kDisconnect.
  if (c->server_side) forget(handle);
  // Records the reason so that last_error_text() gives it while the callback runs.
  if (!c->let_go.empty()) fail(kWriteFailed, c->let_go);
  call(handle, c, kDisconnect, c->let_go.empty() ? 0 : static_cast<int>(kWriteFailed));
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

}  // namespace

State& state() {
  static State s;
  return s;
}

// Stores the code's text with the detail appended, as "Write failed: <detail>", and returns the
// code so that callers can write return fail(...).
int fail(int code, const std::string& detail) {
  state().last_error = error_text(code);
  state().last_detail = detail;
  if (!detail.empty()) state().last_error += ": " + detail;
  return code;
}

// Returns a shared copy, so the conversation outlives forget() while a caller holds it; deliver()
// compares find(handle) with its copy to notice a conversation that was dropped or replaced during
// a callback.
std::shared_ptr<Conversation> find(int handle) {
  auto& convs = state().conversations;
  const auto it = convs.find(handle);
  return it == convs.end() ? nullptr : it->second;
}

// Disabled and disconnected first so that no further activation reaches deliver(). Deletion waits
// for the event loop because forget() can run inside this notifier's own activated signal, when a
// callback disconnects.
void drop_notifier(std::unique_ptr<QSocketNotifier>& n) {
  if (!n) return;
  n->setEnabled(false);
  QObject::disconnect(n.get(), nullptr, nullptr, nullptr);
  n.release()->deleteLater();
}

// After the erase, find() fails for this handle, while objects still held elsewhere see fd -1,
// which take_pending() and wants_more() treat as closed.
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

void call(int handle, const std::shared_ptr<Conversation>& c, int event, int error) {
  if (c->callback == nullptr) return;
  ++state().dispatched;
  c->callback(handle, event, error, c->data);
}

// Reading stops once the inbox holds half of kInboxLimit or more; the rest stays with the system,
// which holds the sender back.
bool wants_more(const Conversation& c) { return !c.peer_closed && c.fd >= 0 && c.inbox.size() < kInboxLimit / 2; }

// Returns false only when the conversation is closed: recv returned 0, failed with anything other
// than EINTR or would-block, or the descriptor is gone. Otherwise it reads until the inbox has no
// room or the socket has nothing more.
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

// The read notifier stays on only while more is wanted; otherwise a readable socket whose bytes
// are left unread would keep waking the loop.
void watch(Conversation& c) {
  if (c.notifier) c.notifier->setEnabled(wants_more(c));
}

// The due flag keeps a handle in the list at most once until deliver() clears it. The eventfd is
// created on first use. Its notifier exists only once a QCoreApplication does; without one,
// deliver_ready() still drains the list through on_wake().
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

void deliver(int handle) {
  const auto c = find(handle);
  if (!c || c->close_told) return;
  // Cleared before any early return, so a later make_due() can queue the handle again.
  c->due = false;
  // A blocking call on the same conversation takes the data itself.
  if (c->busy > 0) return;
  take_pending(*c);
  const std::uint64_t start = c->inbox.taken();
  bool more = false;
  while (!c->inbox.empty()) {
    const std::uint64_t before = c->inbox.taken();
    call(handle, c, kDataReady);
    // The callback may have disconnected the handle or told its close; from then on, c must not be
    // used for delivery.
    if (find(handle) != c || c->close_told) return;
    // A callback that leaves the bytes hears of them again when more come.
    if (c->inbox.taken() == before || c->busy > 0) break;
    // After kInboxLimit bytes in one call, delivery stops and is queued again, so that other
    // conversations get a turn.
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

// Handles come from a counter that only grows. A server_port of 0 marks a client. The lambda
// captures the handle, not the object, so an activation after forget() finds nothing.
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

// For example, 0 ms with a scale of 0.01 gives 5000 × 0.01 = 50 ms, and a scale of 0.0001 gives
// 0.5, which the cast truncates to 0; the max raises it to 1 so that a wait is never zero.
int effective(unsigned timeout_ms) {
  const double ms = (timeout_ms == 0 ? kDefaultTimeoutMs : timeout_ms) * sys::io_time_scale();
  return std::max(1, static_cast<int>(ms));
}

// The handles are gathered first because callbacks may add or drop conversations during delivery.
// Each remaining conversation is polled without blocking, and delivery runs only when it is
// readable or already closed.
void deliver_ready() {
  auto& s = state();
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
}

}  // namespace detail

using namespace detail;

// No callback is told of this close.
int disconnect(int handle) {
  if (!find(handle)) return fail(kInvalidHandle);
  forget(handle);
  return kOk;
}

int bytes_available(int handle) {
  const auto c = find(handle);
  if (!c) return fail(kInvalidHandle);
  // Counts only what the inbox holds after take_pending(), which stops at the inbox's room, so
  // bytes still with the system are not included.
  take_pending(*c);
  return static_cast<int>(c->inbox.size());
}

bool is_connected(int handle) {
  const auto c = find(handle);
  if (!c || c->peer_closed) return false;
  // A close that came without a read noticing it.
  char probe = 0;
  // A peek leaves the bytes in place. A result of 0 is an orderly close, and any error other than
  // would-block or EINTR counts as disconnected; peer_closed is not set here.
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

std::string address_form(const std::string& text) {
  if (text.find('\0') != std::string::npos) return {};
  sockaddr_storage a {};
  if (::inet_pton(AF_INET, text.c_str(), &reinterpret_cast<sockaddr_in&>(a).sin_addr) == 1) {
    a.ss_family = AF_INET;
  } else if (::inet_pton(AF_INET6, text.c_str(), &reinterpret_cast<sockaddr_in6&>(a).sin6_addr) == 1) {
    a.ss_family = AF_INET6;
  } else {
    return {};
  }
  return address_text(a);
}

int peer_port(int handle) {
  const auto c = find(handle);
  if (!c) return 0;
  sockaddr_storage a {};
  socklen_t len = sizeof a;
  if (::getpeername(c->fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) return 0;
  return ntohs(a.ss_family == AF_INET ? reinterpret_cast<const sockaddr_in&>(a).sin_port
                                      : reinterpret_cast<const sockaddr_in6&>(a).sin6_port);
}

void notify_pending(int handle) {
  const auto c = find(handle);
  if (c && c->callback != nullptr && !c->close_told && (!c->inbox.empty() || c->peer_closed)) make_due(handle, *c);
}

int take_until(int handle, void* buf, int n, char delimiter) {
  const auto c = find(handle);
  if (!c) return fail(kInvalidHandle);
  if (n <= 0) return fail(kInvalidArgument);
  take_pending(*c);
  // An empty inbox gives 0 while the conversation is open, and kDisconnected once the peer has
  // closed.
  if (c->inbox.empty()) return c->peer_closed ? fail(kDisconnected) : 0;
  // Only the first n bytes are searched. With "ab\ncd" in the inbox, n = 10 and '\n', k becomes 3
  // and "cd" stays; with n = 2, "ab" is taken without a delimiter.
  std::size_t k = std::min(c->inbox.size(), static_cast<std::size_t>(n));
  if (const void* at = std::memchr(c->inbox.data(), delimiter, k)) {
    k = static_cast<std::size_t>(static_cast<const char*>(at) - c->inbox.data()) + 1;
  }
  std::copy_n(c->inbox.data(), k, static_cast<char*>(buf));
  c->inbox.erase(0, k);
  return static_cast<int>(k);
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
    case kCannotUseAddress: return "Unable to listen at the address";
    default: return "Unknown TCP error " + std::to_string(code);
  }
}

// Before any failure, last_error is empty and "No error" is given.
std::string last_error_text() { return state().last_error.empty() ? error_text(kOk) : state().last_error; }

std::string last_system_error() { return state().last_detail; }

}  // namespace plat::tcp
