/*
 * Shortens the array tables once logical drives are laid out, and groups ready disks into new
 * array records. Both operations work on the tables passed in and keep no state between calls;
 * arrays are known by their index, so records are not moved.
 */
#include "windows/config/array_table_edits.h"

#include <algorithm>

#include "windows/config/drive_references.h"

namespace {

constexpr uint32_t kAutomaticArrayMembers = 5;

bool ArrayInUse(const ConfigImage& display, const ArrayRecord& array) {
  return array.memberCount != 0 && AnyLogicalDriveUses(display, static_cast<int>(array.channel[0]),
                                                       static_cast<int>(array.target[0]));
}

}  // namespace

int TrimUnusedArrays(const ConfigImage& display, ArrayTable& edit, ArrayTable& shown) {
  const int count = static_cast<int>(std::min<uint32_t>(edit.count, kMaxArrays));
  int kept = 0;
  // The highest used index wins: with 5 arrays of which 0 and 2 are in use, kept ends at 3 and
  // array 1 stays.
  for (int array = 0; array < count; ++array)
    if (ArrayInUse(display, edit.arrays[array])) kept = array + 1;
  if (static_cast<uint32_t>(kept) >= edit.count) return kNothingTrimmed;
  edit.count = static_cast<uint32_t>(kept);
  shown.count = static_cast<uint32_t>(kept);
  return kept;
}

int BuildAutomaticArrays(const ConfigImage& image, ArrayTable& table, int firstArray, int channelCount,
                         const DeviceKindLookup& deviceKind) {
  if (!deviceKind) return 0;
  const int end = std::clamp(channelCount, 0, kMaxChannels) * kTargetsPerChannel;
  int cursor = 0;
  int made = 0;
  for (int index = std::max(firstArray, 0); index < kMaxArrays && cursor < end; ++index) {
    ArrayRecord array;
    uint32_t smallest = 0;
    while (array.memberCount < kAutomaticArrayMembers && cursor < end) {
      const int channel = cursor / kTargetsPerChannel;
      const int target = cursor % kTargetsPerChannel;
      const DeviceEntry& device = image.devices[cursor];
      // Advanced before the tests, so a rejected device is not looked at again. The cursor runs on
      // across arrays: from index 0, 12 ready disks become arrays of 5, 5 and 2.
      ++cursor;
      if (deviceKind(channel, target) != DEV_KIND_DISK || device.state != DEV_READY) continue;
      // Members of 100, 80 and 90 give array sizes of 100, 160 and 240 as they are added.
      smallest = array.memberCount == 0 ? device.size : std::min(smallest, device.size);
      array.channel[array.memberCount] = static_cast<uint32_t>(channel);
      array.target[array.memberCount] = static_cast<uint32_t>(target);
      ++array.memberCount;
      array.size = static_cast<uint64_t>(smallest) * array.memberCount;
    }
    if (array.memberCount == 0) continue;
    table.arrays[index] = array;
    table.count = std::max(table.count, static_cast<uint32_t>(index + 1));
    ++made;
  }
  return made;
}
