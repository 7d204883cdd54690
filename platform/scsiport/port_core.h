// Inside the port driver stand-in: the records behind a driver object, an adapter's device
// extension, a mapped register window and a request. Shared by port.cpp and services.cpp.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/scsiport/adaptive_mutex.h"
#include "platform/scsiport/miniport.h"
#include "platform/scsiport/pci_bus.h"
#include "platform/scsiport/port.h"

namespace scsiport {

class PortCore;

// One SRB in flight. Its buffers belong to the port, so a request that the caller stopped
// waiting for can still be completed by the miniport later without touching freed memory.
struct Request {
  SCSI_REQUEST_BLOCK srb{};
  std::vector<UCHAR> data;
  std::vector<UCHAR> sense;
  std::vector<UCHAR> extension;
  // Guarded by PortCore::completionLock.
  std::unique_ptr<DmaSpace::Mapping> dataMap;
  std::unique_ptr<DmaSpace::Mapping> extensionMap;
  std::atomic<bool> done{false};  // set under PortCore::completionLock, read without it too
  bool abandoned = false;  // the caller stopped waiting
  bool sleeping = false;   // the caller waits on `completed`
  std::condition_variable_any completed;  // with PortCore::completionLock
};

// A mapped view of part of a BAR. Registers are reached through the address the miniport was
// given: the window is aligned so that the header sits at a fixed distance after its base.
struct RegisterWindow {
  static constexpr uintptr_t kSpan = 0x10000;  // largest window
  static constexpr uintptr_t kAlign = 2 * kSpan;
  static constexpr uint64_t kMagic = 0x52656757696e646full;
  uint64_t magic;
  PciFunction* function;
  uint32_t barOffset;  // of the window's first byte
  uint32_t length;
};

struct AdapterRecord {
  static constexpr uint64_t kMagic = 0x4164617074457874ull;
  PortCore* core = nullptr;
  std::unique_ptr<UCHAR[]> extensionBlock;  // header, then the device extension
  UCHAR* extension = nullptr;
  PORT_CONFIGURATION_INFORMATION config{};
  std::vector<ACCESS_RANGE> ranges;
  PciFunction* function = nullptr;
  uint32_t bus = 0;
  uint32_t slot = 0;
  std::vector<void*> windows;  // aligned blocks, freed with the record
  UCHAR* uncached = nullptr;
  std::unique_ptr<DmaSpace::Mapping> uncachedMap;
  bool finding = false;
  bool usable = false;
  bool interruptConnected = false;
  std::string deviceName;
  bool registered = false;  // the name was free and is ours
  // Guarded by the miniport lock.
  std::deque<std::shared_ptr<Request>> queue;
  std::unordered_map<SCSI_REQUEST_BLOCK*, std::shared_ptr<Request>> active;
  bool ready = true;

  ~AdapterRecord();
  static AdapterRecord* FromExtension(PVOID extension);
};

struct DriverObject {
  static constexpr uint64_t kMagic = 0x4472764f626a6563ull;
  uint64_t magic = kMagic;
  PortCore* core = nullptr;
};

class PortCore : public std::enable_shared_from_this<PortCore> {
public:
  PortCore(PciSystem& system, PortOptions options);
  ~PortCore();

  ULONG Attach(PDRIVER_ENTRY entry);
  ULONG Initialize(PHW_INITIALIZATION_DATA data, PVOID context);
  size_t AdapterCount() const;
  std::string DeviceName(size_t adapter) const;
  ScsiResult Execute(size_t adapter, ScsiRequest request);
  size_t QueuedRequests(size_t adapter) const;
  // The device side: one IOCTL on "\\.\scsiN:". Returns a Win32 error code.
  DWORD MiniportIoctl(size_t adapter, DWORD code, const BYTE* in, DWORD inLength, BYTE* out, DWORD outLength,
                      DWORD* returned);
  void Shutdown();

  // Services for the miniport (called under the miniport lock).
  PciSystem& System() { return system_; }
  void Complete(AdapterRecord& record, SCSI_REQUEST_BLOCK* srb);

private:
  // Holds the miniport lock. Interrupts raised meanwhile by other threads are left pending
  // for the holder, which runs them when it lets the lock go.
  class MiniportHold {
  public:
    explicit MiniportHold(const PortCore& core);
    ~MiniportHold();
    MiniportHold(const MiniportHold&) = delete;
    MiniportHold& operator=(const MiniportHold&) = delete;

  private:
    PortCore& core_;
    const PortCore* outer_;
  };
  bool HeldByThisThread() const;

  // Runs a request to completion; false when it was not completed (timeout, shut-down).
  bool Run(AdapterRecord& record, const std::shared_ptr<Request>& request, uint32_t waitMs, UCHAR* failure);
  void DispatchLocked(AdapterRecord& record);
  // The interrupt, on the thread that raised it: it runs HwInterrupt at once when the
  // miniport is free, else leaves it to whoever holds the miniport.
  void RaiseInterrupt();
  void ServiceInterrupts();
  void InterruptPassLocked();
  // Looks again at lines that stayed up with nobody claiming them, a millisecond apart.
  void RetryLoop();
  AdapterRecord* UsableAdapter(size_t index) const;

  PciSystem& system_;
  PortOptions options_;
  DriverObject driverObject_;
  PHW_INITIALIZATION_DATA hw_ = nullptr;
  HW_INITIALIZATION_DATA hwCopy_{};
  PVOID hwContext_ = nullptr;

  // The one lock around every call into the miniport; it also guards the adapter records.
  mutable AdaptiveMutex miniportLock_;
  std::vector<std::unique_ptr<AdapterRecord>> records_;
  mutable std::mutex listLock_;  // usable_ (also changed under the miniport lock)
  std::vector<AdapterRecord*> usable_;
  std::atomic<bool> stopping_{false};

  AdaptiveMutex completionLock_;  // after the miniport lock, never before
  std::condition_variable_any completed_;  // inFlight_ reached 0
  std::atomic<int> inFlight_{0};

  std::atomic<bool> irqPending_{false};
  std::mutex retryLock_;
  std::condition_variable retryWake_;
  bool retryPending_ = false;
  bool retryStop_ = false;
  std::thread retryThread_;
};

}  // namespace scsiport
