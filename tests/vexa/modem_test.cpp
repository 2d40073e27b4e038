#include "vexa/modem.h"

#include <gtest/gtest.h>

#include "platform/serial.h"
#include "platform/sys.h"
#include "platform/ui/tray.h"
#include "platform/ui/ui.h"
#include "tests/support/modbus_peer.h"
#include "tests/support/modem_sim.h"
#include "tests/support/scripted_meter.h"
#include "tests/support/ui_driver.h"
#include "tests/support/vexa_program.h"
#include "vexa/transmision.h"

namespace ui = plat::ui;
using orbtest::ModbusPeer;

namespace {

constexpr int kCom = 3;

// A modem on COM 3 whose calls reach a meter; the program's clock is the
// manual one, so the dial's one-second waits and the 180 s of inactivity take
// little real time. What the tests hold is the line's time, not the
// machine's: the modem's answers are on the line before the clock moves on,
// and the meter's answer time-outs are ten times as long in real time, so a
// loaded machine that keeps the modem or the meter from running for a while
// costs no line time.
class ModemLine : public orbtest::VexaProgram {
 protected:
  void SetUp() override {
    VexaProgram::SetUp();
    modem_.map_com(kCom);
    meter_.start_tcp(true);
    meter_.set(1, ModbusPeer::Table::kInput, 0, {11, 22});
    modem_.set_meter_port(meter_.tcp_port());
    plat::sys::clock_set_manual(true);
    plat::sys::clock_set_real_slice(0.1);
    al_paso_ = plat::sys::clock_add_listener([this] { modem_.catch_up(kCom); });
    plat::sys::set_io_time_scale(10);
  }
  void TearDown() override {
    plat::sys::clock_remove_listener(al_paso_);
    VexaProgram::TearDown();
  }

  // A dial that fails unexpectedly waits in its window for Exit, which the
  // manual clock would never bring: press it, so the test fails instead of
  // hanging.
  void press_exit_on_failure() {
    when_popup([](int popup) { return orbtest::ui::find_control(popup, "Exit") != 0; },
               [](int popup) { orbtest::ui::click(popup, orbtest::ui::find_control(popup, "Exit")); });
  }

  int read(std::string telefono, int velocidad = 9600) {
    std::array<unsigned char, 8> rq = {1, 4, 0, 0, 0, 2, 0, 0};
    Vexa_Respuesta answer {};
    return Vexa_TransmitirDatos(kCom, rq, 6, answer, velocidad, telefono, 1, 0, "", 0);
  }

  // Dials directly on an open port, and notes what the dial window shows
  // once it has failed, pressing its button (then captioned Exit).
  int dial_and_note(const std::string& number, std::string& shown) {
    EXPECT_EQ(plat::serial::open(kCom, 9600, 0, 8, 1), plat::serial::kOk);
    when_popup([](int popup) { return orbtest::ui::find_control(popup, "Exit") != 0; },
               [&shown](int popup) {
                 shown = orbtest::ui::popup_message(popup);
                 orbtest::ui::click(popup, orbtest::ui::find_control(popup, "Exit"));
               });
    return Vexa_Conectar_con_modem(kCom, number);
  }

  orbtest::ModemSim modem_;
  ModbusPeer meter_;
  int al_paso_ = 0;
};

TEST_F(ModemLine, DialsOnceAndKeepsTheLine) {
  press_exit_on_failure();
  ASSERT_EQ(read("123"), 0);
  EXPECT_EQ(modem_.commands(), (std::vector<std::string> {"ATZ0", "ATQ0", "ATV1", "ATX4", "AT", "ATDT123"}));
  EXPECT_TRUE(modem_.connected());
  EXPECT_EQ(Vexa_Linea_Modem.modem_conectado, 1);
  EXPECT_EQ(plat::tray::image_of(icono_modem_barra_tareas), "phone_b.ico");
  EXPECT_TRUE(plat::serial::is_open(kCom));

  modem_.clear_commands();
  ASSERT_EQ(read("123"), 0);  // same number, port and speed: no new dial
  EXPECT_TRUE(modem_.commands().empty());
  EXPECT_EQ(meter_.requests().size(), 2u);
  EXPECT_TRUE(ui::popup_stack().empty());
}

// Through the modem too, the rest of a wrong answer that comes a moment
// after its head is dropped before the retry, which gets its answer. The
// moment (5 ms) stays well inside the quiet gap the engine waits for (at
// least 30 ms), so a loaded machine does not turn the tail into a new frame.
TEST_F(ModemLine, TheTailOfAWrongAnswerDoesNotSpoilTheRetry) {
  using Answer = orbtest::ScriptedMeter::Answer;
  press_exit_on_failure();
  VEXA_Visualiza_errores_comunicacion = 0;  // a failure shows no window that would wait for the clock
  for (const Answer how : {Answer::kZeroCount, Answer::kException, Answer::kOtherFunction}) {
    SCOPED_TRACE(static_cast<int>(how));
    orbtest::ScriptedMeter meter(orbtest::ScriptedMeter::Tcp {},
                                 std::vector<orbtest::ScriptedMeter::Reply> {{how, 0, 3, 0.005}, {Answer::kGood}});
    modem_.set_meter_port(meter.port());
    ASSERT_EQ(read("123"), 0);
    EXPECT_EQ(meter.requests().size(), 2u);
    Vexa_Colgar_Modem();  // the next call reaches the next meter
  }
}

TEST_F(ModemLine, MobileNumbersAreDialledWithoutTone) {
  press_exit_on_failure();
  ASSERT_EQ(read("600 111"), 0);
  EXPECT_EQ(modem_.commands().back(), "ATD600");
}

TEST_F(ModemLine, AnotherNumberHangsUpFirst) {
  press_exit_on_failure();
  ASSERT_EQ(read("123"), 0);
  modem_.clear_commands();
  ASSERT_EQ(read("456"), 0);
  EXPECT_EQ(modem_.hangups(), 1);
  EXPECT_EQ(modem_.commands().back(), "ATDT456");
  EXPECT_EQ(Vexa_Linea_Modem.telefono_linea, "456");
}

TEST_F(ModemLine, AnIdleLineIsHungUpAfter180Seconds) {
  press_exit_on_failure();
  ASSERT_EQ(read("123"), 0);
  plat::sys::clock_advance(179.0);
  ui::process_system_events();
  EXPECT_EQ(Vexa_Linea_Modem.modem_conectado, 1);
  ASSERT_EQ(read("123"), 0);  // a good answer restarts the count
  plat::sys::clock_advance(179.0);
  ui::process_system_events();
  EXPECT_EQ(Vexa_Linea_Modem.modem_conectado, 1);
  plat::sys::clock_advance(1.0);
  ASSERT_TRUE(orbtest::ui::run_until([] { return Vexa_Linea_Modem.modem_conectado == 0; }));
  EXPECT_TRUE(orbtest::ui::run_until([this] { return modem_.hangups() == 1; }));
  EXPECT_EQ(Vexa_Linea_Modem.telefono_linea, "");
  EXPECT_EQ(plat::tray::image_of(icono_modem_barra_tareas), "phone_c.ico");
  EXPECT_FALSE(plat::serial::is_open(kCom));
}

TEST_F(ModemLine, DialFailuresShowTheirCause) {
  const struct {
    const char* result;
    bool silent;
    int code;
    const char* text;
  } cases[] = {
      {"BUSY", false, -4, "The number is busy"},
      {"NO ANSWER", false, -5, "The called modem does not answer"},
      {"NO DIALTONE", false, -6, "No dial tone"},
      {"NO DIAL TONE", false, -6, "No dial tone"},
      {"NO CARRIER", false, -7, "Carrier not found"},
      {"ERROR", false, -8, "Cannot get through by modem"},
      {"CONNECT 9600\nNO CARRIER", false, -7, "Carrier not found"},  // a failure word wins
      {"", true, -2, "Modem not found"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.result);
    modem_.set_dial_result(c.result);
    modem_.set_silent(c.silent);
    std::string shown;
    EXPECT_EQ(dial_and_note("123", shown), c.code);
    EXPECT_EQ(shown, c.text);
    EXPECT_TRUE(ui::popup_stack().empty());
    EXPECT_EQ(Vexa_Linea_Modem.modem_conectado, 0);  // the button hung up
  }
}

TEST_F(ModemLine, NoResultIn300SecondsIsATimeOut) {
  modem_.set_dial_result("");
  // Once the number is dialled, nothing more is coming: the 300 waits of a
  // second need no real time.
  when_popup([](int popup) { return orbtest::ui::popup_message(popup).find("Dialling") != std::string::npos; },
             [](int) { plat::sys::clock_set_real_slice(0.0); });
  std::string shown;
  const double start = plat::sys::clock_now();
  EXPECT_EQ(dial_and_note("123", shown), -3);
  EXPECT_EQ(shown, "Time-out error");
  EXPECT_GE(plat::sys::clock_now() - start, 300.0);
}

TEST_F(ModemLine, TheSpeedAfterConnectIsRead) {
  const struct {
    const char* result;
    bool split;
    int speed;
  } cases[] = {
      {"CONNECT 9600/ARQ", false, 9600},
      {"CONNECT 2400", true, 2400},  // the digits come in a later read
      {"CONNECT", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.result);
    modem_.set_dial_result(c.result, c.split);
    ASSERT_EQ(plat::serial::open(kCom, 9600, 0, 8, 1), plat::serial::kOk);
    press_exit_on_failure();
    const int hangups = modem_.hangups();
    Vexa_Linea_Modem.puerto_linea = kCom;
    EXPECT_EQ(Vexa_Conectar_con_modem(kCom, "123"), c.speed);
    Vexa_Colgar_Modem();
    // The modem must have seen this call end before the next dial.
    EXPECT_TRUE(orbtest::ui::run_until([&] { return modem_.hangups() > hangups; }));
  }
}

TEST_F(ModemLine, AnotherSpeedIsRefused) {
  modem_.set_dial_result("CONNECT 2400");
  std::string shown;
  when_popup([](int popup) { return orbtest::ui::find_control(popup, "OK") != 0; },
             [&shown](int popup) {
               shown = orbtest::ui::popup_message(popup);
               orbtest::ui::click(popup, orbtest::ui::find_control(popup, "OK"));
             });
  EXPECT_EQ(read("123"), 1);
  EXPECT_EQ(shown, "Cannot work at the desired speed\n(9600)");
  EXPECT_EQ(Vexa_Linea_Modem.modem_conectado, 0);
  EXPECT_TRUE(orbtest::ui::run_until([this] { return modem_.hangups() == 1; }));
}

TEST_F(ModemLine, CancelEndsTheDial) {
  modem_.set_dial_result("");
  when_popup([](int popup) { return orbtest::ui::popup_message(popup).find("Dialling") != std::string::npos; },
             [](int popup) { orbtest::ui::click(popup, orbtest::ui::find_control(popup, "Cancel")); });
  EXPECT_EQ(read("123"), 1);
  EXPECT_EQ(Vexa_Linea_Modem.modem_conectado, 0);
  EXPECT_TRUE(ui::popup_stack().empty());
  EXPECT_FALSE(plat::serial::is_open(kCom));
}

TEST_F(ModemLine, HangingUpWithoutALineClosesNothing) {
  ASSERT_EQ(plat::serial::open(kCom, 9600, 0, 8, 1), plat::serial::kOk);
  Vexa_Linea_Modem.puerto_linea = kCom;
  Vexa_Linea_Modem.telefono_linea = "123";
  Vexa_Colgar_Modem();
  EXPECT_TRUE(plat::serial::is_open(kCom));  // perhaps another exchange's port
  EXPECT_EQ(Vexa_Linea_Modem.telefono_linea, "");
  EXPECT_EQ(plat::tray::image_of(icono_modem_barra_tareas), "phone_c.ico");
  plat::serial::close(kCom);
}

}  // namespace
