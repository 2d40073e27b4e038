// Waiting in a test on another process or thread: what it does cannot be
// awaited as an event here, so `done` is looked at every few milliseconds.
#pragma once

#include <chrono>
#include <thread>

namespace orbtest {

// Waits up to `limit_s` for `done`; false when it never held.
template <typename Done>
bool within(double limit_s, Done done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(limit_s);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

}  // namespace orbtest
