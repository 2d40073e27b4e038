// The X server goes away under a running program, as when the user's
// session ends: the program ends as Qt ends it, with its exit status, and
// does not crash in its exit handlers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/support/child_process.h"

namespace {

TEST(SessionEnd, AProgramWhoseXServerGoesAwayExitsWithoutCrashing) {
  orbtest::ChildProcess x;
  x.start({"/usr/bin/Xvfb", "-displayfd", "1", "-screen", "0", "800x600x24"}, true);
  std::string display;
  ASSERT_TRUE(x.read_line(display, 60)) << "Xvfb did not start";
  ASSERT_EQ(setenv("DISPLAY", (":" + display).c_str(), 1), 0);
  ASSERT_EQ(setenv("QT_QPA_PLATFORM", "xcb", 1), 0);
  // Under the sanitizers a crash ends the program as it does without them,
  // by its signal, not with their report's exit status.
  ASSERT_EQ(setenv("ASAN_OPTIONS", "handle_segv=0:detect_leaks=0", 1), 0);
  orbtest::ChildProcess program;
  program.start({ORB_SESSION_END_WINDOW}, true);
  std::string line;
  ASSERT_TRUE(program.read_line(line, 60));
  ASSERT_EQ(line, "shown");
  x.stop();
  EXPECT_EQ(program.wait(60), 1);  // Qt's status when its display is gone
}

}  // namespace
