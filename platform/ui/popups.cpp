// The run time's own dialogs: message, confirmation, generic and prompt
// popups, built as ordinary panels and waited for in a nested loop.
#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <algorithm>
#include <array>
#include <map>

#include "platform/ui/controls_internal.h"
#include "platform/ui/internal.h"
#include "platform/ui/text_fit.h"

namespace plat::ui {

namespace detail {

namespace {

constexpr int kMargin = 14;
constexpr int kGap = 12;
constexpr int kButtonGap = 10;
constexpr int kButtonHeight = 26;
constexpr int kMinButtonWidth = 80;
// What a window manager's frame and title bar take around a window.
constexpr int kFrameWidth = 16;
constexpr int kFrameHeight = 40;
// A message never wraps narrower than this, however small the screen.
constexpr int kMinWrapWidth = 120;

struct Dialog {
  std::array<int, 3> buttons {};  // control numbers of buttons 1..3, 0 where left out
  int input = 0;
  int message = 0;
  int enter = 0;
  int escape = 0;
  int chosen = 0;
  std::string text;  // the input's text when a button was chosen
};

// Dialogs waiting for their answer, by panel.
std::map<int, Dialog>& dialogs() {
  static std::map<int, Dialog> d;
  return d;
}

// The control of button 1..3, 0 where there is none.
int button_ctrl(const Dialog& d, int button) {
  return button >= 1 && button <= 3 ? d.buttons[static_cast<std::size_t>(button - 1)] : 0;
}

bool has_button(const Dialog& d, int button) { return button_ctrl(d, button) != 0; }

void choose(int panel, int button) {
  const auto it = dialogs().find(panel);
  if (it == dialogs().end()) return;
  Dialog& d = it->second;
  // The first choice stands; a later click or key before the loop sees it
  // changes nothing.
  if (d.chosen != 0 || !has_button(d, button)) return;
  if (d.input != 0) get_ctrl_val(panel, d.input, d.text);
  d.chosen = button;
}

int button_callback(int panel, int control, int event, void*, int, int) {
  if (event != kCommit) return 0;
  const auto it = dialogs().find(panel);
  if (it == dialogs().end()) return 0;
  for (std::size_t i = 0; i < it->second.buttons.size(); ++i) {
    if (it->second.buttons[i] == control) choose(panel, static_cast<int>(i) + 1);
  }
  return 0;
}

// Enter and Escape choose their buttons wherever the focus is in the dialog,
// before the focused widget acts on the key.
class KeyFilter : public QObject {
 public:
  KeyFilter(int panel, QObject* parent) : QObject(parent), panel_(panel) {}

  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    const auto it = dialogs().find(panel_);
    if (it == dialogs().end()) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    int button = 0;
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) button = it->second.enter;
    if (key->key() == Qt::Key_Escape) button = it->second.escape;
    if (button == 0 || !has_button(it->second, button)) return false;
    choose(panel_, button);
    return true;
  }

 private:
  int panel_;
};

int text_width(const QString& text) { return QFontMetrics(QApplication::font()).horizontalAdvance(text); }

// Builds the dialog's panel and records it; returns the panel or an error.
int build(std::string_view title, std::string_view message, const std::array<std::string_view, 3>& labels,
          bool with_input, int max_length, int enter, int escape) {
  const int panel = new_panel(0, title, kAutoCentre, kAutoCentre, 1, 1);
  if (panel < 0) return panel;
  set_panel_attr(panel, Attr::kCanMinimize, 0);
  set_panel_attr(panel, Attr::kCanMaximize, 0);

  Dialog d;
  d.enter = enter;
  d.escape = escape;
  d.message = new_ctrl(panel, CtrlKind::kTextMsg, message, kMargin, kMargin);
  // Below the message: the input, the buttons and the margins.
  const int below = (with_input ? kGap + 30 : 0) + kGap + 4 + kButtonHeight + 2 * kMargin;
  fit_message_to_screen(panel, d.message, 2 * kMargin, below);
  int message_width = 0;
  int message_height = 0;
  get_attr(panel, d.message, Attr::kWidth, message_width);
  get_attr(panel, d.message, Attr::kHeight, message_height);
  int bottom = kMargin + message_height;
  int width = message_width;

  if (with_input) {
    d.input = new_ctrl(panel, CtrlKind::kString, "", bottom + kGap, kMargin);
    if (max_length > 0) set_attr(panel, d.input, Attr::kMaxEntryLength, max_length);
    const int chars = max_length > 0 ? std::clamp(max_length, 12, 48) : 48;
    const int input_width = QFontMetrics(QApplication::font()).averageCharWidth() * chars + 16;
    width = std::max(width, input_width);
    int input_height = 0;
    get_attr(panel, d.input, Attr::kHeight, input_height);
    bottom += kGap + input_height;
  }

  std::array<int, 3> button_widths {};
  int row_width = 0;
  for (std::size_t i = 0; i < labels.size(); ++i) {
    if (labels[i].empty()) continue;
    const int control = new_ctrl(panel, CtrlKind::kCommandButton, labels[i], bottom + kGap + 4, kMargin);
    d.buttons[i] = control;
    button_widths[i] = std::max(kMinButtonWidth, text_width(qs(labels[i])) + 24);
    set_attr(panel, control, Attr::kWidth, button_widths[i]);
    set_attr(panel, control, Attr::kHeight, kButtonHeight);
    install_ctrl_callback(panel, control, button_callback, nullptr);
    row_width += (row_width > 0 ? kButtonGap : 0) + button_widths[i];
  }
  width = std::max(width, row_width);
  if (d.input != 0) set_attr(panel, d.input, Attr::kWidth, width);

  // The buttons in a row, centred under the message.
  int left = kMargin + (width - row_width) / 2;
  for (std::size_t i = 0; i < d.buttons.size(); ++i) {
    if (d.buttons[i] == 0) continue;
    set_attr(panel, d.buttons[i], Attr::kLeft, left);
    left += button_widths[i] + kButtonGap;
  }
  bottom += kGap + 4 + kButtonHeight;

  set_panel_attr(panel, Attr::kWidth, width + 2 * kMargin);
  set_panel_attr(panel, Attr::kHeight, bottom + kMargin);
  centre_panel(panel);
  // The close box stands for the Escape button; without one it does nothing.
  if (const int b = button_ctrl(d, escape)) set_panel_attr(panel, Attr::kCloseCtrl, b);

  if (Panel* p = find_panel(panel); p != nullptr && p->widget) {
    auto* keys = new KeyFilter(panel, p->widget);
    p->widget->installEventFilter(keys);
    for (QWidget* w : p->widget->findChildren<QWidget*>()) w->installEventFilter(keys);
  }
  dialogs()[panel] = d;
  return panel;
}

bool installed(int panel) {
  const std::vector<int> stack = popup_stack();
  return std::find(stack.begin(), stack.end(), panel) != stack.end();
}

// Waits until a button is chosen; 0 when the dialog went away without one
// (its panel discarded or its popup removed by someone else).
int wait_for_choice(int panel) {
  for (;;) {
    const auto it = dialogs().find(panel);
    if (it == dialogs().end()) return 0;
    if (it->second.chosen != 0) return it->second.chosen;
    if (!panel_exists(panel) || !installed(panel)) return 0;
    if (wait_for_event() != kOk) return 0;
  }
}

}  // namespace

DialogInfo dialog_info(int panel) {
  DialogInfo info;
  const auto it = dialogs().find(panel);
  if (it == dialogs().end() || !panel_exists(panel)) return info;
  info.open = true;
  info.buttons = it->second.buttons;
  info.input = it->second.input;
  info.message = it->second.message;
  return info;
}

}  // namespace detail

using namespace detail;

int fit_message_to_screen(int panel, int control, int extra_width, int extra_height) {
  Panel* p = find_panel(panel);
  if (p == nullptr || !p->widget) return fail(kInvalidPanel);
  Control* c = find_ctrl(panel, control);
  auto* label = c != nullptr ? dynamic_cast<CaptionLabel*>(c->widget.data()) : nullptr;
  if (label == nullptr) return fail(kInvalidControl, "not a text message");
  QScreen* screen = p->widget->window()->screen();
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  const QRect area = screen != nullptr ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
  label->set_wrap_width(std::clamp(area.width() - extra_width - kFrameWidth, kMinWrapWidth, kMaxMessageWidth));
  c->size_to_text = true;
  size_text(*c);
  const int room = std::max(QFontMetrics(label->font()).lineSpacing(), area.height() - extra_height - kFrameHeight);
  if (label->height() > room) return set_attr(panel, control, Attr::kHeight, room);
  return kOk;
}

int generic_message_popup(std::string_view title, std::string_view message, std::string_view button1,
                          std::string_view button2, std::string_view button3, std::string* response, int max_length,
                          int active, int enter_button, int escape_button) {
  if (!initialised()) return fail(kNotInitialised);
  std::array<std::string_view, 3> labels {button1, button2, button3};
  // A dialog the user can answer.
  if (std::all_of(labels.begin(), labels.end(), [](std::string_view l) { return l.empty(); })) labels[0] = "OK";
  const int panel = build(title, message, labels, response != nullptr, max_length, enter_button, escape_button);
  if (panel < 0) return panel;

  const Dialog& d = dialogs()[panel];
  int focus = 0;
  if (active == kFocusInput) focus = d.input;
  if (const int b = button_ctrl(d, active)) focus = b;
  if (focus == 0) focus = button_ctrl(d, enter_button);
  if (focus == 0) focus = *std::find_if(d.buttons.begin(), d.buttons.end(), [](int b) { return b != 0; });

  const int saved_cursor = mouse_cursor();
  set_mouse_cursor(kCursorDefault);
  const int rc = install_popup(panel);
  if (rc == kOk) set_active_ctrl(panel, focus);
  const int chosen = rc == kOk ? wait_for_choice(panel) : 0;
  set_mouse_cursor(saved_cursor);

  Dialog done = dialogs()[panel];
  dialogs().erase(panel);
  if (panel_exists(panel)) discard_panel(panel);
  if (rc != kOk) return rc;
  if (chosen == 0) {
    // Dismissed from outside: as Escape would, when there is an Escape button.
    return has_button(done, escape_button) ? escape_button : fail(kInvalidPanel, "the dialog was discarded");
  }
  if (response != nullptr) *response = done.text;
  return chosen;
}

int message_popup(std::string_view title, std::string_view message) {
  const int rc = generic_message_popup(title, message, "OK", "", "", nullptr, 0, 1, 1, 1);
  return rc < 0 ? rc : kOk;
}

int confirm_popup(std::string_view title, std::string_view message) {
  const int rc = generic_message_popup(title, message, "Yes", "No", "", nullptr, 0, 1, 1, 2);
  if (rc < 0) return rc;
  return rc == 1 ? 1 : 0;
}

int prompt_popup(std::string_view title, std::string_view message, std::string& response, int max_length) {
  std::string text;
  const int rc = generic_message_popup(title, message, "OK", "Cancel", "", &text, max_length, kFocusInput, 1, 2);
  if (rc != 1) return kInvalidValue;
  response = text;
  return kOk;
}

}  // namespace plat::ui
