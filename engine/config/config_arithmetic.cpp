/*
 * Works out how much of each array is unused and places new logical drives in that space.
 * AddLogicalDrive first calls ComputeArrayFreeSpace on the current image, then picks a run of
 * arrays, sizes the drive and appends its entry to the image; AddDefaultLogicalDrives repeats that
 * until an attempt adds nothing. The array table must already match the image, since nothing here
 * rebuilds it. The overloads without a free-space argument write to the table in the dispatcher
 * state, so each call replaces what an earlier one left there.
 */
#include "engine/config/config_arithmetic.h"

#include <algorithm>
#include <limits>

#include "engine/requests/dispatcher_state.h"

namespace {

// The order matters: position plus one is the image's stripe code, so 8 KB at index 4 becomes code
// 5, 16 sectors.
constexpr std::array<int32_t, 9> kStripeSizesKB{0, 1, 2, 4, 8, 16, 32, 64, 128};
constexpr int32_t kDefaultStripeKB = 8;
constexpr int kMaxSpannedArrays = 4;

int DefaultRaidLevel(uint32_t members) {
  if (members == 1) return kRaid0;
  if (members == 2) return kRaid1;
  return kRaid5;
}

int32_t OrDefault(int32_t value, int32_t fallback) { return value == kParamDefault ? fallback : value; }

}  // namespace

// An array is recognised by its first member alone, matched against column 0 of each logical
// drive, so the table has to come from the same image. `space` is cleared first and stays empty
// when a check fails.
ConfigStatus ComputeArrayFreeSpace(const ConfigImage& image, const ArrayTable& table, ArrayFreeSpaceTable& space) {
  space = ArrayFreeSpaceTable{};
  ConfigStatus status = CheckConfigImage(image);
  if (status == ConfigStatus::kOk) status = CheckArrayTable(table);
  if (status != ConfigStatus::kOk) return status;

  for (uint32_t a = 0; a < table.count; ++a) {
    const ArrayRecord& array = table.arrays[a];
    ArrayFreeSpace& record = space[a];
    record.memberCount = array.memberCount;
    record.sectorsPerMember = static_cast<uint32_t>(
        std::min<uint64_t>(array.size / array.memberCount, std::numeric_limits<uint32_t>::max()));

    uint64_t usedSum = 0;
    uint64_t highestEnd = 0;
    for (int j = 0; j < image.logicalDriveCount; ++j) {
      const LogicalDriveEntry& ld = image.logicalDrives[j];
      const SpanEntry& first = ld.spans[0];
      for (int s = 0; s < first.spanLevels; ++s) {
        const DriveReference& ref = first.drives[s];
        if (ref.channel != array.channel[0] || ref.target != array.target[0]) continue;
        if (record.usedSpans < kMaxLogicalDrives) {
          const int u = record.usedSpans++;
          record.logicalDrive[u] = static_cast<uint32_t>(j);
          record.raidLevel[u] = ld.raidLevel;
          record.startBlock[u] = ref.startBlock;
          record.sectors[u] = ref.sectors;
        }
        usedSum += ref.sectors;
        highestEnd = std::max(highestEnd, uint64_t{ref.startBlock} + ref.sectors);
        break;  // a logical drive's first span level on the array is the one that counts
      }
    }
    // The larger figure counts as taken: spans of 100 sectors at 0 and at 300 add up to 200 but
    // end at 400, so 400 are taken and the gap is not offered.
    const uint64_t taken = std::max(usedSum, highestEnd);
    record.freeSectors = taken >= record.sectorsPerMember ? 0 : static_cast<uint32_t>(record.sectorsPerMember - taken);
  }
  return ConfigStatus::kOk;
}

ConfigStatus ComputeArrayFreeSpace(const ConfigImage& image, const ArrayTable& table) {
  return ComputeArrayFreeSpace(image, table, Dispatcher().SharedArrayFreeSpace);
}

int StripeIndexFromKB(int32_t stripeSizeKB) {
  for (size_t i = 0; i < kStripeSizesKB.size(); ++i)
    if (kStripeSizesKB[i] == stripeSizeKB) return static_cast<int>(i);
  return -1;
}

// Chosen defaults and the size reached are written back to `params`, in some cases even when the
// call then fails; `image` changes only on success.
int AddLogicalDrive(LogicalDriveParams& params, ConfigImage& image, const ArrayTable& table,
                    ArrayFreeSpaceTable& space) {
  if (ComputeArrayFreeSpace(image, table, space) != ConfigStatus::kOk) return kNoLogicalDriveAdded;

  uint32_t start = 0;
  while (start < table.count && space[start].freeSectors == 0) ++start;
  if (start == table.count) return kNoLogicalDriveAdded;
  const uint32_t members = space[start].memberCount;

  params.raidLevel = OrDefault(params.raidLevel, DefaultRaidLevel(members));
  params.stripeSizeKB = OrDefault(params.stripeSizeKB, kDefaultStripeKB);
  params.writePolicy = OrDefault(params.writePolicy, 0);
  params.readPolicy = OrDefault(params.readPolicy, 0);
  params.cachePolicy = OrDefault(params.cachePolicy, 0);
  params.spanArrays = OrDefault(params.spanArrays, 1);
  params.sizeMB = OrDefault(params.sizeMB, 0);

  // A stripe outside the list would be written as some other stripe size: refuse it.
  const int stripeIndex = StripeIndexFromKB(params.stripeSizeKB);
  if (stripeIndex < 0) return kNoLogicalDriveAdded;
  if (params.sizeMB < 0) return kNoLogicalDriveAdded;

  // Every level other than RAID 0 gives up one member's space: four members in RAID 5 leave three
  // for data, while a single member leaves none and is refused.
  const uint32_t parity = params.raidLevel != kRaid0 ? 1 : 0;
  const uint32_t data = members - parity;
  if (data == 0) return kNoLogicalDriveAdded;

  int64_t sizeMB = params.sizeMB;
  if (sizeMB != 0 && int64_t{data} > sizeMB) return static_cast<int>(data);
  // Rounding down to a multiple of the data drives makes each share exact: 1000 MB over three
  // becomes 999, 333 on each. A size of 0 asks for all the space, so the limit below is set out of
  // reach.
  sizeMB -= sizeMB % data;
  const uint64_t limit = sizeMB == 0 ? std::numeric_limits<uint64_t>::max() : uint64_t(sizeMB) * kSectorsPerMB;

  // A spanArrays of 0 keeps the drive on one array; any other value lets it run on over later
  // ones.
  const uint32_t lastArray = params.spanArrays == 0 ? start : table.count - 1;
  const int newIndex = image.logicalDriveCount;
  std::array<uint32_t, kMaxSpannedArrays> spanStart{};
  std::array<uint32_t, kMaxSpannedArrays> spanSectors{};
  int taken = 0;
  uint64_t total = 0;
  for (uint32_t a = start; a <= lastArray && taken < kMaxSpannedArrays; ++a) {
    ArrayFreeSpace& record = space[a];
    if (record.memberCount != members) break;
    // A full array in the middle would become a span of no sectors: the run ends before it.
    if (record.freeSectors == 0) break;
    // The free-space table names the new drive only when there is room for it in the image.
    if (record.usedSpans < kMaxLogicalDrives && newIndex < kMaxLogicalDrives)
      record.logicalDrive[record.usedSpans] = static_cast<uint32_t>(newIndex);
    const uint64_t part = std::min<uint64_t>(uint64_t{record.freeSectors} * data, limit - total);
    total += part;
    // The new span begins right after the taken part: 1000 sectors per member with 600 free gives
    // a start of 400.
    spanStart[taken] = record.sectorsPerMember - record.freeSectors;
    spanSectors[taken] = static_cast<uint32_t>(part / data);
    ++taken;
    if (total >= limit) break;
  }

  const uint64_t givenMB = total / kSectorsPerMB;
  if (givenMB == 0) return kNoLogicalDriveAdded;
  params.sizeMB = static_cast<int32_t>(givenMB);
  if (image.logicalDriveCount >= kMaxLogicalDrives) return kNoLogicalDriveAdded;

  LogicalDriveEntry entry;
  entry.raidLevel = static_cast<uint8_t>(params.raidLevel);
  entry.stripeCode = static_cast<uint8_t>(stripeIndex + 1);
  entry.writePolicy = static_cast<uint8_t>(params.writePolicy & 1);
  entry.readPolicy = static_cast<uint8_t>(params.readPolicy);
  entry.cachePolicy = static_cast<uint8_t>(params.cachePolicy);
  entry.state = LD_OPTIMAL;
  entry.columns = static_cast<uint8_t>(members);
  for (uint32_t c = 0; c < members; ++c) {
    SpanEntry& column = entry.spans[c];
    column.spanLevels = static_cast<uint8_t>(taken);
    for (int s = 0; s < taken; ++s) {
      const ArrayRecord& array = table.arrays[start + s];
      column.drives[s] = {static_cast<uint8_t>(array.channel[c]), static_cast<uint8_t>(array.target[c]),
                          spanStart[s], spanSectors[s]};
    }
  }
  image.logicalDrives[newIndex] = entry;
  ++image.logicalDriveCount;
  return kLogicalDriveAdded;
}

int AddLogicalDrive(LogicalDriveParams& params, ConfigImage& image, const ArrayTable& table) {
  return AddLogicalDrive(params, image, table, Dispatcher().SharedArrayFreeSpace);
}

// The loop ends because each added drive uses up the array it was placed on, which the next pass
// then skips.
int AddDefaultLogicalDrives(ConfigImage& image, const ArrayTable& table, ArrayFreeSpaceTable& space) {
  for (;;) {
    LogicalDriveParams params;
    params.spanArrays = 0;
    params.sizeMB = 0;
    const int result = AddLogicalDrive(params, image, table, space);
    if (result != kLogicalDriveAdded) return result;
  }
}

int AddDefaultLogicalDrives(ConfigImage& image, const ArrayTable& table) {
  return AddDefaultLogicalDrives(image, table, Dispatcher().SharedArrayFreeSpace);
}

// Adds up the sectors of all columns and takes out the parity share: three RAID 5 columns of 100
// MB give 300 / 3 * 2 = 200. Partial megabytes are dropped before the multiplication, and a column
// or span count out of range yields 0 instead of an index past the arrays.
uint32_t LogicalDriveSizeMB(const LogicalDriveEntry& entry) {
  const uint32_t columns = entry.columns;
  if (columns == 0 || columns > kMaxColumns) return 0;
  uint64_t sectors = 0;
  for (uint32_t c = 0; c < columns; ++c) {
    const SpanEntry& column = entry.spans[c];
    if (column.spanLevels > kMaxSpanLevels) return 0;
    for (int s = 0; s < column.spanLevels; ++s) sectors += column.drives[s].sectors;
  }
  const uint64_t perColumnMB = sectors / kSectorsPerMB / columns;
  return static_cast<uint32_t>(perColumnMB * (entry.raidLevel == kRaid0 ? columns : columns - 1));
}
