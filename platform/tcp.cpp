#include "platform/tcp.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <algorithm>
#include <map>
#include <memory>
#include <vector>

#include "platform/sys.h"

namespace plat::tcp {

namespace {

struct Conversation {
  QTcpSocket* socket = nullptr;
  Callback callback = nullptr;
  void* data = nullptr;
  bool server_side = false;
  int busy = 0;                  // inside a blocking call on this handle
  bool disconnect_pending = false;  // the peer left while busy
  bool peer_closed = false;
};

struct Server {
  QTcpServer* server = nullptr;
  Callback callback = nullptr;
  void* data = nullptr;
};

struct State {
  int next_handle = 1;
  std::map<int, std::shared_ptr<Conversation>> conversations;
  std::map<int, Server> servers;  // by the port asked for
  std::string last_error;
  int dispatched = 0;
};

State& state() {
  static State s;
  return s;
}

int fail(int code, const QString& detail = {}) {
  state().last_error = error_text(code);
  if (!detail.isEmpty()) state().last_error += ": " + detail.toStdString();
  return code;
}

std::shared_ptr<Conversation> find(int handle) {
  auto& convs = state().conversations;
  const auto it = convs.find(handle);
  return it == convs.end() ? nullptr : it->second;
}

void forget(int handle) {
  auto& convs = state().conversations;
  const auto it = convs.find(handle);
  if (it == convs.end()) return;
  QTcpSocket* s = it->second->socket;
  convs.erase(it);
  QObject::disconnect(s, nullptr, nullptr, nullptr);
  s->abort();
  s->deleteLater();
}

void call(int handle, const std::shared_ptr<Conversation>& c, int event) {
  if (c->callback == nullptr) return;
  ++state().dispatched;
  c->callback(handle, event, 0, c->data);
}

void on_data(int handle) {
  const auto c = find(handle);
  // A blocking read on the same conversation takes the data itself.
  if (!c || c->busy > 0) return;
  call(handle, c, kDataReady);
}

void on_disconnect(int handle) {
  const auto c = find(handle);
  if (!c || c->peer_closed) return;
  c->peer_closed = true;
  if (c->busy > 0) {
    c->disconnect_pending = true;
    return;
  }
  call(handle, c, kDisconnect);
  // A server's conversation ends with its client; a client's handle stays
  // until its owner disconnects, so that data that came before the close can
  // still be read.
  if (c->server_side) forget(handle);
}

int adopt(QTcpSocket* socket, Callback callback, void* data, bool server_side) {
  auto& s = state();
  const int handle = s.next_handle++;
  auto c = std::make_shared<Conversation>();
  c->socket = socket;
  c->callback = callback;
  c->data = data;
  c->server_side = server_side;
  s.conversations.emplace(handle, c);
  QObject::connect(socket, &QTcpSocket::readyRead, socket, [handle] { on_data(handle); });
  QObject::connect(socket, &QTcpSocket::disconnected, socket, [handle] { on_disconnect(handle); });
  return handle;
}

// Marks a conversation busy for the length of a blocking call, and delivers a
// disconnection that came meanwhile once the call is over.
class Busy {
 public:
  Busy(int handle, std::shared_ptr<Conversation> c) : handle_(handle), c_(std::move(c)) { ++c_->busy; }
  ~Busy() {
    if (--c_->busy == 0 && c_->disconnect_pending) {
      c_->disconnect_pending = false;
      const int h = handle_;
      const auto c = c_;
      QMetaObject::invokeMethod(
          QCoreApplication::instance(),
          [h, c] {
            if (find(h) != c) return;
            call(h, c, kDisconnect);
            if (c->server_side) forget(h);
          },
          Qt::QueuedConnection);
    }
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

void accept_pending(int port) {
  const auto it = state().servers.find(port);
  if (it == state().servers.end()) return;
  const Server srv = it->second;
  while (QTcpSocket* socket = srv.server->nextPendingConnection()) {
    socket->setParent(nullptr);
    const int handle = adopt(socket, srv.callback, srv.data, true);
    const auto c = find(handle);
    call(handle, c, kConnect);
  }
}

}  // namespace

int connect(const std::string& host, int port, Callback callback, void* data, unsigned timeout_ms) {
  if (host.empty() || port <= 0 || port > 65535) return fail(kInvalidArgument);
  auto* socket = new QTcpSocket;
  socket->connectToHost(QString::fromStdString(host), static_cast<quint16>(port));
  if (!socket->waitForConnected(effective(timeout_ms))) {
    const QString why = socket->errorString();
    socket->abort();
    delete socket;
    return fail(kConnectFailed, why);
  }
  return adopt(socket, callback, data, false);
}

int connect_with_tries(const std::string& host, int port, Callback callback, void* data, unsigned timeout_ms,
                       int tries, double pause_s) {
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
  if (c->peer_closed || c->socket->state() != QAbstractSocket::ConnectedState) return fail(kDisconnected);
  Busy busy(handle, c);
  QTcpSocket* s = c->socket;
  const qint64 queued = s->write(static_cast<const char*>(data), n);
  if (queued < 0) return fail(kWriteFailed, s->errorString());
  QElapsedTimer t;
  t.start();
  const int limit = effective(timeout_ms);
  while (s->bytesToWrite() > 0 && s->state() == QAbstractSocket::ConnectedState) {
    const qint64 left = limit - t.elapsed();
    if (left <= 0 || !s->waitForBytesWritten(static_cast<int>(left))) break;
  }
  const qint64 unsent = s->bytesToWrite();
  if (unsent > 0) fail(kWriteFailed, s->errorString());
  return static_cast<int>(queued - unsent);
}

int read(int handle, void* buf, int n, unsigned timeout_ms) {
  const auto c = find(handle);
  if (!c) return fail(kInvalidHandle);
  if (n <= 0) return fail(kInvalidArgument);
  Busy busy(handle, c);
  QTcpSocket* s = c->socket;
  QElapsedTimer t;
  t.start();
  const int limit = effective(timeout_ms);
  while (s->bytesAvailable() == 0 && s->state() == QAbstractSocket::ConnectedState) {
    const qint64 left = limit - t.elapsed();
    if (left <= 0) break;
    s->waitForReadyRead(static_cast<int>(left));
  }
  if (s->bytesAvailable() == 0) {
    return s->state() == QAbstractSocket::ConnectedState ? fail(kTimeout) : fail(kDisconnected);
  }
  return static_cast<int>(s->read(static_cast<char*>(buf), n));
}

Deadline deadline_after(unsigned timeout_ms) {
  return std::chrono::steady_clock::now() + std::chrono::milliseconds(effective(timeout_ms));
}

namespace {

// Milliseconds left until `until`, 0 once it has passed.
int left_ms(Deadline until) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
  return left > 0 ? static_cast<int>(std::min<long long>(left, 1 << 30)) : 0;
}

}  // namespace

int read_by(int handle, void* buf, int n, Deadline deadline) {
  const auto c = find(handle);
  if (!c) return fail(kInvalidHandle);
  if (n <= 0) return fail(kInvalidArgument);
  Busy busy(handle, c);
  QTcpSocket* s = c->socket;
  auto* bytes = static_cast<char*>(buf);
  int got = 0;
  while (got < n) {
    if (s->bytesAvailable() > 0) {
      const qint64 r = s->read(bytes + got, n - got);
      if (r <= 0) break;
      got += static_cast<int>(r);
      continue;
    }
    const int left = left_ms(deadline);
    if (left <= 0 || s->state() != QAbstractSocket::ConnectedState) break;
    s->waitForReadyRead(left);
  }
  if (got > 0) return got;
  return s->state() == QAbstractSocket::ConnectedState ? fail(kTimeout) : fail(kDisconnected);
}

int discard_input(int handle, unsigned first_byte_ms, unsigned quiet_ms, unsigned limit_ms) {
  const auto c = find(handle);
  if (!c) return fail(kInvalidHandle);
  Busy busy(handle, c);
  QTcpSocket* s = c->socket;
  const Deadline limit = deadline_after(limit_ms);
  const Deadline first = deadline_after(first_byte_ms);
  int dropped = 0;
  for (;;) {
    if (s->bytesAvailable() > 0) {
      char scratch[512];
      const qint64 r = s->read(scratch, sizeof scratch);
      if (r > 0) dropped += static_cast<int>(r);
      if (r <= 0 || std::chrono::steady_clock::now() >= limit) return dropped;
      continue;
    }
    if (s->state() != QAbstractSocket::ConnectedState) return dropped;
    Deadline quiet_until = std::chrono::steady_clock::now() + std::chrono::milliseconds(quiet_ms);
    if (dropped == 0 && first > quiet_until) quiet_until = first;
    const int left = left_ms(std::min(quiet_until, limit));
    if (left <= 0) return dropped;
    if (!s->waitForReadyRead(left) && s->bytesAvailable() == 0) return dropped;
  }
}

int bytes_available(int handle) {
  const auto c = find(handle);
  if (!c) return fail(kInvalidHandle);
  return static_cast<int>(c->socket->bytesAvailable());
}

bool is_connected(int handle) {
  const auto c = find(handle);
  return c && !c->peer_closed && c->socket->state() == QAbstractSocket::ConnectedState;
}

std::string peer_address(int handle) {
  const auto c = find(handle);
  if (!c) return {};
  QHostAddress a = c->socket->peerAddress();
  bool v4 = false;
  const quint32 ip4 = a.toIPv4Address(&v4);
  if (v4) a = QHostAddress(ip4);
  return a.toString().toStdString();
}

int register_server(int port, Callback callback, void* data, const std::string& address, int* bound_port) {
  if (port < 0 || port > 65535) return fail(kInvalidArgument);
  auto& servers = state().servers;
  if (port != 0 && servers.count(port) != 0) return fail(kAlreadyRegistered);
  QHostAddress listen_at;
  if (!listen_at.setAddress(QString::fromStdString(address))) return fail(kInvalidArgument, "bad listen address");
  auto* server = new QTcpServer;
  if (!server->listen(listen_at, static_cast<quint16>(port))) {
    const QString why = server->errorString();
    delete server;
    return fail(kCannotListen, why);
  }
  const int key = port != 0 ? port : server->serverPort();
  if (servers.count(key) != 0) {
    delete server;
    return fail(kAlreadyRegistered);
  }
  servers.emplace(key, Server{server, callback, data});
  QObject::connect(server, &QTcpServer::newConnection, server, [key] { accept_pending(key); });
  if (bound_port != nullptr) *bound_port = key;
  return kOk;
}

int unregister_server(int port) {
  auto& servers = state().servers;
  const auto it = servers.find(port);
  if (it == servers.end()) return fail(kInvalidHandle);
  QTcpServer* server = it->second.server;
  servers.erase(it);
  QObject::disconnect(server, nullptr, nullptr, nullptr);
  server->close();
  server->deleteLater();
  return kOk;
}

int process_events() {
  auto& s = state();
  const int before = s.dispatched;
  std::vector<int> ports;
  for (const auto& [port, srv] : s.servers) ports.push_back(port);
  for (int port : ports) {
    const auto it = s.servers.find(port);
    if (it == s.servers.end()) continue;
    it->second.server->waitForNewConnection(0);
    accept_pending(port);
  }
  std::vector<int> handles;
  for (const auto& [h, c] : s.conversations) {
    if (c->callback != nullptr && c->busy == 0) handles.push_back(h);
  }
  for (int h : handles) {
    const auto c = find(h);
    if (!c) continue;
    // Takes what the system holds for the socket; readyRead and
    // disconnected run their handlers from inside.
    c->socket->waitForReadyRead(0);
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
    default: return "Unknown TCP error " + std::to_string(code);
  }
}

std::string last_error_text() { return state().last_error.empty() ? error_text(kOk) : state().last_error; }

}  // namespace plat::tcp
