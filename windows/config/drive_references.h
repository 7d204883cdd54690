// Walks over the drive references of configuration images, bounded by what an image can hold
// (8 logical drives, 8 columns, 4 span levels) whatever the counts an edited image carries.
#pragma once

#include <algorithm>

#include "engine/config/config_image.h"

// The logical drives an image lists: its count, at most 8.
inline int UsedLogicalDrives(const ConfigImage& image) {
  return std::min<int>(image.logicalDriveCount, kMaxLogicalDrives);
}

// Calls visit(column, level, reference) for every drive reference of the entry: each column
// below N and each span level below that column's own span count.
template <typename Visit>
void ForEachDriveReference(const LogicalDriveEntry& entry, Visit visit) {
  const int columns = std::min<int>(entry.columns, kMaxColumns);
  for (int column = 0; column < columns; ++column) {
    const SpanEntry& span = entry.spans[column];
    const int levels = std::min<int>(span.spanLevels, kMaxSpanLevels);
    for (int level = 0; level < levels; ++level) visit(column, level, span.drives[level]);
  }
}

// Some logical drive of the image other than `except` (-1: none excepted) uses the drive.
inline bool AnyLogicalDriveUses(const ConfigImage& image, int channel, int target, int except = -1) {
  bool found = false;
  for (int drive = 0; drive < UsedLogicalDrives(image) && !found; ++drive) {
    if (drive == except) continue;
    ForEachDriveReference(image.logicalDrives[drive], [&](int, int, const DriveReference& reference) {
      if (reference.channel == channel && reference.target == target) found = true;
    });
  }
  return found;
}
