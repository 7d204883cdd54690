// The adapter's answer to OP_ADAPTER_INQUIRY: 152 bytes, firmware format, little-endian.
// Bytes not listed below are not interpreted and decode to nothing.
//
//   1  rebuild rate (1)
//   3  number of SCSI channels (1)
//   4  firmware version (4 characters, not terminated)
//   11 cache size in MB (1)
//   13 BIOS version (4 characters, not terminated)
//   22 battery status byte (1)
//   24 logical-drive count (1)
//   28 size in sectors of logical drives 0-7 (8 x uint32)
//   60 one byte per logical drive; its low 4 bits are the RAID level (8 x 1)
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint32_t ADAPTER_INFO_SIZE = 152;
constexpr int ADAPTER_INFO_LOGICAL_DRIVES = 8;

struct AdapterInfo {
  uint8_t rebuildRate = 0;
  uint8_t channelCount = 0;  // as the adapter reports it; users clamp it to 3
  char firmwareVersion[4] = {};
  uint8_t cacheSizeMb = 0;
  char biosVersion[4] = {};
  uint8_t batteryStatus = 0;
  uint8_t logicalDriveCount = 0;
  uint32_t logicalDriveSectors[ADAPTER_INFO_LOGICAL_DRIVES] = {};
  uint8_t logicalDriveLevelByte[ADAPTER_INFO_LOGICAL_DRIVES] = {};

  uint8_t raidLevel(int drive) const { return logicalDriveLevelByte[drive] & 0x0F; }
};

// False when fewer than ADAPTER_INFO_SIZE bytes are given.
[[nodiscard]] bool DecodeAdapterInfo(const uint8_t* in, size_t size, AdapterInfo* info);
// Writes exactly ADAPTER_INFO_SIZE bytes; the bytes the system does not interpret are 0.
void EncodeAdapterInfo(const AdapterInfo& info, uint8_t* out);
