// Menu bars on panels: loaded from a panel file, reached by item number.
// Menus and items of one menu bar share one set of numbers.
#pragma once

#include <string>
#include <string_view>

#include "platform/ui/ui.h"

namespace plat::ui {

enum class MenuAttr {
  kName,     // string: text of a menu or an item
  kChecked,  // 0/1: items
  kDimmed,   // 0/1: menus and items
};

// Loads menu bar `number` of a panel file onto `panel` (replacing one it
// had); returns the menu bar's handle (> 0).
int load_menu_bar(int panel, const std::string& file, int number);
// The menu bar a panel carries (0 when it has none).
int get_panel_menu_bar(int panel);
int discard_menu_bar(int menu_bar);

int set_menu_bar_attr(int menu_bar, int id, MenuAttr attr, int value);
int set_menu_bar_attr(int menu_bar, int id, MenuAttr attr, std::string_view value);
int get_menu_bar_attr(int menu_bar, int id, MenuAttr attr, int& value);
int get_menu_bar_attr(int menu_bar, int id, MenuAttr attr, std::string& value);
int install_menu_callback(int menu_bar, int item, MenuCallback callback, void* data);

// Picks an item as the user does (its callback runs with the menu bar, the
// item, the callback data and the panel). Dimmed items and menus refuse.
int activate_menu_item(int menu_bar, int item);

}  // namespace plat::ui
