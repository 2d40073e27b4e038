#include "platform/tcp.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cerrno>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/sys.h"

namespace tcp = plat::tcp;

namespace {

// A loopback port that nothing listens on.
int closed_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a {};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(fd);
  return ntohs(a.sin_port);
}

struct Seen {
  int handle;
  int event;
  std::thread::id thread;
};

// What a server's callback saw; on data it answers with what came, upper-cased.
struct EchoServer {
  std::vector<Seen> events;
  std::string received;

  static int on_event(int handle, int event, int, void* data) {
    auto* self = static_cast<EchoServer*>(data);
    self->events.push_back({handle, event, std::this_thread::get_id()});
    if (event == tcp::kDataReady) {
      char buf[64];
      const int n = tcp::read(handle, buf, sizeof buf, 100);
      if (n > 0) {
        std::string reply(buf, static_cast<std::size_t>(n));
        self->received += reply;
        for (auto& c : reply) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        tcp::write(handle, reply.data(), static_cast<int>(reply.size()), 1000);
      }
    }
    return 0;
  }
  bool saw(int event) const {
    for (const auto& e : events) {
      if (e.event == event) return true;
    }
    return false;
  }
};

// Lets the event loop run until `done` holds or a few seconds pass.
template <typename Pred>
bool pump_until(Pred done, qint64 limit_ms = 5000) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < limit_ms) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return done();
}

TEST(Tcp, ConnectingToAClosedPortFailsFastWithAReason) {
  const int rc = tcp::connect("127.0.0.1", closed_port(), nullptr, nullptr, 10000);
  EXPECT_EQ(rc, tcp::kConnectFailed);
  EXPECT_NE(tcp::last_error_text().find("refused"), std::string::npos) << tcp::last_error_text();
  EXPECT_EQ(tcp::connect_with_tries("127.0.0.1", closed_port(), nullptr, nullptr, 1000, 3, 0.02), tcp::kConnectFailed);
  EXPECT_EQ(tcp::connect("", 502, nullptr, nullptr, 1000), tcp::kInvalidArgument);
}

TEST(Tcp, ServerCallbacksRunOnTheMainThreadAndAnswerABlockingClient) {
  EchoServer server;
  int port = 0;
  ASSERT_EQ(tcp::register_server(0, &EchoServer::on_event, &server, "127.0.0.1", &port), tcp::kOk);
  ASSERT_GT(port, 0);

  const int client = tcp::connect("127.0.0.1", port, nullptr, nullptr, 2000);
  ASSERT_GT(client, 0);
  EXPECT_EQ(tcp::peer_address(client), "127.0.0.1");
  ASSERT_TRUE(pump_until([&] { return server.saw(tcp::kConnect); }));

  ASSERT_EQ(tcp::write(client, "hello", 5, 1000), 5);
  ASSERT_TRUE(pump_until([&] { return server.received == "hello"; }));
  char buf[16] = {};
  ASSERT_EQ(tcp::read(client, buf, sizeof buf, 2000), 5);
  EXPECT_EQ(std::string(buf, 5), "HELLO");

  ASSERT_EQ(tcp::disconnect(client), tcp::kOk);
  ASSERT_TRUE(pump_until([&] { return server.saw(tcp::kDisconnect); }));
  for (const auto& e : server.events) EXPECT_EQ(e.thread, std::this_thread::get_id());
  EXPECT_EQ(tcp::read(server.events.front().handle, buf, 1, 10), tcp::kInvalidHandle);  // gone with its client
  EXPECT_EQ(tcp::unregister_server(port), tcp::kOk);
  EXPECT_EQ(tcp::connect("127.0.0.1", port, nullptr, nullptr, 1000), tcp::kConnectFailed);
}

// A server whose answers the test writes by hand.
struct ScriptedServer {
  int port = 0;
  int conversation = 0;
  static int on_event(int handle, int event, int, void* data) {
    if (event == tcp::kConnect) static_cast<ScriptedServer*>(data)->conversation = handle;
    return 0;
  }
  ScriptedServer() { EXPECT_EQ(tcp::register_server(0, &on_event, this, "127.0.0.1", &port), tcp::kOk); }
  ~ScriptedServer() { tcp::unregister_server(port); }
  int accept() {
    pump_until([&] { return conversation != 0; });
    return conversation;
  }
};

TEST(Tcp, AReadReturnsWhatArrivedWithinItsTimeOut) {
  ScriptedServer server;
  const int client = tcp::connect("127.0.0.1", server.port, nullptr, nullptr, 2000);
  ASSERT_GT(client, 0);
  const int conv = server.accept();
  ASSERT_GT(conv, 0);

  ASSERT_EQ(tcp::write(conv, "\x01\x04", 2, 1000), 2);
  char buf[16] = {};
  EXPECT_EQ(tcp::read(client, buf, 10, 2000), 2);
  EXPECT_EQ(tcp::read(client, buf, 10, 100), tcp::kTimeout);

  // Bytes sent just before the close are still read; then the close shows.
  ASSERT_EQ(tcp::write(conv, "xyz", 3, 1000), 3);
  ASSERT_EQ(tcp::disconnect(conv), tcp::kOk);
  EXPECT_EQ(tcp::read(client, buf, 1, 2000), 1);
  EXPECT_EQ(tcp::read(client, buf, 10, 2000), 2);
  EXPECT_EQ(tcp::read(client, buf, 10, 2000), tcp::kDisconnected);
  EXPECT_FALSE(tcp::is_connected(client));
  EXPECT_EQ(tcp::disconnect(client), tcp::kOk);
}

// Appends what one read of up to `most` bytes (at most 255) takes.
void read_into(int handle, std::string& into, int most, unsigned timeout_ms) {
  char buf[255];
  const int n = tcp::read(handle, buf, std::min(most, static_cast<int>(sizeof buf)), timeout_ms);
  if (n > 0) into.append(buf, static_cast<std::size_t>(n));
}

// An event-driven client as a program uses it: data and the server's close
// arrive through its callback when TCP events alone are processed.
struct EventClient {
  std::vector<int> events;
  std::string data;
  static int on_event(int handle, int event, int, void* self_ptr) {
    auto* self = static_cast<EventClient*>(self_ptr);
    self->events.push_back(event);
    if (event == tcp::kDataReady) read_into(handle, self->data, 255, 10);
    return 0;
  }
};

TEST(Tcp, ProcessEventsDeliversOnlyTcpEvents) {
  ScriptedServer server;
  EventClient client;
  const int h = tcp::connect("127.0.0.1", server.port, &EventClient::on_event, &client, 2000);
  ASSERT_GT(h, 0);
  const int conv = server.accept();
  ASSERT_GT(conv, 0);

  bool timer_ran = false;
  QMetaObject::invokeMethod(
      QCoreApplication::instance(), [&] { timer_ran = true; }, Qt::QueuedConnection);
  ASSERT_EQ(tcp::write(conv, "answer", 6, 1000), 6);
  QElapsedTimer t;
  t.start();
  while (client.data != "answer" && t.elapsed() < 5000) {
    tcp::process_events();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(client.data, "answer");
  EXPECT_FALSE(timer_ran);  // nothing else was dispatched

  ASSERT_EQ(tcp::disconnect(conv), tcp::kOk);
  t.restart();
  while (client.events.back() != tcp::kDisconnect && t.elapsed() < 5000) {
    tcp::process_events();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(client.events.back(), tcp::kDisconnect);
  EXPECT_EQ(tcp::write(h, "x", 1, 100), tcp::kDisconnected);
  EXPECT_EQ(tcp::disconnect(h), tcp::kOk);
  pump_until([&] { return timer_ran; });
}

// A server that takes what came a few bytes at a time, as a line reader
// does, or leaves it where it is.
struct SmallReads {
  std::string received;
  int told = 0;
  bool taking = true;
  int handle_at_close = 0;  // what a read said at kDisconnect
  static int on_event(int handle, int event, int, void* data) {
    auto* self = static_cast<SmallReads*>(data);
    if (event == tcp::kDisconnect) {
      char b = 0;
      self->handle_at_close = tcp::read(handle, &b, 1, 10);
    }
    if (event != tcp::kDataReady) return 0;
    ++self->told;
    if (self->taking) read_into(handle, self->received, 10, 100);
    return 0;
  }
};

TEST(Tcp, WhatCameIsToldUntilTakenWithoutWaitingForMore) {
  SmallReads server;
  int port = 0;
  ASSERT_EQ(tcp::register_server(0, &SmallReads::on_event, &server, "127.0.0.1", &port), tcp::kOk);
  const int client = tcp::connect("127.0.0.1", port, nullptr, nullptr, 2000);
  ASSERT_GT(client, 0);
  std::string text;
  for (int i = 0; i < 1000; ++i) text += static_cast<char>('a' + i % 26);
  ASSERT_EQ(tcp::write(client, text.data(), 1000, 1000), 1000);
  EXPECT_TRUE(pump_until([&] { return server.received.size() == text.size(); })) << server.received.size();
  EXPECT_EQ(server.received, text);

  // A callback that leaves the bytes hears of them once, not again and again.
  server.taking = false;
  server.told = 0;
  ASSERT_EQ(tcp::write(client, "abc", 3, 1000), 3);
  ASSERT_TRUE(pump_until([&] { return server.told > 0; }));
  pump_until([&] { return server.told > 1; }, 300);
  EXPECT_EQ(server.told, 1);

  // At kDisconnect the conversation is already gone.
  ASSERT_EQ(tcp::disconnect(client), tcp::kOk);
  EXPECT_TRUE(pump_until([&] { return server.handle_at_close != 0; }));
  EXPECT_EQ(server.handle_at_close, tcp::kInvalidHandle);
  tcp::unregister_server(port);
}

// A handler may end its own conversation from inside its callback.
int close_on_data(int handle, int event, int, void* count) {
  if (event == tcp::kDataReady) {
    ++*static_cast<int*>(count);
    tcp::disconnect(handle);
  }
  return 0;
}

TEST(Tcp, AHandlerMayCloseItsOwnConversation) {
  int count = 0;
  int port = 0;
  ASSERT_EQ(tcp::register_server(0, &close_on_data, &count, "127.0.0.1", &port), tcp::kOk);
  const int client = tcp::connect("127.0.0.1", port, nullptr, nullptr, 2000);
  ASSERT_GT(client, 0);
  ASSERT_EQ(tcp::write(client, "a", 1, 1000), 1);
  ASSERT_TRUE(pump_until([&] { return count == 1; }));
  char buf[4];
  EXPECT_EQ(tcp::read(client, buf, 1, 2000), tcp::kDisconnected);
  tcp::disconnect(client);
  tcp::unregister_server(port);
}

// An address of this machine other than loopback, or "" when it has none.
std::string outside_address() {
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return {};
  std::string found;
  for (ifaddrs* i = list; i != nullptr && found.empty(); i = i->ifa_next) {
    if (i->ifa_addr == nullptr || i->ifa_addr->sa_family != AF_INET) continue;
    const auto* in = reinterpret_cast<const sockaddr_in*>(i->ifa_addr);
    if ((ntohl(in->sin_addr.s_addr) >> 24) == 127) continue;
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
    found = text;
  }
  ::freeifaddrs(list);
  return found;
}

TEST(Tcp, ServersListenOnLoopbackUnlessToldOtherwise) {
  int port = 0;
  ASSERT_EQ(tcp::register_server(0, nullptr, nullptr, "127.0.0.1", &port), tcp::kOk);
  EXPECT_EQ(tcp::register_server(port, nullptr, nullptr), tcp::kAlreadyRegistered);
  const std::string outside = outside_address();
  if (!outside.empty()) {
    EXPECT_EQ(tcp::connect(outside, port, nullptr, nullptr, 1000), tcp::kConnectFailed) << outside;
  }
  const int local = tcp::connect("127.0.0.1", port, nullptr, nullptr, 1000);
  EXPECT_GT(local, 0);
  tcp::disconnect(local);
  EXPECT_EQ(tcp::unregister_server(port), tcp::kOk);
  EXPECT_EQ(tcp::unregister_server(port), tcp::kInvalidHandle);
  EXPECT_EQ(tcp::register_server(0, nullptr, nullptr, "not an address"), tcp::kInvalidArgument);
}

// A plain socket as a peer: it sends, reads or does neither, as the test
// says.
struct RawPeer {
  int fd = -1;
  explicit RawPeer(int port, int receive_buffer = 0) {
    fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (receive_buffer > 0) ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  }
  ~RawPeer() { close(); }
  RawPeer(const RawPeer&) = delete;
  RawPeer& operator=(const RawPeer&) = delete;
  void send(const std::string& text) const {
    EXPECT_EQ(::send(fd, text.data(), text.size(), MSG_NOSIGNAL), static_cast<ssize_t>(text.size()));
  }
  void close() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  // What comes until the server closes (or `limit_ms` passes, then "...").
  std::string read_to_end(int limit_ms = 5000) const {
    std::string got;
    QElapsedTimer t;
    t.start();
    for (;;) {
      if (t.elapsed() > limit_ms) return got + "...";
      char buf[256];
      const ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
      if (n == 0) return got;
      if (n > 0) {
        got.append(buf, static_cast<std::size_t>(n));
      } else if (errno == ECONNRESET) {
        return got + "<reset>";
      } else {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      }
    }
  }
};

// A server that answers each piece that comes with it upper-cased, through
// its queue, and notes how each conversation ended.
struct QueueServer {
  int port = 0;
  std::vector<int> arrived;
  std::map<int, int> ended;  // handle -> error code of its kDisconnect
  std::string why;           // what last_error_text() said at the last one
  bool holding = false;      // takes what comes but answers nothing yet
  unsigned timeout_ms = 1000;
  static int on_event(int handle, int event, int error, void* data) {
    auto* self = static_cast<QueueServer*>(data);
    if (event == tcp::kConnect) self->arrived.push_back(handle);
    if (event == tcp::kDisconnect) {
      self->ended[handle] = error;
      self->why = tcp::last_error_text();
    }
    if (event != tcp::kDataReady) return 0;
    char buf[256];
    const int n = tcp::take_until(handle, buf, sizeof buf, '\n');
    if (n <= 0) return 0;
    if (self->holding) {
      tcp::hold(handle, true);
      return 0;
    }
    std::string reply(buf, static_cast<std::size_t>(n));
    for (auto& c : reply) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    tcp::queue_write(handle, reply.data(), n, self->timeout_ms);
    return 0;
  }
  QueueServer() { EXPECT_EQ(tcp::register_server(0, &on_event, this, "127.0.0.1", &port), tcp::kOk); }
  ~QueueServer() {
    tcp::unregister_server(port);
    for (const int h : arrived) tcp::disconnect(h);  // their callback goes with this object
  }
  int next_arrival(std::size_t n) {
    pump_until([&] { return arrived.size() >= n; });
    return arrived.size() >= n ? arrived[n - 1] : 0;
  }
};

// A peer that takes nothing is let go, either way, while another is
// answered at once; the one let go sees its conversation reset.
TEST(Tcp, AServerLetsGoAPeerThatTakesNothingAndServesTheOthersMeanwhile) {
  struct Case {
    const char* name;
    bool past_the_bound;  // else: the system's buffers full, then nothing taken
  };
  for (const Case& c : {Case {"more than the bound unsent", true}, Case {"nothing taken in time", false}}) {
    SCOPED_TRACE(c.name);
    plat::sys::set_io_time_scale(0.1);  // the 2 s below take 0.2 s
    QueueServer server;
    server.timeout_ms = 2000;
    RawPeer slow(server.port, 4096);
    const int h = server.next_arrival(1);
    ASSERT_GT(h, 0);
    const std::string chunk(1024, 'x');
    int rc = 0;
    for (int i = 0; i < 4096 && rc >= 0; ++i) {
      if (!c.past_the_bound && tcp::unsent_bytes(h) > 0) break;
      rc = tcp::queue_write(h, chunk.data(), static_cast<int>(chunk.size()), server.timeout_ms);
    }
    EXPECT_EQ(rc, c.past_the_bound ? tcp::kWriteFailed : static_cast<int>(chunk.size()));

    RawPeer other(server.port);
    other.send("ping\n");
    std::string echo;
    ASSERT_TRUE(pump_until([&] {
      char buf[8];
      const ssize_t n = ::recv(other.fd, buf, sizeof buf, MSG_DONTWAIT);
      if (n > 0) echo.append(buf, static_cast<std::size_t>(n));
      return echo == "PING\n";
    }));
    ASSERT_TRUE(pump_until([&] { return server.ended.count(h) == 1; }));
    EXPECT_EQ(server.ended[h], tcp::kWriteFailed);
    EXPECT_NE(server.why.find(c.past_the_bound ? "unsent" : "took nothing"), std::string::npos) << server.why;
    EXPECT_EQ(server.ended.count(server.arrived.at(1)), 0U);
    EXPECT_EQ(tcp::queue_write(h, "x", 1, 1000), tcp::kInvalidHandle);
    const std::string rest = slow.read_to_end();
    EXPECT_EQ(rest.substr(rest.size() - std::min<std::size_t>(rest.size(), 7)), "<reset>");
    plat::sys::set_io_time_scale(1.0);
  }
}

// A peer that stops sending after what it asked still gets the answer, also
// one the server gives later (holding the conversation meanwhile); then the
// conversation ends.
TEST(Tcp, APeerThatOnlyStoppedSendingGetsWhatTheServerOwesIt) {
  for (const bool later : {false, true}) {
    SCOPED_TRACE(later ? "answered later" : "answered at once");
    QueueServer server;
    server.holding = later;
    RawPeer peer(server.port);
    const int h = server.next_arrival(1);
    peer.send("one\ntwo\n");
    ::shutdown(peer.fd, SHUT_WR);
    if (later) {
      pump_until([&] { return server.ended.count(h) == 1; }, 300);
      EXPECT_EQ(server.ended.count(h), 0U) << "told before the server answered";
      tcp::queue_write(h, "LATE\n", 5, 1000);
      tcp::hold(h, false);
    }
    EXPECT_EQ(peer.read_to_end(), later ? "LATE\n" : "ONE\nTWO\n");
    EXPECT_TRUE(pump_until([&] { return server.ended.count(h) == 1; }));
    EXPECT_EQ(server.ended[h], 0);
  }
}

TEST(Tcp, TakeUntilStopsAfterTheDelimiterAndLeavesTheRest) {
  ScriptedServer server;
  RawPeer peer(server.port);
  const int h = server.accept();
  tcp::hold(h, true);  // the close waits for the test
  peer.send("ab\ncd\nef");
  ::shutdown(peer.fd, SHUT_WR);
  ASSERT_TRUE(pump_until([&] { return tcp::bytes_available(h) == 8; }));
  std::vector<std::string> taken;
  char buf[8];
  for (int n = 0; (n = tcp::take_until(h, buf, 2, '\n')) > 0;) taken.emplace_back(buf, static_cast<std::size_t>(n));
  EXPECT_EQ(taken, (std::vector<std::string> {"ab", "\n", "cd", "\n", "ef"}));
  EXPECT_EQ(tcp::take_until(h, buf, 2, '\n'), tcp::kDisconnected);
  tcp::disconnect(h);
}

// A server that keeps one client at a time hears a client's departure
// before the arrival of one that came right after it.
TEST(Tcp, ADepartureIsToldBeforeAnArrivalThatFollowedIt) {
  struct OneAtATime {
    int kept = 0;
    int refused = 0;
    static int on_event(int handle, int event, int, void* data) {
      auto* self = static_cast<OneAtATime*>(data);
      if (event == tcp::kConnect && self->kept == 0) {
        self->kept = handle;
      } else if (event == tcp::kConnect) {
        ++self->refused;
        tcp::disconnect(handle);
      } else if (event == tcp::kDisconnect && handle == self->kept) {
        self->kept = 0;
      }
      return 0;
    }
  } server;
  int port = 0;
  ASSERT_EQ(tcp::register_server(0, &OneAtATime::on_event, &server, "127.0.0.1", &port), tcp::kOk);
  auto peer = std::make_unique<RawPeer>(port);
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(pump_until([&] { return server.kept != 0; }));
    const int before = server.kept;
    // Gone and back with no event processed in between.
    peer->close();
    peer = std::make_unique<RawPeer>(port);
    ASSERT_TRUE(pump_until([&] { return server.kept != before && server.kept != 0; })) << i;
  }
  EXPECT_EQ(server.refused, 0);
  tcp::unregister_server(port);
}

}  // namespace
