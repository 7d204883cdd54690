// Runs a step that opens a file a test has replaced with a pipe (a FIFO), to show the step
// does not wait for the pipe's other end.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "tests/support/wait_until.h"

namespace testing_support {

// True when `step` ends within a few seconds. A step still waiting on the pipe `fifo` is let
// go by opening the pipe (both ends at once), so that the test ends either way.
inline bool EndsWithoutWaitingOnPipe(const std::string& fifo, const std::function<void()>& step) {
  std::atomic<bool> done{false};
  std::thread run([&] {
    step();
    done = true;
  });
  bool inTime = WaitUntil([&] { return done.load(); }, std::chrono::seconds(5));
  int release = inTime ? -1 : ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
  run.join();
  if (release >= 0) ::close(release);
  return inTime;
}

}  // namespace testing_support
