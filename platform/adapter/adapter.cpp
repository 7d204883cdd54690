#include "platform/adapter/adapter.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <iterator>

#include "platform/base/byte_order.h"

namespace adapter {

SimulatedAdapter::SimulatedAdapter(AdapterIdentity identity, scsiport::DmaSpace& dma)
    : firmware_(std::move(identity), dma), dma_(dma) {
  le::Put16(config_ + scsiport::kPciVendorIdOffset, kVendorId);
  le::Put16(config_ + scsiport::kPciDeviceIdOffset, kDeviceId);
  le::Put16(config_ + scsiport::kPciCommandOffset, 0x0006);  // memory space, bus master
  config_[0x08] = 0x01;                                           // revision
  config_[scsiport::kPciClassCodeOffset] = 0x00;                  // programming interface
  config_[0x0A] = 0x04;                                           // RAID controller
  config_[0x0B] = 0x01;                                           // mass storage
  config_[scsiport::kPciInterruptPinOffset] = 0x01;               // INTA#
}

SimulatedAdapter::~SimulatedAdapter() { Stop(); }

namespace {
// Commands that may run at once on the adapter's own threads (host threads that lend
// themselves come on top). Threads are made as the work asks for them.
constexpr size_t kMaximumPoolThreads = 16;
}  // namespace

void SimulatedAdapter::Start() {
  bool raise = false;
  {
    std::lock_guard<scsiport::AdaptiveMutex> hold(lock_);
    if (running_) return;
    running_ = true;
    stop_ = false;
    firmware_.StartBackground();
    // Writes that came before the start are taken now, in order.
    while (TakingLocked() && !inbound_.empty()) {
      TakeLocked(inbound_.front());
      inbound_.pop_front();
    }
    raise = PostBatchLocked();
  }
  if (raise) RaiseInterrupt();
}

void SimulatedAdapter::Stop() {
  std::vector<std::thread> pool;
  {
    std::unique_lock<scsiport::AdaptiveMutex> hold(lock_);
    if (!running_) return;
    stop_ = true;
    work_.notify_all();
    pool.swap(pool_);
  }
  for (std::thread& t : pool) t.join();
  {
    // Host threads that lent themselves finish the command they run.
    std::unique_lock<scsiport::AdaptiveMutex> hold(lock_);
    idle_.wait(hold, [&] { return runningCommands_ == 0; });
  }
  firmware_.StopBackground();  // answers the device commands still running, into finished_
  std::lock_guard<scsiport::AdaptiveMutex> hold(lock_);
  running_ = false;
  idleThreads_ = 0;
  wakesPending_ = 0;
  commands_.clear();
  finished_.clear();
}

void SimulatedAdapter::ReadConfig(uint32_t offset, uint8_t* out, uint32_t length) const {
  std::lock_guard<scsiport::AdaptiveMutex> hold(lock_);
  for (uint32_t i = 0; i < length; ++i) {
    uint32_t at = offset + i;
    out[i] = at < scsiport::kPciConfigSpaceSize ? config_[at] : 0xFF;
  }
}

void SimulatedAdapter::AssignResources(uint32_t bar0Base, uint8_t interruptLine) {
  std::lock_guard<scsiport::AdaptiveMutex> hold(lock_);
  // A 32-bit memory BAR, not prefetchable: the low 4 bits are 0.
  le::Put32(config_ + scsiport::kPciBar0Offset, bar0Base & ~0xFu);
  config_[scsiport::kPciInterruptLineOffset] = interruptLine;
}

uint32_t SimulatedAdapter::Bar0Base() const {
  std::lock_guard<scsiport::AdaptiveMutex> hold(lock_);
  return le::Get32(config_ + scsiport::kPciBar0Offset) & ~0xFu;
}

uint32_t SimulatedAdapter::ReadRegister(uint32_t offset) {
  std::lock_guard<scsiport::AdaptiveMutex> hold(lock_);
  if (offset == kInboundDoorbell) return inbound_.empty() ? 0 : lastInbound_;
  if (offset == kOutboundDoorbell) return outbound_;
  return 0;
}

void SimulatedAdapter::WriteRegister(uint32_t offset, uint32_t value) {
  bool raise = false;
  {
    std::lock_guard<scsiport::AdaptiveMutex> hold(lock_);
    if (offset == kInboundDoorbell) {
      lastInbound_ = value;
      // Writes wait while the firmware does not answer, and later ones queue behind them.
      if (!TakingLocked() || !inbound_.empty()) {
        inbound_.push_back(value);
        return;
      }
      TakeLocked(value);
    } else if (offset == kOutboundDoorbell) {
      outbound_ &= ~value;  // write one to clear
    } else {
      return;
    }
    raise = PostBatchLocked();
  }
  if (raise) RaiseInterrupt();
}

void SimulatedAdapter::TakeLocked(uint32_t value) {
  if ((value & kInboundPostBit) != 0) {
    uint32_t address = value & ~kInboundPostBit;
    uint8_t raw[kMailboxSize];
    uint8_t taken = 0;
    if (dma_.Read(address, raw, kMailboxSize) && dma_.Write(address + 15, &taken, 1)) {
      commands_.push_back({DecodeMailbox(raw), address + kBatchAfterMailbox, nextSequence_++});
      RunSoonLocked();
    } else {
      ++lostPosts_;
    }
  } else if (value == kInboundAcknowledge && awaitingAcknowledge_) {
    awaitingAcknowledge_ = false;
    line_.store(false);
  }
}

void SimulatedAdapter::RunSoonLocked() {
  if (scsiport::ThreadLoan::Claim(this)) return;  // the posting thread runs it next
  if (idleThreads_ > wakesPending_) {
    ++wakesPending_;
    work_.notify_one();
  } else if (pool_.size() < kMaximumPoolThreads) {
    pool_.emplace_back([this] { WorkerLoop(); });
  }
  // Else every pool thread is busy, and each takes queued commands before it waits again.
}

void SimulatedAdapter::ConnectInterrupt(std::function<void()> onAssert) {
  std::unique_lock<scsiport::AdaptiveMutex> hold(handlerLock_);
  handlerIdle_.wait(hold, [&] { return handlerCalls_ == 0; });
  onAssert_ = std::move(onAssert);
}

void SimulatedAdapter::RaiseInterrupt() {
  {
    std::lock_guard<scsiport::AdaptiveMutex> hold(handlerLock_);
    if (!onAssert_) return;
    ++handlerCalls_;
  }
  // Not replaced while a call runs (ConnectInterrupt waits), so it is called unlocked: the
  // handler may write a register that raises the line again on this thread.
  onAssert_();
  std::lock_guard<scsiport::AdaptiveMutex> hold(handlerLock_);
  if (--handlerCalls_ == 0) handlerIdle_.notify_all();
}

void SimulatedAdapter::HoldCompletions(bool holdCompletions) {
  bool raise = false;
  {
    std::lock_guard<scsiport::AdaptiveMutex> guard(lock_);
    holding_ = holdCompletions;
    raise = PostBatchLocked();
  }
  if (raise) RaiseInterrupt();
}

void SimulatedAdapter::SetAnswering(bool answering) {
  bool raise = false;
  {
    std::lock_guard<scsiport::AdaptiveMutex> guard(lock_);
    answering_ = answering;
    while (TakingLocked() && !inbound_.empty()) {
      TakeLocked(inbound_.front());
      inbound_.pop_front();
    }
    // Commands taken before the firmware stopped answering run again.
    for (size_t i = 0; TakingLocked() && i < commands_.size(); ++i) RunSoonLocked();
    raise = PostBatchLocked();
  }
  if (raise) RaiseInterrupt();
}

bool SimulatedAdapter::WaitFinished(size_t count, uint32_t waitMs) {
  std::unique_lock<scsiport::AdaptiveMutex> hold(lock_);
  return finishedChanged_.wait_for(hold, std::chrono::milliseconds(waitMs), [&] { return finished_.size() >= count; });
}

uint64_t SimulatedAdapter::LostPosts() const {
  std::lock_guard<scsiport::AdaptiveMutex> hold(lock_);
  return lostPosts_;
}

bool SimulatedAdapter::PostBatchLocked() {
  while (TakingLocked() && !holding_ && !awaitingAcknowledge_ && outbound_ == 0 && !finished_.empty()) {
    // One status per batch: take the oldest finished command's status and batch address, and
    // up to 50 of the finished commands that share both, oldest first.
    const Finished first = finished_.front();
    uint8_t batch[kBatchSize] = {};
    size_t count = 0;
    for (auto it = finished_.begin(); it != finished_.end() && count < kBatchMaximumIds;) {
      if (it->status == first.status && it->batchAddress == first.batchAddress) {
        batch[2 + count++] = it->id;
        it = finished_.erase(it);
      } else {
        ++it;
      }
    }
    batch[0] = static_cast<uint8_t>(count);
    batch[1] = first.status;
    // A batch area the host no longer maps cannot be written: the completions are lost with it.
    if (!dma_.Write(first.batchAddress, batch, kBatchSize)) continue;
    outbound_ = kOutboundCompletions;
    awaitingAcknowledge_ = true;
    line_.store(true);
    return true;
  }
  return false;
}

void SimulatedAdapter::Finish(const Finished& done) {
  bool raise = false;
  {
    std::lock_guard<scsiport::AdaptiveMutex> hold(lock_);
    if (!running_) return;
    // Kept in post order, so that batches do not depend on which thread finished first.
    auto at = finished_.end();
    while (at != finished_.begin() && std::prev(at)->sequence > done.sequence) --at;
    finished_.insert(at, done);
    finishedChanged_.notify_all();
    raise = PostBatchLocked();
  }
  if (raise) RaiseInterrupt();
}

void SimulatedAdapter::Run(Command command) {
  // Most commands finish here; a timed device command finishes later, on the firmware's
  // background thread.
  Finished done{command.mailbox.id, 0, command.batchAddress, command.sequence};
  firmware_.Submit(command.mailbox, [this, done](uint8_t status) mutable {
    done.status = status;
    Finish(done);
  });
}

void SimulatedAdapter::LendThread() {
  std::unique_lock<scsiport::AdaptiveMutex> hold(lock_);
  if (!TakingLocked() || commands_.empty()) return;
  Command command = commands_.front();
  commands_.pop_front();
  ++runningCommands_;
  hold.unlock();
  Run(command);
  hold.lock();
  if (--runningCommands_ == 0) idle_.notify_all();
}

void SimulatedAdapter::WorkerLoop() {
  std::unique_lock<scsiport::AdaptiveMutex> hold(lock_);
  for (;;) {
    if (stop_) return;
    if (!TakingLocked() || commands_.empty()) {
      ++idleThreads_;
      work_.wait(hold, [&] { return stop_ || (TakingLocked() && !commands_.empty()); });
      --idleThreads_;
      if (wakesPending_ > 0) --wakesPending_;
      continue;
    }
    Command command = commands_.front();
    commands_.pop_front();
    ++runningCommands_;
    hold.unlock();
    Run(command);
    hold.lock();
    if (--runningCommands_ == 0) idle_.notify_all();
  }
}

}  // namespace adapter
