// Which dragged object may be dropped where: the rules of the main window's drag-and-drop as
// plain functions of the configuration images, the logical-drive icons' words and the busy
// marks of the drives. The objects that drag and the drop targets call them with what they
// read from the adapter panel; tests call them with tables.
//
// Points and rectangles are screen coordinates; a point on a rectangle's edge is outside it.
#pragma once

#include <array>

#include "engine/config/config_image.h"
#include "platform/win32/gdi.h"

// left < x < right and top < y < bottom.
bool InsideTarget(const RECT& rect, POINT point);

// A drag of a drive row starts only for a disk that is ready, failed or online.
bool CanStartDriveDrag(const DeviceEntry& drive);

// FORMAT_BUTTON takes a ready or a failed disk.
bool FormatAccepts(const DeviceEntry& drive);

// REBUILD_BUTTON takes a failed drive of a logical drive of `display` that has not failed
// itself. A failed drive that belongs to no logical drive has nothing to be rebuilt from and
// is refused.
bool RebuildAccepts(const ConfigImage& display, int channel, int target);

// What keeps a drive from being taken out of its logical drive.
struct DriveBusyFacts {
  bool logicalDriveBusy = false;  // its logical drive's icon is busy
  bool formatRunning = false;     // its device item
  bool diagnosticsRunning = false;
};

// TRASH_BUTTON takes a drive that nothing keeps busy and that is referenced exactly once, in a
// redundant logical drive of `display` that is optimal and does not span, or that is degraded
// with this very drive failed.
bool TrashAccepts(const ConfigImage& display, int channel, int target, const DriveBusyFacts& busy);

// One logical-drive icon as a drop target.
struct LogicalDriveTarget {
  RECT rect{};        // its native window's screen rectangle
  bool busy = false;  // LogicalDriveIconBusy
};

// The first slot below `logicalDriveCount` whose icon holds `point` and whose logical drive of
// `display` can take the ready drive by reconstruction (optimal, not spanned, fewer than 8
// columns, its icon not busy); -1 when none, when the drive is already in a running
// reconstruction or when work is pending.
int LogicalDriveDropSlot(const ConfigImage& display, int logicalDriveCount, const DeviceEntry& drive, POINT point,
                         const std::array<LogicalDriveTarget, kMaxLogicalDrives>& icons, bool drivePending,
                         bool workPending);

// A logical-drive icon dropped on INIT_BUTTON.
enum class InitializeDrop {
  kRefused,   // busy, or not a logical drive
  kAskFirst,  // saved on the adapter: "Drive already Saved. Initialize ?" first
  kAtOnce,    // made in this run and not saved yet
};
InitializeDrop InitializeDropRule(int slot, bool iconBusy, int adapterCount, int displayCount);

// A logical-drive icon dropped on PARITY_BUTTON.
enum class CheckDrop {
  kNothing,       // not saved, or an operation of its own runs or is asked for
  kNotRedundant,  // "Is not OPTIMAL and  REDUNDANT  !!!"
  kAccepted,
};
// `adapter` is the adapter image; the words are the icon's.
CheckDrop CheckDropRule(const ConfigImage& adapter, int adapterCount, int slot, int initializeWord, int checkWord,
                        int reconstructionWord);
