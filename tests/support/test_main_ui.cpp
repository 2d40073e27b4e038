// Main of test programs that drive windows: the user-interface run time on
// Qt's offscreen platform unless a display is asked for, and a settings store
// of its own for each test.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/ui/ui.h"
#include "tests/support/fresh_store.h"

int main(int argc, char** argv) {
  testing::InitGoogleMock(&argc, argv);
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  if (plat::ui::init(argc, argv) != plat::ui::kOk) return 2;
  testing::UnitTest::GetInstance()->listeners().Append(new orbtest::FreshSettingsStore);
  const int rc = RUN_ALL_TESTS();
  plat::ui::shutdown();
  return rc;
}
