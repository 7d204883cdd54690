// A stand-in adapter whose firmware the test writes: it takes each posted mailbox, asks the
// test's answer function what to do with it, and posts whatever completion batch the test
// asks for, well-formed or not. Start-up commands are answered at once.
#pragma once

#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/scsiport/pci_bus.h"
#include "platform/base/byte_order.h"

namespace driver_test {

struct PostedMailbox {
  uint8_t bytes[16];
  uint8_t opcode() const { return bytes[0]; }
  uint8_t id() const { return bytes[1]; }
  uint32_t address() const { return le::Get32(bytes + 8); }
};

class ScriptedAdapter : public scsiport::PciFunction {
public:
  // Returns the status to complete the command with at once, or nothing to hold it.
  using Answer = std::function<std::optional<uint8_t>(const PostedMailbox&, scsiport::DmaSpace&)>;

  ScriptedAdapter(scsiport::DmaSpace& dma, Answer answer) : dma_(dma), answer_(std::move(answer)) {
    le::Put16(config_ + 0, 0x8086);
    le::Put16(config_ + 2, 0x1960);
  }

  void ReadConfig(uint32_t offset, uint8_t* out, uint32_t length) const override {
    for (uint32_t i = 0; i < length; ++i) out[i] = offset + i < sizeof config_ ? config_[offset + i] : 0;
  }
  void AssignResources(uint32_t bar0Base, uint8_t interruptLine) override {
    le::Put32(config_ + 0x10, bar0Base);
    config_[0x3C] = interruptLine;
  }
  uint32_t Bar0Base() const override { return le::Get32(config_ + 0x10); }
  uint32_t Bar0Length() const override { return 0x2000; }
  bool InterruptAsserted() const override {
    std::lock_guard<std::mutex> hold(lock_);
    return outbound_ != 0;
  }
  void ConnectInterrupt(std::function<void()> onAssert) override {
    std::lock_guard<std::mutex> hold(lock_);
    onAssert_ = std::move(onAssert);
  }
  uint32_t ReadRegister(uint32_t offset) override {
    std::lock_guard<std::mutex> hold(lock_);
    return offset == 0x132C ? outbound_ : 0;
  }
  void WriteRegister(uint32_t offset, uint32_t value) override {
    std::unique_lock<std::mutex> hold(lock_);
    if (offset == 0x132C) {
      outbound_ &= ~value;
      return;
    }
    if (offset != 0x1320) return;
    if (value == 2) {
      ++acknowledges_;
      changed_.notify_all();
      return;
    }
    if ((value & 1) == 0) return;
    PostedMailbox m;
    mailbox_ = value & ~1u;
    if (!dma_.Read(mailbox_, m.bytes, 16)) return;
    uint8_t zero = 0;
    dma_.Write(mailbox_ + 15, &zero, 1);
    posts_.push_back(m);
    changed_.notify_all();
    std::optional<uint8_t> status = answer_(m, dma_);
    if (status) PostLocked(*status, {m.id()}, 1);
  }

  // Posts a batch: `count` is written as the batch's count whatever the ids given.
  void Post(uint8_t status, std::vector<uint8_t> ids, int count = -1) {
    std::function<void()> raise;
    {
      std::lock_guard<std::mutex> hold(lock_);
      PostLocked(status, ids, count < 0 ? static_cast<int>(ids.size()) : count);
      raise = onAssert_;
    }
    if (raise) raise();
  }
  // Waits (bounded) until `n` mailboxes have been posted in all.
  bool WaitPosts(size_t n) {
    std::unique_lock<std::mutex> hold(lock_);
    return changed_.wait_for(hold, std::chrono::seconds(20), [&] { return posts_.size() >= n; });
  }
  bool WaitAcknowledges(size_t n) {
    std::unique_lock<std::mutex> hold(lock_);
    return changed_.wait_for(hold, std::chrono::seconds(20), [&] { return acknowledges_ >= n; });
  }
  std::vector<PostedMailbox> Posts() const {
    std::lock_guard<std::mutex> hold(lock_);
    return posts_;
  }
  size_t Acknowledges() const {
    std::lock_guard<std::mutex> hold(lock_);
    return acknowledges_;
  }

private:
  void PostLocked(uint8_t status, const std::vector<uint8_t>& ids, int count) {
    uint8_t batch[2 + 64] = {};
    batch[0] = static_cast<uint8_t>(count);
    batch[1] = status;
    for (size_t i = 0; i < ids.size() && i < 64; ++i) batch[2 + i] = ids[i];
    dma_.Write(mailbox_ + 0x10, batch, 2 + 50);
    outbound_ = 0x10001234u;
  }

  scsiport::DmaSpace& dma_;
  Answer answer_;
  uint8_t config_[256] = {};
  mutable std::mutex lock_;
  std::condition_variable changed_;
  std::function<void()> onAssert_;
  uint32_t outbound_ = 0;
  uint32_t mailbox_ = 0;
  size_t acknowledges_ = 0;
  std::vector<PostedMailbox> posts_;
};

}  // namespace driver_test
