// Configuration images for the tests of the configuration windows: logical drives laid out
// over given drives, and disks in the device table.
#pragma once

#include <utility>
#include <vector>

#include "engine/config/array_table.h"
#include "engine/config/config_image.h"

namespace windows_test {

constexpr uint32_t kOneGB = 2097152;  // sectors

// (channel, target)
using Drive = std::pair<int, int>;

// A logical drive whose span level s is the row levels[s]: one drive per column, every
// reference `sectors` long. Optimal, Write Thru, Read Ahead, Direct I/O.
inline LogicalDriveEntry LogicalDrive(uint8_t raidLevel, uint8_t stripeCode, const std::vector<std::vector<Drive>>& levels,
                                      uint32_t sectors) {
  LogicalDriveEntry entry;
  entry.raidLevel = raidLevel;
  entry.stripeCode = stripeCode;
  entry.columns = levels.empty() ? 0 : static_cast<uint8_t>(levels[0].size());
  for (size_t level = 0; level < levels.size(); ++level) {
    for (size_t column = 0; column < levels[level].size(); ++column) {
      SpanEntry& span = entry.spans[column];
      span.spanLevels = static_cast<uint8_t>(level + 1);
      span.drives[level] = {static_cast<uint8_t>(levels[level][column].first),
                            static_cast<uint8_t>(levels[level][column].second),
                            static_cast<uint32_t>(level) * sectors, sectors};
    }
  }
  return entry;
}

inline ConfigImage ImageOf(const std::vector<LogicalDriveEntry>& drives) {
  ConfigImage image;
  image.logicalDriveCount = static_cast<uint8_t>(drives.size());
  for (size_t i = 0; i < drives.size() && i < image.logicalDrives.size(); ++i) image.logicalDrives[i] = drives[i];
  return image;
}

inline void AddDisk(ConfigImage& image, int channel, int target, uint32_t sectors, uint8_t state = DEV_READY) {
  DeviceEntry& device = image.devices[DeviceIndex(channel, target)];
  device.kind = DEV_KIND_DISK;
  device.flag = state;
  device.state = state;
  device.size = sectors;
}

inline ArrayRecord ArrayOf(const std::vector<Drive>& members, uint64_t size = 0) {
  ArrayRecord array;
  array.size = size;
  array.memberCount = static_cast<uint32_t>(members.size());
  for (size_t i = 0; i < members.size(); ++i) {
    array.channel[i] = static_cast<uint32_t>(members[i].first);
    array.target[i] = static_cast<uint32_t>(members[i].second);
  }
  return array;
}

inline ArrayTable TableOf(const std::vector<ArrayRecord>& arrays) {
  ArrayTable table;
  table.count = static_cast<uint32_t>(arrays.size());
  for (size_t i = 0; i < arrays.size() && i < table.arrays.size(); ++i) table.arrays[i] = arrays[i];
  return table;
}

}  // namespace windows_test
