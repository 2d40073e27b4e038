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
#include <string>
#include <thread>
#include <vector>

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

}  // namespace
