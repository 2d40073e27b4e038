// Calls that must not block on a FIFO: the call runs on a thread of its own;
// when it has not returned within a few seconds, the test fails and the
// FIFO's other end is opened and closed, so that the blocked open or read
// returns (end of file) and the test goes on instead of hanging.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <optional>
#include <string>

namespace orbtest {

template <typename Call>
auto call_unless_blocked(const std::string& fifo, Call call) -> std::optional<decltype(call())> {
  auto result = std::async(std::launch::async, call);
  if (result.wait_for(std::chrono::seconds(3)) == std::future_status::ready) return result.get();
  ADD_FAILURE() << "the call blocked on " << fifo;
  while (result.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
    for (const int mode : {O_WRONLY, O_RDONLY}) {
      const int fd = ::open(fifo.c_str(), mode | O_NONBLOCK | O_CLOEXEC);
      if (fd >= 0) ::close(fd);
    }
  }
  result.get();
  return std::nullopt;
}

}  // namespace orbtest
