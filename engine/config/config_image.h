// The configuration image: arraymgr's own picture of one adapter's configuration, the record
// the windows read and edit and the payload of a remote configuration read.
//
// The in-memory records below are host order. The image's byte layout (3972 bytes, every
// multi-byte field little-endian) is produced and read only by EncodeConfigImage and
// DecodeConfigImage:
//
//   image        := count:u8 reserved[3] LogicalDriveEntry[8] DeviceEntry[48]
//   LogicalDrive := raid:u8 (writeBack<<7 | stripeCode):u8 read:u8 cache:u8 state:u8
//                   columns:u8 reserved[2] SpanEntry[8]
//   SpanEntry    := spanLevels:u8 reserved[3] DriveReference[4]
//   DriveRef     := channel:u8 target:u8 reserved[2] startBlock:u32 sectors:u32
//   DeviceEntry  := kind:u8 flag:u8 state:u8 reserved[2] adapterA:u8 adapterB:u8 reserved[1]
//                   size:u32
//
// Reserved bytes are written as zero and ignored on reading. Devices are indexed
// channel*16 + target.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

inline constexpr int kMaxLogicalDrives = 8;
inline constexpr int kMaxColumns = 8;      // stripe columns of one logical drive
inline constexpr int kMaxSpanLevels = 4;   // span levels of one logical drive
inline constexpr int kMaxChannels = 3;
inline constexpr int kTargetsPerChannel = 16;
inline constexpr int kImageDeviceCount = kMaxChannels * kTargetsPerChannel;

inline constexpr int DeviceIndex(int channel, int target) { return channel * kTargetsPerChannel + target; }

// RAID levels the system knows.
inline constexpr uint8_t kRaid0 = 0, kRaid1 = 1, kRaid3 = 3, kRaid5 = 5;

// Logical-drive states in the image.
inline constexpr uint8_t LD_OPTIMAL = 0;
inline constexpr uint8_t LD_DEGRADED = 1;
inline constexpr uint8_t LD_FAILED = 2;

// Read policies in the image.
inline constexpr uint8_t kReadAhead = 0;
inline constexpr uint8_t kNoReadAhead = 1;
inline constexpr uint8_t kAdaptiveReadAhead = 2;

// Cache policies in the image.
inline constexpr uint8_t kDirectIo = 0;
inline constexpr uint8_t kCachedIo = 1;

// Device kinds.
inline constexpr uint8_t DEV_KIND_EMPTY = 0;
inline constexpr uint8_t DEV_KIND_DISK = 1;
inline constexpr uint8_t DEV_KIND_TAPE = 2;
inline constexpr uint8_t DEV_KIND_CDROM = 3;
inline constexpr uint8_t DEV_KIND_ADAPTER = 4;
inline constexpr uint8_t DEV_KIND_PROCESSOR = 5;

// Device states in the image.
inline constexpr uint8_t DEV_EMPTY = 0;
inline constexpr uint8_t DEV_READY = 1;
inline constexpr uint8_t DEV_ONLINE = 2;
inline constexpr uint8_t DEV_FAILED = 3;
inline constexpr uint8_t DEV_HOTSPARE = 4;
inline constexpr uint8_t DEV_REBUILD = 5;
inline constexpr uint8_t DEV_FORMAT = 6;
inline constexpr uint8_t DEV_DIAG = 7;
inline constexpr uint8_t DEV_REWIND = 8;
inline constexpr uint8_t DEV_EJECT = 9;
inline constexpr uint8_t DEV_ERASE = 10;

// One physical drive used by a logical drive at one column and span level.
struct DriveReference {
  uint8_t channel = 0;
  uint8_t target = 0;
  uint32_t startBlock = 0;  // first sector used on the drive
  uint32_t sectors = 0;     // 512-byte sectors used on the drive
  bool operator==(const DriveReference&) const = default;
};

// One stripe column of a logical drive. Column 0's span-level count governs the drive.
struct SpanEntry {
  uint8_t spanLevels = 0;  // 1 to 4
  std::array<DriveReference, kMaxSpanLevels> drives{};
  bool operator==(const SpanEntry&) const = default;
};

struct LogicalDriveEntry {
  uint8_t raidLevel = 0;    // 0, 1, 3 or 5
  uint8_t stripeCode = 0;   // 1 to 9: stripe = 512 bytes << (code - 1); 7 bits in the image
  uint8_t writePolicy = 0;  // 0 "Write Thru", 1 "Write Back"
  uint8_t readPolicy = 0;   // kReadAhead, kNoReadAhead, kAdaptiveReadAhead
  uint8_t cachePolicy = 0;  // kDirectIo, kCachedIo
  uint8_t state = 0;        // LD_OPTIMAL, LD_DEGRADED, LD_FAILED
  uint8_t columns = 0;      // N, 1 to 8
  std::array<SpanEntry, kMaxColumns> spans{};
  bool operator==(const LogicalDriveEntry&) const = default;
};

struct DeviceEntry {
  uint8_t kind = DEV_KIND_EMPTY;
  uint8_t flag = 0;      // 1 in a default entry; mapped state after a read; never sent
  uint8_t state = DEV_EMPTY;
  uint8_t adapterA = 0;  // carried unchanged to and from the adapter
  uint8_t adapterB = 0;
  uint32_t size = 0;     // 512-byte sectors
  bool operator==(const DeviceEntry&) const = default;
};

// Kind empty, flag 1, state DEV_READY.
inline constexpr DeviceEntry kDefaultDeviceEntry{DEV_KIND_EMPTY, 1, DEV_READY, 0, 0, 0};

struct ConfigImage {
  uint8_t logicalDriveCount = 0;  // 0 to 8; entries at and above it are unused
  std::array<LogicalDriveEntry, kMaxLogicalDrives> logicalDrives{};
  std::array<DeviceEntry, kImageDeviceCount> devices{};
  bool operator==(const ConfigImage&) const = default;
};

// Results of the codecs, the conversions and the array arithmetic.
enum class ConfigStatus {
  kOk = 0,
  kBadLength,              // a byte buffer is not the record's size
  kBadChannelCount,        // the channel count is not 1 to 3
  kTooManyLogicalDrives,   // a logical-drive count above 8
  kBadColumnCount,         // a used logical drive with 0 or more than 8 columns
  kTooManySpanLevels,      // a column with more than 4 span levels
  kBadDriveReference,      // a drive reference outside channels 0-2, targets 0-15
  kBadStripeCode,          // a stripe that is not one of the listed sizes
  kBadDeviceState,         // an adapter device state the system does not know
  kTooManyArrays,          // the configuration makes more arrays than a table holds
  kBadArrayTable,          // an array table with a bad count, member count or member
};

const char* ConfigStatusText(ConfigStatus status);

// Checks that every count and drive reference the engine will follow lies inside the image:
// the count, each used logical drive's columns, each column's span levels, and the drive
// references of every span level that column 0 or the column itself declares.
[[nodiscard]] ConfigStatus CheckConfigImage(const ConfigImage& image);

inline constexpr size_t kDriveReferenceSize = 12;
inline constexpr size_t kSpanEntrySize = 4 + kMaxSpanLevels * kDriveReferenceSize;
inline constexpr size_t kLogicalDriveEntrySize = 8 + kMaxColumns * kSpanEntrySize;
inline constexpr size_t kDeviceEntrySize = 12;
inline constexpr size_t kImageLogicalDrivesOffset = 4;
inline constexpr size_t kImageDevicesOffset = kImageLogicalDrivesOffset + kMaxLogicalDrives * kLogicalDriveEntrySize;
inline constexpr size_t kConfigImageSize = kImageDevicesOffset + kImageDeviceCount * kDeviceEntrySize;
static_assert(kSpanEntrySize == 52);
static_assert(kLogicalDriveEntrySize == 424);
static_assert(kImageDevicesOffset == 3396);
static_assert(kConfigImageSize == 3972);

using ConfigImageBytes = std::array<uint8_t, kConfigImageSize>;

// Writes every field of the image; reserved bytes are zero.
ConfigImageBytes EncodeConfigImage(const ConfigImage& image);

// Reads an image from exactly kConfigImageSize bytes and checks it (CheckConfigImage).
// On any failure `image` is left untouched.
[[nodiscard]] ConfigStatus DecodeConfigImage(std::span<const uint8_t> bytes, ConfigImage& image);
