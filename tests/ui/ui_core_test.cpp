// The run time's panels and handlers: handlers that discard their own panel,
// timers and waits, popups, the close box, menus, event loops and scaling.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/registry.h"
#include "platform/settings.h"
#include "platform/sys.h"
#include "platform/ui/internal.h"
#include "platform/ui/menu.h"
#include "platform/ui/ui.h"
#include "tests/support/ui_driver.h"
#include "tests/ui/ui_core_fixture.h"

namespace {

using namespace plat::ui;
using namespace orbtest::ui_core;
namespace drv = orbtest::ui;
using ::testing::IsEmpty;

// --- A handler that discards its own panel ---------------------------------------

int g_discard_on = 0;
// Records before discarding, so the event that ends the panel is still the last entry in g_seen.
int discard_own_panel(int panel, int control, int event, void* data, int d1, int d2) {
  record(panel, control, event, data, d1, d2);
  if (event == g_discard_on) discard_panel(panel);
  return 0;
}

// One case: the control kind, the event whose handler discards the panel, and the driver action
// that causes that event, which must return true.
struct DiscardCase {
  const char* name;
  CtrlKind kind;
  int event;  // the event whose handler discards the panel
  std::function<bool(int, int)> act;
};
// Makes gtest print a case by its name field instead of its bytes.
void PrintTo(const DiscardCase& c, std::ostream* os) { *os << c.name; }

class UiCoreDiscard : public UiCore, public ::testing::WithParamInterface<DiscardCase> {};

TEST_P(UiCoreDiscard, HandlerDiscardingItsOwnPanelLeavesOnlyStaleHandles) {
  const DiscardCase& tc = GetParam();
  const int p = shown_panel();
  const int c = control(p, tc.kind);
  // other and timer share the panel, so once it is gone their handles must fail in the calls below
  // as well.
  const int other = control(p, CtrlKind::kNumeric, 80, 20);
  const int timer = control(p, CtrlKind::kTimer);
  // Set before the handler is installed, since discard_own_panel compares every event against it.
  g_discard_on = tc.event;
  ASSERT_EQ(install_ctrl_callback(p, c, discard_own_panel, nullptr), kOk);
  // QPointer turns null when its widget is deleted, so the test can watch the widgets go without
  // holding a dangling pointer.
  QPointer<QWidget> window = detail::find_panel(p)->widget.data();
  QPointer<QWidget> widget = detail::find_ctrl(p, c)->widget.data();

  EXPECT_TRUE(tc.act(p, c));
  EXPECT_FALSE(panel_exists(p));
  // The event that discarded the panel is the last one the control saw.
  ASSERT_FALSE(g_seen.empty());
  EXPECT_EQ(g_seen.back().event, tc.event);
  // Taken now so the checks at the end can show that no later call reaches a callback.
  const std::size_t seen = g_seen.size();

  // The widgets go once no handler of theirs runs any more.
  EXPECT_TRUE(drv::run_until([&] { return window.isNull() && widget.isNull(); }));

  // Sentinel values: a failing getter must leave its output untouched, which the checks after the
  // loop verify.
  int i = 7;
  double d = 7.0;
  std::string s = "kept";
  const std::vector<std::pair<const char*, std::function<int()>>> calls = {
      {"set_ctrl_val", [&] { return set_ctrl_val(p, c, 1); }},
      {"get_ctrl_val int", [&] { return get_ctrl_val(p, other, i); }},
      {"get_ctrl_val double", [&] { return get_ctrl_val(p, c, d); }},
      {"get_ctrl_val string", [&] { return get_ctrl_val(p, c, s); }},
      {"set_attr", [&] { return set_attr(p, c, Attr::kDimmed, 1); }},
      {"get_attr", [&] { return get_attr(p, c, Attr::kVisible, i); }},
      {"install_ctrl_callback", [&] { return install_ctrl_callback(p, c, record, nullptr); }},
      {"call_ctrl_callback", [&] { return call_ctrl_callback(p, c, kCommit); }},
      {"set_active_ctrl", [&] { return set_active_ctrl(p, c); }},
      {"discard_ctrl", [&] { return discard_ctrl(p, other); }},
      {"reset_timer", [&] { return reset_timer(p, timer); }},
      {"insert_list_item", [&] { return insert_list_item(p, c, -1, "x", 1); }},
      {"display_panel", [&] { return display_panel(p); }},
      {"hide_panel", [&] { return hide_panel(p); }},
      {"discard_panel", [&] { return discard_panel(p); }},
      {"install_popup", [&] { return install_popup(p); }},
      {"remove_popup", [&] { return remove_popup(p); }},
      {"set_panel_attr", [&] { return set_panel_attr(p, Attr::kTitle, "x"); }},
      {"get_panel_attr", [&] { return get_panel_attr(p, Attr::kWidth, i); }},
      {"install_panel_callback", [&] { return install_panel_callback(p, record_panel, nullptr); }},
      {"new_ctrl", [&] { return new_ctrl(p, CtrlKind::kNumeric, "", 0, 0); }},
      {"new_panel inside it", [&] { return new_panel(p, "child", 0, 0, 10, 10); }},
  };
  // Every call on the stale handles returns a negative code, including a second discard_panel and
  // new_panel with the dead panel as parent.
  for (const auto& [name, call] : calls) EXPECT_LT(call(), 0) << name;
  EXPECT_EQ(i, 7);
  EXPECT_EQ(d, 7.0);
  EXPECT_EQ(s, "kept");
  // install_popup on the dead handle failed, so nothing was pushed.
  EXPECT_THAT(popup_stack(), IsEmpty());

  // The driver can no longer reach the deleted widgets, and g_seen stays at its earlier size.
  EXPECT_FALSE(drv::click(p, c));
  EXPECT_FALSE(drv::type(p, other, "5"));
  EXPECT_FALSE(drv::close_window(p));
  EXPECT_EQ(g_seen.size(), seen);
  // A handle is never given out again.
  const int next = shown_panel();
  // A new panel gets a larger handle, so an old handle can never name it.
  EXPECT_GT(next, p);
}

// Each case's name becomes the suffix of its test name.
INSTANTIATE_TEST_SUITE_P(Events, UiCoreDiscard,
                         ::testing::Values(DiscardCase {"ButtonCommit", CtrlKind::kCommandButton, kCommit, drv::click},
                                           DiscardCase {"ButtonLeftClick", CtrlKind::kCommandButton, kLeftClick,
                                                        drv::click},
                                           DiscardCase {"NumericLeftClick", CtrlKind::kNumeric, kLeftClick, drv::click},
                                           DiscardCase {"StringEnter", CtrlKind::kString, kCommit,
                                                        [](int p, int c) { return drv::type(p, c, "bye"); }}),
                         [](const auto& tp) { return std::string(tp.param.name); });

// --- Timers and waits ------------------------------------------------------------

int g_ticks = 0;
// Run on the third tick only, since the count is compared with == and keeps growing after it.
std::function<void()> g_on_third_tick;
int count_ticks(int panel, int control, int event, void* data, int d1, int d2) {
  record(panel, control, event, data, d1, d2);
  // Every event is recorded, but only kTimerTick events are counted.
  if (event == kTimerTick && ++g_ticks == 3 && g_on_third_tick) g_on_third_tick();
  return 0;
}

TEST_F(UiCore, CommitWaitLetsTimersTickAndEndsWithTheClickedControl) {
  g_ticks = 0;
  const int p = shown_panel();
  const int other = shown_panel("Other");
  const int button = control(p, CtrlKind::kCommandButton);
  const int timer = control(other, CtrlKind::kTimer);
  // A 10 ms interval lets the timer tick several times while the wait runs.
  ASSERT_EQ(set_attr(other, timer, Attr::kInterval, 0.01), kOk);
  ASSERT_EQ(install_ctrl_callback(other, timer, count_ticks, nullptr), kOk);
  // The click is queued rather than made inside the tick handler, so it arrives while
  // get_user_event is waiting.
  g_on_third_tick = [&] { drv::post([&] { drv::click(p, button); }); };

  int panel = 0;
  int ctrl = 0;
  // With true it waits for a commit, returns its event code and fills in the panel and control
  // that produced it.
  EXPECT_EQ(get_user_event(true, &panel, &ctrl), kCommit);
  // Cleared because the hook captures this test's locals by reference.
  g_on_third_tick = nullptr;
  EXPECT_EQ(panel, p);
  EXPECT_EQ(ctrl, button);
  EXPECT_GE(g_ticks, 3);
  // Nothing is left over for the next wait.
  EXPECT_EQ(get_user_event(false, &panel, &ctrl), 0);
}

TEST_F(UiCore, CommitWaitOnManualClockTicksOnEveryAdvance) {
  // With a manual clock, time moves only through clock_advance, so each 1.0 step against the 1.0
  // interval gives exactly one tick.
  plat::sys::clock_set_manual(true);
  g_ticks = 0;
  const int p = shown_panel();
  const int button = control(p, CtrlKind::kCommandButton);
  const int timer = control(p, CtrlKind::kTimer);
  ASSERT_EQ(set_attr(p, timer, Attr::kInterval, 1.0), kOk);
  ASSERT_EQ(install_ctrl_callback(p, timer, count_ticks, nullptr), kOk);
  // Posts itself again after each advance, so every step runs on a later pass of the wait's event
  // loop; once three ticks are counted it clicks instead and ends the wait.
  std::function<void()> advance = [&] {
    if (g_ticks >= 3) {
      drv::click(p, button);
      return;
    }
    plat::sys::clock_advance(1.0);
    drv::post(advance);
  };
  drv::post(advance);

  int panel = 0;
  int ctrl = 0;
  EXPECT_EQ(get_user_event(true, &panel, &ctrl), kCommit);
  EXPECT_EQ(ctrl, button);
  // Exactly 3, because the clock stops moving once the click is made.
  EXPECT_EQ(g_ticks, 3);
}

// A message that pops up from a timer while a program waits for its next
// commit: the dialog's own buttons are not the program's commits.
std::pair<int, int> g_click_after_message;
int message_then_click(int panel, int control, int event, void*, int, int) {
  if (event != kTimerTick) return 0;
  // Disables its own timer first, so later ticks open no further messages.
  set_attr(panel, control, Attr::kEnabled, 0);
  message_popup("Note", "Something happened");
  // Queued, so the program's click comes only after the message has been answered and has
  // returned.
  drv::post([] { drv::click(g_click_after_message.first, g_click_after_message.second); });
  return 0;
}

TEST_F(UiCore, CommitWaitDoesNotReportTheButtonsOfADialog) {
  const int p = shown_panel();
  const int button = control(p, CtrlKind::kCommandButton);
  const int timer = control(p, CtrlKind::kTimer);
  g_click_after_message = {p, button};
  ASSERT_EQ(set_attr(p, timer, Attr::kInterval, 0.01), kOk);
  ASSERT_EQ(install_ctrl_callback(p, timer, message_then_click, nullptr), kOk);
  // Queues the answer for the coming message; TearDown also checks that it was used.
  drv::answer_next_popup(1);

  int panel = 0;
  int ctrl = 0;
  // The wait reports the panel's button, not the button that answered the message.
  EXPECT_EQ(get_user_event(true, &panel, &ctrl), kCommit);
  EXPECT_EQ(drv::pending_answers(), 0);
  EXPECT_EQ(panel, p);
  EXPECT_EQ(ctrl, button);
}

// --- Popups and modality -------------------------------------------------------------

TEST_F(UiCore, PopupStackBlocksEverythingBelowItsTop) {
  const int base = shown_panel("Base");
  const int base_button = control(base, CtrlKind::kCommandButton);
  std::vector<int> pops;
  std::vector<int> buttons;
  for (const char* title : {"One", "Two", "Three"}) {
    pops.push_back(shown_panel(title, 100, 200));
    buttons.push_back(control(pops.back(), CtrlKind::kCommandButton));
    // install_popup pushes onto the stack, and popup_stack lists it from bottom to top.
    ASSERT_EQ(install_popup(pops.back()), kOk);
  }
  EXPECT_EQ(popup_stack(), pops);

  // Only the topmost takes input.
  for (int i : {0, 1}) EXPECT_TRUE(drv::click(pops[static_cast<std::size_t>(i)], buttons[static_cast<std::size_t>(i)]));
  // Installed only now, so g_panel_events shows that neither the close box nor Escape reaches the
  // base panel.
  ASSERT_EQ(install_panel_callback(base, record_panel, nullptr), kOk);
  EXPECT_TRUE(drv::click(base, base_button));
  EXPECT_TRUE(drv::close_window(base));
  EXPECT_TRUE(drv::key("Escape"));
  EXPECT_THAT(g_seen, IsEmpty());
  EXPECT_THAT(g_panel_events, IsEmpty());
  EXPECT_TRUE(drv::click(pops[2], buttons[2]));
  // The top popup's button sees a left click, then a commit.
  EXPECT_EQ(events_of(buttons[2]), (std::vector<int> {kLeftClick, kCommit}));

  // The middle one leaves; the top stays on top.
  EXPECT_EQ(remove_popup(pops[1]), kOk);
  EXPECT_EQ(popup_stack(), (std::vector<int> {pops[0], pops[2]}));
  // A panel no longer on the stack gives kNotAPopup.
  EXPECT_EQ(remove_popup(pops[1]), kNotAPopup);
  g_seen.clear();
  // pops[0] is still below pops[2], so its click is still blocked.
  EXPECT_TRUE(drv::click(pops[0], buttons[0]));
  EXPECT_THAT(g_seen, IsEmpty());

  // 0 is the topmost.
  EXPECT_EQ(remove_popup(0), kOk);
  EXPECT_EQ(popup_stack(), (std::vector<int> {pops[0]}));
  EXPECT_TRUE(drv::click(base, base_button));
  EXPECT_THAT(g_seen, IsEmpty());
  EXPECT_TRUE(drv::click(pops[0], buttons[0]));
  EXPECT_EQ(events_of(buttons[0]), (std::vector<int> {kLeftClick, kCommit}));

  EXPECT_EQ(remove_popup(0), kOk);
  // On an empty stack, removing the topmost also gives kNotAPopup.
  EXPECT_EQ(remove_popup(0), kNotAPopup);
  g_seen.clear();
  EXPECT_TRUE(drv::click(base, base_button));
  // With the stack empty, the base panel takes input again.
  EXPECT_EQ(events_of(base_button), (std::vector<int> {kLeftClick, kCommit}));
}

TEST_F(UiCore, DiscardedPopupLeavesTheStack) {
  const int a = shown_panel("A");
  const int b = shown_panel("B");
  ASSERT_EQ(install_popup(a), kOk);
  ASSERT_EQ(install_popup(b), kOk);
  // Discarding a popup takes it off the stack even when it is not the topmost.
  ASSERT_EQ(discard_panel(a), kOk);
  EXPECT_EQ(popup_stack(), (std::vector<int> {b}));
}

// --- The close box ---------------------------------------------------------------------

TEST_F(UiCore, CloseBoxCommitsTheCloseControlAfterThePanelHearsOfIt) {
  const int p = shown_panel();
  const int quit = control(p, CtrlKind::kCommandButton);
  ASSERT_EQ(install_panel_callback(p, record_panel, nullptr), kOk);
  ASSERT_EQ(install_ctrl_callback(
                p, quit,
                [](int panel, int control, int event, void* data, int d1, int d2) {
                  // The panel heard of the close first.
                  g_panel_events.push_back(-event);
                  return record(panel, control, event, data, d1, d2);
                },
                nullptr),
            kOk);
  // Names the control that the close box commits.
  ASSERT_EQ(set_panel_attr(p, Attr::kCloseCtrl, quit), kOk);

  EXPECT_TRUE(drv::close_window(p));
  EXPECT_EQ(g_panel_events, (std::vector<int> {kClose, -kCommit}));
  EXPECT_EQ(events_of(quit), (std::vector<int> {kCommit}));
  // The panel stays shown; the close box only reports the close and commits the control.
  EXPECT_EQ(drv::visible_panels(), (std::vector<int> {p}));

  // The commit is one a wait for the next commit sees.
  drv::post([&] { drv::close_window(p); });
  int panel = 0;
  int ctrl = 0;
  EXPECT_EQ(get_user_event(true, &panel, &ctrl), kCommit);
  EXPECT_EQ(panel, p);
  EXPECT_EQ(ctrl, quit);
}

TEST_F(UiCore, CloseBoxWithoutCloseControlClosesNothing) {
  const int p = shown_panel();
  const int quit = control(p, CtrlKind::kCommandButton);
  ASSERT_EQ(install_panel_callback(p, record_panel, nullptr), kOk);
  ASSERT_EQ(set_panel_attr(p, Attr::kCloseCtrl, quit), kOk);
  // Setting 0 leaves the panel with no close control.
  ASSERT_EQ(set_panel_attr(p, Attr::kCloseCtrl, 0), kOk);

  EXPECT_TRUE(drv::close_window(p));
  // An always-false condition just runs the loop for 0.05 s, giving any late commit time to show
  // up.
  drv::run_until([] { return false; }, 0.05);
  EXPECT_EQ(g_panel_events, (std::vector<int> {kClose}));
  EXPECT_THAT(g_seen, IsEmpty());
  EXPECT_TRUE(panel_exists(p));
  EXPECT_EQ(drv::visible_panels(), (std::vector<int> {p}));
}

// --- Menus ---------------------------------------------------------------------------------

std::vector<std::pair<int, int>> g_menu_picks;  // (item, panel)
// Logs the item and the panel each pick reports.
void record_menu(int, int item, void*, int panel) { g_menu_picks.emplace_back(item, panel); }

TEST_F(UiCore, MenuItemIsPickedThroughItsMenusUnlessDimmedOrHeldBack) {
  g_menu_picks.clear();
  const int p = shown_panel();
  const int bar = detail::make_menu_bar(p);
  ASSERT_GT(bar, 0);
  // Read as (bar, parent, id, name): Recent (2) lies in File (1), item 3 in Recent and item 4
  // directly in File.
  ASSERT_EQ(detail::make_menu(bar, 0, 1, "File"), kOk);
  ASSERT_EQ(detail::make_menu(bar, 1, 2, "Recent"), kOk);
  ASSERT_EQ(detail::make_menu_item(bar, 2, 3, "Last"), kOk);
  ASSERT_EQ(detail::make_menu_item(bar, 1, 4, "Quit"), kOk);
  ASSERT_EQ(detail::attach_menu_bar(bar), kOk);
  for (int item : {3, 4}) ASSERT_EQ(install_menu_callback(bar, item, record_menu, nullptr), kOk);

  EXPECT_TRUE(drv::pick_menu_item(bar, 3));
  EXPECT_TRUE(drv::pick_menu_item(bar, 4));
  // Each callback gets the panel the bar was made for.
  EXPECT_EQ(g_menu_picks, (std::vector<std::pair<int, int>> {{3, p}, {4, p}}));

  ASSERT_EQ(set_menu_bar_attr(bar, 4, MenuAttr::kDimmed, 1), kOk);
  // A dimmed item cannot be picked.
  EXPECT_FALSE(drv::pick_menu_item(bar, 4));
  const int popup = shown_panel("Popup", 80, 120);
  ASSERT_EQ(install_popup(popup), kOk);
  // The driver still reaches the item while a popup is up, but no callback runs, as the unchanged
  // count below shows.
  EXPECT_TRUE(drv::pick_menu_item(bar, 3));
  drv::run_until([] { return false; }, 0.02);
  EXPECT_EQ(g_menu_picks.size(), 2U);
}

// --- Loops -------------------------------------------------------------------------------

TEST_F(UiCore, NestedLoopsEachReturnTheirOwnValue) {
  int inner = 0;
  drv::post([&] {
    // Queued before the inner loop starts, so it ends that inner loop with 2.
    drv::post([] { quit_user_interface(2); });
    inner = run_user_interface();
    // Runs in the outer loop once the inner one has returned, ending it with 1.
    quit_user_interface(1);
  });
  EXPECT_EQ(run_user_interface(), 1);
  EXPECT_EQ(inner, 2);
  // With no loop left running, quitting returns kNoLoopRunning.
  EXPECT_EQ(quit_user_interface(3), kNoLoopRunning);
}

TEST_F(UiCore, QuitFromACallbackEndsTheLoopThatRunsIt) {
  const int p = shown_panel();
  const int button = new_ctrl(p, CtrlKind::kCommandButton, "Done", 20, 20);
  install_ctrl_callback(
      p, button,
      [](int, int, int event, void*, int, int) {
        // Quitting from inside the handler ends the loop that dispatched it, whose run returns 7.
        if (event == kCommit) quit_user_interface(7);
        return 0;
      },
      nullptr);
  drv::post([&] { drv::click(p, button); });
  EXPECT_EQ(run_user_interface(), 7);
}

}  // namespace

namespace {

// A panel designed for a 800 x 572 screen, on the offscreen platform's
// monitor, with the platform's resolution percentage set to p.
TEST(UiScaling, PanelsFollowTheResolutionPercentage) {
  namespace pui = plat::ui;
  int monitor_w = 0;
  int monitor_h = 0;
  // Size of the offscreen platform's monitor; the expected factors below depend on it.
  ASSERT_EQ(pui::screen_size(monitor_w, monitor_h), pui::kOk);
  // Each factor is 1 + (monitor / design − 1) × percent / 100; for a 1024-wide monitor, 100 gives
  // 1.28 (width 320) and 50 gives 1.14 (width 285).
  const struct {
    int percent;
    double fx;
    double fy;
  } cases[] = {
      {0, 1.0, 1.0},
      {-1, 1.0, 1.0},  // -1 counts as 0
      {100, monitor_w / 800.0, monitor_h / 572.0},
      {50, 1.0 + (monitor_w / 800.0 - 1.0) / 2, 1.0 + (monitor_h / 572.0 - 1.0) / 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.percent);
    // Written before each panel is made and scaled, so each case scales under its own percentage.
    ASSERT_EQ(
        plat::registry::write_dword(plat::kPlatformKey, "ResolutionPercent", static_cast<std::uint32_t>(c.percent)),
        plat::registry::kOk);
    const int panel = pui::new_panel(0, "Modem setup", 10, 10, 150, 250);
    const int ring = pui::new_ctrl(panel, pui::CtrlKind::kRing, "COM Port", 40, 50);
    ASSERT_EQ(pui::scale_for_resolution(panel, 800, 572, false, true), pui::kOk);
    int w = 0;
    int h = 0;
    int left = 0;
    pui::get_panel_attr(panel, pui::Attr::kWidth, w);
    pui::get_panel_attr(panel, pui::Attr::kHeight, h);
    pui::get_attr(panel, ring, pui::Attr::kLeft, left);
    // Compared after truncation to int, as the run time reports whole pixels.
    EXPECT_EQ(w, static_cast<int>(250 * c.fx));
    EXPECT_EQ(h, static_cast<int>(150 * c.fy));
    // The control's left edge grows by the panel's measured width ratio, for example 50 → 64 when
    // the width goes from 250 to 320.
    EXPECT_EQ(left, static_cast<int>(50 * (static_cast<double>(w) / 250)));
    pui::discard_panel(panel);
  }
}

// --- Qt's own texts ------------------------------------------------------------

// Qt's catalogues come from Debian's qt6-translations-l10n; a language in
// another country's catalogue is found, English needs none, a language Qt
// has none for leaves English, and a code is never a path.
TEST_F(UiCore, QtsOwnTextsComeFromQtsCatalogueOfTheLanguage) {
  // Looks up one of Qt's own strings, which reads "&Undo" only while no catalogue translates it.
  const auto undo = [] { return QCoreApplication::translate("QLineEdit", "&Undo").toStdString(); };
  const struct {
    const char* code;
    int rc;
    bool english;
  } cases[] = {
      {"es", kOk, false},
      {"en", kOk, true},
      {"de", kOk, false},
      {"pt", kOk, false},
      {"it", kOk, false},
      {"xx", kFileError, true},
      {"../es", kInvalidValue, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    // Every case starts from German, so a case that ends in English shows that the German
    // catalogue was replaced, even by a failed load such as "xx".
    EXPECT_EQ(load_qt_translations("de"), kOk);  // each case replaces it
    EXPECT_EQ(load_qt_translations(c.code), c.rc);
    EXPECT_EQ(undo() == "&Undo", c.english) << undo();
  }
  // Returns to English so later tests see Qt's untranslated texts.
  EXPECT_EQ(load_qt_translations("en"), kOk);
}

}  // namespace
