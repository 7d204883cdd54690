#include "platform/adapter/adapter.h"

#include <algorithm>
#include <chrono>
#include <cstring>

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

void SimulatedAdapter::Start() {
  std::lock_guard<std::mutex> hold(lock_);
  if (running_) return;
  running_ = true;
  stop_ = false;
  doorbellThread_ = std::thread([this] { DoorbellLoop(); });
  executorThread_ = std::thread([this] { ExecutorLoop(); });
  firmware_.StartBackground();
}

void SimulatedAdapter::Stop() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (!running_) return;
    stop_ = true;
    wake_.notify_all();
    work_.notify_all();
  }
  doorbellThread_.join();
  executorThread_.join();
  firmware_.StopBackground();  // answers the device commands still running, into finished_
  std::lock_guard<std::mutex> hold(lock_);
  running_ = false;
  commands_.clear();
  finished_.clear();
}

void SimulatedAdapter::ReadConfig(uint32_t offset, uint8_t* out, uint32_t length) const {
  std::lock_guard<std::mutex> hold(lock_);
  for (uint32_t i = 0; i < length; ++i) {
    uint32_t at = offset + i;
    out[i] = at < scsiport::kPciConfigSpaceSize ? config_[at] : 0xFF;
  }
}

void SimulatedAdapter::AssignResources(uint32_t bar0Base, uint8_t interruptLine) {
  std::lock_guard<std::mutex> hold(lock_);
  // A 32-bit memory BAR, not prefetchable: the low 4 bits are 0.
  le::Put32(config_ + scsiport::kPciBar0Offset, bar0Base & ~0xFu);
  config_[scsiport::kPciInterruptLineOffset] = interruptLine;
}

uint32_t SimulatedAdapter::Bar0Base() const {
  std::lock_guard<std::mutex> hold(lock_);
  return le::Get32(config_ + scsiport::kPciBar0Offset) & ~0xFu;
}

uint32_t SimulatedAdapter::ReadRegister(uint32_t offset) {
  std::lock_guard<std::mutex> hold(lock_);
  if (offset == kInboundDoorbell) return inbound_.empty() ? 0 : lastInbound_;
  if (offset == kOutboundDoorbell) return outbound_;
  return 0;
}

void SimulatedAdapter::WriteRegister(uint32_t offset, uint32_t value) {
  std::lock_guard<std::mutex> hold(lock_);
  if (offset == kInboundDoorbell) {
    inbound_.push_back(value);
    lastInbound_ = value;
    wake_.notify_all();
  } else if (offset == kOutboundDoorbell) {
    outbound_ &= ~value;  // write one to clear
    wake_.notify_all();
  }
}

void SimulatedAdapter::ConnectInterrupt(std::function<void()> onAssert) {
  std::lock_guard<std::mutex> hold(handlerLock_);
  onAssert_ = std::move(onAssert);
}

void SimulatedAdapter::HoldCompletions(bool hold) {
  std::lock_guard<std::mutex> guard(lock_);
  holding_ = hold;
  wake_.notify_all();
}

void SimulatedAdapter::SetAnswering(bool answering) {
  std::lock_guard<std::mutex> guard(lock_);
  answering_ = answering;
  wake_.notify_all();
  work_.notify_all();
}

bool SimulatedAdapter::WaitFinished(size_t count, uint32_t waitMs) {
  std::unique_lock<std::mutex> hold(lock_);
  return finishedChanged_.wait_for(hold, std::chrono::milliseconds(waitMs), [&] { return finished_.size() >= count; });
}

uint64_t SimulatedAdapter::LostPosts() const {
  std::lock_guard<std::mutex> hold(lock_);
  return lostPosts_;
}

bool SimulatedAdapter::PostBatchLocked(std::unique_lock<std::mutex>&) {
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
  if (!dma_.Write(first.batchAddress, batch, kBatchSize)) return false;
  outbound_ = kOutboundCompletions;
  awaitingAcknowledge_ = true;
  line_.store(true);
  return true;
}

void SimulatedAdapter::DoorbellLoop() {
  std::unique_lock<std::mutex> hold(lock_);
  for (;;) {
    wake_.wait(hold, [&] {
      return stop_ || (answering_ && (!inbound_.empty() || (!holding_ && !awaitingAcknowledge_ && outbound_ == 0 &&
                                                            !finished_.empty())));
    });
    if (stop_) return;
    while (!inbound_.empty()) {
      uint32_t value = inbound_.front();
      if ((value & kInboundPostBit) != 0) {
        uint32_t address = value & ~kInboundPostBit;
        uint8_t raw[kMailboxSize];
        uint8_t taken = 0;
        if (dma_.Read(address, raw, kMailboxSize) && dma_.Write(address + 15, &taken, 1)) {
          commands_.push_back({DecodeMailbox(raw), address + kBatchAfterMailbox});
          work_.notify_one();
        } else {
          ++lostPosts_;
        }
      } else if (value == kInboundAcknowledge && awaitingAcknowledge_) {
        awaitingAcknowledge_ = false;
        line_.store(false);
      }
      inbound_.pop_front();
    }
    if (!holding_ && !awaitingAcknowledge_ && outbound_ == 0 && !finished_.empty()) {
      if (PostBatchLocked(hold)) {
        hold.unlock();
        {
          std::lock_guard<std::mutex> handler(handlerLock_);
          if (onAssert_) onAssert_();
        }
        hold.lock();
      }
    }
  }
}

void SimulatedAdapter::ExecutorLoop() {
  std::unique_lock<std::mutex> hold(lock_);
  for (;;) {
    work_.wait(hold, [&] { return stop_ || (answering_ && !commands_.empty()); });
    if (stop_) return;
    auto [mailbox, batchAddress] = commands_.front();
    commands_.pop_front();
    hold.unlock();
    // Most commands finish here; a timed device command finishes later, on the firmware's
    // background thread, while the executor goes on with the next command.
    uint8_t id = mailbox.id;
    uint32_t batch = batchAddress;
    firmware_.Submit(mailbox, [this, id, batch](uint8_t status) {
      std::lock_guard<std::mutex> done(lock_);
      finished_.push_back({id, status, batch});
      wake_.notify_all();
      finishedChanged_.notify_all();
    });
    hold.lock();
  }
}

}  // namespace adapter
