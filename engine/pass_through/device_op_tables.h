// The per-device byte tables shared by the user-interface thread and the worker threads of the
// long device operations and the disk diagnostic. Index: adapter*48 + channel*16 + target.
//
// Lock rules: no lock. Each byte is an atomic; a worker writes result and tag, then
// increments its adapter's finished counter with release order; the event poll reads the
// counter with acquire order before it looks at result and tag.
#pragma once

#include <atomic>
#include <cstdint>

constexpr int MAX_ADAPTERS = 6;
constexpr int MAX_CHANNELS = 3;
constexpr int TARGETS_PER_CHANNEL = 16;
constexpr int DEVICES_PER_ADAPTER = MAX_CHANNELS * TARGETS_PER_CHANNEL;  // 48

constexpr uint8_t DEVOP_RESULT_IDLE = 0x99;
constexpr uint8_t DEVOP_TAG_IDLE = 0x99;
constexpr uint8_t DEVOP_PROGRESS_IDLE = 0xFF;  // also failed or aborted
constexpr uint8_t DEVOP_PROGRESS_DONE = 100;
constexpr uint8_t DEVOP_ABORT_NONE = 0;
constexpr uint8_t DEVOP_ABORT_REQUESTED = 1;

struct DeviceOpTables {
  static constexpr int SIZE = MAX_ADAPTERS * DEVICES_PER_ADAPTER;

  std::atomic<uint8_t> result[SIZE];
  std::atomic<uint8_t> tag[SIZE];
  std::atomic<uint8_t> progress[SIZE];
  std::atomic<uint8_t> abort[SIZE];
  // Long device operations finished and not yet reported, per adapter, so that one adapter's
  // completion is never reported against another.
  std::atomic<uint8_t> finished[MAX_ADAPTERS];

  // -1 when adapter, channel or target is out of range.
  static int Index(int adapter, int channel, int target) {
    if (adapter < 0 || adapter >= MAX_ADAPTERS || channel < 0 || channel >= MAX_CHANNELS || target < 0 ||
        target >= TARGETS_PER_CHANNEL)
      return -1;
    return adapter * DEVICES_PER_ADAPTER + channel * TARGETS_PER_CHANNEL + target;
  }

  void ResetToIdle() {
    for (int i = 0; i < SIZE; ++i) {
      result[i].store(DEVOP_RESULT_IDLE, std::memory_order_relaxed);
      tag[i].store(DEVOP_TAG_IDLE, std::memory_order_relaxed);
      progress[i].store(DEVOP_PROGRESS_IDLE, std::memory_order_relaxed);
      abort[i].store(DEVOP_ABORT_NONE, std::memory_order_relaxed);
    }
    for (auto& f : finished) f.store(0, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
  }
};
