// A fake adapter behind a FakePort: devices on its channels answer pass-through packets, and
// the adapter answers its inquiry, its configuration block (device states) and error counts.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include "protocol/ioctl_packet.h"
#include "protocol/opcodes.h"
#include "protocol/pass_through_block.h"
#include "platform/base/byte_order.h"
#include "tests/engine/fake_port.h"

namespace testing_support {

class FakeScsiBus {
public:
  // Answers one SCSI command: the block as sent (the device may write sense data into it) and
  // the SCSI data behind it. The return value becomes the packet status.
  using Device = std::function<uint8_t(PassThroughBlock& block, uint8_t* data, uint32_t dataLength)>;

  // Answers every packet of `port` from now on.
  void Attach(FakePort& port) {
    std::shared_ptr<State> state = state_;
    port.SetHandler([state](const IoctlHeader& h, uint8_t* data, uint32_t n) { return state->Answer(h, data, n); });
  }
  void SetDevice(int channel, int target, Device device) {
    std::lock_guard<std::mutex> hold(state_->lock);
    state_->devices[{channel, target}] = std::move(device);
  }
  // The device state byte of entry channel*15 + slot of the adapter's configuration block
  // (adapter coding: 0-2 ready, 3 online, 4 failed, 5 rebuild, 6 hot spare, 7 empty). Default 0.
  void SetSlotState(int channel, int slot, uint8_t state) {
    std::lock_guard<std::mutex> hold(state_->lock);
    state_->slotStates[{channel, slot}] = state;
  }
  void SetConfigStatus(uint8_t status) {
    std::lock_guard<std::mutex> hold(state_->lock);
    state_->configStatus = status;
  }
  void SetErrorCounts(uint8_t media, uint8_t other, uint8_t status = 0) {
    std::lock_guard<std::mutex> hold(state_->lock);
    state_->errorCounts[0] = media;
    state_->errorCounts[1] = other;
    state_->errorCountStatus = status;
  }

private:
  struct State {
    std::mutex lock;
    std::map<std::pair<int, int>, Device> devices;
    std::map<std::pair<int, int>, uint8_t> slotStates;
    uint8_t configStatus = 0;
    uint8_t errorCounts[2] = {0, 0};
    uint8_t errorCountStatus = 0;

    uint8_t Answer(const IoctlHeader& h, uint8_t* data, uint32_t n) {
      std::lock_guard<std::mutex> hold(lock);
      switch (h.opcode) {
        case OP_ADAPTER_INQUIRY:
          return 0;
        case OP_READ_CONFIG: {
          if (n != 1436) return 0xFF;
          std::memset(data, 0, n);
          for (auto& [where, state] : slotStates) data[836 + (where.first * 15 + where.second) * 8 + 1] = state;
          return configStatus;
        }
        case OP_GET_ERROR_COUNTS:
          if (n != 2) return 0xFF;
          data[0] = errorCounts[0];
          data[1] = errorCounts[1];
          return errorCountStatus;
        case OP_PASS_THROUGH: {
          PassThroughBlock block;
          if (n < PT_BLOCK_SIZE || DecodePassThroughBlock(data, n, &block) != PassThroughDecodeStatus::Ok ||
              block.dataLength != n - PT_BLOCK_SIZE)
            return 0xFF;
          auto device = devices.find({block.channel, block.target});
          if (device == devices.end()) return 0x0E;  // no device answers on that id
          uint8_t status = device->second(block, data + PT_BLOCK_SIZE, block.dataLength);
          EncodePassThroughBlock(block, data);
          return status;
        }
        default:
          return 0xFF;
      }
    }
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

// A disk of `blocks` blocks of `blockLength` bytes, kept in memory, that answers READ
// CAPACITY, READ(10) and WRITE(10) and lets a test spoil a group of 4096 bytes or park the
// diagnostic's thread in the middle of a transfer.
class FakeDisk {
public:
  FakeDisk(uint32_t blocks, uint32_t blockLength) : state_(std::make_shared<State>(blocks, blockLength)) {}

  FakeScsiBus::Device AsDevice() {
    std::shared_ptr<State> state = state_;
    return [state](PassThroughBlock& b, uint8_t* d, uint32_t n) { return state->Answer(b, d, n); };
  }

  // The group (4096 bytes) whose write fails, whose read fails, or whose data comes back
  // spoiled; -1 for none.
  void FailWriteOf(int64_t group) { Set(&State::failWrite, group); }
  void FailReadOf(int64_t group) { Set(&State::failRead, group); }
  void SpoilReadOf(int64_t group) { Set(&State::spoilRead, group); }
  // The write of that many-th group (counting from 1) waits inside the transfer until
  // Release(); WaitParked() returns once it waits.
  void ParkAtWrite(uint32_t count) { Set(&State::parkAt, count); }
  bool WaitParked() {
    std::unique_lock<std::mutex> hold(state_->lock);
    return state_->changed.wait_for(hold, std::chrono::seconds(30), [&] { return state_->parked; });
  }
  void Release() {
    std::lock_guard<std::mutex> hold(state_->lock);
    state_->released = true;
    state_->changed.notify_all();
  }

  uint32_t Writes() { return Get(&State::writes); }
  uint32_t Reads() { return Get(&State::reads); }
  // Transfers that reached past the end of the disk or did not match the data length.
  uint32_t Violations() { return Get(&State::violations); }
  // Distinct groups written.
  size_t GroupsWritten() {
    std::lock_guard<std::mutex> hold(state_->lock);
    return state_->groupsWritten.size();
  }

private:
  struct State {
    State(uint32_t b, uint32_t l) : blocks(b), blockLength(l), bytes(static_cast<size_t>(b) * l) {}
    std::mutex lock;
    std::condition_variable changed;
    uint32_t blocks;
    uint32_t blockLength;
    std::vector<uint8_t> bytes;
    int64_t failWrite = -1, failRead = -1, spoilRead = -1;
    uint32_t parkAt = 0;
    bool parked = false, released = false;
    uint32_t writes = 0, reads = 0, violations = 0;
    std::set<uint64_t> groupsWritten;

    uint8_t Answer(PassThroughBlock& b, uint8_t* d, uint32_t n) {
      std::unique_lock<std::mutex> hold(lock);
      uint8_t op = b.cdb[0];
      if (op == 0x25) {
        if (n < 8) return 0xFF;
        be::Put32(d, blocks - 1);
        be::Put32(d + 4, blockLength);
        return 0;
      }
      if (op != 0x28 && op != 0x2A) return 0xFF;
      uint64_t lba = be::Get32(b.cdb + 2);
      uint64_t count = be::Get16(b.cdb + 7);
      if (lba + count > blocks || count * blockLength != n) {
        ++violations;
        return PT_STATUS_CHECK_CONDITION;
      }
      uint64_t group = lba * blockLength / 4096;
      uint8_t* at = bytes.data() + lba * blockLength;
      if (op == 0x2A) {
        ++writes;
        groupsWritten.insert(group);
        if (parkAt != 0 && writes == parkAt) {
          parked = true;
          changed.notify_all();
          changed.wait(hold, [&] { return released; });
        }
        if (static_cast<int64_t>(group) == failWrite) return PT_STATUS_CHECK_CONDITION;
        std::memcpy(at, d, n);
        return 0;
      }
      ++reads;
      if (static_cast<int64_t>(group) == failRead) return PT_STATUS_CHECK_CONDITION;
      std::memcpy(d, at, n);
      if (static_cast<int64_t>(group) == spoilRead) d[n - 1] ^= 0x40;
      return 0;
    }
  };
  template <typename T>
  void Set(T State::*field, T value) {
    std::lock_guard<std::mutex> hold(state_->lock);
    (*state_).*field = value;
  }
  uint32_t Get(uint32_t State::*field) {
    std::lock_guard<std::mutex> hold(state_->lock);
    return (*state_).*field;
  }
  std::shared_ptr<State> state_;
};

}  // namespace testing_support
