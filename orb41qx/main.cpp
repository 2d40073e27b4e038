/*
 * Runs ORB41QX, then shuts the user interface down and passes on its exit code.
 */
#include "orb41qx/orb41qx.h"
#include "platform/ui/ui.h"

int main(int argc, char** argv) {
  const int rc = ORB41QX_main(argc, argv);
  plat::ui::shutdown();
  return rc;
}
