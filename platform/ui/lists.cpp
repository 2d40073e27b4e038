// Items of rings and list boxes: a label and a value each.
#include <QComboBox>
#include <QListWidget>
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "platform/ui/controls_internal.h"
#include "platform/ui/internal.h"

namespace plat::ui {

namespace detail {

namespace {

// qobject_cast gives null when the widget is not of that class, so each helper tries both casts
// and a control whose widget is neither a combo box nor a list widget falls through every branch.
QComboBox* ring_of(Control& c) { return qobject_cast<QComboBox*>(c.widget); }
QListWidget* list_of(Control& c) { return qobject_cast<QListWidget*>(c.widget); }

// The -1 for a control that is neither kind is what list_or_error tests to reject it; a ring or
// list with no items gives 0.
int item_count(Control& c) {
  if (auto* r = ring_of(c)) return r->count();
  if (auto* l = list_of(c)) return l->count();
  return -1;
}

// The index is not checked here; callers pass one that item_or_error has checked or one that a
// search over 0..count-1 has found.
void select_index(Control& c, int i) {
  if (auto* r = ring_of(c)) r->setCurrentIndex(i);
  if (auto* l = list_of(c)) l->setCurrentRow(i);
}

// Text wins: when either side is a string both are compared as strings, else as doubles. Example:
// an item holding int 3 and a wanted 3.0 are equal as 3.0 == 3.0, and an item "3" matches a wanted
// int 3 as "3" == "3".
bool same_value(const QVariant& item, const QVariant& wanted) {
  if (item.typeId() == QMetaType::QString || wanted.typeId() == QMetaType::QString) {
    return item.toString() == wanted.toString();
  }
  return item.toDouble() == wanted.toDouble();
}

// A ring or list box and its number of items; sets the error otherwise.
Control* list_or_error(int panel, int control, int& n, int& err) {
  Control* c = ctrl_or_error(panel, control, err);
  if (c == nullptr) return nullptr;
  // n is written even for a control that is not a list (as -1) before the error is set.
  n = item_count(*c);
  if (n >= 0) return c;
  err = fail(kInvalidAttribute, "not a list control");
  return nullptr;
}

// The same for an existing item of it.
Control* item_or_error(int panel, int control, int index, int& err) {
  int n = 0;
  Control* c = list_or_error(panel, control, n, err);
  // Valid indices are 0..n-1, so an empty list refuses every index; when list_or_error failed, c
  // is already null and err already set.
  if (c != nullptr && (index < 0 || index >= n)) {
    err = fail(kInvalidIndex);
    return nullptr;
  }
  return c;
}

// Valid positions are -1..n, where both -1 and n append. Example: with 3 items, index 3 inserts at
// 3 and index 4 fails with kInvalidIndex.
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
    // The value goes under Qt::UserRole, the role value_at reads back.
    item->setData(Qt::UserRole, value);
    l->insertItem(at, item);
    // A list box with items but no current row is put on its first row, so get_ctrl_index reads a
    // row rather than -1 after items are added.
    if (l->currentRow() < 0) l->setCurrentRow(0);
  }
  return kOk;
}

}  // namespace

// The index is not checked: the list branch dereferences item(i), so callers keep 0 <= i < count.
QVariant value_at(Control& c, int i) {
  if (auto* r = ring_of(c)) return r->itemData(i);
  if (auto* l = list_of(c)) return l->item(i)->data(Qt::UserRole);
  return {};
}

// -1 means no item is current, or the control is neither kind.
int current_index(Control& c) {
  if (auto* r = ring_of(c)) return r->currentIndex();
  if (auto* l = list_of(c)) return l->currentRow();
  return -1;
}

// The first item whose value matches is selected, so with duplicate values the earliest wins.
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

}  // namespace detail

using namespace detail;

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
  // A negative count means to the end, and an overlong count is cut at n. Example: n 5, index 3,
  // count 10 gives last 5, removing items 4 then 3; index equal to n removes nothing and still
  // returns kOk.
  const int last = count < 0 ? n : std::min(n, index + count);
  // Removing from the back leaves the indices still to be removed unchanged.
  for (int i = last - 1; i >= index; --i) {
    if (auto* r = ring_of(*c)) r->removeItem(i);
    // takeItem hands the item to the caller, who must delete it.
    if (auto* l = list_of(*c)) delete l->takeItem(i);
  }
  return kOk;
}

// Index 0 equals n on an empty list, which passes the range check, so clearing an empty list
// succeeds.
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
  // The index can be -1 when nothing is selected; this still returns kOk.
  index = current_index(*c);
  return kOk;
}

int set_ctrl_index(int panel, int control, int index) {
  int err = kOk;
  // Only an existing item can be chosen, so -1 cannot be used to clear the selection.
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

// Any value not stored as a double (an int or a text) goes through QVariant::toInt, which gives 0
// for text that is no number.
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
  // The negated form also rejects NaN, which fails both comparisons. Example: 2.5 rounds to 3 and
  // is returned; 3e9 lies beyond int and fails.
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
    // The int is matched through same_value, so value 7 finds an item holding 7, 7.0 or the text
    // "7"; the first match wins.
    if (same_value(value_at(*c, i), QVariant(value))) {
      index = i;
      return kOk;
    }
  }
  // When no item holds the value, index is left as it was.
  return fail(kInvalidValue);
}

}  // namespace plat::ui
