// plat::tcp's servers: accepting clients within the descriptors the
// process keeps in reserve, and the queue through which a server answers
// each conversation from the event loop without waiting on any client.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QObject>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/tcp.h"
#include "platform/tcp_conversation.h"

namespace plat::tcp {

using namespace detail;

namespace {

// How long a server whose accept failed (no descriptor left) waits before it
// tries again; its listening socket stays readable meanwhile.
constexpr int kAcceptPauseMs = 250;
constexpr int kServerSendBuffer = 64 * 1024;

// Closes the socket at once, dropping what the system still holds for the
// peer instead of trying to deliver it for minutes.
void close_abortively(int& fd) {
  if (fd < 0) return;
  const linger now {1, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &now, sizeof now);
  ::close(fd);
  fd = -1;
}

// The time the peer of a server conversation may take nothing.
Steady::duration stall_limit(const Conversation& c) { return std::chrono::milliseconds(effective(c.stall_ms)); }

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

int register_server(int port, Callback callback, void* data, const std::string& address, int* bound_port) {
  if (port < 0 || port > 65535) return fail(kInvalidArgument);
  auto& servers = state().servers;
  if (port != 0 && servers.count(port) != 0) return fail(kAlreadyRegistered);
  sockaddr_storage a {};
  socklen_t len = 0;
  auto& in4 = reinterpret_cast<sockaddr_in&>(a);
  auto& in6 = reinterpret_cast<sockaddr_in6&>(a);
  // A NUL would end the address early: what follows it is no part of it.
  const bool whole = address.find('\0') == std::string::npos;
  if (whole && ::inet_pton(AF_INET, address.c_str(), &in4.sin_addr) == 1) {
    in4.sin_family = AF_INET;
    in4.sin_port = htons(static_cast<std::uint16_t>(port));
    len = sizeof in4;
  } else if (whole && ::inet_pton(AF_INET6, address.c_str(), &in6.sin6_addr) == 1) {
    in6.sin6_family = AF_INET6;
    in6.sin6_port = htons(static_cast<std::uint16_t>(port));
    len = sizeof in6;
  } else {
    return fail(kInvalidArgument, "bad listen address");
  }
  // The address's failures (none of this machine's, a family it lacks) are
  // told apart from the port's (taken, privileged).
  auto cannot = [](int err) {
    const bool address_fault = err == EADDRNOTAVAIL || err == EAFNOSUPPORT || err == EINVAL;
    return fail(address_fault ? kCannotUseAddress : kCannotListen, std::strerror(err));
  };
  const int fd = ::socket(a.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return cannot(errno);
  const int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), len) != 0 || ::listen(fd, SOMAXCONN) != 0) {
    const int err = errno;
    ::close(fd);
    return cannot(err);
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
  deliver_ready();
  return s.dispatched - before;
}

}  // namespace plat::tcp
