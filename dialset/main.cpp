/*
 * Runs the wizard, shuts the interface down, returns the wizard's code.
 */
#include "dialset/dialset.h"
#include "platform/ui/ui.h"

int main(int argc, char** argv) {
  const int rc = DIALSET_main(argc, argv);
  plat::ui::shutdown();
  return rc;
}
