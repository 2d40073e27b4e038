/*
 * Runs the ORB41 program, shuts the UI down, returns its code.
 */
#include "orb41/orb41.h"
#include "platform/ui/ui.h"

int main(int argc, char** argv) {
  const int rc = ORB41_main(argc, argv);
  plat::ui::shutdown();
  return rc;
}
