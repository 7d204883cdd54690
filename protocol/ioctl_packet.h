// The management packet between arraymgr and arraydrv: the buffer handed to
// DeviceIoControl(IOCTL_SCSI_MINIPORT) as both input and output. All fields little-endian.
//
//   0  SRB_IO_CONTROL header (28): HeaderLength 28, Signature (not used), Timeout 864000 s,
//      ControlCode (not used), ReturnCode (not used), Length = data length + 8
//   28 opcode (1)
//   29 status (1): sent as IOCTL_MARKER; the driver writes the completion status over it
//   30 parameters (6): copied by the driver to mailbox bytes 2-7
//   36 data (n); for the pass-through family a 60-byte pass-through block, then the SCSI data
//      from offset 96
//
// The header codec is heap-free and header-only so that the driver reads the packet with the
// same code that writes it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "platform/base/byte_order.h"
#include "platform/win32/ntddscsi.h"

constexpr uint32_t IOCTL_OPCODE_OFFSET = 28;
constexpr uint32_t IOCTL_STATUS_OFFSET = 29;
constexpr uint32_t IOCTL_PARAMS_OFFSET = 30;
constexpr uint32_t IOCTL_PARAM_COUNT = 6;
constexpr uint32_t IOCTL_DATA_OFFSET = 36;
constexpr uint32_t PASS_THROUGH_BLOCK_SIZE = 60;
constexpr uint32_t IOCTL_PT_DATA_OFFSET = IOCTL_DATA_OFFSET + PASS_THROUGH_BLOCK_SIZE;
constexpr uint32_t IOCTL_COMMAND_BLOCK_SIZE = IOCTL_DATA_OFFSET - IOCTL_OPCODE_OFFSET;
constexpr uint8_t IOCTL_MARKER = 0xAA;
constexpr uint32_t IOCTL_TIMEOUT_SECONDS = 864000;  // ten days
static_assert(IOCTL_OPCODE_OFFSET == SRB_IO_CONTROL_SIZE);
static_assert(IOCTL_COMMAND_BLOCK_SIZE == 8);
static_assert(IOCTL_PT_DATA_OFFSET == 96);

struct IoctlHeader {
  uint32_t headerLength = SRB_IO_CONTROL_SIZE;
  uint8_t signature[8] = {};
  uint32_t timeout = IOCTL_TIMEOUT_SECONDS;
  uint32_t controlCode = 0;
  uint32_t returnCode = 0;
  uint32_t length = 0;  // data length + 8
  uint8_t opcode = 0;
  uint8_t status = IOCTL_MARKER;
  uint8_t params[IOCTL_PARAM_COUNT] = {};

  uint32_t dataLength() const { return length >= IOCTL_COMMAND_BLOCK_SIZE ? length - IOCTL_COMMAND_BLOCK_SIZE : 0; }
};

// Writes the 36 header bytes.
inline void EncodeIoctlHeader(const IoctlHeader& h, uint8_t* out) {
  le::Put32(out + 0, h.headerLength);
  std::memcpy(out + 4, h.signature, 8);
  le::Put32(out + 12, h.timeout);
  le::Put32(out + 16, h.controlCode);
  le::Put32(out + 20, h.returnCode);
  le::Put32(out + 24, h.length);
  out[IOCTL_OPCODE_OFFSET] = h.opcode;
  out[IOCTL_STATUS_OFFSET] = h.status;
  std::memcpy(out + IOCTL_PARAMS_OFFSET, h.params, IOCTL_PARAM_COUNT);
}

enum class IoctlDecodeStatus { Ok, TooShort, BadHeaderLength, LengthBeyondBuffer };

// Reads the header of a packet of `size` bytes; checks the header length and that Length
// stays inside the buffer.
inline IoctlDecodeStatus DecodeIoctlHeader(const uint8_t* in, size_t size, IoctlHeader* h) {
  if (size < IOCTL_DATA_OFFSET) return IoctlDecodeStatus::TooShort;
  h->headerLength = le::Get32(in + 0);
  std::memcpy(h->signature, in + 4, 8);
  h->timeout = le::Get32(in + 12);
  h->controlCode = le::Get32(in + 16);
  h->returnCode = le::Get32(in + 20);
  h->length = le::Get32(in + 24);
  h->opcode = in[IOCTL_OPCODE_OFFSET];
  h->status = in[IOCTL_STATUS_OFFSET];
  std::memcpy(h->params, in + IOCTL_PARAMS_OFFSET, IOCTL_PARAM_COUNT);
  if (h->headerLength != SRB_IO_CONTROL_SIZE) return IoctlDecodeStatus::BadHeaderLength;
  if (h->length < IOCTL_COMMAND_BLOCK_SIZE || h->length > size - SRB_IO_CONTROL_SIZE)
    return IoctlDecodeStatus::LengthBeyondBuffer;
  return IoctlDecodeStatus::Ok;
}

// A packet as the engine allocates it: zeroed, so the adapter never sees stale bytes.
class IoctlPacket {
public:
  // Room for `dataLength` bytes of data after the header (plus the pass-through block when
  // `passThrough`). Null when memory is short.
  static std::unique_ptr<IoctlPacket> Allocate(uint32_t dataLength, bool passThrough) {
    uint32_t size = IOCTL_DATA_OFFSET + dataLength + (passThrough ? PASS_THROUGH_BLOCK_SIZE : 0);
    std::unique_ptr<uint8_t[]> bytes(new (std::nothrow) uint8_t[size]());
    if (!bytes) return nullptr;
    std::unique_ptr<IoctlPacket> packet(new (std::nothrow) IoctlPacket(std::move(bytes), size, passThrough));
    return packet;
  }

  uint8_t* bytes() { return bytes_.get(); }
  const uint8_t* bytes() const { return bytes_.get(); }
  uint32_t size() const { return size_; }
  bool passThrough() const { return passThrough_; }
  // The command's data: offset 36, or 96 behind the pass-through block.
  uint8_t* data() { return bytes_.get() + (passThrough_ ? IOCTL_PT_DATA_OFFSET : IOCTL_DATA_OFFSET); }
  uint32_t dataCapacity() const { return size_ - (passThrough_ ? IOCTL_PT_DATA_OFFSET : IOCTL_DATA_OFFSET); }
  uint8_t status() const { return bytes_[IOCTL_STATUS_OFFSET]; }

private:
  IoctlPacket(std::unique_ptr<uint8_t[]> bytes, uint32_t size, bool passThrough)
      : bytes_(std::move(bytes)), size_(size), passThrough_(passThrough) {}
  std::unique_ptr<uint8_t[]> bytes_;
  uint32_t size_;
  bool passThrough_;
};

using PacketPtr = std::unique_ptr<IoctlPacket>;
