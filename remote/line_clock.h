// The clock the remote line waits on. Its poll reads at most once a second: each receive
// waits until the clock's second has moved on, asleep meanwhile.
#pragma once

#include <cstdint>

class LineClock {
public:
  virtual ~LineClock() = default;
  // Milliseconds of a clock that never goes back.
  virtual int64_t NowMs() = 0;
  // Gives up the processor for about `ms` milliseconds.
  virtual void SleepMs(int64_t ms) = 0;
};

// The host's monotonic clock.
LineClock& SystemLineClock();

// Waits, asleep, until more than `seconds` whole seconds of the clock have passed: 0 waits for
// the next change of the second.
void WaitClockSeconds(LineClock& clock, int seconds);
