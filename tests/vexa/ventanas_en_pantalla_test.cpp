// The programs' message windows on the smallest screen they are used on,
// 1,024 x 768 (this program's screen).
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QSize>
#include <QString>
#include <QWidget>
#include <functional>
#include <string>

#include "platform/ui/internal.h"
#include "platform/ui/ui.h"
#include "tests/support/painted_text.h"
#include "tests/support/ui_driver.h"
#include "tests/support/vexa_program.h"
#include "vexa/mensajes.h"

namespace ui = plat::ui;

namespace {

class OnTheScreen : public orbtest::VexaProgram {};

// A message with a long path (no blank to wrap at) wraps it inside itself:
// both windows, the one that closes by itself and the one that waits for its
// OK, lie on the screen with their button below the text, and nothing of the
// text is lost.
TEST_F(OnTheScreen, AMessageWithALongPathFitsTheScreen) {
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  ASSERT_EQ(screen.size(), QSize(1024, 768));
  std::string path = "/home/engineer";
  while (path.size() < 300) path += "/measurements-of-the-substation";
  path += "/toma.pdf";
  const std::string text = "The printout could not be made:\n" + path + "\nThe folder does not exist.";
  const struct {
    const char* name;
    std::function<void()> show;
  } windows[] = {
      {"closing by itself", [&] { Vexa_Visualiza_mensaje_de_error("Error - ORB41 v 2.1.0", text); }},
      {"waiting for its OK", [&] { Vexa_Visualiza_aviso("Error", text); }},
  };
  for (const auto& w : windows) {
    SCOPED_TRACE(w.name);
    QRect window, message, button;
    QString painted;
    when_popup([](int) { return true; },
               [&](int popup) {
                 window = orbtest::ui::window_of(popup)->frameGeometry();
                 int ok = 0;
                 for (int c : orbtest::ui::controls_of(popup)) {
                   const auto* control = ui::detail::find_ctrl(popup, c);
                   QWidget* widget = orbtest::ui::widget_of(popup, c);
                   if (control == nullptr || widget == nullptr) continue;
                   if (control->kind == ui::CtrlKind::kTextMsg) {
                     message = widget->geometry();
                     for (const auto& t : orbtest::painted_text(widget)) painted += t.text;
                   }
                   if (control->kind == ui::CtrlKind::kCommandButton) {
                     button = widget->geometry();
                     ok = c;
                   }
                 }
                 orbtest::ui::click(popup, ok);
               });
    w.show();
    EXPECT_TRUE(screen.contains(window)) << window.x() << ", " << window.y() << ": " << window.width() << " x "
                                         << window.height();
    EXPECT_LE(message.width(), ui::kMaxMessageWidth);
    EXPECT_GT(button.top(), message.bottom());
    EXPECT_TRUE(QRect(QPoint(0, 0), window.size()).contains(button));
    QString all = QString::fromStdString(text);
    all.remove(QChar('\n'));
    EXPECT_EQ(painted.remove(QChar(' ')), all.remove(QChar(' ')));
  }
}

}  // namespace
