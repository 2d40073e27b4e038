// The fixture of the user-interface run time's tests: shown panels that go
// away after each test, and controls whose callbacks record what they saw.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "platform/ui/ui.h"
#include "tests/support/ui_driver.h"

namespace orbtest::ui_core {

// What a callback saw: the event and the control's value at that moment.
struct Seen {
  int panel = 0;
  int control = 0;
  int event = 0;
  int value = 0;
  bool operator==(const Seen&) const = default;
};
inline std::ostream& operator<<(std::ostream& os, const Seen& s) {
  return os << "{" << s.panel << "," << s.control << ", event " << s.event << ", value " << s.value << "}";
}

// Filled by record and cleared in SetUp, so each test starts with an empty log that keeps events
// in the order they arrived.
inline std::vector<Seen> g_seen;
inline std::vector<int> g_panel_events;

// Reads the control's int value when the event arrives, so a test sees the value as the handler
// saw it; always returns 0 to the run time.
inline int record(int panel, int control, int event, void*, int, int) {
  int value = 0;
  plat::ui::get_ctrl_val(panel, control, value);
  g_seen.push_back({panel, control, event, value});
  return 0;
}

inline int record_panel(int, int event, void*, int, int) {
  g_panel_events.push_back(event);
  return 0;
}

// Keeps arrival order, so a click on a command button reads as {kLeftClick, kCommit}.
inline std::vector<int> events_of(int control) {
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
  // Popups go first, each remove_popup(0) taking the topmost, then the panels this test made;
  // panel_exists skips those a test already discarded.
  void TearDown() override {
    namespace ui = plat::ui;
    while (!ui::popup_stack().empty()) ui::remove_popup(0);
    for (int p : made_) {
      if (ui::panel_exists(p)) ui::discard_panel(p);
    }
    // Lets queued events settle before checking that every answer queued with answer_next_popup
    // was used.
    ui::process_system_events();
    EXPECT_EQ(orbtest::ui::pending_answers(), 0);
    ui::set_mouse_cursor(ui::kCursorDefault);
  }

  // A top-level panel, shown.
  int shown_panel(const char* title = "Panel", int height = 200, int width = 300) {
    const int p = plat::ui::new_panel(0, title, 40, 40, height, width);
    EXPECT_GT(p, 0);
    made_.push_back(p);
    EXPECT_EQ(plat::ui::display_panel(p), plat::ui::kOk);
    return p;
  }

  int control(int panel, plat::ui::CtrlKind kind, int top = 20, int left = 20, const char* label = "") {
    const int c = plat::ui::new_ctrl(panel, kind, label, top, left);
    EXPECT_GT(c, 0);
    // Timers get no recording callback, so their ticks never fill g_seen; tests install their own
    // tick handlers.
    if (kind != plat::ui::CtrlKind::kTimer) {
      EXPECT_EQ(plat::ui::install_ctrl_callback(panel, c, record, nullptr), plat::ui::kOk);
    }
    return c;
  }

  std::vector<int> made_;
};

}  // namespace orbtest::ui_core
