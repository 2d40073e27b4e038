// Main of every test program without windows: a Qt core application for the
// event-driven parts, and a settings store of its own for each test.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "tests/support/fresh_store.h"

int main(int argc, char** argv) {
  testing::InitGoogleMock(&argc, argv);
  QCoreApplication app(argc, argv);
  testing::UnitTest::GetInstance()->listeners().Append(new orbtest::FreshSettingsStore);
  return RUN_ALL_TESTS();
}
