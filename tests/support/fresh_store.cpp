/*
 * Gives each test a fresh temporary XDG_CONFIG_HOME and the real clock, and undoes both when the
 * test ends.
 */
#include "tests/support/fresh_store.h"

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/sys.h"

namespace orbtest {

void FreshSettingsStore::OnTestStart(const testing::TestInfo&) {
  dir_ = std::make_unique<TempDir>();
  ::setenv("XDG_CONFIG_HOME", dir_->path().c_str(), 1);
  plat::sys::clock_set_manual(false);
}

void FreshSettingsStore::OnTestEnd(const testing::TestInfo&) {
  plat::sys::clock_set_manual(false);
  ::unsetenv("XDG_CONFIG_HOME");
  dir_.reset();
}

void refuse_store_writes() {
  // Needs XDG_CONFIG_HOME set, so only during a test; a directory at the store's temporary file
  // path blocks that file.
  std::filesystem::create_directories(std::string(std::getenv("XDG_CONFIG_HOME")) + "/orb41-suite/registry.reg.tmp");
}

}  // namespace orbtest
