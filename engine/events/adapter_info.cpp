/*
 * Translates the adapter's inquiry answer to and from a plain struct through one shared set of
 * byte offsets, so both directions stay in step.
 */
#include "engine/events/adapter_info.h"

#include <cstring>

#include "platform/base/byte_order.h"

namespace {
constexpr size_t REBUILD_RATE = 1;
constexpr size_t CHANNEL_COUNT = 3;
constexpr size_t FIRMWARE_VERSION = 4;
constexpr size_t CACHE_SIZE = 11;
constexpr size_t BIOS_VERSION = 13;
constexpr size_t BATTERY_STATUS = 22;
constexpr size_t LOGICAL_DRIVE_COUNT = 24;
constexpr size_t LOGICAL_DRIVE_SIZES = 28;
constexpr size_t LOGICAL_DRIVE_LEVELS = 60;
// The sizes take 28 + 8 * 4 = 60 bytes, exactly where the level bytes begin, and those end at 68,
// well inside the answer.
static_assert(LOGICAL_DRIVE_SIZES + 4 * ADAPTER_INFO_LOGICAL_DRIVES == LOGICAL_DRIVE_LEVELS);
static_assert(LOGICAL_DRIVE_LEVELS + ADAPTER_INFO_LOGICAL_DRIVES <= ADAPTER_INFO_SIZE);
}  // namespace

bool DecodeAdapterInfo(const uint8_t* in, size_t size, AdapterInfo* info) {
  // On failure the caller's struct is left unchanged. A longer buffer is accepted and its extra
  // bytes are ignored.
  if (in == nullptr || size < ADAPTER_INFO_SIZE) return false;
  info->rebuildRate = in[REBUILD_RATE];
  info->channelCount = in[CHANNEL_COUNT];
  // Four raw characters are copied without a terminator, so readers must pass the length along.
  std::memcpy(info->firmwareVersion, in + FIRMWARE_VERSION, 4);
  info->cacheSizeMb = in[CACHE_SIZE];
  std::memcpy(info->biosVersion, in + BIOS_VERSION, 4);
  info->batteryStatus = in[BATTERY_STATUS];
  info->logicalDriveCount = in[LOGICAL_DRIVE_COUNT];
  for (int i = 0; i < ADAPTER_INFO_LOGICAL_DRIVES; ++i) {
    info->logicalDriveSectors[i] = le::Get32(in + LOGICAL_DRIVE_SIZES + 4 * i);
    // The whole byte is kept, not just the RAID level, so encoding gives back its high bits. Drive
    // 3 has its size at byte 40 and its level at 63.
    info->logicalDriveLevelByte[i] = in[LOGICAL_DRIVE_LEVELS + i];
  }
  return true;
}

void EncodeAdapterInfo(const AdapterInfo& info, uint8_t* out) {
  // Clearing first gives the gaps between the fields their zeros; the buffer must hold the full
  // answer size.
  std::memset(out, 0, ADAPTER_INFO_SIZE);
  out[REBUILD_RATE] = info.rebuildRate;
  out[CHANNEL_COUNT] = info.channelCount;
  std::memcpy(out + FIRMWARE_VERSION, info.firmwareVersion, 4);
  out[CACHE_SIZE] = info.cacheSizeMb;
  std::memcpy(out + BIOS_VERSION, info.biosVersion, 4);
  out[BATTERY_STATUS] = info.batteryStatus;
  out[LOGICAL_DRIVE_COUNT] = info.logicalDriveCount;
  for (int i = 0; i < ADAPTER_INFO_LOGICAL_DRIVES; ++i) {
    le::Put32(out + LOGICAL_DRIVE_SIZES + 4 * i, info.logicalDriveSectors[i]);
    out[LOGICAL_DRIVE_LEVELS + i] = info.logicalDriveLevelByte[i];
  }
}
