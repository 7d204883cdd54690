/*
 * Builds SCSI pass-through requests inside a packet owned by the caller and sends them. Prepare
 * writes the block, Send prepares and transmits, and Read and Write first set up the data area and
 * then go through Send. SendPreparedPassThrough needs only the packet and a port, so a packet
 * prepared in one place can be sent later on another handle.
 */
#include "engine/pass_through/device_command.h"

#include <cstring>

#include "engine/transport/execute_command.h"
#include "protocol/opcodes.h"

bool DeviceCommand::Prepare(const Cdb& cdb, uint32_t dataLength, uint8_t flags) {
  // Checked before anything is written, so a refused request leaves the packet as it was.
  if (dataLength > packet_.dataCapacity()) return false;
  PassThroughBlock block;
  block.flags = flags;
  block.channel = channel_;
  block.target = target_;
  std::memcpy(block.cdb, cdb.bytes, PT_CDB_SIZE);
  block.cdbLength = cdb.length;
  // Only the low 32 bits fit the field; arraydrv replaces them with the physical address.
  block.dataAddress = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(packet_.data()));
  block.dataLength = dataLength;
  EncodePassThroughBlock(block, packet_.bytes() + IOCTL_DATA_OFFSET);
  return true;
}

CommandResult DeviceCommand::Send(const Cdb& cdb, uint32_t dataLength, uint8_t flags) {
  if (!Prepare(cdb, dataLength, flags)) return CMD_FAILED;
  return SendPreparedPassThrough(port_, packet_);
}

CommandResult DeviceCommand::Read(const Cdb& cdb, uint32_t dataLength) {
  // Send checks the size too, but only after the memset below would have run past the data area.
  if (dataLength > packet_.dataCapacity()) return CMD_FAILED;
  std::memset(packet_.data(), 0, dataLength);
  return Send(cdb, dataLength);
}

CommandResult DeviceCommand::Write(const Cdb& cdb, const uint8_t* bytes, uint32_t dataLength) {
  if (dataLength > packet_.dataCapacity()) return CMD_FAILED;
  std::memcpy(packet_.data(), bytes, dataLength);
  return Send(cdb, dataLength);
}

// The counts are copied whatever the result is, so they mean something only when the result is
// good.
CommandResult DeviceCommand::ReadErrorCounts(uint8_t counts[2]) {
  const uint8_t params[IOCTL_PARAM_COUNT] = {channel_, target_, 0, 0, 0, 0};
  // The answer lands at offset 36, over the start of the block.
  CommandResult result = SendMiniportIoctl(port_, OP_GET_ERROR_COUNTS, params, 2, packet_);
  counts[0] = packet_.bytes()[IOCTL_DATA_OFFSET];
  counts[1] = packet_.bytes()[IOCTL_DATA_OFFSET + 1];
  return result;
}

// Describes the last pass-through only until the packet is used again; ReadErrorCounts overwrites
// the start of the block.
PassThroughBlock DeviceCommand::ReturnedBlock() const {
  PassThroughBlock block;
  DecodePassThroughBlock(packet_.bytes() + IOCTL_DATA_OFFSET, PT_BLOCK_SIZE, &block);
  return block;
}

CommandResult SendPreparedPassThrough(HANDLE port, IoctlPacket& packet) {
  PassThroughBlock block;
  DecodePassThroughBlock(packet.bytes() + IOCTL_DATA_OFFSET, PT_BLOCK_SIZE, &block);
  // The length comes from the packet, not from a caller, so it is checked again before it sets the
  // size of the transfer.
  if (block.dataLength > packet.dataCapacity()) return CMD_FAILED;
  const uint8_t params[IOCTL_PARAM_COUNT] = {};
  return SendMiniportIoctl(port, OP_PASS_THROUGH, params, PT_BLOCK_SIZE + block.dataLength, packet);
}
