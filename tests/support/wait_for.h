// Waiting in a test for something another thread or process does, always
// bounded: the predicate is asked again every `poll` until it holds or the
// time-out passed, and its last answer is the result.
#pragma once

#include <chrono>
#include <thread>

namespace test_support {

template <typename Predicate>
bool waitFor(Predicate&& holds, std::chrono::milliseconds timeout,
             std::chrono::milliseconds poll = std::chrono::milliseconds(20)) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!holds()) {
    if (std::chrono::steady_clock::now() >= deadline) return holds();
    std::this_thread::sleep_for(poll);
  }
  return true;
}

}  // namespace test_support
