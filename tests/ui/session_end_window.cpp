// A program with a window as the suite's programs have them (a graph, a
// timer, a button), for the test of what happens when the X server goes
// away under it. Prints "shown" once its window is up, then runs its loop.
#include <cstdio>

#include "platform/ui/ui.h"

namespace ui = plat::ui;

int main(int argc, char** argv) {
  if (ui::init(argc, argv) != ui::kOk) return 2;
  const int panel = ui::new_panel(0, "Session end", 50, 50, 300, 400);
  if (panel <= 0) return 2;
  ui::new_ctrl(panel, ui::CtrlKind::kGraph, "Graph", 10, 10);
  ui::new_ctrl(panel, ui::CtrlKind::kTimer, "", 0, 0);
  ui::new_ctrl(panel, ui::CtrlKind::kCommandButton, "Exit", 250, 10);
  if (ui::display_panel(panel) != ui::kOk) return 2;
  ui::process_system_events();
  std::printf("shown\n");
  std::fflush(stdout);
  ui::run_user_interface();
  ui::shutdown();
  return 0;
}
