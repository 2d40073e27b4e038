/*
 * Drives the ORB41 maximum-demand screen against the simulated meter, with a manual clock so each
 * two-second read can be counted exactly. Each test stocks meter_, queues condition/action steps
 * with in_order or when, then calls open(), which runs those steps while its window is up;
 * assertions run afterwards on values the steps copied out. Read cycles come from the meter's
 * request log, and writes are told apart by start address: 204 after an interval change, 218 after
 * a reset. Password and message popups are answered by fixture helpers queued just before the
 * action that raises them.
 */
#include "orb41/maxima_demanda.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "orb41/pantallas.h"
#include "platform/registry.h"
#include "platform/sys.h"
#include "platform/ui/ui.h"
#include "tests/orb41/orb41_fixture.h"
#include "vexa/password.h"
#include "vexa/programa.h"
#include "vexa/textos.h"

namespace ui = plat::ui;
namespace drv = orbtest::ui;

namespace {

// Ticks are counted on the manual clock: the screen reads every 2 s.
class MaximaDemanda : public orbtest::Orb41Screens {
 protected:
  // Switching to the manual clock after the base SetUp means time moves only through
  // clock_advance, which lets the tests sample the read count at exact instants.
  void SetUp() override {
    Orb41Screens::SetUp();
    plat::sys::clock_set_manual(true);
  }

  // Opens the screen on kCom, the port SetUp wired to the meter; the tests expect 0 after a run of
  // the window and -1 when the opening read fails.
  int open() { return Vexa_ORB41_Maxima_Demanda(kCom, 1, 9600, "", "", "", 0); }
  // The screen is the first popup pushed, so it is the lowest one; password and message popups sit
  // above it.
  static int screen() { return lowest_popup(); }
  // One read period of this screen.
  static void tick() { plat::sys::clock_advance(2.0); }
  static bool always() { return true; }
  // Read cycles served so far: each reads the demand block once.
  int cycles() { return served(4, 68); }
  // Start address of each write request, in the order the meter received them.
  std::vector<int> writes_at() {
    std::vector<int> w;
    for (const auto& r : writes()) w.push_back(r.address);
    return w;
  }
  // The interval ring's value, or -1 if get_ctrl_val leaves v unset.
  static int ring(int panel) {
    int v = -1;
    ui::get_ctrl_val(panel, ORB41_MAXDEM_INTERVALO, v);
    return v;
  }
};

TEST_F(MaximaDemanda, ShowsTheDemandValuesEveryTwoSeconds) {
  // INTERVAL 20 is checked against the ring at opening; every other value is distinct, so a field
  // wired to the wrong quantity shows as a mismatch.
  meter_.set({{"INTERVAL", 20},
              {"DI1", 3.1},
              {"DI1_MAX", 7.2},
              {"DI2", 3.3},
              {"DI2_MAX", 7.4},
              {"DI3", 3.5},
              {"DI3_MAX", 7.6},
              {"DP", 2.1},
              {"DP_PREV", 2.3},
              {"DP_MAX", 4.5},
              {"DP_MAXNEG", -1.2},
              {"DQ", 0.7},
              {"DQ_PREV", 0.9},
              {"DQ_MAX", 1.8},
              {"DQ_MAXNEG", -0.4},
              {"DS", 2.6},
              {"DS_MAX", 5.1}});
  // Pairs each screen field with the meter quantity it must show; the field is held by pointer
  // because the control ids are variables.
  const struct {
    const char* quantity;
    const int* field;
  } fields[] = {
      {"DP", &ORB41_MAXDEM_P_ACT},          {"DP_PREV", &ORB41_MAXDEM_P_ANT},     {"DP_MAX", &ORB41_MAXDEM_P_MAX},
      {"DP_MAXNEG", &ORB41_MAXDEM_P_MAX_N}, {"DQ", &ORB41_MAXDEM_Q_ACT},          {"DQ_PREV", &ORB41_MAXDEM_Q_ANT},
      {"DQ_MAX", &ORB41_MAXDEM_Q_MAX},      {"DQ_MAXNEG", &ORB41_MAXDEM_Q_MAX_N}, {"DS", &ORB41_MAXDEM_S_ACT},
      {"DS_MAX", &ORB41_MAXDEM_S_MAX},      {"DI1", &ORB41_MAXDEM_L1_ACT},        {"DI1_MAX", &ORB41_MAXDEM_L1_MAX},
      {"DI2", &ORB41_MAXDEM_L2_ACT},        {"DI2_MAX", &ORB41_MAXDEM_L2_MAX},    {"DI3", &ORB41_MAXDEM_L3_ACT},
      {"DI3_MAX", &ORB41_MAXDEM_L3_MAX},
  };

  int panel = 0;
  std::string title, reset, exit_, interval_caption, present, peak;
  int ring_at_opening = 0;
  // Starts at -1 so a step that never ran cannot pass as the expected 0.0.
  double before_first_tick = -1;
  std::vector<int> counted;  // cycles after 1.9 s, 2 s, 3.9 s and 4 s
  std::vector<double> shown;

  // The steps sample the read count just before and just after each 2 s mark: advances of 1.9,
  // 0.1, 1.9 and 0.1 put samples at 1.9 s, 2.0 s, 3.9 s and 4.0 s, expected as 0, 1, 1 and 2
  // cycles.
  in_order({
      {[] { return screen() != 0; },
       [&] {
         panel = screen();
         ui::get_panel_attr(panel, ui::Attr::kTitle, title);
         reset = drv::label_of(panel, ORB41_MAXDEM_RESET);
         exit_ = drv::label_of(panel, ORB41_MAXDEM_SALIR);
         interval_caption = drv::label_of(panel, ORB41_MAXDEM_INTERVALO);
         present = drv::text_of(panel, ORB41_MAXDEM_TXT_ACT_2);
         peak = drv::text_of(panel, ORB41_MAXDEM_TXT_MAX_1);
         ring_at_opening = ring(panel);
         before_first_tick = 0;
         // The sum of absolute values is 0 only if every field is still blank, proving nothing is
         // shown before the first read.
         for (const auto& f : fields) before_first_tick += std::fabs(value(panel, *f.field));
         plat::sys::clock_advance(1.9);
       }},
      {always,
       [&] {
         counted.push_back(cycles());
         plat::sys::clock_advance(0.1);
       }},
      {[&] { return cycles() >= 1; },
       [&] {
         // Waiting on cycles() >= 1 instead of always lets the read land before the fields are
         // copied.
         counted.push_back(cycles());
         for (const auto& f : fields) shown.push_back(value(panel, *f.field));
         plat::sys::clock_advance(1.9);
       }},
      {always,
       [&] {
         counted.push_back(cycles());
         plat::sys::clock_advance(0.1);
       }},
      {[&] { return cycles() >= 2; },
       [&] {
         counted.push_back(cycles());
         // Exit ends the window, so open() returns and the checks below run.
         drv::click(panel, ORB41_MAXDEM_SALIR);
       }},
  });
  EXPECT_EQ(open(), 0);

  EXPECT_EQ(title, etiqueta(319));
  EXPECT_EQ(reset, etiqueta(253));
  EXPECT_EQ(exit_, etiqueta(5));
  EXPECT_EQ(interval_caption, etiqueta(237));
  EXPECT_EQ(present, etiqueta(258));
  EXPECT_EQ(peak, etiqueta(255));
  EXPECT_EQ(ring_at_opening, 20);
  EXPECT_EQ(before_first_tick, 0.0);
  EXPECT_EQ(counted, (std::vector<int> {0, 1, 1, 2}));
  ASSERT_EQ(shown.size(), std::size(fields));
  for (std::size_t i = 0; i < shown.size(); ++i) {
    const double held = meter_.get(fields[i].quantity);
    // The tolerance scales with the value: for 7.6 it is 1e-4 * 7.6 + 1e-4 = 0.00086, leaving room
    // for rounding between meter and display.
    EXPECT_NEAR(shown[i], held, 1e-4 * std::fabs(held) + 1e-4) << fields[i].quantity;
  }
  // Exit must destroy the panel, not merely hide it, and leave no popup behind.
  EXPECT_FALSE(ui::panel_exists(panel));
  EXPECT_TRUE(ui::popup_stack().empty());
}

// Each case opens the screen afresh; the meter and I/O time scale are reset first because the
// not-answered case leaves I/O scaled down.
TEST_F(MaximaDemanda, IntervalIsWrittenOnlyBehindTheRightPassword) {
  store_password(orbtest::kPassword);
  // kPicked chooses an item as a user would; kKeyboard sets the value and commits without a press
  // on the ring.
  enum class How { kPicked, kKeyboard };
  const struct {
    const char* what;
    int meter;  // the meter's interval at the opening
    How how;
    const char* typed;  // nullptr: the password window is left with Exit
    bool answers;       // the meter answers the write
    int expected;       // the meter's interval afterwards, and the ring's
    std::vector<std::string> messages;
  } cases[] = {
      {"right", 15, How::kPicked, orbtest::kPassword, true, 30, {}},
      {"wrong", 15, How::kPicked, "secret", true, 15, {etiqueta(214)}},
      {"cancelled", 15, How::kPicked, nullptr, true, 15, {}},
      {"not answered", 15, How::kPicked, orbtest::kPassword, false, 15, {etiqueta(24)}},
      // A choice made without a press on the ring goes back to the
      // interval read at the opening.
      {"keyboard, cancelled", 10, How::kKeyboard, nullptr, true, 10, {}},
      // An interval none of the items holds is shown as it is.
      {"unlisted, cancelled", 7, How::kPicked, nullptr, true, 7, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    meter_.set({{"INTERVAL", c.meter}});
    meter_.set_silent(false);
    plat::sys::set_io_time_scale(1.0);
    messages_.clear();
    int at_opening = 0, after = 0;
    std::string shown_at_opening;
    std::vector<int> sent;
    // Everything happens in the first appearance of the window: the password answer and any
    // message are queued before the ring change that raises them.
    when([] { return screen() != 0; },
         [&] {
           const int panel = screen();
           at_opening = ring(panel);
           int index = -1;
           ui::get_ctrl_index(panel, ORB41_MAXDEM_INTERVALO, index);
           ui::get_label_from_index(panel, ORB41_MAXDEM_INTERVALO, index, shown_at_opening);
           // Clearing here makes sent hold only writes caused by the ring change.
           meter_.clear_requests();
           answer_password(c.typed);
           // Only the wrong-password case gets a message from the check itself; the not-answered
           // case queues its own below.
           if (!c.messages.empty() && c.messages[0] == etiqueta(214)) expect_message();
           if (!c.answers) {
             // The check passes before the meter is asked.
             meter_.set_silent(true);
             plat::sys::set_io_time_scale(0.05);
             expect_message();
           }
           if (c.how == How::kPicked) {
             drv::pick_ring_item(panel, ORB41_MAXDEM_INTERVALO, 5);  // "30 min."
           } else {
             // Committing through the callback reproduces a keyboard choice with no press on the
             // ring.
             ui::set_ctrl_val(panel, ORB41_MAXDEM_INTERVALO, 30);
             ui::call_ctrl_callback(panel, ORB41_MAXDEM_INTERVALO, ui::kCommit);
           }
           // Read after the callback: the ring must show the interval that was kept, c.expected.
           after = ring(panel);
           sent = writes_at();
           // The meter answers again so that Exit closes the window normally.
           meter_.set_silent(false);
           drv::click(panel, ORB41_MAXDEM_SALIR);
         });
    EXPECT_EQ(open(), 0);
    EXPECT_TRUE(ui::popup_stack().empty());
    EXPECT_EQ(at_opening, c.meter);
    // The label comes from the meter's value, so 7 shows as "7 min." although no item holds 7.
    EXPECT_EQ(shown_at_opening, std::to_string(c.meter) + " min.");
    EXPECT_EQ(after, c.expected);
    EXPECT_EQ(meter_.get("INTERVAL"), c.expected);
    EXPECT_EQ(messages_.size(), c.messages.size());
    for (std::size_t i = 0; i < c.messages.size() && i < messages_.size(); ++i) {
      EXPECT_NE(messages_[i].find(c.messages[i]), std::string::npos) << messages_[i];
    }
    // No write may leave when the password window was cancelled or refused; the not-answered case
    // is not checked for writes.
    if (c.typed == nullptr || c.messages == std::vector<std::string> {etiqueta(214)}) {
      EXPECT_TRUE(sent.empty());
    } else if (c.answers) {
      // Exactly one write, at 204, when the right password was typed and the meter answered.
      EXPECT_EQ(sent, std::vector<int> {204});
    }
  }
}

// kPasswordCases gives, for each case, the typed text, whether a refusal message follows and
// whether the maxima are cleared.
TEST_F(MaximaDemanda, ResetOnlyBehindTheRightPassword) {
  store_password(orbtest::kPassword);
  for (const auto& c : orbtest::kPasswordCases) {
    SCOPED_TRACE(c.what);
    // Maxima sit above the present values, so a reset shows as a drop.
    meter_.set({{"DP", 2.0}, {"DP_MAX", 4.5}, {"DI1", 3.0}, {"DI1_MAX", 7.2}});
    messages_.clear();
    double right_after = 0, next_cycle = 0, next_cycle_current = 0;
    std::vector<int> sent;
    int panel = 0;
    // One tick brings the first read; the reset step waits until P max shows above 4.0, meaning
    // that read has landed.
    in_order({
        {[] { return screen() != 0; }, tick},
        {[] { return value(screen(), ORB41_MAXDEM_P_MAX) > 4.0; },
         [&] {
           panel = screen();
           meter_.clear_requests();
           answer_password(c.typed);
           if (c.message) expect_message();
           drv::click(panel, ORB41_MAXDEM_RESET);
           // The screen reads again only at its next tick.
           right_after = value(panel, ORB41_MAXDEM_P_MAX);
           sent = writes_at();
           // Requests were cleared before the reset, so the next step's cycles() >= 1 waits for
           // the first read after it.
           tick();
         }},
        {[&] { return cycles() >= 1; },
         [&] {
           next_cycle = value(panel, ORB41_MAXDEM_P_MAX);
           next_cycle_current = value(panel, ORB41_MAXDEM_L1_MAX);
           drv::click(panel, ORB41_MAXDEM_SALIR);
         }},
    });
    EXPECT_EQ(open(), 0);
    EXPECT_TRUE(ui::popup_stack().empty());
    EXPECT_NEAR(right_after, 4.5, 1e-3);
    EXPECT_EQ(messages_, c.message ? std::vector<std::string> {etiqueta(214)} : std::vector<std::string> {});
    // A cleared reset sends one write to 218, and the meter zeroes both the power and the current
    // maxima.
    if (c.cleared) {
      EXPECT_EQ(sent, std::vector<int> {218});
      EXPECT_EQ(meter_.get("DP_MAX"), 0.0);
      EXPECT_EQ(meter_.get("DI1_MAX"), 0.0);
      EXPECT_EQ(next_cycle, 0.0);
      EXPECT_EQ(next_cycle_current, 0.0);
    } else {
      EXPECT_TRUE(sent.empty());
      EXPECT_NEAR(meter_.get("DP_MAX"), 4.5, 1e-3);
      EXPECT_NEAR(next_cycle, 4.5, 1e-3);
      EXPECT_NEAR(next_cycle_current, 7.2, 1e-3);
    }
  }
}

// When a read fails while the window is up, one message appears and the window stays modal with
// its last values and reads nothing more.
TEST_F(MaximaDemanda, AMeterThatStopsAnsweringFreezesTheWindow) {
  meter_.set({{"DP_MAX", 4.5}});
  int panel = 0;
  when([] { return screen() != 0; }, tick);
  when([] { return value(screen(), ORB41_MAXDEM_P_MAX) > 4.0; },
       [&] {
         panel = screen();
         meter_.set_silent(true);
         // Scaling I/O time down shortens the wait on the silent meter.
         plat::sys::set_io_time_scale(0.05);
         expect_message();
         tick();
       });
  EXPECT_EQ(open(), 0);  // polling has stopped
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_NE(messages_[0].find(etiqueta(24)), std::string::npos);
  // The window stays, modal, with its last values, and reads no more.
  ASSERT_TRUE(ui::panel_exists(panel));
  // Still the lowest popup, so nothing else was left open over it.
  EXPECT_EQ(screen(), panel);
  EXPECT_NEAR(value(panel, ORB41_MAXDEM_P_MAX), 4.5, 1e-3);
  meter_.set_silent(false);
  meter_.clear_requests();
  // Six seconds would be three read periods had the timer kept running; the never-true run_until
  // processes events for 0.3 s so any due read would be sent.
  plat::sys::clock_advance(6.0);
  drv::run_until([] { return false; }, 0.3);
  EXPECT_TRUE(meter_.requests().empty());
  drv::close_window(panel);  // the close box is Exit
  EXPECT_FALSE(ui::panel_exists(panel));
  EXPECT_TRUE(ui::popup_stack().empty());
}

// A failed read at opening gives one message and no window, open() returns -1, and the cursor is
// back to default.
TEST_F(MaximaDemanda, NoWindowWhenTheMeterCannotBeRead) {
  meter_.set_silent(true);
  plat::sys::set_io_time_scale(0.05);
  expect_message();
  EXPECT_EQ(open(), -1);
  EXPECT_EQ(messages_.size(), 1u);
  EXPECT_TRUE(ui::popup_stack().empty());
  EXPECT_EQ(ui::mouse_cursor(), ui::kCursorDefault);
}

}  // namespace
