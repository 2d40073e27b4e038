#include "tests/support/ui_driver.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTimer>
#include <QWindow>
#include <QtTest/QTest>
#include <algorithm>
#include <deque>

#include "platform/ui/internal.h"
#include "platform/ui/ui.h"

namespace orbtest::ui {

namespace {

namespace pui = plat::ui;
namespace detail = plat::ui::detail;

struct Answer {
  int button = 0;
  std::string text;
};

std::deque<Answer>& answers() {
  static std::deque<Answer> a;
  return a;
}

// The widget a person can operate: shown on screen and not dimmed.
QWidget* operable(int panel, int control) {
  detail::Control* c = detail::find_ctrl(panel, control);
  if (c == nullptr || c->widget == nullptr) return nullptr;
  QWidget* w = c->widget;
  if (!w->isVisible() || !w->isEnabled()) return nullptr;
  return w;
}

// Mouse events go to the innermost widget under the pointer, as the window
// system delivers them (a numeric's press reaches its text field).
std::pair<QWidget*, QPoint> target_at(QWidget* w, QPoint at) {
  QWidget* child = w->childAt(at);
  if (child == nullptr) return {w, at};
  return {child, child->mapFrom(w, at)};
}

std::pair<QWidget*, QPoint> centre_of(QWidget* w) { return target_at(w, w->rect().center()); }

// Focus as a person gives it with the Tab key.
void focus(QWidget* w) {
  if (QWidget* win = w->window()) win->activateWindow();
  w->setFocus(Qt::TabFocusReason);
}

void select_all_and_type(QWidget* w, const std::string& text) {
  focus(w);
  QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier);
  // A character past ASCII comes from a key that types it, as on a keyboard
  // of its language: QTest's own keys are ASCII only.
  for (const char32_t c : QString::fromStdString(text).toUcs4()) {
    if (c < 0x80) {
      QTest::keyClick(w, static_cast<char>(c));
    } else {
      QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString::fromUcs4(&c, 1), Qt::NoModifier);
    }
  }
}

// The window keys go to: the topmost popup, else the active panel, else the
// panel shown last.
QWidget* key_window() {
  const std::vector<int> stack = pui::popup_stack();
  if (!stack.empty()) {
    if (detail::Panel* p = detail::find_panel(stack.back()); p != nullptr && p->widget) return p->widget->window();
  }
  if (QWidget* active = QApplication::activeWindow()) return active;
  const std::vector<int> shown = visible_panels();
  if (shown.empty()) return nullptr;
  detail::Panel* p = detail::find_panel(shown.back());
  return p != nullptr && p->widget ? p->widget->window() : nullptr;
}

void send_key(QWidget* target, const QKeyCombination& combo) {
  QTest::keyClick(target, combo.key(), combo.keyboardModifiers());
}

// Answers one of our dialogs as a person would: types into its input, then
// clicks the button.
void answer_dialog(int panel, const Answer& answer) {
  const detail::DialogInfo info = detail::dialog_info(panel);
  if (!info.open) return;  // answered or gone meanwhile
  if (info.input != 0 && !answer.text.empty()) {
    if (QWidget* input = operable(panel, info.input)) select_all_and_type(input, answer.text);
  }
  if (answer.button >= 1 && answer.button <= 3 && info.buttons[static_cast<std::size_t>(answer.button - 1)] != 0) {
    click(panel, info.buttons[static_cast<std::size_t>(answer.button - 1)]);
    // The dialog closes once its loop has seen the press; one still open a
    // second later did not take it, and is not left waiting.
    post_after(1.0, [panel, answer] {
      if (!detail::dialog_info(panel).open) return;
      ADD_FAILURE() << "the dialog on panel " << panel << " did not take button " << answer.button;
      pui::discard_panel(panel);
    });
    return;
  }
  ADD_FAILURE() << "the dialog on panel " << panel << " has no button " << answer.button;
  // Leave no dialog waiting for an answer that never comes.
  if (!key("Escape") || detail::dialog_info(panel).open) pui::discard_panel(panel);
}

void install_hook() {
  if (detail::g_popup_shown_hook) return;
  detail::g_popup_shown_hook = [](int panel) {
    if (answers().empty() || !detail::dialog_info(panel).open) return;
    Answer answer = answers().front();
    answers().pop_front();
    post([panel, answer] { answer_dialog(panel, answer); });
  };
}

}  // namespace

// --- Operating controls -------------------------------------------------------

bool click(int panel, int control) {
  QWidget* w = operable(panel, control);
  if (w == nullptr) return false;
  const auto [target, at] = centre_of(w);
  QTest::mousePress(target, Qt::LeftButton, {}, at);
  // A handler may have taken the control away on the press.
  if (detail::find_ctrl(panel, control) != nullptr) QTest::mouseRelease(target, Qt::LeftButton, {}, at);
  return true;
}

bool double_click(int panel, int control) {
  QWidget* w = operable(panel, control);
  if (w == nullptr) return false;
  const auto [target, at] = centre_of(w);
  // What a mouse sends: press, release, the second press as a double click,
  // release; a handler may take the control away on any of them.
  const auto there = [&] { return detail::find_ctrl(panel, control) != nullptr; };
  QTest::mousePress(target, Qt::LeftButton, {}, at);
  if (there()) QTest::mouseRelease(target, Qt::LeftButton, {}, at);
  if (there()) QTest::mouseDClick(target, Qt::LeftButton, {}, at);
  if (there()) QTest::mouseRelease(target, Qt::LeftButton, {}, at);
  return true;
}

bool press(int panel, int control) {
  QWidget* w = operable(panel, control);
  if (w == nullptr) return false;
  const auto [target, at] = centre_of(w);
  QTest::mousePress(target, Qt::LeftButton, {}, at);
  return true;
}

bool commit(int panel, int control) {
  QWidget* w = operable(panel, control);
  if (w == nullptr) return false;
  if (qobject_cast<QAbstractButton*>(w) != nullptr) return click(panel, control);
  if (qobject_cast<QAbstractSpinBox*>(w) != nullptr || qobject_cast<QLineEdit*>(w) != nullptr ||
      qobject_cast<QListWidget*>(w) != nullptr) {
    focus(w);
    QTest::keyClick(w, Qt::Key_Return);
    return true;
  }
  if (auto* ring = qobject_cast<QComboBox*>(w)) return pick_ring_item(panel, control, ring->currentIndex());
  return false;
}

bool type(int panel, int control, const std::string& text) {
  QWidget* w = operable(panel, control);
  if (w == nullptr) return false;
  if (qobject_cast<QAbstractSpinBox*>(w) == nullptr && qobject_cast<QLineEdit*>(w) == nullptr) return false;
  select_all_and_type(w, text);
  if (detail::find_ctrl(panel, control) != nullptr) QTest::keyClick(w, Qt::Key_Return);
  return true;
}

bool pick_ring_item(int panel, int control, int index) {
  QWidget* w = operable(panel, control);
  auto* ring = qobject_cast<QComboBox*>(w);
  if (ring == nullptr || index < 0 || index >= ring->count()) return false;
  QPointer<QComboBox> guard(ring);
  QTest::mouseClick(ring, Qt::LeftButton, {}, ring->rect().center());
  // The list opens unless the press was held back (a popup above, an
  // indicator) or the handler took the ring away.
  if (!guard || !ring->view()->isVisible()) return false;
  // In the open list the person moves to the item and presses Enter: the
  // keys do not depend on how fast the mouse follows the opening click.
  QAbstractItemView* view = ring->view();
  view->setCurrentIndex(view->model()->index(index, ring->modelColumn(), view->rootIndex()));
  QTest::keyClick(view, Qt::Key_Return);
  return guard && !ring->view()->isVisible();
}

namespace {

// The action of a menu bar's item and the bar it hangs in.
std::pair<QMenuBar*, QAction*> find_menu_item(int menu_bar, int item) {
  for (QWidget* top : QApplication::topLevelWidgets()) {
    for (QMenuBar* bar : top->findChildren<QMenuBar*>()) {
      for (QAction* action : bar->findChildren<QAction*>()) {
        if (action->property("orb_menu_bar").toInt() == menu_bar && action->property("orb_menu_item").toInt() == item) {
          return {bar, action};
        }
      }
    }
  }
  return {nullptr, nullptr};
}

}  // namespace

bool pick_menu_item(int menu_bar, int item) {
  const auto [bar, action] = find_menu_item(menu_bar, item);
  if (bar == nullptr || !bar->isVisible() || !action->isVisible()) return false;
  // The menus from the bar down to the item, outermost first.
  std::vector<QMenu*> path;
  for (auto* menu = qobject_cast<QMenu*>(action->parent()); menu != nullptr;
       menu = qobject_cast<QMenu*>(menu->parent())) {
    path.insert(path.begin(), menu);
  }
  if (path.empty() || !action->isEnabled()) return false;
  for (QMenu* menu : path) {
    if (!menu->menuAction()->isEnabled()) return false;
  }
  // Open the menu from the bar (at once on the press), then each submenu
  // (after a short delay), then click the item.
  QWidget* holder = bar;
  for (QMenu* menu : path) {
    const bool from_bar = holder == bar;
    const QRect r = from_bar ? bar->actionGeometry(menu->menuAction())
                             : static_cast<QMenu*>(holder)->actionGeometry(menu->menuAction());
    QTest::mouseClick(holder, Qt::LeftButton, {}, r.center());
    if (!(from_bar ? menu->isVisible() : run_until([menu] { return menu->isVisible(); }, 2.0))) {
      // Held back (a popup above the panel): whatever opened closes again.
      if (path.front()->isVisible()) path.front()->close();
      return true;
    }
    holder = menu;
  }
  QTest::mouseClick(holder, Qt::LeftButton, {}, path.back()->actionGeometry(action).center());
  // The item's callback runs once the menu has closed.
  pui::process_system_events();
  return true;
}

bool window_system_click(int panel, int control) {
  QWidget* w = operable(panel, control);
  if (w == nullptr) return false;
  QWindow* window = w->window()->windowHandle();
  if (window == nullptr) return false;
  QTest::mouseClick(window, Qt::LeftButton, {}, window->mapFromGlobal(w->mapToGlobal(w->rect().center())));
  return true;
}

bool close_window(int panel) {
  detail::Panel* p = detail::find_panel(panel);
  if (p == nullptr || !p->widget || p->parent != 0 || !p->widget->isVisible()) return false;
  // Through the window's close request, as the close box makes it.
  p->widget->window()->close();
  return true;
}

bool key(const std::string& key_name) {
  const QKeySequence sequence = QKeySequence::fromString(QString::fromStdString(key_name));
  if (sequence.isEmpty()) return false;
  QWidget* window = key_window();
  if (window == nullptr) return false;
  QWidget* target = window->focusWidget() != nullptr ? window->focusWidget() : window;
  send_key(target, sequence[0]);
  return true;
}

// --- Popups --------------------------------------------------------------------

void answer_next_popup(int button, const std::string& text) {
  install_hook();
  answers().push_back({button, text});
}

int pending_answers() { return static_cast<int>(answers().size()); }

// --- Reading -------------------------------------------------------------------

std::string text_of(int panel, int control) {
  detail::Control* c = detail::find_ctrl(panel, control);
  if (c == nullptr) return {};
  QWidget* w = c->widget;
  if (auto* ring = qobject_cast<QComboBox*>(w)) return ring->currentText().toStdString();
  if (auto* box = qobject_cast<QAbstractSpinBox*>(w)) return box->text().toStdString();
  if (auto* edit = qobject_cast<QLineEdit*>(w)) return edit->text().toStdString();
  if (auto* label = qobject_cast<QLabel*>(w)) return label->text().toStdString();
  if (auto* text = qobject_cast<QPlainTextEdit*>(w)) return text->toPlainText().toStdString();
  if (auto* list = qobject_cast<QListWidget*>(w)) {
    return list->currentItem() != nullptr ? list->currentItem()->text().toStdString() : std::string();
  }
  if (auto* button = qobject_cast<QAbstractButton*>(w)) return button->text().toStdString();
  // A slide shows its value in its digital readout, when it has one.
  if (auto* readout = qobject_cast<QAbstractSpinBox*>(c->digital.data())) return readout->text().toStdString();
  std::string value;
  pui::get_ctrl_val(panel, control, value);
  return value;
}

std::string label_of(int panel, int control) {
  std::string label;
  pui::get_attr(panel, control, pui::Attr::kLabelText, label);
  return label;
}

bool visible(int panel, int control) {
  int v = 0;
  return pui::get_attr(panel, control, pui::Attr::kVisible, v) == pui::kOk && v != 0;
}

bool dimmed(int panel, int control) {
  int v = 0;
  return pui::get_attr(panel, control, pui::Attr::kDimmed, v) == pui::kOk && v != 0;
}

std::vector<int> visible_panels() {
  std::vector<int> shown;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    auto* pw = dynamic_cast<detail::PanelWidget*>(w);
    if (pw != nullptr && pw->isVisible() && pui::panel_exists(pw->handle())) shown.push_back(pw->handle());
  }
  std::sort(shown.begin(), shown.end());
  return shown;
}

std::vector<int> popups() { return pui::popup_stack(); }

std::string popup_title(int panel) {
  std::string title;
  pui::get_panel_attr(panel, pui::Attr::kTitle, title);
  return title;
}

int find_control(int panel, const std::string& label) {
  detail::Panel* p = detail::find_panel(panel);
  if (p == nullptr) return 0;
  for (const auto& [number, c] : p->controls) {
    if (c->label_text == label) return number;
  }
  return 0;
}

std::string popup_message(int panel) {
  detail::Panel* p = detail::find_panel(panel);
  if (p == nullptr) return {};
  std::string message;
  for (const auto& [number, c] : p->controls) {
    if (c->kind != pui::CtrlKind::kTextMsg) continue;
    if (!message.empty()) message += "\n";
    message += c->label_text;
  }
  return message;
}

bool save_png(int panel, const std::string& path) {
  QWidget* window = window_of(panel);
  return window != nullptr && window->grab().save(QString::fromStdString(path), "PNG");
}

std::vector<int> controls_of(int panel) {
  std::vector<int> numeros;
  if (const detail::Panel* p = detail::find_panel(panel); p != nullptr) {
    for (const auto& entry : p->controls) numeros.push_back(entry.first);
  }
  return numeros;
}

QWidget* widget_of(int panel, int control) {
  const detail::Control* c = detail::find_ctrl(panel, control);
  return c != nullptr ? c->widget.data() : nullptr;
}

QWidget* window_of(int panel) {
  const detail::Panel* p = detail::find_panel(panel);
  return p != nullptr && p->widget ? p->widget->window() : nullptr;
}

// --- Steps and waiting -----------------------------------------------------------

namespace {

// A person's input waits while the program is in a delay that takes none;
// the driver hands its events in directly, so its steps wait instead.
std::function<void()> when_input_taken(std::function<void()> step) {
  return [step = std::move(step)]() mutable {
    if (detail::input_held()) {
      QTimer::singleShot(10, QCoreApplication::instance(), when_input_taken(std::move(step)));
    } else {
      step();
    }
  };
}

}  // namespace

void during_next_wait(std::function<void()> step) {
  // Qt's own timers run in a wait, the driver's steps do not.
  QTimer::singleShot(5, QCoreApplication::instance(), [step = std::move(step)]() mutable {
    if (detail::input_held()) {
      step();
    } else {
      during_next_wait(std::move(step));
    }
  });
}

void post(std::function<void()> step) {
  QMetaObject::invokeMethod(QCoreApplication::instance(), when_input_taken(std::move(step)), Qt::QueuedConnection);
}

void post_after(double seconds, std::function<void()> step) {
  QTimer::singleShot(std::max(0, static_cast<int>(seconds * 1000.0)), QCoreApplication::instance(),
                     when_input_taken(std::move(step)));
}

bool run_until(const std::function<bool()>& done, double timeout_s) {
  QElapsedTimer clock;
  clock.start();
  const auto limit = static_cast<qint64>(timeout_s * 1000.0);
  for (;;) {
    if (done()) return true;
    pui::process_system_events();
    if (done()) return true;
    if (clock.elapsed() >= limit) return false;
    // A short wait that any event cuts short.
    QTimer wake;
    wake.setSingleShot(true);
    wake.start(10);
    pui::wait_for_event();
  }
}

}  // namespace orbtest::ui
