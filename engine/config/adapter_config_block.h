// The adapter's own configuration block, read with OP_READ_CONFIG and written with
// OP_WRITE_CONFIG, and the two conversions between it and the ConfigImage.
//
// Byte layout (1436 bytes, every multi-byte field little-endian), produced and read only by
// EncodeAdapterConfigBlock and DecodeAdapterConfigBlock:
//
//   block        := count:u8 reserved[3] LogicalDrive[8] Device[45] reserved[240]
//   LogicalDrive := spanLevels:u8 raid:u8 read:u8 stripeSectors:u8 state:u8 write:u8
//                   cache:u8 columns:u8 SpanRecord[4]
//   SpanRecord   := startBlock:u32 sectors:u32 (channel:u8 target:u8)[8]
//   Device       := kind:u8 state:u8 adapterA:u8 adapterB:u8 size:u32
//
// Read policy, stripe, state and cache use the adapter's codings (below). Devices are indexed
// channel*15 + slot: slot 7 carries target 15, and target 7 (the adapter's own SCSI id) has
// no slot. Drive references in span records use plain targets 0-15.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "engine/config/config_image.h"

inline constexpr int kSlotsPerChannel = 15;
inline constexpr int kAdapterDeviceCount = kMaxChannels * kSlotsPerChannel;

struct AdapterDrivePair {
  uint8_t channel = 0;
  uint8_t target = 0;
  bool operator==(const AdapterDrivePair&) const = default;
};

// One span level: the same start and sectors on every column's drive.
struct AdapterSpanRecord {
  uint32_t startBlock = 0;
  uint32_t sectors = 0;
  std::array<AdapterDrivePair, kMaxColumns> drives{};
  bool operator==(const AdapterSpanRecord&) const = default;
};

struct AdapterLogicalDrive {
  uint8_t spanLevels = 0;     // M
  uint8_t raidLevel = 0;
  uint8_t readPolicy = 0;     // adapter coding
  uint8_t stripeSectors = 0;  // 1, 2, 4 ... 128 sectors; 0 for 128 KB
  uint8_t state = 0;          // adapter coding
  uint8_t writePolicy = 0;    // 0 or 1
  uint8_t cachePolicy = 0;    // adapter coding
  uint8_t columns = 0;        // N
  std::array<AdapterSpanRecord, kMaxSpanLevels> spans{};
  bool operator==(const AdapterLogicalDrive&) const = default;
};

struct AdapterDeviceEntry {
  uint8_t kind = 0;
  uint8_t state = 0;  // adapter coding
  uint8_t adapterA = 0;
  uint8_t adapterB = 0;
  uint32_t size = 0;
  bool operator==(const AdapterDeviceEntry&) const = default;
};

struct AdapterConfigBlock {
  uint8_t logicalDriveCount = 0;
  std::array<AdapterLogicalDrive, kMaxLogicalDrives> logicalDrives{};
  std::array<AdapterDeviceEntry, kAdapterDeviceCount> devices{};
  bool operator==(const AdapterConfigBlock&) const = default;
};

inline constexpr size_t kAdapterSpanRecordSize = 8 + kMaxColumns * 2;
inline constexpr size_t kAdapterLogicalDriveSize = 8 + kMaxSpanLevels * kAdapterSpanRecordSize;
inline constexpr size_t kAdapterDeviceEntrySize = 8;
inline constexpr size_t kBlockLogicalDrivesOffset = 4;
inline constexpr size_t kBlockDevicesOffset = kBlockLogicalDrivesOffset + kMaxLogicalDrives * kAdapterLogicalDriveSize;
inline constexpr size_t kBlockReservedOffset = kBlockDevicesOffset + kAdapterDeviceCount * kAdapterDeviceEntrySize;
inline constexpr size_t kBlockReservedSize = 240;
inline constexpr size_t kAdapterConfigBlockSize = kBlockReservedOffset + kBlockReservedSize;
static_assert(kAdapterLogicalDriveSize == 104);
static_assert(kBlockDevicesOffset == 836);
static_assert(kBlockReservedOffset == 1196);
static_assert(kAdapterConfigBlockSize == 1436);

using AdapterConfigBytes = std::array<uint8_t, kAdapterConfigBlockSize>;

// Writes every field; reserved bytes are zero.
AdapterConfigBytes EncodeAdapterConfigBlock(const AdapterConfigBlock& block);
// Reads a block from exactly kAdapterConfigBlockSize bytes; `block` is untouched on failure.
// Counts are not judged here: the conversion does that.
[[nodiscard]] ConfigStatus DecodeAdapterConfigBlock(std::span<const uint8_t> bytes, AdapterConfigBlock& block);

// ---- Device addressing ----
// Slot of an image target in the block; none for target 7 or a target outside 0-15.
std::optional<int> SlotFromTarget(int target);
// Image target of a block slot 0-14.
int TargetFromSlot(int slot);

// ---- Value codings between the image and the adapter ----
// Stripe: code 1..8 is 1, 2, 4 ... 128 sectors; code 9 (128 KB) is 0 sectors.
// Adapter to image: 0 gives 9, the eight powers of two give 1..8, anything else 0.
uint8_t StripeCodeFromSectors(unsigned sectors);
// Image to adapter; none for a code that is not 1 to 9.
std::optional<uint8_t> StripeSectorsFromCode(unsigned code);
// Read policy: read ahead and no read ahead swap, every other value is kept (both ways).
uint8_t SwapReadPolicy(uint8_t policy);
// Cache: 0 becomes 1 and any other value 0 (both ways).
uint8_t MapCachePolicy(uint8_t policy);
// Logical-drive state: 0 and 2 swap, 1 kept (both ways).
uint8_t MapLogicalDriveState(uint8_t state);
// Device state, image to adapter: online 3, failed 4, rebuild 5, hot spare 6, rewind 2,
// eject 1, every other state 0.
uint8_t DeviceStateToAdapter(uint8_t state);
// Adapter to image: 0-2 ready, 3 online, 4 failed, 5 rebuild, 6 hot spare, 7 empty; none for
// a state above 7.
std::optional<uint8_t> DeviceStateFromAdapter(uint8_t state);

// ---- Conversions ----
// Both bound their device loops by the adapter's channel count (1 to 3) and leave the output
// untouched when they fail.

// Fills the image from a block read from the adapter: devices of the adapter's channels start
// as default entries, the others zero; device kinds stay empty (the device scan fills them)
// and image target 7 keeps its default. Fails on a count, column count or span-level count
// beyond the image's limits, a drive reference outside the channels and targets, or a device
// state above 7.
[[nodiscard]] ConfigStatus AdapterBlockToConfigImage(ConfigImage& image, const AdapterConfigBlock& block,
                                                     int channelCount);

// Fills the block to send to the adapter. Span records take their start and sectors from
// column 0; the flag byte of a device entry is not sent. Fails on an image that
// CheckConfigImage refuses or a stripe code that is not 1 to 9.
[[nodiscard]] ConfigStatus ConfigImageToAdapterBlock(const ConfigImage& image, AdapterConfigBlock& block,
                                                     int channelCount);
