#include "vexa/cz2000.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/registry.h"
#include "platform/serial.h"
#include "platform/sys.h"
#include "platform/ui/tray.h"
#include "platform/ui/ui.h"
#include "tests/support/cz2000_sim.h"
#include "tests/support/modem_sim.h"
#include "tests/support/vexa_program.h"
#include "vexa/mensajes.h"
#include "vexa/modem.h"
#include "vexa/programa.h"

namespace {

using orbtest::Cz2000Sim;
using Page = Cz2000Sim::Page;
using Strings = std::vector<std::string>;

constexpr int kCom = 2;

TEST(CzCheckDigits, TheCountersDigitFormAndCheckDigits) {
  const struct {
    const char* texto;
    const char* resultado;
  } casos[] = {
      {"123456789", "12345678931<3"},  // CRC 0x31C3
      {"fc", "?<>274"},                // CRC 0xE274
      {"abcdef", ":;<=>?4<96"},
      {"", "0000"},
      {"FB2QPV7K519", "?;2QPV7K519"},  // only A to F move
  };
  for (const auto& c : casos) {
    std::string m = c.texto;
    CZ_CalculoCRC(m);
    if (std::string(c.texto) == "FB2QPV7K519") {
      EXPECT_EQ(m.substr(0, 11), c.resultado);
    } else {
      EXPECT_EQ(m, c.resultado) << c.texto;
    }
  }
}

TEST(CzRecords, RecordsAreTakenFromTheEnd) {
  // 1 character before two records: that character is no record.
  const std::string a = "000001234 00000007 000000000";
  const std::string b = "000005678 00000008 000000000";
  std::string ca = a;
  std::string cb = b;
  CZ_CalculoCRC(ca);
  CZ_CalculoCRC(cb);
  const auto r = CZ_Separar_Registros("\x02" + ca + cb);
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].contador, 8);
  EXPECT_EQ(r[0].lectura, 5678);
  EXPECT_TRUE(r[0].crc_bueno);
  EXPECT_EQ(r[1].contador, 7);
  EXPECT_EQ(r[1].lectura, 1234);
  // Numbers read as the standard conversion does: blanks, a sign, digits.
  std::string signed_ = "  -12x789 +0000042 ?????????";
  CZ_CalculoCRC(signed_);
  const auto s = CZ_Separar_Registros(signed_);
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0].lectura, -12);
  EXPECT_EQ(s[0].contador, 42);
  EXPECT_TRUE(s[0].crc_bueno);
  EXPECT_TRUE(CZ_Separar_Registros(std::string(31, '1')).empty());
}

// The bus reader's store: each page up to a zero byte, the whole cut at
// 12999 characters.
TEST(CzRecords, TheJoinedAnswersAreCutAtTheirStore) {
  std::string almacen;
  CZ_Anadir_Pagina(almacen, std::string("ab\0cd", 5));
  EXPECT_EQ(almacen, "ab");
  for (int i = 0; i < 8; ++i) CZ_Anadir_Pagina(almacen, std::string(1800, static_cast<char>('0' + i)));
  EXPECT_EQ(almacen.size(), 12999u);
  EXPECT_EQ(almacen.substr(12990), "777777777");
}

// The program with logging on and the window off, so that messages end up in
// comm.log and nothing waits for the user; the counter on COM 2; the
// program's clock the manual one, so that the readers' pauses take no time.
class Cz2000 : public orbtest::VexaProgram {
 protected:
  void SetUp() override {
    VexaProgram::SetUp();
    VEXA_Visualiza_errores_comunicacion = 0;
    VEXA_Loggea_errores_comunicacion = 1;
    // A silent counter need not be waited for in full.
    plat::sys::set_io_time_scale(0.2);
    plat::sys::clock_set_manual(true);
    // The pauses after a command sent without waiting for its answer let it
    // leave the port before the next command flushes the port's queues: a
    // little of each is real time.
    plat::sys::clock_set_real_slice(0.1);
    plat::tray::set_image_observer([this](int icon, const std::string& image) {
      if (icon != icono_comunicaciones_barra_tareas) return;
      lights_.push_back(image);
      plat::serial::Format f;
      if (plat::serial::format(kCom, f) == plat::serial::kOk) formats_.push_back(f);
    });
    counter_.map_com(kCom);
  }
  void TearDown() override {
    plat::tray::set_image_observer(nullptr);
    VEXA_Loggea_errores_comunicacion = 0;
    plat::sys::clock_set_manual(false);
    VexaProgram::TearDown();
  }

  // The logged messages, each without its date and time.
  Strings logged() const {
    Strings out;
    const std::string l = log();
    std::size_t start = 0;
    while (start < l.size()) {
      const auto end = l.find('\n', start);
      const std::string line = l.substr(start, end - start);
      out.push_back(line.substr(line.find(' ', line.find(' ') + 1) + 1));
      start = end + 1;
    }
    return out;
  }

  Strings commands() {
    Strings out;
    for (const auto& c : counter_.commands()) {
      EXPECT_TRUE(c.crc_ok) << c.raw;
      EXPECT_EQ(c.baud, 2400) << c.command;
      EXPECT_EQ(c.stop_bits, 1) << c.command;
      out.push_back(c.command);
    }
    return out;
  }

  void reset() {
    orbtest::write_file(dir_.file("comm.log"), "");
    counter_.clear_log();
    counter_.set_fault("none");
    lights_.clear();
    formats_.clear();
  }

  Cz2000Sim counter_;
  std::vector<std::string> lights_;
  std::vector<plat::serial::Format> formats_;
};

const std::string kStx = "\x02";
const std::string c_ = kLuzEnvio, b_ = kLuzRespuesta, d_ = kLuzFallo, a_ = kLuzReposo;

// One command on a port the caller has opened: framed, sent, its answer read
// up to EOT; the port is left as it was.
TEST_F(Cz2000, TheTransportOnAnOpenPort) {
  const struct {
    const char* caso;
    const char* fault;
    std::string comando;
    int esperar;
    int result;
    std::string answer;
    std::size_t sends;
    Strings log;
    Strings lights;
  } casos[] = {
      {"no answer wanted", "none", "FC", 0, 0, "", 1, {}, {c_, c_, a_}},
      {"a log-in answer", "none", "FB2QPV7K519", 1, 0, "\x02?;000012345;2=8", 1, {}, {c_, c_, b_, a_}},
      {"5 bytes", "five", "FB2QPV7K519", 1, 0, kStx + "abcd", 1, {}, {c_, c_, b_, a_}},
      // 4 bytes are no answer
      {"4 bytes", "tiny", "FB2QPV7K519", 1, 1, "", 2, {"No answer (CONTAZARA 2)"}, {c_, c_, d_, c_, d_, a_}},
      {"silence", "silent", "FB2QPV7K519", 1, 1, "", 2, {"No answer (CONTAZARA 2)"}, {c_, c_, d_, c_, d_, a_}},
      {"201 characters framed in 207", "silent", std::string(201, '1'), 0, 0, "", 1, {}, {c_, c_, a_}},
      {"202 characters are refused", "none", std::string(202, '1'), 0, 1, "", 0, {}, {}},
  };
  ASSERT_EQ(plat::serial::open(kCom, 2400, 0, 8, 1), plat::serial::kOk);
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    reset();
    counter_.set_fault(c.fault);
    std::string mensaje = c.comando;
    std::string respuesta = "old";
    EXPECT_EQ(CZ_TransmitirDatos(kCom, mensaje, respuesta, c.esperar, 1), c.result);
    EXPECT_EQ(respuesta, c.answer);
    // A command sent without waiting may still be on its way.
    orbtest::ui::run_until([&] { return counter_.commands().size() >= c.sends; }, 2.0);
    EXPECT_EQ(counter_.commands().size(), c.sends);
    EXPECT_EQ(logged(), c.log);
    EXPECT_EQ(lights_, c.lights);
    EXPECT_TRUE(plat::serial::is_open(kCom));
  }
  // The caller's text is rewritten as the frame that went out.
  std::string mensaje = "FC";
  std::string respuesta;
  ASSERT_EQ(CZ_TransmitirDatos(kCom, mensaje, respuesta, 0, 1), 0);
  EXPECT_EQ(mensaje, "\x02?<>274\x04");
  plat::serial::close(kCom);
}

// The counter's side of one reading: the command sequence with good check
// digits, at 2400 baud 8N1, the port closed at the end.
TEST_F(Cz2000, TheCommandSequence) {
  counter_.set_login_field("3:0?1");
  counter_.set_pages({{3, {true, "", {{7, 1234}, {8, 5678}}}}});
  int valor = -5;
  EXPECT_EQ(CZ_CZ2000_LeerContador(kCom, 3, 7, valor), 0);
  EXPECT_EQ(valor, 1234);
  // Page 3, then the log-in field in hexadecimal letters.
  EXPECT_EQ(commands(), (Strings {"FC", "FB2QPV7K519", "FF", "FF", "FD33A0F1", "FC", "FE"}));
  EXPECT_FALSE(plat::serial::is_open(kCom));
  EXPECT_EQ(log(), "");
  ASSERT_FALSE(formats_.empty());
  for (const auto& f : formats_) {
    EXPECT_EQ(f.baud, 2400);
    EXPECT_EQ(f.parity, plat::serial::kParityNone);
    EXPECT_EQ(f.data_bits, 8);
    EXPECT_EQ(f.stop_bits, 1);
  }
  EXPECT_EQ(plat::ui::mouse_cursor(), plat::ui::kCursorDefault);
}

// What the page holds, and how each reader ends: the one that reports and
// the silent one.
TEST_F(Cz2000, ReadingOneCounter) {
  const struct {
    const char* caso;
    std::map<int, Page> pages;
    const char* fault;
    int result;
    int valor;
    Strings log;  // of the reader that reports
    Strings sequence;
  } casos[] = {
      {"two records in 65 characters", {{0, {true, "", {{9, 1}, {7, 4321}}}}}, "none", 0, 4321, {}, {}},
      {"the record nearest the end wins", {{0, {true, "", {{7, 111}, {7, 222}}}}}, "none", 0, 222, {}, {}},
      {"even when its digits are wrong",
       {{0, {true, "", {{7, 111}, {7, 222, true}}}}},
       "none",
       -1,
       0,
       {"CRC error"},
       {}},
      {"wrong check digits", {{0, {true, "", {{8, 5}, {7, 111, true}}}}}, "none", -1, 0, {"CRC error"}, {}},
      {"a counter not in the page", {{0, {true, "", {{8, 5}, {9, 6}}}}}, "none", -1, 0, {"No answer"}, {}},
      {"a page under 32 characters", {{0, {true, std::string(30, '0'), {}}}}, "none", -1, 0, {"No answer"}, {}},
      {"a log-in shorter than its field",
       {{0, {true, "", {{7, 1}}}}},
       "short_login",
       -1,
       0,
       {"No answer"},
       {"FC", "FB2QPV7K519", "FC", "FE"}},
      {"no log-in answer",
       {{0, {true, "", {{7, 1}}}}},
       "silent",
       -1,
       0,
       {"No answer (CONTAZARA 2)", "No answer"},
       {"FC", "FB2QPV7K519", "FB2QPV7K519", "FC", "FE"}},
  };
  for (const bool silent : {false, true}) {
    for (const auto& c : casos) {
      SCOPED_TRACE(std::string(c.caso) + (silent ? ", silent reader" : ""));
      reset();
      counter_.set_pages(c.pages);
      counter_.set_fault(c.fault);
      int valor = -5;
      const int r = silent ? CZ_CZ2000_LeerContadorCont(kCom, 0, 7, valor) : CZ_CZ2000_LeerContador(kCom, 0, 7, valor);
      EXPECT_EQ(r, c.result);
      EXPECT_EQ(valor, c.valor);
      EXPECT_EQ(logged(), silent ? Strings {} : c.log);
      if (!c.sequence.empty()) {
        EXPECT_EQ(commands(), c.sequence);
      }
      EXPECT_FALSE(plat::serial::is_open(kCom));
      EXPECT_EQ(plat::ui::mouse_cursor(), plat::ui::kCursorDefault);
    }
  }
}

// A page of 1800 characters comes at 2400 baud in 7.5 s, longer than the
// 3 s each byte may take: it is read whole and its records stay aligned.
TEST_F(Cz2000, AFullPage) {
  plat::sys::set_io_time_scale(1.0);
  Page page {true, "1234567", {}};
  for (int i = 0; i < 56; ++i) page.records.push_back({100 + i, 1000 + i});
  counter_.set_pages({{0, page}});
  int valor = 0;
  EXPECT_EQ(CZ_CZ2000_LeerContador(kCom, 0, 100, valor), 0);  // the first record, farthest from the end
  EXPECT_EQ(valor, 1000);
  EXPECT_EQ(log(), "");
}

// Eight pages joined and split from the end: a bad record is skipped and
// reported once, the good ones fill the tables from the last record on.
TEST_F(Cz2000, TheBusReader) {
  std::map<int, Page> pages;
  for (int p = 0; p < 8; ++p) {
    // Without a start byte each page is whole records, so the records of
    // every page stay aligned in the joined answer.
    pages[p] = {false, "", {{10 * p + 1, 100 * p + 1}, {10 * p + 2, 100 * p + 2, p == 2 || p == 5}}};
  }
  counter_.set_pages(pages);
  std::array<int, kCZMaxRegistros> ids {};
  std::array<int, kCZMaxRegistros> values {};
  ids.fill(-1);
  EXPECT_EQ(CZ_CZ2000_LeerBUS(kCom, ids, values), 0);
  std::vector<std::pair<int, int>> read;
  for (std::size_t i = 0; i < 16; ++i) read.emplace_back(ids[i], values[i]);
  const std::vector<std::pair<int, int>> expected = {{72, 702}, {71, 701}, {62, 602}, {61, 601}, {51, 501}, {42, 402},
                                                     {41, 401}, {32, 302}, {31, 301}, {21, 201}, {12, 102}, {11, 101},
                                                     {2, 2},    {1, 1},    {0, 0},    {0, 0}};
  EXPECT_EQ(read, expected);
  EXPECT_EQ(logged(), (Strings {"CRC error"}));
  EXPECT_EQ(commands(), (Strings {"FC",       "FB2QPV7K519", "FF",       "FF",       "FD012345", "FC",       "FD112345",
                                  "FC",       "FD212345",    "FC",       "FD312345", "FC",       "FD412345", "FC",
                                  "FD512345", "FC",          "FD612345", "FC",       "FD712345", "FC",       "FE"}));
  EXPECT_FALSE(plat::serial::is_open(kCom));
  EXPECT_EQ(plat::ui::mouse_cursor(), plat::ui::kCursorDefault);
}

TEST_F(Cz2000, TheBusReaderWithoutALogIn) {
  counter_.set_access_code("OTHERCODE");
  std::array<int, kCZMaxRegistros> ids {};
  std::array<int, kCZMaxRegistros> values {};
  ids.fill(-1);
  EXPECT_EQ(CZ_CZ2000_LeerBUS(kCom, ids, values), -1);
  EXPECT_EQ(commands(), (Strings {"FC", "FB2QPV7K519", "FB2QPV7K519", "FE"}));  // no page asked for
  EXPECT_EQ(log(), "");
  EXPECT_EQ(ids[0], 0);
}

TEST_F(Cz2000, APortThatWillNotOpen) {
  plat::sys::clock_set_real_slice(0.0);  // nothing outside the program to wait for
  ASSERT_EQ(plat::serial::map_com(kCom, dir_.file("no-such-tty")), plat::serial::kOk);
  int valor = 0;
  EXPECT_EQ(CZ_CZ2000_LeerContador(kCom, 0, 7, valor), 1);
  EXPECT_EQ(CZ_CZ2000_LeerContadorCont(kCom, 0, 7, valor), 1);
  std::array<int, kCZMaxRegistros> ids {};
  std::array<int, kCZMaxRegistros> values {};
  EXPECT_EQ(CZ_CZ2000_LeerBUS(kCom, ids, values), 1);
  EXPECT_EQ(logged(), (Strings {"Error in COM port", "Error in COM port"}));
  EXPECT_TRUE(counter_.commands().empty());
}

// The access code is a setting; it goes to the counter and nowhere else.
TEST_F(Cz2000, TheAccessCodeIsASettingNeverLogged) {
  ASSERT_EQ(plat::registry::write_string("SOFTWARE\\ORB41 v 2.1.0\\CZ2000", "AccessCode", "S3CR7CODE"),
            plat::registry::kOk);
  counter_.set_access_code("S3CR7CODE");
  counter_.set_pages({{1, {true, "", {{5, 55}}}}});
  int valor = 0;
  EXPECT_EQ(CZ_CZ2000_LeerContador(kCom, 1, 5, valor), 0);
  EXPECT_EQ(valor, 55);
  EXPECT_EQ(commands()[1], "FBS3CR7CODE");
  // Failures of every kind are logged, the code never.
  EXPECT_EQ(CZ_CZ2000_LeerContador(kCom, 1, 6, valor), -1);
  counter_.set_fault("silent");
  EXPECT_EQ(CZ_CZ2000_LeerContador(kCom, 1, 5, valor), -1);
  const std::string l = log();
  EXPECT_NE(l.find("No answer (CONTAZARA 2)"), std::string::npos);
  EXPECT_EQ(l.find("S3CR7CODE"), std::string::npos) << l;
}

// A modem line up on the reader's port is hung up before the reader takes
// the port, and the reader's port stays its own.
TEST_F(Cz2000, AModemLineOnThePortIsHungUpFirst) {
  plat::sys::set_io_time_scale(1.0);
  plat::sys::clock_set_real_slice(0.1);  // the dial's waits, for the simulated modem
  orbtest::ModemSim modem;
  modem.map_com(kCom);
  ASSERT_EQ(plat::serial::open(kCom, 9600, 0, 8, 1), plat::serial::kOk);
  Vexa_Linea_Modem.telefono_linea = "123";
  Vexa_Linea_Modem.puerto_linea = kCom;
  Vexa_Linea_Modem.velocidad_linea = 9600;
  ASSERT_EQ(Vexa_Conectar_con_modem(kCom, "123"), 9600);
  ASSERT_EQ(Vexa_Linea_Modem.modem_conectado, 1);

  counter_.map_com(kCom);
  counter_.set_pages({{0, {true, "", {{7, 77}}}}});
  int valor = 0;
  EXPECT_EQ(CZ_CZ2000_LeerContador(kCom, 0, 7, valor), 0);
  EXPECT_EQ(valor, 77);
  EXPECT_EQ(commands().size(), 7u);
  EXPECT_TRUE(orbtest::ui::run_until([&modem] { return modem.hangups() == 1; }));
  EXPECT_EQ(Vexa_Linea_Modem.modem_conectado, 0);
  EXPECT_EQ(Vexa_Linea_Modem.telefono_linea, "");
  EXPECT_EQ(Vexa_Linea_Modem.puerto_linea, kCom);
  EXPECT_EQ(Vexa_Linea_Modem.velocidad_linea, 2400);
  EXPECT_EQ(log(), "");
}

}  // namespace
