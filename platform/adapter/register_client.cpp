/*
 * Plays the host side of the mailbox protocol. A command is encoded into the shared area,
 * announced through the inbound doorbell, and answered by a batch that is copied out and then
 * acknowledged; Run joins these steps for one command. The interrupt callback only wakes a waiter
 * through interrupt_ under lock_, while the outbound doorbell decides whether a batch is there.
 * The shared area itself is not locked, so callers must not overlap their calls.
 */
#include "platform/adapter/register_client.h"

#include <chrono>
#include <thread>

namespace adapter {

namespace {
using Clock = std::chrono::steady_clock;
constexpr size_t kSharedAreaSize = 504;
}  // namespace

// The mapping refers to the vector's storage, so bytes_ must never be resized. Declared after
// bytes_, map_ is destroyed first.
DmaBuffer::DmaBuffer(scsiport::DmaSpace& dma, size_t length, bool scattered) : bytes_(length, 0) {
  map_ = scattered ? dma.MapScattered(bytes_.data(), static_cast<uint32_t>(length))
                   : dma.MapContiguous(bytes_.data(), static_cast<uint32_t>(length));
}

// An offset past the end or a failed lookup also gives 0.
uint32_t DmaBuffer::Physical(size_t offset) const {
  uint32_t physical = 0, contiguous = 0;
  if (!map_ || offset >= bytes_.size() || !map_->PhysicalAddress(bytes_.data() + offset, &physical, &contiguous)) return 0;
  return physical;
}

uint32_t DmaBuffer::Contiguous(size_t offset) const {
  uint32_t physical = 0, contiguous = 0;
  if (!map_ || offset >= bytes_.size() || !map_->PhysicalAddress(bytes_.data() + offset, &physical, &contiguous)) return 0;
  return contiguous;
}

RegisterClient::RegisterClient(SimulatedAdapter& adapter, scsiport::DmaSpace& dma)
    : adapter_(adapter), shared_(dma, kSharedAreaSize) {
  // Setting the flag under the lock keeps a wake-up from slipping between the waiter's test and
  // its sleep.
  adapter_.ConnectInterrupt([this] {
    std::lock_guard<std::mutex> hold(lock_);
    interrupt_ = true;
    raised_.notify_all();
  });
}

// The callback captures this, so it is detached before the members go away.
RegisterClient::~RegisterClient() { adapter_.ConnectInterrupt(nullptr); }

bool RegisterClient::Post(const Mailbox& mailbox, uint32_t waitMs) {
  auto deadline = Clock::now() + std::chrono::milliseconds(waitMs);
  // The firmware clears the busy byte while it takes a post; once the inbound doorbell reads
  // 0 every post has been taken and the byte is stable.
  const uint8_t* busy = shared_.data() + 0x10 + 15;
  while (adapter_.ReadRegister(kInboundDoorbell) != 0 || *busy != 0) {
    if (Clock::now() > deadline) return false;
    std::this_thread::yield();
  }
  Mailbox m = mailbox;
  m.busy = 1;
  EncodeMailbox(m, shared_.data() + 0x10);
  // Rung last, once the mailbox is complete. The address must have bit 0 clear: 0x5010 is posted
  // as 0x5011.
  adapter_.WriteRegister(kInboundDoorbell, MailboxPhysical() | kInboundPostBit);
  return true;
}

bool RegisterClient::WaitBatch(Batch* batch, uint32_t waitMs) {
  auto deadline = Clock::now() + std::chrono::milliseconds(waitMs);
  {
    std::unique_lock<std::mutex> hold(lock_);
    while (adapter_.ReadRegister(kOutboundDoorbell) != kOutboundCompletions) {
      if (raised_.wait_until(hold, deadline, [&] { return interrupt_; })) interrupt_ = false;
      // The doorbell is read once more, so a batch arriving right at the deadline still counts.
      if (Clock::now() > deadline && adapter_.ReadRegister(kOutboundDoorbell) != kOutboundCompletions) return false;
    }
    interrupt_ = false;
  }
  const uint8_t* area = shared_.data() + 0x20;
  batch->status = area[1];
  // Copied before the acknowledgement, which tells the firmware the batch has been read.
  batch->ids.assign(area + 2, area + 2 + std::min<size_t>(area[0], kBatchMaximumIds));
  adapter_.WriteRegister(kOutboundDoorbell, kOutboundCompletions);
  adapter_.WriteRegister(kInboundDoorbell, kInboundAcknowledge);
  while (adapter_.ReadRegister(kInboundDoorbell) != 0) {
    if (Clock::now() > deadline) return false;
    std::this_thread::yield();
  }
  return true;
}

// Batches without this id are consumed and dropped, so don't use it while other completions
// matter. Posting and waiting are timed separately; the total can approach three times waitMs.
uint16_t RegisterClient::Run(Mailbox mailbox, uint32_t waitMs) {
  if (!Post(mailbox, waitMs)) return 0xFFFF;
  Batch batch;
  auto deadline = Clock::now() + std::chrono::milliseconds(waitMs);
  while (Clock::now() < deadline) {
    if (!WaitBatch(&batch, waitMs)) return 0xFFFF;
    for (uint8_t id : batch.ids)
      if (id == mailbox.id) return batch.status;
  }
  return 0xFFFF;
}

}  // namespace adapter
