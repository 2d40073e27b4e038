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
#include <thread>

namespace orbtest {

// Opens and closes both ends of the FIFO, so that a blocked open or read
// returns.
inline void unblock_fifo(const std::string& fifo) {
  for (const int mode : {O_WRONLY, O_RDONLY}) {
    const int fd = ::open(fifo.c_str(), mode | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) ::close(fd);
  }
}

template <typename Call>
auto call_unless_blocked(const std::string& fifo, Call call) -> std::optional<decltype(call())> {
  auto result = std::async(std::launch::async, call);
  if (result.wait_for(std::chrono::seconds(3)) == std::future_status::ready) return result.get();
  ADD_FAILURE() << "the call blocked on " << fifo;
  while (result.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) unblock_fifo(fifo);
  result.get();
  return std::nullopt;
}

// The same for calls that must run on this thread (widgets live there): a
// watchdog thread opens the FIFO's other end once they have taken a few
// seconds.
template <typename Call>
auto call_here_unless_blocked(const std::string& fifo, Call call) -> decltype(call()) {
  std::promise<void> done;
  std::future<void> finished = done.get_future();
  std::thread watchdog([&fifo, &finished] {
    if (finished.wait_for(std::chrono::seconds(3)) == std::future_status::ready) return;
    ADD_FAILURE() << "the call blocked on " << fifo;
    while (finished.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) unblock_fifo(fifo);
  });
  auto result = call();
  done.set_value();
  watchdog.join();
  return result;
}

}  // namespace orbtest
