/*
 * Keeps one list of heap-allocated entries that is searched from the front by device index or by
 * logical drive; removal deletes the entries it unlinks.
 */
#include "shell/main_window/pending_drives.h"

#include "engine/config/config_image.h"

namespace {
ObjectList gPendingDrives;
}

ObjectList& PendingDriveList() { return gPendingDrives; }

void AddPendingDrive(int32_t logicalDrive, int32_t deviceIndex) {
  gPendingDrives.Add(new PendingDriveEntry(0, nullptr, logicalDrive, deviceIndex));
}

int FindPendingDrive(int channel, int target) {
  // Channel 1, target 3 gives 1*16+3 = 19.
  const int32_t index = DeviceIndex(channel, target);
  for (ListElement* e = gPendingDrives.First(); e != nullptr; e = e->Next())
    if (static_cast<PendingDriveEntry*>(e)->deviceIndex == index) return 1;
  return 0;
}

void RemovePendingDrives(int32_t logicalDrive) {
  for (ListElement* e = gPendingDrives.First(); e != nullptr;) {
    // The successor is fetched first because e is unlinked and deleted below.
    ListElement* next = e->Next();
    if (static_cast<PendingDriveEntry*>(e)->logicalDrive == logicalDrive) {
      gPendingDrives.Subtract(e);
      delete e;
    }
    e = next;
  }
}

void ResetPendingDrives() { gPendingDrives.Destroy(); }
