// Configuration arithmetic used by the configuration windows: the free space left on each
// array, adding logical drives to an image, and the size of a logical drive.
//
// Sectors are 512 bytes; one MB is 2048 sectors. Sums are taken in 64 bits, so arrays and
// logical drives above 2 TB come out right.
#pragma once

#include <array>
#include <cstdint>

#include "engine/config/array_table.h"
#include "engine/config/config_image.h"

inline constexpr uint32_t kSectorsPerMB = 2048;

// What the logical drives of an image use of one array. Spans are listed in logical-drive
// order; only a drive's first span level on the array is counted.
struct ArrayFreeSpace {
  uint32_t sectorsPerMember = 0;  // array size / member count
  uint32_t memberCount = 0;
  // Sectors per member a new span can still take: what lies past both the sum of the used
  // spans and the end of the highest one, so a new span never overlaps a live logical drive,
  // even where a gap lies between the used spans. Never below 0.
  uint32_t freeSectors = 0;
  uint8_t usedSpans = 0;  // 0 to 8
  std::array<uint32_t, kMaxLogicalDrives> logicalDrive{};
  std::array<uint32_t, kMaxLogicalDrives> raidLevel{};
  std::array<uint32_t, kMaxLogicalDrives> startBlock{};
  std::array<uint32_t, kMaxLogicalDrives> sectors{};
  bool operator==(const ArrayFreeSpace&) const = default;
};

// One record per array of an ArrayTable.
using ArrayFreeSpaceTable = std::array<ArrayFreeSpace, kMaxArrays>;

// Refills every record of `space` from the image and the table. An image or table that
// fails its check leaves every record zero and returns that status.
[[nodiscard]] ConfigStatus ComputeArrayFreeSpace(const ConfigImage& image, const ArrayTable& table,
                                                 ArrayFreeSpaceTable& space);
// Into the program's one table, Dispatcher().SharedArrayFreeSpace, where the windows read what
// the last computation left (the logical-drive diagram, the configuration preview).
[[nodiscard]] ConfigStatus ComputeArrayFreeSpace(const ConfigImage& image, const ArrayTable& table);

inline constexpr int32_t kParamDefault = -1;

// The choices for a new logical drive; kParamDefault asks for the default.
struct LogicalDriveParams {
  int32_t raidLevel = kParamDefault;     // default by the start array's members: 1 RAID 0, 2 RAID 1, more RAID 5
  int32_t stripeSizeKB = kParamDefault;  // 0 (512 bytes), 1, 2, 4, 8, 16, 32, 64, 128; default 8
  int32_t writePolicy = kParamDefault;   // default 0
  int32_t readPolicy = kParamDefault;    // default 0
  int32_t cachePolicy = kParamDefault;   // default 0
  int32_t spanArrays = kParamDefault;    // 1: may span up to 4 consecutive arrays of one member count; default 1
  int32_t sizeMB = kParamDefault;        // 0 or default: all free space; out: the size given
  bool operator==(const LogicalDriveParams&) const = default;
};

// Stripe-list index (0-8) of a stripe size in KB; -1 for a size that is not in the list.
int StripeIndexFromKB(int32_t stripeSizeKB);

// Results of AddLogicalDrive besides a positive minimum size.
inline constexpr int kLogicalDriveAdded = 0;
inline constexpr int kNoLogicalDriveAdded = -1;

// Appends one logical drive to the image, on the first array with free space (and, with the
// span flag, the consecutive arrays of the same member count that still have space, up to 4).
// Returns kLogicalDriveAdded with params.sizeMB set to the size given; a positive number M
// when the size asked for is below M MB, the smallest size possible, and nothing changes; or
// kNoLogicalDriveAdded when no drive can be added: no free space, a RAID level with parity on
// a one-member array, a stripe size or size that is not valid, 8 logical drives already, or an
// image or table that fails its check. `space` holds the free space computed on entry.
int AddLogicalDrive(LogicalDriveParams& params, ConfigImage& image, const ArrayTable& table,
                    ArrayFreeSpaceTable& space);
int AddLogicalDrive(LogicalDriveParams& params, ConfigImage& image, const ArrayTable& table);

// Appends default logical drives (each on one array, all its space) until AddLogicalDrive
// returns nonzero, and returns that value.
int AddDefaultLogicalDrives(ConfigImage& image, const ArrayTable& table, ArrayFreeSpaceTable& space);
int AddDefaultLogicalDrives(ConfigImage& image, const ArrayTable& table);

// The size in MB the property windows show: the sectors of every drive reference of every
// column (each column's own span levels) / 2048 / N, times N - 1 for every RAID level but 0,
// times N for RAID 0. 0 for an entry with columns or span levels out of
// range.
uint32_t LogicalDriveSizeMB(const LogicalDriveEntry& entry);
