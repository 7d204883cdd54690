/*
 * Groups the drives of a configuration into arrays and checks such a table before it is used for
 * indexing. BuildArrayTable walks each logical drive level by level, claiming drives in a local
 * map so that logical drives on the same disks yield one array. CheckArrayTable tests the bounds
 * of a table handed in by a caller.
 */
#include "engine/config/array_table.h"

#include <algorithm>
#include <limits>

ConfigStatus BuildArrayTable(ArrayTable& table, const ConfigImage& image) {
  table = ArrayTable{};
  const ConfigStatus checked = CheckConfigImage(image);
  if (checked != ConfigStatus::kOk) return checked;

  std::array<bool, kImageDeviceCount> used{};
  for (int i = 0; i < image.logicalDriveCount; ++i) {
    const LogicalDriveEntry& ld = image.logicalDrives[i];
    for (int s = 0; s < ld.spans[0].spanLevels; ++s) {
      ArrayRecord array;
      uint32_t smallest = std::numeric_limits<uint32_t>::max();
      bool sharesDrive = false;
      for (int c = 0; c < ld.columns; ++c) {
        const DriveReference& ref = ld.spans[c].drives[s];
        const int index = DeviceIndex(ref.channel, ref.target);
        if (used[index]) {
          sharesDrive = true;
          break;
        }
        used[index] = true;
        array.channel[c] = ref.channel;
        array.target[c] = ref.target;
        smallest = std::min(smallest, image.devices[index].size);
      }
      if (sharesDrive) continue;
      if (table.count == kMaxArrays) return ConfigStatus::kTooManyArrays;
      array.memberCount = ld.columns;
      // The smallest member limits the rest: three drives of 1000, 900 and 1200 sectors count as 3
      // * 900 = 2700.
      array.size = uint64_t{ld.columns} * smallest;
      table.arrays[table.count++] = array;
    }
  }
  return ConfigStatus::kOk;
}

// The count is tested before the loop, and each member count before its members, because they
// bound the accesses that follow.
ConfigStatus CheckArrayTable(const ArrayTable& table) {
  if (table.count > kMaxArrays) return ConfigStatus::kBadArrayTable;
  for (uint32_t a = 0; a < table.count; ++a) {
    const ArrayRecord& array = table.arrays[a];
    if (array.memberCount == 0 || array.memberCount > kMaxColumns) return ConfigStatus::kBadArrayTable;
    for (uint32_t m = 0; m < array.memberCount; ++m)
      if (array.channel[m] >= kMaxChannels || array.target[m] >= kTargetsPerChannel)
        return ConfigStatus::kBadArrayTable;
  }
  return ConfigStatus::kOk;
}
