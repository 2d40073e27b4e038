/*
 * Tests the THD screen that Vexa_ORB41_armonicos opens against the fixture's simulated meter. Each
 * test registers its actions with `when` before calling open(), because open() only returns once
 * the screen is left or its polling has stopped. The first test reads the shown values and leaves
 * by Exit. The second silences the meter while the screen is up. The third silences it before
 * opening.
 */
#include "orb41/thd.h"

#include <gtest/gtest.h>

#include "orb41/pantallas.h"
#include "platform/ui/ui.h"
#include "tests/orb41/orb41_fixture.h"

namespace ui = plat::ui;

namespace {

class ThdScreen : public orbtest::Orb41Screens {
 protected:
  int open() { return Vexa_ORB41_armonicos(kCom, 1, 9600, "", "", "", 0); }
  // The screen's panel while it is up.
  static int screen() { return top_popup(); }
};

TEST_F(ThdScreen, ShowsTheMetersValuesUntilExit) {
  meter_.set({{"V1", 231.5}, {"V2", 229.0}, {"V3", 230.2}, {"I1", 4.2}, {"THDV1", 2.5}, {"THDI3", 11.0}});
  std::string title;
  double v1 = 0, v2 = 0, i1 = 0, thdv1 = 0, thdi3 = 0, fundamental = 0;
  // Waits until V1 shows a positive value, so a read cycle has filled the screen before its
  // controls are sampled.
  when([] { return value(screen(), ORB41_ARMO_V_1) > 0; },
       [&] {
         const int p = screen();
         ui::get_panel_attr(p, ui::Attr::kTitle, title);
         v1 = value(p, ORB41_ARMO_V_1);
         v2 = value(p, ORB41_ARMO_V_2);
         i1 = value(p, ORB41_ARMO_I_1);
         thdv1 = value(p, ORB41_ARMO_P_VTHD_1);
         thdi3 = value(p, ORB41_ARMO_P_ITHD_3);
         fundamental = value(p, ORB41_ARMO_P_V_2);
         orbtest::ui::click(p, ORB41_ARMO_SALIR);
       });
  EXPECT_EQ(open(), 0);
  EXPECT_EQ(title, "THD");
  EXPECT_NEAR(v1, 231.5, 0.1);
  EXPECT_NEAR(v2, 229.0, 0.1);
  EXPECT_NEAR(i1, 4.2, 0.01);
  EXPECT_NEAR(thdv1, 2.5, 0.01);
  EXPECT_NEAR(thdi3, 11.0, 0.01);
  EXPECT_DOUBLE_EQ(fundamental, 100.0);
  EXPECT_TRUE(ui::popup_stack().empty());
}

TEST_F(ThdScreen, AMeterThatStopsAnsweringFreezesTheValues) {
  int panel = 0;
  double before = 0;
  when([] { return value(screen(), ORB41_ARMO_V_1) > 0; },
       [&] {
         panel = screen();
         before = value(panel, ORB41_ARMO_V_1);
         // Requests are cleared here so that any later request proves polling went on after the
         // failure.
         meter_.set_silent(true);
         meter_.clear_requests();
         expect_message();
       });
  // Shortens the I/O time-outs so the silent meter's read fails quickly instead of waiting the
  // full time-out.
  plat::sys::set_io_time_scale(0.05);
  EXPECT_EQ(open(), 0);  // polling has stopped
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_NE(messages_[0].find(etiqueta(24)), std::string::npos);
  // The window stays with its last values until the user leaves it.
  ASSERT_TRUE(ui::panel_exists(panel));
  EXPECT_EQ(value(panel, ORB41_ARMO_V_1), before);
  // Runs the event loop half a second with no exit condition, giving any leftover timer a chance
  // to poll.
  orbtest::ui::run_until([] { return false; }, 0.5);
  EXPECT_TRUE(meter_.requests().empty());
  orbtest::ui::close_window(panel);  // the close box is Exit
  EXPECT_FALSE(ui::panel_exists(panel));
}

TEST_F(ThdScreen, NoWindowWhenTheBaseCannotBeRead) {
  meter_.set_silent(true);
  plat::sys::set_io_time_scale(0.05);
  expect_message();
  EXPECT_EQ(open(), 0);
  EXPECT_EQ(messages_.size(), 1u);
  EXPECT_TRUE(ui::popup_stack().empty());
  // A failed opening must not leave the busy cursor behind.
  EXPECT_EQ(ui::mouse_cursor(), ui::kCursorDefault);
}

}  // namespace
