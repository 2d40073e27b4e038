// While the program blocks in a wait (a delay, a serial or TCP read), its
// windows are painted, but no handler runs; input made meanwhile is kept and
// handed in, in order, once the transaction is over. A wait longer than a
// moment shows the wait cursor, and the cursor comes back when the wait
// ends.
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>
#include <chrono>
#include <ostream>
#include <vector>

#include "platform/sys.h"
#include "platform/ui/ui.h"
#include "tests/support/ui_driver.h"

namespace {

using namespace plat::ui;

// Notes the cursor each time a control is painted, and asks to be painted
// again, so that paints go on for as long as anything lets them.
class PaintLog : public QObject {
 public:
  explicit PaintLog(QWidget* w) : w_(w) { w->installEventFilter(this); }
  std::vector<bool> wait_cursor_at_paint;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      const QCursor* c = QApplication::overrideCursor();
      wait_cursor_at_paint.push_back(c != nullptr && c->shape() == Qt::WaitCursor);
      if (w_) w_->update();
    }
    return false;
  }

 private:
  QPointer<QWidget> w_;
};

QWidget* widget_of(int panel, int control) {
  for (QWidget* w : QApplication::allWidgets()) {
    if (w->property("orb_panel").toInt() == panel && w->property("orb_ctrl").toInt() == control) return w;
  }
  return nullptr;
}

int g_ticks = 0;
int g_clicks = 0;
// The commits of the buttons, in order, each with whether a transaction was
// under way when it came.
struct Commit {
  int control;
  bool in_transaction;
  bool operator==(const Commit&) const = default;
};
void PrintTo(const Commit& c, std::ostream* os) {
  *os << "{control " << c.control << (c.in_transaction ? ", in a transaction}" : "}");
}
std::vector<Commit> g_commits;

int count_ticks(int, int, int event, void*, int, int) {
  if (event == kTimerTick) ++g_ticks;
  return 0;
}

int count_clicks(int, int control, int event, void*, int, int) {
  if (event == kCommit || event == kLeftClick) ++g_clicks;
  if (event == kCommit) g_commits.push_back({control, plat::sys::in_wait_scope()});
  return 0;
}

class WaitPaint : public ::testing::Test {
 protected:
  void SetUp() override {
    g_ticks = 0;
    g_clicks = 0;
    g_commits.clear();
    panel_ = new_panel(0, "Waiting", 50, 50, 120, 240);
    ASSERT_GT(panel_, 0);
    text_ = new_ctrl(panel_, CtrlKind::kTextMsg, "", 10, 10);
    button_ = new_ctrl(panel_, CtrlKind::kCommandButton, "Press", 40, 10);
    other_ = new_ctrl(panel_, CtrlKind::kCommandButton, "Other", 40, 120);
    timer_ = new_ctrl(panel_, CtrlKind::kTimer, "", 0, 0);
    ASSERT_GT(text_, 0);
    ASSERT_GT(button_, 0);
    ASSERT_GT(timer_, 0);
    install_ctrl_callback(panel_, timer_, count_ticks, nullptr);
    install_ctrl_callback(panel_, button_, count_clicks, nullptr);
    install_ctrl_callback(panel_, other_, count_clicks, nullptr);
    set_attr(panel_, timer_, Attr::kInterval, 0.02);
    set_attr(panel_, timer_, Attr::kEnabled, 1);
    display_panel(panel_);
    process_system_events();
  }
  void TearDown() override { discard_panel(panel_); }

  // What happens to the panel while `wait` blocks: paints (with the cursor
  // at each), timer ticks and a press of the button that reaches it
  // meanwhile.
  void block_in(const std::function<void()>& wait) {
    PaintLog log(widget_of(panel_, text_));
    set_ctrl_val(panel_, text_, "changed before the wait");
    QWidget* b = widget_of(panel_, button_);
    ASSERT_NE(b, nullptr);
    const QPointF at(5, 5);
    QCoreApplication::postEvent(b, new QMouseEvent(QEvent::MouseButtonPress, at, b->mapToGlobal(at), Qt::LeftButton,
                                                   Qt::LeftButton, Qt::NoModifier));
    QCoreApplication::postEvent(b, new QMouseEvent(QEvent::MouseButtonRelease, at, b->mapToGlobal(at), Qt::LeftButton,
                                                   Qt::NoButton, Qt::NoModifier));
    g_ticks = 0;
    wait();
    paints_ = log.wait_cursor_at_paint;
    ticks_during_ = g_ticks;
    clicks_during_ = g_clicks;
    cursor_after_ = QApplication::overrideCursor() != nullptr;
  }

  // Events until nothing is left to hand in.
  static void settle() {
    orbtest::ui::run_until([] { return false; }, 0.2);
  }

  int panel_ = 0, text_ = 0, button_ = 0, other_ = 0, timer_ = 0;
  std::vector<bool> paints_;
  int ticks_during_ = 0, clicks_during_ = 0;
  bool cursor_after_ = true;
};

TEST_F(WaitPaint, ADelayPaintsButRunsNoHandlerAndShowsTheWaitCursor) {
  block_in([] { plat::sys::delay(0.6); });
  ASSERT_GE(paints_.size(), 3u);
  EXPECT_FALSE(paints_.front());  // not at once: a short wait keeps the cursor
  EXPECT_TRUE(paints_.back());
  EXPECT_EQ(ticks_during_, 0);
  EXPECT_EQ(clicks_during_, 0);
  EXPECT_FALSE(cursor_after_);
  // The press that came meanwhile is handed in after it.
  settle();
  EXPECT_EQ(g_commits, (std::vector<Commit> {{button_, false}}));
  // Once the wait is over, the timer ticks again.
  for (int i = 0; i < 20 && g_ticks == 0; ++i) {
    process_system_events();
    plat::sys::delay(0.01);
  }
  EXPECT_GT(g_ticks, 0);
}

TEST_F(WaitPaint, ABlockingReadPaintsToo) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  block_in([&] {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(400);
    EXPECT_EQ(plat::sys::wait_fd(fds[0], POLLIN, deadline), 0);
  });
  ::close(fds[0]);
  ::close(fds[1]);
  EXPECT_GE(paints_.size(), 2u);
  EXPECT_EQ(ticks_during_, 0);
  EXPECT_EQ(clicks_during_, 0);
  EXPECT_FALSE(cursor_after_);
  settle();
  EXPECT_EQ(g_commits, (std::vector<Commit> {{button_, false}}));
}

// A wait that is over at once lets nothing run at all.
TEST_F(WaitPaint, AShortWaitDoesNotStopToPaint) {
  block_in([] { plat::sys::delay(0.01); });
  EXPECT_TRUE(paints_.empty());
  EXPECT_FALSE(cursor_after_);
}

// Clicks made through the window system while a transaction waits: both
// are kept, and come after it in the order they were made. A window of the
// transaction's own (a failure's message) takes its own input meanwhile and
// leaves the kept clicks waiting for the transaction's end.
TEST_F(WaitPaint, InputMadeDuringAWaitComesAfterTheTransactionInItsOrder) {
  for (const bool message : {false, true}) {
    SCOPED_TRACE(message ? "with a message inside the transaction" : "a plain wait");
    g_commits.clear();
    orbtest::ui::during_next_wait([this] {
      EXPECT_TRUE(orbtest::ui::window_system_click(panel_, other_));
      EXPECT_TRUE(orbtest::ui::window_system_click(panel_, button_));
    });
    std::vector<Commit> in_the_wait;
    {
      const plat::sys::WaitScope transaction;
      plat::sys::delay(0.3);
      in_the_wait = g_commits;
      if (message) {
        orbtest::ui::answer_next_popup(1);
        message_popup("Error", "No answer");
      }
    }
    EXPECT_TRUE(in_the_wait.empty());
    settle();
    EXPECT_EQ(g_commits, (std::vector<Commit> {{other_, false}, {button_, false}}));
  }
}

// A popup put up after the click (the program's next question) is not what
// the click was aimed at: the click waits until the popup has gone, and is
// never dropped by it.
TEST_F(WaitPaint, KeptInputWaitsForAPopupThatCameSince) {
  orbtest::ui::during_next_wait([this] { EXPECT_TRUE(orbtest::ui::window_system_click(panel_, button_)); });
  plat::sys::delay(0.3);
  const int popup = new_panel(0, "Question", 80, 80, 60, 120);
  ASSERT_GT(popup, 0);
  install_popup(popup);
  settle();
  EXPECT_TRUE(g_commits.empty());
  remove_popup(popup);
  discard_panel(popup);
  settle();
  EXPECT_EQ(g_commits, (std::vector<Commit> {{button_, false}}));
}

}  // namespace
