#include <gtest/gtest.h>

#include "dialset/dialset.h"

namespace {

// The test program's own core application leaves no room for the run
// time's: main gives up at once, before any window, with -1.
TEST(DialsetStart, RunTimeThatCannotStartEndsWithMinusOne) {
  int argc = 1;
  char nombre[] = "DIALSET";
  char* argv[] = {nombre, nullptr};
  EXPECT_EQ(DIALSET_main(argc, argv), -1);
  EXPECT_EQ(panel_actual, 0);
}

}  // namespace
