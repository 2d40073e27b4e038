// ORB41's TCP services: the meter reader over a TCP conversation (the
// simulated ORB41 on RTU-over-TCP, the scripted meter for the faults), the
// answer server against Python clients, and a whole relay: the engine in
// relay-client mode, tools/orb_relay_server in its own process, the
// simulated ORB41 on a pseudo-terminal behind it.
#include "orb41/servidor_tcp.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <string>
#include <vector>

#include "drivers/orb41_medidas.h"
#include "platform/registry.h"
#include "platform/sys.h"
#include "platform/tcp.h"
#include "platform/ui/ui.h"
#include "tests/support/child_process.h"
#include "tests/support/proc_status.h"
#include "tests/support/pty_pair.h"
#include "tests/support/relay_peer.h"
#include "tests/support/scripted_meter.h"
#include "tests/support/simulated_orb41.h"
#include "tests/support/ui_driver.h"
#include "tests/support/vexa_program.h"
#include "vexa/programa.h"
#include "vexa/relay.h"

namespace {

using orbtest::ScriptedMeter;
using Answer = ScriptedMeter::Answer;
namespace tcp = plat::tcp;

struct Pedido {
  int address;
  int count;
  bool operator==(const Pedido&) const = default;
};

// The reads the reader makes after the base, at map addresses.
const std::vector<Pedido> kBloques = {{210, 1}, {316, 2}, {202, 1}, {300, 4}, {226, 2},
                                      {2, 28},  {60, 2},  {66, 1},  {180, 4}};

class Orb41TcpReader : public orbtest::VexaProgram {
 protected:
  int connect(int port) {
    const int conv = tcp::connect("127.0.0.1", port, nullptr, nullptr, 5000);
    EXPECT_GT(conv, 0);
    return conv;
  }
};

TEST_F(Orb41TcpReader, TenRequestsWithoutABaseNineWithOne) {
  orbtest::SimulatedOrb41 meter;
  meter.start_tcp();
  const int conv = connect(meter.tcp_port());
  for (const int base : {0, 1000}) {
    SCOPED_TRACE(base);
    meter.set({{"BASE", base}});
    meter.clear_requests();
    EXPECT_EQ(leer_datos_orb41_por_tcp(conv, 1, 0, 0, 0, -1), 0);
    std::vector<Pedido> esperado = {{0, 1}};
    for (const auto& b : kBloques) esperado.push_back({b.address + base, b.count});
    std::vector<Pedido> hechos;
    for (const auto& r : meter.requests()) {
      EXPECT_EQ(r.function, 4);
      hechos.push_back({r.address, r.count});
    }
    EXPECT_EQ(hechos, esperado);

    meter.clear_requests();
    EXPECT_EQ(leer_datos_orb41_por_tcp(conv, 1, 0, 0, 0, base), 0);
    EXPECT_EQ(meter.requests().size(), 9U);
    EXPECT_EQ(meter.requests().front().address, 210 + base);
  }
  tcp::disconnect(conv);
}

TEST_F(Orb41TcpReader, SignFlagsComeFromTheBlockAt180) {
  orbtest::SimulatedOrb41 meter;
  meter.start_tcp();
  const int conv = connect(meter.tcp_port());
  const struct {
    std::uint16_t first_high, second_high;
    int flag1, flag2;
  } casos[] = {{0xFF12, 0x0012, 1, 0},
               {0x0012, 0xFFFF, 0, 1},
               {0xFF00, 0xFF00, 1, 1},
               {0x0000, 0x0000, 0, 0},
               {0xFE00, 0x7F00, 0, 0}};
  for (const auto& c : casos) {
    meter.raw(180, {c.first_high, 0x3456, c.second_high, 0x3456});
    valor_negativo_1 = valor_negativo_2 = -1;
    ASSERT_EQ(leer_datos_orb41_por_tcp(conv, 1, 0, 0, 0, 0), 0);
    EXPECT_EQ(valor_negativo_1, c.flag1) << std::hex << c.first_high;
    EXPECT_EQ(valor_negativo_2, c.flag2) << std::hex << c.second_high;
  }
  tcp::disconnect(conv);
}

TEST_F(Orb41TcpReader, AnswersMustComeWholeAndRight) {
  plat::sys::set_io_time_scale(0.05);
  const struct {
    const char* what;
    ScriptedMeter::Reply reply;
    int result;
  } casos[] = {
      {"split", {Answer::kGood, 0, 4, 0.1, 0}, 0},
      // a byte every 2 ms: the longest answer (61 bytes) well inside the
      // time-out (0.5 s at this scale)
      {"trickled", {Answer::kGood, 0, 0, 0, 0.002}, 0},
      {"short", {Answer::kShort, 0, 0, 0, 0}, -1},
      {"bad CRC", {Answer::kBadCrc, 0, 0, 0, 0}, -1},
      {"exception", {Answer::kException, 0, 0, 0, 0}, -1},
      {"silent", {Answer::kSilent, 0, 0, 0, 0}, -1},
      {"header only", {Answer::kHeaderOnly, 0, 0, 0, 0}, -1},
      {"other function", {Answer::kOtherFunction, 0, 0, 0, 0}, -1},
      {"extra register", {Answer::kExtraRegister, 0, 0, 0, 0}, -1},
      {"garbage", {Answer::kGarbage, 0, 0, 0, 0}, -1},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.what);
    // The fault on the first block; every other answer good.
    ScriptedMeter meter(ScriptedMeter::Tcp {}, std::vector<ScriptedMeter::Reply>(c.result == 0 ? 9 : 1, c.reply));
    const int conv = connect(meter.port());
    EXPECT_EQ(leer_datos_orb41_por_tcp(conv, 1, 0, 0, 0, 0), c.result);
    EXPECT_EQ(meter.requests().size(), c.result == 0 ? 9U : 1U);
    tcp::disconnect(conv);
  }
}

// --- Answer server -------------------------------------------------------------

class Orb41AnswerServer : public orbtest::VexaProgram {
 protected:
  void SetUp() override {
    VexaProgram::SetUp();
    ASSERT_EQ(ORB41_Registrar_Servidor_Respuestas(0, &port_), 0);
    clients_.start_client();
  }
  void TearDown() override {
    ORB41_Quitar_Servidor_Respuestas(port_);
    VexaProgram::TearDown();
  }
  bool closed(int id) {
    return orbtest::ui::run_until([&] { return clients_.answers(id).closed; }, 5);
  }
  // Runs the program a moment and tells whether the conversation stayed.
  bool stays(int id) {
    orbtest::ui::run_until([] { return false; }, 0.3);
    return !clients_.answers(id).closed;
  }

  int port_ = 0;
  orbtest::RelayPeer clients_;
};

TEST_F(Orb41AnswerServer, OneClientAtATime) {
  const int first = clients_.connect(port_);
  ASSERT_TRUE(orbtest::ui::run_until([] { return cliente_conectado != 0; }));
  const int served = cliente_conectado;
  EXPECT_EQ(direccion_cliente, "127.0.0.1");
  EXPECT_EQ(nombre_cliente, "127.0.0.1");

  const int second = clients_.connect(port_);
  EXPECT_TRUE(closed(second));
  EXPECT_TRUE(stays(first));
  EXPECT_EQ(cliente_conectado, served);

  // What the client sends is read and nothing is answered.
  clients_.send(first, "0123456ORB41,0123456789171", false);
  EXPECT_TRUE(stays(first));
  EXPECT_TRUE(clients_.answers(first).rest.empty());
  EXPECT_EQ(tcp::bytes_available(served), 0);

  clients_.close(first);
  ASSERT_TRUE(orbtest::ui::run_until([] { return cliente_conectado == 0; }));
  const int third = clients_.connect(port_, "127.0.0.2");
  ASSERT_TRUE(orbtest::ui::run_until([] { return cliente_conectado != 0; }));
  EXPECT_TRUE(stays(third));
  EXPECT_EQ(direccion_cliente, "127.0.0.2");
  EXPECT_EQ(error_tcp, 0);
}

// The served client that leaves and comes back at once, also after
// stopping its sending side or after much it sent, is taken again: its
// departure is handled before the new arrival.
TEST_F(Orb41AnswerServer, AClientThatComesBackAtOnceIsServed) {
  struct Caso {
    const char* nombre;
    bool mitad;       // only its sending side closed
    long long antes;  // bytes it sends before it goes
  };
  // More than the server takes in one turn, and what the system passes on
  // before the close at once.
  const Caso casos[] = {
      {"closed", false, 0}, {"stopped sending after a message", true, 26}, {"closed after 32 kB", false, 32LL * 1024}};
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    int id = clients_.connect(port_);
    for (int i = 0; i < 20; ++i) {
      ASSERT_TRUE(orbtest::ui::run_until([] { return cliente_conectado != 0; })) << i;
      const int servido = cliente_conectado;
      if (c.antes > 0) {
        clients_.flood(id, c.antes);
        ASSERT_TRUE(orbtest::ui::run_until([&] { return !clients_.flooded(id).running; }));
      }
      id = clients_.reconnect(id, port_, c.mitad);
      ASSERT_TRUE(orbtest::ui::run_until([&] { return cliente_conectado != 0 && cliente_conectado != servido; })) << i;
      EXPECT_FALSE(clients_.answers(id).closed) << i;
    }
    EXPECT_TRUE(stays(id));
    clients_.close(id);
    ASSERT_TRUE(orbtest::ui::run_until([] { return cliente_conectado == 0; }));
  }
  EXPECT_EQ(error_tcp, 0);
}

TEST_F(Orb41AnswerServer, OnlyAllowedPeers) {
  ASSERT_EQ(plat::registry::write_string("SOFTWARE\\ORB41 v 2.1.0\\Servers", "AllowedPeers", "127.0.0.1"),
            plat::registry::kOk);
  const int refused = clients_.connect(port_, "127.0.0.2");
  EXPECT_TRUE(closed(refused));
  EXPECT_EQ(cliente_conectado, 0);
  const int allowed = clients_.connect(port_);
  EXPECT_TRUE(stays(allowed));
  EXPECT_NE(cliente_conectado, 0);
}

// A peers' list it cannot use, or an address this machine has not (one kept
// for documentation), keeps a second server from starting: its window says
// which setting, and why.
TEST_F(Orb41AnswerServer, ASettingItCannotUseKeepsItFromStarting) {
  const struct {
    const char* nombre;
    const char* valor;
    std::string por_que;
  } casos[] = {
      {"AllowedPeers", "127.0.0.1; nadie", "nadie\n"},
      {"ListenAddress", "192.0.2.1", " 192.0.2.1 (Cannot assign requested address)\n"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    ASSERT_EQ(plat::registry::write_string("SOFTWARE\\ORB41 v 2.1.0\\Servers", c.nombre, c.valor), plat::registry::kOk);
    std::string message;
    when_popup([](int) { return true; },
               [&](int popup) {
                 message = orbtest::ui::popup_message(popup);
                 orbtest::ui::click(popup, orbtest::ui::find_control(popup, "OK"));
               });
    int otro = 0;
    EXPECT_EQ(ORB41_Registrar_Servidor_Respuestas(0, &otro), -1);
    EXPECT_NE(message.find("[HKEY_LOCAL_MACHINE\\SOFTWARE\\ORB41 v 2.1.0\\Servers]\n\"" + std::string(c.nombre) +
                           "\"=\"" + c.valor + "\"\n"),
              std::string::npos)
        << message;
    EXPECT_NE(message.find(c.por_que + plat::registry::store_path()), std::string::npos) << message;
    ASSERT_EQ(plat::registry::delete_value("SOFTWARE\\ORB41 v 2.1.0\\Servers", c.nombre), plat::registry::kOk);
  }
}

TEST_F(Orb41AnswerServer, ErrorsAreShownWithBothTexts) {
  // A second server on the same port cannot be registered.
  std::string title;
  std::string message;
  when_popup([](int) { return true; },
             [&](int popup) {
               title = orbtest::ui::popup_title(popup);
               message = orbtest::ui::popup_message(popup);
               orbtest::ui::click(popup, orbtest::ui::find_control(popup, "OK"));
             });
  EXPECT_EQ(ORB41_Registrar_Servidor_Respuestas(port_), -1);
  EXPECT_LT(error_tcp, 0);
  EXPECT_EQ(title, "Error");
  EXPECT_EQ(message.rfind("TCP library error message: " + tcp::error_text(error_tcp) + "\nSystem error message: ", 0),
            0U)
      << message;
  EXPECT_EQ(control_sin_accion(1, 2, 3, nullptr, 4, 5), 0);
}

// What the served client sends is read as it comes, also what is already
// there when nothing more comes, and only a little of it is kept: a
// gigabyte leaves the program about as large as it was.
TEST_F(Orb41AnswerServer, HalfAGigabyteIsReadAsItComesAndKeptSmall) {
  const int first = clients_.connect(port_);
  ASSERT_TRUE(orbtest::ui::run_until([] { return cliente_conectado != 0; }));
  const int served = cliente_conectado;
  // The peak from here on, as the system counts it.
  orbtest::reset_peak("self");
  const long antes = orbtest::status_kb("self", "VmRSS");
  // Well past what the server may grow by, sanitized or not.
  constexpr long long kFlood = 1LL << 29;
  clients_.flood(first, kFlood);
  // The client is asked now and then: the program reads meanwhile.
  QElapsedTimer asked;
  asked.start();
  const auto sent = [&] {
    if (asked.elapsed() < 100) return false;
    asked.restart();
    return !clients_.flooded(first).running;
  };
  ASSERT_TRUE(orbtest::ui::run_until(sent, 120));
  EXPECT_EQ(clients_.flooded(first).done, kFlood);
  EXPECT_TRUE(orbtest::ui::run_until([&] { return tcp::bytes_available(served) == 0; }));
  const long pico = orbtest::status_kb("self", "VmHWM");
  // It grew by all it was sent before.
  EXPECT_LT(pico - antes, orbtest::kFloodGrowthKb) << pico << " kB at the peak, " << antes << " kB before";

  const int second = clients_.connect(port_);
  EXPECT_TRUE(closed(second));
  EXPECT_EQ(cliente_conectado, served);
}

// --- A whole relay ---------------------------------------------------------------

class Orb41Relay : public orbtest::VexaProgram {
 protected:
  void TearDown() override {
    if (Vexa_handle_tcpip > 0) Vexa_Cliente_TCPIP_desconectar(Vexa_handle_tcpip);
    Vexa_handle_tcpip = 0;
    VEXA_CLIENTE = 0;
    VexaProgram::TearDown();
  }
};

TEST_F(Orb41Relay, ReadersGetTheMetersValuesThroughAnotherProcesssLine) {
  orbtest::PtyPair pair;
  pair.map_com(1);
  orbtest::SimulatedOrb41 meter;
  meter.start_serial(pair.peer_end());
  meter.set({{"PT_PRI", 400}, {"PT_SEC", 100}, {"V1", 231.5}});

  orbtest::ChildProcess server;
  server.start({ORB_RELAY_SERVER, "0"}, true);
  std::string ready;
  ASSERT_TRUE(server.read_line(ready, 20)) << "no READY line";
  ASSERT_EQ(ready.rfind("READY ", 0), 0U) << ready;
  const int port = std::stoi(ready.substr(6));

  Vexa_handle_tcpip = Vexa_Cliente_TCPIP_conectar(port, "127.0.0.1");
  ASSERT_GT(Vexa_handle_tcpip, 0);
  VEXA_CLIENTE = 1;
  std::string telefono;
  float pt = 0;
  ASSERT_EQ(Vexa_ORB41_Leer_PT(1, 1, pt, 9600, telefono, 0, 1, "", 0), 0);
  EXPECT_FLOAT_EQ(pt, 4.0F);
  ORB41_Datos_Fase fase {};
  ASSERT_EQ(Vexa_ORB41_Leer_Valores_Fase(1, 1, fase, 9600, telefono, -1, 1, 0, "", 0), 0);
  EXPECT_NEAR(fase[ORB41_SLOT_TENSION], 231.5, 0.1);
  // The request reached the meter on the server's line.
  EXPECT_FALSE(meter.requests().empty());
}

}  // namespace
