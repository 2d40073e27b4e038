/*
 * Drives the ORB41 extremes screen, which reads a block of recorded maxima and minima once per
 * second, against the simulated meter with a manual clock. Tests queue steps that run while open()
 * holds the window, copy out what the panel shows, and check it after open() returns. They cover
 * the 28 mapped fields against the meter, the six line-voltage fields left dimmed at zero, the
 * reset write behind the password, the window closing when the meter falls silent at the first or
 * a later cycle, and the printed PDF page. Read cycles are counted from the meter's request log at
 * start address 100.
 */
#include "orb41/maximos.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "orb41/pantallas.h"
#include "platform/registry.h"
#include "platform/settings.h"
#include "platform/sys.h"
#include "platform/ui/print.h"
#include "platform/ui/ui.h"
#include "tests/orb41/orb41_fixture.h"
#include "tests/support/pdf.h"
#include "vexa/password.h"
#include "vexa/programa.h"
#include "vexa/textos.h"
#include "vexa/utilidades.h"

namespace ui = plat::ui;
namespace drv = orbtest::ui;

namespace {

// Ticks are counted on the manual clock: the screen reads once per second.
class Maximos : public orbtest::Orb41Screens {
 protected:
  // With the manual clock, the one-second read timer fires only when a test advances time.
  void SetUp() override {
    Orb41Screens::SetUp();
    plat::sys::clock_set_manual(true);
  }

  // Opens the extremes screen on the port wired to the meter; the tests expect 0 after a run of
  // the window and -1 when the opening read fails.
  int open() { return Vexa_ORB41_Max_Min(kCom, 1, 9600, "", "", "", 0); }
  static int screen() { return lowest_popup(); }
  // One read period of this screen.
  static void tick() { plat::sys::clock_advance(1.0); }
  static bool always() { return true; }
  // Read cycles served so far: each reads the block of extremes once.
  int cycles() { return served(4, 100); }
};

// A meter quantity and the screen field that must show it; the field is a pointer because control
// ids are variables.
struct Pair {
  const char* quantity;
  const int* field;
};

TEST_F(Maximos, ShowsTheRecordedExtremesOncePerSecond) {
  // Each max differs from its min and from the other phases, so a swapped field shows as a
  // mismatch.
  const std::vector<std::pair<std::string, double>> recorded = {
      {"I1_MAX", 6.5},   {"I1_MIN", 1.1},   {"I2_MAX", 6.7},   {"I2_MIN", 1.3},   {"I3_MAX", 6.9},   {"I3_MIN", 1.5},
      {"P1_MAX", 1.5},   {"P1_MIN", 0.2},   {"P2_MAX", 1.6},   {"P2_MIN", 0.3},   {"P3_MAX", 1.7},   {"P3_MIN", 0.4},
      {"P_MAX", 4.8},    {"P_MIN", 0.9},    {"Q_MAX", 2.2},    {"Q_MIN", -0.6},   {"S_MAX", 5.3},    {"S_MIN", 1.2},
      {"PF_MAX", 0.98},  {"PF_MIN", 0.72},  {"F_MAX", 50.2},   {"F_MIN", 49.8},   {"V1_MAX", 241.0}, {"V1_MIN", 221.0},
      {"V2_MAX", 242.0}, {"V2_MIN", 222.0}, {"V3_MAX", 243.0}, {"V3_MIN", 223.0},
  };
  meter_.set(recorded);
  const Pair pairs[] = {
      {"I1_MAX", &ORB41_MAXMIN_IFRM}, {"I1_MIN", &ORB41_MAXMIN_IFRm}, {"I2_MAX", &ORB41_MAXMIN_IFSM},
      {"I2_MIN", &ORB41_MAXMIN_IFSm}, {"I3_MAX", &ORB41_MAXMIN_IFTM}, {"I3_MIN", &ORB41_MAXMIN_IFTm},
      {"P1_MAX", &ORB41_MAXMIN_PFRM}, {"P1_MIN", &ORB41_MAXMIN_PFRm}, {"P2_MAX", &ORB41_MAXMIN_PFSM},
      {"P2_MIN", &ORB41_MAXMIN_PFSm}, {"P3_MAX", &ORB41_MAXMIN_PFTM}, {"P3_MIN", &ORB41_MAXMIN_PFTm},
      {"P_MAX", &ORB41_MAXMIN_PRSTM}, {"P_MIN", &ORB41_MAXMIN_PRSTm}, {"Q_MAX", &ORB41_MAXMIN_QRSTM},
      {"Q_MIN", &ORB41_MAXMIN_QRSTm}, {"S_MAX", &ORB41_MAXMIN_SRSTM}, {"S_MIN", &ORB41_MAXMIN_SRSTm},
      {"PF_MAX", &ORB41_MAXMIN_COSM}, {"PF_MIN", &ORB41_MAXMIN_COSm}, {"F_MAX", &ORB41_MAXMIN_FRECM},
      {"F_MIN", &ORB41_MAXMIN_FRECm}, {"V1_MAX", &ORB41_MAXMIN_VFRM}, {"V1_MIN", &ORB41_MAXMIN_VFRm},
      {"V2_MAX", &ORB41_MAXMIN_VFSM}, {"V2_MIN", &ORB41_MAXMIN_VFSm}, {"V3_MAX", &ORB41_MAXMIN_VFTM},
      {"V3_MIN", &ORB41_MAXMIN_VFTm},
  };
  // No quantity in the meter maps to these six fields; they must stay dimmed and at 0.
  const int* line_voltages[] = {&ORB41_MAXMIN_VRSM, &ORB41_MAXMIN_VRSm, &ORB41_MAXMIN_VSTM,
                                &ORB41_MAXMIN_VSTm, &ORB41_MAXMIN_VTRM, &ORB41_MAXMIN_VTRm};

  int panel = 0;
  std::string title, print, reset, exit_, com;
  double before_first_tick = -1.0;
  int cycles_at_opening = -1, cycles_before_a_second = -1, cycles_after_a_second = -1;
  std::vector<double> shown;
  std::vector<int> line_dimmed;
  std::vector<double> line_shown;
  int pf_precision = 0;

  // The samples at 0.9 s and 1.0 s bracket the first tick: 0 cycles before it, 1 after.
  in_order({
      {[] { return screen() != 0; },
       [&] {
         panel = screen();
         ui::get_panel_attr(panel, ui::Attr::kTitle, title);
         print = drv::label_of(panel, ORB41_MAXMIN_IMPRIMIR);
         reset = drv::label_of(panel, ORB41_MAXMIN_RESET);
         exit_ = drv::label_of(panel, ORB41_MAXMIN_SALIR);
         com = drv::text_of(panel, ORB41_MAXMIN_COM);
         before_first_tick = 0.0;
         for (const Pair& p : pairs) before_first_tick += std::fabs(value(panel, *p.field));
         // Counted at opening to prove the window appears before any read.
         cycles_at_opening = cycles();
         plat::sys::clock_advance(0.9);
       }},
      {always,
       [&] {
         cycles_before_a_second = cycles();
         plat::sys::clock_advance(0.1);
       }},
      {[&] { return cycles() >= 1; },
       [&] {
         cycles_after_a_second = cycles();
         for (const Pair& p : pairs) shown.push_back(value(panel, *p.field));
         for (const int* c : line_voltages) {
           int dimmed = 0;
           ui::get_attr(panel, *c, ui::Attr::kDimmed, dimmed);
           line_dimmed.push_back(dimmed);
           line_shown.push_back(value(panel, *c));
         }
         // Power factor precision is expected at 3 decimals.
         ui::get_attr(panel, ORB41_MAXMIN_COSM, ui::Attr::kPrecision, pf_precision);
         // Clearing just before the close lets the end of the test see any read made after it.
         meter_.clear_requests();
         drv::close_window(panel);  // the close box is Exit
       }},
  });
  EXPECT_EQ(open(), 0);

  EXPECT_EQ(title, etiqueta(250));
  EXPECT_EQ(print, etiqueta(44));
  EXPECT_EQ(reset, etiqueta(117));
  EXPECT_EQ(exit_, etiqueta(5));
  EXPECT_EQ(com, "COM : 1");
  // Nothing is read before the first tick, and a tick comes after a second.
  EXPECT_EQ(before_first_tick, 0.0);
  EXPECT_EQ(cycles_at_opening, 0);
  EXPECT_EQ(cycles_before_a_second, 0);
  EXPECT_EQ(cycles_after_a_second, 1);
  ASSERT_EQ(shown.size(), std::size(pairs));
  for (std::size_t i = 0; i < shown.size(); ++i) {
    const double held = meter_.get(pairs[i].quantity);
    // The tolerance scales with the value: for V3_MAX 243.0 it is 1e-4 * 243 + 1e-4 = 0.0244.
    EXPECT_NEAR(shown[i], held, 1e-4 * std::fabs(held) + 1e-4) << pairs[i].quantity;
  }
  EXPECT_EQ(pf_precision, 3);
  // The meter records no extremes of the line voltages.
  EXPECT_EQ(line_dimmed, std::vector<int>(6, 1));
  EXPECT_EQ(line_shown, std::vector<double>(6, 0.0));

  // Closed: no window, and no read comes any more.
  EXPECT_FALSE(ui::panel_exists(panel));
  EXPECT_TRUE(ui::popup_stack().empty());
  // Three seconds would be three ticks had the timer outlived the window; run_until then processes
  // events so any due read would be sent.
  plat::sys::clock_advance(3.0);
  drv::run_until([] { return false; }, 0.3);
  EXPECT_TRUE(meter_.requests().empty());
}

// The same password cases as the demand screen, but here a reset sets each extreme to its
// quantity's present value instead of zero.
TEST_F(Maximos, ResetOnlyBehindTheRightPassword) {
  store_password(orbtest::kPassword);
  for (const auto& c : orbtest::kPasswordCases) {
    SCOPED_TRACE(c.what);
    // Present values lie between min and max so the reset shows: I1 max 6.5 and min 1.1 both
    // become 4.0, F max and min both 50.0.
    meter_.set({{"I1", 4.0}, {"I1_MAX", 6.5}, {"I1_MIN", 1.1}, {"F", 50.0}, {"F_MAX", 50.3}, {"F_MIN", 49.6}});
    messages_.clear();
    double right_after = 0, next_cycle_max = 0, next_cycle_min = 0;
    std::vector<orbtest::ModbusPeer::Request> sent;
    int panel = 0;
    in_order({
        {[] { return screen() != 0; }, tick},
        {[] { return value(screen(), ORB41_MAXMIN_IFRM) > 6.0; },
         [&] {
           panel = screen();
           meter_.clear_requests();
           answer_password(c.typed);
           if (c.message) expect_message();
           drv::click(panel, ORB41_MAXMIN_RESET);
           // The screen reads again only at its next tick.
           right_after = value(panel, ORB41_MAXMIN_IFRM);
           // Whole write requests are kept, not just addresses, so the value sent can be checked
           // too.
           sent = writes();
           tick();
         }},
        {[&] { return cycles() >= 1; },
         [&] {
           next_cycle_max = value(panel, ORB41_MAXMIN_IFRM);
           next_cycle_min = value(panel, ORB41_MAXMIN_IFRm);
           drv::click(panel, ORB41_MAXMIN_SALIR);
         }},
    });
    EXPECT_EQ(open(), 0);
    EXPECT_TRUE(ui::popup_stack().empty());
    EXPECT_NEAR(right_after, 6.5, 1e-3);
    EXPECT_EQ(messages_, c.message ? std::vector<std::string> {etiqueta(214)} : std::vector<std::string> {});
    if (c.cleared) {
      // Every extreme becomes the present value of its quantity.
      ASSERT_EQ(sent.size(), 1u);
      EXPECT_EQ(sent[0].address, 218);
      EXPECT_EQ(sent[0].values, std::vector<std::uint16_t> {2});
      for (const char* q : {"I1_MAX", "I1_MIN"}) EXPECT_NEAR(meter_.get(q), 4.0, 1e-3) << q;
      for (const char* q : {"F_MAX", "F_MIN"}) EXPECT_NEAR(meter_.get(q), 50.0, 1e-3) << q;
      EXPECT_NEAR(next_cycle_max, 4.0, 1e-3);
      EXPECT_NEAR(next_cycle_min, 4.0, 1e-3);
    } else {
      EXPECT_TRUE(sent.empty());
      EXPECT_NEAR(meter_.get("I1_MAX"), 6.5, 1e-3);
      EXPECT_NEAR(meter_.get("F_MIN"), 49.6, 1e-3);
      EXPECT_NEAR(next_cycle_max, 6.5, 1e-3);
      EXPECT_NEAR(next_cycle_min, 1.1, 1e-3);
    }
  }
}

// Unlike the demand screen, a failed read here closes the window after its message, whether it
// fails on the first cycle or after values arrived.
TEST_F(Maximos, AMeterThatStopsAnsweringClosesTheScreen) {
  const struct {
    const char* what;
    bool values_first;  // false: the very first cycle fails
  } cases[] = {{"first cycle", false}, {"later cycle", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    meter_.set_silent(false);
    plat::sys::set_io_time_scale(1.0);
    messages_.clear();
    int panel = 0;
    // Records the panel, silences the meter and queues the message box the failure raises; the
    // tick then triggers the failing read.
    const auto stop_answering = [this, &panel] {
      panel = screen();
      meter_.set_silent(true);
      // Silent meters need not be waited for in full.
      plat::sys::set_io_time_scale(0.05);
      expect_message();
      tick();
    };
    // Later cycle: one good read first, detected by a non-zero I1 max.
    if (c.values_first) {
      when([] { return screen() != 0; }, tick);
      when([] { return value(screen(), ORB41_MAXMIN_IFRM) > 0; }, stop_answering);
    } else {
      when([] { return screen() != 0; }, stop_answering);
    }
    // Should the screen stay, it is left with Exit so that the test ends.
    const auto left_open = std::make_shared<bool>(false);
    when([this] { return !messages_.empty(); },
         [&panel, left_open] {
           // One second after the message, the panel captured at that moment is checked; if it
           // survived, Exit is clicked so open() returns and left_open fails the test.
           drv::post_after(1.0, [p = panel, left_open] {
             *left_open = ui::panel_exists(p);
             if (*left_open) drv::click(p, ORB41_MAXMIN_SALIR);
           });
         });
    EXPECT_EQ(open(), 0);
    EXPECT_FALSE(*left_open);
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_NE(messages_[0].find(etiqueta(24)), std::string::npos);
    // A non-zero panel proves stop_answering did run.
    EXPECT_NE(panel, 0);
    EXPECT_FALSE(ui::panel_exists(panel));
    EXPECT_TRUE(ui::popup_stack().empty());
    EXPECT_EQ(ui::mouse_cursor(), ui::kCursorDefault);
    // Its timer went with it.
    meter_.set_silent(false);
    meter_.clear_requests();
    plat::sys::clock_advance(3.0);
    drv::run_until([] { return false; }, 0.3);
    EXPECT_TRUE(meter_.requests().empty());
  }
}

// A failed read at opening gives one message and no window, open() returns -1, and the cursor is
// back to default.
TEST_F(Maximos, NoWindowWhenTheBaseCannotBeRead) {
  meter_.set_silent(true);
  plat::sys::set_io_time_scale(0.05);
  expect_message();
  EXPECT_EQ(open(), -1);
  EXPECT_EQ(messages_.size(), 1u);
  EXPECT_TRUE(ui::popup_stack().empty());
  EXPECT_EQ(ui::mouse_cursor(), ui::kCursorDefault);
}

// The page holds the extremes and the date line as text, and none of the
// buttons; a message then says which file it went into.
TEST_F(Maximos, PrintsTheDateLineInPlaceOfTheButtons) {
  // PrintTarget in the registry sends the printout to this PDF file.
  const std::string pdf = dir_.file("maximos.pdf");
  ASSERT_EQ(plat::registry::write_string(plat::kPlatformKey, "PrintTarget", pdf), plat::registry::kOk);
  // The date and time as the screen writes them, now.
  const auto now = [] {
    std::string date;
    Vexa_Trae_Fecha_dd_mm_aaaa(date);
    const plat::sys::LocalTime t = plat::sys::local_time();
    char time[16];
    std::snprintf(time, sizeof time, "%02d:%02d:%02d", t.hour, t.minute, t.second);
    return date + "     " + time;
  };
  std::string before, after, date_line;
  bool date_visible = true;
  std::vector<bool> buttons_visible;
  std::vector<std::string> shown, captions;
  int timer_on = 0;
  // Printing waits for a read, so the page holds real values and not blanks.
  when([] { return screen() != 0; }, tick);
  when([] { return value(screen(), ORB41_MAXMIN_IFRM) > 0; },
       [&] {
         const int panel = screen();
         const int buttons[] = {ORB41_MAXMIN_IMPRIMIR, ORB41_MAXMIN_RESET, ORB41_MAXMIN_SALIR};
         for (int b : buttons) captions.push_back(drv::label_of(panel, b));
         // before and after bracket the print, so the date line matches one of them even if the
         // second changes while printing.
         before = now();
         // Queued before the click; its callback takes the second time stamp while the print
         // message is up.
         expect_print_message([&] { after = now(); });
         drv::click(panel, ORB41_MAXMIN_IMPRIMIR);
         // What the page was printed with: nothing has read the meter since.
         for (int c : {ORB41_MAXMIN_IFRM, ORB41_MAXMIN_IFRm, ORB41_MAXMIN_VFRM, ORB41_MAXMIN_VFRm, ORB41_MAXMIN_COSM,
                       ORB41_MAXMIN_FRECM}) {
           shown.push_back(drv::text_of(panel, c));
         }
         date_line = drv::text_of(panel, ORB41_MAXMIN_FECHA);
         date_visible = drv::visible(panel, ORB41_MAXMIN_FECHA);
         for (int b : buttons) buttons_visible.push_back(drv::visible(panel, b));
         // The timer's enabled state after printing, expected back on.
         ui::get_attr(panel, ORB41_MAXMIN_TIMER, ui::Attr::kEnabled, timer_on);
         drv::click(panel, ORB41_MAXMIN_SALIR);
       });
  EXPECT_EQ(open(), 0);

  // The date line must equal the time stamp taken before or after the print.
  EXPECT_TRUE(date_line == before || date_line == after) << date_line;
  EXPECT_EQ(ui::last_print_target(), pdf);
  ASSERT_EQ(print_messages_.size(), 1u);
  // The message names the exact file the page went into.
  EXPECT_EQ(print_messages_[0].text, "The printout was saved as a PDF file:\n" + pdf);
  const std::string bytes = orbtest::read_file(pdf);
  EXPECT_EQ(bytes.substr(0, 5), "%PDF-");
  // A page of drawing and text, not a bitmap of the page.
  EXPECT_LT(bytes.size(), 256u * 1024u);
  // On the screen, afterwards: the buttons back, the date line hidden, the
  // timer running.
  EXPECT_FALSE(date_visible);
  EXPECT_EQ(buttons_visible, std::vector<bool>(3, true));
  EXPECT_EQ(timer_on, 1);

  std::string error;
  // The parsed PDF must have exactly one page; error explains a parse failure.
  const std::vector<orbtest::PdfPage> pages = orbtest::pdf_pages(pdf, error);
  ASSERT_EQ(pages.size(), 1u) << error;
  const orbtest::PdfPage& page = pages[0];
  EXPECT_TRUE(page.has_words(date_line)) << page.text();
  ASSERT_EQ(shown.size(), 6u);
  for (const std::string& v : shown) EXPECT_TRUE(page.has_words(v)) << v << " in " << page.text();
  ASSERT_EQ(captions.size(), 3u);
  // An empty caption would make the absence check meaningless, so each must have text before it is
  // looked for and not found.
  for (const std::string& c : captions) {
    ASSERT_FALSE(c.empty());
    EXPECT_FALSE(page.has_words(c)) << c << " in " << page.text();
  }
}

}  // namespace
