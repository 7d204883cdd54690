// SCSI commands to one device on a channel, sent as OP_PASS_THROUGH packets: the pass-through
// block at offset 36, the SCSI data from offset 96. Internal to the engine.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "engine/transport/command_word.h"
#include "protocol/ioctl_packet.h"
#include "protocol/pass_through_block.h"
#include "platform/win32/win32_types.h"

// A CDB of 6 or 10 bytes; the unused bytes are 0.
struct Cdb {
  uint8_t bytes[PT_CDB_SIZE] = {};
  uint8_t length = 0;

  Cdb(std::initializer_list<uint8_t> init) {
    for (uint8_t b : init) {
      if (length < PT_CDB_SIZE) bytes[length++] = b;
    }
  }
};

class DeviceCommand {
public:
  // REQUIRES: packet is a pass-through packet.
  DeviceCommand(HANDLE port, IoctlPacket& packet, uint8_t channel, uint8_t target)
      : port_(port), packet_(packet), channel_(channel), target_(target) {}

  // Writes the block for `cdb` and `dataLength` SCSI bytes into the packet without sending it.
  // False when the data does not fit the packet.
  bool Prepare(const Cdb& cdb, uint32_t dataLength, uint8_t flags = PTFLAG_BASE);
  // Prepare and send; the status byte, or 255 when the data does not fit.
  CommandResult Send(const Cdb& cdb, uint32_t dataLength, uint8_t flags = PTFLAG_BASE);
  // The data area is zeroed first, so that no stale byte passes for an answer.
  CommandResult Read(const Cdb& cdb, uint32_t dataLength);
  // `dataLength` bytes of `bytes` go out behind the block.
  CommandResult Write(const Cdb& cdb, const uint8_t* bytes, uint32_t dataLength);
  // OP_GET_ERROR_COUNTS with the same packet: the media and the other error count.
  CommandResult ReadErrorCounts(uint8_t counts[2]);
  // The block as the adapter returned it (sense data, SCSI status).
  PassThroughBlock ReturnedBlock() const;

  uint8_t* data() { return packet_.data(); }
  uint32_t capacity() const { return packet_.dataCapacity(); }

private:
  HANDLE port_;
  IoctlPacket& packet_;
  uint8_t channel_;
  uint8_t target_;
};

// Sends a packet whose block is already written (by DeviceCommand::Prepare) on `port`.
CommandResult SendPreparedPassThrough(HANDLE port, IoctlPacket& packet);
