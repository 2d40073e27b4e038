/*
 * Tests loading panels from JSON panel files. The fixture shows that each control kind is built
 * under its number with the attributes, values, items and pictures the file gives, and that
 * handlers named in the file bind to names registered beforehand. Each failure, and each file one
 * past a limit, must return its code and a detail naming the file, panel, control and key at
 * fault, while leaving no panel behind. next_handle() brackets a load to check that last point:
 * probe panels made before and after give the range of handles the load could have used. Other
 * tests cover names found in any letter case, refusal of FIFOs and the example in the docs.
 */
#include "platform/ui/panel_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QTest>
#include <QWidget>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "platform/sys.h"
#include "platform/ui/internal.h"
#include "platform/ui/menu.h"
#include "platform/ui/ui.h"
#include "tests/support/bounded_call.h"
#include "tests/support/temp_dir.h"
#include "tests/support/ui_driver.h"

namespace {

using namespace plat::ui;
namespace drv = orbtest::ui;
using ::testing::AllOf;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

const std::string kKindsFile = std::string(ORB_SOURCE_DIR) + "/tests/fixtures/panel_kinds.json";

using CtrlCall = std::tuple<int, int, int>;  // panel, control, event
using PanelCall = std::tuple<int, int>;      // panel, event
// Cleared in SetUp; record_ctrl and record_panel append to them in call order.
std::vector<CtrlCall> g_ctrl_calls;
std::vector<PanelCall> g_panel_calls;

// Returns 0, which call_ctrl_callback passes back to the test; the data and the two trailing ints
// are ignored.
int record_ctrl(int panel, int control, int event, void*, int, int) {
  g_ctrl_calls.emplace_back(panel, control, event);
  return 0;
}

int record_panel(int panel, int event, void*, int, int) {
  g_panel_calls.emplace_back(panel, event);
  return 0;
}

class PanelFile : public ::testing::Test {
 protected:
  // The names panel_kinds.json binds must be registered before any load, or the load fails with
  // kHandlerNotFound.
  void SetUp() override {
    g_ctrl_calls.clear();
    g_panel_calls.clear();
    register_ctrl_callback("kinds_button", record_ctrl);
    register_ctrl_callback("kinds_tick", record_ctrl);
    register_panel_callback("kinds_panel", record_panel);
  }
  void TearDown() override {
    // Only panels handed to keep() are discarded here; children go with their parents and a test
    // may already have discarded a panel, hence the check.
    for (int p : panels_) {
      if (panel_exists(p)) discard_panel(p);
    }
  }
  int keep(int panel) {
    // Error codes pass through unchanged and untracked, so keep() can wrap a call whose result is
    // compared with an error code.
    if (panel > 0) panels_.push_back(panel);
    return panel;
  }
  // The handle the next panel will get; a load's panels lie between two of these.
  static int next_handle() {
    // Handles are given out in rising order, so the probe's number plus one is the next free
    // handle. For example, a probe that gets 40 gives before = 41; a load that builds 41 to 43 and
    // fails, then a probe that gets 44, gives after = 45, and the loops check 41 to 44.
    const int probe = new_panel(0, "probe", 0, 0, 10, 10);
    discard_panel(probe);
    return probe + 1;
  }

  std::vector<int> panels_;
};

class PanelFileKinds : public PanelFile {
 protected:
  void SetUp() override {
    PanelFile::SetUp();
    // Kept, so TearDown discards it; an ASSERT failure here skips the test body.
    panel_ = keep(load_panel(0, kKindsFile, 1));
    ASSERT_GT(panel_, 0) << last_error_detail();
  }
  int panel_ = 0;
};

TEST_F(PanelFileKinds, BuildsEveryKindUnderItsNumber) {
  const std::vector<std::pair<int, CtrlKind>> kinds = {
      {2, CtrlKind::kNumeric},       {3, CtrlKind::kNumeric},       {4, CtrlKind::kString},   {5, CtrlKind::kTextMsg},
      {6, CtrlKind::kCommandButton}, {7, CtrlKind::kLed},           {8, CtrlKind::kRing},     {9, CtrlKind::kListBox},
      {10, CtrlKind::kCheckBox},     {11, CtrlKind::kBinarySwitch}, {12, CtrlKind::kSlide},   {13, CtrlKind::kPicture},
      {14, CtrlKind::kDecoration},   {15, CtrlKind::kTable},        {16, CtrlKind::kTextBox}, {17, CtrlKind::kTimer},
      {18, CtrlKind::kGraph}};
  // Controls 2 to 18 hold one kind each.
  for (const auto& [number, kind] : kinds) {
    const detail::Control* c = detail::find_ctrl(panel_, number);
    ASSERT_NE(c, nullptr) << "control " << number;
    EXPECT_EQ(c->kind, kind) << "control " << number;
  }
  // Nothing beyond the listed numbers is built.
  EXPECT_FALSE(ctrl_exists(panel_, 19));
}

TEST_F(PanelFileKinds, ControlAttributesReadBackAsTheFileSaysThem) {
  struct IntCase {
    int control;
    Attr attr;
    int expected;
  };
  // Three tables, one per value type, because get_attr has an int, a double and a string form.
  // Colours read back as 0xRRGGBB integers.
  const IntCase ints[] = {
      {2, Attr::kTop, 30},
      {2, Attr::kLeft, 10},
      {2, Attr::kWidth, 90},
      {2, Attr::kHeight, 24},
      {2, Attr::kLabelTop, 5},
      {2, Attr::kLabelLeft, 7},
      {2, Attr::kDataType, kShort},
      {2, Attr::kTextJustify, kCentreJustified},
      {2, Attr::kTextColor, 0x102030},
      {3, Attr::kDataType, kDouble},
      {3, Attr::kPrecision, 3},
      {3, Attr::kCtrlMode, kIndicator},
      {4, Attr::kMaxEntryLength, 12},
      {4, Attr::kPasswordMode, 1},
      {4, Attr::kTextPointSize, 14},
      {4, Attr::kTextBold, 1},
      {5, Attr::kBackColor, 0xFFFF00},
      {6, Attr::kWidth, 90},
      {6, Attr::kHeight, 28},
      {7, Attr::kOnColor, 0x00FF00},
      {7, Attr::kOffColor, 0x003300},
      {7, Attr::kCtrlMode, kIndicator},
      {10, Attr::kDimmed, 1},
      {12, Attr::kFillColor, 0x0000FF},
      {12, Attr::kFrameColor, 0x404040},
      {12, Attr::kPrecision, 1},
      {12, Attr::kDigitalDisplayVisible, 1},
      {14, Attr::kFrameColor, 0x808080},
      {14, Attr::kWidth, 200},
      {16, Attr::kCtrlMode, kIndicator},
      {17, Attr::kEnabled, 0},
      {18, Attr::kPlotBgColor, 0x000000},
      {18, Attr::kXAutoscale, 0},
      {18, Attr::kYAutoscale, 1},
      {18, Attr::kRefreshGraph, 0},
  };
  for (const auto& c : ints) {
    // An impossible start value, so a call that writes nothing cannot pass.
    int value = -12345;
    EXPECT_EQ(get_attr(panel_, c.control, c.attr, value), kOk) << "control " << c.control;
    EXPECT_EQ(value, c.expected) << "control " << c.control << ", attribute " << static_cast<int>(c.attr);
  }

  struct DoubleCase {
    int control;
    Attr attr;
    double expected;
  };
  const DoubleCase doubles[] = {{2, Attr::kMinValue, -2000}, {2, Attr::kMaxValue, 2000}, {2, Attr::kIncrement, 5},
                                {12, Attr::kMinValue, 0},    {12, Attr::kMaxValue, 50},  {17, Attr::kInterval, 0.25}};
  for (const auto& c : doubles) {
    double value = -1;
    EXPECT_EQ(get_attr(panel_, c.control, c.attr, value), kOk) << "control " << c.control;
    EXPECT_DOUBLE_EQ(value, c.expected) << "control " << c.control << ", attribute " << static_cast<int>(c.attr);
  }

  struct TextCase {
    int control;
    Attr attr;
    std::string expected;
  };
  // Label texts keep their & marker; the shortcut reads back as key text.
  const TextCase texts[] = {{2, Attr::kConstantName, "KINDS_COUNT"},
                            {2, Attr::kLabelText, "Count"},
                            {6, Attr::kLabelText, "&Go"},
                            {6, Attr::kShortcutKey, "Ctrl+G"},
                            {11, Attr::kOnText, "Yes"},
                            {11, Attr::kOffText, "No"},
                            {18, Attr::kXName, "Time"},
                            {18, Attr::kYName, "Volts"}};
  for (const auto& c : texts) {
    std::string value;
    EXPECT_EQ(get_attr(panel_, c.control, c.attr, value), kOk) << "control " << c.control;
    EXPECT_EQ(value, c.expected) << "control " << c.control;
  }
}

TEST_F(PanelFileKinds, ValuesItemsCellsAndPictureAreThere) {
  int count = 0;
  EXPECT_EQ(get_ctrl_val(panel_, 2, count), kOk);
  EXPECT_EQ(count, 1234);  // an int16 holds no fraction
  // These read back as doubles: numeric 3, led 7, ring 8 (its selected item's value 20), check box
  // 10, switch 11 and slide 12.
  const std::vector<std::pair<int, double>> numbers = {{3, 2.5}, {7, 1}, {8, 20}, {10, 1}, {11, 1}, {12, 25}};
  for (const auto& [control, expected] : numbers) {
    double value = -1;
    EXPECT_EQ(get_ctrl_val(panel_, control, value), kOk) << "control " << control;
    EXPECT_DOUBLE_EQ(value, expected) << "control " << control;
  }
  const std::vector<std::pair<int, std::string>> texts = {
      {4, "hello"}, {5, "Status: idle"}, {9, "b"}, {16, "line one\nline two"}};
  for (const auto& [control, expected] : texts) {
    std::string value;
    EXPECT_EQ(get_ctrl_val(panel_, control, value), kOk) << "control " << control;
    EXPECT_EQ(value, expected) << "control " << control;
  }

  // Items in file order, with labels and values of their own types.
  int n = 0;
  // Items come back in file order, each with its label and its own int value.
  ASSERT_EQ(get_num_list_items(panel_, 8, n), kOk);
  ASSERT_EQ(n, 3);
  std::vector<std::pair<std::string, int>> ring;
  for (int i = 0; i < n; ++i) {
    std::string label;
    int value = 0;
    get_label_from_index(panel_, 8, i, label);
    get_value_from_index(panel_, 8, i, value);
    ring.emplace_back(label, value);
  }
  EXPECT_THAT(ring, ElementsAre(std::pair {"Ten", 10}, std::pair {"Twenty", 20}, std::pair {"Thirty", 30}));
  ASSERT_EQ(get_num_list_items(panel_, 9, n), kOk);
  EXPECT_EQ(n, 3);
  // Besides its text "b", the list box's value reads as a double: after index 2 is picked it is
  // 0.5.
  ASSERT_EQ(set_ctrl_index(panel_, 9, 2), kOk);
  double half = 0;
  EXPECT_EQ(get_ctrl_val(panel_, 9, half), kOk);
  EXPECT_DOUBLE_EQ(half, 0.5);

  // The table has the rows and columns asked for, the cells filled in.
  std::vector<std::string> cells;
  // The table is 3 rows by 2 columns; the file fills four cells and the rest read as empty.
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 2; ++c) {
      std::string text;
      EXPECT_EQ(get_table_cell(panel_, 15, r, c, text), kOk);
      cells.push_back(text);
    }
  }
  EXPECT_THAT(cells, ElementsAre("a", "b", "c", "d", "", ""));
  std::string beyond;
  // Row 3 is one past the last row.
  EXPECT_EQ(get_table_cell(panel_, 15, 3, 0, beyond), kInvalidIndex);

  // The picture control's widget is a QLabel, and the file's image is loaded into its pixmap.
  const auto* picture = qobject_cast<QLabel*>(detail::find_ctrl(panel_, 13)->widget);
  ASSERT_NE(picture, nullptr);
  EXPECT_FALSE(picture->pixmap().isNull());
}

TEST_F(PanelFileKinds, PanelAttributesReadBack) {
  std::string text;
  EXPECT_EQ(get_panel_attr(panel_, Attr::kTitle, text), kOk);
  EXPECT_EQ(text, "Every kind");
  EXPECT_EQ(get_panel_attr(panel_, Attr::kConstantName, text), kOk);
  EXPECT_EQ(text, "KINDS");
  const std::vector<std::pair<Attr, int>> ints = {{Attr::kWidth, 720},
                                                  {Attr::kHeight, 520},
                                                  {Attr::kTop, 40},
                                                  {Attr::kLeft, 60},
                                                  {Attr::kBackColor, 0xC0C0C0},
                                                  {Attr::kCanMinimize, 0},
                                                  {Attr::kCanMaximize, 0},
                                                  {Attr::kCloseItemVisible, 1},
                                                  {Attr::kCloseCtrl, 6},
                                                  {Attr::kScaleContentsOnResize, 1}};
  for (const auto& [attr, expected] : ints) {
    int value = -1;
    EXPECT_EQ(get_panel_attr(panel_, attr, value), kOk);
    EXPECT_EQ(value, expected) << "attribute " << static_cast<int>(attr);
  }
  // The kinds panel has no menu bar, which reads as 0.
  EXPECT_EQ(get_panel_menu_bar(panel_), 0);
}

TEST_F(PanelFileKinds, HandlersBoundByNameRun) {
  // Shown first, so the simulated mouse click reaches a visible button.
  ASSERT_EQ(display_panel(panel_), kOk);
  QWidget* button = detail::find_ctrl(panel_, 6)->widget;
  QTest::mouseClick(button, Qt::LeftButton);
  // Contains rather than ElementsAre: the click may bring other events than the commit.
  EXPECT_THAT(g_ctrl_calls, Contains(CtrlCall {panel_, 6, kCommit}));

  // The close box reaches the panel callback, then commits the close control.
  g_ctrl_calls.clear();
  // Control 6 is the panel's close control (kCloseCtrl above), so the close box yields the panel's
  // kClose and then the button's commit.
  detail::close_box(panel_);
  EXPECT_THAT(g_panel_calls, ElementsAre(PanelCall {panel_, kClose}));
  EXPECT_THAT(g_ctrl_calls, ElementsAre(CtrlCall {panel_, 6, kCommit}));

  g_ctrl_calls.clear();
  // Control 17 is a disabled timer, so its tick is dispatched by hand instead of waited for.
  detail::dispatch_ctrl(panel_, 17, kTimerTick);
  EXPECT_THAT(g_ctrl_calls, ElementsAre(CtrlCall {panel_, 17, kTimerTick}));
}

TEST_F(PanelFile, ChildPanelLoadsInsideItsParent) {
  const int parent = keep(load_panel(0, kKindsFile, 1));
  ASSERT_GT(parent, 0) << last_error_detail();
  // Panel 2 of the kinds file, loaded under the parent; not kept, because it goes with its parent.
  const int child = load_panel(parent, kKindsFile, 2);
  ASSERT_GT(child, 0) << last_error_detail();

  const detail::Panel* rec = detail::find_panel(child);
  EXPECT_EQ(rec->parent, parent);
  // A window of its own that belongs to its parent's window.
  EXPECT_EQ(rec->widget->parentWidget(), detail::find_panel(parent)->widget.data());
  EXPECT_TRUE(rec->widget->isWindow());
  int value = 0;
  EXPECT_EQ(get_panel_attr(child, Attr::kTop, value), kOk);
  // Top and colour are panel 2's own, as its file gives them.
  EXPECT_EQ(value, 460);
  EXPECT_EQ(get_panel_attr(child, Attr::kBackColor, value), kOk);
  EXPECT_EQ(value, 0xFFFFE0);
  EXPECT_EQ(get_ctrl_val(child, 2, value), kOk);
  EXPECT_EQ(value, 7);

  // Discarding the parent takes the child with it.
  ASSERT_EQ(discard_panel(parent), kOk);
  EXPECT_FALSE(panel_exists(child));
}

struct ErrorCase {
  const char* name;
  // When null, no file is written, so the load finds nothing at the path.
  const char* json;  // null: the file does not exist
  int panel;
  int code;
  std::vector<std::string> detail;  // each named in last_error_detail()
};

TEST_F(PanelFile, FailuresReturnTheirCodeNameWhatIsMissingAndLeaveNothing) {
  const ErrorCase cases[] = {
      {"missing file", nullptr, 1, kFileError, {"case.json", "not found"}},
      {"syntax",
       "{\n  \"panels\": [\n    {\"number\": 1,, \"width\": 10}\n  ]\n}",
       1,
       kFileError,
       {"case.json", "line 3"}},
      {"structure", R"({"panels": {"number": 1}})", 1, kFileError, {"\"panels\" is not a list"}},
      {"no such panel",
       R"({"panels": [{"number": 1, "width": 10, "height": 10}]})",
       9,
       kPanelNotFound,
       {"case.json", "no panel 9"}},
      {"no such menu bar",
       R"({"panels": [{"number": 1, "width": 10, "height": 10, "menu_bar": 4}]})",
       1,
       kInvalidMenu,
       {"case.json", "panel 1", "no menu bar 4"}},
      {"unknown kind",
       R"({"panels": [{"number": 1, "width": 10, "height": 10,
           "controls": [{"number": 2, "kind": "numeric"}, {"number": 3, "kind": "knob"}]}]})",
       1,
       kInvalidControl,
       {"case.json", "panel 1, control 3", "\"knob\""}},
      {"unknown attribute",
       R"({"panels": [{"number": 1, "width": 10, "height": 10,
           "controls": [{"number": 2, "kind": "led", "colour": "#FF0000"}]}]})",
       1,
       kInvalidAttribute,
       {"panel 1, control 2 (led)", "\"colour\""}},
      {"attribute of another kind",
       R"({"panels": [{"number": 1, "width": 10, "height": 10,
           "controls": [{"number": 2, "kind": "led", "precision": 2}]}]})",
       1,
       kInvalidAttribute,
       {"control 2 (led)", "\"precision\" does not apply to a led"}},
      {"unknown panel key",
       R"({"panels": [{"number": 1, "width": 10, "height": 10, "colour": 1}]})",
       1,
       kInvalidAttribute,
       {"panel 1", "\"colour\""}},
      {"bad colour",
       R"({"panels": [{"number": 1, "width": 10, "height": 10,
           "controls": [{"number": 2, "kind": "led", "on_color": "green"}]}]})",
       1,
       kInvalidValue,
       {"control 2 (led)", "\"on_color\""}},
      {"ring value without item",
       R"({"panels": [{"number": 1, "width": 10, "height": 10,
           "controls": [{"number": 2, "kind": "ring", "items": [{"label": "A", "value": 1}], "value": 5}]}]})",
       1,
       kInvalidValue,
       {"control 2 (ring)", "\"value\"", "5"}},
      {"control callback",
       R"({"panels": [{"number": 1, "width": 10, "height": 10,
           "controls": [{"number": 2, "kind": "command_button", "callback": "no_such_button"}]}]})",
       1,
       kHandlerNotFound,
       {"case.json", "panel 1, control 2", "\"no_such_button\""}},
      {"panel callback",
       R"({"panels": [{"number": 1, "width": 10, "height": 10, "callback": "no_such_panel_cb",
           "controls": [{"number": 2, "kind": "timer", "callback": "kinds_tick"}]}]})",
       1,
       kHandlerNotFound,
       {"panel 1", "\"no_such_panel_cb\""}},
      {"menu callback",
       R"({"panels": [{"number": 1, "width": 10, "height": 10, "menu_bar": 1}],
           "menu_bars": [{"number": 1, "menus": [{"number": 2, "name": "File",
             "items": [{"number": 3, "name": "Exit", "callback": "no_such_menu_cb"}]}]}]})",
       1,
       kHandlerNotFound,
       {"panel 1, menu bar 1, menu 2, item 3", "\"no_such_menu_cb\""}},
      {"menu number twice",
       R"({"panels": [{"number": 1, "width": 10, "height": 10, "menu_bar": 1}],
           "menu_bars": [{"number": 1, "menus": [{"number": 2, "name": "File",
             "items": [{"number": 2, "name": "Exit"}]}]}]})",
       1,
       kInvalidMenu,
       {"panel 1, menu bar 1, menu 2, item 2", "number 2 is used twice"}},
      {"missing picture",
       R"({"panels": [{"number": 1, "width": 10, "height": 10,
           "controls": [{"number": 2, "kind": "picture", "picture": "nowhere.png"}]}]})",
       1,
       kFileError,
       {"control 2 (picture)", "\"nowhere.png\""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh directory per case, so a file left by one case cannot answer another.
    orbtest::TempDir dir;
    if (c.json != nullptr) orbtest::write_file(dir.file("case.json"), c.json);
    // Taken before the load, so the range up to after covers every handle the failed load could
    // have used.
    const int before = next_handle();
    EXPECT_EQ(load_panel(0, dir.file("case.json"), c.panel), c.code);
    const std::string detail = last_error_detail();
    for (const auto& part : c.detail) EXPECT_THAT(detail, HasSubstr(part));
    // Whatever the load had built is gone.
    const int after = next_handle();
    // Every handle in that range must be free again.
    for (int h = before; h < after; ++h) EXPECT_FALSE(panel_exists(h)) << "panel " << h;
  }
}

TEST_F(PanelFile, FailedChildLoadLeavesTheParentAsItWas) {
  orbtest::TempDir dir;
  orbtest::write_file(dir.file("child.json"),
                      R"({"panels": [{"number": 1, "width": 50, "height": 50,
                          "controls": [{"number": 2, "kind": "numeric"}, {"number": 3, "kind": "dial"}]}]})");
  const int parent = keep(new_panel(0, "parent", 0, 0, 100, 100));
  // The child file fails at its second control, and the parent is left with no child record.
  EXPECT_EQ(load_panel(parent, dir.file("child.json"), 1), kInvalidControl);
  EXPECT_TRUE(detail::find_panel(parent)->children.empty());
  // A parent handle that names no panel is refused as such.
  EXPECT_EQ(load_panel(9999, dir.file("child.json"), 1), kInvalidPanel);
}

TEST_F(PanelFile, UnregisteredNameNoLongerBinds) {
  orbtest::TempDir dir;
  orbtest::write_file(dir.file("p.json"),
                      R"({"panels": [{"number": 1, "width": 50, "height": 50,
                          "controls": [{"number": 2, "kind": "command_button", "callback": "passing"}]}]})");
  ASSERT_EQ(register_ctrl_callback("passing", record_ctrl), kOk);
  const int panel = keep(load_panel(0, dir.file("p.json"), 1));
  ASSERT_GT(panel, 0) << last_error_detail();
  // The call goes through the binding made at load time and returns record_ctrl's 0.
  EXPECT_EQ(call_ctrl_callback(panel, 2, kCommit), 0);
  EXPECT_THAT(g_ctrl_calls, ElementsAre(CtrlCall {panel, 2, kCommit}));

  // Registering nullptr removes the name, so a new load naming it fails.
  ASSERT_EQ(register_ctrl_callback("passing", nullptr), kOk);
  EXPECT_EQ(load_panel(0, dir.file("p.json"), 1), kHandlerNotFound);
  EXPECT_THAT(last_error_detail(), HasSubstr("\"passing\""));
  // An empty name cannot be registered.
  EXPECT_EQ(register_ctrl_callback("", record_ctrl), kInvalidValue);
}

// --- Limits --------------------------------------------------------------------------

using detail::kMaxFilePanels;
using detail::kMaxListItems;
using detail::kMaxMenuDepth;
using detail::kMaxMenuEntries;
using detail::kMaxPanelFileBytes;
using detail::kMaxPixelPosition;
using detail::kMaxPixelSize;
using detail::kMaxTextPixels;

std::string num(int n) { return std::to_string(n); }

// `n` entries made by `entry(i)` for i from 0, joined by commas.
std::string joined(int n, const std::function<std::string(int)>& entry) {
  // No separator before the first entry; n = 0 gives an empty string, and n = 2 with entry "x"
  // gives "x, x".
  std::string out;
  for (int i = 0; i < n; ++i) out += (i == 0 ? "" : ", ") + entry(i);
  return out;
}

// A file whose panel 1 has the given controls.
std::string with_controls(const std::string& controls) {
  return R"({"panels": [{"number": 1, "width": 400, "height": 300, "controls": [)" + controls + "]}]}";
}

// The one control is numbered 2; `keys` follows its number inside the same object.
std::string with_control(const std::string& keys) { return with_controls(R"({"number": 2, )" + keys + "}"); }

// A file whose panel 1 comes with menu bar 1, made of `menus`.
std::string with_menus(const std::string& menus) {
  return R"({"panels": [{"number": 1, "width": 400, "height": 300, "menu_bar": 1}],
             "menu_bars": [{"number": 1, "menus": [)" +
         menus + "]}]}";
}

// Menus in menus, `depth` of them, with one item in the innermost.
std::string nested_menus(int depth) {
  // Built from the inside out: the item numbered 100 sits in the innermost menu, and the menu at
  // depth d is numbered d + 1. For depth 2, menu 2 holds menu 3, which holds item 100, so one past
  // the depth limit the innermost menu is numbered kMaxMenuDepth + 2, as the detail expects.
  std::string json = R"({"number": 100, "name": "Item"})";
  for (int d = depth; d >= 1; --d) {
    std::string menu = R"({"number": )" + num(d + 1);
    menu.append(R"(, "name": "M", "items": [)").append(json).append("]}");
    json = std::move(menu);
  }
  return json;
}

struct LimitCase {
  const char* name;
  int limit;
  // Called with the limit and with one more.
  std::function<std::string(int n)> file;  // a file with n of what is limited
  int code;                                // past the limit
  std::vector<std::string> detail;         // named in last_error_detail() past it
};

TEST_F(PanelFile, FilesLoadAtEachLimitAndOneMoreIsRefusedWithItsName) {
  const LimitCase cases[] = {
      {"table rows",
       kMaxTableRows,
       [](int n) { return with_control(R"("kind": "table", "rows": )" + num(n) + R"(, "columns": 1)"); },
       kInvalidValue,
       {"panel 1, control 2 (table)", num(kMaxTableRows + 1) + " rows"}},
      {"table rows given as cells",
       kMaxTableRows,
       [](int n) {
         // One cell per row, so the row count comes from the cells list instead of a "rows" key.
         return with_control(R"("kind": "table", "cells": [)" + joined(n, [](int) { return R"(["x"])"; }) + "]");
       },
       kInvalidValue,
       {"control 2 (table)", num(kMaxTableRows + 1) + " rows"}},
      {"table columns",
       kMaxTableColumns,
       [](int n) { return with_control(R"("kind": "table", "rows": 1, "columns": )" + num(n)); },
       kInvalidValue,
       {"control 2 (table)", num(kMaxTableColumns + 1) + " columns"}},
      {"table cells",
       kMaxTableCells,
       [](int n) {
         // Rounds n up to whole rows of the widest allowed table: with 8 columns, n = 20 gives (20
         // + 7) / 8 = 3 rows, 24 cells.
         const int rows = (n + kMaxTableColumns - 1) / kMaxTableColumns;
         return with_control(R"("kind": "table", "rows": )" + num(rows) + R"(, "columns": )" + num(kMaxTableColumns));
       },
       kInvalidValue,
       {"control 2 (table)", " cells", "(" + num(kMaxTableCells) + ")"}},
      {"ring items",
       kMaxListItems,
       [](int n) {
         // Every item has the label "i" and its index as its value.
         return with_control(R"("kind": "ring", "items": [)" +
                             joined(n, [](int i) { return R"({"label": "i", "value": )" + num(i) + "}"; }) + "]");
       },
       kFileError,
       {"control 2 (ring)", num(kMaxListItems + 1) + " items"}},
      {"panels of a file",
       kMaxFilePanels,
       [](int n) {
         // Panels numbered from 1, so panel 1, the one loaded, is always present.
         return R"({"panels": [)" +
                joined(n, [](int i) { return R"({"number": )" + num(i + 1) + R"(, "width": 10, "height": 10})"; }) +
                "]}";
       },
       kFileError,
       {num(kMaxFilePanels + 1) + " panels"}},
      {"menu bars of a file",
       kMaxFilePanels,
       [](int n) {
         // Menu bars are counted against the same limit as panels; each is empty and panel 1 names
         // none of them.
         return R"({"panels": [{"number": 1, "width": 10, "height": 10}], "menu_bars": [)" +
                joined(n, [](int i) { return R"({"number": )" + num(i + 1) + R"(, "menus": []})"; }) + "]}";
       },
       kFileError,
       {num(kMaxFilePanels + 1) + " menu bars"}},
      {"entries of a menu bar",
       kMaxMenuEntries,
       [](int n) {
         // The menu itself counts as an entry, so n entries are menu 2 and n - 1 items numbered
         // from 3.
         return with_menus(R"({"number": 2, "name": "File", "items": [)" +
                           joined(n - 1, [](int i) { return R"({"number": )" + num(i + 3) + R"(, "name": "I"})"; }) +
                           "]}");
       },
       kFileError,
       {"panel 1, menu bar 1, menu 2", "(" + num(kMaxMenuEntries) + ")"}},
      {"menus in menus",
       kMaxMenuDepth,
       [](int n) { return with_menus(nested_menus(n)); },
       kFileError,
       {"menu " + num(kMaxMenuDepth + 2), "nested deeper", "(" + num(kMaxMenuDepth) + ")"}},
      {"panel width",
       kMaxPixelSize,
       [](int n) { return R"({"panels": [{"number": 1, "width": )" + num(n) + R"(, "height": 10}]})"; },
       kInvalidValue,
       {"panel 1", "\"width\" " + num(kMaxPixelSize + 1)}},
      {"control height",
       kMaxPixelSize,
       [](int n) { return with_control(R"("kind": "led", "height": )" + num(n)); },
       kInvalidValue,
       {"control 2 (led)", "\"height\" " + num(kMaxPixelSize + 1)}},
      {"control position",
       kMaxPixelPosition,
       [](int n) { return with_control(R"("kind": "led", "left": -)" + num(n)); },
       kInvalidValue,
       {"control 2 (led)", "\"left\" -" + num(kMaxPixelPosition + 1)}},
      {"text height",
       kMaxTextPixels,
       [](int n) { return with_control(R"("kind": "text_message", "label": "A", "text_point_size": )" + num(n)); },
       kInvalidValue,
       {"control 2 (text_message)", "\"text_point_size\" " + num(kMaxTextPixels + 1)}},
      {"file size",
       static_cast<int>(kMaxPanelFileBytes),
       [](int n) {
         std::string json = R"({"panels": [{"number": 1, "width": 10, "height": 10}]})";
         // Pads the JSON with spaces to exactly n bytes, so the file at the limit must still load;
         // n must not be less than the JSON's own length.
         return json + std::string(static_cast<std::size_t>(n) - json.size(), ' ');
       },
       kFileError,
       {"case.json", "larger than a panel file may be (" + num(kMaxPanelFileBytes) + " bytes)"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    orbtest::TempDir dir;
    // The at-limit load must succeed; it is discarded at once so it cannot be taken for a panel
    // left by the refused load.
    orbtest::write_file(dir.file("case.json"), c.file(c.limit));
    const int at_limit = load_panel(0, dir.file("case.json"), 1);
    EXPECT_GT(at_limit, 0) << last_error_detail();
    if (at_limit > 0) discard_panel(at_limit);

    // The same file rewritten one past the limit, then checked as in the failure test.
    orbtest::write_file(dir.file("case.json"), c.file(c.limit + 1));
    const int before = next_handle();
    EXPECT_EQ(load_panel(0, dir.file("case.json"), 1), c.code);
    const std::string detail = last_error_detail();
    for (const auto& part : c.detail) EXPECT_THAT(detail, HasSubstr(part));
    const int after = next_handle();
    for (int h = before; h < after; ++h) EXPECT_FALSE(panel_exists(h)) << "panel " << h;
  }
}

TEST_F(PanelFile, PanelAtTheControlLimitLoadsAndPaints) {
  // Slides with a label and a readout: three widgets each, all in view, as
  // many as a panel can give Qt's painter to recurse through.
  auto file = [](int n) {
    return with_controls(joined(n, [](int i) {
      // Each slide makes three widgets (slide, label, readout); top and left wrap at 150 and 320,
      // so every control lies inside the 400 by 300 panel and is shown.
      return R"({"number": )" + num(i + 2) + R"(, "kind": "slide", "label": "S", "top": )" + num(20 + i % 150) +
             R"(, "left": )" + num(i % 320) + R"(, "digital_display_visible": true})";
    }));
  };
  orbtest::TempDir dir;
  orbtest::write_file(dir.file("full.json"), file(kMaxControls));
  const int panel = keep(load_panel(0, dir.file("full.json"), 1));
  ASSERT_GT(panel, 0) << last_error_detail();
  ASSERT_EQ(display_panel(panel), kOk);
  QWidget* client = detail::find_panel(panel)->widget->client();
  int shown = 0;
  // Counts only direct children of the client area that are visible.
  for (const QWidget* w : client->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) shown += w->isVisible() ? 1 : 0;
  EXPECT_EQ(shown, 3 * kMaxControls);
  // Saving paints the whole panel, which must not fail at this count; the image is the size of the
  // window.
  ASSERT_TRUE(drv::save_png(panel, dir.file("full.png")));
  const QImage image(QString::fromStdString(dir.file("full.png")));
  EXPECT_EQ(image.size(), detail::find_panel(panel)->widget->window()->size());
  // The limit holds for controls made in code as well.
  EXPECT_EQ(new_ctrl(panel, CtrlKind::kDecoration, "", 0, 0), kInvalidControl);
  EXPECT_THAT(last_error_detail(), HasSubstr(num(kMaxControls) + " controls"));

  orbtest::write_file(dir.file("over.json"), file(kMaxControls + 1));
  const int before = next_handle();
  EXPECT_EQ(load_panel(0, dir.file("over.json"), 1), kFileError);
  EXPECT_THAT(last_error_detail(),
              AllOf(HasSubstr("over.json: panel 1"), HasSubstr(num(kMaxControls + 1) + " controls")));
  const int after = next_handle();
  for (int h = before; h < after; ++h) EXPECT_FALSE(panel_exists(h)) << "panel " << h;
}

// A file of the executable's directory, removed however the test ends.
class ExecutableDirFile {
 public:
  // The file sits beside the executable, where relative names are looked up.
  ExecutableDirFile(const std::string& name, const std::string& content)
      : path_(plat::sys::executable_dir() + "/" + name) {
    orbtest::write_file(path_, content);
  }
  // Removed on destruction, so the file goes even when an ASSERT ends the test early; copying is
  // deleted so only one object removes it.
  ~ExecutableDirFile() { std::filesystem::remove(path_); }
  ExecutableDirFile(const ExecutableDirFile&) = delete;
  ExecutableDirFile& operator=(const ExecutableDirFile&) = delete;

 private:
  std::string path_;
};

TEST_F(PanelFile, FindsRelativeNamesBesideTheProgramInAnyCase) {
  const std::string json = R"({"panels": [{"number": 1, "title": "Found", "width": 50, "height": 50}]})";
  // The process id keeps names of runs that share the executable's directory apart.
  const std::string stem = "PanelFileCase" + std::to_string(::getpid());
  const ExecutableDirFile file(stem + ".UIR", json);

  // Each spelling finds the one .UIR file, the "./" form included.
  for (const std::string& name : {stem + ".UIR", stem + ".uir", "./" + stem + ".Uir"}) {
    SCOPED_TRACE(name);
    const int panel = keep(load_panel(0, name, 1));
    ASSERT_GT(panel, 0) << last_error_detail();
    std::string title;
    get_panel_attr(panel, Attr::kTitle, title);
    EXPECT_EQ(title, "Found");
  }

  // Absolute names too; the picture beside the file is found in any case.
  orbtest::TempDir dir;
  std::filesystem::copy_file(std::string(ORB_SOURCE_DIR) + "/tests/fixtures/panel_picture.xpm", dir.file("LOGO.XPM"));
  orbtest::write_file(dir.file("Panels.Json"),
                      R"({"panels": [{"number": 1, "width": 50, "height": 50,
                          "controls": [{"number": 2, "kind": "picture", "picture": "logo.xpm"}]}]})");
  // Asked for as panels.json, the file is Panels.Json; its picture logo.xpm is LOGO.XPM.
  EXPECT_GT(keep(load_panel(0, dir.file("panels.json"), 1)), 0) << last_error_detail();
  EXPECT_EQ(load_panel(0, stem + ".uir.missing", 1), kFileError);
  // A relative name that is not found is reported with its full path beside the executable.
  EXPECT_THAT(last_error_detail(), HasSubstr(plat::sys::executable_dir() + "/" + stem + ".uir.missing"));
}

TEST_F(PanelFile, APanelFileOrPictureThatIsNoRegularFileIsRefusedAtOnce) {
  const std::string picture_panel = R"({"panels": [{"number": 1, "width": 50, "height": 50,
      "controls": [{"number": 2, "kind": "picture", "picture": "LOGO.PNG"}]}]})";
  struct Case {
    const char* name;
    const char* fifo;  // made in the test's directory
    std::function<int(const std::string& dir)> call;
  };
  // Each case puts a FIFO where a panel file or picture is expected, in the spelling the case
  // names.
  const std::vector<Case> cases = {
      {"the panel file", "case.json", [](const std::string& dir) { return load_panel(0, dir + "/case.json", 1); }},
      {"a picture of the file", "LOGO.PNG",
       [&](const std::string& dir) {
         orbtest::write_file(dir + "/case.json", picture_panel);
         return load_panel(0, dir + "/case.json", 1);
       }},
      // Found again without regard to case.
      {"a picture named in another case", "logo.png",
       [&](const std::string& dir) {
         orbtest::write_file(dir + "/case.json", picture_panel);
         return load_panel(0, dir + "/case.json", 1);
       }},
      {"a picture shown from code", "shown.png",
       [this](const std::string& dir) {
         const int panel = keep(new_panel(0, "", 0, 0, 50, 50));
         const int control = new_ctrl(panel, CtrlKind::kPicture, "", 0, 0);
         // The same refusal for a picture shown from code, outside any panel file.
         return display_image_file(panel, control, dir + "/shown.png");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    orbtest::TempDir dir;
    const std::string fifo = dir.file(c.fifo);
    // Opening a FIFO for reading waits for a writer, so the call goes through
    // call_here_unless_blocked and must end with kFileError.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(orbtest::call_here_unless_blocked(fifo, [&] { return keep(c.call(dir.path())); }), kFileError);
    EXPECT_THAT(last_error_detail(), HasSubstr(fifo));
    EXPECT_THAT(last_error_detail(), HasSubstr("not a regular file (a FIFO)"));
  }
}

int g_menu_calls = 0;
// Counts calls to any of the example's menu handlers.
void count_menu(int, int, void*, int) { ++g_menu_calls; }

TEST_F(PanelFile, DocumentedExampleLoads) {
  const std::string doc = orbtest::read_file(std::string(ORB_SOURCE_DIR) + "/docs/panel-files.md");
  // The first fenced JSON block of the document is the example; 8 is the length of "```json\n",
  // skipped both when searching for the closing fence and in substr.
  const auto start = doc.find("```json\n");
  ASSERT_NE(start, std::string::npos);
  const auto end = doc.find("\n```", start + 8);
  ASSERT_NE(end, std::string::npos);
  orbtest::TempDir dir;
  orbtest::write_file(dir.file("link.json"), doc.substr(start + 8, end - start - 8));
  // Every handler name the example binds is registered, or the load would fail with
  // kHandlerNotFound.
  for (const char* name : {"on_connect", "on_poll", "on_close"}) register_ctrl_callback(name, record_ctrl);
  register_panel_callback("on_main_panel", record_panel);
  for (const char* name : {"on_save", "on_exit", "on_view"}) register_menu_callback(name, count_menu);

  const int main_panel = keep(load_panel(0, dir.file("link.json"), 1));
  ASSERT_GT(main_panel, 0) << last_error_detail();
  // The example's panel 2, loaded as a child of panel 1.
  const int status = load_panel(main_panel, dir.file("link.json"), 2);
  ASSERT_GT(status, 0) << last_error_detail();
  int rate = 0;
  EXPECT_EQ(get_ctrl_val(main_panel, 2, rate), kOk);
  EXPECT_EQ(rate, 19200);
  std::string text;
  EXPECT_EQ(get_ctrl_val(status, 2, text), kOk);
  EXPECT_EQ(text, "Not connected");

  const int bar = get_panel_menu_bar(main_panel);
  ASSERT_GT(bar, 0);
  g_menu_calls = 0;
  EXPECT_EQ(activate_menu_item(bar, 4), kOk);
  // Item 7 is dimmed in the file, so it is refused until undimmed; the count of 2 shows the
  // refused call ran no handler.
  EXPECT_EQ(activate_menu_item(bar, 7), kInvalidMenu);  // dimmed in the file
  ASSERT_EQ(set_menu_bar_attr(bar, 7, MenuAttr::kDimmed, 0), kOk);
  EXPECT_EQ(activate_menu_item(bar, 7), kOk);
  EXPECT_EQ(g_menu_calls, 2);
}

}  // namespace
