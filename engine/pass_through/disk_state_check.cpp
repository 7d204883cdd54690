/*
 * Reads the adapter's configuration block into a packet of its own, decodes it and judges a single
 * device entry by its state. Every step that fails on the way answers CMD_FAILED, so doubt refuses
 * the overwrite.
 */
#include "engine/pass_through/disk_state_check.h"

#include <optional>

#include "engine/config/adapter_config_block.h"
#include "engine/config/config_image.h"
#include "engine/transport/execute_command.h"
#include "protocol/ioctl_packet.h"
#include "protocol/opcodes.h"

CommandResult CheckDiskMayBeOverwritten(HANDLE port, uint8_t channel, uint8_t target) {
  std::optional<int> slot = SlotFromTarget(target);
  if (channel >= kMaxChannels || !slot) return CMD_FAILED;
  PacketPtr packet = IoctlPacket::Allocate(kAdapterConfigBlockSize, false);
  if (!packet) return CMD_FAILED;
  const uint8_t params[IOCTL_PARAM_COUNT] = {};
  if (SendMiniportIoctl(port, OP_READ_CONFIG, params, kAdapterConfigBlockSize, *packet) != CMD_OK) return CMD_FAILED;
  AdapterConfigBlock block;
  if (DecodeAdapterConfigBlock(std::span<const uint8_t>(packet->data(), kAdapterConfigBlockSize), block) !=
      ConfigStatus::kOk)
    return CMD_FAILED;
  // With 15 slots per channel, channel 1 and slot 3 select entry 18. A state without a decoded
  // value is refused as well.
  std::optional<uint8_t> state = DeviceStateFromAdapter(block.devices[channel * kSlotsPerChannel + *slot].state);
  return state && (*state == DEV_READY || *state == DEV_FAILED) ? CMD_OK : CMD_FAILED;
}
