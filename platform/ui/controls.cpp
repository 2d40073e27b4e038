// Controls: their widgets, values, attributes, list items and tables; and the
// attributes of panels.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontInfo>
#include <QFrame>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "platform/sys.h"
#include "platform/ui/internal.h"
#include "platform/ui/text_fit.h"
#include "platform/ui/widgets.h"

namespace plat::ui {

namespace detail {

namespace {

// Limits of a numeric's data type; also the range its entry widget accepts,
// so that a value the program sets is shown as it is.
std::pair<double, double> type_limits(DataType t) {
  switch (t) {
    case kChar: return {-128, 127};
    case kUChar: return {0, 255};
    case kShort: return {-32768, 32767};
    case kUShort: return {0, 65535};
    case kInt: return {std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()};
    case kUInt: return {0, std::numeric_limits<std::uint32_t>::max()};
    case kFloat: return {-static_cast<double>(std::numeric_limits<float>::max()), std::numeric_limits<float>::max()};
    default: return {-1e300, 1e300};
  }
}

bool is_integer(DataType t) { return t != kFloat && t != kDouble; }

// A slide's bar divides by its span, so its value and range ends are numbers
// within the double type's limits, where no difference overflows.
bool within_doubles(double v) { return std::abs(v) <= type_limits(kDouble).second; }

// A value as the numeric's data type holds it.
double to_type(DataType t, double v) {
  if (std::isnan(v)) return is_integer(t) ? 0.0 : v;
  const auto [lo, hi] = type_limits(t);
  if (is_integer(t)) v = std::trunc(v);
  if (t == kFloat && std::isfinite(v)) v = static_cast<double>(static_cast<float>(std::clamp(v, lo, hi)));
  return std::isfinite(v) ? std::clamp(v, lo, hi) : v;
}

std::string format_number(double v, int decimals) { return ss(QString::number(v, 'f', std::max(0, decimals))); }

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
    case CtrlKind::kPicture: return {100, 100};
    case CtrlKind::kDecoration: return {100, 100};
    case CtrlKind::kTable: return {200, 120};
    case CtrlKind::kTextBox: return {200, 100};
    case CtrlKind::kGraph: return {300, 200};
    default: return {80, 20};
  }
}

QString hex(int rgb) { return QString("#%1").arg(rgb & 0xFFFFFF, 6, 16, QChar('0')); }

void show_number(Control& c) {
  // setDecimals re-applies the range each time: only when it changes, as a
  // polling screen writes its values several times a second.
  if (auto* box = dynamic_cast<NumericBox*>(c.widget.data())) {
    const int decimals = is_integer(c.data_type) ? 0 : c.precision;
    if (box->decimals() != decimals) box->setDecimals(decimals);
    box->setValue(c.number_value);
    box->mark_committed();
  } else if (auto* bar = dynamic_cast<BarWidget*>(c.widget.data())) {
    bar->set_value(c.number_value);
    if (auto* dig = dynamic_cast<NumericBox*>(c.digital.data())) {
      if (dig->decimals() != c.precision) dig->setDecimals(c.precision);
      dig->setValue(c.number_value);
    }
  } else if (auto* led = dynamic_cast<LedWidget*>(c.widget.data())) {
    led->set_state(c.number_value != 0.0, colour(c.on_color), colour(c.off_color));
  } else if (auto* check = qobject_cast<QCheckBox*>(c.widget)) {
    check->setChecked(c.number_value != 0.0);
  } else if (auto* sw = qobject_cast<QPushButton*>(c.widget); sw != nullptr && c.kind == CtrlKind::kBinarySwitch) {
    sw->setChecked(c.number_value != 0.0);
    sw->setText(qs(c.number_value != 0.0 ? c.on_text : c.off_text));
  }
}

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

// A committed user value, brought into the control's range first.
void commit_number(int panel, int control) {
  Control* c = find_ctrl(panel, control);
  if (c == nullptr) return;
  double v = c->number_value;
  if (auto* box = dynamic_cast<NumericBox*>(c->widget.data())) v = box->value();
  if (auto* bar = dynamic_cast<BarWidget*>(c->widget.data())) v = bar->value();
  if (c->has_range) v = std::clamp(v, c->min, c->max);
  c->number_value = to_type(c->data_type, v);
  show_number(*c);
  dispatch_ctrl(panel, control, kCommit);
}

QComboBox* ring_of(Control& c) { return qobject_cast<QComboBox*>(c.widget); }
QListWidget* list_of(Control& c) { return qobject_cast<QListWidget*>(c.widget); }

int item_count(Control& c) {
  if (auto* r = ring_of(c)) return r->count();
  if (auto* l = list_of(c)) return l->count();
  return -1;
}

QVariant value_at(Control& c, int i) {
  if (auto* r = ring_of(c)) return r->itemData(i);
  if (auto* l = list_of(c)) return l->item(i)->data(Qt::UserRole);
  return {};
}

int current_index(Control& c) {
  if (auto* r = ring_of(c)) return r->currentIndex();
  if (auto* l = list_of(c)) return l->currentRow();
  return -1;
}

void select_index(Control& c, int i) {
  if (auto* r = ring_of(c)) r->setCurrentIndex(i);
  if (auto* l = list_of(c)) l->setCurrentRow(i);
}

bool same_value(const QVariant& item, const QVariant& wanted) {
  if (item.typeId() == QMetaType::QString || wanted.typeId() == QMetaType::QString) {
    return item.toString() == wanted.toString();
  }
  return item.toDouble() == wanted.toDouble();
}

int select_value(Control& c, const QVariant& wanted) {
  const int n = item_count(c);
  for (int i = 0; i < n; ++i) {
    if (same_value(value_at(c, i), wanted)) {
      select_index(c, i);
      return kOk;
    }
  }
  // No item holds it: the control stays on what it showed.
  return fail(kInvalidValue, "no item holds the value " + ss(wanted.toString()));
}

// A ring or list box and its number of items; sets the error otherwise.
Control* list_or_error(int panel, int control, int& n, int& err) {
  Control* c = ctrl_or_error(panel, control, err);
  if (c == nullptr) return nullptr;
  n = item_count(*c);
  if (n >= 0) return c;
  err = fail(kInvalidAttribute, "not a list control");
  return nullptr;
}

// The same for an existing item of it.
Control* item_or_error(int panel, int control, int index, int& err) {
  int n = 0;
  Control* c = list_or_error(panel, control, n, err);
  if (c != nullptr && (index < 0 || index >= n)) {
    err = fail(kInvalidIndex);
    return nullptr;
  }
  return c;
}

int insert_item(int panel, int control, int index, std::string_view label, const QVariant& value) {
  int err = kOk;
  int n = 0;
  Control* c = list_or_error(panel, control, n, err);
  if (c == nullptr) return err;
  if (index < -1 || index > n) return fail(kInvalidIndex);
  const int at = index == -1 ? n : index;
  if (auto* r = ring_of(*c)) {
    r->insertItem(at, qs(label), value);
  } else if (auto* l = list_of(*c)) {
    auto* item = new QListWidgetItem(qs(label));
    item->setData(Qt::UserRole, value);
    l->insertItem(at, item);
    if (l->currentRow() < 0) l->setCurrentRow(0);
  }
  return kOk;
}

QFont font_of(Control& c) { return c.widget ? c.widget->font() : QApplication::font(); }

void size_text(Control& c);

void set_font(Control& c, const QFont& f) {
  if (c.widget) c.widget->setFont(f);
  if (c.kind == CtrlKind::kTextMsg) size_text(c);
}

void size_text(Control& c) {
  auto* label = qobject_cast<QLabel*>(c.widget);
  if (label == nullptr || !c.size_to_text) return;
  label->adjustSize();
  // Sized to an empty text, a message takes no room: no background, no mark.
  if (label->text().isEmpty()) label->resize(0, label->height());
}

Qt::Alignment alignment(int justify) {
  switch (justify) {
    case kCentreJustified: return Qt::AlignHCenter | Qt::AlignVCenter;
    case kRightJustified: return Qt::AlignRight | Qt::AlignVCenter;
    default: return Qt::AlignLeft | Qt::AlignVCenter;
  }
}

void apply_justify(Control& c) {
  if (auto* label = qobject_cast<QLabel*>(c.widget)) label->setAlignment(alignment(c.justify));
  if (auto* box = qobject_cast<QAbstractSpinBox*>(c.widget)) box->setAlignment(alignment(c.justify));
  if (auto* edit = qobject_cast<QLineEdit*>(c.widget)) edit->setAlignment(alignment(c.justify));
}

// A text message with a box of its own fits its text to it when it paints.
void mark_box(Control& c) {
  if (auto* caption = dynamic_cast<CaptionLabel*>(c.widget.data())) caption->set_fixed_box(!c.size_to_text);
}

void set_visible(Control& c, bool visible) {
  if (c.widget) c.widget->setVisible(visible);
  if (c.label) c.label->setVisible(visible && !c.label_text.empty() && !c.label_hidden);
  if (c.digital) c.digital->setVisible(visible);
}

// A scaled pixel count, within what a widget can be: a panel stretched from 1
// to 100,000 pixels wide must not overflow an int.
int pixels(double v) { return static_cast<int>(std::clamp(v, -double {QWIDGETSIZE_MAX}, double {QWIDGETSIZE_MAX})); }

// Moves and sizes every control of a panel by the given factors.
void scale_controls(Panel& p, double fx, double fy) {
  for (auto& [n, c] : p.controls) {
    for (QWidget* w : {c->widget.data(), static_cast<QWidget*>(c->label.data()), c->digital.data()}) {
      if (w == nullptr) continue;
      const QRect g = w->geometry();
      w->setGeometry(pixels(g.left() * fx), pixels(g.top() * fy), std::max(1, pixels(g.width() * fx)),
                     std::max(1, pixels(g.height() * fy)));
      QFont f = w->font();
      if (f.pixelSize() > 0) {
        f.setPixelSize(std::max(1, pixels(f.pixelSize() * std::min(fx, fy) + 0.5)));
        w->setFont(f);
      } else if (f.pointSizeF() > 0) {
        f.setPointSizeF(f.pointSizeF() * std::min(fx, fy));
        w->setFont(f);
      }
    }
  }
}

}  // namespace

void apply_style(Control& c) {
  if (!c.widget) return;
  QString css;
  if (c.text_color >= 0) css += "color: " + hex(c.text_color) + ";";
  if (c.back_color >= 0) css += "background-color: " + hex(c.back_color) + ";";
  if (c.frame_color >= 0) css += "border: 2px solid " + hex(c.frame_color) + ";";
  if (c.kind == CtrlKind::kDecoration) {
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
  if (c.kind == CtrlKind::kTextMsg) c.widget->setAutoFillBackground(c.back_color >= 0);
  if (auto* bar = dynamic_cast<BarWidget*>(c.widget.data())) {
    bar->set_colours(colour(c.fill_color), colour(c.frame_color >= 0 ? c.frame_color : 0x808080));
  }
}

void place_label(Control& c) {
  if (!c.label || !c.widget) return;
  c.label->setText(qs(c.label_text));
  c.label->adjustSize();
  c.label->setVisible(!c.label_text.empty() && !c.label_hidden && c.widget->isVisibleTo(c.widget->parentWidget()));
  if (c.label_placed) return;
  const QRect g = c.widget->geometry();
  if (c.kind == CtrlKind::kLed) {
    c.label->move(g.right() + 5, g.top() + (g.height() - c.label->height()) / 2);
  } else {
    c.label->move(g.left(), g.top() - c.label->height() - 1);
  }
}

QWidget* create_widget(Control& c, QWidget* parent) {
  const int panel = c.panel;
  const int number = c.number;
  switch (c.kind) {
    case CtrlKind::kNumeric: {
      auto* box = new NumericBox(parent);
      box->setKeyboardTracking(false);
      box->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
      box->on_commit = [panel, number] { commit_number(panel, number); };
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
      c.on_color = 0xFF0000;
      c.off_color = 0x800000;
      return led;
    }
    case CtrlKind::kRing: {
      auto* combo = new CaptionRing(parent);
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
        show_number(*x);
        dispatch_ctrl(panel, number, kCommit);
      });
      return sw;
    }
    case CtrlKind::kSlide: {
      auto* bar = new BarWidget(parent);
      bar->on_commit = [panel, number] { commit_number(panel, number); };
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
      frame->setAttribute(Qt::WA_TransparentForMouseEvents);
      return frame;
    }
    case CtrlKind::kTable: {
      auto* table = new QTableWidget(parent);
      QObject::connect(table, &QTableWidget::cellChanged, [table, panel, number](int, int) {
        if (table->hasFocus()) dispatch_ctrl(panel, number, kCommit);
      });
      return table;
    }
    case CtrlKind::kTextBox: {
      auto* text = new QPlainTextEdit(parent);
      return text;
    }
    case CtrlKind::kGraph: return create_graph(c, parent);
    case CtrlKind::kTimer: return nullptr;
  }
  return nullptr;
}

int make_ctrl(int panel, int number, CtrlKind kind, std::string_view label, int top, int left) {
  Panel* p = find_panel(panel);
  if (p == nullptr || !p->widget) return fail(kInvalidPanel);
  if (number == 0) number = p->next_ctrl;
  if (number <= 0 || p->controls.count(number) != 0) return fail(kInvalidControl, "control number in use");
  if (p->controls.size() >= static_cast<std::size_t>(kMaxControls)) {
    return fail(kInvalidControl, "a panel holds at most " + std::to_string(kMaxControls) + " controls");
  }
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
  Control& ref = *c;
  p->controls.emplace(number, std::move(c));
  if (kind == CtrlKind::kTimer) {
    ref.next_due = sys::clock_now() + ref.interval;
    timers_changed();
    return number;
  }
  QWidget* client = p->widget->client();
  QWidget* w = create_widget(ref, client);
  if (w == nullptr) {
    p->controls.erase(number);
    return fail(kInvalidControl, "cannot create the control");
  }
  ref.widget = w;
  w->setProperty("orb_panel", panel);
  w->setProperty("orb_ctrl", number);
  const QSize size = default_size(kind);
  if (kind == CtrlKind::kTextMsg || kind == CtrlKind::kCheckBox) {
    w->adjustSize();
    w->move(left, top);
  } else {
    w->setGeometry(left, top, size.width(), size.height());
  }
  if (has_label_apart(kind)) {
    ref.label = new QLabel(client);
    ref.label->setProperty("orb_panel", panel);
    ref.label->setProperty("orb_ctrl", number);
  }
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
  return make_ctrl(panel, 0, kind, label, top, left);
}

int discard_ctrl(int panel, int control) {
  int err = kOk;
  Control* c = ctrl_or_error(panel, control, err);
  if (c == nullptr) return err;
  Panel* p = find_panel(panel);
  for (QWidget* w : {c->widget.data(), static_cast<QWidget*>(c->label.data()), c->digital.data()}) {
    if (w != nullptr) {
      w->hide();
      w->deleteLater();
    }
  }
  if (p->close_ctrl == control) p->close_ctrl = 0;
  p->controls.erase(control);
  timers_changed();
  return kOk;
}

bool ctrl_exists(int panel, int control) { return find_ctrl(panel, control) != nullptr; }

int install_ctrl_callback(int panel, int control, CtrlCallback callback, void* data) {
  int err = kOk;
  Control* c = ctrl_or_error(panel, control, err);
  if (c == nullptr) return err;
  c->callback = callback;
  c->callback_data = data;
  return kOk;
}

int call_ctrl_callback(int panel, int control, int event, int event_data1, int event_data2) {
  int err = kOk;
  if (ctrl_or_error(panel, control, err) == nullptr) return err;
  return dispatch_ctrl(panel, control, event, event_data1, event_data2);
}

// --- Values ----------------------------------------------------------------------

int set_ctrl_val(int panel, int control, double value) {
  int err = kOk;
  Control* c = ctrl_or_error(panel, control, err);
  if (c == nullptr) return err;
  switch (c->kind) {
    case CtrlKind::kNumeric:
    case CtrlKind::kSlide:
      if (c->kind == CtrlKind::kSlide && !within_doubles(value)) {
        return fail(kInvalidValue, "a slide's value is a number within +-1e300: " + format_number(value, 6));
      }
      c->number_value = c->kind == CtrlKind::kNumeric ? to_type(c->data_type, value) : value;
      show_number(*c);
      return kOk;
    case CtrlKind::kLed:
    case CtrlKind::kCheckBox:
    case CtrlKind::kBinarySwitch:
      c->number_value = value != 0.0 ? 1.0 : 0.0;
      show_number(*c);
      return kOk;
    case CtrlKind::kRing:
    case CtrlKind::kListBox: return select_value(*c, QVariant(value));
    case CtrlKind::kString:
    case CtrlKind::kTextMsg:
    case CtrlKind::kTextBox: return set_ctrl_val(panel, control, std::string_view(format_number(value, 6)));
    default: return fail(kInvalidAttribute, "control has no value");
  }
}

int set_ctrl_val(int panel, int control, int value) {
  int err = kOk;
  Control* c = ctrl_or_error(panel, control, err);
  if (c == nullptr) return err;
  if (c->kind == CtrlKind::kRing || c->kind == CtrlKind::kListBox) return select_value(*c, QVariant(value));
  if (c->kind == CtrlKind::kString || c->kind == CtrlKind::kTextMsg || c->kind == CtrlKind::kTextBox) {
    return set_ctrl_val(panel, control, std::string_view(std::to_string(value)));
  }
  return set_ctrl_val(panel, control, static_cast<double>(value));
}

int set_ctrl_val(int panel, int control, unsigned value) {
  int err = kOk;
  Control* c = ctrl_or_error(panel, control, err);
  if (c == nullptr) return err;
  if (c->kind == CtrlKind::kString || c->kind == CtrlKind::kTextMsg || c->kind == CtrlKind::kTextBox) {
    return set_ctrl_val(panel, control, std::string_view(std::to_string(value)));
  }
  if (c->kind == CtrlKind::kRing || c->kind == CtrlKind::kListBox) return select_value(*c, QVariant(value));
  return set_ctrl_val(panel, control, static_cast<double>(value));
}

int set_ctrl_val(int panel, int control, std::string_view value) {
  int err = kOk;
  Control* c = ctrl_or_error(panel, control, err);
  if (c == nullptr) return err;
  switch (c->kind) {
    case CtrlKind::kString:
      if (auto* edit = qobject_cast<QLineEdit*>(c->widget)) {
        edit->setText(qs(value));
        edit->setModified(false);
      }
      return kOk;
    case CtrlKind::kTextMsg:
      c->label_text = std::string(value);
      if (auto* label = qobject_cast<QLabel*>(c->widget)) label->setText(qs(value));
      size_text(*c);
      return kOk;
    case CtrlKind::kTextBox:
      if (auto* text = qobject_cast<QPlainTextEdit*>(c->widget)) text->setPlainText(qs(value));
      return kOk;
    case CtrlKind::kRing:
    case CtrlKind::kListBox: return select_value(*c, QVariant(qs(value)));
    default: {
      bool ok = false;
      const double v = qs(value).trimmed().toDouble(&ok);
      if (!ok) return fail(kInvalidValue, "not a number: " + std::string(value));
      return set_ctrl_val(panel, control, v);
    }
  }
}

namespace {

// The value of a control as a number, or an error.
int number_of(int panel, int control, double& out) {
  int err = kOk;
  Control* c = ctrl_or_error(panel, control, err);
  if (c == nullptr) return err;
  switch (c->kind) {
    case CtrlKind::kNumeric:
    case CtrlKind::kSlide:
    case CtrlKind::kLed:
    case CtrlKind::kCheckBox:
    case CtrlKind::kBinarySwitch: out = c->number_value; return kOk;
    case CtrlKind::kRing:
    case CtrlKind::kListBox: {
      const int i = current_index(*c);
      if (i < 0) return fail(kEmpty);
      bool ok = false;
      out = value_at(*c, i).toDouble(&ok);
      return ok ? kOk : fail(kInvalidValue, "the item's value is not a number");
    }
    case CtrlKind::kString:
    case CtrlKind::kTextMsg:
    case CtrlKind::kTextBox: {
      std::string text;
      get_ctrl_val(panel, control, text);
      bool ok = false;
      out = qs(text).trimmed().toDouble(&ok);
      return ok ? kOk : fail(kInvalidValue, "not a number: " + text);
    }
    default: return fail(kInvalidAttribute, "control has no value");
  }
}

}  // namespace

int get_ctrl_val(int panel, int control, double& value) {
  double v = 0.0;
  const int rc = number_of(panel, control, v);
  if (rc == kOk) value = v;
  return rc;
}

int get_ctrl_val(int panel, int control, float& value) {
  double v = 0.0;
  const int rc = number_of(panel, control, v);
  if (rc == kOk) value = static_cast<float>(v);
  return rc;
}

namespace {

// The value as a whole number (the fraction dropped) within [lo, hi]; one
// outside, NaN and the infinities are errors. An integer numeric may be read
// as either sign, keeping its 32 bits as a C int would.
int whole_of(int panel, int control, double lo, double hi, std::int64_t& out) {
  double v = 0.0;
  const int rc = number_of(panel, control, v);
  if (rc != kOk) return rc;
  const Control* c = find_ctrl(panel, control);
  if (c->kind == CtrlKind::kNumeric && is_integer(c->data_type)) {
    lo = std::numeric_limits<std::int32_t>::min();
    hi = std::numeric_limits<std::uint32_t>::max();
  }
  v = std::trunc(v);
  if (!(v >= lo && v <= hi)) {
    return fail(kInvalidValue, "the value " + ss(QString::number(v, 'g', 16)) + " is out of the range " +
                                   ss(QString::number(lo, 'f', 0)) + " to " + ss(QString::number(hi, 'f', 0)));
  }
  out = static_cast<std::int64_t>(v);
  return kOk;
}

}  // namespace

int get_ctrl_val(int panel, int control, int& value) {
  std::int64_t v = 0;
  const int rc = whole_of(panel, control, std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), v);
  if (rc == kOk) value = static_cast<int>(static_cast<std::uint32_t>(v));
  return rc;
}

int get_ctrl_val(int panel, int control, unsigned& value) {
  std::int64_t v = 0;
  const int rc = whole_of(panel, control, 0, std::numeric_limits<unsigned>::max(), v);
  if (rc == kOk) value = static_cast<unsigned>(static_cast<std::uint32_t>(v));
  return rc;
}

int get_ctrl_val(int panel, int control, std::string& value) {
  int err = kOk;
  Control* c = ctrl_or_error(panel, control, err);
  if (c == nullptr) return err;
  switch (c->kind) {
    case CtrlKind::kString:
      if (auto* edit = qobject_cast<QLineEdit*>(c->widget)) value = ss(edit->text());
      return kOk;
    case CtrlKind::kTextMsg: value = c->label_text; return kOk;
    case CtrlKind::kTextBox:
      if (auto* text = qobject_cast<QPlainTextEdit*>(c->widget)) value = ss(text->toPlainText());
      return kOk;
    case CtrlKind::kRing:
    case CtrlKind::kListBox: {
      const int i = current_index(*c);
      if (i < 0) return fail(kEmpty);
      value = ss(value_at(*c, i).toString());
      return kOk;
    }
    default: {
      double v = 0.0;
      const int rc = number_of(panel, control, v);
      if (rc == kOk) value = format_number(v, is_integer(c->data_type) ? 0 : c->precision);
      return rc;
    }
  }
}

// --- Attributes ------------------------------------------------------------------

int set_attr(int panel, int control, Attr attr, int value) {
  int err = kOk;
  Control* c = ctrl_or_error(panel, control, err);
  if (c == nullptr) return err;
  QWidget* w = c->widget;
  switch (attr) {
    case Attr::kVisible: set_visible(*c, value != 0); return kOk;
    case Attr::kDimmed:
      if (w != nullptr) w->setEnabled(value == 0);
      if (c->label) c->label->setEnabled(value == 0);
      if (c->digital) c->digital->setEnabled(value == 0);
      return kOk;
    case Attr::kTop:
    case Attr::kLeft:
      if (w == nullptr) return fail(kInvalidAttribute);
      w->move(attr == Attr::kLeft ? value : w->x(), attr == Attr::kTop ? value : w->y());
      place_label(*c);
      return kOk;
    case Attr::kWidth:
    case Attr::kHeight:
      if (w == nullptr) return fail(kInvalidAttribute);
      if (c->kind == CtrlKind::kTextMsg) c->size_to_text = false;
      mark_box(*c);
      w->resize(attr == Attr::kWidth ? std::max(0, value) : w->width(),
                attr == Attr::kHeight ? std::max(0, value) : w->height());
      place_label(*c);
      return kOk;
    case Attr::kLabelVisible:
      if (!c->label) return fail(kInvalidAttribute);
      c->label_hidden = value == 0;
      place_label(*c);
      return kOk;
    case Attr::kLabelTop:
    case Attr::kLabelLeft:
      if (!c->label) return fail(kInvalidAttribute);
      c->label_placed = true;
      c->label->move(attr == Attr::kLabelLeft ? value : c->label->x(), attr == Attr::kLabelTop ? value : c->label->y());
      return kOk;
    case Attr::kCtrlMode:
      c->mode = static_cast<CtrlMode>(value);
      if (c->kind == CtrlKind::kNumeric) configure_numeric(*c);
      if (auto* bar = dynamic_cast<BarWidget*>(w)) bar->set_operable(value != kIndicator);
      if (auto* edit = qobject_cast<QLineEdit*>(w)) edit->setReadOnly(value == kIndicator);
      if (auto* text = qobject_cast<QPlainTextEdit*>(w)) text->setReadOnly(value == kIndicator);
      if (c->kind == CtrlKind::kRing || c->kind == CtrlKind::kCheckBox || c->kind == CtrlKind::kBinarySwitch ||
          c->kind == CtrlKind::kListBox) {
        // An indicator still gets its clicks (as events), but the user
        // cannot change what it shows.
        w->setAttribute(Qt::WA_TransparentForMouseEvents, false);
        w->setFocusPolicy(value == kIndicator ? Qt::NoFocus : Qt::StrongFocus);
        w->setProperty("orb_indicator", value == kIndicator);
        if (auto* combo = qobject_cast<QComboBox*>(w)) combo->setEditable(false);
      }
      return kOk;
    case Attr::kDataType:
      if (c->kind != CtrlKind::kNumeric) return fail(kInvalidAttribute);
      c->data_type = static_cast<DataType>(value);
      c->number_value = to_type(c->data_type, c->number_value);
      configure_numeric(*c);
      return kOk;
    case Attr::kPrecision:
      c->precision = std::clamp(value, 0, 15);
      show_number(*c);
      return kOk;
    case Attr::kMinValue:
    case Attr::kMaxValue:
    case Attr::kIncrement:
    case Attr::kInterval: return set_attr(panel, control, attr, static_cast<double>(value));
    case Attr::kTextColor:
      c->text_color = value;
      apply_style(*c);
      return kOk;
    case Attr::kTextBgColor:
    case Attr::kBackColor:
      c->back_color = value;
      apply_style(*c);
      return kOk;
    case Attr::kFrameColor:
      c->frame_color = value;
      apply_style(*c);
      return kOk;
    case Attr::kFillColor:
      c->fill_color = value;
      apply_style(*c);
      return kOk;
    case Attr::kOnColor:
      c->on_color = value;
      show_number(*c);
      return kOk;
    case Attr::kOffColor:
      c->off_color = value;
      show_number(*c);
      return kOk;
    case Attr::kTextPointSize: {
      // Panels give their text sizes in screen pixels: captions were sized
      // for them, and typographic points would outgrow their boxes.
      QFont f = font_of(*c);
      f.setPixelSize(std::max(1, value));
      set_font(*c, f);
      return kOk;
    }
    case Attr::kTextBold: {
      QFont f = font_of(*c);
      f.setBold(value != 0);
      set_font(*c, f);
      return kOk;
    }
    case Attr::kTextJustify:
      c->justify = value;
      apply_justify(*c);
      return kOk;
    case Attr::kSizeToText:
      c->size_to_text = value != 0;
      mark_box(*c);
      size_text(*c);
      return kOk;
    case Attr::kMaxEntryLength:
      if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        edit->setMaxLength(std::max(0, value));
        return kOk;
      }
      return fail(kInvalidAttribute);
    case Attr::kPasswordMode:
      if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        edit->setEchoMode(value != 0 ? QLineEdit::Password : QLineEdit::Normal);
        return kOk;
      }
      if (auto* box = dynamic_cast<NumericBox*>(w)) {
        box->set_masked(value != 0);
        return kOk;
      }
      return fail(kInvalidAttribute);
    case Attr::kDigitalDisplayVisible: {
      if (c->kind != CtrlKind::kSlide) return fail(kInvalidAttribute);
      if (value != 0 && !c->digital) {
        auto* dig = new NumericBox(w->parentWidget());
        dig->setReadOnly(true);
        dig->setButtonSymbols(QAbstractSpinBox::NoButtons);
        dig->setRange(-1e300, 1e300);
        dig->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        dig->setProperty("orb_panel", panel);
        dig->setProperty("orb_ctrl", control);
        dig->setGeometry(w->x() + w->width() + 4, w->y() + w->height() - 20, 60, 20);
        dig->show();
        c->digital = dig;
        show_number(*c);
      }
      if (c->digital) c->digital->setVisible(value != 0 && w->isVisibleTo(w->parentWidget()));
      return kOk;
    }
    case Attr::kDigDispTop:
    case Attr::kDigDispLeft:
    case Attr::kDigDispWidth:
    case Attr::kDigDispHeight: {
      if (!c->digital) return fail(kInvalidAttribute, "no digital display");
      QRect g = c->digital->geometry();
      if (attr == Attr::kDigDispTop) g.moveTop(value);
      if (attr == Attr::kDigDispLeft) g.moveLeft(value);
      if (attr == Attr::kDigDispWidth) g.setWidth(value);
      if (attr == Attr::kDigDispHeight) g.setHeight(value);
      c->digital->setGeometry(g);
      return kOk;
    }
    case Attr::kEnabled:
      if (c->kind != CtrlKind::kTimer) return fail(kInvalidAttribute);
      if ((value != 0) != c->enabled) {
        c->enabled = value != 0;
        if (c->enabled) c->next_due = sys::clock_now() + c->interval;
        timers_changed();
      }
      return kOk;
    case Attr::kXAutoscale:
    case Attr::kYAutoscale:
    case Attr::kPlotBgColor:
    case Attr::kGridColor:
    case Attr::kRefreshGraph:
      if (c->kind != CtrlKind::kGraph) return fail(kInvalidAttribute);
      return graph_set_attr(*c, attr, value);
    default: return fail(kInvalidAttribute);
  }
}

int set_attr(int panel, int control, Attr attr, double value) {
  int err = kOk;
  Control* c = ctrl_or_error(panel, control, err);
  if (c == nullptr) return err;
  switch (attr) {
    case Attr::kMinValue:
    case Attr::kMaxValue:
      if (c->kind != CtrlKind::kNumeric && c->kind != CtrlKind::kSlide) return fail(kInvalidAttribute);
      if (!within_doubles(value)) return fail(kInvalidValue, "a range ends at a number within +-1e300");
      if (!c->has_range) {
        c->min = type_limits(c->data_type).first;
        c->max = type_limits(c->data_type).second;
        c->has_range = true;
      }
      (attr == Attr::kMinValue ? c->min : c->max) = value;
      if (auto* bar = dynamic_cast<BarWidget*>(c->widget.data())) bar->set_range(c->min, c->max);
      return kOk;
    case Attr::kIncrement:
      c->increment = value;
      if (auto* box = dynamic_cast<NumericBox*>(c->widget.data())) box->setSingleStep(value);
      return kOk;
    case Attr::kInterval:
      if (c->kind != CtrlKind::kTimer) return fail(kInvalidAttribute);
      if (!(value > 0)) return fail(kInvalidValue, "timer interval");
      c->interval = value;
      c->next_due = sys::clock_now() + value;
      timers_changed();
      return kOk;
    default: {
      const double whole = std::round(value);
      if (!(whole >= std::numeric_limits<int>::min() && whole <= std::numeric_limits<int>::max())) {
        return fail(kInvalidValue, "no int holds " + format_number(value, 6));
      }
      return set_attr(panel, control, attr, static_cast<int>(whole));
    }
  }
}

int set_attr(int panel, int control, Attr attr, std::string_view value) {
  int err = kOk;
  Control* c = ctrl_or_error(panel, control, err);
  if (c == nullptr) return err;
  switch (attr) {
    case Attr::kLabelText:
      c->label_text = std::string(value);
      if (auto* b = qobject_cast<QPushButton*>(c->widget); b != nullptr && c->kind == CtrlKind::kCommandButton) {
        b->setText(qs(value));
      } else if (auto* check = qobject_cast<QCheckBox*>(c->widget)) {
        check->setText(qs(value));
        check->adjustSize();
      } else if (c->kind == CtrlKind::kTextMsg) {
        return set_ctrl_val(panel, control, value);
      }
      place_label(*c);
      return kOk;
    case Attr::kConstantName: c->constant_name = std::string(value); return kOk;
    case Attr::kTextFont: {
      QFont f = font_of(*c);
      const bool platform_font = value == kDialogFont || value == kDefaultFont;
      f.setFamily(platform_font ? QApplication::font().family() : qs(value));
      set_font(*c, f);
      return kOk;
    }
    case Attr::kOnText:
    case Attr::kOffText:
      if (c->kind != CtrlKind::kBinarySwitch) return fail(kInvalidAttribute);
      (attr == Attr::kOnText ? c->on_text : c->off_text) = std::string(value);
      show_number(*c);
      return kOk;
    case Attr::kShortcutKey:
      if (auto* b = qobject_cast<QAbstractButton*>(c->widget)) {
        b->setShortcut(QKeySequence(qs(value)));
        return kOk;
      }
      return fail(kInvalidAttribute);
    case Attr::kXName:
    case Attr::kYName:
      if (c->kind != CtrlKind::kGraph) return fail(kInvalidAttribute);
      return graph_set_attr(*c, attr, value);
    default: return fail(kInvalidAttribute);
  }
}

int get_attr(int panel, int control, Attr attr, int& value) {
  int err = kOk;
  Control* c = ctrl_or_error(panel, control, err);
  if (c == nullptr) return err;
  QWidget* w = c->widget;
  switch (attr) {
    case Attr::kVisible: value = w != nullptr ? w->isVisibleTo(w->parentWidget()) : 1; return kOk;
    case Attr::kDimmed: value = w != nullptr ? !w->isEnabled() : 0; return kOk;
    case Attr::kTop: value = w != nullptr ? w->y() : 0; return kOk;
    case Attr::kLeft: value = w != nullptr ? w->x() : 0; return kOk;
    case Attr::kWidth: value = w != nullptr ? w->width() : 0; return kOk;
    case Attr::kHeight: value = w != nullptr ? w->height() : 0; return kOk;
    case Attr::kLabelTop: value = c->label ? c->label->y() : 0; return c->label ? kOk : fail(kInvalidAttribute);
    case Attr::kLabelLeft: value = c->label ? c->label->x() : 0; return c->label ? kOk : fail(kInvalidAttribute);
    case Attr::kLabelVisible:
      value = c->label && c->label->isVisibleTo(c->label->parentWidget()) ? 1 : 0;
      return c->label ? kOk : fail(kInvalidAttribute);
    case Attr::kCtrlMode: value = c->mode; return kOk;
    case Attr::kDataType:
      if (c->kind != CtrlKind::kNumeric) return fail(kInvalidAttribute);
      value = c->data_type;
      return kOk;
    case Attr::kPrecision: value = c->precision; return kOk;
    case Attr::kTextColor: value = c->text_color; return kOk;
    case Attr::kTextBgColor:
    case Attr::kBackColor: value = c->back_color; return kOk;
    case Attr::kFrameColor: value = c->frame_color; return kOk;
    case Attr::kFillColor: value = c->fill_color; return kOk;
    case Attr::kOnColor: value = c->on_color; return kOk;
    case Attr::kOffColor: value = c->off_color; return kOk;
    case Attr::kTextPointSize: value = QFontInfo(font_of(*c)).pixelSize(); return kOk;
    case Attr::kTextBold: value = font_of(*c).bold() ? 1 : 0; return kOk;
    case Attr::kTextJustify: value = c->justify; return kOk;
    case Attr::kSizeToText: value = c->size_to_text ? 1 : 0; return kOk;
    case Attr::kMaxEntryLength:
      if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        value = edit->maxLength();
        return kOk;
      }
      return fail(kInvalidAttribute);
    case Attr::kPasswordMode:
      if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        value = edit->echoMode() == QLineEdit::Password ? 1 : 0;
        return kOk;
      }
      if (auto* box = dynamic_cast<NumericBox*>(w)) {
        value = box->masked() ? 1 : 0;
        return kOk;
      }
      return fail(kInvalidAttribute);
    case Attr::kEnabled:
      if (c->kind != CtrlKind::kTimer) return fail(kInvalidAttribute);
      value = c->enabled ? 1 : 0;
      return kOk;
    case Attr::kDigitalDisplayVisible:
      value = c->digital && c->digital->isVisibleTo(c->digital->parentWidget());
      return kOk;
    case Attr::kXAutoscale:
    case Attr::kYAutoscale:
    case Attr::kPlotBgColor:
    case Attr::kGridColor:
    case Attr::kRefreshGraph:
      if (c->kind != CtrlKind::kGraph) return fail(kInvalidAttribute);
      return graph_get_attr(*c, attr, value);
    default: return fail(kInvalidAttribute);
  }
}

int get_attr(int panel, int control, Attr attr, double& value) {
  int err = kOk;
  Control* c = ctrl_or_error(panel, control, err);
  if (c == nullptr) return err;
  switch (attr) {
    case Attr::kMinValue: value = c->has_range ? c->min : type_limits(c->data_type).first; return kOk;
    case Attr::kMaxValue: value = c->has_range ? c->max : type_limits(c->data_type).second; return kOk;
    case Attr::kIncrement: value = c->increment; return kOk;
    case Attr::kInterval:
      if (c->kind != CtrlKind::kTimer) return fail(kInvalidAttribute);
      value = c->interval;
      return kOk;
    default: {
      int v = 0;
      const int rc = get_attr(panel, control, attr, v);
      if (rc == kOk) value = v;
      return rc;
    }
  }
}

int get_attr(int panel, int control, Attr attr, std::string& value) {
  int err = kOk;
  Control* c = ctrl_or_error(panel, control, err);
  if (c == nullptr) return err;
  switch (attr) {
    case Attr::kLabelText: value = c->label_text; return kOk;
    case Attr::kConstantName: value = c->constant_name; return kOk;
    case Attr::kTextFont: value = ss(font_of(*c).family()); return kOk;
    case Attr::kOnText: value = c->on_text; return kOk;
    case Attr::kOffText: value = c->off_text; return kOk;
    case Attr::kShortcutKey:
      if (auto* b = qobject_cast<QAbstractButton*>(c->widget)) {
        value = ss(b->shortcut().toString());
        return kOk;
      }
      return fail(kInvalidAttribute);
    case Attr::kXName:
    case Attr::kYName:
      if (c->kind != CtrlKind::kGraph) return fail(kInvalidAttribute);
      return graph_get_attr(*c, attr, value);
    default: return fail(kInvalidAttribute);
  }
}

int set_active_ctrl(int panel, int control) {
  int err = kOk;
  Control* c = ctrl_or_error(panel, control, err);
  if (c == nullptr) return err;
  if (c->widget == nullptr) return fail(kInvalidAttribute);
  c->widget->setFocus(Qt::OtherFocusReason);
  return kOk;
}

// --- Lists -----------------------------------------------------------------------

int insert_list_item(int panel, int control, int index, std::string_view label, int value) {
  return insert_item(panel, control, index, label, QVariant(value));
}
int insert_list_item(int panel, int control, int index, std::string_view label, double value) {
  return insert_item(panel, control, index, label, QVariant(value));
}
int insert_list_item(int panel, int control, int index, std::string_view label, std::string_view value) {
  return insert_item(panel, control, index, label, QVariant(qs(value)));
}

int replace_list_item(int panel, int control, int index, std::string_view label, int value) {
  int err = kOk;
  Control* c = item_or_error(panel, control, index, err);
  if (c == nullptr) return err;
  if (auto* r = ring_of(*c)) {
    r->setItemText(index, qs(label));
    r->setItemData(index, QVariant(value));
  } else if (auto* l = list_of(*c)) {
    l->item(index)->setText(qs(label));
    l->item(index)->setData(Qt::UserRole, QVariant(value));
  }
  return kOk;
}

int delete_list_item(int panel, int control, int index, int count) {
  int err = kOk;
  int n = 0;
  Control* c = list_or_error(panel, control, n, err);
  if (c == nullptr) return err;
  if (index < 0 || index > n) return fail(kInvalidIndex);
  const int last = count < 0 ? n : std::min(n, index + count);
  for (int i = last - 1; i >= index; --i) {
    if (auto* r = ring_of(*c)) r->removeItem(i);
    if (auto* l = list_of(*c)) delete l->takeItem(i);
  }
  return kOk;
}

int clear_list(int panel, int control) { return delete_list_item(panel, control, 0, -1); }

int get_num_list_items(int panel, int control, int& count) {
  int err = kOk;
  int n = 0;
  if (list_or_error(panel, control, n, err) == nullptr) return err;
  count = n;
  return kOk;
}

int get_ctrl_index(int panel, int control, int& index) {
  int err = kOk;
  int n = 0;
  Control* c = list_or_error(panel, control, n, err);
  if (c == nullptr) return err;
  index = current_index(*c);
  return kOk;
}

int set_ctrl_index(int panel, int control, int index) {
  int err = kOk;
  Control* c = item_or_error(panel, control, index, err);
  if (c == nullptr) return err;
  select_index(*c, index);
  return kOk;
}

int get_label_from_index(int panel, int control, int index, std::string& label) {
  int err = kOk;
  Control* c = item_or_error(panel, control, index, err);
  if (c == nullptr) return err;
  if (auto* r = ring_of(*c)) label = ss(r->itemText(index));
  if (auto* l = list_of(*c)) label = ss(l->item(index)->text());
  return kOk;
}

int get_value_from_index(int panel, int control, int index, int& value) {
  int err = kOk;
  Control* c = item_or_error(panel, control, index, err);
  if (c == nullptr) return err;
  const QVariant v = value_at(*c, index);
  if (v.typeId() != QMetaType::Double) {
    value = v.toInt();
    return kOk;
  }
  // Rounded as Qt rounds, whose own conversion of a double that no int holds
  // is undefined.
  const double whole = std::round(v.toDouble());
  if (!(whole >= std::numeric_limits<int>::min() && whole <= std::numeric_limits<int>::max())) {
    return fail(kInvalidValue, "no int holds the item's value " + ss(v.toString()));
  }
  value = static_cast<int>(whole);
  return kOk;
}

int get_index_from_value(int panel, int control, int value, int& index) {
  int err = kOk;
  int n = 0;
  Control* c = list_or_error(panel, control, n, err);
  if (c == nullptr) return err;
  for (int i = 0; i < n; ++i) {
    if (same_value(value_at(*c, i), QVariant(value))) {
      index = i;
      return kOk;
    }
  }
  return fail(kInvalidValue);
}

// --- Pictures and tables -------------------------------------------------------------

int display_image_file(int panel, int control, const std::string& file) {
  int err = kOk;
  Control* c = ctrl_or_error(panel, control, err);
  if (c == nullptr) return err;
  auto* picture = qobject_cast<QLabel*>(c->widget);
  if (picture == nullptr || c->kind != CtrlKind::kPicture) return fail(kInvalidAttribute);
  QPixmap image(qs(file));
  if (image.isNull()) return fail(kFileError, file);
  picture->setPixmap(image.scaled(picture->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
  return kOk;
}

namespace {

QTableWidget* table_or_error(int panel, int control, int& err) {
  Control* c = ctrl_or_error(panel, control, err);
  if (c == nullptr) return nullptr;
  auto* t = qobject_cast<QTableWidget*>(c->widget);
  if (t == nullptr) err = fail(kInvalidAttribute, "not a table");
  return t;
}

// Whether a table of `rows` x `columns` stays within the limits; sets the
// error that names the limit otherwise.
bool table_fits(std::int64_t rows, std::int64_t columns, int& err) {
  if (rows > kMaxTableRows) {
    err = fail(kInvalidValue,
               std::to_string(rows) + " rows, more than a table may have (" + std::to_string(kMaxTableRows) + ")");
  } else if (columns > kMaxTableColumns) {
    err = fail(kInvalidValue, std::to_string(columns) + " columns, more than a table may have (" +
                                  std::to_string(kMaxTableColumns) + ")");
  } else if (rows * columns > kMaxTableCells) {
    err = fail(kInvalidValue, std::to_string(rows * columns) + " cells, more than a table may have (" +
                                  std::to_string(kMaxTableCells) + ")");
  } else {
    return true;
  }
  return false;
}

}  // namespace

// Rows and columns go in and out in one step each: one at a time, every
// step moves the model's whole cell list along.
int insert_table_rows(int panel, int control, int index, int count) {
  int err = kOk;
  QTableWidget* t = table_or_error(panel, control, err);
  if (t == nullptr) return err;
  if (index < -1 || index > t->rowCount() || count < 0) return fail(kInvalidIndex);
  if (!table_fits(std::int64_t {t->rowCount()} + count, t->columnCount(), err)) return err;
  if (count > 0) t->model()->insertRows(index == -1 ? t->rowCount() : index, count);
  return kOk;
}

int insert_table_columns(int panel, int control, int index, int count) {
  int err = kOk;
  QTableWidget* t = table_or_error(panel, control, err);
  if (t == nullptr) return err;
  if (index < -1 || index > t->columnCount() || count < 0) return fail(kInvalidIndex);
  if (!table_fits(t->rowCount(), std::int64_t {t->columnCount()} + count, err)) return err;
  if (count > 0) t->model()->insertColumns(index == -1 ? t->columnCount() : index, count);
  return kOk;
}

int delete_table_rows(int panel, int control, int index, int count) {
  int err = kOk;
  QTableWidget* t = table_or_error(panel, control, err);
  if (t == nullptr) return err;
  if (index < 0 || index > t->rowCount()) return fail(kInvalidIndex);
  const int n = count < 0 ? t->rowCount() - index : std::min(t->rowCount() - index, count);
  if (n > 0) t->model()->removeRows(index, n);
  return kOk;
}

int delete_table_columns(int panel, int control, int index, int count) {
  int err = kOk;
  QTableWidget* t = table_or_error(panel, control, err);
  if (t == nullptr) return err;
  if (index < 0 || index > t->columnCount()) return fail(kInvalidIndex);
  const int n = count < 0 ? t->columnCount() - index : std::min(t->columnCount() - index, count);
  if (n > 0) t->model()->removeColumns(index, n);
  return kOk;
}

int set_table_cell(int panel, int control, int row, int column, std::string_view text) {
  int err = kOk;
  QTableWidget* t = table_or_error(panel, control, err);
  if (t == nullptr) return err;
  if (row < 0 || row >= t->rowCount() || column < 0 || column >= t->columnCount()) return fail(kInvalidIndex);
  const QSignalBlocker quiet(t);
  t->setItem(row, column, new QTableWidgetItem(qs(text)));
  return kOk;
}

int get_table_cell(int panel, int control, int row, int column, std::string& text) {
  int err = kOk;
  QTableWidget* t = table_or_error(panel, control, err);
  if (t == nullptr) return err;
  if (row < 0 || row >= t->rowCount() || column < 0 || column >= t->columnCount()) return fail(kInvalidIndex);
  const QTableWidgetItem* item = t->item(row, column);
  text = item != nullptr ? ss(item->text()) : std::string();
  return kOk;
}

int reset_timer(int panel, int control) {
  int err = kOk;
  Control* c = ctrl_or_error(panel, control, err);
  if (c == nullptr) return err;
  if (c->kind != CtrlKind::kTimer) return fail(kInvalidAttribute);
  c->next_due = sys::clock_now() + c->interval;
  timers_changed();
  return kOk;
}

// --- Panel attributes -------------------------------------------------------------------

int set_panel_attr(int panel, Attr attr, int value) {
  Panel* p = find_panel(panel);
  if (p == nullptr || !p->widget) return fail(kInvalidPanel);
  PanelWidget* w = p->widget;
  auto set_flag = [w](Qt::WindowType flag, bool on) {
    // Frame items belong to windows; a child panel has none.
    if (!w->isWindow()) return;
    const bool shown = w->isVisible();
    w->setWindowFlag(flag, on);
    if (shown) w->show();
  };
  switch (attr) {
    case Attr::kBackColor: {
      QPalette pal = w->client()->palette();
      pal.setColor(QPalette::Window, colour(value));
      w->client()->setPalette(pal);
      return kOk;
    }
    case Attr::kCanMinimize: set_flag(Qt::WindowMinimizeButtonHint, value != 0); return kOk;
    case Attr::kCanMaximize: set_flag(Qt::WindowMaximizeButtonHint, value != 0); return kOk;
    case Attr::kCloseItemVisible: set_flag(Qt::WindowCloseButtonHint, value != 0); return kOk;
    case Attr::kCloseCtrl:
      if (value != 0 && find_ctrl(panel, value) == nullptr) return fail(kInvalidControl);
      p->close_ctrl = value;
      return kOk;
    case Attr::kActiveCtrl: return set_active_ctrl(panel, value);
    case Attr::kScaleContentsOnResize: p->scale_contents = value != 0; return kOk;
    case Attr::kTop:
    case Attr::kLeft: {
      int top = 0;
      int left = 0;
      panel_position(panel, top, left);
      set_panel_position(panel, attr == Attr::kTop ? value : top, attr == Attr::kLeft ? value : left);
      return kOk;
    }
    case Attr::kWidth:
    case Attr::kHeight: {
      const int width = attr == Attr::kWidth ? std::max(1, value) : p->width;
      const int height = attr == Attr::kHeight ? std::max(1, value) : p->height;
      if (p->scale_contents && p->width > 0 && p->height > 0) {
        scale_controls(*p, static_cast<double>(width) / p->width, static_cast<double>(height) / p->height);
      }
      p->width = width;
      p->height = height;
      w->set_client_size(width, height);
      return kOk;
    }
    default: return fail(kInvalidAttribute);
  }
}

int set_panel_attr(int panel, Attr attr, std::string_view value) {
  Panel* p = find_panel(panel);
  if (p == nullptr || !p->widget) return fail(kInvalidPanel);
  switch (attr) {
    case Attr::kTitle:
      p->title = std::string(value);
      p->widget->setWindowTitle(qs(value));
      return kOk;
    case Attr::kConstantName: p->constant_name = std::string(value); return kOk;
    default: return fail(kInvalidAttribute);
  }
}

int get_panel_attr(int panel, Attr attr, int& value) {
  Panel* p = find_panel(panel);
  if (p == nullptr || !p->widget) return fail(kInvalidPanel);
  PanelWidget* w = p->widget;
  switch (attr) {
    case Attr::kWidth: value = p->width; return kOk;
    case Attr::kHeight: value = p->height; return kOk;
    case Attr::kTop:
    case Attr::kLeft: {
      int top = 0;
      int left = 0;
      panel_position(panel, top, left);
      value = attr == Attr::kTop ? top : left;
      return kOk;
    }
    case Attr::kVisible: value = w->isVisible() ? 1 : 0; return kOk;
    case Attr::kCloseCtrl: value = p->close_ctrl; return kOk;
    case Attr::kScaleContentsOnResize: value = p->scale_contents ? 1 : 0; return kOk;
    case Attr::kBackColor: {
      const QColor c = w->client()->palette().color(QPalette::Window);
      value = (c.red() << 16) | (c.green() << 8) | c.blue();
      return kOk;
    }
    case Attr::kCanMinimize: value = (w->windowFlags() & Qt::WindowMinimizeButtonHint) ? 1 : 0; return kOk;
    case Attr::kCanMaximize: value = (w->windowFlags() & Qt::WindowMaximizeButtonHint) ? 1 : 0; return kOk;
    case Attr::kCloseItemVisible: value = (w->windowFlags() & Qt::WindowCloseButtonHint) ? 1 : 0; return kOk;
    case Attr::kActiveCtrl: {
      value = 0;
      for (const auto& [n, c] : p->controls) {
        if (c->widget != nullptr && (c->widget->hasFocus() || c->widget->isAncestorOf(QApplication::focusWidget()))) {
          value = n;
        }
      }
      return kOk;
    }
    case Attr::kMonitorWidth:
    case Attr::kMonitorHeight: {
      QScreen* screen = w->window()->screen() != nullptr ? w->window()->screen() : QGuiApplication::primaryScreen();
      if (screen == nullptr) return fail(kNotInitialised, "no screen");
      value = attr == Attr::kMonitorWidth ? screen->geometry().width() : screen->geometry().height();
      return kOk;
    }
    default: return fail(kInvalidAttribute);
  }
}

int get_panel_attr(int panel, Attr attr, std::string& value) {
  Panel* p = find_panel(panel);
  if (p == nullptr) return fail(kInvalidPanel);
  switch (attr) {
    case Attr::kTitle: value = p->title; return kOk;
    case Attr::kConstantName: value = p->constant_name; return kOk;
    default: return fail(kInvalidAttribute);
  }
}

}  // namespace plat::ui
