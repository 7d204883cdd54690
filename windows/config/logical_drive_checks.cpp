/*
 * Answers yes-or-no questions about a configuration image or running formats and keeps no state of
 * its own. Logical drive numbers pass through IsListed and column counts are capped at
 * kMaxColumns, so a wrong count in an image cannot lead a loop beyond its arrays.
 */
#include "windows/config/logical_drive_checks.h"

#include <algorithm>

#include "windows/config/drive_references.h"

namespace {

bool IsListed(const ConfigImage& image, int logicalDrive) {
  return logicalDrive >= 0 && logicalDrive < UsedLogicalDrives(image);
}

}  // namespace

int LogicalDriveIsSpanned(const LogicalDriveEntry& entry) {
  const int columns = std::min<int>(entry.columns, kMaxColumns);
  for (int column = 0; column < columns; ++column)
    if (entry.spans[column].spanLevels > 1) return 1;
  return 0;
}

int DriveFitsLogicalDrive(const ConfigImage& display, int logicalDrive, int channel, int target) {
  if (!IsListed(display, logicalDrive)) return 0;
  // Must come before DeviceIndex, whose result is used as an array index.
  if (channel < 0 || channel >= kMaxChannels || target < 0 || target >= kTargetsPerChannel) return 0;
  const uint32_t used = display.logicalDrives[logicalDrive].spans[0].drives[0].sectors;
  // Equal size is enough: with 1000 sectors used, a drive of 1000 fits and one of 999 does not.
  return display.devices[DeviceIndex(channel, target)].size >= used ? 1 : 0;
}

uint8_t LogicalDriveHasOwnDrives(const ConfigImage& image, int logicalDrive) {
  if (!IsListed(image, logicalDrive)) return 0;
  const LogicalDriveEntry& entry = image.logicalDrives[logicalDrive];
  // With spanning ruled out, level 0 is the only level the loop below has to look at.
  if (LogicalDriveIsSpanned(entry) == 1) return 0;
  const int columns = std::min<int>(entry.columns, kMaxColumns);
  for (int column = 0; column < columns; ++column) {
    const DriveReference& drive = entry.spans[column].drives[0];
    // The logical drive itself is excepted, or it would find its own drives in use.
    if (AnyLogicalDriveUses(image, drive.channel, drive.target, logicalDrive)) return 0;
  }
  return 1;
}

int AnyDriveBusy(int channelCount, const DeviceFlagLookup& formatRunning) {
  // Calling an empty std::function throws, so a missing lookup counts as no format running.
  if (!formatRunning) return 0;
  const int channels = std::clamp(channelCount, 0, kMaxChannels);
  for (int channel = 0; channel < channels; ++channel)
    for (int target = 0; target < kTargetsPerChannel; ++target)
      if (formatRunning(channel, target)) return 1;
  return 0;
}
