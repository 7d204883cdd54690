// A small host that drives an adapter through its registers alone, with no driver: it keeps a
// shared area (mailbox and batch) mapped for DMA, posts mailboxes, waits for batches and
// acknowledges them. Tests and benchmarks use it; every wait is bounded.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/adapter/adapter.h"
#include "platform/scsiport/pci_bus.h"

namespace adapter {

// Host memory the adapter may reach.
class DmaBuffer {
public:
  DmaBuffer(scsiport::DmaSpace& dma, size_t length, bool scattered = false);
  uint8_t* data() { return bytes_.data(); }
  size_t size() const { return bytes_.size(); }
  uint32_t Physical(size_t offset = 0) const;  // of a byte (0 when unmapped)
  uint32_t Contiguous(size_t offset) const;    // bytes physically contiguous from there

private:
  std::vector<uint8_t> bytes_;
  std::unique_ptr<scsiport::DmaSpace::Mapping> map_;
};

struct Batch {
  uint8_t status = 0;
  std::vector<uint8_t> ids;
};

class RegisterClient {
public:
  RegisterClient(SimulatedAdapter& adapter, scsiport::DmaSpace& dma);
  ~RegisterClient();

  // Waits for the mailbox to be free, writes it (busy set) and rings the doorbell.
  bool Post(const Mailbox& mailbox, uint32_t waitMs = 5000);
  // Waits for the next batch, reads it, clears the outbound doorbell and acknowledges.
  bool WaitBatch(Batch* batch, uint32_t waitMs = 5000);
  // Posts one command and returns its status once its id has come back (0xFFFF: no answer).
  uint16_t Run(Mailbox mailbox, uint32_t waitMs = 5000);

  uint32_t MailboxPhysical() const { return shared_.Physical(0x10); }
  DmaBuffer& Shared() { return shared_; }

private:
  SimulatedAdapter& adapter_;
  DmaBuffer shared_;
  std::mutex lock_;
  std::condition_variable raised_;
  bool interrupt_ = false;
};

}  // namespace adapter
