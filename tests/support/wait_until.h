// The one way a test waits for a condition another thread or process brings about: it polls
// the condition every millisecond, bounded generously so that a loaded machine does not fail
// the test and a broken one does not hang it.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace testing_support {

// True as soon as `done` holds; false when it still does not after `bound`.
inline bool WaitUntil(const std::function<bool()>& done,
                      std::chrono::steady_clock::duration bound = std::chrono::seconds(30)) {
  const auto until = std::chrono::steady_clock::now() + bound;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace testing_support
