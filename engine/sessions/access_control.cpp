#include "engine/sessions/access_control.h"

#include "protocol/opcodes.h"

namespace {

constexpr uint8_t ALARM_QUERY = 3;           // OP_ALARM_CONTROL's data byte
constexpr uint8_t RECONSTRUCTION_QUERY = 3;  // operation byte of OP_RECONSTRUCT's request
constexpr int32_t START_BEFORE_REBUILD = 1;  // OP_START_DEVICE's mode (p3); 2 spins the disk up

bool FirstDataByteIs(const IoctlPacket* packet, uint8_t value) {
  return packet != nullptr && packet->dataCapacity() > 0 && packet->bytes()[IOCTL_DATA_OFFSET] == value;
}

}  // namespace

bool IsAdapterChange(uint8_t opcode, int32_t p3, const IoctlPacket* packet) {
  switch (opcode) {
    case OP_START_DEVICE:
      return p3 != START_BEFORE_REBUILD;
    case OP_ALARM_CONTROL:
      return !FirstDataByteIs(packet, ALARM_QUERY);
    case OP_RECONSTRUCT:
      return !FirstDataByteIs(packet, RECONSTRUCTION_QUERY);
    // Configuration, device states, long operations and their aborts, rates, channels.
    case OP_SET_DEVICE_STATE:
    case OP_START_REBUILD:
    case OP_CHECK_CONSISTENCY:
    case OP_FLUSH_CACHE:
    case OP_INITIALIZE:
    case OP_WRITE_CONFIG:
    case OP_SET_REBUILD_RATE:
    case OP_ABORT_REBUILD:
    case OP_ABORT_CHECK_CONSISTENCY:
    case OP_ABORT_INITIALIZE:
    case OP_WRITE_CONFIG_EXT:
    case OP_DEACTIVATE_CHANNEL:
    case OP_ACTIVATE_CHANNEL:
    case OP_STOP_DEVICE:
    // Opcodes nothing in the program sends, but for those that only answer data.
    case OP_CMD_26:
    case OP_CMD_6A:
    case OP_CMD_31:
    case OP_CMD_33:
    case OP_CMD_37:
    case OP_CMD_56:
    case OP_CMD_64:
    case OP_CMD_72:
    // Device operations, diagnostics, hot spares, chunked writes, enclosure alarm and slots.
    case PCMD_FORMAT_DEVICE:
    case PCMD_MAKE_HOTSPARE:
    case PCMD_START_DIAGNOSTICS:
    case PCMD_ABORT_DIAGNOSTICS:
    case PCMD_ERASE_DEVICE:
    case PCMD_REWIND_DEVICE:
    case PCMD_EJECT_DEVICE:
    case PCMD_ENCLOSURE_ALARM_TEST:
    case PCMD_ENCLOSURE_ALARM_SILENCE:
    case PCMD_WRITE_CONFIG_CHUNK:
    case PCMD_SAFTE_SLOT_OPERATION:
    case PCMD_MAKE_HOTSPARE_PACKED:
    case PCMD_WRITE_CONFIG_EXT_CHUNK:
      return true;
    default:
      return false;
  }
}
