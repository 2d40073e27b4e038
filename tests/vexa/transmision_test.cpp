#include "vexa/transmision.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/registry.h"
#include "platform/serial.h"
#include "platform/sys.h"
#include "platform/tcp.h"
#include "platform/ui/tray.h"
#include "tests/support/modbus_peer.h"
#include "tests/support/pty_pair.h"
#include "tests/support/scripted_meter.h"
#include "tests/support/temp_dir.h"
#include "tests/support/vexa_program.h"
#include "vexa/mensajes.h"
#include "vexa/programa.h"
#include "vexa/textos.h"

namespace {

using orbtest::ModbusPeer;
using orbtest::ScriptedMeter;
using Answer = ScriptedMeter::Answer;

constexpr int kCom = 2;

// The program with logging on and the window off, so that failures end up in
// comm.log and nothing waits for the user.
class Engine : public orbtest::VexaProgram {
 protected:
  void SetUp() override {
    VexaProgram::SetUp();
    VEXA_Visualiza_errores_comunicacion = 0;
    VEXA_Loggea_errores_comunicacion = 1;
    // Silent peers need not be waited for in full; a fifth of the time-outs
    // still leaves a busy machine time to answer.
    plat::sys::set_io_time_scale(0.2);
    plat::tray::set_image_observer([this](int icon, const std::string& image) {
      if (icon == icono_comunicaciones_barra_tareas) lights_.push_back(image);
    });
  }
  void TearDown() override {
    plat::tray::set_image_observer(nullptr);
    VEXA_Loggea_errores_comunicacion = 0;
    VexaProgram::TearDown();
  }

  // Function 4, `count` registers from `address`, with room for the CRC.
  static std::array<unsigned char, 8> read_request(int unit, int address, int count) {
    return {static_cast<unsigned char>(unit),
            0x04,
            static_cast<unsigned char>(address >> 8),
            static_cast<unsigned char>(address & 0xFF),
            0,
            static_cast<unsigned char>(count),
            0,
            0};
  }

  int serial_read(std::array<unsigned char, 8>& rq, Vexa_Respuesta& answer, std::string telefono = "",
                  int velocidad = 9600) {
    return Vexa_TransmitirDatos(kCom, rq, 6, answer, velocidad, telefono, 1, 0, "", 0);
  }

  std::vector<std::string> lights_;
};

TEST(Crc, ModbusCrcIsAppendedLowByteFirst) {
  std::array<unsigned char, 8> a = {0x01, 0x04, 0x00, 0x00, 0x00, 0x01, 0, 0};
  Vexa_CalculoCRC(a, 6);
  EXPECT_EQ(a[6], 0x31);
  EXPECT_EQ(a[7], 0xCA);
  std::array<unsigned char, 8> b = {0x01, 0x04, 0x00, 0x00, 0x00, 0x02, 0, 0};
  Vexa_CalculoCRC_Tipo_3(b, 6);
  EXPECT_EQ(b[6], 0x71);
  EXPECT_EQ(b[7], 0xCB);
  // No room for the CRC: nothing is written past the buffer.
  std::array<unsigned char, 6> c = {1, 4, 0, 0, 0, 1};
  Vexa_CalculoCRC(c, 6);
  EXPECT_EQ(c[5], 1);
}

// The CRC by table against the CRC as the standard defines it, bit by bit:
// every byte value alone, and frames of every length an RTU frame may have.
TEST(Crc, TheTableGivesWhatTheBitwiseFormGives) {
  const auto bit_a_bit = [](const std::vector<unsigned char>& d) {
    std::uint16_t crc = 0xFFFF;
    for (const unsigned char c : d) {
      crc ^= c;
      for (int b = 0; b < 8; ++b) crc = (crc & 1) != 0 ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001) : crc >> 1;
    }
    return crc;
  };
  for (int v = 0; v < 256; ++v) {
    const std::vector<unsigned char> d = {static_cast<unsigned char>(v)};
    EXPECT_EQ(Vexa_CRC16(d.data(), 1), bit_a_bit(d)) << v;
  }
  std::mt19937 rng(5401);
  for (int vez = 0; vez < 2000; ++vez) {
    std::vector<unsigned char> d(rng() % 257);
    for (auto& c : d) c = static_cast<unsigned char>(rng());
    ASSERT_EQ(Vexa_CRC16(d.data(), static_cast<int>(d.size())), bit_a_bit(d)) << vez;
  }
  // A frame with its CRC behind it sums to zero.
  std::array<unsigned char, 8> a = {0x11, 0x03, 0x00, 0x6B, 0x00, 0x03, 0, 0};
  Vexa_CalculoCRC(a, 6);
  EXPECT_EQ(Vexa_CRC16(a.data(), 8), 0);
}

TEST(Crc, WordSwap) {
  unsigned char v[4] = {0x3F, 0x80, 0x00, 0x00};
  Vexa_CambioModbusJbus(v);
  EXPECT_EQ(v[0], 0x00);
  EXPECT_EQ(v[2], 0x3F);
  EXPECT_EQ(v[3], 0x80);
  // The 32 bits of two registers, in either word order.
  const unsigned char b[4] = {0x12, 0x34, 0xAB, 0xCD};
  EXPECT_EQ(Vexa_Leer_BE32(b), 0x1234ABCDU);
  EXPECT_EQ(Vexa_Leer_BE32(b, true), 0xABCD1234U);
  EXPECT_EQ(Vexa_Float_De_Bytes(v, 1), 1.0F);
}

TEST(TiempoEspera, SerialTimeOutByRateAndExtras) {
  NOMBRE_PROGRAMA = "ORB41 v 2.1.0";
  Vexa_Reiniciar_Extra_GSM();
  ASSERT_EQ(plat::registry::write_dword("SOFTWARE\\ORB41 v 2.1.0\\GSM", "Extra_timeout", 3), plat::registry::kOk);
  const struct {
    int velocidad;
    const char* telefono;
    int puerto;
    int extra;
    double segundos;
  } casos[] = {
      {19200, "", 1, 0, 0.5},
      {9600, "", 1, 0, 1.0},
      {4800, "", 3, 0, 1.5},
      {2400, "", 1, 0, 2.5},
      {1200, "", 1, 0, 3.5},
      {600, "", 1, 0, 4.5},
      {300, "", 1, 0, 5.5},
      {14400, "", 1, 0, 5.5},
      {9600, "", 1, 1, 3.0},
      {9600, "912345678", 1, 0, 2.0},
      {9600, " 91", 1, 0, 2.0},
      {9600, "", 4, 0, 6.0},
      // A mobile number: 2.0 s plus the registry's 3, read once per run.
      {9600, "612345678", 5, 0, 11.0},
  };
  for (const auto& c : casos) {
    EXPECT_DOUBLE_EQ(Vexa_Tiempo_Espera_Serie(c.velocidad, c.telefono, c.puerto, c.extra), c.segundos)
        << c.velocidad << " '" << c.telefono << "' COM" << c.puerto;
  }
  ASSERT_EQ(plat::registry::write_dword("SOFTWARE\\ORB41 v 2.1.0\\GSM", "Extra_timeout", 60), plat::registry::kOk);
  EXPECT_DOUBLE_EQ(Vexa_Tiempo_Espera_Serie(9600, "6", 1, 0), 6.0);
}

TEST_F(Engine, ReadOverTheSerialLine) {
  orbtest::PtyPair pair;
  pair.map_com(kCom);
  ModbusPeer meter;
  meter.start_serial(pair.peer_end());
  meter.set(7, ModbusPeer::Table::kInput, 0x0100, {0x1234, 0xABCD});

  auto rq = read_request(7, 0x0100, 2);
  Vexa_Respuesta answer {};
  ASSERT_EQ(serial_read(rq, answer), 0);
  // The CRC went out low byte first, right behind the request.
  const std::uint16_t crc = ScriptedMeter::crc16(rq.data(), 6);
  EXPECT_EQ(rq[6], crc & 0xFF);
  EXPECT_EQ(rq[7], crc >> 8);
  const std::vector<unsigned char> expected = {7, 4, 4, 0x12, 0x34, 0xAB, 0xCD};
  EXPECT_EQ(std::vector<unsigned char>(answer.begin(), answer.begin() + 7), expected);

  const auto served = meter.requests();
  ASSERT_EQ(served.size(), 1u);
  EXPECT_EQ(served[0].function, 4);
  EXPECT_EQ(served[0].address, 0x0100);
  EXPECT_EQ(served[0].count, 2);
  EXPECT_FALSE(plat::serial::is_open(kCom));  // a direct line lives for one request
  EXPECT_EQ(lights_, (std::vector<std::string> {"trffc_c.ico", "trffc_c.ico", "trffc_b.ico", "trffc_a.ico"}));
  EXPECT_EQ(log(), "");
}

TEST_F(Engine, WriteAnswerIsAllOnes) {
  orbtest::PtyPair pair;
  pair.map_com(kCom);
  ModbusPeer meter;
  meter.start_serial(pair.peer_end());
  meter.set(1, ModbusPeer::Table::kHolding, 208, {4});

  std::array<unsigned char, 11> rq = {1, 0x10, 0, 208, 0, 1, 2, 0, 5, 0, 0};
  Vexa_Respuesta answer {};
  std::string telefono;
  ASSERT_EQ(Vexa_TransmitirDatos(kCom, rq, 9, answer, 19200, telefono, 1, 0, "", 0), 0);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(answer[static_cast<std::size_t>(i)], 1) << i;
  EXPECT_EQ(meter.get(1, ModbusPeer::Table::kHolding, 208, 1), std::vector<std::uint16_t> {5});
}

TEST_F(Engine, FloatRegistersInEitherWordOrder) {
  orbtest::PtyPair pair;
  pair.map_com(kCom);
  ModbusPeer meter;
  meter.start_serial(pair.peer_end());
  meter.set(1, ModbusPeer::Table::kHolding, 87, {0, 0});
  meter.set(1, ModbusPeer::Table::kInput, 87, {0, 0});

  std::string telefono;
  ASSERT_EQ(Vexa_Escribir_Float(kCom, 1, 9600, telefono, 0, 87, 1.0f, 0, "", 0), 0);
  EXPECT_EQ(meter.get(1, ModbusPeer::Table::kHolding, 87, 2), (std::vector<std::uint16_t> {0x3F80, 0x0000}));
  ASSERT_EQ(Vexa_Escribir_Float(kCom, 1, 9600, telefono, 0, 87, 1.0f, 1, "", 0), 0);
  EXPECT_EQ(meter.get(1, ModbusPeer::Table::kHolding, 87, 2), (std::vector<std::uint16_t> {0x0000, 0x3F80}));

  meter.set(1, ModbusPeer::Table::kInput, 87, {0x4048, 0xF5C3});  // 3.14
  float valor = 0;
  ASSERT_EQ(Vexa_Leer_Float(kCom, 1, 9600, telefono, 0, 87, valor, 0, "", 0), 0);
  EXPECT_FLOAT_EQ(valor, 3.14f);
  meter.set(1, ModbusPeer::Table::kInput, 87, {0xF5C3, 0x4048});
  ASSERT_EQ(Vexa_Leer_Float(kCom, 1, 9600, telefono, 0, 87, valor, 1, "", 0), 0);
  EXPECT_FLOAT_EQ(valor, 3.14f);
}

// Each kind of failure is retried once; with one of each the request still
// succeeds, sent four times.
TEST_F(Engine, OneFailureOfEachKindStillSucceeds) {
  orbtest::PtyPair pair;
  pair.map_com(kCom);
  ScriptedMeter meter(pair.peer_end(), {Answer::kSilent, Answer::kShort, Answer::kBadCrc, Answer::kGood});
  auto rq = read_request(1, 0, 2);
  Vexa_Respuesta answer {};
  ASSERT_EQ(serial_read(rq, answer), 0);
  EXPECT_EQ(meter.requests().size(), 4u);
  EXPECT_EQ(answer[3], 0x01);
  EXPECT_EQ(lights_.back(), "trffc_a.ico");
  EXPECT_EQ(std::count(lights_.begin(), lights_.end(), "trffc_d.ico"), 3);
}

// What the meter sends back, and how the request ends.
TEST_F(Engine, BadAnswersFailWithTheirMessage) {
  const struct {
    const char* caso;
    std::vector<Answer> script;
    std::size_t sends;
    const char* text;
  } casos[] = {
      {"silent", {Answer::kSilent, Answer::kSilent}, 2, "No answer"},
      {"header only", {Answer::kHeaderOnly, Answer::kHeaderOnly}, 2, "No answer"},
      {"short", {Answer::kShort, Answer::kShort}, 2, "No answer"},
      {"bad CRC", {Answer::kBadCrc, Answer::kBadCrc}, 2, "CRC error"},
      {"exception", {Answer::kException, Answer::kException}, 2, "No answer"},
      {"other function", {Answer::kOtherFunction, Answer::kOtherFunction}, 2, "No answer"},
      {"garbage", {Answer::kGarbage, Answer::kGarbage}, 2, "No answer"},
      {"oversized", {Answer::kOversized, Answer::kOversized}, 2, "No answer"},
      // a good frame, but not the answer to this request
      {"one register more", {Answer::kExtraRegister, Answer::kExtraRegister}, 2, "No answer"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    orbtest::write_file(dir_.file("comm.log"), "");
    orbtest::PtyPair pair;
    pair.map_com(kCom);
    ScriptedMeter meter(pair.peer_end(), c.script);
    auto rq = read_request(9, 0, 2);
    Vexa_Respuesta answer {};
    lights_.clear();
    EXPECT_EQ(serial_read(rq, answer, "", 9600), 1);
    EXPECT_EQ(meter.requests().size(), c.sends);
    // date, time, cause, then the port, unit, speed and number run together
    const std::string line = log();
    EXPECT_NE(line.find(std::string(" ") + c.text + " (299600)\n"), std::string::npos) << line;
    EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1);
    EXPECT_EQ(lights_.back(), "trffc_a.ico");
    EXPECT_FALSE(plat::serial::is_open(kCom));
  }
}

// The answer time-out at 19200 baud on this fixture's time scale.
constexpr double kTimeOut19200 = 0.5 * 0.2;
// Answers late by half the time-out, on a time scale at which they still
// come a quarter of a second of real time before the send's listening ends:
// one that a loaded machine delays past it would leave the line in doubt,
// and the calls after it could fail.
constexpr double kLateScale = 0.4;
constexpr double kLate19200 = 1.5 * 0.5 * kLateScale;

// A meter that answers after the time-out: the engine has given up on the
// send the answer belongs to. Whatever it does then, a read returns its own
// register or fails; it never returns another request's.
TEST_F(Engine, AnswersAfterTheTimeOutAreNeverTakenForAnotherRequests) {
  plat::sys::set_io_time_scale(kLateScale);
  orbtest::PtyPair pair;
  pair.map_com(kCom);
  ModbusPeer meter;
  meter.start_serial(pair.peer_end(), 19200);
  for (int i = 0; i < 8; ++i)
    meter.set(1, ModbusPeer::Table::kInput, 0x10 * i, {static_cast<std::uint16_t>(0x1000 + i)});
  std::string telefono;
  auto read = [&](int i, Vexa_Respuesta& answer) {
    auto rq = read_request(1, 0x10 * i, 1);
    return Vexa_TransmitirDatos(kCom, rq, 6, answer, 19200, telefono, 0, 0, "", 0);
  };
  meter.set_answer_delay(kLate19200);
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 8; ++i) {
      Vexa_Respuesta answer {};
      if (read(i, answer) == 0) {
        EXPECT_EQ(answer[3] << 8 | answer[4], 0x1000 + i) << i;
      }
    }
  }
  // On time again: every read gets its own answer, none is left over from
  // the late ones.
  meter.set_answer_delay(0);
  for (int i = 0; i < 8; ++i) {
    Vexa_Respuesta answer {};
    ASSERT_EQ(read(i, answer), 0) << i;
    EXPECT_EQ(answer[3] << 8 | answer[4], 0x1000 + i) << i;
  }
}

// Late once, within the listening a send allows beyond its time-out: the
// late answer is the request's own, and the next request gets its own.
TEST_F(Engine, AnAnswerLateOnceIsTakenWithinTheListening) {
  plat::sys::set_io_time_scale(kLateScale);
  orbtest::PtyPair pair;
  pair.map_com(kCom);
  ScriptedMeter meter(pair.peer_end(), std::vector<ScriptedMeter::Reply> {{Answer::kGood, kLate19200}});
  meter.answer_with_addresses(true);
  std::string telefono;
  for (const int address : {0x20, 0x40}) {
    auto rq = read_request(1, address, 1);
    Vexa_Respuesta answer {};
    ASSERT_EQ(Vexa_TransmitirDatos(kCom, rq, 6, answer, 19200, telefono, 0, 0, "", 0), 0) << address;
    EXPECT_EQ(answer[3] << 8 | answer[4], address);
  }
  EXPECT_EQ(meter.requests().size(), 2u);
}

// A request the meter leaves unanswered, and its retry answered late: the
// next request of the same shape goes out once a probe has shown the line
// in step, so the retry's late answer, which comes meanwhile, is never
// taken for its own.
TEST_F(Engine, ALateAnswerOfTheSameShapeIsNeverTheNextRequests) {
  orbtest::PtyPair pair;
  pair.map_com(kCom);
  // The retry's answer comes about halfway through the next request's
  // longer time-out (its extra time: 2.5 s on the line, 0.5 s here).
  ScriptedMeter meter(
      pair.peer_end(),
      std::vector<ScriptedMeter::Reply> {{Answer::kSilent}, {Answer::kGood, 5 * kTimeOut19200}, {Answer::kGood, 0.05}});
  meter.answer_with_addresses(true);
  std::string telefono;
  auto read = [&](int address, int extra, Vexa_Respuesta& answer) {
    auto rq = read_request(1, address, 1);
    return Vexa_TransmitirDatos(kCom, rq, 6, answer, 19200, telefono, 0, extra, "", 0);
  };
  Vexa_Respuesta answer {};
  EXPECT_EQ(read(0x20, 0, answer), 1);
  ASSERT_EQ(read(0x40, 1, answer), 0);
  EXPECT_EQ(answer[3] << 8 | answer[4], 0x40);
}

// The rest of a wrong answer comes a moment after its first three bytes. It
// is dropped before the retry goes out, and the retry gets its answer. The
// moment (5 ms) stays well inside the quiet gap the engine waits for (at
// least 30 ms), so a loaded machine does not turn the tail into a new frame.
TEST_F(Engine, TheTailOfAWrongAnswerDoesNotSpoilTheRetry) {
  for (const Answer how : {Answer::kZeroCount, Answer::kException, Answer::kOtherFunction}) {
    SCOPED_TRACE(static_cast<int>(how));
    orbtest::PtyPair pair;
    pair.map_com(kCom);
    ScriptedMeter meter(pair.peer_end(), std::vector<ScriptedMeter::Reply> {{how, 0, 3, 0.005}, {Answer::kGood}});
    auto rq = read_request(1, 0, 2);
    Vexa_Respuesta answer {};
    ASSERT_EQ(serial_read(rq, answer, "", 19200), 0);
    EXPECT_EQ(meter.requests().size(), 2u);
    EXPECT_EQ(std::vector<unsigned char>(answer.begin(), answer.begin() + 7),
              (std::vector<unsigned char> {1, 4, 4, 1, 1, 2, 2}));
  }
}

// A TCP peer that trickles its answer cannot hold a request: the answer has
// one time-out from its first byte.
TEST_F(Engine, ATricklingTcpPeerCannotHoldARequest) {
  ScriptedMeter meter(ScriptedMeter::Tcp {}, std::vector<ScriptedMeter::Reply>(4, {Answer::kGood, 0, 0, 0, 0.5}));
  auto rq = read_request(1, 0, 2);
  Vexa_Respuesta answer {};
  std::string telefono;
  EXPECT_EQ(Vexa_TransmitirDatos(1, rq, 6, answer, 9600, telefono, 1, 0, "127.0.0.1", meter.port()), 1);
  EXPECT_NE(log().find("No answer (1 127.0.0.1:" + std::to_string(meter.port()) + ")\n"), std::string::npos) << log();
}

// With the echo switch on, an echo longer than an answer is read whole and
// stored nowhere near the answer buffer.
TEST_F(Engine, ALongEchoIsReadBesideTheAnswer) {
  orbtest::PtyPair pair;
  pair.map_com(kCom);
  ScriptedMeter meter(pair.peer_end(), std::vector<Answer> {});
  meter.echo(true);
  Quitar_ECO_232 = 1;
  std::array<unsigned char, 264> rq {};
  rq[0] = 1;
  rq[1] = 0x10;
  rq[5] = 127;  // 127 registers, 254 bytes: a frame of 263 bytes with its CRC
  rq[6] = 254;
  Vexa_Respuesta answer {};
  std::string telefono;
  const int r = Vexa_TransmitirDatos(kCom, rq, 261, answer, 19200, telefono, 1, 0, "", 0);
  Quitar_ECO_232 = 0;
  EXPECT_EQ(r, 0);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(answer[static_cast<std::size_t>(i)], 1) << i;
}

TEST_F(Engine, AMissingPortFailsAfterItsTries) {
  plat::sys::clock_set_manual(true);  // the 60 pauses take no real time
  ASSERT_EQ(plat::serial::map_com(kCom, dir_.file("no-such-tty")), plat::serial::kOk);
  auto rq = read_request(1, 0, 2);
  Vexa_Respuesta answer {};
  const double before = plat::sys::clock_now();
  EXPECT_EQ(serial_read(rq, answer), 1);
  EXPECT_NEAR(plat::sys::clock_now() - before, 59 * 0.02, 1e-9);
  EXPECT_NE(log().find("Error in COM port (2)\n"), std::string::npos) << log();
  EXPECT_TRUE(lights_.empty());  // the light is not touched before the line is up
}

TEST_F(Engine, TheTelephoneTextEndsAtItsFirstBlank) {
  // A number that begins with a blank wants a modem but is then empty: the
  // direct line is used (with the modem's extra time already counted).
  orbtest::PtyPair pair;
  pair.map_com(kCom);
  ScriptedMeter meter(pair.peer_end(), std::vector<Answer> {});
  auto rq = read_request(1, 0, 1);
  Vexa_Respuesta answer {};
  std::string telefono = " 600 123";
  ASSERT_EQ(Vexa_TransmitirDatos(kCom, rq, 6, answer, 9600, telefono, 1, 0, "", 0), 0);
  EXPECT_EQ(telefono, "");
}

TEST_F(Engine, ALineWhoseFarEndVanishesFails) {
  auto pair = std::make_unique<orbtest::PtyPair>();
  pair->map_com(kCom);
  const std::string app_end = pair->app_end();
  pair.reset();
  auto rq = read_request(1, 0, 2);
  Vexa_Respuesta answer {};
  plat::sys::clock_set_manual(true);
  EXPECT_EQ(serial_read(rq, answer), 1);
}

TEST_F(Engine, ReadOverTcpWithRtuFrames) {
  ModbusPeer meter;
  meter.start_tcp(true);
  meter.set(3, ModbusPeer::Table::kInput, 10, {500});
  auto rq = read_request(3, 10, 1);
  Vexa_Respuesta answer {};
  std::string telefono = "12 3";
  // A host selects TCP whatever the port says; the telephone text is left
  // alone.
  ASSERT_EQ(Vexa_TransmitirDatos(99, rq, 6, answer, 9600, telefono, 1, 0, "127.0.0.1", meter.tcp_port()), 0);
  EXPECT_EQ(answer[2], 2);
  EXPECT_EQ(answer[3] * 256 + answer[4], 500);
  EXPECT_EQ(telefono, "12 3");
  EXPECT_EQ(lights_.back(), "trffc_a.ico");

  // An address the meter lacks: an exception answer, retried, then "no
  // answer".
  auto missing = read_request(3, 11, 1);
  EXPECT_EQ(Vexa_TransmitirDatos(99, missing, 6, answer, 9600, telefono, 1, 0, "127.0.0.1", meter.tcp_port()), 1);
  EXPECT_EQ(meter.requests().size(), 3u);
  EXPECT_NE(log().find("No answer (3 127.0.0.1:" + std::to_string(meter.tcp_port()) + ")\n"), std::string::npos)
      << log();
}

TEST_F(Engine, TcpFailures) {
  // Nothing listens.
  int port = 0;
  ASSERT_EQ(plat::tcp::register_server(0, Vexa_Cliente_TCPIP_recibir_de_servidor2, nullptr, "127.0.0.1", &port),
            plat::tcp::kOk);
  plat::tcp::unregister_server(port);
  auto rq = read_request(1, 0, 1);
  Vexa_Respuesta answer {};
  std::string telefono;
  plat::sys::clock_set_manual(true);
  EXPECT_EQ(Vexa_TransmitirDatos(1, rq, 6, answer, 9600, telefono, 1, 0, "127.0.0.1", port), 1);
  EXPECT_NE(log().find("Error in COM port (127.0.0.1:" + std::to_string(port) + ")\n"), std::string::npos) << log();

  // A server that accepts and never answers: the engine's own handler of a
  // direct TCP connection ignores every event.
  ASSERT_EQ(plat::tcp::register_server(0, Vexa_Cliente_TCPIP_recibir_de_servidor2, nullptr, "127.0.0.1", &port),
            plat::tcp::kOk);
  EXPECT_EQ(Vexa_TransmitirDatos(1, rq, 6, answer, 9600, telefono, 1, 0, "127.0.0.1", port), 1);
  EXPECT_NE(log().find("No answer (1 127.0.0.1:" + std::to_string(port) + ")\n"), std::string::npos) << log();
  plat::tcp::unregister_server(port);

  // In relay-client mode a host is refused at once, silently.
  VEXA_CLIENTE = 1;
  orbtest::write_file(dir_.file("comm.log"), "");
  lights_.clear();
  EXPECT_EQ(Vexa_TransmitirDatos(1, rq, 6, answer, 9600, telefono, 1, 0, "127.0.0.1", port), 1);
  EXPECT_EQ(log(), "");
  EXPECT_TRUE(lights_.empty());
  VEXA_CLIENTE = 0;
}

// Line time: real time on the I/O time scale, and the fixed pauses on the
// manual clock, from `start` and `paused` on.
double line_time(std::chrono::steady_clock::time_point start, double paused) {
  const double real = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return real / plat::sys::io_time_scale() + (plat::sys::clock_now() - paused);
}

// A failure on TCP that is no time-out goes out again at once: the line is
// only drained to its quiet gap, never waited on for the default time-out.
// On a clock four times slower than real time, those would be 40 s and
// more; no loaded machine stretches the exchanges that far.
TEST_F(Engine, TcpFailuresThatAreNoTimeOutEndWithinTheExchanges) {
  plat::sys::set_io_time_scale(4.0);
  plat::sys::clock_set_manual(true);
  for (const Answer how : {Answer::kBadCrc, Answer::kException, Answer::kOtherFunction}) {
    SCOPED_TRACE(static_cast<int>(how));
    ScriptedMeter meter(ScriptedMeter::Tcp {}, {{how}, {how}});
    auto rq = read_request(1, 0, 1);
    Vexa_Respuesta answer {};
    std::string telefono;
    const auto start = std::chrono::steady_clock::now();
    const double paused = plat::sys::clock_now();
    EXPECT_EQ(Vexa_TransmitirDatos(1, rq, 6, answer, 9600, telefono, 0, 0, "127.0.0.1", meter.port()), 1);
    EXPECT_EQ(meter.requests().size(), 2u);
    // Two exchanges, their pauses and gaps on loopback; it took 10 s and
    // more while each drain waited the default time-out for a first byte.
    EXPECT_LT(line_time(start, paused), 5.0);
  }
}

// A write is carried out only when its answer echoes the request's address
// and value (or quantity); any other answer is a failure, retried once.
TEST_F(Engine, AWriteAnswerMustEchoItsRequest) {
  const struct {
    const char* caso;
    std::vector<Answer> script;
    int result;
    std::size_t sends;
  } casos[] = {
      {"echo", {Answer::kGood}, 0, 1},
      {"another address twice", {Answer::kOtherAddress, Answer::kOtherAddress}, 1, 2},
      {"another value twice", {Answer::kOtherValue, Answer::kOtherValue}, 1, 2},
      {"another address, then the echo", {Answer::kOtherAddress, Answer::kGood}, 0, 2},
      {"the echo with a bad CRC twice", {Answer::kBadCrc, Answer::kBadCrc}, 1, 2},
      {"the echo cut short twice", {Answer::kShort, Answer::kShort}, 1, 2},
  };
  const struct {
    const char* funcion;
    std::vector<unsigned char> rq;
    int longitud;
  } peticiones[] = {
      {"16", {1, 0x10, 0, 208, 0, 1, 2, 0, 5, 0, 0}, 9},
      {"6", {1, 0x06, 0, 208, 0, 5, 0, 0}, 6},
      {"5", {1, 0x05, 0x07, 0xD2, 0xFF, 0, 0, 0}, 6},
  };
  // The send count tells one failure from two: each answer must come well
  // inside its time-out on a busy machine (0.5 s here).
  plat::sys::set_io_time_scale(0.5);
  for (const auto& p : peticiones) {
    for (const auto& c : casos) {
      SCOPED_TRACE(std::string(p.funcion) + ": " + c.caso);
      orbtest::PtyPair pair;
      pair.map_com(kCom);
      ScriptedMeter meter(pair.peer_end(), c.script);
      auto rq = p.rq;
      Vexa_Respuesta answer {};
      std::string telefono;
      EXPECT_EQ(Vexa_TransmitirDatos(kCom, rq, p.longitud, answer, 9600, telefono, 0, 0, "", 0), c.result);
      EXPECT_EQ(meter.requests().size(), c.sends);
    }
  }
}

// A meter that never answers costs two time-outs and one listening window,
// the most a line not heard yet gets: at 9600 baud (1 s) 4 s of line time,
// here on half the time. Half again as much is a second of real time, which
// no loaded machine's scheduling uses up.
TEST_F(Engine, ASilentMeterCostsTwoTimeOutsAndOneListening) {
  orbtest::PtyPair pair;
  pair.map_com(kCom);
  ScriptedMeter meter(pair.peer_end(), {Answer::kSilent, Answer::kSilent, Answer::kSilent, Answer::kSilent});
  plat::sys::set_io_time_scale(0.5);
  plat::sys::clock_set_manual(true);
  auto rq = read_request(1, 0, 1);
  for (int call = 0; call < 2; ++call) {
    Vexa_Respuesta answer {};
    const auto start = std::chrono::steady_clock::now();
    const double paused = plat::sys::clock_now();
    EXPECT_EQ(serial_read(rq, answer), 1);
    EXPECT_LT(line_time(start, paused), 1.5 * 4.0) << call;
  }
  EXPECT_EQ(meter.requests().size(), 4u);
}

// Whether the last transaction failed on a whole exception answer: from
// pymodbus on a serial line and over TCP, a unit that has the register
// and one that lacks it.
TEST_F(Engine, TellsWhetherTheLastFailureWasAnExceptionAnswer) {
  for (const bool tcp : {false, true}) {
    SCOPED_TRACE(tcp ? "TCP" : "serial");
    std::unique_ptr<orbtest::PtyPair> pair;
    ModbusPeer meter;
    if (tcp) {
      meter.start_tcp(true);
      plat::sys::clock_set_manual(true);   // the fixed pauses around a TCP request
      plat::sys::set_io_time_scale(0.05);  // a silent unit costs 0.5 s, not 10
    } else {
      pair = std::make_unique<orbtest::PtyPair>();
      pair->map_com(kCom);
      meter.start_serial(pair->peer_end());
    }
    meter.set(4, ModbusPeer::Table::kInput, 10, {1});
    std::string telefono;
    auto read = [&](int unit, int address) {
      auto rq = read_request(unit, address, 1);
      Vexa_Respuesta answer {};
      return Vexa_TransmitirDatos(kCom, rq, 6, answer, 9600, telefono, 0, 0, tcp ? "127.0.0.1" : "", meter.tcp_port());
    };
    const struct {
      const char* caso;
      int unit;
      int address;
      int result;
      int excepcion;
    } casos[] = {
        {"exception 2", 4, 11, 1, 1},
        {"answered", 4, 10, 0, 0},  // and the flag is cleared by the next call
        {"exception again", 4, 11, 1, 1},
        {"nobody at the unit", 5, 10, 1, 0},
    };
    for (const auto& c : casos) {
      EXPECT_EQ(read(c.unit, c.address), c.result) << c.caso;
      EXPECT_EQ(Vexa_Ultima_Fue_Excepcion(), c.excepcion) << c.caso;
    }
    plat::sys::clock_set_manual(false);
  }
}

// Only a whole exception answer, from the unit asked, to the last send
// counts; the failure itself and its message stay what they were.
TEST_F(Engine, OnlyAWholeExceptionAnswerToTheLastSendCounts) {
  const struct {
    const char* caso;
    std::vector<ScriptedMeter::Reply> script;
    int result;
    int excepcion;
    int velocidad = 19200;
  } casos[] = {
      {"exception twice", {{Answer::kException}, {Answer::kException}}, 1, 1},
      // the moment (5 ms) well inside the gap that ends a frame at 300 baud
      // (128 ms), so that a busy machine cannot make two frames of it
      {"its last two bytes a moment later",
       {{Answer::kException, 0, 3, 0.005}, {Answer::kException, 0, 3, 0.005}},
       1,
       1,
       300},
      {"exception, then good", {{Answer::kException}, {Answer::kGood}}, 0, 0},
      {"exception, then silent", {{Answer::kException}, {Answer::kSilent}, {Answer::kSilent}}, 1, 0},
      {"silent", {{Answer::kSilent}, {Answer::kSilent}}, 1, 0},
      {"bad CRC", {{Answer::kBadCrc}, {Answer::kBadCrc}}, 1, 0},
      {"exception with a bad CRC", {{Answer::kExceptionBadCrc}, {Answer::kExceptionBadCrc}}, 1, 0},
      {"exception from another unit", {{Answer::kExceptionOtherUnit}, {Answer::kExceptionOtherUnit}}, 1, 0},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    orbtest::write_file(dir_.file("comm.log"), "");
    orbtest::PtyPair pair;
    pair.map_com(kCom);
    ScriptedMeter meter(pair.peer_end(), c.script);
    auto rq = read_request(9, 0, 2);
    Vexa_Respuesta answer {};
    EXPECT_EQ(serial_read(rq, answer, "", c.velocidad), c.result);
    EXPECT_EQ(Vexa_Ultima_Fue_Excepcion(), c.excepcion);
    EXPECT_EQ(log().empty(), c.result == 0) << log();  // a failure is logged as ever
  }
}

TEST_F(Engine, SilentWhenTheCallerAsksForNoMessages) {
  orbtest::PtyPair pair;
  pair.map_com(kCom);
  ScriptedMeter meter(pair.peer_end(), {Answer::kSilent, Answer::kSilent});
  auto rq = read_request(1, 0, 2);
  Vexa_Respuesta answer {};
  std::string telefono;
  EXPECT_EQ(Vexa_TransmitirDatos(kCom, rq, 6, answer, 9600, telefono, 0, 0, "", 0), 1);
  EXPECT_EQ(log(), "");
}

TEST_F(Engine, ARequestThatDoesNotFitItsBufferIsRefused) {
  std::array<unsigned char, 6> rq = {1, 4, 0, 0, 0, 1};  // no room for the CRC
  Vexa_Respuesta answer {};
  std::string telefono;
  EXPECT_EQ(Vexa_TransmitirDatos(kCom, rq, 6, answer, 9600, telefono, 1, 0, "", 0), 1);
}

// The fixed-length exchange reads the echo whatever the echo switch says,
// then exactly the answer length asked for, and checks the CRC over all but
// its last two bytes; a failure is retried once.
TEST_F(Engine, FixedLengthExchangeAt300Baud) {
  const struct {
    const char* caso;
    std::vector<Answer> script;
    int result;
    std::size_t sends;
    const char* text;  // the logged failure, after its date and time
  } casos[] = {
      {"good", {Answer::kGood}, 0, 1, nullptr},
      {"bad CRC once", {Answer::kBadCrc, Answer::kGood}, 0, 2, nullptr},
      {"bad CRC twice", {Answer::kBadCrc, Answer::kBadCrc}, 1, 2, " CRC error (29300)\n"},
      {"short twice", {Answer::kShort, Answer::kShort}, 1, 2, " No answer (29300)\n"},
  };
  ASSERT_EQ(Quitar_ECO_232, 0);
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    orbtest::write_file(dir_.file("comm.log"), "");
    orbtest::PtyPair pair;
    pair.map_com(kCom);
    ScriptedMeter meter(pair.peer_end(), c.script);
    meter.echo(true);
    auto rq = read_request(9, 0, 2);
    // Address, function, count, two registers and the CRC.
    constexpr int kLongitud = 9;
    Vexa_Respuesta answer {};
    lights_.clear();
    EXPECT_EQ(Vexa_TransmitirDatos_ASCII(kCom, rq, 6, answer, 1, kLongitud), c.result);
    const auto served = meter.requests();
    ASSERT_EQ(served.size(), c.sends);
    const std::uint16_t crc = ScriptedMeter::crc16(rq.data(), 6);
    EXPECT_EQ(served.back(), (std::vector<std::uint8_t> {9, 4, 0, 0, 0, 2, static_cast<std::uint8_t>(crc & 0xFF),
                                                         static_cast<std::uint8_t>(crc >> 8)}));
    if (c.text == nullptr) {
      EXPECT_EQ(std::vector<unsigned char>(answer.begin(), answer.begin() + 7),
                (std::vector<unsigned char> {9, 4, 4, 1, 1, 2, 2}));
      EXPECT_EQ(log(), "");
    } else {
      const std::string line = log();
      EXPECT_NE(line.find(c.text), std::string::npos) << line;
      EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1);
    }
    if (c.sends == 1) {
      EXPECT_EQ(lights_, (std::vector<std::string> {"trffc_c.ico", "trffc_c.ico", "trffc_b.ico", "trffc_a.ico"}));
    }
    EXPECT_EQ(lights_.back(), "trffc_a.ico");
    EXPECT_FALSE(plat::serial::is_open(kCom));
  }
}

TEST_F(Engine, AFixedLengthThatCannotBeAnAnswerIsRefused) {
  orbtest::PtyPair pair;
  pair.map_com(kCom);
  ScriptedMeter meter(pair.peer_end(), std::vector<Answer> {});
  for (const int longitud : {2, 257}) {
    auto rq = read_request(1, 0, 2);
    Vexa_Respuesta answer {};
    EXPECT_EQ(Vexa_TransmitirDatos_ASCII(kCom, rq, 6, answer, 1, longitud), 1) << longitud;
  }
  EXPECT_TRUE(meter.requests().empty());
}

}  // namespace
