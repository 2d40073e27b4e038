// Gives every test a settings store of its own (a fresh XDG_CONFIG_HOME) and
// the real clock, so that no test sees what another one left behind.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "tests/support/temp_dir.h"

namespace orbtest {

class FreshSettingsStore : public testing::EmptyTestEventListener {
 public:
  void OnTestStart(const testing::TestInfo&) override;
  void OnTestEnd(const testing::TestInfo&) override;

 private:
  std::unique_ptr<TempDir> dir_;
};

// Makes every later write to the settings store of this test fail (the
// store cannot put its new file in place).
void refuse_store_writes();

}  // namespace orbtest
