// Main of every test program: a Qt application object for the event-driven
// parts, and a settings store of its own for each test.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/sys.h"
#include "tests/support/temp_dir.h"

namespace {

class FreshSettingsStore : public testing::EmptyTestEventListener {
 public:
  void OnTestStart(const testing::TestInfo&) override {
    dir_ = std::make_unique<orbtest::TempDir>();
    ::setenv("XDG_CONFIG_HOME", dir_->path().c_str(), 1);
    plat::sys::clock_set_manual(false);
  }
  void OnTestEnd(const testing::TestInfo&) override {
    plat::sys::clock_set_manual(false);
    ::unsetenv("XDG_CONFIG_HOME");
    dir_.reset();
  }

 private:
  std::unique_ptr<orbtest::TempDir> dir_;
};

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleMock(&argc, argv);
  QCoreApplication app(argc, argv);
  testing::UnitTest::GetInstance()->listeners().Append(new FreshSettingsStore);
  return RUN_ALL_TESTS();
}
