// Clicks and values of controls: what a handler sees of a click, values
// typed, set and read in every form, list items and tables.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QEvent>
#include <QString>
#include <QTableWidget>
#include <QWidget>
#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "platform/ui/internal.h"
#include "platform/ui/ui.h"
#include "tests/support/ui_driver.h"
#include "tests/ui/ui_core_fixture.h"

namespace {

using namespace plat::ui;
using namespace orbtest::ui_core;
namespace drv = orbtest::ui;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// --- Clicks and values -------------------------------------------------------------

TEST_F(UiCore, RingSeesTheLeftClickBeforeItsValueChanges) {
  const int p = shown_panel();
  const int ring = control(p, CtrlKind::kRing);
  // Index -1 appends, so the ring holds Item 0, Item 1 and Item 2 with values 10, 20 and 30.
  // Setting 10 selects the first one before the pick.
  for (int i = 0; i < 3; ++i) ASSERT_EQ(insert_list_item(p, ring, -1, "Item " + std::to_string(i), 10 * (i + 1)), kOk);
  ASSERT_EQ(set_ctrl_val(p, ring, 10), kOk);

  // Picking index 2 gives two events, in this order: the left click still carries the old value
  // 10, and only the commit carries 30, the value of Item 2.
  EXPECT_TRUE(drv::pick_ring_item(p, ring, 2));
  EXPECT_THAT(g_seen, ElementsAre(Seen {p, ring, kLeftClick, 10}, Seen {p, ring, kCommit, 30}));
  EXPECT_EQ(drv::text_of(p, ring), "Item 2");
}

TEST_F(UiCore, IndicatorNumericGetsTheClickButKeepsItsValue) {
  const int p = shown_panel();
  const int numeric = control(p, CtrlKind::kNumeric);
  ASSERT_EQ(set_attr(p, numeric, Attr::kCtrlMode, kIndicator), kOk);
  ASSERT_EQ(set_ctrl_val(p, numeric, 5), kOk);

  // The click reaches the handler with value 5. The typed 9 brings no commit, so only the click is
  // recorded and the value read back stays 5.
  EXPECT_TRUE(drv::click(p, numeric));
  drv::type(p, numeric, "9");
  EXPECT_THAT(g_seen, ElementsAre(Seen {p, numeric, kLeftClick, 5}));
  int value = 0;
  EXPECT_EQ(get_ctrl_val(p, numeric, value), kOk);
  EXPECT_EQ(value, 5);
}

// A numeric whose reading has not been made shows nothing, not 0, until a
// value is set; only a numeric can.
TEST_F(UiCore, ANumericShowsNoValueUntilOneIsSet) {
  const int p = shown_panel();
  const int numeric = control(p, CtrlKind::kNumeric);
  ASSERT_EQ(set_attr(p, numeric, Attr::kDataType, static_cast<int>(kFloat)), kOk);
  ASSERT_EQ(set_attr(p, numeric, Attr::kCtrlMode, kIndicator), kOk);
  // Clearing a float indicator empties its text without setting a value.
  ASSERT_EQ(clear_ctrl_val(p, numeric), kOk);
  EXPECT_EQ(drv::text_of(p, numeric), "");
  // Another setting of the field does not bring a value back.
  ASSERT_EQ(set_attr(p, numeric, Attr::kPrecision, 3), kOk);
  EXPECT_EQ(drv::text_of(p, numeric), "");
  // With a precision of 3, setting 0.0 shows "0.000", so a cleared field differs from one that
  // holds zero.
  ASSERT_EQ(set_ctrl_val(p, numeric, 0.0), kOk);
  EXPECT_EQ(drv::text_of(p, numeric), "0.000");
  ASSERT_EQ(set_ctrl_val(p, numeric, 230.125), kOk);
  // A clear hides the text, but the last value stays: the read after it still gives 230.125.
  ASSERT_EQ(clear_ctrl_val(p, numeric), kOk);
  EXPECT_EQ(drv::text_of(p, numeric), "");
  double kept = 0;
  EXPECT_EQ(get_ctrl_val(p, numeric, kept), kOk);
  EXPECT_EQ(kept, 230.125);
  // A string field cannot be cleared and refuses with kInvalidAttribute.
  EXPECT_EQ(clear_ctrl_val(p, control(p, CtrlKind::kString)), kInvalidAttribute);
}

// Paints of a widget and the widgets inside it.
class PaintCount : public QObject {
 public:
  // Filters the widget and the children it has at construction; a child added later is not
  // counted.
  explicit PaintCount(QWidget* w) {
    w->installEventFilter(this);
    for (QWidget* child : w->findChildren<QWidget*>()) child->installEventFilter(this);
  }
  int paints = 0;

 protected:
  // Returning false lets every event, paints included, go on to the widget, so counting does not
  // change what is drawn.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

// A value set again as it shows already leaves the field unpainted: a
// polling screen sets its fields on every tick, changed or not.
TEST_F(UiCore, AValueThatShowsAlreadyIsNotPaintedAgain) {
  const int p = shown_panel();
  const int numeric = control(p, CtrlKind::kNumeric);
  ASSERT_EQ(set_attr(p, numeric, Attr::kDataType, static_cast<int>(kFloat)), kOk);
  ASSERT_EQ(set_ctrl_val(p, numeric, 230.1), kOk);
  // Handles pending events first, so the paint from the first set is not counted by the first
  // case.
  process_system_events();
  QWidget* w = drv::widget_of(p, numeric);
  ASSERT_NE(w, nullptr);
  const struct {
    double value;
    bool painted;
  } cases[] = {{230.1, false}, {230.104, false}, {230.2, true}, {230.2, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    // A fresh counter for each case counts only the paints that this case's set causes.
    PaintCount count(w);
    ASSERT_EQ(set_ctrl_val(p, numeric, c.value), kOk);
    process_system_events();
    EXPECT_EQ(count.paints > 0, c.painted);
  }
  EXPECT_EQ(drv::text_of(p, numeric), "230.20");
}

TEST_F(UiCore, DoubleClickFollowsTheFirstClick) {
  const int p = shown_panel();
  // The double click must report a left click first, then the double click, and nothing else.
  const int numeric = control(p, CtrlKind::kNumeric, 30, 40);
  EXPECT_TRUE(drv::double_click(p, numeric));
  EXPECT_EQ(events_of(numeric), (std::vector<int> {kLeftClick, kLeftDoubleClick}));
}

struct NumericCase {
  const char* name;
  DataType type;
  double min;  // NaN: no range
  double max;
  std::string typed;
  double expected;
};
// Names each instance in test output by its case name instead of a dump of its bytes.
void PrintTo(const NumericCase& c, std::ostream* os) { *os << c.name; }

class UiCoreNumeric : public UiCore, public ::testing::WithParamInterface<NumericCase> {};

TEST_P(UiCoreNumeric, TypedValueIsCommittedOnEnterWithinTheRange) {
  const NumericCase& tc = GetParam();
  const int p = shown_panel();
  const int numeric = control(p, CtrlKind::kNumeric);
  ASSERT_EQ(set_attr(p, numeric, Attr::kDataType, tc.type), kOk);
  if (!std::isnan(tc.min)) {
    ASSERT_EQ(set_attr(p, numeric, Attr::kMinValue, tc.min), kOk);
    ASSERT_EQ(set_attr(p, numeric, Attr::kMaxValue, tc.max), kOk);
  }
  // Starting at 1.0 lets the Unchanged case type the value the field already holds and still
  // expect a commit.
  ASSERT_EQ(set_ctrl_val(p, numeric, 1.0), kOk);

  EXPECT_TRUE(drv::type(p, numeric, tc.typed));
  // Typing and Enter give exactly one commit, with no click before it.
  EXPECT_EQ(events_of(numeric), (std::vector<int> {kCommit}));
  double value = 0;
  EXPECT_EQ(get_ctrl_val(p, numeric, value), kOk);
  EXPECT_DOUBLE_EQ(value, tc.expected);
  // The field shows what the program reads.
  EXPECT_DOUBLE_EQ(QString::fromStdString(drv::text_of(p, numeric)).toDouble(), tc.expected);
}

// Traced: "150" is clamped to the maximum 100 and "3" to the minimum 10. An integer field turns
// "7.8" into 7, dropping the fraction rather than rounding to 8.
INSTANTIATE_TEST_SUITE_P(Values, UiCoreNumeric,
                         ::testing::Values(NumericCase {"InRange", kDouble, 0, 100, "42.5", 42.5},
                                           NumericCase {"AboveMaximum", kDouble, 0, 100, "150", 100},
                                           NumericCase {"BelowMinimum", kInt, 10, 20, "3", 10},
                                           NumericCase {"Unchanged", kDouble, NAN, NAN, "1", 1},
                                           NumericCase {"IntegerDropsTheFraction", kInt, NAN, NAN, "7.8", 7}),
                         [](const auto& tp) { return std::string(tp.param.name); });

// A masked field shows dots, not digits: what is typed is still the value
// committed, never the value it held before.
TEST_F(UiCore, MaskedNumericCommitsTheTypedDigits) {
  const int p = shown_panel();
  const int numeric = control(p, CtrlKind::kNumeric);
  ASSERT_EQ(set_attr(p, numeric, Attr::kDataType, kInt), kOk);
  ASSERT_EQ(set_attr(p, numeric, Attr::kMaxValue, 9999), kOk);
  ASSERT_EQ(set_attr(p, numeric, Attr::kPasswordMode, 1), kOk);
  ASSERT_EQ(set_ctrl_val(p, numeric, 12), kOk);

  EXPECT_TRUE(drv::type(p, numeric, "4321"));
  // The only event is the commit, and it carries 4321, not the 12 that was set before the typing.
  EXPECT_THAT(g_seen, ElementsAre(Seen {p, numeric, kCommit, 4321}));
  int value = 0;
  EXPECT_EQ(get_ctrl_val(p, numeric, value), kOk);
  EXPECT_EQ(value, 4321);
}

TEST_F(UiCore, EnterInAnUntouchedNumericCommitsItsValue) {
  const int p = shown_panel();
  const int numeric = control(p, CtrlKind::kNumeric);
  ASSERT_EQ(set_ctrl_val(p, numeric, 12), kOk);
  // Committing without typing sends the value already set, 12.
  EXPECT_TRUE(drv::commit(p, numeric));
  EXPECT_THAT(g_seen, ElementsAre(Seen {p, numeric, kCommit, 12}));
}

TEST_F(UiCore, RingRefusesAValueNoItemHolds) {
  const int p = shown_panel();
  const int ring = control(p, CtrlKind::kRing);
  ASSERT_EQ(insert_list_item(p, ring, -1, "Low", 1), kOk);
  ASSERT_EQ(insert_list_item(p, ring, -1, "High", 2), kOk);
  ASSERT_EQ(set_ctrl_val(p, ring, 2), kOk);

  // 3 is no item's value, and the label "High" is not taken in place of a value. Both are refused,
  // and value 2 and text "High" stay as they were.
  EXPECT_EQ(set_ctrl_val(p, ring, 3), kInvalidValue);
  EXPECT_EQ(set_ctrl_val(p, ring, "High"), kInvalidValue);
  int value = 0;
  EXPECT_EQ(get_ctrl_val(p, ring, value), kOk);
  EXPECT_EQ(value, 2);
  EXPECT_EQ(drv::text_of(p, ring), "High");
}

TEST_F(UiCore, EmptyRingLeavesTheDestinationAlone) {
  const int p = shown_panel();
  const int ring = control(p, CtrlKind::kRing);
  int i = 1234;
  double d = 12.5;
  std::string s = "before";
  // An empty ring returns kEmpty for every destination type and writes to none of them, as the
  // preset values show.
  EXPECT_EQ(get_ctrl_val(p, ring, i), kEmpty);
  EXPECT_EQ(get_ctrl_val(p, ring, d), kEmpty);
  EXPECT_EQ(get_ctrl_val(p, ring, s), kEmpty);
  EXPECT_EQ(i, 1234);
  EXPECT_EQ(d, 12.5);
  EXPECT_EQ(s, "before");
}

TEST_F(UiCore, TextReadAsAnIntegerRefusesWhatTheTypeCannotHold) {
  const int p = shown_panel();
  const int field = control(p, CtrlKind::kString);
  constexpr int kNo = kInvalidValue;
  const struct {
    const char* text;
    int int_rc;
    int as_int;
    int unsigned_rc;
    unsigned as_unsigned;
  } cases[] = {
      {"12", kOk, 12, kOk, 12u},
      {"  7 ", kOk, 7, kOk, 7u},
      {"12.9", kOk, 12, kOk, 12u},
      {"-3", kOk, -3, kNo, 0},
      {"2147483647", kOk, INT_MAX, kOk, 2147483647u},
      {"2147483648", kNo, 0, kOk, 2147483648u},
      {"-2147483648", kOk, INT_MIN, kNo, 0},
      {"-2147483649", kNo, 0, kNo, 0},
      {"4294967295", kNo, 0, kOk, 4294967295u},
      {"4294967296", kNo, 0, kNo, 0},
      {"1e300", kNo, 0, kNo, 0},
      {"-1e300", kNo, 0, kNo, 0},
      {"nan", kNo, 0, kNo, 0},
      {"inf", kNo, 0, kNo, 0},
      {"-inf", kNo, 0, kNo, 0},
      {"seven", kNo, 0, kNo, 0},
  };
  // Each text is read both as int and as unsigned. Spaces around digits are allowed and "12.9" is
  // cut to 12. A minus sign fails as unsigned, 2147483648 and 4294967295 fit only an unsigned, and
  // 4294967296 fits neither. Huge, NaN, infinite or wordy text fails both.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    ASSERT_EQ(set_ctrl_val(p, field, c.text), kOk);
    // Preset to 99, so a read that writes nothing on an error shows up.
    int i = 99;
    unsigned u = 99;
    EXPECT_EQ(get_ctrl_val(p, field, i), c.int_rc);
    EXPECT_EQ(i, c.int_rc == kOk ? c.as_int : 99);  // untouched on an error
    EXPECT_EQ(get_ctrl_val(p, field, u), c.unsigned_rc);
    EXPECT_EQ(u, c.unsigned_rc == kOk ? c.as_unsigned : 99u);
  }
  // After a refused read, the error detail names the number in the form "1e+300".
  ASSERT_EQ(set_ctrl_val(p, field, "1e300"), kOk);
  int i = 0;
  get_ctrl_val(p, field, i);
  EXPECT_THAT(last_error_detail(), ::testing::HasSubstr("1e+300"));
}

TEST_F(UiCore, NumbersAndItemsReadAsIntegersFitOrFail) {
  const int p = shown_panel();
  // An integer numeric keeps its 32 bits when read as the other sign.
  const int uint_box = control(p, CtrlKind::kNumeric);
  ASSERT_EQ(set_attr(p, uint_box, Attr::kDataType, kUInt), kOk);
  // 4000000000 read as an int keeps its bits: 4000000000 - 4294967296 = -294967296.
  ASSERT_EQ(set_ctrl_val(p, uint_box, 4000000000u), kOk);
  int i = 0;
  EXPECT_EQ(get_ctrl_val(p, uint_box, i), kOk);
  EXPECT_EQ(i, -294967296);
  const int int_box = control(p, CtrlKind::kNumeric);
  ASSERT_EQ(set_attr(p, int_box, Attr::kDataType, kInt), kOk);
  ASSERT_EQ(set_ctrl_val(p, int_box, -1), kOk);
  unsigned u = 0;
  EXPECT_EQ(get_ctrl_val(p, int_box, u), kOk);
  // Likewise, -1 read as an unsigned gives 4294967295.
  EXPECT_EQ(u, 4294967295u);

  // A double does not.
  const int double_box = control(p, CtrlKind::kNumeric);
  // This numeric keeps its default type. 1e300 cannot fit an int and -1.0 cannot fit an unsigned,
  // so both reads are refused and the destinations keep 5.
  ASSERT_EQ(set_ctrl_val(p, double_box, 1e300), kOk);
  i = 5;
  EXPECT_EQ(get_ctrl_val(p, double_box, i), kInvalidValue);
  EXPECT_EQ(i, 5);
  ASSERT_EQ(set_ctrl_val(p, double_box, -1.0), kOk);
  u = 5;
  EXPECT_EQ(get_ctrl_val(p, double_box, u), kInvalidValue);
  EXPECT_EQ(u, 5u);

  // Item values: the selected one, and by index (rounded as before).
  const int ring = control(p, CtrlKind::kRing);
  ASSERT_EQ(insert_list_item(p, ring, -1, "huge", 1e300), kOk);
  ASSERT_EQ(insert_list_item(p, ring, -1, "half", 2.5), kOk);
  // The selected item holds 1e300, so the plain read fails, as does the read of index 0; i keeps
  // 5.
  EXPECT_EQ(get_ctrl_val(p, ring, i), kInvalidValue);
  EXPECT_EQ(get_value_from_index(p, ring, 0, i), kInvalidValue);
  EXPECT_EQ(i, 5);
  // Index 1 holds 2.5, which reads as 3: item values are rounded, while text such as "12.9" above
  // is cut to 12.
  EXPECT_EQ(get_value_from_index(p, ring, 1, i), kOk);
  EXPECT_EQ(i, 3);
}

TEST_F(UiCore, DoublesThatNoIntOrBarHoldsAreRefused) {
  const int p = shown_panel();
  const int led = control(p, CtrlKind::kLed);
  // The width is an integer attribute, so huge, NaN and infinite doubles are refused.
  for (const double v : {1e300, -1e300, double {NAN}, double {INFINITY}}) {
    EXPECT_EQ(set_attr(p, led, Attr::kWidth, v), kInvalidValue) << v;
  }
  // A double that fits is rounded: 30.6 is stored as 31.
  EXPECT_EQ(set_attr(p, led, Attr::kWidth, 30.6), kOk);
  int width = 0;
  EXPECT_EQ(get_attr(p, led, Attr::kWidth, width), kOk);
  EXPECT_EQ(width, 31);

  // A slide's bar divides by its span: its value and range stay finite.
  const int slide = control(p, CtrlKind::kSlide);
  ASSERT_EQ(set_ctrl_val(p, slide, 4.0), kOk);
  // Each value is refused as the slide's value and as its minimum, and its negation is refused as
  // the maximum. So -1e308 and 1e308 are refused too, though finite.
  for (const double v : {double {NAN}, double {INFINITY}, -1e308}) {
    EXPECT_EQ(set_ctrl_val(p, slide, v), kInvalidValue) << v;
    EXPECT_EQ(set_attr(p, slide, Attr::kMinValue, v), kInvalidValue) << v;
    EXPECT_EQ(set_attr(p, slide, Attr::kMaxValue, -v), kInvalidValue) << v;
  }
  // After all the refusals, the value is still 4.0 and the maximum is still 10.0.
  double value = 0;
  EXPECT_EQ(get_ctrl_val(p, slide, value), kOk);
  EXPECT_EQ(value, 4.0);
  EXPECT_EQ(get_attr(p, slide, Attr::kMaxValue, value), kOk);
  EXPECT_EQ(value, 10.0);
}

TEST_F(UiCore, TableRowsAndColumnsGoInAndOutInOneStepWithinTheLimits) {
  const int p = shown_panel();
  const int table = control(p, CtrlKind::kTable);
  // Reaches the table's widget through the internal lookup, so the model's signals can be watched.
  auto* widget = qobject_cast<QTableWidget*>(detail::find_ctrl(p, table)->widget);
  ASSERT_NE(widget, nullptr);
  std::vector<std::string> steps;
  // Builds a slot that records each signal as its name and the first-last range it covers.
  auto note = [&steps](const char* what) {
    return [&steps, what](const QModelIndex&, int first, int last) {
      steps.push_back(std::string(what) + " " + std::to_string(first) + "-" + std::to_string(last));
    };
  };
  QAbstractItemModel* model = widget->model();
  // One signal per call shows that each insert or delete happens as a single range, not row by
  // row.
  QObject::connect(model, &QAbstractItemModel::rowsInserted, note("rows in"));
  QObject::connect(model, &QAbstractItemModel::rowsRemoved, note("rows out"));
  QObject::connect(model, &QAbstractItemModel::columnsInserted, note("columns in"));
  QObject::connect(model, &QAbstractItemModel::columnsRemoved, note("columns out"));

  ASSERT_EQ(insert_table_columns(p, table, -1, 2), kOk);
  ASSERT_EQ(insert_table_rows(p, table, -1, 3), kOk);
  // This cell starts at row 1, column 1. 500 rows inserted at 1 move it to row 501, and 3 columns
  // at 0 move it to column 4. Deleting rows 2-101 brings it to row 401, and deleting columns 0-1
  // brings it to column 2, where it is read below.
  ASSERT_EQ(set_table_cell(p, table, 1, 1, "moved"), kOk);
  ASSERT_EQ(insert_table_rows(p, table, 1, 500), kOk);
  ASSERT_EQ(insert_table_columns(p, table, 0, 3), kOk);
  ASSERT_EQ(delete_table_rows(p, table, 2, 100), kOk);
  ASSERT_EQ(delete_table_columns(p, table, 0, 2), kOk);
  EXPECT_THAT(steps, ElementsAre("columns in 0-1", "rows in 0-2", "rows in 1-500", "columns in 0-2", "rows out 2-101",
                                 "columns out 0-1"));
  std::string text;
  EXPECT_EQ(get_table_cell(p, table, 401, 2, text), kOk);
  EXPECT_EQ(text, "moved");
  // Rows: 3 + 500 - 100 = 403. Columns: 2 + 3 - 2 = 3.
  ASSERT_EQ(widget->rowCount(), 403);
  ASSERT_EQ(widget->columnCount(), 3);

  // A count from outside is held to the limits, and a refused one inserts
  // nothing; up to a limit is fine.
  steps.clear();
  // Checks the refusal and that the error detail names the limit that was passed: rows, columns or
  // cells.
  auto refused = [&](int rc, const char* named) {
    EXPECT_EQ(rc, kInvalidValue) << named;
    EXPECT_THAT(last_error_detail(), ::testing::HasSubstr(named));
  };
  // One row past the limit is refused, and so is INT_MAX; neither inserts anything, so no signal
  // fires.
  refused(insert_table_rows(p, table, -1, kMaxTableRows - 403 + 1), " rows");
  refused(insert_table_rows(p, table, 0, INT_MAX), " rows");
  refused(insert_table_columns(p, table, -1, kMaxTableColumns - 3 + 1), " columns");
  EXPECT_THAT(steps, IsEmpty());
  // Filling up to the row limit itself is accepted.
  ASSERT_EQ(insert_table_rows(p, table, -1, kMaxTableRows - 403), kOk);
  // The most columns whose cells fit the cell limit with every row filled; integer division rounds
  // down.
  const int columns = kMaxTableCells / kMaxTableRows;
  // One column more would pass the cell limit, so the refusal names cells, not columns.
  refused(insert_table_columns(p, table, -1, columns - 3 + 1), " cells");
  ASSERT_EQ(insert_table_columns(p, table, -1, columns - 3), kOk);
  EXPECT_EQ(widget->rowCount(), kMaxTableRows);
  EXPECT_EQ(widget->columnCount(), columns);
}

}  // namespace
