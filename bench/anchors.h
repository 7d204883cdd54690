// The anchors every benchmark program times in its own run, so that the project's figures can
// be read as ratios that hold from one machine (or one load) to the next:
//   - memcpy of 64 MB (bytes per second),
//   - 2-input XOR of 64 MB into a third buffer (bytes of one input per second),
//   - a round trip between two threads through a mutex and two condition variables.
// Each is timed once per process, the first time a figure asks for it (best of a few runs),
// and is also registered as a benchmark of its own so that it shows in the output.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace bench_anchors {

constexpr size_t kAnchorBytes = 64u << 20;

using Clock = std::chrono::steady_clock;

inline double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// dst = a ^ b, 32 bytes at a time (the width a RAID engine would use).
inline void Xor2(uint8_t* dst, const uint8_t* a, const uint8_t* b, size_t n) {
  typedef uint64_t Lanes __attribute__((vector_size(32)));
  size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    Lanes x, y;
    std::memcpy(&x, a + i, 32);
    std::memcpy(&y, b + i, 32);
    x ^= y;
    std::memcpy(dst + i, &x, 32);
  }
  for (; i < n; ++i) dst[i] = a[i] ^ b[i];
}

struct Buffers {
  std::vector<uint8_t> a, b, c;
  Buffers() : a(kAnchorBytes, 0x3C), b(kAnchorBytes, 0xA5), c(kAnchorBytes, 0) {}
};

inline Buffers& SharedBuffers() {
  static Buffers buffers;
  return buffers;
}

inline double MeasureMemcpy() {
  Buffers& m = SharedBuffers();
  double best = 0;
  for (int run = 0; run < 5; ++run) {
    Clock::time_point t0 = Clock::now();
    std::memcpy(m.c.data(), m.a.data(), kAnchorBytes);
    benchmark::ClobberMemory();
    best = std::max(best, kAnchorBytes / Seconds(Clock::now() - t0));
  }
  return best;
}

inline double MeasureXor() {
  Buffers& m = SharedBuffers();
  double best = 0;
  for (int run = 0; run < 5; ++run) {
    Clock::time_point t0 = Clock::now();
    Xor2(m.c.data(), m.a.data(), m.b.data(), kAnchorBytes);
    benchmark::ClobberMemory();
    best = std::max(best, kAnchorBytes / Seconds(Clock::now() - t0));
  }
  return best;
}

// Seconds for one request handed to another thread and its answer handed back.
inline double MeasureCondvarRoundTrip() {
  double best = 1e9;
  for (int run = 0; run < 3; ++run) {
    std::mutex lock;
    std::condition_variable asked, answered;
    uint64_t question = 0, answer = 0;
    constexpr uint64_t kRounds = 2000;
    std::thread peer([&] {
      std::unique_lock<std::mutex> hold(lock);
      for (uint64_t n = 1; n <= kRounds; ++n) {
        asked.wait(hold, [&] { return question == n; });
        answer = n;
        answered.notify_one();
      }
    });
    Clock::time_point t0 = Clock::now();
    {
      std::unique_lock<std::mutex> hold(lock);
      for (uint64_t n = 1; n <= kRounds; ++n) {
        question = n;
        asked.notify_one();
        answered.wait(hold, [&] { return answer == n; });
      }
    }
    double each = Seconds(Clock::now() - t0) / kRounds;
    peer.join();
    best = std::min(best, each);
  }
  return best;
}

inline double MemcpyBytesPerSecond() {
  static double value = MeasureMemcpy();
  return value;
}
inline double XorBytesPerSecond() {
  static double value = MeasureXor();
  return value;
}
inline double CondvarRoundTripSeconds() {
  static double value = MeasureCondvarRoundTrip();
  return value;
}

// Benchmarks that show the anchors themselves.
inline void BM_AnchorMemcpy64MB(benchmark::State& state) {
  Buffers& m = SharedBuffers();
  for (auto _ : state) {
    std::memcpy(m.c.data(), m.a.data(), kAnchorBytes);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kAnchorBytes));
}

inline void BM_AnchorXor64MB(benchmark::State& state) {
  Buffers& m = SharedBuffers();
  for (auto _ : state) {
    Xor2(m.c.data(), m.a.data(), m.b.data(), kAnchorBytes);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kAnchorBytes));
}

inline void BM_AnchorCondvarRoundTrip(benchmark::State& state) {
  std::mutex lock;
  std::condition_variable asked, answered;
  uint64_t question = 0, answer = 0;
  bool stop = false;
  std::thread peer([&] {
    std::unique_lock<std::mutex> hold(lock);
    for (;;) {
      asked.wait(hold, [&] { return stop || question != answer; });
      if (stop) return;
      answer = question;
      answered.notify_one();
    }
  });
  {
    std::unique_lock<std::mutex> hold(lock);
    for (auto _ : state) {
      ++question;
      asked.notify_one();
      answered.wait(hold, [&] { return answer == question; });
    }
    stop = true;
    asked.notify_one();
  }
  peer.join();
  state.SetItemsProcessed(state.iterations());
}

}  // namespace bench_anchors

// Registers the anchors in a benchmark program (once, at namespace scope).
#define REGISTER_MEMCPY_ANCHOR() BENCHMARK(bench_anchors::BM_AnchorMemcpy64MB)->UseRealTime()
#define REGISTER_XOR_ANCHOR() BENCHMARK(bench_anchors::BM_AnchorXor64MB)->UseRealTime()
#define REGISTER_CONDVAR_ANCHOR() BENCHMARK(bench_anchors::BM_AnchorCondvarRoundTrip)->UseRealTime()
