/*
 * Supplies the monotonic clock, unaffected by changes of the wall time, and a wait that ends on a
 * whole clock second.
 */
#include "remote/line_clock.h"

#include <time.h>

namespace {

class SystemClock final : public LineClock {
public:
  int64_t NowMs() override {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
  }
  void SleepMs(int64_t ms) override {
    if (ms <= 0) return;
    timespec wait{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000};
    // An interrupted sleep leaves the remaining time in wait, so the loop continues with that.
    while (nanosleep(&wait, &wait) != 0) {
    }
  }
};

}  // namespace

LineClock& SystemLineClock() {
  static SystemClock* clock = new SystemClock;
  return *clock;
}

void WaitClockSeconds(LineClock& clock, int seconds) {
  if (seconds < 0) seconds = 0;
  int64_t start = clock.NowMs();
  // From 10400 ms, 2 seconds gives 13000: a wait of 2.6 seconds.
  int64_t until = (start / 1000 + seconds + 1) * 1000;
  for (int64_t now = start; now < until; now = clock.NowMs()) clock.SleepMs(until - now);
}
