/*
 * Tests the popup dialogs of the plat::ui layer by driving them from inside their own blocking
 * wait. A blocking call such as generic_message_popup or confirm_popup runs an event loop until it
 * is answered. Steps queued with drv::post, or answers queued with drv::answer_next_popup, run
 * inside that loop and inspect, key, click or close the dialog on top of popup_stack. The Popups
 * fixture wraps this in when_dialog_opens. Its TearDown drains what is still queued, requires an
 * empty popup stack and no unused driver answers, and discards the panels made through
 * shown_panel.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QRect>
#include <QScreen>
#include <QSize>
#include <QString>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "platform/sys.h"
#include "platform/ui/internal.h"
#include "platform/ui/ui.h"
#include "tests/support/painted_text.h"
#include "tests/support/temp_dir.h"
#include "tests/support/ui_driver.h"

namespace {

using namespace plat::ui;
namespace drv = orbtest::ui;
using ::testing::IsEmpty;

// The dialog on top of the popup stack (0 when none waits there).
int top_dialog() {
  // A panel on the stack whose dialog_info does not report it open yields 0, just like an empty
  // stack.
  const std::vector<int> stack = popup_stack();
  if (stack.empty() || !detail::dialog_info(stack.back()).open) return 0;
  return stack.back();
}

// Button numbers are 1-based, so button(d, 3) reads buttons[2]; a button left out of the call
// reads 0, as ClickedButtonIsTheAnswerAndLeftOutButtonsAreNotThere checks.
int button(int dialog, int number) { return detail::dialog_info(dialog).buttons[static_cast<std::size_t>(number - 1)]; }

QWidget* widget(int panel, int control) {
  // Gives nullptr when find_ctrl finds no such control, so callers can compare against an expected
  // widget without a separate lookup.
  detail::Control* c = detail::find_ctrl(panel, control);
  return c != nullptr ? c->widget.data() : nullptr;
}

class Popups : public ::testing::Test {
 protected:
  // The order matters: queued steps may still touch dialogs and panels, so they run before the
  // stack is checked and before the panels are discarded.
  void TearDown() override {
    // Steps a test left queued run now, while what they refer to still lives.
    drv::run_until([] { return false; }, 0.02);
    EXPECT_THAT(popup_stack(), IsEmpty());
    EXPECT_EQ(drv::pending_answers(), 0);
    // A test may already have discarded one of its panels, and discard_panel is only called on
    // those that still exist.
    for (int p : made_) {
      if (panel_exists(p)) discard_panel(p);
    }
    set_mouse_cursor(kCursorDefault);
  }

  int shown_panel(const char* title) {
    // The panel goes into made_ before display_panel is called, so TearDown discards it even when
    // displaying fails.
    const int p = new_panel(0, title, 60, 60, 120, 200);
    EXPECT_GT(p, 0);
    made_.push_back(p);
    EXPECT_EQ(display_panel(p), kOk);
    return p;
  }

  // Runs `step` from inside the next dialog's wait, once it is on top.
  void when_dialog_opens(std::function<void(int dialog)> step) {
    // The popup call blocks, so this posted lambda only runs inside its wait loop. It spins for up
    // to 5 s until a dialog is on top. A failed ASSERT only leaves the lambda, which skips both
    // the step and the count.
    drv::post([this, step = std::move(step)] {
      ASSERT_TRUE(drv::run_until([] { return top_dialog() != 0; }, 5.0));
      step(top_dialog());
      // Counts finished steps, so a test can wait until its step has actually run.
      ++steps_run_;
    });
  }

  std::vector<int> made_;
  int steps_run_ = 0;
};

// --- Keys, focus and buttons -------------------------------------------------

struct KeyCase {
  const char* name;
  bool input;
  // Handed to generic_message_popup as the control that starts with the focus.
  int active;  // 1..3 or kFocusInput
  // enter and escape name the button that key chooses; 0 means the key chooses nothing.
  int enter;
  int escape;
  // Key name passed to drv::key, for example "Return", "Enter" (keypad), "Escape" or "Space".
  const char* key;
  int chosen;  // 0: the key does nothing (then button 1 is clicked)
};
void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

class PopupsKeys : public Popups, public ::testing::WithParamInterface<KeyCase> {};

// The focus is read before the key is sent. A key that chooses nothing leaves the dialog open; a
// second posted step then sees it open and clicks button 1, so the popup returns 1.
TEST_P(PopupsKeys, EnterAndEscapeChooseTheirButtonsWhereverTheFocusIs) {
  const KeyCase& tc = GetParam();
  QWidget* focused = nullptr;
  QWidget* expected_focus = nullptr;
  bool open_after_key = false;
  when_dialog_opens([&](int dialog) {
    const detail::DialogInfo info = detail::dialog_info(dialog);
    expected_focus = widget(dialog, tc.active == kFocusInput ? info.input : button(dialog, tc.active));
    // Any button's window gives the dialog window, whose focus widget is the control that holds
    // the focus.
    focused = widget(dialog, info.buttons[0])->window()->focusWidget();
    EXPECT_TRUE(drv::key(tc.key));
    // Posted after the key, so it runs once the key has been handled. dialog is captured by value
    // because the step's parameter is gone by then.
    drv::post([&, dialog] {
      open_after_key = detail::dialog_info(dialog).open;
      if (open_after_key) drv::click(dialog, button(dialog, 1));
    });
  });

  std::string response;
  // A null response pointer makes a dialog without an input field. With one, at most 20 characters
  // are taken.
  const int rc = generic_message_popup("Keys", "Which one?", "One", "Two", "Three", tc.input ? &response : nullptr, 20,
                                       tc.active, tc.enter, tc.escape);
  ASSERT_TRUE(drv::run_until([&] { return steps_run_ == 1; }));
  EXPECT_EQ(focused, expected_focus);
  EXPECT_NE(focused, nullptr);
  EXPECT_EQ(rc, tc.chosen != 0 ? tc.chosen : 1);
  // When the key closed the dialog, the second step is still queued after the popup returns;
  // running the loop lets it record open == false.
  drv::run_until([] { return false; }, 0.02);
  EXPECT_EQ(open_after_key, tc.chosen == 0);
}

// For example, EnterOnAnotherButton puts the focus on button 2, yet Return still chooses button 1
// (enter = 1). EnterWithoutEnterButton has enter = 0, so Return does nothing and the click on
// button 1 gives the result.
INSTANTIATE_TEST_SUITE_P(Cases, PopupsKeys,
                         ::testing::Values(KeyCase {"EnterOnAnotherButton", false, 2, 1, 3, "Return", 1},
                                           KeyCase {"EscapeOnAnotherButton", false, 2, 1, 3, "Escape", 3},
                                           KeyCase {"KeypadEnter", false, 3, 2, 1, "Enter", 2},
                                           KeyCase {"EnterInTheInput", true, kFocusInput, 3, 1, "Return", 3},
                                           KeyCase {"EscapeInTheInput", true, kFocusInput, 3, 1, "Escape", 1},
                                           KeyCase {"SpaceOnTheFocusedButton", false, 2, 1, 3, "Space", 2},
                                           KeyCase {"EnterWithoutEnterButton", false, 2, 0, 3, "Return", 0},
                                           KeyCase {"EscapeWithoutEscapeButton", true, 3, 2, 0, "Escape", 0}),
                         [](const auto& tp) { return std::string(tp.param.name); });

TEST_F(Popups, ClickedButtonIsTheAnswerAndLeftOutButtonsAreNotThere) {
  when_dialog_opens([](int dialog) {
    const detail::DialogInfo info = detail::dialog_info(dialog);
    EXPECT_NE(info.buttons[0], 0);
    EXPECT_EQ(info.buttons[1], 0);
    EXPECT_NE(info.buttons[2], 0);
    EXPECT_EQ(info.input, 0);
    EXPECT_EQ(drv::label_of(dialog, info.buttons[2]), "Later");
    drv::click(dialog, info.buttons[2]);
  });
  // The empty middle label leaves out button 2, while the third button keeps its number, 3.
  EXPECT_EQ(generic_message_popup("Pick", "Now or later?", "Now", "", "Later", nullptr, 0, 1, 1, 3), 3);
}

// --- The input field -----------------------------------------------------------

TEST_F(Popups, InputTakesAtMostItsMaximumLength) {
  drv::answer_next_popup(2, "abcdefgh");
  std::string response = "old";
  // The queued answer types 8 characters, and the maximum of 5 cuts them to "abcde". The response
  // is written even though button 2 is chosen.
  EXPECT_EQ(generic_message_popup("Code", "Enter the code", "OK", "Skip", "", &response, 5, kFocusInput, 1, 2), 2);
  EXPECT_EQ(response, "abcde");
}

struct PromptCase {
  const char* name;
  // queued_button and queued_text are used only when queued_button is non-zero; otherwise the
  // answer step runs once the dialog opens.
  int queued_button;  // answered through answer_next_popup when not 0
  const char* queued_text;
  std::function<void(int dialog)> answer;  // else this step answers
  int rc;
  std::string response;
};
void PrintTo(const PromptCase& c, std::ostream* os) { *os << c.name; }

class PopupsPrompt : public Popups, public ::testing::WithParamInterface<PromptCase> {};

TEST_P(PopupsPrompt, PromptGivesTheTextOnOkOnly) {
  const PromptCase& tc = GetParam();
  if (tc.queued_button != 0) {
    drv::answer_next_popup(tc.queued_button, tc.queued_text);
  } else {
    when_dialog_opens(tc.answer);
  }
  std::string response = "before";
  // Maximum length 10: in TypedThenOk, "Ada Lovelace" becomes "Ada Lovela". Cancel, Escape and the
  // close box leave "before" in place and return kInvalidValue.
  EXPECT_EQ(prompt_popup("Name", "Your name?", response, 10), tc.rc);
  EXPECT_EQ(response, tc.response);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, PopupsPrompt,
    ::testing::Values(PromptCase {"TypedThenOk", 1, "Ada Lovelace", nullptr, kOk, "Ada Lovela"},
                      PromptCase {"TypedThenCancel", 2, "Ada", nullptr, kInvalidValue, "before"},
                      PromptCase {"NothingTypedThenOk", 0, "", [](int d) { drv::click(d, button(d, 1)); }, kOk, ""},
                      // type() ends with Enter, which is OK.
                      PromptCase {"EnterAfterTyping", 0, "",
                                  [](int d) { drv::type(d, detail::dialog_info(d).input, "Grace"); }, kOk, "Grace"},
                      PromptCase {"EscapeKey", 0, "", [](int) { drv::key("Escape"); }, kInvalidValue, "before"},
                      PromptCase {"CloseBox", 0, "", [](int d) { drv::close_window(d); }, kInvalidValue, "before"}),
    [](const auto& tp) { return std::string(tp.param.name); });

TEST_F(Popups, DriverTypesItsTextThenChoosesTheButton) {
  // Queued answers are taken one per popup, in order: the prompt takes (1, "Grace") and the
  // confirmation takes button 2, which is No and therefore 0.
  drv::answer_next_popup(1, "Grace");
  drv::answer_next_popup(2);
  EXPECT_EQ(drv::pending_answers(), 2);
  std::string name;
  EXPECT_EQ(prompt_popup("Name", "Your name?", name, 20), kOk);
  EXPECT_EQ(name, "Grace");
  EXPECT_EQ(drv::pending_answers(), 1);
  EXPECT_EQ(confirm_popup("Sure?", "Delete everything?"), 0);
  EXPECT_EQ(drv::pending_answers(), 0);
}

TEST_F(Popups, DriverAnswersOnlyDialogs) {
  drv::answer_next_popup(1);
  // install_popup puts this ordinary panel on the popup stack. The queued answer must not be spent
  // on it, so it stays pending until the message popup below takes it.
  const int own = shown_panel("Own modal panel");
  ASSERT_EQ(install_popup(own), kOk);
  // Gives the driver a chance to act while only the panel is on the stack.
  drv::run_until([] { return false; }, 0.02);
  EXPECT_EQ(popup_stack(), (std::vector<int> {own}));
  EXPECT_EQ(drv::pending_answers(), 1);
  ASSERT_EQ(remove_popup(own), kOk);
  EXPECT_EQ(message_popup("Done", "All done"), kOk);
  EXPECT_EQ(drv::pending_answers(), 0);
}

// --- Confirmation and the close box -------------------------------------------------

struct ConfirmCase {
  const char* name;
  std::function<void(int dialog)> answer;
  int rc;
};
void PrintTo(const ConfirmCase& c, std::ostream* os) { *os << c.name; }

class PopupsConfirm : public Popups, public ::testing::WithParamInterface<ConfirmCase> {};

TEST_P(PopupsConfirm, YesIsOneAndNoIsZero) {
  when_dialog_opens([&](int dialog) {
    EXPECT_EQ(drv::label_of(dialog, button(dialog, 1)), "Yes");
    EXPECT_EQ(drv::label_of(dialog, button(dialog, 2)), "No");
    // The same labels hold whatever the answer: Return chooses Yes, while Escape and the close box
    // choose No.
    GetParam().answer(dialog);
  });
  EXPECT_EQ(confirm_popup("Sure?", "Overwrite the file?"), GetParam().rc);
}

INSTANTIATE_TEST_SUITE_P(Answers, PopupsConfirm,
                         ::testing::Values(ConfirmCase {"Yes", [](int d) { drv::click(d, button(d, 1)); }, 1},
                                           ConfirmCase {"No", [](int d) { drv::click(d, button(d, 2)); }, 0},
                                           ConfirmCase {"Enter", [](int) { drv::key("Return"); }, 1},
                                           ConfirmCase {"Escape", [](int) { drv::key("Escape"); }, 0},
                                           ConfirmCase {"CloseBox", [](int d) { drv::close_window(d); }, 0}),
                         [](const auto& tp) { return std::string(tp.param.name); });

TEST_F(Popups, CloseBoxChoosesTheEscapeButton) {
  when_dialog_opens([](int dialog) { EXPECT_TRUE(drv::close_window(dialog)); });
  // With escape set to 2, the close box chooses button 2 rather than the focused button 1.
  EXPECT_EQ(generic_message_popup("Close", "Close me", "A", "B", "C", nullptr, 0, 1, 1, 2), 2);
}

TEST_F(Popups, CloseBoxDoesNothingWithoutAnEscapeButton) {
  bool open_after_close = false;
  when_dialog_opens([&](int dialog) {
    EXPECT_TRUE(drv::close_window(dialog));
    // Runs after the close request has been handled: the dialog must still be open, and then
    // clicking button 3 ends the wait.
    drv::post([&, dialog] {
      open_after_close = detail::dialog_info(dialog).open;
      drv::click(dialog, button(dialog, 3));
    });
  });
  EXPECT_EQ(generic_message_popup("Close", "Close me", "A", "B", "C", nullptr, 0, 1, 1, 0), 3);
  // Usually already true, because the popup returns only through that click; this is a short
  // bounded wait in case it is not.
  drv::run_until([&] { return open_after_close; }, 1.0);
  EXPECT_TRUE(open_after_close);
}

// --- The window ----------------------------------------------------------------------

struct Size {
  int width = 0;
  int height = 0;
};

TEST_F(Popups, WindowFitsItsMessage) {
  const std::vector<std::string> messages = {
      "Short",
      "Short\nA second line\nAnd a third one",
      "A single line that runs on for quite a bit longer than the others do",
  };
  std::vector<Size> sizes;
  orbtest::TempDir dir;
  // Each message gets its own step, registered before its own popup call. Reference captures stay
  // valid because message_popup blocks until the step is done.
  for (const std::string& message : messages) {
    when_dialog_opens([&](int dialog) {
      EXPECT_EQ(drv::popup_title(dialog), "Fit");
      EXPECT_EQ(drv::popup_message(dialog), message);
      Size s;
      get_panel_attr(dialog, Attr::kWidth, s.width);
      get_panel_attr(dialog, Attr::kHeight, s.height);
      sizes.push_back(s);
      // The whole message and the button lie inside the window, the button
      // below the message.
      QWidget* text = widget(dialog, detail::dialog_info(dialog).message);
      QWidget* ok = widget(dialog, button(dialog, 1));
      // Child geometries are relative to the window, so the client area starts at (0, 0).
      const QRect client(0, 0, s.width, s.height);
      EXPECT_TRUE(client.contains(text->geometry())) << message;
      EXPECT_TRUE(client.contains(ok->geometry())) << message;
      EXPECT_GT(ok->geometry().top(), text->geometry().bottom());
      // A text widget at least as large as its size hint shows the whole message without clipping.
      EXPECT_GE(text->width(), text->sizeHint().width());
      EXPECT_GE(text->height(), text->sizeHint().height());
      // What the driver saves is the whole window.
      const std::string png = dir.file("dialog.png");
      EXPECT_TRUE(drv::save_png(dialog, png));
      EXPECT_EQ(QImage(QString::fromStdString(png)).size(), QSize(s.width, s.height));
      drv::key("Return");
    });
    EXPECT_EQ(message_popup("Fit", message), kOk);
  }
  // The three-line message makes a taller window. The long single line makes a wider one of the
  // same height as "Short".
  ASSERT_EQ(sizes.size(), 3U);
  EXPECT_GT(sizes[1].height, sizes[0].height);
  EXPECT_GT(sizes[2].width, sizes[0].width);
  EXPECT_EQ(sizes[2].height, sizes[0].height);
}

// Whatever a message holds, its window fits the screen: lines wrap, a path
// (no blank to wrap at) inside itself, and nothing of the text is lost; only
// a text taller than the screen is cut, its last line shown ending in "…".
TEST_F(Popups, AMessageWindowFitsTheScreenWhateverItsText) {
  // availableGeometry leaves out the parts of the screen reserved by the desktop.
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  std::string path = "/home/engineer";
  while (path.size() < 300) path += "/measurements-of-the-substation";
  path += "/toma.pdf";
  std::string words;
  // The 60 words make one line far wider than the message width cap, so it must wrap at the
  // blanks.
  for (int i = 0; i < 60; ++i) words += "word" + std::to_string(i) + " ";
  std::string lines;
  // 200 lines are meant to be taller than the screen, so the text is cut.
  for (int i = 0; i < 200; ++i) lines += "line " + std::to_string(i) + "\n";
  const struct {
    const char* name;
    std::string message;
    bool whole;  // every character painted
  } cases[] = {
      {"a long path", "The printout could not be made:\n" + path + "\nThe folder does not exist.", true},
      {"a long line of words", words, true},
      {"more lines than the screen holds", lines, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    when_dialog_opens([&](int dialog) {
      EXPECT_EQ(drv::popup_message(dialog), c.message);
      QWidget* window = drv::window_of(dialog);
      // frameGeometry includes the window decorations, so the whole window, title bar included,
      // must be on screen.
      EXPECT_TRUE(screen.contains(window->frameGeometry()))
          << window->frameGeometry().width() << " x " << window->frameGeometry().height();
      QWidget* text = widget(dialog, detail::dialog_info(dialog).message);
      QWidget* ok = widget(dialog, button(dialog, 1));
      EXPECT_LE(text->width(), kMaxMessageWidth);
      EXPECT_TRUE(QRect(QPoint(0, 0), text->parentWidget()->size()).contains(ok->geometry()));
      EXPECT_GT(ok->geometry().top(), text->geometry().bottom());
      // What is painted, line after line.
      QString painted;
      int lines_painted = 0;
      // Each painted run has its text and the rectangle it covers; one pixel of slack is allowed
      // at the right and bottom edges.
      for (const auto& t : orbtest::painted_text(text)) {
        EXPECT_LE(t.span.right(), text->width() + 1) << t.text.toStdString();
        EXPECT_LE(t.span.bottom(), text->height() + 1) << t.text.toStdString();
        painted += t.text;
        ++lines_painted;
      }
      // Wrapping turns blanks into line breaks, so only the other characters are compared: for a
      // path, the painted pieces joined together must equal the message.
      QString all = QString::fromStdString(c.message);
      all.remove(QChar('\n'));
      all.remove(QChar(' '));
      painted.remove(QChar(' '));
      if (c.whole) {
        EXPECT_EQ(painted, all);
      } else {
        EXPECT_TRUE(painted.endsWith(QChar(0x2026))) << painted.right(20).toStdString();
        // Fewer than the 200 lines are painted, which shows the text was cut and not squeezed.
        EXPECT_LT(lines_painted, 200);
      }
      drv::key("Return");
    });
    EXPECT_EQ(message_popup("Fit", c.message), kOk);
  }
}

TEST_F(Popups, OrdinaryCursorWhileWaiting) {
  // While the dialog waits, the cursor must be the default with no override cursor. The busy
  // cursor must come back once the popup returns.
  ASSERT_EQ(set_mouse_cursor(kCursorBusy), kOk);
  int cursor = -1;
  bool override_cursor = true;
  when_dialog_opens([&](int) {
    cursor = mouse_cursor();
    override_cursor = QApplication::overrideCursor() != nullptr;
    drv::key("Return");
  });
  EXPECT_EQ(message_popup("Busy", "Still working"), kOk);
  EXPECT_EQ(cursor, kCursorDefault);
  EXPECT_FALSE(override_cursor);
  EXPECT_EQ(mouse_cursor(), kCursorBusy);
}

// --- Waiting -----------------------------------------------------------------------------

class PopupsTimer : public Popups, public ::testing::WithParamInterface<bool> {};

// Global because the control callback carries no state of its own; its data pointer is installed
// as nullptr.
int g_ticks = 0;
int count_and_answer(int, int, int event, void*, int, int) {
  // The third tick answers the dialog that waits meanwhile.
  if (event == kTimerTick && ++g_ticks == 3) drv::post([] { drv::key("Return"); });
  return 0;
}

TEST_P(PopupsTimer, TimerOnAnotherPanelTicksWhileAMessageWaits) {
  const bool manual = GetParam();
  plat::sys::clock_set_manual(manual);
  g_ticks = 0;
  const int p = shown_panel("Clock");
  const int timer = new_ctrl(p, CtrlKind::kTimer, "", 0, 0);
  // On the manual clock, the 1 s interval matches the 1 s advance, so each turn of advance should
  // give one tick. On the real clock it is 10 ms.
  ASSERT_EQ(set_attr(p, timer, Attr::kInterval, manual ? 1.0 : 0.01), kOk);
  ASSERT_EQ(install_ctrl_callback(p, timer, count_and_answer, nullptr), kOk);
  // Re-posts itself, advancing the clock 1 s per loop turn until the third tick. It refers to
  // itself by reference, which stays valid because it lives until the test ends.
  std::function<void()> advance = [&] {
    if (g_ticks >= 3) return;
    plat::sys::clock_advance(1.0);
    drv::post(advance);
  };
  if (manual) drv::post(advance);

  EXPECT_EQ(message_popup("Wait", "Waiting for the clock"), kOk);
  // On the real clock a busy machine may fire one more tick before the key
  // that answers the dialog is handled.
  if (manual) {
    EXPECT_EQ(g_ticks, 3);
  } else {
    EXPECT_GE(g_ticks, 3);
  }
  // Disabling the timer and draining the loop keep further ticks from reaching count_and_answer
  // after the test.
  set_attr(p, timer, Attr::kEnabled, 0);
  drv::run_until([] { return false; }, 0.02);
}

INSTANTIATE_TEST_SUITE_P(Clocks, PopupsTimer, ::testing::Values(false, true),
                         [](const auto& tp) { return std::string(tp.param ? "Manual" : "Real"); });

struct GoneCase {
  const char* name;
  std::function<int()> open;
  // The expected result differs per kind: confirmation 0, message kOk, prompt kInvalidValue, a
  // generic popup its escape button, or an error when it has none.
  int rc;  // negative: any error
};
void PrintTo(const GoneCase& c, std::ostream* os) { *os << c.name; }

class PopupsGone : public Popups, public ::testing::WithParamInterface<std::tuple<GoneCase, bool>> {};

TEST_P(PopupsGone, WaitEndsWhenTheDialogIsTakenAway) {
  const auto& [tc, discard] = GetParam();
  int dialog = 0;
  when_dialog_opens([&, discard = discard](int d) {
    dialog = d;
    // Either the dialog panel is discarded or it is taken off the stack with remove_popup(0). In
    // both cases the wait must end, and the panel must no longer exist afterwards.
    EXPECT_EQ(discard ? discard_panel(d) : remove_popup(0), kOk);
  });
  const int rc = tc.open();
  if (tc.rc < 0) {
    EXPECT_LT(rc, 0);
  } else {
    EXPECT_EQ(rc, tc.rc);
  }
  EXPECT_FALSE(panel_exists(dialog));
  EXPECT_FALSE(detail::dialog_info(dialog).open);
}

INSTANTIATE_TEST_SUITE_P(
    Dialogs, PopupsGone,
    ::testing::Combine(
        ::testing::Values(
            GoneCase {"Confirm", [] { return confirm_popup("Q", "Sure?"); }, 0},
            GoneCase {"Message", [] { return message_popup("M", "Note"); }, kOk},
            GoneCase {"Prompt",
                      [] {
                        std::string r;
                        return prompt_popup("P", "Name?", r, 8);
                      },
                      kInvalidValue},
            GoneCase {"GenericWithEscape",
                      [] { return generic_message_popup("G", "?", "A", "B", "", nullptr, 0, 1, 1, 2); }, 2},
            GoneCase {"GenericWithoutEscape",
                      [] { return generic_message_popup("G", "?", "A", "B", "", nullptr, 0, 1, 1, 0); }, -1}),
        ::testing::Bool()),
    [](const auto& tp) {
      // For example "ConfirmDiscarded" or "PromptRemoved".
      return std::string(std::get<0>(tp.param).name) + (std::get<1>(tp.param) ? "Discarded" : "Removed");
    });

// A second dialog opened while the first waits takes the input until it is
// answered; then the first one takes it again.
TEST_F(Popups, NestedDialogBlocksTheOneBelow) {
  int outer = 0;
  int inner_rc = -100;
  when_dialog_opens([&](int dialog) {
    outer = dialog;
    // Registered before message_popup is called, so this step runs inside the inner dialog's wait,
    // while the outer step is still on the call stack.
    when_dialog_opens([&](int inner) {
      EXPECT_NE(inner, outer);
      EXPECT_EQ(popup_stack(), (std::vector<int> {outer, inner}));
      // The outer dialog's Yes is held back.
      drv::click(outer, button(outer, 1));
      drv::click(inner, button(inner, 1));
    });
    inner_rc = message_popup("Inner", "On top");
    EXPECT_EQ(top_dialog(), outer);
    // Clicking No gives 0; had the earlier click on Yes been taken, the confirmation would have
    // returned 1.
    drv::click(outer, button(outer, 2));
  });
  EXPECT_EQ(confirm_popup("Outer", "Below"), 0);
  EXPECT_EQ(inner_rc, kOk);
}

}  // namespace
