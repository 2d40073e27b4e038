// The polling screens' value fields show nothing until the meter's first good
// read, also when that read failed: a 0 next to "No answer" reads as a dead
// line. A later failed read leaves the last good values on show.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "orb41/maxima_demanda.h"
#include "orb41/maximos.h"
#include "orb41/pantallas.h"
#include "orb41/thd.h"
#include "orb41/toma_de_datos.h"
#include "platform/sys.h"
#include "platform/ui/ui.h"
#include "tests/orb41/orb41_fixture.h"

namespace ui = plat::ui;
namespace drv = orbtest::ui;

namespace {

// One polling screen as these tests drive it: the call that opens it on COM 1, the fields a good
// read fills, its timer period, and how many message windows a first read on a silent meter raises
// before the screen either stays or goes.
struct Screen {
  const char* name;
  std::function<int()> open;
  // Pointers rather than values, so each control number is read at the moment `shown` dereferences
  // it, not when the table is built.
  std::vector<int*> fields;  // those a good read fills
  double period;             // of the screen's timer, in seconds
  int messages;              // from a first read on a silent meter
  bool stays;                // open with its values after a failed read
};

// Lets gtest print a parameter by its name in failure output instead of as raw bytes.
void PrintTo(const Screen& s, std::ostream* os) { *os << s.name; }

// Built once, on the first call, and shared by both suites below; `staying` filters it for the
// later-read suite.
const std::vector<Screen>& screens() {
  static const std::vector<Screen> all = {
      {"data capture",
       [] { return Vexa_ORB41_toma_de_datos(1, 1, 9600, "", "", "", "", "", 0); },
       {&ORB41_TOMA_VFR, &ORB41_TOMA_VRS, &ORB41_TOMA_FRECUENCIA, &ORB41_TOMA_IFN, &ORB41_TOMA_PRST, &ORB41_TOMA_QFS,
        &ORB41_TOMA_SFT, &ORB41_TOMA_COSENO, &ORB41_TOMA_EPMAS, &ORB41_TOMA_EQMENOS},
       0.1,
       2,  // the energy constant's read, then the values'
       true},
      {"THD",
       [] { return Vexa_ORB41_armonicos(1, 1, 9600, "", "", "", 0); },
       {&ORB41_ARMO_V_1, &ORB41_ARMO_I_3, &ORB41_ARMO_P_VTHD_1, &ORB41_ARMO_P_VTHD_2, &ORB41_ARMO_P_ITHD_3},
       0.2,
       1,
       true},
      {"maximum demand",
       [] { return Vexa_ORB41_Maxima_Demanda(1, 1, 9600, "", "", "", 0); },
       {&ORB41_MAXDEM_P_ACT, &ORB41_MAXDEM_P_ANT, &ORB41_MAXDEM_P_MAX_N, &ORB41_MAXDEM_S_MAX, &ORB41_MAXDEM_L1_ACT,
        &ORB41_MAXDEM_L3_MAX},
       2.0,
       1,
       true},
      {"maxima and minima",
       [] { return Vexa_ORB41_Max_Min(1, 1, 9600, "", "", "", 0); },
       {&ORB41_MAXMIN_VFRM, &ORB41_MAXMIN_VFRm, &ORB41_MAXMIN_IFTM, &ORB41_MAXMIN_COSm, &ORB41_MAXMIN_FRECM},
       1.0,
       1,
       false},
  };
  return all;
}

class FirstRead : public orbtest::Orb41Screens, public testing::WithParamInterface<Screen> {
 protected:
  void SetUp() override {
    Orb41Screens::SetUp();
    plat::sys::clock_set_manual(true);
  }
  void TearDown() override {
    plat::sys::clock_set_manual(false);
    Orb41Screens::TearDown();
  }
  static int screen() { return lowest_popup(); }
  // Texts of the parameter's fields in table order; a vector of that many empty strings is what
  // "shows nothing" compares against.
  static std::vector<std::string> shown(int panel) {
    std::vector<std::string> t;
    for (const int* f : GetParam().fields) t.push_back(drv::text_of(panel, *f));
    return t;
  }
  // Answers `n` message windows, one after the other.
  void answer_messages(int n) {
    // Each handler arms the next `when_popup` only after clicking OK, so `n` windows are answered
    // one at a time in the order they appear; with `n` of 0 nothing is armed.
    if (n <= 0) return;
    when_popup([](int popup) { return drv::find_control(popup, "OK") != 0; },
               [this, n](int popup) {
                 messages_.push_back(drv::popup_message(popup));
                 drv::click(popup, drv::find_control(popup, "OK"));
                 answer_messages(n - 1);
               });
  }
};

TEST_P(FirstRead, FieldsStayEmptyUntilAGoodRead) {
  const Screen& s = GetParam();
  int panel = 0;
  std::vector<std::string> opening;
  // Once the screen is up, its fields are recorded before any tick, then the meter goes silent,
  // I/O time is scaled to 0.05, the expected messages are armed and the clock moves one period so
  // the timer's first read meets the silent meter.
  when([] { return screen() != 0; },
       [&] {
         panel = screen();
         opening = shown(panel);
         meter_.set_silent(true);
         plat::sys::set_io_time_scale(0.05);
         answer_messages(s.messages);
         plat::sys::clock_advance(s.period);
       });
  EXPECT_EQ(s.open(), 0);
  // Before any read every field is empty, not a zero.
  EXPECT_EQ(opening, std::vector<std::string>(s.fields.size()));
  EXPECT_EQ(messages_.size(), static_cast<std::size_t>(s.messages));
  // A screen that closes on a failed read has no fields left to check.
  if (!s.stays) {
    EXPECT_FALSE(ui::panel_exists(panel));
    return;
  }
  ASSERT_TRUE(ui::panel_exists(panel));
  // After the failed first read the fields are still empty rather than filled with zeros.
  EXPECT_EQ(shown(panel), std::vector<std::string>(s.fields.size()));
  // The screen is still open after `open` returns, so it is closed here before the popup stack is
  // checked.
  drv::close_window(panel);
  EXPECT_TRUE(ui::popup_stack().empty());
}

// The screens that stay open after a failed read.
class LaterRead : public FirstRead {};

// Two ordered steps: one period's tick gives a good read; once the first field has text, the
// values are kept, the meter goes silent and a second tick makes a read fail with one message.
TEST_P(LaterRead, AFailedReadKeepsTheLastGoodValues) {
  const Screen& s = GetParam();
  int panel = 0;
  std::vector<std::string> good;
  in_order({
      {[] { return screen() != 0; },
       [&] {
         panel = screen();
         plat::sys::clock_advance(s.period);
       }},
      {[&] { return drv::text_of(panel, *s.fields.front()) != ""; },
       [&] {
         good = shown(panel);
         meter_.set_silent(true);
         plat::sys::set_io_time_scale(0.05);
         answer_messages(1);
         plat::sys::clock_advance(s.period);
       }},
  });
  EXPECT_EQ(s.open(), 0);
  ASSERT_EQ(messages_.size(), 1u);
  ASSERT_TRUE(ui::panel_exists(panel));
  // Proves the snapshot held values, so the equality below cannot pass on empty fields.
  for (const std::string& t : good) EXPECT_NE(t, "");
  EXPECT_EQ(shown(panel), good);
  drv::close_window(panel);
}

std::string name_of(const testing::TestParamInfo<Screen>& info) {
  std::string n;
  // Test names may hold only letters, digits and underscores, so spaces become underscores, e.g.
  // "maximum demand" gives "maximum_demand".
  for (const char ch : std::string(info.param.name)) n += ch == ' ' ? '_' : ch;
  return n;
}
// Only the screens with `stays` set; "maxima and minima" closes on a failed read and has no values
// to keep.
std::vector<Screen> staying() {
  std::vector<Screen> out;
  for (const Screen& s : screens()) {
    if (s.stays) out.push_back(s);
  }
  return out;
}

// Both suites share the name generator, so a screen keeps one name across them.
INSTANTIATE_TEST_SUITE_P(Screens, FirstRead, testing::ValuesIn(screens()), name_of);
INSTANTIATE_TEST_SUITE_P(Screens, LaterRead, testing::ValuesIn(staying()), name_of);

}  // namespace
