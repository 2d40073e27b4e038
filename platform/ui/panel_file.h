// Panel files: panels and menu bars described in JSON (docs/panel-files.md)
// and loaded by number. Handlers are named in the file and bound through
// the registration tables below, which each program fills at start-up.
#pragma once

#include <string_view>

#include "platform/ui/ui.h"

namespace plat::ui {

int register_ctrl_callback(std::string_view name, CtrlCallback callback);
int register_panel_callback(std::string_view name, PanelCallback callback);
int register_menu_callback(std::string_view name, MenuCallback callback);

// load_panel() (ui.h) and load_menu_bar() (menu.h) read the files. A
// relative file name is taken from the executable's directory, as the
// programs keep their panel files beside them; a name that is not found as
// written is looked up again without regard to case ("ORB41QX.uir" finds
// "ORB41QX.UIR"). A missing file, panel, menu bar or handler is an error
// with its name in last_error_detail().

}  // namespace plat::ui
