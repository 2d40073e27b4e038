// Controls: their creation and widgets, the numbers they show, and their
// discarding and callbacks.
#include <QApplication>
#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QFrame>
#include <QLineEdit>
#include <QListWidget>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "platform/sys.h"
#include "platform/ui/controls_internal.h"
#include "platform/ui/internal.h"
#include "platform/ui/text_fit.h"
#include "platform/ui/widgets.h"

namespace plat::ui {

namespace detail {

namespace {

// Kinds that show their own text (button, text message, check box) or show none (decoration,
// timer) get no separate caption label.
bool has_label_apart(CtrlKind k) {
  switch (k) {
    case CtrlKind::kCommandButton:
    case CtrlKind::kTextMsg:
    case CtrlKind::kCheckBox:
    case CtrlKind::kDecoration:
    case CtrlKind::kTimer: return false;
    default: return true;
  }
}

// Sizes in pixels for make_ctrl. Text messages and check boxes are instead sized to their text
// there.
QSize default_size(CtrlKind k) {
  switch (k) {
    case CtrlKind::kNumeric: return {80, 22};
    case CtrlKind::kString: return {120, 22};
    case CtrlKind::kCommandButton: return {80, 26};
    case CtrlKind::kLed: return {16, 16};
    case CtrlKind::kRing: return {100, 22};
    case CtrlKind::kListBox: return {150, 100};
    case CtrlKind::kBinarySwitch: return {60, 24};
    case CtrlKind::kSlide: return {20, 120};
    case CtrlKind::kPicture:
    case CtrlKind::kDecoration: return {100, 100};
    case CtrlKind::kTable: return {200, 120};
    case CtrlKind::kTextBox: return {200, 100};
    case CtrlKind::kGraph: return {300, 200};
    default: return {80, 20};
  }
}

// Only the low 24 bits are used, zero-padded to six hex digits: 0xFF0000 gives "#ff0000" and 0x80
// gives "#000080".
QString hex(int rgb) { return QString("#%1").arg(rgb & 0xFFFFFF, 6, 16, QChar('0')); }

// Any justification other than centre or right aligns to the left.
Qt::Alignment alignment(int justify) {
  switch (justify) {
    case kCentreJustified: return Qt::AlignHCenter | Qt::AlignVCenter;
    case kRightJustified: return Qt::AlignRight | Qt::AlignVCenter;
    default: return Qt::AlignLeft | Qt::AlignVCenter;
  }
}

// A committed user value, brought into the control's range first.
void commit_number(int panel, int control) {
  // The widget callbacks hold only the panel and control numbers, so the control is looked up
  // again and the call does nothing if it was discarded.
  Control* c = find_ctrl(panel, control);
  if (c == nullptr) return;
  double v = c->number_value;
  if (auto* box = dynamic_cast<NumericBox*>(c->widget.data())) v = box->value();
  if (auto* bar = dynamic_cast<BarWidget*>(c->widget.data())) v = bar->value();
  // For example, a slide with range 0..10 committing 12 keeps 10. For integer types, to_type then
  // truncates.
  if (c->has_range) v = std::clamp(v, c->min, c->max);
  c->number_value = to_type(c->data_type, v);
  // A commit always leaves a value, so the empty display ends here.
  c->no_value = false;
  show_number(*c);
  // The normalised value is shown before the callback runs, so the callback sees the same value
  // the user does.
  dispatch_ctrl(panel, control, kCommit);
}

}  // namespace

std::pair<double, double> type_limits(DataType t) {
  switch (t) {
    case kChar: return {-128, 127};
    case kUChar: return {0, 255};
    case kShort: return {-32768, 32767};
    case kUShort: return {0, 65535};
    case kInt: return {std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()};
    case kUInt: return {0, std::numeric_limits<std::uint32_t>::max()};
    // Float spans ±FLT_MAX; double and any other type span ±1e300.
    case kFloat: return {-static_cast<double>(std::numeric_limits<float>::max()), std::numeric_limits<float>::max()};
    default: return {-1e300, 1e300};
  }
}

// Every type except float and double counts as an integer type.
bool is_integer(DataType t) { return t != kFloat && t != kDouble; }

bool within_doubles(double v) { return std::abs(v) <= type_limits(kDouble).second; }

double to_type(DataType t, double v) {
  // NaN becomes 0 for integer types and stays NaN otherwise. Infinities skip the clamp on the last
  // line and pass through unchanged.
  if (std::isnan(v)) return is_integer(t) ? 0.0 : v;
  const auto [lo, hi] = type_limits(t);
  // Truncation is toward zero, then the value is clamped. For example, kUChar 300.9 → 300 → 255,
  // and kChar -3.7 → -3.
  if (is_integer(t)) v = std::trunc(v);
  // A float value is clamped and rounded to float precision.
  if (t == kFloat && std::isfinite(v)) v = static_cast<double>(static_cast<float>(std::clamp(v, lo, hi)));
  return std::isfinite(v) ? std::clamp(v, lo, hi) : v;
}

// Fixed-point formatting, with negative decimals treated as 0: (2.5, 6) gives "2.500000".
std::string format_number(double v, int decimals) { return ss(QString::number(v, 'f', std::max(0, decimals))); }

void show_number(Control& c) {
  // setDecimals re-applies the range each time: only when it changes, as a
  // polling screen writes its values several times a second.
  if (auto* box = dynamic_cast<NumericBox*>(c.widget.data())) {
    // Integer types always show 0 decimals, whatever the precision.
    const int decimals = is_integer(c.data_type) ? 0 : c.precision;
    if (box->decimals() != decimals) box->setDecimals(decimals);
    if (c.no_value) {
      box->show_no_value();
    } else {
      box->show_value(c.number_value);
    }
    box->mark_committed();
  } else if (auto* bar = dynamic_cast<BarWidget*>(c.widget.data())) {
    // Without a value the bar stands empty and its readout shows nothing.
    bar->set_value(c.no_value ? std::min(c.min, c.max) : c.number_value);
    if (auto* dig = dynamic_cast<NumericBox*>(c.digital.data())) {
      // The slide's readout uses c.precision directly, whatever the data type.
      if (dig->decimals() != c.precision) dig->setDecimals(c.precision);
      if (c.no_value) {
        dig->show_no_value();
      } else {
        dig->show_value(c.number_value);
      }
    }
  } else if (auto* led = dynamic_cast<LedWidget*>(c.widget.data())) {
    // Any nonzero value turns the LED on.
    led->set_state(c.number_value != 0.0, colour(c.on_color), colour(c.off_color));
  } else if (auto* check = qobject_cast<QCheckBox*>(c.widget)) {
    check->setChecked(c.number_value != 0.0);
  } else if (auto* sw = qobject_cast<QPushButton*>(c.widget); sw != nullptr && c.kind == CtrlKind::kBinarySwitch) {
    sw->setChecked(c.number_value != 0.0);
    sw->setText(qs(c.number_value != 0.0 ? c.on_text : c.off_text));
  }
}

// The box gets the type's full range, not c.min/c.max; commit_number applies the control's own
// range.
void configure_numeric(Control& c) {
  auto* box = dynamic_cast<NumericBox*>(c.widget.data());
  if (box == nullptr) return;
  const auto [lo, hi] = type_limits(c.data_type);
  box->setRange(lo, hi);
  box->setSingleStep(c.increment);
  const bool indicator = c.mode == kIndicator;
  box->setReadOnly(indicator);
  box->setButtonSymbols(indicator ? QAbstractSpinBox::NoButtons : QAbstractSpinBox::UpDownArrows);
  box->setFocusPolicy(indicator ? Qt::NoFocus : Qt::StrongFocus);
  show_number(c);
}

void size_text(Control& c) {
  auto* label = qobject_cast<QLabel*>(c.widget);
  // Only label widgets with size_to_text on are fitted to their text.
  if (label == nullptr || !c.size_to_text) return;
  label->adjustSize();
  // Sized to an empty text, a message takes no room: no background, no mark.
  if (label->text().isEmpty()) label->resize(0, label->height());
}

void apply_justify(Control& c) {
  if (auto* label = qobject_cast<QLabel*>(c.widget)) label->setAlignment(alignment(c.justify));
  if (auto* box = qobject_cast<QAbstractSpinBox*>(c.widget)) box->setAlignment(alignment(c.justify));
  if (auto* edit = qobject_cast<QLineEdit*>(c.widget)) edit->setAlignment(alignment(c.justify));
}

void apply_style(Control& c) {
  if (!c.widget) return;
  QString css;
  // A negative colour means unset and adds no rule, leaving the platform's look.
  if (c.text_color >= 0) css += "color: " + hex(c.text_color) + ";";
  if (c.back_color >= 0) css += "background-color: " + hex(c.back_color) + ";";
  if (c.frame_color >= 0) css += "border: 2px solid " + hex(c.frame_color) + ";";
  if (c.kind == CtrlKind::kDecoration) {
    // A decoration's style replaces the whole sheet: a 1 px border (grey 0x808080 unless a frame
    // colour is set) and a transparent background unless a back colour is set.
    css = "border: 1px solid " + hex(c.frame_color >= 0 ? c.frame_color : 0x808080) + ";" +
          (c.back_color >= 0 ? "background-color: " + hex(c.back_color) + ";" : "background: transparent;");
  }
  if ((c.kind == CtrlKind::kRing || c.kind == CtrlKind::kListBox) && !css.isEmpty()) {
    // A ring's open list draws its items with the ring's own style, whose
    // background would also become the current item's highlight (white on
    // white): the highlight keeps the platform's colours.
    const QPalette platform = QApplication::palette();
    css += "selection-background-color: " + platform.color(QPalette::Highlight).name() +
           "; selection-color: " + platform.color(QPalette::HighlightedText).name() + ";";
  }
  c.widget->setStyleSheet(css);
  // A text message fills its background only when a back colour is set.
  if (c.kind == CtrlKind::kTextMsg) c.widget->setAutoFillBackground(c.back_color >= 0);
  if (auto* bar = dynamic_cast<BarWidget*>(c.widget.data())) {
    // A bar takes its fill colour, and its frame colour or grey 0x808080 when unset.
    bar->set_colours(colour(c.fill_color), colour(c.frame_color >= 0 ? c.frame_color : 0x808080));
  }
}

// Text, width and visibility are refreshed every time; position only while label_placed is false.
// The caption goes to the right of an LED, vertically centred, and otherwise just above the
// control. For example, a control at top 50 with a 15 px caption puts the caption's top at 34.
void place_label(Control& c) {
  if (!c.label || !c.widget) return;
  c.label->setText(qs(c.label_text));
  c.label->adjustSize();
  if (auto* caption = dynamic_cast<CaptionLabel*>(c.label.data())) caption->set_fixed_box(c.label_width > 0);
  if (c.label_width > 0) c.label->resize(c.label_width, c.label->height());
  c.label->setVisible(!c.label_text.empty() && !c.label_hidden && c.widget->isVisibleTo(c.widget->parentWidget()));
  if (c.label_placed) return;
  const QRect g = c.widget->geometry();
  if (c.kind == CtrlKind::kLed) {
    c.label->move(g.right() + 5, g.top() + (g.height() - c.label->height()) / 2);
  } else {
    c.label->move(g.left(), g.top() - c.label->height() - 1);
  }
}

// Each signal handler captures panel and control numbers rather than the Control, and looks the
// control up when the event arrives.
QWidget* create_widget(Control& c, QWidget* parent) {
  const int panel = c.panel;
  const int number = c.number;
  switch (c.kind) {
    case CtrlKind::kNumeric: {
      auto* box = new NumericBox(parent);
      // Typing alone does not commit; the box calls on_commit, which runs commit_number.
      box->setKeyboardTracking(false);
      box->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
      box->on_commit = [panel, number] { commit_number(panel, number); };
      // The stored justification matches the right alignment just given.
      c.justify = kRightJustified;
      return box;
    }
    case CtrlKind::kString: {
      auto* edit = new QLineEdit(parent);
      QObject::connect(edit, &QLineEdit::returnPressed, [panel, number] { dispatch_ctrl(panel, number, kCommit); });
      QObject::connect(edit, &QLineEdit::editingFinished, [edit, panel, number] {
        // Leaving the field after a change commits it; Enter did already.
        if (edit->isModified() && !edit->hasFocus()) {
          edit->setModified(false);
          dispatch_ctrl(panel, number, kCommit);
        }
      });
      // Connected after the commit handler above. It clears the modified flag after Enter, so the
      // editingFinished handler does not commit the same change again when the field is left.
      QObject::connect(edit, &QLineEdit::returnPressed, [edit] { edit->setModified(false); });
      return edit;
    }
    case CtrlKind::kTextMsg: {
      auto* label = new CaptionLabel(parent);
      label->setText(qs(c.label_text));
      label->setTextFormat(Qt::PlainText);
      return label;
    }
    case CtrlKind::kCommandButton: {
      auto* button = new CaptionButton(parent);
      button->setText(qs(c.label_text));
      button->setAutoDefault(false);
      QObject::connect(button, &QPushButton::clicked, [panel, number] { dispatch_ctrl(panel, number, kCommit); });
      return button;
    }
    case CtrlKind::kLed: {
      auto* led = new LedWidget(parent);
      // LED defaults: red when on, dark red when off. They are set before make_ctrl's show_number
      // paints the LED.
      c.on_color = 0xFF0000;
      c.off_color = 0x800000;
      return led;
    }
    case CtrlKind::kRing: {
      auto* combo = new CaptionRing(parent);
      // activated is emitted for the user's choice only, not for programmatic index changes.
      QObject::connect(combo, &QComboBox::activated, [panel, number](int) { dispatch_ctrl(panel, number, kCommit); });
      return combo;
    }
    case CtrlKind::kListBox: {
      auto* list = new QListWidget(parent);
      QObject::connect(list, &QListWidget::itemActivated,
                       [panel, number](QListWidgetItem*) { dispatch_ctrl(panel, number, kCommit); });
      return list;
    }
    case CtrlKind::kCheckBox: {
      auto* check = new QCheckBox(qs(c.label_text), parent);
      QObject::connect(check, &QCheckBox::clicked, [panel, number](bool on) {
        // The new state is stored before dispatch, so the callback reads it.
        if (Control* x = find_ctrl(panel, number)) x->number_value = on ? 1.0 : 0.0;
        dispatch_ctrl(panel, number, kCommit);
      });
      return check;
    }
    case CtrlKind::kBinarySwitch: {
      auto* sw = new CaptionButton(parent);
      sw->setCheckable(true);
      sw->setAutoDefault(false);
      QObject::connect(sw, &QPushButton::clicked, [panel, number](bool on) {
        Control* x = find_ctrl(panel, number);
        if (x == nullptr) return;
        x->number_value = on ? 1.0 : 0.0;
        // The switch's on or off text is refreshed before the callback runs.
        show_number(*x);
        dispatch_ctrl(panel, number, kCommit);
      });
      return sw;
    }
    case CtrlKind::kSlide: {
      auto* bar = new BarWidget(parent);
      bar->on_commit = [panel, number] { commit_number(panel, number); };
      // A slide starts with range 0..10, already marked as set.
      c.min = 0.0;
      c.max = 10.0;
      c.has_range = true;
      bar->set_range(c.min, c.max);
      return bar;
    }
    case CtrlKind::kPicture: {
      auto* picture = new QLabel(parent);
      picture->setAlignment(Qt::AlignCenter);
      return picture;
    }
    case CtrlKind::kDecoration: {
      auto* frame = new QFrame(parent);
      // The decoration ignores the mouse, so clicks reach the controls under it.
      frame->setAttribute(Qt::WA_TransparentForMouseEvents);
      return frame;
    }
    case CtrlKind::kTable: {
      auto* table = new QTableWidget(parent);
      QObject::connect(table, &QTableWidget::cellChanged, [table, panel, number](int, int) {
        // cellChanged also fires on programmatic edits; only a change while the table has focus
        // commits.
        if (table->hasFocus()) dispatch_ctrl(panel, number, kCommit);
      });
      return table;
    }
    case CtrlKind::kTextBox: {
      auto* text = new QPlainTextEdit(parent);
      return text;
    }
    case CtrlKind::kGraph: return create_graph(c, parent);
    // make_ctrl returns before reaching this for timers, which have no widget.
    case CtrlKind::kTimer: return nullptr;
  }
  return nullptr;
}

int make_ctrl(int panel, int number, CtrlKind kind, std::string_view label, int top, int left) {
  Panel* p = find_panel(panel);
  if (p == nullptr || !p->widget) return fail(kInvalidPanel);
  // Number 0 asks for the panel's next free number.
  if (number == 0) number = p->next_ctrl;
  // An explicit number must be positive and not already used on the panel.
  if (number <= 0 || p->controls.count(number) != 0) return fail(kInvalidControl, "control number in use");
  if (p->controls.size() >= static_cast<std::size_t>(kMaxControls)) {
    return fail(kInvalidControl, "a panel holds at most " + std::to_string(kMaxControls) + " controls");
  }
  // next_ctrl stays above every number used. For example, with next_ctrl 5, an explicit 12 sets it
  // to 13.
  p->next_ctrl = std::max(p->next_ctrl, number + 1);
  auto c = std::make_unique<Control>();
  c->panel = panel;
  c->number = number;
  c->kind = kind;
  c->label_text = std::string(label);
  if (kind == CtrlKind::kNumeric) {
    c->data_type = kDouble;
    c->mode = kHot;
  }
  // The reference stays valid after the move, since the map holds the unique_ptr and the Control
  // itself does not move.
  Control& ref = *c;
  p->controls.emplace(number, std::move(c));
  if (kind == CtrlKind::kTimer) {
    // A timer's countdown starts at creation with its current interval.
    ref.next_due = sys::clock_now() + ref.interval;
    timers_changed();
    return number;
  }
  QWidget* client = p->widget->client();
  QWidget* w = create_widget(ref, client);
  if (w == nullptr) {
    // If no widget can be made, the control is taken back out of the map, so no control remains
    // without one.
    p->controls.erase(number);
    return fail(kInvalidControl, "cannot create the control");
  }
  ref.widget = w;
  w->setProperty("orb_panel", panel);
  w->setProperty("orb_ctrl", number);
  const QSize size = default_size(kind);
  // Text messages and check boxes are fitted to their text; other kinds get their default size.
  if (kind == CtrlKind::kTextMsg || kind == CtrlKind::kCheckBox) {
    w->adjustSize();
    w->move(left, top);
  } else {
    w->setGeometry(left, top, size.width(), size.height());
  }
  if (has_label_apart(kind)) {
    ref.label = new CaptionLabel(client);
    ref.label->setTextFormat(Qt::PlainText);
    // A dimmed control's caption stays readable on the panels' grey.
    QPalette palette = ref.label->palette();
    // A grey colour for dimmed caption text.
    palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x70, 0x70, 0x70));
    ref.label->setPalette(palette);
    ref.label->setProperty("orb_panel", panel);
    ref.label->setProperty("orb_ctrl", number);
  }
  // The order matters: style and value first, then size_text, then show. place_label comes last
  // because it reads the shown widget's visibility and geometry.
  if (kind == CtrlKind::kNumeric) configure_numeric(ref);
  apply_justify(ref);
  apply_style(ref);
  show_number(ref);
  if (kind == CtrlKind::kTextMsg) size_text(ref);
  w->show();
  place_label(ref);
  return number;
}

}  // namespace detail

using namespace detail;

// --- Controls --------------------------------------------------------------------

int new_ctrl(int panel, CtrlKind kind, std::string_view label, int top, int left) {
  // Passing 0 lets make_ctrl pick the number.
  return make_ctrl(panel, 0, kind, label, top, left);
}

int discard_ctrl(int panel, int control) {
  int err = kOk;
  Control* c = ctrl_or_error(panel, control, err);
  if (c == nullptr) return err;
  Panel* p = find_panel(panel);
  // The control's widget, caption and digital display are hidden at once. Deletion waits for the
  // event loop, so a control can be discarded from inside one of its own widget's signals.
  for (QWidget* w : {c->widget.data(), static_cast<QWidget*>(c->label.data()), c->digital.data()}) {
    if (w != nullptr) {
      w->hide();
      w->deleteLater();
    }
  }
  // A panel's close control is cleared when that control is discarded.
  if (p->close_ctrl == control) p->close_ctrl = 0;
  p->controls.erase(control);
  // The control may have been a timer, so the timers are told after it is removed.
  timers_changed();
  return kOk;
}

bool ctrl_exists(int panel, int control) { return find_ctrl(panel, control) != nullptr; }

int install_ctrl_callback(int panel, int control, CtrlCallback callback, void* data) {
  int err = kOk;
  Control* c = ctrl_or_error(panel, control, err);
  if (c == nullptr) return err;
  // This replaces any earlier callback and its data.
  c->callback = callback;
  c->callback_data = data;
  return kOk;
}

int call_ctrl_callback(int panel, int control, int event, int event_data1, int event_data2) {
  int err = kOk;
  // A missing panel or control is reported before any dispatch.
  if (ctrl_or_error(panel, control, err) == nullptr) return err;
  return dispatch_ctrl(panel, control, event, event_data1, event_data2);
}

}  // namespace plat::ui
