// Attributes of controls, group by group. Each group's setter and getter
// answer for the attributes of their group only; set_attr and get_attr ask
// the groups in turn.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontInfo>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <optional>
#include <string>

#include "platform/sys.h"
#include "platform/ui/controls_internal.h"
#include "platform/ui/internal.h"
#include "platform/ui/text_fit.h"
#include "platform/ui/widgets.h"

namespace plat::ui {

using namespace detail;

namespace {

// A group's answer: the result for an attribute of the group, nothing for
// any other attribute.
using Answer = std::optional<int>;

// --- Visibility and geometry ------------------------------------------------------

void set_visible(Control& c, bool visible) {
  // The caption shows only while the control is visible, has caption text and has not been hidden
  // through kLabelVisible; a slide's digital display simply follows the control.
  if (c.widget) c.widget->setVisible(visible);
  if (c.label) c.label->setVisible(visible && !c.label_text.empty() && !c.label_hidden);
  if (c.digital) c.digital->setVisible(visible);
}

// A text message with a box of its own fits its text to it when it paints.
void mark_box(Control& c) {
  // Only a CaptionLabel is affected: a text message given an explicit size gets a fixed box, while
  // one sized to its text does not. Any other widget fails the cast and is left alone.
  if (auto* caption = dynamic_cast<CaptionLabel*>(c.widget.data())) caption->set_fixed_box(!c.size_to_text);
}

// Visibility, dimming, position and size. Returns nullopt for any other attribute, so the
// dispatcher goes on to the next group.
Answer set_geometry(Control& c, Attr attr, int value) {
  QWidget* w = c.widget;
  switch (attr) {
    case Attr::kVisible: set_visible(c, value != 0); return kOk;
    case Attr::kDimmed:
      // Dimming is the inverse of enabling: a nonzero value disables the widget, its caption and
      // its digital display together.
      if (w != nullptr) w->setEnabled(value == 0);
      if (c.label) c.label->setEnabled(value == 0);
      if (c.digital) c.digital->setEnabled(value == 0);
      return kOk;
    case Attr::kTop:
    case Attr::kLeft:
      // A timer has no widget. Position and size then fail with kInvalidAttribute, which also ends
      // the dispatcher's search.
      if (w == nullptr) return fail(kInvalidAttribute);
      // Only the coordinate being set changes. For example, kLeft = 30 on a widget at (10, 50)
      // moves it to (30, 50).
      w->move(attr == Attr::kLeft ? value : w->x(), attr == Attr::kTop ? value : w->y());
      // A caption that has not been placed by hand is repositioned relative to the moved control.
      place_label(c);
      return kOk;
    case Attr::kWidth:
    case Attr::kHeight:
      if (w == nullptr) return fail(kInvalidAttribute);
      // After an explicit size, a text message no longer fits its text, so later text or font
      // changes (size_text) keep this box.
      if (c.kind == CtrlKind::kTextMsg) c.size_to_text = false;
      mark_box(c);
      // Negative sizes are clamped to 0.
      w->resize(attr == Attr::kWidth ? std::max(0, value) : w->width(),
                attr == Attr::kHeight ? std::max(0, value) : w->height());
      place_label(c);
      return kOk;
    default: return std::nullopt;
  }
}

Answer get_geometry(Control& c, Attr attr, int& value) {
  QWidget* w = c.widget;
  switch (attr) {
    // With no widget (a timer), the control reports visible = 1 and a position and size of 0.
    // isVisibleTo(parent) gives the control's own visibility even while the whole panel is hidden.
    case Attr::kVisible: value = w != nullptr ? w->isVisibleTo(w->parentWidget()) : 1; return kOk;
    case Attr::kDimmed: value = w != nullptr ? !w->isEnabled() : 0; return kOk;
    case Attr::kTop: value = w != nullptr ? w->y() : 0; return kOk;
    case Attr::kLeft: value = w != nullptr ? w->x() : 0; return kOk;
    case Attr::kWidth: value = w != nullptr ? w->width() : 0; return kOk;
    case Attr::kHeight: value = w != nullptr ? w->height() : 0; return kOk;
    default: return std::nullopt;
  }
}

// --- Caption and names ------------------------------------------------------------

Answer set_caption(Control& c, Attr attr, int value) {
  // These attributes need the separate caption that make_ctrl creates for kinds with
  // has_label_apart. Controls without one get kInvalidAttribute.
  switch (attr) {
    case Attr::kLabelVisible:
      if (!c.label) return fail(kInvalidAttribute);
      // label_hidden keeps the caller's choice. place_label applies it together with the caption
      // text and the control's visibility.
      c.label_hidden = value == 0;
      place_label(c);
      return kOk;
    case Attr::kLabelTop:
    case Attr::kLabelLeft:
      if (!c.label) return fail(kInvalidAttribute);
      // Once label_placed is set, place_label stops moving the caption, so later moves of the
      // control leave the caption where it was put.
      c.label_placed = true;
      c.label->move(attr == Attr::kLabelLeft ? value : c.label->x(), attr == Attr::kLabelTop ? value : c.label->y());
      return kOk;
    case Attr::kLabelWidth:
      if (!c.label) return fail(kInvalidAttribute);
      // A width of 0 means the natural width: place_label fixes the caption's box only when
      // label_width > 0.
      if (value < 0) return fail(kInvalidValue, "a caption's width is 0 or more");
      c.label_width = value;
      place_label(c);
      return kOk;
    default: return std::nullopt;
  }
}

Answer get_caption(Control& c, Attr attr, int& value) {
  switch (attr) {
    // The value is written before the check, so a control without a caption yields 0 together with
    // kInvalidAttribute.
    case Attr::kLabelTop: value = c.label ? c.label->y() : 0; return c.label ? kOk : fail(kInvalidAttribute);
    case Attr::kLabelLeft: value = c.label ? c.label->x() : 0; return c.label ? kOk : fail(kInvalidAttribute);
    case Attr::kLabelWidth: value = c.label_width; return c.label ? kOk : fail(kInvalidAttribute);
    case Attr::kLabelVisible:
      value = c.label && c.label->isVisibleTo(c.label->parentWidget()) ? 1 : 0;
      return c.label ? kOk : fail(kInvalidAttribute);
    default: return std::nullopt;
  }
}

// The caption of a button or check box is its own text; a text message's is
// its value.
int set_label_text(Control& c, std::string_view value) {
  // label_text is stored for every kind; place_label reads it for separate captions.
  c.label_text = std::string(value);
  // The kind check matters because a binary switch is also a QPushButton, and its text comes from
  // on_text/off_text in show_number.
  if (auto* b = qobject_cast<QPushButton*>(c.widget); b != nullptr && c.kind == CtrlKind::kCommandButton) {
    b->setText(qs(value));
  } else if (auto* check = qobject_cast<QCheckBox*>(c.widget)) {
    check->setText(qs(value));
    // The check box grows or shrinks to fit its new text.
    check->adjustSize();
  } else if (c.kind == CtrlKind::kTextMsg) {
    // A text message's caption is its value, so the text goes to set_ctrl_val and that call's
    // result is returned. Such a control has no separate caption to place.
    return set_ctrl_val(c.panel, c.number, value);
  }
  place_label(c);
  return kOk;
}

Answer set_caption(Control& c, Attr attr, std::string_view value) {
  switch (attr) {
    case Attr::kLabelText: return set_label_text(c, value);
    // The constant name is only stored here.
    case Attr::kConstantName: c.constant_name = std::string(value); return kOk;
    default: return std::nullopt;
  }
}

Answer get_caption(Control& c, Attr attr, std::string& value) {
  switch (attr) {
    case Attr::kLabelText: value = c.label_text; return kOk;
    case Attr::kConstantName: value = c.constant_name; return kOk;
    default: return std::nullopt;
  }
}

// --- Mode, data type and ranges ---------------------------------------------------

void set_mode(Control& c, int value) {
  QWidget* w = c.widget;
  // c.mode must be stored first: configure_numeric reads it to set read-only state, spin buttons
  // and focus.
  c.mode = static_cast<CtrlMode>(value);
  if (c.kind == CtrlKind::kNumeric) configure_numeric(c);
  // A slide's bar stays operable in every mode except indicator.
  if (auto* bar = dynamic_cast<BarWidget*>(w)) bar->set_operable(value != kIndicator);
  if (auto* edit = qobject_cast<QLineEdit*>(w)) edit->setReadOnly(value == kIndicator);
  if (auto* text = qobject_cast<QPlainTextEdit*>(w)) text->setReadOnly(value == kIndicator);
  if (c.kind == CtrlKind::kRing || c.kind == CtrlKind::kCheckBox || c.kind == CtrlKind::kBinarySwitch ||
      c.kind == CtrlKind::kListBox) {
    // An indicator still gets its clicks (as events), but the user
    // cannot change what it shows.
    w->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    // Indicators take no keyboard focus, so arrow keys and typing cannot change them. The
    // orb_indicator property records the mode on the widget itself.
    w->setFocusPolicy(value == kIndicator ? Qt::NoFocus : Qt::StrongFocus);
    w->setProperty("orb_indicator", value == kIndicator);
    // A ring's combo box is always kept non-editable.
    if (auto* combo = qobject_cast<QComboBox*>(w)) combo->setEditable(false);
  }
}

Answer set_range(Control& c, Attr attr, double value) {
  switch (attr) {
    case Attr::kMinValue:
    case Attr::kMaxValue:
      // Only numeric and slide controls have a range.
      if (c.kind != CtrlKind::kNumeric && c.kind != CtrlKind::kSlide) return fail(kInvalidAttribute);
      // within_doubles limits both ends to ±1e300, the kDouble limits from type_limits.
      if (!within_doubles(value)) return fail(kInvalidValue, "a range ends at a number within +-1e300");
      // The first range setting seeds both ends from the data type's limits. For example, setting
      // only the minimum of a kInt numeric leaves the maximum at 2147483647. A slide already has
      // has_range set, with 0..10, from its creation.
      if (!c.has_range) {
        c.min = type_limits(c.data_type).first;
        c.max = type_limits(c.data_type).second;
        c.has_range = true;
      }
      (attr == Attr::kMinValue ? c.min : c.max) = value;
      // A slide's bar takes the new range. A numeric box keeps the full type range from
      // configure_numeric, and commit_number clamps to c.min/c.max instead.
      if (auto* bar = dynamic_cast<BarWidget*>(c.widget.data())) bar->set_range(c.min, c.max);
      return kOk;
    case Attr::kIncrement:
      // The increment is stored for every kind, but it only affects a numeric box's step.
      c.increment = value;
      if (auto* box = dynamic_cast<NumericBox*>(c.widget.data())) box->setSingleStep(value);
      return kOk;
    default: return std::nullopt;
  }
}

Answer get_range(Control& c, Attr attr, double& value) {
  switch (attr) {
    // Until a range is set, the data type's limits are reported.
    case Attr::kMinValue: value = c.has_range ? c.min : type_limits(c.data_type).first; return kOk;
    case Attr::kMaxValue: value = c.has_range ? c.max : type_limits(c.data_type).second; return kOk;
    case Attr::kIncrement: value = c.increment; return kOk;
    default: return std::nullopt;
  }
}

Answer set_number_format(Control& c, Attr attr, int value) {
  switch (attr) {
    case Attr::kCtrlMode: set_mode(c, value); return kOk;
    case Attr::kDataType:
      if (c.kind != CtrlKind::kNumeric) return fail(kInvalidAttribute);
      // The current value is converted to the new type. For example, 3.7 becomes 3 for kInt
      // (to_type truncates). configure_numeric then resets the box's range and decimals.
      c.data_type = static_cast<DataType>(value);
      c.number_value = to_type(c.data_type, c.number_value);
      configure_numeric(c);
      return kOk;
    case Attr::kPrecision:
      // Precision is clamped to 0..15, so 20 becomes 15. show_number only uses it for non-integer
      // types.
      c.precision = std::clamp(value, 0, 15);
      show_number(c);
      return kOk;
    case Attr::kMinValue:
    case Attr::kMaxValue:
    // Whole-number range and increment values go through set_range as doubles, so the int and
    // double paths behave alike.
    case Attr::kIncrement: return set_range(c, attr, static_cast<double>(value));
    default: return std::nullopt;
  }
}

Answer get_number_format(Control& c, Attr attr, int& value) {
  switch (attr) {
    case Attr::kCtrlMode: value = c.mode; return kOk;
    case Attr::kDataType:
      if (c.kind != CtrlKind::kNumeric) return fail(kInvalidAttribute);
      value = c.data_type;
      return kOk;
    case Attr::kPrecision: value = c.precision; return kOk;
    default: return std::nullopt;
  }
}

// --- Colours ----------------------------------------------------------------------

// The control's field that holds a colour attribute; null for other
// attributes.
int* colour_field(Control& c, Attr attr) {
  // The text background and the back colour share one field.
  switch (attr) {
    case Attr::kTextColor: return &c.text_color;
    case Attr::kTextBgColor:
    case Attr::kBackColor: return &c.back_color;
    case Attr::kFrameColor: return &c.frame_color;
    case Attr::kFillColor: return &c.fill_color;
    case Attr::kOnColor: return &c.on_color;
    case Attr::kOffColor: return &c.off_color;
    default: return nullptr;
  }
}

Answer set_colour(Control& c, Attr attr, int value) {
  int* field = colour_field(c, attr);
  if (field == nullptr) return std::nullopt;
  *field = value;
  // An LED or a switch shows its on and off colours with its value.
  if (attr == Attr::kOnColor || attr == Attr::kOffColor) {
    // On and off colours are repainted through show_number (an LED's set_state or a switch). Every
    // other colour rebuilds the style sheet from all colour fields.
    show_number(c);
  } else {
    apply_style(c);
  }
  return kOk;
}

Answer get_colour(Control& c, Attr attr, int& value) {
  const int* field = colour_field(c, attr);
  if (field == nullptr) return std::nullopt;
  // A colour is read back as stored, including a negative "unset" value.
  value = *field;
  return kOk;
}

// --- Text and fonts ---------------------------------------------------------------

QFont font_of(Control& c) { return c.widget ? c.widget->font() : QApplication::font(); }

// A text message is re-fitted to the new font (size_text acts only while size_to_text is on).
void set_font(Control& c, const QFont& f) {
  if (c.widget) c.widget->setFont(f);
  if (c.kind == CtrlKind::kTextMsg) size_text(c);
}

Answer set_text_style(Control& c, Attr attr, int value) {
  switch (attr) {
    case Attr::kTextPointSize: {
      // Panels give their text sizes in screen pixels: captions were sized
      // for them, and typographic points would outgrow their boxes.
      QFont f = font_of(c);
      // The pixel size is at least 1, so 0 or a negative size becomes 1.
      f.setPixelSize(std::max(1, value));
      set_font(c, f);
      return kOk;
    }
    case Attr::kTextBold: {
      QFont f = font_of(c);
      f.setBold(value != 0);
      set_font(c, f);
      return kOk;
    }
    case Attr::kTextJustify:
      // The justification is stored first, then applied by apply_justify according to the widget's
      // type.
      c.justify = value;
      apply_justify(c);
      return kOk;
    case Attr::kSizeToText:
      // The order matters: the flag is set first, then mark_box fixes or frees the box, then
      // size_text fits the text when the flag is on.
      c.size_to_text = value != 0;
      mark_box(c);
      size_text(c);
      return kOk;
    default: return std::nullopt;
  }
}

Answer get_text_style(Control& c, Attr attr, int& value) {
  switch (attr) {
    // QFontInfo reports the pixel size of the font actually matched, which can differ from the
    // size requested.
    case Attr::kTextPointSize: value = QFontInfo(font_of(c)).pixelSize(); return kOk;
    case Attr::kTextBold: value = font_of(c).bold() ? 1 : 0; return kOk;
    case Attr::kTextJustify: value = c.justify; return kOk;
    case Attr::kSizeToText: value = c.size_to_text ? 1 : 0; return kOk;
    default: return std::nullopt;
  }
}

Answer set_text_style(Control& c, Attr attr, std::string_view value) {
  if (attr != Attr::kTextFont) return std::nullopt;
  QFont f = font_of(c);
  // Both platform font names map to the application font's family; any other name is used as a
  // family name.
  const bool platform_font = value == kDialogFont || value == kDefaultFont;
  f.setFamily(platform_font ? QApplication::font().family() : qs(value));
  set_font(c, f);
  return kOk;
}

Answer get_text_style(Control& c, Attr attr, std::string& value) {
  if (attr != Attr::kTextFont) return std::nullopt;
  // The family is read back from the widget's font, or from the application font when there is no
  // widget.
  value = ss(font_of(c).family());
  return kOk;
}

// --- Entry fields -----------------------------------------------------------------

Answer set_entry(Control& c, Attr attr, int value) {
  QWidget* w = c.widget;
  switch (attr) {
    case Attr::kMaxEntryLength:
      if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        // Only a line edit has a maximum entry length; a negative value becomes 0.
        edit->setMaxLength(std::max(0, value));
        return kOk;
      }
      return fail(kInvalidAttribute);
    case Attr::kPasswordMode:
      if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        edit->setEchoMode(value != 0 ? QLineEdit::Password : QLineEdit::Normal);
        return kOk;
      }
      // A numeric box masks its digits through its own set_masked.
      if (auto* box = dynamic_cast<NumericBox*>(w)) {
        box->set_masked(value != 0);
        return kOk;
      }
      return fail(kInvalidAttribute);
    default: return std::nullopt;
  }
}

Answer get_entry(Control& c, Attr attr, int& value) {
  QWidget* w = c.widget;
  switch (attr) {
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
    default: return std::nullopt;
  }
}

// --- Buttons and switches ---------------------------------------------------------

Answer set_button_text(Control& c, Attr attr, std::string_view value) {
  switch (attr) {
    case Attr::kOnText:
    case Attr::kOffText:
      // On and off texts belong only to a binary switch. show_number then shows whichever one
      // matches the current value.
      if (c.kind != CtrlKind::kBinarySwitch) return fail(kInvalidAttribute);
      (attr == Attr::kOnText ? c.on_text : c.off_text) = std::string(value);
      show_number(c);
      return kOk;
    case Attr::kShortcutKey:
      if (auto* b = qobject_cast<QAbstractButton*>(c.widget)) {
        // Any button widget accepts a shortcut, given as key-sequence text.
        b->setShortcut(QKeySequence(qs(value)));
        return kOk;
      }
      return fail(kInvalidAttribute);
    default: return std::nullopt;
  }
}

Answer get_button_text(Control& c, Attr attr, std::string& value) {
  switch (attr) {
    // On and off texts are read back as stored, whatever the control's kind.
    case Attr::kOnText: value = c.on_text; return kOk;
    case Attr::kOffText: value = c.off_text; return kOk;
    case Attr::kShortcutKey:
      if (auto* b = qobject_cast<QAbstractButton*>(c.widget)) {
        value = ss(b->shortcut().toString());
        return kOk;
      }
      return fail(kInvalidAttribute);
    default: return std::nullopt;
  }
}

// --- A slide's digital display ----------------------------------------------------

int show_digital_display(Control& c, bool on) {
  // Only a slide has a digital display. It is created the first time the display is turned on and
  // then kept.
  if (c.kind != CtrlKind::kSlide) return fail(kInvalidAttribute);
  QWidget* w = c.widget;
  if (on && !c.digital) {
    // The display is parented to the slide's parent, not the slide, so it sits beside the slide: 4
    // px to the right, bottom-aligned, 60×20. For example, a slide at (10, 20) sized 20×120 gets
    // its display at (34, 120).
    auto* dig = new NumericBox(w->parentWidget());
    dig->setReadOnly(true);
    dig->setButtonSymbols(QAbstractSpinBox::NoButtons);
    // The ±1e300 range lets the display show any value a control can hold.
    dig->setRange(-1e300, 1e300);
    dig->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // These properties tag the display with its panel and control, as make_ctrl does for the
    // control's own widgets.
    dig->setProperty("orb_panel", c.panel);
    dig->setProperty("orb_ctrl", c.number);
    dig->setGeometry(w->x() + w->width() + 4, w->y() + w->height() - 20, 60, 20);
    dig->show();
    c.digital = dig;
    // The new display is filled with the current value at once.
    show_number(c);
  }
  // The display shows only while it is turned on and the slide is visible. Turning it off hides it
  // but keeps the widget.
  if (c.digital) c.digital->setVisible(on && w->isVisibleTo(w->parentWidget()));
  return kOk;
}

Answer set_digital_display(Control& c, Attr attr, int value) {
  switch (attr) {
    case Attr::kDigitalDisplayVisible: return show_digital_display(c, value != 0);
    case Attr::kDigDispTop:
    case Attr::kDigDispLeft:
    case Attr::kDigDispWidth:
    case Attr::kDigDispHeight: {
      // Position and size need a display that has already been created.
      if (!c.digital) return fail(kInvalidAttribute, "no digital display");
      QRect g = c.digital->geometry();
      // Only the chosen edge or size changes. moveTop and moveLeft keep the rectangle's size.
      if (attr == Attr::kDigDispTop) g.moveTop(value);
      if (attr == Attr::kDigDispLeft) g.moveLeft(value);
      if (attr == Attr::kDigDispWidth) g.setWidth(value);
      if (attr == Attr::kDigDispHeight) g.setHeight(value);
      c.digital->setGeometry(g);
      return kOk;
    }
    default: return std::nullopt;
  }
}

Answer get_digital_display(Control& c, Attr attr, int& value) {
  // Only visibility can be read here. The display's position and size return nullopt and end up as
  // kInvalidAttribute.
  if (attr != Attr::kDigitalDisplayVisible) return std::nullopt;
  value = c.digital && c.digital->isVisibleTo(c.digital->parentWidget());
  return kOk;
}

// --- Timers -----------------------------------------------------------------------

Answer set_timer(Control& c, Attr attr, double value) {
  if (attr != Attr::kInterval) return std::nullopt;
  if (c.kind != CtrlKind::kTimer) return fail(kInvalidAttribute);
  // The negated test rejects zero, negative values and NaN.
  if (!(value > 0)) return fail(kInvalidValue, "timer interval");
  c.interval = value;
  // A new interval restarts the countdown from now, and timers_changed is told of the change.
  c.next_due = sys::clock_now() + value;
  timers_changed();
  return kOk;
}

Answer set_timer(Control& c, Attr attr, int value) {
  switch (attr) {
    case Attr::kEnabled:
      if (c.kind != CtrlKind::kTimer) return fail(kInvalidAttribute);
      // Only a real change acts. Enabling restarts the countdown, while enabling a timer that is
      // already enabled leaves its due time alone.
      if ((value != 0) != c.enabled) {
        c.enabled = value != 0;
        if (c.enabled) c.next_due = sys::clock_now() + c.interval;
        timers_changed();
      }
      return kOk;
    // A whole-number interval takes the double path above.
    case Attr::kInterval: return set_timer(c, attr, static_cast<double>(value));
    default: return std::nullopt;
  }
}

Answer get_timer(Control& c, Attr attr, int& value) {
  if (attr != Attr::kEnabled) return std::nullopt;
  // Enabled and interval are timer attributes, so any other kind gets kInvalidAttribute.
  if (c.kind != CtrlKind::kTimer) return fail(kInvalidAttribute);
  value = c.enabled ? 1 : 0;
  return kOk;
}

Answer get_timer(Control& c, Attr attr, double& value) {
  if (attr != Attr::kInterval) return std::nullopt;
  if (c.kind != CtrlKind::kTimer) return fail(kInvalidAttribute);
  value = c.interval;
  return kOk;
}

// --- Graphs -----------------------------------------------------------------------

// The graph module answers for its attributes.
bool graph_number_attr(Attr attr) {
  // These attributes are recognised here by attribute first, so on a non-graph control they end
  // the search with kInvalidAttribute instead of falling through.
  switch (attr) {
    case Attr::kXAutoscale:
    case Attr::kYAutoscale:
    case Attr::kPlotBgColor:
    case Attr::kGridColor:
    case Attr::kRefreshGraph: return true;
    default: return false;
  }
}

bool graph_text_attr(Attr attr) { return attr == Attr::kXName || attr == Attr::kYName; }

Answer set_graph(Control& c, Attr attr, int value) {
  if (!graph_number_attr(attr)) return std::nullopt;
  // For graph controls, the graph module's graph_set_attr gives the result.
  return c.kind == CtrlKind::kGraph ? graph_set_attr(c, attr, value) : fail(kInvalidAttribute);
}

Answer get_graph(Control& c, Attr attr, int& value) {
  if (!graph_number_attr(attr)) return std::nullopt;
  return c.kind == CtrlKind::kGraph ? graph_get_attr(c, attr, value) : fail(kInvalidAttribute);
}

Answer set_graph(Control& c, Attr attr, std::string_view value) {
  if (!graph_text_attr(attr)) return std::nullopt;
  return c.kind == CtrlKind::kGraph ? graph_set_attr(c, attr, value) : fail(kInvalidAttribute);
}

Answer get_graph(Control& c, Attr attr, std::string& value) {
  if (!graph_text_attr(attr)) return std::nullopt;
  return c.kind == CtrlKind::kGraph ? graph_get_attr(c, attr, value) : fail(kInvalidAttribute);
}

// --- Dispatch ---------------------------------------------------------------------

template <typename Value>
using Setter = Answer (*)(Control&, Attr, Value);
template <typename Value>
using Getter = Answer (*)(Control&, Attr, Value&);

// first_answer asks these groups in this order. The first one whose switch knows the attribute
// gives the result, and an error from that group ends the search as well.
constexpr Setter<int> kIntSetters[] = {set_geometry, set_caption, set_number_format,   set_colour, set_text_style,
                                       set_entry,    set_timer,   set_digital_display, set_graph};
constexpr Getter<int> kIntGetters[] = {get_geometry, get_caption, get_number_format,   get_colour, get_text_style,
                                       get_entry,    get_timer,   get_digital_display, get_graph};
// Only ranges and the timer interval take doubles natively; set_attr(double) rounds other
// attributes to int.
constexpr Setter<double> kDoubleSetters[] = {set_range, set_timer};
constexpr Getter<double> kDoubleGetters[] = {get_range, get_timer};
// set_caption and set_text_style here select their string_view overloads through the array's type.
constexpr Setter<std::string_view> kTextSetters[] = {set_caption, set_text_style, set_button_text, set_graph};
constexpr Getter<std::string> kTextGetters[] = {get_caption, get_text_style, get_button_text, get_graph};

// The answer of the first group that knows the attribute.
template <typename Group, std::size_t n, typename Value>
Answer first_answer(const Group (&groups)[n], Control& c, Attr attr, Value& value) {
  // An Answer holding any int, even an error code, is engaged and returned. Only nullopt moves on
  // to the next group.
  for (const Group group : groups) {
    if (Answer answer = group(c, attr, value)) return answer;
  }
  return std::nullopt;
}

// The same, where no group knowing it is an error.
template <typename Group, std::size_t n, typename Value>
int ask_groups(const Group (&groups)[n], Control& c, Attr attr, Value& value) {
  const Answer answer = first_answer(groups, c, attr, value);
  // When no group knows the attribute, the result is kInvalidAttribute.
  return answer ? *answer : fail(kInvalidAttribute);
}

}  // namespace

int set_attr(int panel, int control, Attr attr, int value) {
  int err = kOk;
  Control* c = ctrl_or_error(panel, control, err);
  return c == nullptr ? err : ask_groups(kIntSetters, *c, attr, value);
}

int set_attr(int panel, int control, Attr attr, double value) {
  int err = kOk;
  Control* c = ctrl_or_error(panel, control, err);
  if (c == nullptr) return err;
  if (const Answer answer = first_answer(kDoubleSetters, *c, attr, value)) return *answer;
  // Any other attribute takes a whole number.
  const double whole = std::round(value);
  // The negated comparison also rejects NaN, which fails both tests.
  if (!(whole >= std::numeric_limits<int>::min() && whole <= std::numeric_limits<int>::max())) {
    return fail(kInvalidValue, "no int holds " + format_number(value, 6));
  }
  const int whole_value = static_cast<int>(whole);
  return ask_groups(kIntSetters, *c, attr, whole_value);
}

int set_attr(int panel, int control, Attr attr, std::string_view value) {
  int err = kOk;
  Control* c = ctrl_or_error(panel, control, err);
  return c == nullptr ? err : ask_groups(kTextSetters, *c, attr, value);
}

int get_attr(int panel, int control, Attr attr, int& value) {
  int err = kOk;
  Control* c = ctrl_or_error(panel, control, err);
  return c == nullptr ? err : ask_groups(kIntGetters, *c, attr, value);
}

int get_attr(int panel, int control, Attr attr, double& value) {
  int err = kOk;
  Control* c = ctrl_or_error(panel, control, err);
  if (c == nullptr) return err;
  // Double attributes are answered directly. Any other attribute is read as an int and widened,
  // and value is left untouched on error.
  if (const Answer answer = first_answer(kDoubleGetters, *c, attr, value)) return *answer;
  int v = 0;
  const int rc = ask_groups(kIntGetters, *c, attr, v);
  if (rc == kOk) value = v;
  return rc;
}

int get_attr(int panel, int control, Attr attr, std::string& value) {
  int err = kOk;
  Control* c = ctrl_or_error(panel, control, err);
  return c == nullptr ? err : ask_groups(kTextGetters, *c, attr, value);
}

int set_active_ctrl(int panel, int control) {
  int err = kOk;
  Control* c = ctrl_or_error(panel, control, err);
  if (c == nullptr) return err;
  // A timer has no widget and cannot take focus.
  if (c->widget == nullptr) return fail(kInvalidAttribute);
  c->widget->setFocus(Qt::OtherFocusReason);
  return kOk;
}

int reset_timer(int panel, int control) {
  int err = kOk;
  Control* c = ctrl_or_error(panel, control, err);
  if (c == nullptr) return err;
  if (c->kind != CtrlKind::kTimer) return fail(kInvalidAttribute);
  // The countdown restarts from now whether or not the timer is enabled.
  c->next_due = sys::clock_now() + c->interval;
  timers_changed();
  return kOk;
}

}  // namespace plat::ui
