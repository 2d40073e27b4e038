// The hour-counter screen over the configuration screen, against the
// simulated ORB41 meter: what the two counters' words show, the read every
// 2 s on the manual clock, its header and title, its close box, and a failed
// read at opening and while it is open.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "orb41/configuracion.h"
#include "orb41/cuentahoras.h"
#include "orb41/pantallas.h"
#include "orb41/sesion.h"
#include "platform/sys.h"
#include "platform/ui/ui.h"
#include "tests/orb41/orb41_fixture.h"
#include "tests/orb41/sobre_configuracion.h"
#include "tests/support/modbus_peer.h"
#include "tests/support/pty_pair.h"
#include "vexa/catalogo.h"
#include "vexa/textos.h"

namespace ui = plat::ui;
namespace drv = orbtest::ui;

namespace {

// The meter as the hour-counter tests ask of it.
class HourMeter : public orbtest::FaultyOrb41 {
 public:
  // Registers at map addresses a, a + 2, ...
  void raw(int address, const std::vector<std::uint16_t>& registers) {
    // Joins the registers with commas. For example, {1, 515} becomes "values":[1,515] in the raw
    // command sent to the meter.
    std::string values;
    for (const std::uint16_t r : registers) values += (values.empty() ? "" : ",") + std::to_string(r);
    control(R"({"cmd":"orb41","raw":{"address":)" + std::to_string(address) + R"(,"values":[)" + values + "]}}");
  }
  // Reads of the hour counters (4 registers at 412, base 0) served so far.
  int hour_reads() { return served(4, kHoras, 4); }

  // Start of the four hour-counter registers, with import in the first pair and export in the
  // second.
  static constexpr int kHoras = 412;
};

struct Hms {
  int h, m, s;
  // Defaulted comparison so EXPECT_EQ can compare whole rows.
  bool operator==(const Hms&) const = default;
};
void PrintTo(const Hms& t, std::ostream* os) { *os << t.h << ":" << t.m << ":" << t.s; }

class HourCounters : public orbtest::OverConfiguration<HourMeter> {
 protected:
  static bool hours_on_top() { return panel_cuentahoras > 0 && top_popup() == panel_cuentahoras; }

  static int run(
      std::vector<Step> steps, const std::function<void()>& before_button = [] {}) {
    return run_from(ORB41_CONF_CUENTAHORAS, std::move(steps), before_button);
  }

  // Reads one row's three indicators and casts them to int. h, m and s are control ids, not
  // values.
  static Hms row(int h, int m, int s) {
    const int p = panel_cuentahoras;
    return {static_cast<int>(value(p, h)), static_cast<int>(value(p, m)), static_cast<int>(value(p, s))};
  }
  static Hms imp() { return row(ORB41_HORA_HORA_IMP, ORB41_HORA_MIN_IMP, ORB41_HORA_SEG_IMP); }
  static Hms exp() { return row(ORB41_HORA_HORA_EXP, ORB41_HORA_MIN_EXP, ORB41_HORA_SEG_EXP); }
  static Hms gen_imp() { return row(ORB41_HORA_HORA_GIMP, ORB41_HORA_MIN_GIMP, ORB41_HORA_SEG_GIMP); }
  static Hms gen_exp() { return row(ORB41_HORA_HORA_GEXP, ORB41_HORA_MIN_GEXP, ORB41_HORA_SEG_GEXP); }
};

// --- What a counter's word shows ------------------------------------------------

struct Words {
  const char* name;
  std::vector<std::uint16_t> registers;  // the four at 412: IMP high, low, EXP high, low
  Hms imp, exp;
};
void PrintTo(const Words& w, std::ostream* os) { *os << w.name; }

// The high word of each pair is the hours, and the low word holds the minutes in its high byte and
// the seconds in its low byte. So 0x0203 gives 2 minutes 3 seconds, and 0xC8FF gives 200 minutes
// 255 seconds.
const Words kWords[] = {
    {"Bytes00010203", {0x0001, 0x0203, 0x0004, 0x0506}, {1, 2, 3}, {4, 5, 6}},
    {"Zeros", {0, 0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
    // Past the 49999 hours and 59 minutes of a sane counter: shown as read.
    {"WidestValues", {0xFFFF, 0xC8FF, 0x1234, 0x3B3B}, {65535, 200, 255}, {4660, 59, 59}},
};

class CounterWords : public HourCounters, public ::testing::WithParamInterface<Words> {};

TEST_P(CounterWords, ShowAsHoursMinutesAndSecondsWhenTheScreenFirstShows) {
  const Words& w = GetParam();
  meter_.raw(HourMeter::kHoras, w.registers);
  // Sentinels of -1 make an unrun step fail every comparison.
  Hms shown_imp {-1, -1, -1}, shown_exp {-1, -1, -1}, shown_gimp {-1, -1, -1}, shown_gexp {-1, -1, -1};
  int reads_when_shown = -1, focus = -1;
  bool over_configuration = false;
  EXPECT_EQ(run({{hours_on_top,
                  [&] {
                    reads_when_shown = meter_.hour_reads();
                    shown_imp = imp();
                    shown_exp = exp();
                    shown_gimp = gen_imp();
                    shown_gexp = gen_exp();
                    ui::get_panel_attr(panel_cuentahoras, ui::Attr::kActiveCtrl, focus);
                    // Checks the hours screen opened above the configuration screen, which is
                    // still at the bottom of the stack.
                    over_configuration = lowest_popup() == panel_configuracion;
                    drv::click(panel_cuentahoras, ORB41_HORA_SALIR);
                  }}}),
            0);
  // Exactly one read has happened by the time the screen first shows.
  EXPECT_EQ(reads_when_shown, 1);
  EXPECT_EQ(shown_imp, w.imp);
  EXPECT_EQ(shown_exp, w.exp);
  // The generator rows are not fed by the four registers at 412 and stay at zero.
  EXPECT_EQ(shown_gimp, (Hms {0, 0, 0}));
  EXPECT_EQ(shown_gexp, (Hms {0, 0, 0}));
  EXPECT_EQ(focus, ORB41_HORA_SALIR);
  EXPECT_TRUE(over_configuration);
  EXPECT_EQ(panel_cuentahoras, 0);
  EXPECT_TRUE(ui::popup_stack().empty());
}

INSTANTIATE_TEST_SUITE_P(Words, CounterWords, ::testing::ValuesIn(kWords),
                         [](const ::testing::TestParamInfo<Words>& p) { return std::string(p.param.name); });

// --- The refresh ----------------------------------------------------------------

TEST_F(HourCounters, ReadsEveryTwoSecondsUntilItsCloseBox) {
  // Initial words that show as 1:2:3 on the import row.
  meter_.raw(HourMeter::kHoras, {0x0001, 0x0203, 0, 0});
  int panel = 0;
  std::vector<int> reads;  // after 1.9 s, 2 s, then after six more ticks
  Hms refreshed {-1, -1, -1}, gimp {-1, -1, -1}, gexp {-1, -1, -1};
  int ticks = 0;
  int reads_after_close = -1;
  bool gone = false;
  std::vector<Step> steps = {
      {hours_on_top,
       [&] {
         panel = panel_cuentahoras;
         // New words for the 2 s read. Import 0x0002/0x0A0B becomes 2:10:11.
         meter_.raw(HourMeter::kHoras, {0x0002, 0x0A0B, 0x0003, 0x0405});
         // Just short of the 2 s period, so the read count must still be 1.
         plat::sys::clock_advance(1.9);
       }},
      {always,
       [&] {
         reads.push_back(meter_.hour_reads());
         plat::sys::clock_advance(0.1);
       }},
      {[&] { return meter_.hour_reads() >= 2; },
       [&] {
         reads.push_back(meter_.hour_reads());
         refreshed = imp();
       }},
  };
  // Six more ticks, each once the one before has been read.
  for (int i = 0; i < 6; ++i) {
    // i is captured by value because the step's lambda runs after the loop has ended.
    steps.push_back({[&, i] { return meter_.hour_reads() >= 2 + i; },
                     [&] {
                       ++ticks;
                       tick();
                     }});
  }
  steps.push_back({[&] { return meter_.hour_reads() >= 8; },
                   [&] {
                     reads.push_back(meter_.hour_reads());
                     gimp = gen_imp();
                     gexp = gen_exp();
                     // Closes through the window's close box, the same way the counters test does.
                     drv::close_window(panel);
                   }});
  // After the close, the panel must be gone, and two more ticks must not raise the read count
  // above 8.
  steps.push_back({configuration_on_top, [&] {
                     gone = !ui::panel_exists(panel);
                     tick();
                     tick();
                   }});
  steps.push_back({always, [&] { reads_after_close = meter_.hour_reads(); }});
  EXPECT_EQ(run(steps), 0);
  EXPECT_EQ(ticks, 6);
  EXPECT_EQ(reads, (std::vector<int> {1, 2, 8}));
  EXPECT_EQ(refreshed, (Hms {2, 10, 11}));
  EXPECT_EQ(gimp, (Hms {0, 0, 0}));
  EXPECT_EQ(gexp, (Hms {0, 0, 0}));
  EXPECT_TRUE(gone);
  EXPECT_EQ(reads_after_close, 8);
  EXPECT_EQ(panel_cuentahoras, 0);
}

// --- Header and title -------------------------------------------------------------

struct Header {
  const char* name;
  std::string host;
  int tcp_port;
  std::string telephone;
  std::string description;
  // Expected header lines and title, built when the test runs.
  std::function<std::string()> com, baud, phone, title;
};
void PrintTo(const Header& h, std::ostream* os) { *os << h.name; }

// A TCP link shows host:port on the COM line and leaves the baud and telephone lines empty.
// Trailing blanks are trimmed from the description, which is added to the title after " - ". A
// serial link shows COM, baud and telephone, and an empty description leaves the title bare.
const Header kHeaders[] = {
    {"HostWithTrailingBlanks", "192.168.1.50", 30000, "", "Sala 1   ", [] { return std::string("192.168.1.50:30000"); },
     [] { return std::string(); }, [] { return std::string(); },
     [] { return etiqueta(TXT_CUENTAHORAS) + " - Sala 1"; }},
    {"SerialWithTelephone", "", 0, "912345678", "", [] { return std::string("COM : 3"); },
     [] { return etiqueta(TXT_BAUDIOS) + " : 19200"; }, [] { return etiqueta(TXT_TELEFONO) + " : 912345678"; },
     [] { return etiqueta(TXT_CUENTAHORAS); }},
};

// Loads the panel directly, without opening the configuration screen first.
class Headers : public orbtest::Orb41Screens, public ::testing::WithParamInterface<Header> {};

TEST_P(Headers, ShowTheLinkOneLineUnderTheOtherAndTheTrimmedDescription) {
  const Header& h = GetParam();
  // The arguments 3 and 7 come back as "COM : 3" and "Id : 7".
  ORB41_Guardar_Sesion(3, 7, 19200, h.telephone, h.description, h.host, h.tcp_port);
  const int p = Vexa_ORB41_HORA_Carga_pantalla(0);
  ASSERT_GT(p, 0);
  // Set before Vexa_ORB41_HORA_Etiquetas, which is given no panel argument.
  panel_cuentahoras = p;
  EXPECT_EQ(Vexa_ORB41_HORA_Etiquetas(), 0);
  std::string title;
  ui::get_panel_attr(p, ui::Attr::kTitle, title);
  EXPECT_EQ(drv::text_of(p, ORB41_HORA_COM), h.com());
  EXPECT_EQ(drv::text_of(p, ORB41_HORA_ID), "Id : 7");
  EXPECT_EQ(drv::text_of(p, ORB41_HORA_VELOCIDAD), h.baud());
  EXPECT_EQ(drv::text_of(p, ORB41_HORA_TELEFONO), h.phone());
  EXPECT_EQ(title, h.title());
  EXPECT_EQ(drv::label_of(p, ORB41_HORA_SALIR), etiqueta(TXT_SALIR));
  int last_top = -1;
  // Each line's top must be strictly below the previous one, so the four lines stand one under the
  // other.
  for (const int line : {ORB41_HORA_COM, ORB41_HORA_ID, ORB41_HORA_VELOCIDAD, ORB41_HORA_TELEFONO}) {
    int top = 0;
    ui::get_attr(p, line, ui::Attr::kTop, top);
    EXPECT_GT(top, last_top);
    last_top = top;
  }
  // Discards the panel and clears the global so later tests start with no hours screen.
  ui::discard_panel(p);
  panel_cuentahoras = 0;
}

INSTANTIATE_TEST_SUITE_P(Links, Headers, ::testing::ValuesIn(kHeaders),
                         [](const ::testing::TestParamInfo<Header>& p) { return std::string(p.param.name); });

TEST_F(HourCounters, BuildsItsPanelWithTheRowCaptionsAndAStoppedTimer) {
  const int p = Vexa_ORB41_HORA_Carga_pantalla(0);
  ASSERT_GT(p, 0);
  std::string name;
  int width = 0, height = 0, close = 0, enabled = -1;
  ui::get_panel_attr(p, ui::Attr::kConstantName, name);
  ui::get_panel_attr(p, ui::Attr::kWidth, width);
  ui::get_panel_attr(p, ui::Attr::kHeight, height);
  ui::get_panel_attr(p, ui::Attr::kCloseCtrl, close);
  // The timer is disabled when the panel loads, so nothing is read until the screen is shown.
  ui::get_attr(p, ORB41_HORA_TIMER, ui::Attr::kEnabled, enabled);
  EXPECT_EQ(name, "ORB41_HORA");
  EXPECT_EQ(width, 278);
  EXPECT_EQ(height, 360);
  EXPECT_EQ(close, ORB41_HORA_SALIR);
  EXPECT_EQ(enabled, 0);
  EXPECT_EQ(drv::text_of(p, ORB41_HORA_TEXTMAIN), etiqueta(400));
  EXPECT_EQ(drv::text_of(p, ORB41_HORA_TEXTGEN), etiqueta(401));
  for (const int c : {ORB41_HORA_TEXT_IMP, ORB41_HORA_TEXT_GIMP}) EXPECT_EQ(drv::text_of(p, c), etiqueta(399));
  for (const int c : {ORB41_HORA_TEXT_EXP, ORB41_HORA_TEXT_GEXP}) EXPECT_EQ(drv::text_of(p, c), etiqueta(398));
  // One control from each of the three columns is sampled, and each must be an indicator.
  for (const int c : {ORB41_HORA_HORA_IMP, ORB41_HORA_MIN_EXP, ORB41_HORA_SEG_GEXP}) {
    int mode = -1;
    ui::get_attr(p, c, ui::Attr::kCtrlMode, mode);
    EXPECT_EQ(mode, ui::kIndicator);
  }
  ui::discard_panel(p);
}

// --- A failed read ------------------------------------------------------------------

using orbtest::Failure;

// Same stack codes as the counters test: 1 configuration, 2 hours screen, 3 message.
const Failure kFailures[] = {
    {"AtOpening", true, {1, 3}},
    {"WhileOpen", false, {1, 2, 3}},
};

class FailedRead : public HourCounters, public ::testing::WithParamInterface<Failure> {};

TEST_P(FailedRead, ShowsTheEngineMessageThenLeavesOnlyTheConfigurationScreen) {
  const Failure& f = GetParam();
  std::vector<int> stack;
  int hours_panel = 0;
  when_popup([](int popup) { return drv::find_control(popup, "OK") != 0; },
             [&](int popup) {
               for (const int p : ui::popup_stack()) {
                 stack.push_back(p == panel_configuracion ? 1 : p == popup ? 3 : p == panel_cuentahoras ? 2 : 0);
               }
               drv::click(popup, drv::find_control(popup, "OK"));
             });
  std::vector<Step> steps;
  if (!f.at_opening) {
    steps.push_back({hours_on_top, [&] {
                       hours_panel = panel_cuentahoras;
                       // Makes reads at 412 fail, and the tick starts the next read so that it
                       // fails.
                       meter_.fail_reads("[412]");
                       tick();
                     }});
  }
  steps.push_back({[] { return panel_cuentahoras == 0; }, [] {}});
  int cursor = -1;
  bool hours_gone = false;
  steps.push_back({configuration_on_top, [&] {
                     cursor = ui::mouse_cursor();
                     // When the read fails at opening, hours_panel is never captured and stays 0,
                     // so that case counts as gone.
                     hours_gone = hours_panel == 0 || !ui::panel_exists(hours_panel);
                   }});
  EXPECT_EQ(run(steps,
                [&] {
                  // Armed before the button press so the very first read fails.
                  if (f.at_opening) meter_.fail_reads("[412]");
                }),
            0);
  EXPECT_EQ(stack, f.stack_at_message);
  EXPECT_EQ(cursor, ui::kCursorDefault);
  EXPECT_TRUE(hours_gone);
  EXPECT_TRUE(ui::popup_stack().empty());
}

INSTANTIATE_TEST_SUITE_P(Reads, FailedRead, ::testing::ValuesIn(kFailures),
                         [](const ::testing::TestParamInfo<Failure>& p) { return std::string(p.param.name); });

}  // namespace
