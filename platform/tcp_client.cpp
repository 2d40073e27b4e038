// plat::tcp's blocking calls: connecting, and reads and writes that wait up
// to their time-outs while the windows are painted.
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "platform/sys.h"
#include "platform/tcp.h"
#include "platform/tcp_conversation.h"

namespace plat::tcp {

using namespace detail;

namespace {

// Marks a conversation busy for the length of a blocking call. Once the call
// is over the socket is watched again (the call may have made room), and a
// close that came meanwhile is told from the event loop.
class Busy {
 public:
  // Counts nest, so a blocking call made from inside another one on the same handle keeps the
  // conversation busy until the outermost call ends.
  Busy(int handle, std::shared_ptr<Conversation> c) : handle_(handle), c_(std::move(c)) { ++c_->busy; }
  ~Busy() {
    // Only the last of nested calls rearms the socket, and only while the handle still maps to
    // this conversation; if it was forgotten or replaced during the call, nothing is touched.
    if (--c_->busy > 0 || find(handle_) != c_) return;
    watch(*c_);
    // A close noticed during the call is made due rather than told here, so kDisconnect reaches
    // the callback from the event loop and never inside the blocking call.
    if (c_->peer_closed && !c_->close_told) make_due(handle_, *c_);
  }
  Busy(const Busy&) = delete;
  Busy& operator=(const Busy&) = delete;

 private:
  int handle_;
  std::shared_ptr<Conversation> c_;
};

// Takes up to `n` bytes of what has come, inbox first; 0 when nothing has.
int take(Conversation& c, char* buf, int n) {
  // Bytes still in the socket join the inbox first. For example, with 4 bytes in the inbox and n =
  // 10, k is 4, the inbox empties and 4 is returned.
  take_pending(c);
  const auto k = std::min(c.inbox.size(), static_cast<std::size_t>(n));
  std::copy_n(c.inbox.data(), k, buf);
  c.inbox.erase(0, k);
  return static_cast<int>(k);
}

// Waits until the conversation has something to read (or has closed) or the
// deadline passes; the windows are painted meanwhile.
bool wait_readable(const Conversation& c, Steady::time_point deadline) {
  // Bytes already in the inbox, or a known close, count as readable without polling, because the
  // socket itself may hold nothing more.
  if (!c.inbox.empty() || c.peer_closed) return true;
  return sys::wait_fd(c.fd, POLLIN, deadline) > 0;
}

// One connection attempt to one address, within the deadline.
int connect_to(const addrinfo& ai, Steady::time_point deadline, std::string& why) {
  // The socket is non-blocking, so connect returns EINPROGRESS and the wait below keeps to the
  // deadline.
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
      // A time-out or a failed wait both become ETIMEDOUT; otherwise SO_ERROR holds the outcome of
      // the pending connect.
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

}  // namespace

int connect(const std::string& host, int port, Callback callback, void* data, unsigned timeout_ms) {
  if (host.empty() || port <= 0 || port > 65535) return fail(kInvalidArgument);
  // One deadline covers every address: if the first attempt uses up the whole time-out, later
  // addresses get no time to wait.
  const auto deadline = deadline_after(timeout_ms);
  addrinfo hints {};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  const std::string service = std::to_string(port);
  const int rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &list);
  if (rc != 0) return fail(kConnectFailed, host + ": " + ::gai_strerror(rc));
  // `why` ends up holding the last attempt's failure; "no address" remains only when the list is
  // empty.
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
    // A handle is positive. A bad argument cannot improve on retry, so it ends the loop at once.
    // With tries = 3 there are at most three attempts and two pauses, and tries <= 0 returns
    // kConnectFailed without trying.
    if (rc > 0 || rc == kInvalidArgument) return rc;
    if (i + 1 < tries) sys::delay(pause_s);
  }
  return rc;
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
    // MSG_NOSIGNAL turns a closed peer into EPIPE instead of a signal; MSG_DONTWAIT leaves all
    // waiting to wait_fd and its deadline.
    const ssize_t w = ::send(c->fd, bytes + done, static_cast<std::size_t>(n - done), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (w > 0) {
      done += static_cast<int>(w);
      continue;
    }
    if (w < 0 && errno == EINTR) continue;
    if (w < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
      const int err = errno;
      if (err == EPIPE || err == ECONNRESET) c->peer_closed = true;
      // The error code is returned only when nothing was sent. Otherwise the count is returned
      // with the failure recorded: with n = 100, if 60 bytes go out and then the peer resets, the
      // result is 60.
      if (done == 0) return c->peer_closed ? fail(kDisconnected) : fail(kWriteFailed, std::strerror(err));
      fail(kWriteFailed, std::strerror(err));
      break;
    }
    // On EAGAIN or a zero-byte send, the loop waits for room. A time-out returns the count sent so
    // far, which may be 0.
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

// Unlike read(), this keeps filling the buffer until it is full, the peer closes, or the absolute
// deadline passes.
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
  // Bytes take priority over a close or time-out. With n = 8, if 5 bytes arrive and then the peer
  // closes, the call returns 5, and the next call reports kDisconnected.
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
    // Returns as soon as any bytes are there, even fewer than n.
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
  // What was already in the inbox counts as dropped too.
  int dropped = static_cast<int>(c->inbox.size());
  c->inbox.clear();
  for (;;) {
    take_pending(*c);
    dropped += static_cast<int>(c->inbox.size());
    c->inbox.clear();
    if (c->peer_closed || Steady::now() >= limit) return dropped;
    Deadline quiet_until = Steady::now() + std::chrono::milliseconds(quiet_ms);
    // Until something has been dropped, the wait stretches to the first-byte deadline. With
    // first_byte_ms = 2000 and quiet_ms = 100, it waits about 2 s for input, then stops after any
    // 100 ms of silence; the limit caps both.
    if (dropped == 0 && first > quiet_until) quiet_until = first;
    if (!wait_readable(*c, std::min(quiet_until, limit))) return dropped;
  }
}

int wait_for_data(int handle, unsigned timeout_ms) {
  const auto c = find(handle);
  if (!c) return fail(kInvalidHandle);
  // Nothing is taken or dropped: 1 means bytes are buffered, the peer closed, or the socket is
  // readable; 0 means the time-out passed.
  return wait_readable(*c, deadline_after(timeout_ms)) ? 1 : 0;
}

}  // namespace plat::tcp
