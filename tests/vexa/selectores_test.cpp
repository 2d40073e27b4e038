/*
 * Exercises the number, identity and port pickers and the count-down message, each of which blocks
 * until its window closes. Each test registers a Windows handler for a window title. The handler
 * runs inside the blocking call, reads the window's controls and types or clicks. The test then
 * checks the return value, the value written back and what the handler recorded. CountDown puts
 * the clock under manual control, and later() advances it step by step from inside the message's
 * own loop. Most tests end by checking that no popup or panel is left open.
 */
#include "vexa/selectores.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <set>

#include "platform/sys.h"
#include "platform/ui/ui.h"
#include "tests/support/ui_driver.h"
#include "tests/support/ui_windows.h"
#include "tests/support/vexa_program.h"
#include "vexa/mensajes.h"
#include "vexa/textos.h"

namespace ui = plat::ui;
namespace drv = orbtest::ui;
using orbtest::ui::Windows;

namespace {

class Selector : public orbtest::VexaProgram {
 protected:
  void SetUp() override {
    VexaProgram::SetUp();
    // The window titles and the button label that the handlers search for come from texts 7, 10
    // and 17, so they are set before any picker opens.
    with_texts({{7, "Identity"}, {10, "Accept"}, {17, "Port"}});
  }
};

int field_of(int panel) { return drv::find_control(panel, ""); }

int active_of(int panel) {
  // Starts at 0, so a failed attribute read yields 0 rather than an indeterminate value.
  int active = 0;
  ui::get_panel_attr(panel, ui::Attr::kActiveCtrl, active);
  return active;
}

// Types each refused entry and presses Accept as well, noting whether the
// window stayed with the focus back on its field; then types the last one.
void type_all(int panel, const std::vector<std::string>& entries, std::vector<bool>& refused_and_focused) {
  // The loop stops one short of the end, so a single entry skips it. Entries must not be empty,
  // because back() is read below.
  for (std::size_t i = 0; i + 1 < entries.size(); ++i) {
    drv::type(panel, field_of(panel), entries[i]);
    drv::click(panel, drv::find_control(panel, "Accept"));
    // A refusal counts only if the panel still exists and the focus returns to the field within 2
    // s of polling. A closed window or a focus left elsewhere records false.
    refused_and_focused.push_back(ui::panel_exists(panel) &&
                                  drv::run_until([panel] { return active_of(panel) == field_of(panel); }, 2.0));
  }
  // No Accept click follows: as the parent-panel test shows, typing alone makes the picker return
  // the value.
  drv::type(panel, field_of(panel), entries.back());
}

TEST_F(Selector, NumberPickerKeepsItsBounds) {
  const struct {
    int minimum, maximum;
    std::vector<std::string> entries;  // all but the last are refused
    int value;
  } cases[] = {
      {1, 65535, {"0", "65536", "-5", "1"}, 1},
      {1, 65535, {"65535"}, 65535},
      {0, 0, {"-1", "1", "0"}, 0},
      // Negative bounds: a signed range, and the value that once stood for
      // a cancel is an ordinary value.
      {-300000000, -1, {"0", "-300000001", "-252222222"}, -252222222},
  };
  // For {1, 65535, {"0", "65536", "-5", "1"}, 1}, 0 and -5 fall below the minimum and 65536 above
  // the maximum. Each is refused, so refused holds three trues and 1 is returned.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entries.back());
    Windows w;
    std::vector<bool> refused;
    w.on("TCP/IP Port", [&](int panel) { type_all(panel, c.entries, refused); });
    int value = 1234;
    // The first argument is the number shown as the window opens, and 0 is the result on
    // acceptance.
    EXPECT_EQ(Vexa_Seleccionar_Numero_Int_Generico(502, &value, "TCP/IP Port", c.minimum, c.maximum, 0), 0);
    EXPECT_EQ(value, c.value);
    // One true per refused entry, so the single-entry case expects an empty vector.
    EXPECT_EQ(refused, std::vector<bool>(c.entries.size() - 1, true));
    EXPECT_TRUE(drv::popups().empty());
  }
}

TEST_F(Selector, NumberPickerShowsItsDefaultsAndItsCloseItemCancels) {
  Windows w;
  struct {
    std::string shown, accept, cancel_label;
    // The defaults are the opposite of the expected readings, so an attribute read that changed
    // nothing fails the test.
    int width = 0, height = 0, close = 0, cancel_visible = 1, minimise = 1;
    bool popup = false;
  } seen;
  w.on("TCP/IP Port", [&](int panel) {
    seen.shown = drv::text_of(panel, field_of(panel));
    seen.accept = drv::label_of(panel, drv::find_control(panel, "Accept"));
    const int cancel = drv::find_control(panel, "Exit");
    seen.cancel_label = drv::label_of(panel, cancel);
    seen.cancel_visible = drv::visible(panel, cancel);
    ui::get_panel_attr(panel, ui::Attr::kWidth, seen.width);
    ui::get_panel_attr(panel, ui::Attr::kHeight, seen.height);
    ui::get_panel_attr(panel, ui::Attr::kCloseItemVisible, seen.close);
    ui::get_panel_attr(panel, ui::Attr::kCanMinimize, seen.minimise);
    seen.popup = drv::popups() == std::vector<int> {panel};
    // Closing through the close item acts as a cancel: the call returns -1 and zeroes the value
    // instead of keeping 1234.
    drv::close_window(panel);
  });
  int value = 1234;
  EXPECT_EQ(Vexa_Seleccionar_Numero_Int_Generico(8080, &value, "TCP/IP Port", 1, 65535, 0), -1);
  EXPECT_EQ(value, 0);
  EXPECT_EQ(seen.shown, "8080");
  EXPECT_EQ(seen.accept, "Accept");
  EXPECT_EQ(seen.cancel_label, "Exit");
  EXPECT_EQ(seen.cancel_visible, 0);
  EXPECT_EQ(seen.width, 150);
  EXPECT_EQ(seen.height, 120);
  EXPECT_EQ(seen.close, 1);
  EXPECT_EQ(seen.minimise, 0);
  EXPECT_TRUE(seen.popup);
  EXPECT_TRUE(drv::popups().empty());
}

TEST_F(Selector, NumberPickerInsideAParentPanel) {
  const int parent = ui::new_panel(0, "Main", ui::kAutoCentre, ui::kAutoCentre, 300, 400);
  ASSERT_GT(parent, 0);
  ui::display_panel(parent);
  Windows w;
  w.on("TCP/IP Port", [](int panel) { drv::type(panel, field_of(panel), "502"); });
  int value = 0;
  // The last argument names the parent panel; the other tests pass 0.
  EXPECT_EQ(Vexa_Seleccionar_Numero_Int_Generico(0, &value, "TCP/IP Port", 1, 65535, parent), 0);
  EXPECT_EQ(value, 502);
  ui::discard_panel(parent);
}

TEST_F(Selector, IdentityPickerTakesZeroTo255Only) {
  const struct {
    std::vector<std::string> entries;  // empty: Accept as it opens
    int value;
  } cases[] = {{{"256", "-1", "0"}, 0}, {{"255"}, 255}, {{}, 7}};
  for (const auto& c : cases) {
    Windows w;
    std::vector<bool> refused;
    std::string shown;
    int close = 1;
    w.on("Identity", [&](int panel) {
      shown = drv::text_of(panel, field_of(panel));
      ui::get_panel_attr(panel, ui::Attr::kCloseItemVisible, close);
      // No way out but a valid identity.
      drv::close_window(panel);
      if (c.entries.empty()) {
        drv::click(panel, drv::find_control(panel, "Accept"));
      } else {
        type_all(panel, c.entries, refused);
      }
    });
    unsigned char identity = 7;
    EXPECT_EQ(Vexa_Seleccionar_Identidad(7, &identity), 0);
    EXPECT_EQ(identity, c.value);
    EXPECT_EQ(shown, "7");
    EXPECT_EQ(close, 0);
    // The empty entry list expects no refusals; otherwise there is one per entry but the last.
    EXPECT_EQ(refused, std::vector<bool>(c.entries.empty() ? 0 : c.entries.size() - 1, true));
    EXPECT_TRUE(drv::visible_panels().empty());
  }
}

TEST_F(Selector, ReopeningAPickerBringsTheOpenOneToTheFront) {
  for (const std::string title : {"Identity", "Port"}) {
    SCOPED_TRACE(title);
    Windows w;
    int again = 0;
    unsigned char other_identity = 42;
    int other_port = 42;
    std::size_t windows = 0;
    w.on(title, [&](int panel) {
      // Opening the same picker while it is open returns -1 at once. It adds no window and leaves
      // other_identity and other_port at 42.
      again =
          title == "Identity" ? Vexa_Seleccionar_Identidad(3, &other_identity) : Vexa_Seleccionar_Puerto(&other_port);
      windows = drv::visible_panels().size();
      if (title == "Identity") {
        drv::type(panel, field_of(panel), "9");
      } else {
        drv::click(panel, drv::find_control(panel, "Accept"));
      }
    });
    unsigned char identity = 0;
    int port = 0;
    EXPECT_EQ(title == "Identity" ? Vexa_Seleccionar_Identidad(1, &identity) : Vexa_Seleccionar_Puerto(&port), 0);
    EXPECT_EQ(again, -1);
    EXPECT_EQ(windows, 1u);
    EXPECT_EQ(other_identity, 42);
    EXPECT_EQ(other_port, 42);
    // Accepting the port picker as it opens yields 1, the value of its first ring item.
    EXPECT_EQ(title == "Identity" ? identity : port, title == "Identity" ? 9 : 1);
    // Closed, the picker opens again.
    w.on(title, [](int panel) { drv::click(panel, drv::find_control(panel, "Accept")); });
    EXPECT_EQ(title == "Identity" ? Vexa_Seleccionar_Identidad(1, &identity) : Vexa_Seleccionar_Puerto(&port), 0);
  }
}

TEST_F(Selector, PortPickerListsComPortsAndTcpIp) {
  const struct {
    int pick;  // -1: Accept as it opens
    int port;
  } cases[] = {{-1, 1}, {16, VEXA_PUERTO_TCPIP}, {4, 5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pick);
    Windows w;
    std::vector<std::string> items;
    w.on("Port", [&](int panel) {
      const int ring = field_of(panel);
      int n = 0;
      ui::get_num_list_items(panel, ring, n);
      for (int i = 0; i < n; ++i) {
        std::string label;
        int value = 0;
        ui::get_label_from_index(panel, ring, i, label);
        ui::get_value_from_index(panel, ring, i, value);
        items.push_back(label + "=" + std::to_string(value));
      }
      // A negative pick leaves the ring on its first item.
      if (c.pick >= 0) drv::pick_ring_item(panel, ring, c.pick);
      drv::click(panel, drv::find_control(panel, "Accept"));
    });
    int port = 7;
    EXPECT_EQ(Vexa_Seleccionar_Puerto(&port), 0);
    EXPECT_EQ(port, c.port);
    std::vector<std::string> expected;
    for (int com = 1; com <= 16; ++com) expected.push_back("COM " + std::to_string(com) + "=" + std::to_string(com));
    expected.push_back("TCP/IP=99");
    EXPECT_EQ(items, expected);
  }
}

// The count-down message's steps, each a little later from inside its loop.
void later(std::vector<std::function<void()>> steps) {
  if (steps.empty()) return;
  // The steps are captured by value in a mutable lambda, so each posted call pops its own copy.
  // Each step is posted 0.05 s after the previous one has run, and an empty list ends the chain.
  drv::post_after(0.05, [steps]() mutable {
    auto step = steps.front();
    steps.erase(steps.begin());
    step();
    later(steps);
  });
}

class CountDown : public Selector {
 protected:
  void SetUp() override {
    Selector::SetUp();
    // With a manual clock the count-down moves only when a step calls clock_advance.
    plat::sys::clock_set_manual(true);
  }
};

// The button: its label is "OK", or "OK (nn s)" once the count-down shows.
int button_of(int panel) {
  // Scans ids 1 to 19 for a label that starts with "OK" (rfind at 0 is a prefix test), so the
  // button is found before and after the seconds are appended. Returns 0 when none matches.
  for (int c = 1; c < 20; ++c) {
    if (ui::ctrl_exists(panel, c) && drv::label_of(panel, c).rfind("OK", 0) == 0) return c;
  }
  return 0;
}

TEST_F(CountDown, ShowsTheSecondsLeftAndClosesWhenTheTimeIsUp) {
  for (int count_down : {1, 0}) {
    SCOPED_TRACE(count_down);
    Windows w;
    std::vector<std::string> labels;
    int width = 0;
    int left = 0;
    w.on("Note", [&](int panel) {
      ui::get_panel_attr(panel, ui::Attr::kWidth, width);
      ui::get_attr(panel, button_of(panel), ui::Attr::kLeft, left);
      const auto note = [&labels, panel] { labels.push_back(drv::label_of(panel, button_of(panel))); };
      // Two advances of 2.5 s use up the 5.0 s given. With the count-down on, the label reads 05
      // at first and 02 with 2.5 s left.
      later({note, [] { plat::sys::clock_advance(2.5); }, note, [] { plat::sys::clock_advance(2.5); }});
    });
    // Time running out returns 0, whereas a click on the button returns -1.
    EXPECT_EQ(Vexa_GEN_Visualiza_mensaje_de_AUTODESTRUCCION("Note", "x", "OK", 5.0, count_down), 0);
    const std::vector<std::string> expected =
        count_down ? std::vector<std::string> {"OK (05 s)", "OK (02 s)"} : std::vector<std::string> {"OK", "OK"};
    EXPECT_EQ(labels, expected);
    EXPECT_EQ(width, 130);
    const int half = width / 2;  // whole pixels
    // Width 130 gives half 65, and 65 - 37.5 = 27.5 truncates to 27, the expected left edge of the
    // button.
    EXPECT_EQ(left, static_cast<int>(half - 37.5));
    EXPECT_TRUE(drv::popups().empty());
  }
}

TEST_F(CountDown, ItsButtonClosesItAtOnce) {
  Windows w;
  w.on("Note", [](int panel) { later({[panel] { drv::click(panel, button_of(panel)); }}); });
  EXPECT_EQ(Vexa_GEN_Visualiza_mensaje_de_AUTODESTRUCCION("Note", "Meter configured", "OK", 5.0, 1), -1);
  EXPECT_TRUE(drv::popups().empty());
}

TEST_F(CountDown, AMessageWindowClosedMeanwhileDoesNotCloseIt) {
  Windows w;
  w.on("Saved", [](int panel) { drv::click(panel, drv::find_control(panel, "OK")); });
  w.on("Note", [](int) {
    // The second window is opened and dismissed mid count-down. The note still runs to the 5.0 s
    // and returns 0.
    later({[] { Vexa_Visualiza_mensaje_de_error("Saved", "Configuration saved"); },
           [] { plat::sys::clock_advance(5.0); }});
  });
  EXPECT_EQ(Vexa_GEN_Visualiza_mensaje_de_AUTODESTRUCCION("Note", "x", "OK", 5.0, 1), 0);
  // Asserted first so that seen()[1] below is in range.
  ASSERT_EQ(w.seen().size(), 2u);
  EXPECT_EQ(w.seen()[1].first, "Saved");
  EXPECT_TRUE(drv::popups().empty());
}

}  // namespace
