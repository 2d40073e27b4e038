/*
 * Tests the menu-bar layer against a fixture file whose panel 1 comes with a bar of three menus
 * (File, View, Tools), items, a submenu and dimmed entries. SetUp loads and shows that panel
 * before each test. Every callback, whether the file binds it by the name "menu_record" or code
 * installs it, appends (bar, item, data, panel) to g_calls, so a test can compare the calls and
 * their order. Items are reached two ways: through activate_menu_item() as a program does, and by
 * triggering the QAction a user picks, found by its "orb_menu_item" property. TearDown takes down
 * popups before it discards panels.
 */
#include "platform/ui/menu.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include <string>
#include <tuple>
#include <vector>

#include "platform/ui/internal.h"
#include "platform/ui/panel_file.h"
#include "platform/ui/ui.h"

namespace {

using namespace plat::ui;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Built on ORB_SOURCE_DIR, so the fixture is found whatever directory the test runs from.
const std::string kMenuFile = std::string(ORB_SOURCE_DIR) + "/tests/fixtures/menu_bar.json";

using MenuCall = std::tuple<int, int, void*, int>;  // menu bar, item, data, panel
// Cleared in SetUp and appended to by every callback here, in call order, which is what the
// ElementsAre checks compare against.
std::vector<MenuCall> g_calls;

// Has the menu-callback shape: bar, item, the data given at install (nullptr for items the file
// binds), and the panel that owns the bar.
void record(int menu_bar, int item, void* data, int panel) { g_calls.emplace_back(menu_bar, item, data, panel); }

// Records before it discards, so the call is seen even though the panel, and with it the bar the
// call came from, is gone when the callback returns.
void discard_own_panel(int menu_bar, int item, void* data, int panel) {
  record(menu_bar, item, data, panel);
  discard_panel(panel);
}

class Menu : public ::testing::Test {
 protected:
  // The name must be registered before the load, because the fixture binds items to "menu_record"
  // and a load naming an unregistered handler fails.
  void SetUp() override {
    g_calls.clear();
    register_menu_callback("menu_record", record);
    panel_ = load_panel(0, kMenuFile, 1);
    // A failed ASSERT here skips the test body; last_error_detail() says why the load failed.
    ASSERT_GT(panel_, 0) << last_error_detail();
    bar_ = get_panel_menu_bar(panel_);
    ASSERT_GT(bar_, 0);
    // Shown so that the bar widget is visible and user picks can reach it.
    display_panel(panel_);
  }
  // Popups are taken down first, so no panel is left installed as a popup when it is discarded.
  void TearDown() override {
    while (!popup_stack().empty()) remove_popup(0);
    for (int p : {panel_, other_}) {
      // Some tests discard panel_ themselves and other_ is made only by the popup test, hence the
      // check.
      if (panel_exists(p)) discard_panel(p);
    }
    // Lets events queued by the test run now instead of during the next test.
    process_system_events();
  }

  // Reaches into the library's panel record; valid only while panel_ exists.
  QMenuBar* bar_widget() const { return detail::find_panel(panel_)->widget->menu_bar(); }
  // The action a user picks for an item.
  QAction* action_of(int item) const {
    // findChildren searches the whole tree under the bar, so items inside submenus (8 and 9 under
    // Units) are found too; nullptr when no action carries the number.
    for (QAction* a : bar_widget()->findChildren<QAction*>()) {
      if (a->property("orb_menu_item").toInt() == item) return a;
    }
    return nullptr;
  }
  // The menus as the bar shows them, with their dimming.
  std::vector<std::pair<std::string, bool>> bar_menus() const {
    std::vector<std::pair<std::string, bool>> menus;
    // Only the bar's own actions, one per top-level menu in bar order; isEnabled() shows whether
    // the menu is dimmed.
    for (QAction* a : bar_widget()->actions()) menus.emplace_back(a->text().toStdString(), a->isEnabled());
    return menus;
  }

  int panel_ = 0;
  int bar_ = 0;
  // Second panel, loaded only by the popup test; TearDown discards it when it exists.
  int other_ = 0;
};

TEST_F(Menu, NamesFromTheFileAndSetByTheProgram) {
  // Numbers 2, 5 and 10 are the menus, 7 the Units submenu holding 8 and 9, the rest items; names
  // keep their & mnemonic markers as the file writes them.
  const std::vector<std::pair<int, std::string>> names = {{2, "&File"},   {3, "&Open"},      {4, "E&xit"}, {5, "&View"},
                                                          {6, "&Grid"},   {7, "&Units"},     {8, "Volts"}, {9, "Amps"},
                                                          {10, "&Tools"}, {11, "&Calibrate"}};
  for (const auto& [id, expected] : names) {
    std::string name;
    EXPECT_EQ(get_menu_bar_attr(bar_, id, MenuAttr::kName, name), kOk) << "number " << id;
    EXPECT_EQ(name, expected) << "number " << id;
  }
  EXPECT_EQ(bar_widget()->parentWidget(), detail::find_panel(panel_)->widget);
  EXPECT_TRUE(bar_widget()->isVisible());

  // Renaming a menu shows on its bar entry, renaming an item on its QAction; both are checked
  // below.
  ASSERT_EQ(set_menu_bar_attr(bar_, 5, MenuAttr::kName, "&Show"), kOk);
  ASSERT_EQ(set_menu_bar_attr(bar_, 8, MenuAttr::kName, "Kilovolts"), kOk);
  std::string name;
  get_menu_bar_attr(bar_, 8, MenuAttr::kName, name);
  EXPECT_EQ(name, "Kilovolts");
  EXPECT_EQ(action_of(8)->text(), "Kilovolts");
  // Index 1 is the View menu, the second in bar order.
  EXPECT_EQ(bar_menus()[1].first, "&Show");

  // A number that is on no menu or item is refused, and the detail names it.
  EXPECT_EQ(get_menu_bar_attr(bar_, 99, MenuAttr::kName, name), kInvalidMenu);
  EXPECT_THAT(last_error_detail(), HasSubstr("number 99"));
}

TEST_F(Menu, CheckedIsTheProgramsToSet) {
  int checked = -1;
  // Item 6 (Grid) is checked in the file, item 3 (Open) is not.
  EXPECT_EQ(get_menu_bar_attr(bar_, 6, MenuAttr::kChecked, checked), kOk);
  EXPECT_EQ(checked, 1);
  EXPECT_TRUE(action_of(6)->isChecked());
  EXPECT_EQ(get_menu_bar_attr(bar_, 3, MenuAttr::kChecked, checked), kOk);
  EXPECT_EQ(checked, 0);

  ASSERT_EQ(set_menu_bar_attr(bar_, 6, MenuAttr::kChecked, 0), kOk);
  get_menu_bar_attr(bar_, 6, MenuAttr::kChecked, checked);
  EXPECT_EQ(checked, 0);
  EXPECT_FALSE(action_of(6)->isChecked());
  ASSERT_EQ(set_menu_bar_attr(bar_, 3, MenuAttr::kChecked, 1), kOk);
  EXPECT_TRUE(action_of(3)->isChecked());

  // A pick by the user leaves the mark alone: the callback decides.
  action_of(3)->trigger();
  // The pick is delivered once events are processed, so the checks come after this call.
  process_system_events();
  EXPECT_TRUE(action_of(3)->isChecked());
  get_menu_bar_attr(bar_, 3, MenuAttr::kChecked, checked);
  EXPECT_EQ(checked, 1);

  // A menu takes no check mark, so the attribute itself is refused rather than the number.
  EXPECT_EQ(set_menu_bar_attr(bar_, 2, MenuAttr::kChecked, 1), kInvalidAttribute);  // a menu
}

TEST_F(Menu, CallbackGetsBarItemDataAndPanel) {
  // Its address is the data, so the check proves the pointer given at install reaches the callback
  // unchanged.
  int marker = 0;
  ASSERT_EQ(install_menu_callback(bar_, 3, record, &marker), kOk);
  EXPECT_EQ(activate_menu_item(bar_, 3), kOk);
  EXPECT_EQ(activate_menu_item(bar_, 4), kOk);  // bound by the file, without data
  EXPECT_EQ(activate_menu_item(bar_, 8), kOk);  // in a submenu
  EXPECT_THAT(g_calls, ElementsAre(MenuCall {bar_, 3, &marker, panel_}, MenuCall {bar_, 4, nullptr, panel_},
                                   MenuCall {bar_, 8, nullptr, panel_}));

  // The user's pick takes the same path once the menu has closed.
  g_calls.clear();
  action_of(4)->trigger();
  process_system_events();
  EXPECT_THAT(g_calls, ElementsAre(MenuCall {bar_, 4, nullptr, panel_}));

  // A menu's number is known, but only items can be activated.
  EXPECT_EQ(activate_menu_item(bar_, 2), kInvalidMenu);  // a menu, not an item
  EXPECT_EQ(install_menu_callback(bar_, 42, record, nullptr), kInvalidMenu);
}

TEST_F(Menu, DimmedItemsAndMenusRefuse) {
  struct Case {
    int item;
    bool refused;
  };
  // 9 is dimmed itself; 11 sits in the dimmed Tools menu.
  for (const Case& c : {Case {8, false}, Case {9, true}, Case {11, true}}) {
    g_calls.clear();
    const int rc = activate_menu_item(bar_, c.item);
    if (c.refused) {
      EXPECT_EQ(rc, kInvalidMenu) << "item " << c.item;
      EXPECT_THAT(last_error_detail(), HasSubstr("dimmed"));
      EXPECT_THAT(g_calls, IsEmpty()) << "item " << c.item;
    } else {
      EXPECT_EQ(rc, kOk) << "item " << c.item;
      EXPECT_EQ(g_calls.size(), 1u) << "item " << c.item;
    }
  }
  int dimmed = -1;
  EXPECT_EQ(get_menu_bar_attr(bar_, 10, MenuAttr::kDimmed, dimmed), kOk);
  EXPECT_EQ(dimmed, 1);
  EXPECT_THAT(bar_menus(),
              ElementsAre(std::pair {"&File", true}, std::pair {"&View", true}, std::pair {"&Tools", false}));
  EXPECT_FALSE(action_of(9)->isEnabled());

  // Dimming a menu refuses every item inside it: with Tools undimmed item 11 runs, with File
  // dimmed its Exit item 4 is refused.
  ASSERT_EQ(set_menu_bar_attr(bar_, 10, MenuAttr::kDimmed, 0), kOk);
  ASSERT_EQ(set_menu_bar_attr(bar_, 2, MenuAttr::kDimmed, 1), kOk);
  EXPECT_THAT(bar_menus(),
              ElementsAre(std::pair {"&File", false}, std::pair {"&View", true}, std::pair {"&Tools", true}));
  g_calls.clear();
  EXPECT_EQ(activate_menu_item(bar_, 11), kOk);
  EXPECT_EQ(activate_menu_item(bar_, 4), kInvalidMenu);
  EXPECT_THAT(g_calls, ElementsAre(MenuCall {bar_, 11, nullptr, panel_}));
}

TEST_F(Menu, NothingRunsWhileAPopupIsUpOverThePanel) {
  // Panel 2 of the same file, installed as a popup over panel_.
  other_ = load_panel(0, kMenuFile, 2);
  ASSERT_GT(other_, 0) << last_error_detail();
  ASSERT_EQ(install_popup(other_), kOk);

  // While a popup is up, the panel beneath refuses menu work and the detail says a popup is why.
  EXPECT_EQ(activate_menu_item(bar_, 3), kInvalidMenu);
  EXPECT_THAT(last_error_detail(), HasSubstr("popup"));
  action_of(3)->trigger();  // e.g. by its shortcut, which no input filter sees
  process_system_events();
  EXPECT_THAT(g_calls, IsEmpty());

  // A menu bar on the popup itself answers.
  const int popup_bar = load_menu_bar(other_, kMenuFile, 1);
  ASSERT_GT(popup_bar, 0) << last_error_detail();
  EXPECT_EQ(activate_menu_item(popup_bar, 3), kOk);
  EXPECT_THAT(g_calls, ElementsAre(MenuCall {popup_bar, 3, nullptr, other_}));

  g_calls.clear();
  // Once the popup is gone, the original bar answers again.
  ASSERT_EQ(remove_popup(other_), kOk);
  EXPECT_EQ(activate_menu_item(bar_, 3), kOk);
  EXPECT_THAT(g_calls, ElementsAre(MenuCall {bar_, 3, nullptr, panel_}));
}

TEST_F(Menu, HandlesDieWithTheirPanel) {
  // A child panel with a bar of its own, so the check covers bars of discarded descendants as
  // well.
  const int child = new_panel(panel_, "child", 0, 0, 50, 50);
  const int child_bar = load_menu_bar(child, kMenuFile, 2);
  ASSERT_GT(child_bar, 0) << last_error_detail();

  // Every operation on either bar handle is then refused, and no callback runs.
  ASSERT_EQ(discard_panel(panel_), kOk);
  for (int bar : {bar_, child_bar}) {
    SCOPED_TRACE(bar);
    std::string name;
    int value = 0;
    EXPECT_EQ(get_menu_bar_attr(bar, 3, MenuAttr::kName, name), kInvalidMenu);
    EXPECT_EQ(set_menu_bar_attr(bar, 3, MenuAttr::kDimmed, 1), kInvalidMenu);
    EXPECT_EQ(get_menu_bar_attr(bar, 3, MenuAttr::kChecked, value), kInvalidMenu);
    EXPECT_EQ(install_menu_callback(bar, 3, record, nullptr), kInvalidMenu);
    EXPECT_EQ(activate_menu_item(bar, 3), kInvalidMenu);
    EXPECT_EQ(discard_menu_bar(bar), kInvalidMenu);
  }
  EXPECT_EQ(get_panel_menu_bar(panel_), kInvalidPanel);
  EXPECT_THAT(g_calls, IsEmpty());
}

TEST_F(Menu, ReplacingAndDiscardingABar) {
  // A bar that fails to load leaves the old one in place.
  EXPECT_EQ(load_menu_bar(panel_, kMenuFile, 9), kInvalidMenu);
  EXPECT_THAT(last_error_detail(), HasSubstr("no menu bar 9"));
  EXPECT_EQ(get_panel_menu_bar(panel_), bar_);

  const int second = load_menu_bar(panel_, kMenuFile, 2);
  // The new handle is greater than the old one, so the stale bar_ cannot name the new bar.
  ASSERT_GT(second, bar_);
  EXPECT_EQ(get_panel_menu_bar(panel_), second);
  EXPECT_EQ(activate_menu_item(bar_, 3), kInvalidMenu);  // the replaced bar is gone
  // Bar 2 of the file has only a Help menu.
  EXPECT_THAT(bar_menus(), ElementsAre(std::pair {"&Help", true}));
  EXPECT_EQ(activate_menu_item(second, 3), kOk);

  // After the discard the panel has no bar: 0 from the library and no widget; bar_widget() must
  // not be used past this point.
  ASSERT_EQ(discard_menu_bar(second), kOk);
  EXPECT_EQ(get_panel_menu_bar(panel_), 0);
  EXPECT_EQ(detail::find_panel(panel_)->widget->menu_bar(), nullptr);
  EXPECT_EQ(activate_menu_item(second, 3), kInvalidMenu);
}

TEST_F(Menu, CallbackMayDiscardItsOwnPanel) {
  ASSERT_EQ(install_menu_callback(bar_, 3, discard_own_panel, nullptr), kOk);
  // Two rounds of events, so that whatever the first round queues, with the panel discarded inside
  // the callback, also runs before the checks.
  action_of(3)->trigger();
  process_system_events();
  process_system_events();
  EXPECT_THAT(g_calls, ElementsAre(MenuCall {bar_, 3, nullptr, panel_}));
  EXPECT_FALSE(panel_exists(panel_));
  EXPECT_EQ(activate_menu_item(bar_, 3), kInvalidMenu);
}

}  // namespace
