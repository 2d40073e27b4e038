#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <qcustomplot.h>

#include <QColor>
#include <QImage>
#include <QPointer>
#include <QString>
#include <QTableWidget>
#include <QWidget>
#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "platform/registry.h"
#include "platform/settings.h"
#include "platform/sys.h"
#include "platform/ui/graph.h"
#include "platform/ui/internal.h"
#include "platform/ui/menu.h"
#include "platform/ui/print.h"
#include "platform/ui/ui.h"
#include "tests/support/pdf.h"
#include "tests/support/temp_dir.h"
#include "tests/support/ui_driver.h"

namespace {

using namespace plat::ui;
namespace drv = orbtest::ui;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// What a callback saw: the event and the control's value at that moment.
struct Seen {
  int panel = 0;
  int control = 0;
  int event = 0;
  int value = 0;
  bool operator==(const Seen&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Seen& s) {
  return os << "{" << s.panel << "," << s.control << ", event " << s.event << ", value " << s.value << "}";
}

std::vector<Seen> g_seen;
std::vector<int> g_panel_events;

int record(int panel, int control, int event, void*, int, int) {
  int value = 0;
  get_ctrl_val(panel, control, value);
  g_seen.push_back({panel, control, event, value});
  return 0;
}

int record_panel(int, int event, void*, int, int) {
  g_panel_events.push_back(event);
  return 0;
}

std::vector<int> events_of(int control) {
  std::vector<int> out;
  for (const Seen& s : g_seen) {
    if (s.control == control) out.push_back(s.event);
  }
  return out;
}

class UiCore : public ::testing::Test {
 protected:
  void SetUp() override {
    g_seen.clear();
    g_panel_events.clear();
  }
  void TearDown() override {
    while (!popup_stack().empty()) remove_popup(0);
    for (int p : made_) {
      if (panel_exists(p)) discard_panel(p);
    }
    process_system_events();
    EXPECT_EQ(drv::pending_answers(), 0);
    set_mouse_cursor(kCursorDefault);
  }

  // A top-level panel, shown.
  int shown_panel(const char* title = "Panel", int height = 200, int width = 300) {
    const int p = new_panel(0, title, 40, 40, height, width);
    EXPECT_GT(p, 0);
    made_.push_back(p);
    EXPECT_EQ(display_panel(p), kOk);
    return p;
  }

  int control(int panel, CtrlKind kind, int top = 20, int left = 20, const char* label = "") {
    const int c = new_ctrl(panel, kind, label, top, left);
    EXPECT_GT(c, 0);
    if (kind != CtrlKind::kTimer) {
      EXPECT_EQ(install_ctrl_callback(panel, c, record, nullptr), kOk);
    }
    return c;
  }

  std::vector<int> made_;
};

// --- A handler that discards its own panel ---------------------------------------

int g_discard_on = 0;
int discard_own_panel(int panel, int control, int event, void* data, int d1, int d2) {
  record(panel, control, event, data, d1, d2);
  if (event == g_discard_on) discard_panel(panel);
  return 0;
}

struct DiscardCase {
  const char* name;
  CtrlKind kind;
  int event;  // the event whose handler discards the panel
  std::function<bool(int, int)> act;
};
void PrintTo(const DiscardCase& c, std::ostream* os) { *os << c.name; }

class UiCoreDiscard : public UiCore, public ::testing::WithParamInterface<DiscardCase> {};

TEST_P(UiCoreDiscard, HandlerDiscardingItsOwnPanelLeavesOnlyStaleHandles) {
  const DiscardCase& tc = GetParam();
  const int p = shown_panel();
  const int c = control(p, tc.kind);
  const int other = control(p, CtrlKind::kNumeric, 80, 20);
  const int timer = control(p, CtrlKind::kTimer);
  g_discard_on = tc.event;
  ASSERT_EQ(install_ctrl_callback(p, c, discard_own_panel, nullptr), kOk);
  QPointer<QWidget> window = detail::find_panel(p)->widget.data();
  QPointer<QWidget> widget = detail::find_ctrl(p, c)->widget.data();

  EXPECT_TRUE(tc.act(p, c));
  EXPECT_FALSE(panel_exists(p));
  // The event that discarded the panel is the last one the control saw.
  ASSERT_FALSE(g_seen.empty());
  EXPECT_EQ(g_seen.back().event, tc.event);
  const std::size_t seen = g_seen.size();

  // The widgets go once no handler of theirs runs any more.
  EXPECT_TRUE(drv::run_until([&] { return window.isNull() && widget.isNull(); }));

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
  for (const auto& [name, call] : calls) EXPECT_LT(call(), 0) << name;
  EXPECT_EQ(i, 7);
  EXPECT_EQ(d, 7.0);
  EXPECT_EQ(s, "kept");
  EXPECT_THAT(popup_stack(), IsEmpty());

  EXPECT_FALSE(drv::click(p, c));
  EXPECT_FALSE(drv::type(p, other, "5"));
  EXPECT_FALSE(drv::close_window(p));
  EXPECT_EQ(g_seen.size(), seen);
  // A handle is never given out again.
  const int next = shown_panel();
  EXPECT_GT(next, p);
}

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
std::function<void()> g_on_third_tick;
int count_ticks(int panel, int control, int event, void* data, int d1, int d2) {
  record(panel, control, event, data, d1, d2);
  if (event == kTimerTick && ++g_ticks == 3 && g_on_third_tick) g_on_third_tick();
  return 0;
}

TEST_F(UiCore, CommitWaitLetsTimersTickAndEndsWithTheClickedControl) {
  g_ticks = 0;
  const int p = shown_panel();
  const int other = shown_panel("Other");
  const int button = control(p, CtrlKind::kCommandButton);
  const int timer = control(other, CtrlKind::kTimer);
  ASSERT_EQ(set_attr(other, timer, Attr::kInterval, 0.01), kOk);
  ASSERT_EQ(install_ctrl_callback(other, timer, count_ticks, nullptr), kOk);
  g_on_third_tick = [&] { drv::post([&] { drv::click(p, button); }); };

  int panel = 0;
  int ctrl = 0;
  EXPECT_EQ(get_user_event(true, &panel, &ctrl), kCommit);
  g_on_third_tick = nullptr;
  EXPECT_EQ(panel, p);
  EXPECT_EQ(ctrl, button);
  EXPECT_GE(g_ticks, 3);
  // Nothing is left over for the next wait.
  EXPECT_EQ(get_user_event(false, &panel, &ctrl), 0);
}

TEST_F(UiCore, CommitWaitOnManualClockTicksOnEveryAdvance) {
  plat::sys::clock_set_manual(true);
  g_ticks = 0;
  const int p = shown_panel();
  const int button = control(p, CtrlKind::kCommandButton);
  const int timer = control(p, CtrlKind::kTimer);
  ASSERT_EQ(set_attr(p, timer, Attr::kInterval, 1.0), kOk);
  ASSERT_EQ(install_ctrl_callback(p, timer, count_ticks, nullptr), kOk);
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
  EXPECT_EQ(g_ticks, 3);
}

// A message that pops up from a timer while a program waits for its next
// commit: the dialog's own buttons are not the program's commits.
std::pair<int, int> g_click_after_message;
int message_then_click(int panel, int control, int event, void*, int, int) {
  if (event != kTimerTick) return 0;
  set_attr(panel, control, Attr::kEnabled, 0);
  message_popup("Note", "Something happened");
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
  drv::answer_next_popup(1);

  int panel = 0;
  int ctrl = 0;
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
    ASSERT_EQ(install_popup(pops.back()), kOk);
  }
  EXPECT_EQ(popup_stack(), pops);

  // Only the topmost takes input.
  for (int i : {0, 1}) EXPECT_TRUE(drv::click(pops[static_cast<std::size_t>(i)], buttons[static_cast<std::size_t>(i)]));
  ASSERT_EQ(install_panel_callback(base, record_panel, nullptr), kOk);
  EXPECT_TRUE(drv::click(base, base_button));
  EXPECT_TRUE(drv::close_window(base));
  EXPECT_TRUE(drv::key("Escape"));
  EXPECT_THAT(g_seen, IsEmpty());
  EXPECT_THAT(g_panel_events, IsEmpty());
  EXPECT_TRUE(drv::click(pops[2], buttons[2]));
  EXPECT_EQ(events_of(buttons[2]), (std::vector<int> {kLeftClick, kCommit}));

  // The middle one leaves; the top stays on top.
  EXPECT_EQ(remove_popup(pops[1]), kOk);
  EXPECT_EQ(popup_stack(), (std::vector<int> {pops[0], pops[2]}));
  EXPECT_EQ(remove_popup(pops[1]), kNotAPopup);
  g_seen.clear();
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
  EXPECT_EQ(remove_popup(0), kNotAPopup);
  g_seen.clear();
  EXPECT_TRUE(drv::click(base, base_button));
  EXPECT_EQ(events_of(base_button), (std::vector<int> {kLeftClick, kCommit}));
}

TEST_F(UiCore, DiscardedPopupLeavesTheStack) {
  const int a = shown_panel("A");
  const int b = shown_panel("B");
  ASSERT_EQ(install_popup(a), kOk);
  ASSERT_EQ(install_popup(b), kOk);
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
  ASSERT_EQ(set_panel_attr(p, Attr::kCloseCtrl, quit), kOk);

  EXPECT_TRUE(drv::close_window(p));
  EXPECT_EQ(g_panel_events, (std::vector<int> {kClose, -kCommit}));
  EXPECT_EQ(events_of(quit), (std::vector<int> {kCommit}));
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
  ASSERT_EQ(set_panel_attr(p, Attr::kCloseCtrl, 0), kOk);

  EXPECT_TRUE(drv::close_window(p));
  drv::run_until([] { return false; }, 0.05);
  EXPECT_EQ(g_panel_events, (std::vector<int> {kClose}));
  EXPECT_THAT(g_seen, IsEmpty());
  EXPECT_TRUE(panel_exists(p));
  EXPECT_EQ(drv::visible_panels(), (std::vector<int> {p}));
}

// --- Clicks and values -------------------------------------------------------------

TEST_F(UiCore, RingSeesTheLeftClickBeforeItsValueChanges) {
  const int p = shown_panel();
  const int ring = control(p, CtrlKind::kRing);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(insert_list_item(p, ring, -1, "Item " + std::to_string(i), 10 * (i + 1)), kOk);
  ASSERT_EQ(set_ctrl_val(p, ring, 10), kOk);

  EXPECT_TRUE(drv::pick_ring_item(p, ring, 2));
  EXPECT_THAT(g_seen, ElementsAre(Seen {p, ring, kLeftClick, 10}, Seen {p, ring, kCommit, 30}));
  EXPECT_EQ(drv::text_of(p, ring), "Item 2");
}

TEST_F(UiCore, IndicatorNumericGetsTheClickButKeepsItsValue) {
  const int p = shown_panel();
  const int numeric = control(p, CtrlKind::kNumeric);
  ASSERT_EQ(set_attr(p, numeric, Attr::kCtrlMode, kIndicator), kOk);
  ASSERT_EQ(set_ctrl_val(p, numeric, 5), kOk);

  EXPECT_TRUE(drv::click(p, numeric));
  drv::type(p, numeric, "9");
  EXPECT_THAT(g_seen, ElementsAre(Seen {p, numeric, kLeftClick, 5}));
  int value = 0;
  EXPECT_EQ(get_ctrl_val(p, numeric, value), kOk);
  EXPECT_EQ(value, 5);
}

TEST_F(UiCore, DoubleClickFollowsTheFirstClick) {
  const int p = shown_panel();
  const int numeric = control(p, CtrlKind::kNumeric, 30, 40);
  EXPECT_TRUE(drv::double_click(p, numeric));
  EXPECT_EQ(events_of(numeric), (std::vector<int> {kLeftClick, kLeftDoubleClick}));
}

struct NumericCase {
  const char* name;
  DataType type;
  double min;  // NaN: no range
  double max;
  std::string typed;
  double expected;
};
void PrintTo(const NumericCase& c, std::ostream* os) { *os << c.name; }

class UiCoreNumeric : public UiCore, public ::testing::WithParamInterface<NumericCase> {};

TEST_P(UiCoreNumeric, TypedValueIsCommittedOnEnterWithinTheRange) {
  const NumericCase& tc = GetParam();
  const int p = shown_panel();
  const int numeric = control(p, CtrlKind::kNumeric);
  ASSERT_EQ(set_attr(p, numeric, Attr::kDataType, tc.type), kOk);
  if (!std::isnan(tc.min)) {
    ASSERT_EQ(set_attr(p, numeric, Attr::kMinValue, tc.min), kOk);
    ASSERT_EQ(set_attr(p, numeric, Attr::kMaxValue, tc.max), kOk);
  }
  ASSERT_EQ(set_ctrl_val(p, numeric, 1.0), kOk);

  EXPECT_TRUE(drv::type(p, numeric, tc.typed));
  EXPECT_EQ(events_of(numeric), (std::vector<int> {kCommit}));
  double value = 0;
  EXPECT_EQ(get_ctrl_val(p, numeric, value), kOk);
  EXPECT_DOUBLE_EQ(value, tc.expected);
  // The field shows what the program reads.
  EXPECT_DOUBLE_EQ(QString::fromStdString(drv::text_of(p, numeric)).toDouble(), tc.expected);
}

INSTANTIATE_TEST_SUITE_P(Values, UiCoreNumeric,
                         ::testing::Values(NumericCase {"InRange", kDouble, 0, 100, "42.5", 42.5},
                                           NumericCase {"AboveMaximum", kDouble, 0, 100, "150", 100},
                                           NumericCase {"BelowMinimum", kInt, 10, 20, "3", 10},
                                           NumericCase {"Unchanged", kDouble, NAN, NAN, "1", 1},
                                           NumericCase {"IntegerDropsTheFraction", kInt, NAN, NAN, "7.8", 7}),
                         [](const auto& tp) { return std::string(tp.param.name); });

TEST_F(UiCore, EnterInAnUntouchedNumericCommitsItsValue) {
  const int p = shown_panel();
  const int numeric = control(p, CtrlKind::kNumeric);
  ASSERT_EQ(set_ctrl_val(p, numeric, 12), kOk);
  EXPECT_TRUE(drv::commit(p, numeric));
  EXPECT_THAT(g_seen, ElementsAre(Seen {p, numeric, kCommit, 12}));
}

TEST_F(UiCore, RingRefusesAValueNoItemHolds) {
  const int p = shown_panel();
  const int ring = control(p, CtrlKind::kRing);
  ASSERT_EQ(insert_list_item(p, ring, -1, "Low", 1), kOk);
  ASSERT_EQ(insert_list_item(p, ring, -1, "High", 2), kOk);
  ASSERT_EQ(set_ctrl_val(p, ring, 2), kOk);

  EXPECT_EQ(set_ctrl_val(p, ring, 3), kInvalidValue);
  EXPECT_EQ(set_ctrl_val(p, ring, "High"), kInvalidValue);
  int value = 0;
  EXPECT_EQ(get_ctrl_val(p, ring, value), kOk);
  EXPECT_EQ(value, 2);
  EXPECT_EQ(drv::text_of(p, ring), "High");
}

TEST_F(UiCore, EmptyRingLeavesTheDestinationAlone) {
  const int p = shown_panel();
  const int ring = control(p, CtrlKind::kRing);
  int i = 1234;
  double d = 12.5;
  std::string s = "before";
  EXPECT_EQ(get_ctrl_val(p, ring, i), kEmpty);
  EXPECT_EQ(get_ctrl_val(p, ring, d), kEmpty);
  EXPECT_EQ(get_ctrl_val(p, ring, s), kEmpty);
  EXPECT_EQ(i, 1234);
  EXPECT_EQ(d, 12.5);
  EXPECT_EQ(s, "before");
}

TEST_F(UiCore, TextReadAsAnIntegerRefusesWhatTheTypeCannotHold) {
  const int p = shown_panel();
  const int field = control(p, CtrlKind::kString);
  constexpr int kNo = kInvalidValue;
  const struct {
    const char* text;
    int int_rc;
    int as_int;
    int unsigned_rc;
    unsigned as_unsigned;
  } cases[] = {
      {"12", kOk, 12, kOk, 12u},
      {"  7 ", kOk, 7, kOk, 7u},
      {"12.9", kOk, 12, kOk, 12u},
      {"-3", kOk, -3, kNo, 0},
      {"2147483647", kOk, INT_MAX, kOk, 2147483647u},
      {"2147483648", kNo, 0, kOk, 2147483648u},
      {"-2147483648", kOk, INT_MIN, kNo, 0},
      {"-2147483649", kNo, 0, kNo, 0},
      {"4294967295", kNo, 0, kOk, 4294967295u},
      {"4294967296", kNo, 0, kNo, 0},
      {"1e300", kNo, 0, kNo, 0},
      {"-1e300", kNo, 0, kNo, 0},
      {"nan", kNo, 0, kNo, 0},
      {"inf", kNo, 0, kNo, 0},
      {"-inf", kNo, 0, kNo, 0},
      {"seven", kNo, 0, kNo, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    ASSERT_EQ(set_ctrl_val(p, field, c.text), kOk);
    int i = 99;
    unsigned u = 99;
    EXPECT_EQ(get_ctrl_val(p, field, i), c.int_rc);
    EXPECT_EQ(i, c.int_rc == kOk ? c.as_int : 99);  // untouched on an error
    EXPECT_EQ(get_ctrl_val(p, field, u), c.unsigned_rc);
    EXPECT_EQ(u, c.unsigned_rc == kOk ? c.as_unsigned : 99u);
  }
  ASSERT_EQ(set_ctrl_val(p, field, "1e300"), kOk);
  int i = 0;
  get_ctrl_val(p, field, i);
  EXPECT_THAT(last_error_detail(), ::testing::HasSubstr("1e+300"));
}

TEST_F(UiCore, NumbersAndItemsReadAsIntegersFitOrFail) {
  const int p = shown_panel();
  // An integer numeric keeps its 32 bits when read as the other sign.
  const int uint_box = control(p, CtrlKind::kNumeric);
  ASSERT_EQ(set_attr(p, uint_box, Attr::kDataType, kUInt), kOk);
  ASSERT_EQ(set_ctrl_val(p, uint_box, 4000000000u), kOk);
  int i = 0;
  EXPECT_EQ(get_ctrl_val(p, uint_box, i), kOk);
  EXPECT_EQ(i, -294967296);
  const int int_box = control(p, CtrlKind::kNumeric);
  ASSERT_EQ(set_attr(p, int_box, Attr::kDataType, kInt), kOk);
  ASSERT_EQ(set_ctrl_val(p, int_box, -1), kOk);
  unsigned u = 0;
  EXPECT_EQ(get_ctrl_val(p, int_box, u), kOk);
  EXPECT_EQ(u, 4294967295u);

  // A double does not.
  const int double_box = control(p, CtrlKind::kNumeric);
  ASSERT_EQ(set_ctrl_val(p, double_box, 1e300), kOk);
  i = 5;
  EXPECT_EQ(get_ctrl_val(p, double_box, i), kInvalidValue);
  EXPECT_EQ(i, 5);
  ASSERT_EQ(set_ctrl_val(p, double_box, -1.0), kOk);
  u = 5;
  EXPECT_EQ(get_ctrl_val(p, double_box, u), kInvalidValue);
  EXPECT_EQ(u, 5u);

  // Item values: the selected one, and by index (rounded as before).
  const int ring = control(p, CtrlKind::kRing);
  ASSERT_EQ(insert_list_item(p, ring, -1, "huge", 1e300), kOk);
  ASSERT_EQ(insert_list_item(p, ring, -1, "half", 2.5), kOk);
  EXPECT_EQ(get_ctrl_val(p, ring, i), kInvalidValue);
  EXPECT_EQ(get_value_from_index(p, ring, 0, i), kInvalidValue);
  EXPECT_EQ(i, 5);
  EXPECT_EQ(get_value_from_index(p, ring, 1, i), kOk);
  EXPECT_EQ(i, 3);
}

TEST_F(UiCore, DoublesThatNoIntOrBarHoldsAreRefused) {
  const int p = shown_panel();
  const int led = control(p, CtrlKind::kLed);
  for (const double v : {1e300, -1e300, double {NAN}, double {INFINITY}}) {
    EXPECT_EQ(set_attr(p, led, Attr::kWidth, v), kInvalidValue) << v;
  }
  EXPECT_EQ(set_attr(p, led, Attr::kWidth, 30.6), kOk);
  int width = 0;
  EXPECT_EQ(get_attr(p, led, Attr::kWidth, width), kOk);
  EXPECT_EQ(width, 31);

  // A slide's bar divides by its span: its value and range stay finite.
  const int slide = control(p, CtrlKind::kSlide);
  ASSERT_EQ(set_ctrl_val(p, slide, 4.0), kOk);
  for (const double v : {double {NAN}, double {INFINITY}, -1e308}) {
    EXPECT_EQ(set_ctrl_val(p, slide, v), kInvalidValue) << v;
    EXPECT_EQ(set_attr(p, slide, Attr::kMinValue, v), kInvalidValue) << v;
    EXPECT_EQ(set_attr(p, slide, Attr::kMaxValue, -v), kInvalidValue) << v;
  }
  double value = 0;
  EXPECT_EQ(get_ctrl_val(p, slide, value), kOk);
  EXPECT_EQ(value, 4.0);
  EXPECT_EQ(get_attr(p, slide, Attr::kMaxValue, value), kOk);
  EXPECT_EQ(value, 10.0);
}

TEST_F(UiCore, TableRowsAndColumnsGoInAndOutInOneStepWithinTheLimits) {
  const int p = shown_panel();
  const int table = control(p, CtrlKind::kTable);
  auto* widget = qobject_cast<QTableWidget*>(detail::find_ctrl(p, table)->widget);
  ASSERT_NE(widget, nullptr);
  std::vector<std::string> steps;
  auto note = [&steps](const char* what) {
    return [&steps, what](const QModelIndex&, int first, int last) {
      steps.push_back(std::string(what) + " " + std::to_string(first) + "-" + std::to_string(last));
    };
  };
  QAbstractItemModel* model = widget->model();
  QObject::connect(model, &QAbstractItemModel::rowsInserted, note("rows in"));
  QObject::connect(model, &QAbstractItemModel::rowsRemoved, note("rows out"));
  QObject::connect(model, &QAbstractItemModel::columnsInserted, note("columns in"));
  QObject::connect(model, &QAbstractItemModel::columnsRemoved, note("columns out"));

  ASSERT_EQ(insert_table_columns(p, table, -1, 2), kOk);
  ASSERT_EQ(insert_table_rows(p, table, -1, 3), kOk);
  ASSERT_EQ(set_table_cell(p, table, 1, 1, "moved"), kOk);
  ASSERT_EQ(insert_table_rows(p, table, 1, 500), kOk);
  ASSERT_EQ(insert_table_columns(p, table, 0, 3), kOk);
  ASSERT_EQ(delete_table_rows(p, table, 2, 100), kOk);
  ASSERT_EQ(delete_table_columns(p, table, 0, 2), kOk);
  EXPECT_THAT(steps, ElementsAre("columns in 0-1", "rows in 0-2", "rows in 1-500", "columns in 0-2", "rows out 2-101",
                                 "columns out 0-1"));
  std::string text;
  EXPECT_EQ(get_table_cell(p, table, 401, 2, text), kOk);
  EXPECT_EQ(text, "moved");
  ASSERT_EQ(widget->rowCount(), 403);
  ASSERT_EQ(widget->columnCount(), 3);

  // A count from outside is held to the limits, and a refused one inserts
  // nothing; up to a limit is fine.
  steps.clear();
  auto refused = [&](int rc, const char* named) {
    EXPECT_EQ(rc, kInvalidValue) << named;
    EXPECT_THAT(last_error_detail(), ::testing::HasSubstr(named));
  };
  refused(insert_table_rows(p, table, -1, kMaxTableRows - 403 + 1), " rows");
  refused(insert_table_rows(p, table, 0, INT_MAX), " rows");
  refused(insert_table_columns(p, table, -1, kMaxTableColumns - 3 + 1), " columns");
  EXPECT_THAT(steps, IsEmpty());
  ASSERT_EQ(insert_table_rows(p, table, -1, kMaxTableRows - 403), kOk);
  const int columns = kMaxTableCells / kMaxTableRows;
  refused(insert_table_columns(p, table, -1, columns - 3 + 1), " cells");
  ASSERT_EQ(insert_table_columns(p, table, -1, columns - 3), kOk);
  EXPECT_EQ(widget->rowCount(), kMaxTableRows);
  EXPECT_EQ(widget->columnCount(), columns);
}

// --- Menus ---------------------------------------------------------------------------------

std::vector<std::pair<int, int>> g_menu_picks;  // (item, panel)
void record_menu(int, int item, void*, int panel) { g_menu_picks.emplace_back(item, panel); }

TEST_F(UiCore, MenuItemIsPickedThroughItsMenusUnlessDimmedOrHeldBack) {
  g_menu_picks.clear();
  const int p = shown_panel();
  const int bar = detail::make_menu_bar(p);
  ASSERT_GT(bar, 0);
  ASSERT_EQ(detail::make_menu(bar, 0, 1, "File"), kOk);
  ASSERT_EQ(detail::make_menu(bar, 1, 2, "Recent"), kOk);
  ASSERT_EQ(detail::make_menu_item(bar, 2, 3, "Last"), kOk);
  ASSERT_EQ(detail::make_menu_item(bar, 1, 4, "Quit"), kOk);
  ASSERT_EQ(detail::attach_menu_bar(bar), kOk);
  for (int item : {3, 4}) ASSERT_EQ(install_menu_callback(bar, item, record_menu, nullptr), kOk);

  EXPECT_TRUE(drv::pick_menu_item(bar, 3));
  EXPECT_TRUE(drv::pick_menu_item(bar, 4));
  EXPECT_EQ(g_menu_picks, (std::vector<std::pair<int, int>> {{3, p}, {4, p}}));

  ASSERT_EQ(set_menu_bar_attr(bar, 4, MenuAttr::kDimmed, 1), kOk);
  EXPECT_FALSE(drv::pick_menu_item(bar, 4));
  const int popup = shown_panel("Popup", 80, 120);
  ASSERT_EQ(install_popup(popup), kOk);
  EXPECT_TRUE(drv::pick_menu_item(bar, 3));
  drv::run_until([] { return false; }, 0.02);
  EXPECT_EQ(g_menu_picks.size(), 2U);
}

// --- Loops -------------------------------------------------------------------------------

TEST_F(UiCore, NestedLoopsEachReturnTheirOwnValue) {
  int inner = 0;
  drv::post([&] {
    drv::post([] { quit_user_interface(2); });
    inner = run_user_interface();
    quit_user_interface(1);
  });
  EXPECT_EQ(run_user_interface(), 1);
  EXPECT_EQ(inner, 2);
  EXPECT_EQ(quit_user_interface(3), kNoLoopRunning);
}

TEST_F(UiCore, QuitFromACallbackEndsTheLoopThatRunsIt) {
  const int p = shown_panel();
  const int button = new_ctrl(p, CtrlKind::kCommandButton, "Done", 20, 20);
  install_ctrl_callback(
      p, button,
      [](int, int, int event, void*, int, int) {
        if (event == kCommit) quit_user_interface(7);
        return 0;
      },
      nullptr);
  drv::post([&] { drv::click(p, button); });
  EXPECT_EQ(run_user_interface(), 7);
}

// --- Graphs -------------------------------------------------------------------------------

// Pixels of the graph's window that are clearly `colour`.
int pixels_of(int panel, int control, QColor colour) {
  QWidget* w = detail::find_ctrl(panel, control)->widget;
  const QImage image = w->grab().toImage();
  int n = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (std::abs(c.red() - colour.red()) < 40 && std::abs(c.green() - colour.green()) < 40 &&
          std::abs(c.blue() - colour.blue()) < 40) {
        ++n;
      }
    }
  }
  return n;
}

// Pixels within `area` of a curve drawn in `colour` on white: blends of the
// two, as a smoothed line leaves them, holding at least a third of the
// colour.
int curve_pixels(const QImage& image, const QRect& area, QColor colour) {
  const double to[3] = {255.0 - colour.red(), 255.0 - colour.green(), 255.0 - colour.blue()};
  const double norm = to[0] * to[0] + to[1] * to[1] + to[2] * to[2];
  int n = 0;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      const QColor px = image.pixelColor(x, y);
      const double v[3] = {255.0 - px.red(), 255.0 - px.green(), 255.0 - px.blue()};
      const double share = (v[0] * to[0] + v[1] * to[1] + v[2] * to[2]) / norm;
      double off = 0.0;
      for (int i = 0; i < 3; ++i) off += (v[i] - share * to[i]) * (v[i] - share * to[i]);
      n += share >= 0.33 && std::sqrt(off) < 25.0;
    }
  }
  return n;
}

class UiGraph : public UiCore {
 protected:
  void SetUp() override {
    UiCore::SetUp();
    panel_ = shown_panel("Graph", 260, 360);
    graph_ = new_ctrl(panel_, CtrlKind::kGraph, "", 20, 20);
    ASSERT_GT(graph_, 0);
    // Settle the first drawing before looking at what plots add.
    drv::run_until([] { return false; }, 0.05);
    for (int i = 0; i < 50; ++i) wave_.push_back(std::sin(i / 5.0));
  }
  int panel_ = 0;
  int graph_ = 0;
  std::vector<double> wave_;
};

TEST_F(UiGraph, PlotsWaitForRefreshWhenAutomaticRedrawIsOff) {
  ASSERT_EQ(set_attr(panel_, graph_, Attr::kRefreshGraph, 0), kOk);
  const int red = plot_y(panel_, graph_, wave_.data(), static_cast<int>(wave_.size()), 0xFF0000);
  const int blue = plot_y(panel_, graph_, wave_.data(), static_cast<int>(wave_.size()), 0x0000FF);
  ASSERT_GT(red, 0);
  ASSERT_GT(blue, red);
  EXPECT_EQ(graph_plot_count(panel_, graph_), 2);
  drv::run_until([] { return false; }, 0.05);
  EXPECT_EQ(pixels_of(panel_, graph_, Qt::red), 0);

  ASSERT_EQ(refresh_graph(panel_, graph_), kOk);
  EXPECT_TRUE(drv::run_until([this] { return pixels_of(panel_, graph_, Qt::blue) > 0; }));

  // Deleting waits for the refresh too.
  ASSERT_EQ(delete_graph_plot(panel_, graph_, blue), kOk);
  EXPECT_EQ(graph_plot_count(panel_, graph_), 1);
  EXPECT_GT(pixels_of(panel_, graph_, Qt::blue), 0);
  ASSERT_EQ(refresh_graph(panel_, graph_), kOk);
  EXPECT_TRUE(drv::run_until([this] { return pixels_of(panel_, graph_, Qt::blue) == 0; }));
  EXPECT_GT(pixels_of(panel_, graph_, Qt::red), 0);
}

TEST_F(UiGraph, DeletingEveryPlotClearsTheGraph) {
  const float rising[] = {1.0F, 2.0F, 3.0F, 4.0F};
  const float falling[] = {4.0F, 3.0F, 2.0F, 1.0F};
  ASSERT_GT(plot_y(panel_, graph_, rising, 4, 0xFF0000), 0);
  ASSERT_GT(plot_y(panel_, graph_, falling, 4, 0x0000FF), 0);
  // The changes of one pass are drawn together once the program waits.
  EXPECT_TRUE(drv::run_until([this] { return pixels_of(panel_, graph_, Qt::blue) > 0; }));
  EXPECT_GT(pixels_of(panel_, graph_, Qt::red), 0);

  EXPECT_EQ(delete_graph_plot(panel_, graph_, -1), kOk);
  EXPECT_EQ(graph_plot_count(panel_, graph_), 0);
  EXPECT_TRUE(drv::run_until(
      [this] { return pixels_of(panel_, graph_, Qt::red) == 0 && pixels_of(panel_, graph_, Qt::blue) == 0; }));
  EXPECT_EQ(delete_graph_plot(panel_, graph_, 1), kInvalidValue);
}

// A printout or an image taken at once shows plots the screen has not drawn
// yet.
TEST_F(UiGraph, AnImageTakenAtOnceShowsTheNewPlots) {
  ASSERT_GT(plot_y(panel_, graph_, wave_.data(), static_cast<int>(wave_.size()), 0xFF0000), 0);
  orbtest::TempDir dir;
  const std::string file = dir.file("graph.png");
  ASSERT_EQ(save_panel_image(panel_, file), kOk);
  const QImage image(QString::fromStdString(file));
  ASSERT_FALSE(image.isNull());
  int red = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      red += c.red() > 215 && c.green() < 40 && c.blue() < 40 ? 1 : 0;
    }
  }
  EXPECT_GT(red, 0);
}

// An autoscaled Y axis keeps every curve off the plot's edges, where the
// axis line would hide it: steady values, a flat curve, zero, negative
// values, a trend that starts from zeros.
TEST_F(UiGraph, AutoscaleKeepsEveryCurveInsideThePlot) {
  const std::vector<double> zeros_then_one(49, 0.0);
  auto steady = [](double v) { return std::vector<double>(50, v); };
  std::vector<double> trend_start = zeros_then_one;
  trend_start.push_back(3.5);
  struct Case {
    const char* what;
    std::vector<std::vector<double>> curves;  // red, green, blue
  };
  const Case cases[] = {
      {"three steady values", {steady(3.5), steady(1.5), steady(3.66)}},
      {"one flat curve", {steady(1.5)}},
      {"flat at zero", {steady(0.0)}},
      {"flat below zero", {steady(-0.85)}},
      {"a trend starting from zeros", {trend_start}},
      {"a wave and a flat curve", {wave_, steady(-1.0)}},
  };
  const QColor colours[] = {Qt::red, QColor(0x00, 0x80, 0x00), Qt::blue};
  auto* plot = qobject_cast<QCustomPlot*>(detail::find_ctrl(panel_, graph_)->widget);
  ASSERT_NE(plot, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(delete_graph_plot(panel_, graph_, -1), kOk);
    for (std::size_t k = 0; k < c.curves.size(); ++k) {
      ASSERT_GT(plot_y(panel_, graph_, c.curves[k].data(), 50, static_cast<int>(colours[k].rgb() & 0xFFFFFF)), 0);
    }
    ASSERT_EQ(refresh_graph(panel_, graph_), kOk);
    const QCPRange range = plot->yAxis->range();
    // What an image of the panel shows of each curve: its pixels off the
    // axis rect's edges.
    detail::redraw_graphs(panel_);
    const QImage image = plot->toPixmap().toImage();
    const QRect inner = plot->axisRect()->rect().adjusted(3, 3, -3, -3);
    for (std::size_t k = 0; k < c.curves.size(); ++k) {
      const auto [lo, hi] = std::minmax_element(c.curves[k].begin(), c.curves[k].end());
      EXPECT_GE(*lo - range.lower, 0.05 * range.size()) << "curve " << k;
      EXPECT_GE(range.upper - *hi, 0.05 * range.size()) << "curve " << k;
      EXPECT_GT(curve_pixels(image, inner, colours[k]), inner.width() / 2) << "curve " << k;
    }
  }
  // The X axis still spans the values' indexes exactly.
  EXPECT_EQ(plot->xAxis->range(), QCPRange(0, 49));
}

// --- Text messages ----------------------------------------------------------------------------

// A text message sized to its text takes no room while the text is empty,
// however it got there, so its background leaves no mark; one given a size
// keeps its box.
TEST_F(UiCore, EmptyTextSizedToItPaintsNothing) {
  constexpr int kBox = 0x3060C0;
  struct Case {
    const char* what;
    const char* created_with;
    std::function<void(int panel, int control)> then;
    bool box;
  };
  const Case cases[] = {
      {"created empty", "", [](int, int) {}, false},
      {"emptied", "Baud : 9600", [](int p, int c) { set_ctrl_val(p, c, ""); }, false},
      {"emptied through its label", "Baud : 9600", [](int p, int c) { set_attr(p, c, Attr::kLabelText, ""); }, false},
      {"empty, then a larger bold font", "",
       [](int p, int c) {
         set_attr(p, c, Attr::kTextPointSize, 24);
         set_attr(p, c, Attr::kTextBold, 1);
       },
       false},
      {"given a size, then emptied", "Baud : 9600",
       [](int p, int c) {
         set_attr(p, c, Attr::kWidth, 60);
         set_ctrl_val(p, c, "");
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int p = shown_panel("Texts", 100, 200);
    ASSERT_EQ(set_panel_attr(p, Attr::kBackColor, 0xFFFFFF), kOk);
    const int text = control(p, CtrlKind::kTextMsg, 20, 20, c.created_with);
    ASSERT_EQ(set_attr(p, text, Attr::kTextBgColor, kBox), kOk);
    c.then(p, text);
    int width = -1;
    ASSERT_EQ(get_attr(p, text, Attr::kWidth, width), kOk);
    const QImage image = detail::find_panel(p)->widget->client()->grab().toImage();
    int marks = 0;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) marks += (image.pixel(x, y) & 0xFFFFFF) == kBox;
    }
    if (c.box) {
      EXPECT_EQ(width, 60);
      EXPECT_GT(marks, 0);
    } else {
      EXPECT_EQ(width, 0);
      EXPECT_EQ(marks, 0);
      // A text written later sizes it again.
      ASSERT_EQ(set_ctrl_val(p, text, "COM : 1"), kOk);
      ASSERT_EQ(get_attr(p, text, Attr::kWidth, width), kOk);
      EXPECT_GT(width, 20);
    }
  }
}

// --- Printing -------------------------------------------------------------------------------

// A printout is a PDF of one page that holds the panel's texts as text,
// none of a hidden control, and no bitmap of the page (a few kB, not MB).
TEST_F(UiCore, PrintingGoesIntoThePdfFileTheSettingNamesWithoutHiddenControls) {
  orbtest::TempDir dir;
  const std::string pdf = dir.file("panel.pdf");
  ASSERT_EQ(plat::registry::write_string(plat::kPlatformKey, "PrintTarget", pdf), plat::registry::kOk);
  const int p = shown_panel("Report", 200, 200);
  // A wide strip per colour, one shown and one hidden.
  for (const auto& [colour, visible] : {std::pair {0xFF0000, true}, std::pair {0x00C000, false}}) {
    const int strip = new_ctrl(p, CtrlKind::kDecoration, "", visible ? 20 : 110, 20);
    set_attr(p, strip, Attr::kWidth, 160);
    set_attr(p, strip, Attr::kHeight, 60);
    set_attr(p, strip, Attr::kBackColor, colour);
    set_attr(p, strip, Attr::kFrameColor, colour);
    set_attr(p, strip, Attr::kVisible, visible ? 1 : 0);
  }
  new_ctrl(p, CtrlKind::kTextMsg, "Shown caption", 90, 20);
  const int value = new_ctrl(p, CtrlKind::kNumeric, "Reading", 140, 100);
  set_attr(p, value, Attr::kCtrlMode, kIndicator);
  set_attr(p, value, Attr::kPrecision, 2);
  set_ctrl_val(p, value, 123.45);
  set_attr(p, new_ctrl(p, CtrlKind::kTextMsg, "Hidden caption", 110, 20), Attr::kVisible, 0);
  set_attr(p, new_ctrl(p, CtrlKind::kCommandButton, "Press", 170, 20), Attr::kVisible, 0);

  ASSERT_EQ(print_panel(p), kOk);
  EXPECT_EQ(last_print_target(), pdf);
  const std::string bytes = orbtest::read_file(pdf);
  EXPECT_EQ(bytes.substr(0, 5), "%PDF-");
  EXPECT_LT(bytes.size(), 256u * 1024u);
  std::string error;
  const std::vector<orbtest::PdfPage> pages = orbtest::pdf_pages(pdf, error);
  ASSERT_EQ(pages.size(), 1u) << error;
  const std::string text = pages[0].text();
  EXPECT_TRUE(pages[0].has_words("Shown caption")) << text;
  EXPECT_TRUE(pages[0].has_words("Reading")) << text;
  EXPECT_TRUE(pages[0].has_words("123.45")) << text;
  EXPECT_FALSE(pages[0].has_words("Hidden")) << text;
  EXPECT_FALSE(pages[0].has_words("Press")) << text;

  // And on the page as printed: the shown strip, not the hidden one.
  const std::string png = dir.file("page");
  int status = -1;
  ASSERT_EQ(plat::sys::run_program("/usr/bin/pdftoppm", {"-png", "-r", "30", "-singlefile", pdf, png}, status, 60.0),
            plat::sys::kOk);
  ASSERT_EQ(status, 0);
  const QImage page(QString::fromStdString(png + ".png"));
  ASSERT_FALSE(page.isNull());
  int red = 0;
  int green = 0;
  for (int y = 0; y < page.height(); ++y) {
    for (int x = 0; x < page.width(); ++x) {
      const QColor c = page.pixelColor(x, y);
      if (c.red() > 200 && c.green() < 60 && c.blue() < 60) ++red;
      if (c.green() > 150 && c.red() < 60 && c.blue() < 60) ++green;
    }
  }
  EXPECT_GT(red, 0);
  EXPECT_EQ(green, 0);
}

// The page lies the way the panel does, and the whole panel, also what lies
// outside the screen, is scaled to fill it along its longer side.
TEST_F(UiCore, PrintingFitsTheWholePanelOntoOnePageTurnedLikeThePanel) {
  const struct {
    const char* name;
    int height;
    int width;
  } cases[] = {{"wide", 500, 1400}, {"tall", 1400, 500}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    orbtest::TempDir dir;
    const std::string pdf = dir.file("panel.pdf");
    ASSERT_EQ(plat::registry::write_string(plat::kPlatformKey, "PrintTarget", pdf), plat::registry::kOk);
    const int p = shown_panel("Shape", c.height, c.width);
    new_ctrl(p, CtrlKind::kTextMsg, "Topleft", 5, 5);
    new_ctrl(p, CtrlKind::kTextMsg, "Bottomright", c.height - 30, c.width - 120);
    ASSERT_EQ(print_panel(p), kOk);

    std::string error;
    const std::vector<orbtest::PdfPage> pages = orbtest::pdf_pages(pdf, error);
    ASSERT_EQ(pages.size(), 1u) << error;
    const orbtest::PdfPage& page = pages[0];
    EXPECT_EQ(page.width > page.height, c.width > c.height);
    ASSERT_EQ(page.words.size(), 2u) << page.text();
    const orbtest::PdfWord& first = page.words[0].text == "Topleft" ? page.words[0] : page.words[1];
    const orbtest::PdfWord& last = page.words[0].text == "Topleft" ? page.words[1] : page.words[0];
    EXPECT_EQ(first.text, "Topleft");
    EXPECT_EQ(last.text, "Bottomright");
    // Both corners on the page, far apart along the panel's longer side.
    EXPECT_GT(first.x_min, 0.0);
    EXPECT_GT(first.y_min, 0.0);
    EXPECT_LT(last.x_max, page.width);
    EXPECT_LT(last.y_max, page.height);
    if (c.width > c.height) {
      EXPECT_GT(last.x_max - first.x_min, 0.8 * page.width);
    } else {
      EXPECT_GT(last.y_max - first.y_min, 0.8 * page.height);
    }
  }
}

}  // namespace

namespace {

// A panel designed for a 800 x 572 screen, on the offscreen platform's
// monitor, with the platform's resolution percentage set to p.
TEST(UiScaling, PanelsFollowTheResolutionPercentage) {
  namespace pui = plat::ui;
  int monitor_w = 0;
  int monitor_h = 0;
  ASSERT_EQ(pui::screen_size(monitor_w, monitor_h), pui::kOk);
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
    EXPECT_EQ(w, static_cast<int>(250 * c.fx));
    EXPECT_EQ(h, static_cast<int>(150 * c.fy));
    EXPECT_EQ(left, static_cast<int>(50 * (static_cast<double>(w) / 250)));
    pui::discard_panel(panel);
  }
}

}  // namespace
