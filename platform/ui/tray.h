// System-tray icons by handle. Where the desktop has no tray (headless runs)
// every operation still works on the icon's kept state, which can be
// queried, so programs and tests behave the same.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace plat::tray {

enum Error : int {
  kOk = 0,
  kInvalidIcon = -1,
  kInvalidItem = -2,
  kNoMenu = -3,
  kImageNotLoaded = -4,  // the previous image stays
  kNoApplication = -5,   // the user-interface run time is not initialised
};

enum Event : int {
  kLeftClick = 1,
  kRightClick = 2,
  kLeftDoubleClick = 3,
  kMenuItemSelected = 4,  // the item number comes as the third argument
};

// (icon handle, event, menu item) -> 0 lets the default action (showing the
// menu on a right click) go on.
using Callback = int (*)(int icon, int event, int item);

// Installs an icon showing the image file `image` (a bare name is looked up
// in the current directory). Returns a handle (> 0) or a negative code; an
// image that cannot be loaded leaves an empty image and still installs.
int install_icon(const std::string& image, const std::string& tooltip, Callback callback);
// Changes the image; a file that cannot be loaded keeps the previous image
// and gives kImageNotLoaded.
int set_image(int icon, const std::string& image);
int set_tooltip(int icon, const std::string& tooltip);
int remove_icon(int icon);

// A menu shown on a right click. Items are numbered 1, 2, ... in the order
// they are inserted; an empty text inserts a separator (which has a number
// too).
int attach_menu(int icon);
int insert_menu_item(int icon, const std::string& text);
int set_default_item(int icon, int item);

// --- State, for programs and tests -------------------------------------
bool icon_exists(int icon);
std::string image_of(int icon);  // the file last loaded, as given
std::string tooltip_of(int icon);
std::vector<std::string> menu_items(int icon);  // "" for a separator
int default_item(int icon);
std::vector<int> icons();  // handles of the installed icons
// Told of every image change that took effect, in order.
void set_image_observer(std::function<void(int icon, const std::string& image)> observer);

// Acts as the user does: a pick of a menu item runs the callback with
// kMenuItemSelected; a click runs it with the click's event.
int simulate_menu_pick(int icon, int item);
int simulate_event(int icon, int event);

}  // namespace plat::tray
