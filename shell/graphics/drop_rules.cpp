/*
 * Answers each question about a drop from the values passed in, keeps no state and changes neither
 * image. Arguments are range-checked before they subscript devices, logicalDrives or icons, so a
 * bad channel, target or slot ends as a refusal. A refusal comes back as false, -1 or an enum
 * value, and what the user sees of it is left to the caller.
 */
#include "shell/graphics/drop_rules.h"

#include <algorithm>

#include "shell/adapter_panel/array_bookkeeping.h"
#include "windows/config/logical_drive_checks.h"

namespace {

bool ValidDrive(int channel, int target) {
  return channel >= 0 && channel < kMaxChannels && target >= 0 && target < kTargetsPerChannel;
}

// The logical drive of `display` (below its own count) that uses the drive; -1 when none.
int LogicalDriveOf(const ConfigImage& display, int channel, int target) {
  if (!ValidDrive(channel, target)) return -1;
  const int found = FindLogicalDriveOfDrive(display, channel, target);
  // Any result that is not -1 can subscript logicalDrives without another check; RebuildAccepts
  // and TrashAccepts rely on that.
  return found >= 0 && found < kMaxLogicalDrives ? found : -1;
}

}  // namespace

bool InsideTarget(const RECT& rect, POINT point) {
  // With left 10 and right 20, x from 11 to 19 is inside. An empty rectangle holds no point, so a
  // LogicalDriveTarget left at its default is never hit.
  return rect.left < point.x && point.x < rect.right && rect.top < point.y && point.y < rect.bottom;
}

bool CanStartDriveDrag(const DeviceEntry& drive) {
  return drive.kind == DEV_KIND_DISK &&
         (drive.state == DEV_READY || drive.state == DEV_FAILED || drive.state == DEV_ONLINE);
}

bool FormatAccepts(const DeviceEntry& drive) { return drive.state == DEV_READY || drive.state == DEV_FAILED; }

bool RebuildAccepts(const ConfigImage& display, int channel, int target) {
  if (!ValidDrive(channel, target)) return false;
  if (display.devices[static_cast<size_t>(DeviceIndex(channel, target))].state != DEV_FAILED) return false;
  const int logical = LogicalDriveOf(display, channel, target);
  return logical >= 0 && display.logicalDrives[static_cast<size_t>(logical)].state != LD_FAILED;
}

bool TrashAccepts(const ConfigImage& display, int channel, int target, const DriveBusyFacts& busy) {
  if (busy.logicalDriveBusy || busy.formatRunning || busy.diagnosticsRunning) return false;
  const int logical = LogicalDriveOf(display, channel, target);
  // The lookup also turns away a channel or target out of range, so the device subscript further
  // down is reached only with a valid pair.
  if (logical < 0 || CountDriveReferences(display, channel, target) != 1) return false;
  const LogicalDriveEntry& entry = display.logicalDrives[static_cast<size_t>(logical)];
  // RAID 0 keeps no redundancy, so its data would not survive the loss of a member.
  if (entry.raidLevel == 0) return false;
  if (entry.state == LD_OPTIMAL) return LogicalDriveIsSpanned(entry) == 0;
  return entry.state == LD_DEGRADED &&
         display.devices[static_cast<size_t>(DeviceIndex(channel, target))].state == DEV_FAILED;
}

int LogicalDriveDropSlot(const ConfigImage& display, int logicalDriveCount, const DeviceEntry& drive, POINT point,
                         const std::array<LogicalDriveTarget, kMaxLogicalDrives>& icons, bool drivePending,
                         bool workPending) {
  if (drivePending) return -1;
  // A count above the array size would read past `icons`; a negative one becomes 0 and the loop
  // finds nothing.
  const int count = std::clamp(logicalDriveCount, 0, kMaxLogicalDrives);
  for (int slot = 0; slot < count; ++slot) {
    const LogicalDriveTarget& icon = icons[static_cast<size_t>(slot)];
    // An icon under the point that cannot take the drive does not end the search; later slots are
    // still tried.
    if (!InsideTarget(icon.rect, point)) continue;
    const LogicalDriveEntry& entry = display.logicalDrives[static_cast<size_t>(slot)];
    if (entry.state == LD_OPTIMAL && drive.state == DEV_READY && LogicalDriveIsSpanned(entry) == 0 && !icon.busy &&
        !workPending && entry.columns < kMaxColumns)
      return slot;
  }
  return -1;
}

InitializeDrop InitializeDropRule(int slot, bool iconBusy, int adapterCount, int displayCount) {
  if (iconBusy || slot < 0 || slot >= kMaxLogicalDrives) return InitializeDrop::kRefused;
  // With adapterCount 2 and displayCount 3, slot 1 asks first, slot 2 starts at once and slot 3 is
  // refused. The adapter's count must be tested first, because slot 1 is below both.
  if (slot < adapterCount) return InitializeDrop::kAskFirst;
  if (slot < displayCount) return InitializeDrop::kAtOnce;
  return InitializeDrop::kRefused;
}

CheckDrop CheckDropRule(const ConfigImage& adapter, int adapterCount, int slot, int initializeWord, int checkWord,
                        int reconstructionWord) {
  if (slot < 0 || slot >= kMaxLogicalDrives || slot >= adapterCount) return CheckDrop::kNothing;
  const LogicalDriveEntry& entry = adapter.logicalDrives[static_cast<size_t>(slot)];
  // This comes before the icon's words are looked at, so a RAID 0 drive gets this answer even
  // while an operation runs on it.
  if (entry.raidLevel == 0 || entry.state != LD_OPTIMAL) return CheckDrop::kNotRedundant;
  // An initialize word of -1 does not block the check, in line with LogicalDriveIconBusy, which
  // counts only 1 as busy.
  if ((initializeWord == 0 || initializeWord == -1) && checkWord == 0 && reconstructionWord == 0)
    return CheckDrop::kAccepted;
  return CheckDrop::kNothing;
}
