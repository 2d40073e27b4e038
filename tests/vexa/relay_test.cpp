// The relay over loopback TCP: our server against independent Python relay
// clients with a pymodbus meter on a pseudo-terminal behind it, and the
// engine in relay-client mode against an independent Python relay server.
#include "vexa/relay.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/registry.h"
#include "platform/sys.h"
#include "platform/tcp.h"
#include "platform/ui/tray.h"
#include "platform/ui/ui.h"
#include "tests/support/modbus_peer.h"
#include "tests/support/modem_sim.h"
#include "tests/support/pty_pair.h"
#include "tests/support/relay_peer.h"
#include "tests/support/temp_dir.h"
#include "tests/support/ui_driver.h"
#include "tests/support/vexa_program.h"
#include "vexa/programa.h"
#include "vexa/relay_servidor.h"
#include "vexa/transmision.h"
#include "vexa/utilidades.h"

namespace {

using namespace std::string_literals;
using orbtest::ModbusPeer;
using orbtest::RelayPeer;
namespace ui = plat::ui;

constexpr int kCom = 2;
const std::string kEjemplo = "002-09600-00000000000000000000-006-001004000000000002";
const std::string kFallo = "000000000000000";

// The answer text of an RTU frame: its bytes and CRC as three-digit groups.
std::string frame_text(std::vector<unsigned char> frame) {
  const std::uint16_t crc = Vexa_CRC16(frame.data(), static_cast<int>(frame.size()));
  frame.push_back(static_cast<unsigned char>(crc & 0xFF));
  frame.push_back(static_cast<unsigned char>(crc >> 8));
  return convierte_mensaje_a_texto(frame.data(), static_cast<int>(frame.size()));
}

// The relay log with every time text as "T".
std::string log_without_times(const std::string& path) {
  static const std::regex hora("[A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9][0-9] [0-9:]{8} [0-9]{4}\n");
  return std::regex_replace(orbtest::read_file(path), hora, "T\n");
}

std::string repeat(const std::string& text, int n) {
  std::string r;
  for (int i = 0; i < n; ++i) r += text;
  return r;
}

// The size of a file, 0 when there is none.
std::uintmax_t size_of(const std::string& path) {
  std::error_code ec;
  const auto n = std::filesystem::file_size(path, ec);
  return ec ? 0 : n;
}

// `check`, asked at most every 50 ms: asking a peer on every pass of the
// event loop would slow the server that the test watches.
std::function<bool()> now_and_then(std::function<bool()> check) {
  auto clock = std::make_shared<QElapsedTimer>();
  return [clock, check = std::move(check)] {
    if (clock->isValid() && clock->elapsed() < 50) return false;
    clock->start();
    return check();
  };
}

struct Seen {
  std::string title;
  std::string message;
};

// A program with the relay's texts and log, and every popup answered with
// OK as soon as it shows (and noted).
class RelayProgram : public orbtest::VexaProgram {
 protected:
  void SetUp() override {
    VexaProgram::SetUp();
    with_texts({{272, "Error registering the TCP/IP server"},
                {273, "Error connecting to the TCP/IP server"},
                {274, "New TCP/IP client connected"},
                {275, "TCP/IP client disconnected"},
                {276, "TCP/IP server disconnected"},
                {444, "The server does not start: this setting cannot be used."},
                {445, "It must be a text value."},
                {446, "This is no IP address:"},
                {447, "This machine cannot listen on this address:"},
                {448, "This address stands for every address, not for one client:"},
                {449, "The server takes no client while this setting cannot be used."}});
    ASSERT_EQ(Vexa_Abrir_Log_Relay(log_path()), 0);
  }
  void TearDown() override {
    *clicking_ = false;
    Vexa_Cerrar_Log_Relay();
    VexaProgram::TearDown();
  }

  std::string log_path() const { return dir_.file("relay.log"); }

  void keep_answering_popups() {
    auto alive = clicking_;
    orbtest::ui::post_after(0.01, [this, alive] {
      if (!*alive) return;
      const auto stack = ui::popup_stack();
      if (!stack.empty() && stack.back() != last_popup_) {
        const int top = last_popup_ = stack.back();
        seen_.push_back({orbtest::ui::popup_title(top), orbtest::ui::popup_message(top)});
        orbtest::ui::click(top, orbtest::ui::find_control(top, "OK"));
      }
      keep_answering_popups();
    });
  }

  std::shared_ptr<bool> clicking_ = std::make_shared<bool>(true);
  int last_popup_ = 0;
  std::vector<Seen> seen_;
};

// --- Server ------------------------------------------------------------------

class RelayServer : public RelayProgram {
 protected:
  void SetUp() override {
    RelayProgram::SetUp();
    pair_.map_com(kCom);
    meter_.start_serial(pair_.peer_end());
    meter_.set(1, ModbusPeer::Table::kInput, 0, {0x1234, 0x5678});
    keep_answering_popups();
    ASSERT_EQ(Vexa_Servidor_TCPIP_conectar(0, &port_), 0);
    clients_.start_client();
  }
  void TearDown() override {
    Vexa_Servidor_TCPIP_desconectar(port_);
    RelayProgram::TearDown();
  }

  // Runs the program until `n` answers have come on conversation `id`.
  std::vector<std::string> answers(int id, std::size_t n, double timeout_s = 15) {
    std::vector<std::string> got;
    orbtest::ui::run_until(
        [&] {
          const auto a = clients_.answers(id);
          got.insert(got.end(), a.answers.begin(), a.answers.end());
          return got.size() >= n;
        },
        timeout_s);
    return got;
  }

  // The relay log opened again with a limit of `kib` KiB, set through its
  // setting.
  void limit_log(unsigned kib) {
    ASSERT_EQ(Vexa_GEN_Escribir_int_REG("Servers", "LogMaxKB", kib), 0);
    ASSERT_EQ(Vexa_Abrir_Log_Relay(log_path()), 0);
    ASSERT_EQ(Vexa_Limite_Log_Relay(), kib * 1024U);
  }

  // A well-behaved client's requests while the others misbehave: each is
  // answered with what the meter holds.
  void expect_steady_served(int count) {
    RelayPeer::Steady s;
    EXPECT_TRUE(orbtest::ui::run_until(now_and_then([&] { return !(s = clients_.steadied()).progress.running; }), 120));
    EXPECT_EQ(s.progress.error, "");
    EXPECT_EQ(s.answers, std::vector<std::string>(static_cast<std::size_t>(count), frame_text({1, 4, 2, 0x12, 0x34})));
  }

  orbtest::PtyPair pair_;
  ModbusPeer meter_;
  RelayPeer clients_;
  int port_ = 0;
};

TEST_F(RelayServer, ExampleLineIsAnsweredWithTheWholeFrameAndLogged) {
  const int id = clients_.connect(port_);
  EXPECT_EQ(clients_.request(id, 2, 9600, 0, {1, 4, 0, 0, 0, 2}), kEjemplo + "\0"s);
  const std::string respuesta = frame_text({1, 4, 4, 0x12, 0x34, 0x56, 0x78});
  EXPECT_EQ(answers(id, 1), std::vector<std::string> {respuesta});
  const auto requests = meter_.requests();
  ASSERT_EQ(requests.size(), 1U);
  EXPECT_EQ(requests[0].function, 4);
  EXPECT_EQ(requests[0].address, 0);
  EXPECT_EQ(requests[0].count, 2);

  clients_.close(id);
  orbtest::ui::run_until([&] { return seen_.size() >= 2; });
  ASSERT_EQ(seen_.size(), 2U);
  EXPECT_EQ(seen_[0].title, "TCP/IP");
  EXPECT_EQ(seen_[0].message, "New TCP/IP client connected");
  EXPECT_EQ(seen_[1].title, "TCP/IP");
  EXPECT_EQ(seen_[1].message, "TCP/IP client disconnected");

  Vexa_Servidor_TCPIP_desconectar(port_);
  // The time text ends with its own line feed, so each line is followed by a
  // blank one.
  const std::string h = "SERVIDOR [0-9]+";
  const std::string esperado =
      "SERVIDOR CONECTADO\\. Hora: T\n\n" + h + ": Cliente conectado: 127\\.0\\.0\\.1 Hora: T\n\n(" + h +
      ": Recibido del CLIENTE\\. Error: [^\n]* Hora: T\n\n)+" + h + ": Recibidos: 54 Mensaje: " + kEjemplo +
      " Hora: T\n\n" + h + "\\. Se van a enviar al CLIENTE 27 bytes\\. Hora: T\n\n" + h +
      "\\. Se han enviado al CLIENTE 27 DATOS: " + respuesta + " Longitud: 27 Hora: T\n\n" + h +
      ": Cliente desconectado\\. Hora: T\n\nSERVIDOR DESCONECTADO\\. Hora: T\n\n";
  const std::string log = log_without_times(log_path());
  EXPECT_TRUE(std::regex_match(log, std::regex(esperado))) << log;
  EXPECT_EQ(p, respuesta);
  EXPECT_EQ(datos_write, 27);
}

TEST_F(RelayServer, WritesAndTelephoneNumbersReachTheEngine) {
  meter_.set(1, ModbusPeer::Table::kHolding, 0, {0});
  const int id = clients_.connect(port_);
  // Function 16, one register at 0: six groups 001.
  clients_.request(id, 2, 9600, 0, {1, 0x10, 0, 0, 0, 1, 2, 0x00, 0x07});
  EXPECT_EQ(answers(id, 1), std::vector<std::string> {"001001001001001001"});
  EXPECT_EQ(meter_.get(1, ModbusPeer::Table::kHolding, 0, 1), std::vector<std::uint16_t> {7});
}

TEST_F(RelayServer, ASilentMeterGetsTheFailureForm) {
  plat::sys::set_io_time_scale(0.2);
  meter_.set_silent(true);
  const int id = clients_.connect(port_);
  clients_.request(id, 2, 9600, 0, {1, 4, 0, 0, 0, 2});
  const auto got = answers(id, 1);
  ASSERT_EQ(got.size(), 1U);
  EXPECT_EQ(got[0].size(), 15U);
  EXPECT_EQ(got[0].substr(0, 9), "000000000");
}

TEST_F(RelayServer, BadLinesAreAnsweredWithoutTouchingTheLine) {
  const std::string malas[] = {
      "002-09600-00000000000000000000-005-001004000000000002",  // length not the groups
      "002-09600-00000000000000000000-006-001004000000000256",  // a group over 255
      "002-09600-00000000000000000000-006-00100400000000000",   // a group cut short
      "002+09600-00000000000000000000-006-001004000000000002",  // no "-" at 3
      "0x2-09600-00000000000000000000-006-001004000000000002",  // not a digit
      "017-09600-00000000000000000000-006-001004000000000002",  // COM 17
      "002-09600-00000000000000000000-000-",                    // no request
      "002-09600-00000000000000000000-089-" + std::string(267, '1'),
      "hello",
      "",
      std::string(400, '7'),  // too long: answered once, dropped up to its NUL
  };
  const int id = clients_.connect(port_);
  for (const auto& linea : malas) {
    SCOPED_TRACE(linea);
    clients_.send(id, linea, true);
    EXPECT_EQ(answers(id, 1), std::vector<std::string> {kFallo});
  }
  EXPECT_TRUE(meter_.requests().empty());
  // The conversation goes on.
  clients_.request(id, 2, 9600, 0, {1, 4, 0, 0, 0, 1});
  EXPECT_EQ(answers(id, 1), std::vector<std::string> {frame_text({1, 4, 2, 0x12, 0x34})});
}

TEST_F(RelayServer, ALineInSeveralPiecesIsServedOnce) {
  const int id = clients_.connect(port_);
  clients_.request(id, 2, 9600, 0, {1, 4, 0, 0, 0, 2}, {3, 20, 36, 53}, 0.05);
  EXPECT_EQ(answers(id, 1), std::vector<std::string> {frame_text({1, 4, 4, 0x12, 0x34, 0x56, 0x78})});
  EXPECT_EQ(meter_.requests().size(), 1U);
}

// What has come is served without waiting for more: lines that arrive in
// one piece are all answered, and a line after a long one without its end
// (answered as a failure, the rest of it dropped up to its NUL) is served.
TEST_F(RelayServer, PipelinedLinesAndALineAfterJunkAreAnswered) {
  const int id = clients_.connect(port_);
  std::string seis;
  for (int i = 0; i < 6; ++i) seis += kEjemplo + '\0';
  clients_.send(id, seis, false);
  const std::string respuesta = frame_text({1, 4, 4, 0x12, 0x34, 0x56, 0x78});
  EXPECT_EQ(answers(id, 6), std::vector<std::string>(6, respuesta));

  clients_.flood(id, 100000);
  ASSERT_TRUE(orbtest::ui::run_until([&] { return !clients_.flooded(id).running; }));
  clients_.send(id, "", true);
  clients_.request(id, 2, 9600, 0, {1, 4, 0, 0, 0, 1});
  EXPECT_EQ(answers(id, 2), (std::vector<std::string> {kFallo, frame_text({1, 4, 2, 0x12, 0x34})}));
  EXPECT_EQ(meter_.requests().size(), 7U);
}

// A client's junk goes into the log once, then as a count: the log keeps
// within its limit (16 KiB here; a line per 300 bytes would fill it 1000
// times over) and counts every byte, and another client is served meanwhile.
TEST_F(RelayServer, AJunkFloodIsCountedInTheLogAndOthersAreServed) {
  limit_log(16);
  constexpr long long kJunk = 64LL << 20;
  const int id = clients_.connect(port_);
  clients_.flood(id, kJunk);
  clients_.steady(port_, 5, 0.05, kCom, 9600, {1, 4, 0, 0, 0, 1});
  expect_steady_served(5);
  RelayPeer::Progress f;
  EXPECT_TRUE(orbtest::ui::run_until(now_and_then([&] { return !(f = clients_.flooded(id)).running; }), 120));
  EXPECT_EQ(f.done, kJunk) << f.error;
  clients_.close(id);

  // Its first 300 bytes are a line too long, logged in full; the rest is
  // counted, and the count is complete once the client has gone: it leaves
  // in the middle of that line, and is let go all the same.
  static const std::regex cuenta("Rechazados: ([0-9]+) lineas, ([0-9]+) bytes");
  long long lineas = 0;
  long long bytes = 0;
  EXPECT_TRUE(orbtest::ui::run_until(
      [&] {
        const std::string log = orbtest::read_file(log_path() + ".1") + orbtest::read_file(log_path());
        lineas = bytes = 0;
        for (std::sregex_iterator m(log.begin(), log.end(), cuenta), end; m != end; ++m) {
          lineas += std::stoll((*m)[1]);
          bytes += std::stoll((*m)[2]);
        }
        return bytes >= kJunk - 300;
      },
      30));
  EXPECT_EQ(lineas, 0);
  EXPECT_EQ(bytes, kJunk - 300) << orbtest::read_file(log_path());
  const std::string log = orbtest::read_file(log_path());
  EXPECT_NE(log.find("Recibidos: 300 Mensaje: " + std::string(300, '7')), std::string::npos);
  EXPECT_LE(size_of(log_path()), 16U * 1024);
  EXPECT_LE(size_of(log_path() + ".1"), 16U * 1024);
}

// 100 clients, each from an address of its own, that send 10,000 lines each
// that are no requests: each line is answered, the log is rotated once full
// and neither the log nor its old copy passes the limit, and a well-behaved
// client is served meanwhile. The flood's clients are plain sockets of the
// test's own: a million answers are more than a peer process reads in good
// time.
TEST_F(RelayServer, ManyClientsRefusedLinesKeepTheLogWithinItsLimit) {
  limit_log(16);
  constexpr int kClients = 100;
  constexpr std::size_t kLines = 10000;
  struct Sockets {
    std::vector<int> fds;
    ~Sockets() {
      for (const int fd : fds) ::close(fd);
    }
  } flood;
  std::vector<int>& fds = flood.fds;
  for (int i = 0; i < kClients; ++i) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK + 0x100 + static_cast<std::uint32_t>(i) + 1);  // 127.0.1.(i + 1)
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<std::uint16_t>(port_));
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    fds.push_back(fd);
    // Empty lines, all in the socket's buffer at once.
    const std::string lines(kLines, '\0');
    ASSERT_EQ(::send(fd, lines.data(), lines.size(), MSG_DONTWAIT), static_cast<ssize_t>(lines.size()));
  }
  clients_.steady(port_, 5, 0.05, kCom, 9600, {1, 4, 0, 0, 0, 1});

  // Each line's answer is the failure form: 15 digits 0.
  std::vector<std::size_t> got(fds.size());
  std::size_t wrong = 0;
  const bool all = orbtest::ui::run_until(
      now_and_then([&] {
        bool done = true;
        for (std::size_t i = 0; i < fds.size(); ++i) {
          char buf[4096];
          for (ssize_t n; (n = ::recv(fds[i], buf, sizeof buf, MSG_DONTWAIT)) > 0;) {
            got[i] += static_cast<std::size_t>(n);
            wrong += static_cast<std::size_t>(std::count_if(buf, buf + n, [](char ch) { return ch != '0'; }));
          }
          done = done && got[i] >= kLines * kFallo.size();
        }
        return done;
      }),
      300);
  EXPECT_TRUE(all);
  EXPECT_EQ(wrong, 0U);
  EXPECT_EQ(got, std::vector<std::size_t>(fds.size(), kLines * kFallo.size()));
  expect_steady_served(5);
  EXPECT_EQ(meter_.requests().size(), 5U);
  EXPECT_GT(size_of(log_path() + ".1"), 0U);
  EXPECT_LE(size_of(log_path()), 16U * 1024);
  EXPECT_LE(size_of(log_path() + ".1"), 16U * 1024);
}

// What a client sends is logged escaped, on the line that quotes it: a line
// end and a line of the server's own in it, a carriage return, a terminal's
// escape sequences and bytes past ASCII forge no line and reach no terminal.
// Each client comes from an address of its own, so each one's refused line is
// its first and is logged in full.
TEST_F(RelayServer, WhatAClientSentIsLoggedEscapedOnItsOwnLine) {
  const std::string falsa = "SERVIDOR 7: Cliente conectado: 203.0.113.9 Hora: Tue Dec 15 03:37:01 2026\n";
  const struct {
    std::string linea;
    bool nul;
    int recibidos;
    std::string mensaje;
  } casos[] = {
      {"\n" + falsa + "\x1b[2J\x1b[H", true, 83,
       "\\x0aSERVIDOR 7: Cliente conectado: 203.0.113.9 Hora: Tue Dec 15 03:37:01 2026\\x0a\\x1b[2J\\x1b[H"},
      {"002-09600\r" + falsa, true, 85,
       "002-09600\\x0dSERVIDOR 7: Cliente conectado: 203.0.113.9 Hora: Tue Dec 15 03:37:01 2026\\x0a"},
      {"\xc2\x9b"
       "2J\xe2\x80\xae\\x0a",
       true, 12, "\\xc2\\x9b2J\\xe2\\x80\\xae\\\\x0a"},
      // Too long: its first 300 bytes are logged, the rest is dropped.
      {std::string(220, '7') + "\n" + falsa + std::string(100, '7'), true, 300,
       std::string(220, '7') + "\\x0a" + falsa.substr(0, 73) + "\\x0a" + std::string(5, '7')},
  };
  int origen = 20;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.mensaje);
    const int id = clients_.connect(port_, "127.0.0." + std::to_string(origen++));
    clients_.send(id, c.linea, c.nul);
    EXPECT_EQ(answers(id, 1), std::vector<std::string> {kFallo});
  }
  Vexa_Servidor_TCPIP_desconectar(port_);

  const std::string log = orbtest::read_file(log_path());
  EXPECT_EQ(std::count_if(log.begin(), log.end(), [](char ch) { return ch != '\n' && (ch < 0x20 || ch > 0x7E); }), 0)
      << log;
  std::vector<std::string> lineas;
  std::istringstream por_lineas(log_without_times(log_path()));
  for (std::string l; std::getline(por_lineas, l);) lineas.push_back(l);
  // The address and the time of the forged line are only ever quoted.
  for (const std::string& l : lineas) {
    if (l.find("203.0.113.9") != std::string::npos) {
      EXPECT_NE(l.find(" Mensaje: "), std::string::npos) << l;
    }
  }
  for (const auto& c : casos) {
    SCOPED_TRACE(c.mensaje);
    static const std::regex manejador("SERVIDOR [0-9]+");
    const std::string cola = ": Recibidos: " + std::to_string(c.recibidos) + " Mensaje: " + c.mensaje + " Hora: T";
    EXPECT_EQ(std::count_if(lineas.begin(), lineas.end(),
                            [&](const std::string& l) {
                              const auto i = l.find(": Recibidos: ");
                              return i != std::string::npos && l.substr(i) == cola &&
                                     std::regex_match(l.substr(0, i), manejador);
                            }),
              1)
        << log;
  }
}

// An address that comes more than five times within a second is summed up:
// its later conversations have no lines of their own, their lines served
// and refused are counted, and a line at most once a second names the
// address; another address meanwhile has its own lines, and after a quiet
// second the address has its own lines again.
TEST_F(RelayServer, AnAddressThatComesOftenIsSummedUpInTheLog) {
  plat::sys::clock_set_manual(true);
  const std::string aqui = "127.0.0.9";
  auto llega = [&](const std::string& origen, bool peticion) {
    const int id = clients_.connect(port_, origen);
    if (peticion) {
      clients_.request(id, kCom, 9600, 0, {1, 4, 0, 0, 0, 1});
      EXPECT_EQ(answers(id, 1), std::vector<std::string> {frame_text({1, 4, 2, 0x12, 0x34})});
    } else {
      clients_.send(id, "basura", true);
      EXPECT_EQ(answers(id, 1), std::vector<std::string> {kFallo});
    }
    clients_.close(id);
  };
  // Twelve within the same second, the last with a request; one from
  // elsewhere in the middle.
  for (int i = 0; i < 11; ++i) {
    llega(aqui, false);
    if (i == 7) llega("127.0.0.10", false);
  }
  llega(aqui, true);
  auto lineas_con = [&](const std::string& que) {
    const std::string log = orbtest::read_file(log_path());
    int n = 0;
    for (auto i = log.find(que); i != std::string::npos; i = log.find(que, i + 1)) ++n;
    return n;
  };
  EXPECT_EQ(lineas_con("Cliente conectado: " + aqui + " "), 5);
  EXPECT_EQ(lineas_con("Cliente conectado: 127.0.0.10 "), 1);
  EXPECT_EQ(lineas_con("Mensaje: basura "), 6);
  EXPECT_EQ(lineas_con("Resumen de "), 0);

  // The summary comes with the next second.
  static const std::regex resumen(
      "\nSERVIDOR: Resumen de 127\\.0\\.0\\.9: 7 conexiones, 0 no permitidas, 1 lineas servidas, 6 lineas "
      "rechazadas, 42 bytes rechazados, desde [A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9][0-9] [0-9:]{8} [0-9]{4} hasta "
      "[A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9][0-9] [0-9:]{8} [0-9]{4} Hora: T\n");
  plat::sys::clock_advance(1.0);
  EXPECT_TRUE(orbtest::ui::run_until([&] { return std::regex_search(log_without_times(log_path()), resumen); }))
      << orbtest::read_file(log_path());
  EXPECT_EQ(lineas_con("Resumen de "), 1);
  EXPECT_EQ(lineas_con("Mensaje: 002-09600"), 0) << "a summarised conversation's request has no lines";

  // A quiet second, and it has its own lines again.
  plat::sys::clock_advance(2.0);
  llega(aqui, false);
  EXPECT_EQ(lineas_con("Cliente conectado: " + aqui + " "), 6);
  EXPECT_EQ(lineas_con("Mensaje: basura "), 7);
  EXPECT_EQ(lineas_con("Resumen de "), 1);
}

// A client that sends line after line and takes none of the answers is let
// go once an answer cannot be written within the time-out (the rest of it
// would start the next answer); the others are served on.
TEST_F(RelayServer, AClientThatTakesNoAnswersIsLetGo) {
  Vexa_Cerrar_Log_Relay();  // a line each of many thousands of lines
  plat::sys::set_io_time_scale(0.05);
  const int sordo = clients_.connect(port_, {}, false);
  orbtest::ui::run_until([&] { return seen_.size() >= 1; });
  clients_.flood(sordo, 1 << 20, '\0');
  EXPECT_TRUE(orbtest::ui::run_until([&] { return seen_.size() >= 2; }, 30));
  ASSERT_EQ(seen_.size(), 2U);
  EXPECT_EQ(seen_[1].message, "TCP/IP client disconnected");
  EXPECT_TRUE(orbtest::ui::run_until([&] { return !clients_.flooded(sordo).running; }, 30));

  const int otro = clients_.connect(port_);
  clients_.request(otro, 2, 9600, 0, {1, 4, 0, 0, 0, 1});
  EXPECT_EQ(answers(otro, 1), std::vector<std::string> {frame_text({1, 4, 2, 0x12, 0x34})});
}

// A client that stops sending after its line (and can still read) gets its
// answer, then the server ends the conversation: a write is carried out and
// told, also when the line comes while another client's transaction runs.
TEST_F(RelayServer, AClientThatStopsSendingAfterALineIsAnsweredThenLetGo) {
  constexpr int kModemCom = 3;
  orbtest::ModemSim modem;
  modem.map_com(kModemCom);
  ModbusPeer far_meter;
  far_meter.start_tcp(true);
  far_meter.set(1, ModbusPeer::Table::kInput, 0, {11, 22});
  modem.set_meter_port(far_meter.tcp_port());
  plat::sys::clock_set_manual(true);
  plat::sys::clock_set_real_slice(0.1);

  const std::vector<unsigned char> escritura = {1, 0x10, 0, 0, 0, 1, 2, 0x00, 0x07};
  std::string linea = Vexa_Peticion_TCPIP(kCom, 9600, 0, escritura);
  linea.pop_back();  // its NUL goes with the text
  for (const bool durante_otra : {false, true}) {
    SCOPED_TRACE(durante_otra ? "while another is served" : "alone");
    meter_.set(1, ModbusPeer::Table::kHolding, 0, {0});
    const int id = clients_.connect(port_);
    if (durante_otra) {
      const int otra = clients_.connect(port_);
      when([&] { return !modem.commands().empty(); }, [&] { clients_.send(id, linea, true, {}, 0, true); });
      clients_.request(otra, kModemCom, 9600, 123, {1, 4, 0, 0, 0, 2});
      EXPECT_EQ(answers(otra, 1, 30).size(), 1U);
    } else {
      clients_.send(id, linea, true, {}, 0, true);
    }
    EXPECT_EQ(answers(id, 1), std::vector<std::string> {"001001001001001001"});
    EXPECT_EQ(meter_.get(1, ModbusPeer::Table::kHolding, 0, 1), std::vector<std::uint16_t> {7});
    EXPECT_TRUE(orbtest::ui::run_until([&] { return clients_.answers(id).closed; }));
  }
}

TEST_F(RelayServer, TwoClientsInterleaved) {
  const int a = clients_.connect(port_);
  const int b = clients_.connect(port_);
  const std::string mitad = kEjemplo.substr(0, 25);
  clients_.send(a, mitad, false);
  clients_.request(b, 2, 9600, 0, {1, 4, 0, 0, 0, 1});
  clients_.send(a, kEjemplo.substr(25), true);
  EXPECT_EQ(answers(b, 1), std::vector<std::string> {frame_text({1, 4, 2, 0x12, 0x34})});
  EXPECT_EQ(answers(a, 1), std::vector<std::string> {frame_text({1, 4, 4, 0x12, 0x34, 0x56, 0x78})});
}

// A line that comes while a transaction runs the event loop (a modem's dial
// window) waits for it and is served after it.
TEST_F(RelayServer, OneTransactionAtATime) {
  constexpr int kModemCom = 3;
  orbtest::ModemSim modem;
  modem.map_com(kModemCom);
  ModbusPeer far_meter;
  far_meter.start_tcp(true);
  far_meter.set(1, ModbusPeer::Table::kInput, 0, {11, 22});
  modem.set_meter_port(far_meter.tcp_port());
  plat::sys::clock_set_manual(true);
  plat::sys::clock_set_real_slice(0.1);

  const int a = clients_.connect(port_);
  const int b = clients_.connect(port_);
  orbtest::ui::run_until([&] { return seen_.size() >= 2; });
  const std::string linea_b = "002-09600-00000000000000000000-006-001004000000000001";
  when([&] { return !modem.commands().empty(); }, [&] { clients_.send(b, linea_b, true); });
  clients_.request(a, kModemCom, 9600, 123, {1, 4, 0, 0, 0, 2});
  EXPECT_EQ(answers(a, 1, 30), std::vector<std::string> {frame_text({1, 4, 4, 0, 11, 0, 22})});
  EXPECT_EQ(answers(b, 1), std::vector<std::string> {frame_text({1, 4, 2, 0x12, 0x34})});

  const std::string log = orbtest::read_file(log_path());
  const auto enviado_a = log.find("Se han enviado al CLIENTE 27 DATOS: " + frame_text({1, 4, 4, 0, 11, 0, 22}));
  const auto recibida_b = log.find("Mensaje: " + linea_b);
  ASSERT_NE(enviado_a, std::string::npos) << log;
  ASSERT_NE(recibida_b, std::string::npos) << log;
  EXPECT_LT(enviado_a, recibida_b) << log;
  EXPECT_EQ(modem.commands().back().rfind("ATD", 0), 0U);
}

TEST_F(RelayServer, OnlyAllowedPeersAreServed) {
  // By default every loopback address may.
  const int de_otra = clients_.connect(port_, "127.0.0.2");
  clients_.request(de_otra, 2, 9600, 0, {1, 4, 0, 0, 0, 1});
  EXPECT_EQ(answers(de_otra, 1).size(), 1U);
  clients_.close(de_otra);
  orbtest::ui::run_until([&] { return seen_.size() >= 2; });
  meter_.clear_requests();
  seen_.clear();

  ASSERT_EQ(plat::registry::write_string("SOFTWARE\\ORB41 v 2.1.0\\Servers", "AllowedPeers", "127.0.0.1"),
            plat::registry::kOk);
  const int refused = clients_.connect(port_, "127.0.0.2");
  clients_.request(refused, 2, 9600, 0, {1, 4, 0, 0, 0, 1});
  EXPECT_TRUE(orbtest::ui::run_until([&] { return clients_.answers(refused).closed; }));
  EXPECT_TRUE(clients_.answers(refused).answers.empty());
  EXPECT_TRUE(meter_.requests().empty());
  EXPECT_TRUE(seen_.empty()) << seen_[0].message;
  EXPECT_NE(orbtest::read_file(log_path()).find("Cliente no permitido: 127.0.0.2"), std::string::npos);

  const int allowed = clients_.connect(port_);
  clients_.request(allowed, 2, 9600, 0, {1, 4, 0, 0, 0, 1});
  EXPECT_EQ(answers(allowed, 1).size(), 1U);
}

// A list of any length is honoured: 2,000 characters, its one loopback
// address at the end, written in another form than the peer's.
TEST_F(RelayServer, AnAllowedPeersListOfAnyLengthIsHonoured) {
  std::string lista;
  for (int i = 0; lista.size() < 2000; ++i)
    lista += "10.0." + std::to_string(i / 250) + "." + std::to_string(i % 250) + ", ";
  lista += "::ffff:127.0.0.3";
  ASSERT_GE(lista.size(), 2000U);
  ASSERT_EQ(plat::registry::write_string("SOFTWARE\\ORB41 v 2.1.0\\Servers", "AllowedPeers", lista),
            plat::registry::kOk);

  const int listed = clients_.connect(port_, "127.0.0.3");
  clients_.request(listed, 2, 9600, 0, {1, 4, 0, 0, 0, 1});
  EXPECT_EQ(answers(listed, 1), std::vector<std::string> {frame_text({1, 4, 2, 0x12, 0x34})});

  const int unlisted = clients_.connect(port_, "127.0.0.2");
  clients_.request(unlisted, 2, 9600, 0, {1, 4, 0, 0, 0, 1});
  EXPECT_TRUE(orbtest::ui::run_until([&] { return clients_.answers(unlisted).closed; }));
  EXPECT_TRUE(clients_.answers(unlisted).answers.empty());
  EXPECT_EQ(meter_.requests().size(), 1U);
  EXPECT_NE(orbtest::read_file(log_path()).find("Cliente no permitido: 127.0.0.2"), std::string::npos);
}

// The settings are read once per change of the store, not for each client:
// clients that come while it stays as it is cost no read, and a change
// holds from the next client on.
TEST_F(RelayServer, TheSettingsAreReadOncePerChangeOfTheStore) {
  const std::string clave = "SOFTWARE\\ORB41 v 2.1.0\\Servers";
  ASSERT_EQ(plat::registry::write_string(clave, "AllowedPeers", "127.0.0.1"), plat::registry::kOk);
  // A store changed a moment ago is looked at again on every call until it
  // has settled.
  ASSERT_TRUE(orbtest::ui::run_until([] { return plat::registry::generation() == plat::registry::generation(); }));
  EXPECT_FALSE(Vexa_Par_Permitido("127.0.0.2"));
  const std::uint64_t lecturas = Vexa_Lecturas_Ajustes_Servidores();
  for (int i = 0; i < 10; ++i) {
    const int refused = clients_.connect(port_, "127.0.0.2");
    EXPECT_TRUE(orbtest::ui::run_until([&] { return clients_.answers(refused).closed; })) << i;
  }
  const int listed = clients_.connect(port_);
  clients_.request(listed, 2, 9600, 0, {1, 4, 0, 0, 0, 1});
  EXPECT_EQ(answers(listed, 1).size(), 1U);
  EXPECT_EQ(Vexa_Lecturas_Ajustes_Servidores(), lecturas);

  ASSERT_EQ(plat::registry::write_string(clave, "AllowedPeers", "127.0.0.2"), plat::registry::kOk);
  const int now_listed = clients_.connect(port_, "127.0.0.2");
  clients_.request(now_listed, 2, 9600, 0, {1, 4, 0, 0, 0, 1});
  EXPECT_EQ(answers(now_listed, 1).size(), 1U);
  EXPECT_GT(Vexa_Lecturas_Ajustes_Servidores(), lecturas);
}

// A log whose lines cannot be written (a full disk) is said once on standard
// error, not for each line, and the server serves on.
TEST_F(RelayServer, ALogThatCannotBeWrittenIsSaidOnceAndServingGoesOn) {
  ASSERT_EQ(Vexa_Abrir_Log_Relay("/dev/full"), 0);
  testing::internal::CaptureStderr();
  const int id = clients_.connect(port_);
  for (int i = 0; i < 3; ++i) {
    clients_.request(id, 2, 9600, 0, {1, 4, 0, 0, 0, 1});
    EXPECT_EQ(answers(id, 1), std::vector<std::string> {frame_text({1, 4, 2, 0x12, 0x34})}) << i;
  }
  Vexa_Cerrar_Log_Relay();
  const std::string dicho = testing::internal::GetCapturedStderr();
  const std::size_t dicho_en = dicho.find("relay log: cannot write to /dev/full (No space left on device)");
  EXPECT_NE(dicho_en, std::string::npos) << dicho;
  EXPECT_EQ(dicho.find("relay log:", dicho_en + 1), std::string::npos) << dicho;
}

// A setting the servers cannot use keeps a server from starting, with a
// message that names the setting as the file writes it and says why; a
// server that runs meanwhile takes no peer.
TEST_F(RelayServer, ASettingItCannotUseKeepsItFromStartingAndAdmitsNobody) {
  const std::string clave = "SOFTWARE\\ORB41 v 2.1.0\\Servers";
  const struct {
    const char* nombre;
    std::string texto;  // empty: a dword
    std::string dicho;
  } casos[] = {
      {"AllowedPeers", "127.0.0.1, 127.0.0.300",
       "\"AllowedPeers\"=\"127.0.0.1, 127.0.0.300\"\nThis is no IP address: 127.0.0.300"},
      {"AllowedPeers", "", "\"AllowedPeers\"\nIt must be a text value."},
      {"ListenAddress", "localhost", "\"ListenAddress\"=\"localhost\"\nThis is no IP address: localhost"},
      {"ListenAddress", "127.0.0.1 ::1", "\"ListenAddress\"=\"127.0.0.1 ::1\"\nThis is no IP address: 127.0.0.1 ::1"},
      // Nothing after a NUL, a line end or a blank one cannot see is
      // dropped or hidden: each shows escaped, as does a byte that is no
      // UTF-8, cut where the message has no room.
      {"AllowedPeers", "127.0.0.2\0localhost"s,
       "\"AllowedPeers\"=\"127.0.0.2\\x00localhost\"\nThis is no IP address: 127.0.0.2\\x00localhost"},
      {"ListenAddress", "127.0.0.1\0junk"s,
       "\"ListenAddress\"=\"127.0.0.1\\x00junk\"\nThis is no IP address: 127.0.0.1\\x00junk"},
      {"AllowedPeers", "127.0.0.1\r", "\"AllowedPeers\"=\"127.0.0.1\\x0d\"\nThis is no IP address: 127.0.0.1\\x0d"},
      {"AllowedPeers", "127.0.0.1\u00a0",
       "\"AllowedPeers\"=\"127.0.0.1\\xc2\\xa0\"\nThis is no IP address: 127.0.0.1\\xc2\\xa0"},
      {"AllowedPeers", std::string(100, '\x80'),
       "\"AllowedPeers\"=\"" + repeat("\\x80", 15) + "...\"\nThis is no IP address: " + repeat("\\x80", 15) + "..."},
      // The any-address is no client's.
      {"AllowedPeers", "127.0.0.1, 0.0.0.0",
       "\"AllowedPeers\"=\"127.0.0.1, 0.0.0.0\"\nThis address stands for every address, not for one client: 0.0.0.0"},
      {"AllowedPeers", "::", "\"AllowedPeers\"=\"::\"\nThis address stands for every address, not for one client: ::"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.dicho);
    seen_.clear();
    ASSERT_EQ(c.texto.empty() ? plat::registry::write_dword(clave, c.nombre, 1)
                              : plat::registry::write_string(clave, c.nombre, c.texto),
              plat::registry::kOk);
    EXPECT_EQ(Vexa_Servidor_TCPIP_conectar(0), -1);
    ASSERT_EQ(seen_.size(), 1U);
    EXPECT_EQ(seen_[0].title, "TCP/IP");
    EXPECT_EQ(seen_[0].message, "The server does not start: this setting cannot be used.\n[HKEY_LOCAL_MACHINE\\" +
                                    clave + "]\n" + c.dicho + "\n" + plat::registry::store_path());

    const int id = clients_.connect(port_);
    clients_.request(id, 2, 9600, 0, {1, 4, 0, 0, 0, 1});
    EXPECT_TRUE(orbtest::ui::run_until([&] { return clients_.answers(id).closed; }));
    EXPECT_TRUE(clients_.answers(id).answers.empty());
    ASSERT_EQ(plat::registry::delete_value(clave, c.nombre), plat::registry::kOk);
  }
  EXPECT_TRUE(meter_.requests().empty());
  const int id = clients_.connect(port_);
  clients_.request(id, 2, 9600, 0, {1, 4, 0, 0, 0, 1});
  EXPECT_EQ(answers(id, 1).size(), 1U) << "served again once the settings are mended";
}

TEST_F(RelayServer, APortAlreadyTakenCannotBeRegistered) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a {};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), len), 0);
  ASSERT_EQ(::listen(fd, 1), 0);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  EXPECT_EQ(Vexa_Servidor_TCPIP_conectar(ntohs(a.sin_port)), -1);
  ::close(fd);
  ASSERT_EQ(seen_.size(), 1U);
  EXPECT_EQ(seen_[0].title, "TCP/IP");
  EXPECT_EQ(seen_[0].message, "Error registering the TCP/IP server");
}

// --- Client ------------------------------------------------------------------

// The engine in relay-client mode, its failures in comm.log.
class RelayClient : public RelayProgram {
 protected:
  void SetUp() override {
    RelayProgram::SetUp();
    VEXA_Visualiza_errores_comunicacion = 0;
    VEXA_Loggea_errores_comunicacion = 1;
    server_.start_server();
    Vexa_handle_tcpip = Vexa_Cliente_TCPIP_conectar(server_.port(), "127.0.0.1");
    ASSERT_GT(Vexa_handle_tcpip, 0);
    VEXA_CLIENTE = 1;
    plat::tray::set_image_observer([this](int icon, const std::string& image) {
      if (icon == icono_comunicaciones_barra_tareas) lights_.push_back(image);
    });
  }
  void TearDown() override {
    plat::tray::set_image_observer(nullptr);
    if (Vexa_handle_tcpip > 0) Vexa_Cliente_TCPIP_desconectar(Vexa_handle_tcpip);
    Vexa_handle_tcpip = 0;
    VEXA_CLIENTE = 0;
    VEXA_Loggea_errores_comunicacion = 0;
    RelayProgram::TearDown();
  }

  int request(Vexa_Respuesta& answer, std::string telefono = "", int longitud = 6) {
    std::vector<unsigned char> rq = {1, 4, 0, 0, 0, 2};
    rq.resize(static_cast<std::size_t>(longitud) + 2, 0);
    return Vexa_TransmitirDatos(kCom, rq, longitud, answer, 9600, telefono, 1, 0, "", 0);
  }

  RelayPeer server_;
  std::vector<std::string> lights_;
};

TEST_F(RelayClient, AnAnswerComesBackDecoded) {
  const std::string texto = frame_text({1, 4, 4, 0x12, 0x34, 0x56, 0x78});
  server_.script({RelayPeer::say(texto)});
  Vexa_Respuesta answer {};
  std::string telefono = "0034 600";
  ASSERT_EQ(request(answer, telefono), 0);
  EXPECT_EQ(convierte_mensaje_a_texto(answer.data(), 9), texto);
  EXPECT_EQ(telefono, "0034 600");
  EXPECT_TRUE(rta_del_servidor.empty());
  EXPECT_EQ(lights_, (std::vector<std::string> {"trffc_c.ico", "trffc_b.ico", "trffc_a.ico"}));
  EXPECT_EQ(server_.lines(), std::vector<std::string> {"002-09600-00000000000000000034-006-001004000000000002"});

  const std::string log = log_without_times(log_path());
  EXPECT_TRUE(std::regex_search(log, std::regex("CLIENTE\\. CONECTADO AL SERVIDOR\\. N_CLIENTE = [0-9]+  Hora: T\n\n")))
      << log;
  EXPECT_NE(log.find("CLIENTE: Vexa_TransmitirDatos: 54 002-09600-00000000000000000034-006-001004000000000002  "
                     "Hora: T\n\n"),
            std::string::npos)
      << log;
  EXPECT_TRUE(
      std::regex_search(log, std::regex("CLIENTE [0-9]+\\. Recibidos 27 bytes\\. Datos: " + texto + " Hora: T\n\n")))
      << log;
  Vexa_Cliente_TCPIP_desconectar(Vexa_handle_tcpip);
  Vexa_handle_tcpip = 0;
  EXPECT_TRUE(std::regex_search(log_without_times(log_path()),
                                std::regex("CLIENTE\\. DESONECTADO DEL SERVIDOR\\. N_CLIENTE: [0-9]+  Hora: T\n\n")));
}

TEST_F(RelayClient, AnAnswerSplitOverSegments) {
  const std::string texto = frame_text({1, 4, 4, 0x12, 0x34, 0x56, 0x78});
  server_.script({RelayPeer::say(texto, {2, 10, 20}, 0.05)});
  Vexa_Respuesta answer {};
  ASSERT_EQ(request(answer), 0);
  EXPECT_EQ(convierte_mensaje_a_texto(answer.data(), 9), texto);
}

TEST_F(RelayClient, FailedMalformedAndOverlongAnswersFail) {
  std::string crc_malo = frame_text({1, 4, 4, 0x12, 0x34, 0x56, 0x78});
  crc_malo.back() = crc_malo.back() == '0' ? '1' : '0';
  const std::string casos[] = {
      kFallo,                                         // the server's transaction failed
      "001004x04018052086120171205",                  // not digits
      "001004004018052086120171256",                  // a group over 255
      "001004095" + std::string(291, '1'),            // more than 99 bytes
      frame_text({1, 4, 2, 0x12, 0x34}),              // a read of another size
      frame_text({1, 3, 4, 0x12, 0x34, 0x56, 0x78}),  // another function
      frame_text({1, 0x84, 2, 0, 0}),                 // an exception, padded to its count
      "001001001001001001",                           // a write's form, for a read
      crc_malo,
  };
  for (const auto& texto : casos) {
    SCOPED_TRACE(texto);
    server_.script({RelayPeer::say(texto)});
    orbtest::write_file(dir_.file("comm.log"), "");
    lights_.clear();
    Vexa_Respuesta answer {};
    EXPECT_EQ(request(answer), 1);
    EXPECT_EQ(log().substr(20), "No answer (219600)\n") << log();
    EXPECT_EQ(lights_, (std::vector<std::string> {"trffc_c.ico", "trffc_d.ico", "trffc_a.ico"}));
    EXPECT_TRUE(rta_del_servidor.empty());
  }
  // Each was the answer to its own line.
  EXPECT_EQ(server_.lines().size(), std::size(casos));
}

TEST_F(RelayClient, ARequestTheLineCannotCarryIsNotSent) {
  Vexa_Respuesta answer {};
  EXPECT_EQ(request(answer, "", 89), 1);
  EXPECT_EQ(request(answer, "99999999999"), 1);
  EXPECT_TRUE(server_.lines().empty());
}

TEST_F(RelayClient, SilenceFailsAtTheBound) {
  server_.script({RelayPeer::silence()});
  plat::sys::clock_set_manual(true);
  bool waiting_before_the_bound = false;
  in_order({{[] { return recibida_respuesta_de_servidor == -1; }, [] { plat::sys::clock_advance(329); }},
            {[] { return true; },
             [&] {
               waiting_before_the_bound = recibida_respuesta_de_servidor == -1;
               plat::sys::clock_advance(2);
             }}});
  Vexa_Respuesta answer {};
  EXPECT_EQ(request(answer), 1);
  EXPECT_TRUE(waiting_before_the_bound);
  EXPECT_EQ(log().substr(20), "No answer (219600)\n");

  // The bound is a setting.
  ASSERT_EQ(Vexa_GEN_Escribir_int_REG("Relay", "AnswerTimeout", 20), 0);
  EXPECT_DOUBLE_EQ(Vexa_Espera_Respuesta_Relay(), 20.0);
}

// A server that answers after the wait has run out: its answer reaches a
// conversation the client has ended, never a later request. Each answer
// names its request by its register, so a wrong one would show.
TEST_F(RelayClient, AnAnswerAfterTheWaitRanOutIsNeverTakenForTheNext) {
  ASSERT_EQ(Vexa_GEN_Escribir_int_REG("Relay", "AnswerTimeout", 1), 0);
  auto answer_for = [](unsigned char reg) { return frame_text({1, 4, 2, 0, reg}); };
  std::vector<RelayPeer::Reply> late;
  for (unsigned char reg = 0; reg < 4; ++reg) {
    late.push_back(RelayPeer::say(answer_for(reg)));
    late.back().delay_s = 1.5;
  }
  server_.script(late);
  auto read = [&](unsigned char reg) {
    std::vector<unsigned char> rq = {1, 4, 0, reg, 0, 1, 0, 0};
    Vexa_Respuesta answer {};
    std::string telefono;
    const int r = Vexa_TransmitirDatos(kCom, rq, 6, answer, 9600, telefono, 0, 0, "", 0);
    if (r == 0) {
      EXPECT_EQ(answer[4], reg) << "another request's answer";
    }
    return r;
  };
  for (unsigned char reg = 0; reg < 4; ++reg) EXPECT_EQ(read(reg), 1) << static_cast<int>(reg);
  // A new conversation after each wait that ran out, and on it the next
  // request gets its own answer.
  EXPECT_GT(Vexa_handle_tcpip, 0);
  server_.script({RelayPeer::say(answer_for(9))});
  EXPECT_EQ(read(9), 0);
}

TEST_F(RelayClient, TheServerLeavingFailsTheRequestAndEndsEveryLoop) {
  server_.script({RelayPeer::hang_up()});
  int result = -1;
  int inner = -1;
  orbtest::ui::post([&] {
    orbtest::ui::post([&] {
      Vexa_Respuesta answer {};
      result = request(answer);
    });
    inner = ui::run_user_interface();
  });
  keep_answering_popups();
  const int outer = ui::run_user_interface();
  EXPECT_EQ(result, 1);
  EXPECT_EQ(inner, 0);
  EXPECT_EQ(outer, 0);
  ASSERT_EQ(seen_.size(), 1U);
  EXPECT_EQ(seen_[0].title, "TCP/IP");
  EXPECT_EQ(seen_[0].message, "TCP/IP server disconnected");
  EXPECT_TRUE(ui::popup_stack().empty());
  EXPECT_EQ(Vexa_handle_tcpip, 0);
}

TEST_F(RelayClient, ConnectFailureTellsWhy) {
  int port = 0;
  ASSERT_EQ(plat::tcp::register_server(0, nullptr, nullptr, "127.0.0.1", &port), plat::tcp::kOk);
  plat::tcp::unregister_server(port);
  keep_answering_popups();
  EXPECT_EQ(Vexa_Cliente_TCPIP_conectar(port, "127.0.0.1"), -1);
  ASSERT_EQ(seen_.size(), 2U);
  EXPECT_EQ(seen_[0].title, "TCP/IP");
  EXPECT_EQ(seen_[0].message, "Error connecting to the TCP/IP server");
  EXPECT_EQ(seen_[1].title, "Error: ");
  EXPECT_NE(seen_[1].message.find("Unable to connect"), std::string::npos) << seen_[1].message;
  EXPECT_NE(orbtest::read_file(log_path()).find("CLIENTE. NO SE HA PODIDO CONECTAR AL SERVIDOR. ERROR: Unable"),
            std::string::npos);
}

}  // namespace
