/*
 * Decides whether a disk may be overwritten by reading the adapter's current configuration and
 * looking at the state byte of that one device. The answer is yes only for the accepted states; a
 * bad address, a failed allocation or a failed read all give CMD_FAILED, the same result as a disk
 * in use.
 */
#include "engine/disk_state_check.h"

#include "engine/execute_command.h"
#include "engine/ioctl_packet.h"
#include "engine/opcodes.h"

namespace {
constexpr uint32_t ADAPTER_CONFIG_BLOCK_SIZE = 1436;
constexpr uint32_t DEVICE_ENTRIES_OFFSET = 836;
constexpr uint32_t DEVICE_ENTRY_SIZE = 8;
constexpr uint32_t DEVICE_ENTRY_STATE = 1;
constexpr uint32_t SLOTS_PER_CHANNEL = 15;
constexpr uint32_t CHANNELS = 3;
// The last device entry ends at 836 + 3 * 15 * 8 = 1196, inside the block.
static_assert(DEVICE_ENTRIES_OFFSET + CHANNELS * SLOTS_PER_CHANNEL * DEVICE_ENTRY_SIZE <= ADAPTER_CONFIG_BLOCK_SIZE);

constexpr uint8_t ADAPTER_TARGET = 7;
constexpr uint8_t HIGH_TARGET = 15;
constexpr uint8_t HIGH_TARGET_SLOT = 7;

// Adapter coding of the device states that the configuration image reads as ready or failed.
bool ReadyOrFailed(uint8_t adapterState) { return adapterState <= 2 || adapterState == 4; }
}  // namespace

CommandResult CheckDiskMayBeOverwritten(HANDLE port, uint8_t channel, uint8_t target) {
  if (channel >= CHANNELS || target > HIGH_TARGET || target == ADAPTER_TARGET) return CMD_FAILED;
  // Target 7 has no entry of its own, so its slot holds target 15 and 15 slots cover the channel.
  // Channel 1, target 15 is entry 15 + 7 = 22, at byte 836 + 176 = 1012.
  uint32_t slot = target == HIGH_TARGET ? HIGH_TARGET_SLOT : target;
  PacketPtr packet = IoctlPacket::Allocate(ADAPTER_CONFIG_BLOCK_SIZE, false);
  if (!packet) return CMD_FAILED;
  const uint8_t params[IOCTL_PARAM_COUNT] = {};
  if (SendMiniportIoctl(port, OP_READ_CONFIG, params, ADAPTER_CONFIG_BLOCK_SIZE, *packet) != CMD_OK) return CMD_FAILED;
  const uint8_t* entry = packet->data() + DEVICE_ENTRIES_OFFSET + (channel * SLOTS_PER_CHANNEL + slot) * DEVICE_ENTRY_SIZE;
  return ReadyOrFailed(entry[DEVICE_ENTRY_STATE]) ? CMD_OK : CMD_FAILED;
}
