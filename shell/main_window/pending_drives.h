// The drives taken into a running reconstruction: one PendingDriveEntry per drive, in the
// program-wide PendingDriveList, added by the reconstruction's starter and removed when its
// flow ends. User-interface thread only.
#pragma once

#include <cstdint>

#include "platform/kit/object_list.h"

class PendingDriveEntry : public ListElement {
public:
  PendingDriveEntry(int32_t kind, void* object, int32_t logicalDrive, int32_t deviceIndex)
      : kind(kind), object(object), logicalDrive(logicalDrive), deviceIndex(deviceIndex) {}

  int32_t kind;          // always 0
  void* object;          // always null
  int32_t logicalDrive;  // the logical drive under reconstruction
  int32_t deviceIndex;   // channel*16+target
};

// The program-wide list (never emptied as a whole during a run).
ObjectList& PendingDriveList();
// Adds {0, null, logicalDrive, deviceIndex}.
void AddPendingDrive(int32_t logicalDrive, int32_t deviceIndex);
// 1 when an entry has device index channel*16+target; else 0.
int FindPendingDrive(int channel, int target);
// Removes and deletes every entry of `logicalDrive`.
void RemovePendingDrives(int32_t logicalDrive);
// Empties the list (start of a run, tests).
void ResetPendingDrives();
