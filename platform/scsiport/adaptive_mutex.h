// A mutex for the short critical sections that many busy threads share (the port's miniport
// lock, a device's register state): it spins a little before it sleeps. A thread that sleeps
// on a plain mutex is woken only tens of microseconds later on a loaded machine, far longer
// than the sections it waited for.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

namespace scsiport {

inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#else
  std::this_thread::yield();
#endif
}

class AdaptiveMutex {
public:
  void lock() {
    for (int spin = 0; spin < kSpins; ++spin) {
      if (lock_.try_lock()) return;
      CpuRelax();
    }
    lock_.lock();
  }
  bool try_lock() { return lock_.try_lock(); }
  void unlock() { lock_.unlock(); }

private:
  static constexpr int kSpins = 100;
  std::mutex lock_;
};

// A reader-writer lock for sections of a few microseconds (a copy of a page or two, a lookup in
// a small map) that never sleeps: waiters spin, then yield. A writer that waits keeps new
// readers out, so a stream of readers cannot starve it. Not recursive.
class SpinSharedMutex {
public:
  void lock() {
    for (int tries = 0;; ++tries) {
      uint32_t s = state_.load(std::memory_order_relaxed);
      if ((s & kWriter) == 0 && state_.compare_exchange_weak(s, s | kWriter, std::memory_order_acquire)) break;
      Backoff(tries);
    }
    for (int tries = 0; (state_.load(std::memory_order_acquire) & ~kWriter) != 0; ++tries) Backoff(tries);
  }
  void unlock() { state_.store(0, std::memory_order_release); }
  void lock_shared() {
    for (int tries = 0;; ++tries) {
      uint32_t s = state_.load(std::memory_order_relaxed);
      if ((s & kWriter) == 0 && state_.compare_exchange_weak(s, s + 1, std::memory_order_acquire)) return;
      Backoff(tries);
    }
  }
  void unlock_shared() { state_.fetch_sub(1, std::memory_order_release); }

private:
  static constexpr uint32_t kWriter = 0x80000000u;
  static void Backoff(int tries) {
    if (tries < 64) CpuRelax();
    else std::this_thread::yield();
  }
  std::atomic<uint32_t> state_{0};
};

}  // namespace scsiport
