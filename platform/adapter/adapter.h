// The simulated adapter as a PCI function: configuration space (vendor 0x8086, device
// 0x1960), BAR 0 with the 8 KB register window, a level-triggered interrupt line, and the
// firmware behind the doorbells.
//
// Doorbell protocol. A write to the inbound doorbell of a mailbox address with bit 0 set posts
// the mailbox: the firmware copies its 16 bytes and clears its busy byte before the write
// returns, and runs the command. Finished commands are reported in batches of up to 50 ids
// that share one status, written 0x10 bytes after the mailbox (count, status, ids); the
// outbound doorbell then reads 0x10001234 and the line goes up. The host clears the outbound
// doorbell by writing back the value read, and acknowledges with 2 on the inbound doorbell;
// the line drops with the acknowledge, and the next batch follows once both have happened.
// Every inbound write is taken in order; while the firmware does not answer they wait, and
// the inbound doorbell reads back the last value written until every write has been taken,
// then 0.
//
// Commands run side by side: on the host thread that posted them when it lends itself
// (scsiport::ThreadLoan), else on a small pool of the adapter's own threads. The thread that
// finishes a command posts the batch itself and raises the line on that same thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/adapter/firmware.h"
#include "platform/scsiport/adaptive_mutex.h"
#include "platform/scsiport/pci_bus.h"

namespace adapter {

constexpr uint16_t kVendorId = 0x8086;
constexpr uint16_t kDeviceId = 0x1960;

class SimulatedAdapter : public scsiport::PciFunction {
public:
  SimulatedAdapter(AdapterIdentity identity, scsiport::DmaSpace& dma);
  ~SimulatedAdapter() override;  // stops the firmware

  Firmware& firmware() { return firmware_; }
  // Starts the firmware; Stop ends it (commands not yet finished are dropped).
  void Start();
  void Stop();

  // ---- scsiport::PciFunction ----
  void ReadConfig(uint32_t offset, uint8_t* out, uint32_t length) const override;
  void AssignResources(uint32_t bar0Base, uint8_t interruptLine) override;
  uint32_t Bar0Base() const override;
  uint32_t Bar0Length() const override { return kRegisterWindowSize; }
  uint32_t ReadRegister(uint32_t offset) override;
  void WriteRegister(uint32_t offset, uint32_t value) override;
  bool InterruptAsserted() const override { return line_.load(); }
  void ConnectInterrupt(std::function<void()> onAssert) override;
  void LendThread() override;

  // ---- Controls for tests and fault injection ----
  // While held, finished commands wait and no batch is posted; releasing posts them.
  void HoldCompletions(bool hold);
  // A firmware that does not answer takes no mailbox and posts nothing until it answers again.
  void SetAnswering(bool answering);
  // Waits until `count` finished commands wait for a batch (with completions held).
  bool WaitFinished(size_t count, uint32_t waitMs);
  // Mailboxes that could not be read (bus errors on the post itself).
  uint64_t LostPosts() const;

private:
  struct Command {
    Mailbox mailbox;
    uint32_t batchAddress;
    uint64_t sequence;  // post order
  };
  struct Finished {
    uint8_t id;
    uint8_t status;
    uint32_t batchAddress;
    uint64_t sequence;
  };
  bool TakingLocked() const { return running_ && !stop_ && answering_; }
  // Takes one inbound write. REQUIRES: lock_ held and TakingLocked().
  void TakeLocked(uint32_t value);
  // Has a queued command run: left for the loan of the calling thread, or on a pool thread.
  void RunSoonLocked();
  // Posts the next batch when the host has cleared the last one; true when the line went up
  // (the caller raises the interrupt once lock_ is released).
  bool PostBatchLocked();
  void RaiseInterrupt();
  void Run(Command command);
  void Finish(const Finished& finished);
  void WorkerLoop();

  Firmware firmware_;
  scsiport::DmaSpace& dma_;
  uint8_t config_[scsiport::kPciConfigSpaceSize] = {};

  mutable scsiport::AdaptiveMutex lock_;  // everything below except line_ and the interrupt handler
  std::condition_variable_any work_;  // the pool
  std::condition_variable_any finishedChanged_;
  std::condition_variable_any idle_;  // commands stopped running (for Stop)
  std::deque<uint32_t> inbound_;  // doorbell writes not yet taken
  uint32_t lastInbound_ = 0;
  uint32_t outbound_ = 0;
  bool awaitingAcknowledge_ = false;
  std::deque<Command> commands_;
  std::deque<Finished> finished_;  // in post order
  uint64_t nextSequence_ = 0;
  size_t runningCommands_ = 0;
  bool holding_ = false;
  bool answering_ = true;
  bool running_ = false;
  bool stop_ = false;
  uint64_t lostPosts_ = 0;
  std::vector<std::thread> pool_;
  size_t idleThreads_ = 0;   // pool threads waiting for work
  size_t wakesPending_ = 0;  // of those, notified but not yet awake

  std::atomic<bool> line_{false};
  scsiport::AdaptiveMutex handlerLock_;
  std::condition_variable_any handlerIdle_;
  std::function<void()> onAssert_;
  int handlerCalls_ = 0;
};

}  // namespace adapter
