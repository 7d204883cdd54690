// Fake SCSI port devices "\\.\scsiN:" for the engine's tests: each records every management
// packet it receives and answers through a handler the test sets.
#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "protocol/ioctl_packet.h"
#include "engine/engine_state.h"
#include "engine/sessions/port_scan.h"
#include "platform/win32/kernel.h"

namespace testing_support {

class FakePort : public win32::Device {
public:
  // Answers one packet: `data` is the packet's data (dataLength bytes from offset 36); the
  // return value becomes the status byte.
  using Handler = std::function<uint8_t(const IoctlHeader& header, uint8_t* data, uint32_t dataLength)>;

  // The handler runs outside the port's lock, so that a handler that holds one packet (a
  // worker's long operation) does not hold the packets of other threads.
  DWORD Control(DWORD code, const BYTE* in, DWORD inLength, BYTE* out, DWORD outLength, DWORD* returned) override {
    Handler handler;
    {
      std::lock_guard<std::mutex> hold(lock_);
      if (recording_) packets_.emplace_back(in, in + inLength);
      if (code != IOCTL_SCSI_MINIPORT || refuse_) return ERROR_GEN_FAILURE;
      handler = handler_;
    }
    IoctlHeader header;
    if (DecodeIoctlHeader(in, inLength, &header) != IoctlDecodeStatus::Ok || outLength < inLength)
      return ERROR_INVALID_PARAMETER;
    std::copy(in, in + inLength, out);
    uint8_t status = handler ? handler(header, out + IOCTL_DATA_OFFSET, header.dataLength()) : 0;
    out[IOCTL_STATUS_OFFSET] = status;
    *returned = inLength;
    return ERROR_SUCCESS;
  }

  void SetHandler(Handler handler) {
    std::lock_guard<std::mutex> hold(lock_);
    handler_ = std::move(handler);
  }
  // Every request fails at the port: the packet comes back untouched.
  void SetRefuse(bool refuse) {
    std::lock_guard<std::mutex> hold(lock_);
    refuse_ = refuse;
  }
  // Off: packets are answered but not kept (long runs of transfers).
  void SetRecording(bool recording) {
    std::lock_guard<std::mutex> hold(lock_);
    recording_ = recording;
  }
  std::vector<std::vector<uint8_t>> Packets() {
    std::lock_guard<std::mutex> hold(lock_);
    return packets_;
  }
  std::vector<uint8_t> LastPacket() {
    std::lock_guard<std::mutex> hold(lock_);
    return packets_.empty() ? std::vector<uint8_t>{} : packets_.back();
  }
  void ClearPackets() {
    std::lock_guard<std::mutex> hold(lock_);
    packets_.clear();
  }

private:
  std::mutex lock_;
  Handler handler_;
  bool refuse_ = false;
  bool recording_ = true;
  std::vector<std::vector<uint8_t>> packets_;
};

// Registers fake ports \\.\scsi0: .. \\.\scsi<n-1>: and re-arms the engine's port scan; both
// are undone when it goes.
class FakePorts {
public:
  explicit FakePorts(int count) {
    ResetEngineStateForTest();
    for (int i = 0; i < count; ++i) {
      ports_.push_back(std::make_shared<FakePort>());
      win32::RegisterDevice(Name(i), ports_.back());
    }
  }
  ~FakePorts() {
    ResetEngineStateForTest();
    for (size_t i = 0; i < ports_.size(); ++i) win32::UnregisterDevice(Name(static_cast<int>(i)));
  }
  FakePort& operator[](int i) { return *ports_.at(i); }
  static std::string Name(int i) {
    char name[32];
    std::snprintf(name, sizeof name, "\\\\.\\scsi%d:", i);
    return name;
  }

private:
  std::vector<std::shared_ptr<FakePort>> ports_;
};

}  // namespace testing_support
