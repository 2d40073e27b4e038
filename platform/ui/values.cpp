// Values of controls: set and read as numbers, whole numbers or text.
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "platform/ui/controls_internal.h"
#include "platform/ui/internal.h"

namespace plat::ui {

using namespace detail;

// Each kind keeps its value its own way. A numeric stores the number converted by to_type for its
// data type. A slide stores it unchanged, but only if within_doubles accepts it. An LED, check box
// or switch stores 1 or 0. A ring or list box selects the item whose value matches. The three text
// kinds receive the number formatted with format_number(value, 6) and go through the string
// overload.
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
      // Clearing no_value undoes a clear_ctrl_val, so show_number draws the number again instead
      // of an empty field.
      c->no_value = false;
      show_number(*c);
      return kOk;
    case CtrlKind::kLed:
    case CtrlKind::kCheckBox:
    case CtrlKind::kBinarySwitch:
      // Any nonzero input, including a negative number or NaN (NaN != 0.0 is true), stores 1.0;
      // both 0.0 and -0.0 store 0.0.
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

// A ring or list box is matched on an int QVariant, not a double. Text kinds get std::to_string,
// so 7 shows as "7" rather than going through format_number. Every other kind falls back to the
// double overload.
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

// Same dispatch as the int overload, with an unsigned QVariant and text; the kinds are disjoint,
// so testing the text kinds first changes nothing.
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
        // Text set by the program is marked unmodified, so only the user's later typing sets the
        // line edit's modified flag.
        edit->setModified(false);
      }
      return kOk;
    case CtrlKind::kTextMsg:
      // label_text is what get_ctrl_val returns for a text message, so it is kept beside the
      // label's own text.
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
      // Kinds without text parse the trimmed string: " 12.5 " sets 12.5, while "abc" or "" returns
      // kInvalidValue and leaves the control as it was.
      const double v = qs(value).trimmed().toDouble(&ok);
      if (!ok) return fail(kInvalidValue, "not a number: " + std::string(value));
      return set_ctrl_val(panel, control, v);
    }
  }
}

int clear_ctrl_val(int panel, int control) {
  int err = kOk;
  Control* c = ctrl_or_error(panel, control, err);
  if (c == nullptr) return err;
  if (c->kind != CtrlKind::kNumeric && c->kind != CtrlKind::kSlide) {
    return fail(kInvalidAttribute, "only a numeric or a slide shows no value");
  }
  // Only the flag changes; number_value is kept, so number_of still returns the last number while
  // the field shows nothing.
  c->no_value = true;
  show_number(*c);
  return kOk;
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
      // A negative index means no item is selected, and that is reported as kEmpty.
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
      // Text kinds are read through the string getter and then parsed, so " 3 " gives 3 and "x"
      // gives kInvalidValue.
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
  // The caller's variable is written only on success and keeps its old content on any error.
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
  // An integer numeric widens the range to [INT32_MIN, UINT32_MAX], so one stored pattern can be
  // read as either an int or an unsigned.
  if (c->kind == CtrlKind::kNumeric && is_integer(c->data_type)) {
    lo = std::numeric_limits<std::int32_t>::min();
    hi = std::numeric_limits<std::uint32_t>::max();
  }
  // Truncation is toward zero: -2.7 becomes -2 and 2.7 becomes 2.
  v = std::trunc(v);
  // The negated test also rejects NaN, because every comparison with NaN is false.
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
  // For an integer numeric holding 4294967295, whole_of returns it, the uint32 cast keeps all 32
  // bits, and the int conversion gives -1, as a C int would.
  if (rc == kOk) value = static_cast<int>(static_cast<std::uint32_t>(v));
  return rc;
}

int get_ctrl_val(int panel, int control, unsigned& value) {
  std::int64_t v = 0;
  const int rc = whole_of(panel, control, 0, std::numeric_limits<unsigned>::max(), v);
  // For an integer numeric holding -1, the uint32 cast wraps it to 4294967295. For any other kind,
  // a negative value fails the range check in whole_of.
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
      // Numerics, slides, LEDs and the like are formatted with no decimals when their data type is
      // an integer, otherwise with the control's precision.
      if (rc == kOk) value = format_number(v, is_integer(c->data_type) ? 0 : c->precision);
      return rc;
    }
  }
}

}  // namespace plat::ui
