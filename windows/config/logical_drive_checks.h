// The tests the configuration commands make before they open a window on a logical drive or
// start work on it: does a drive fit a logical drive, may a logical drive be reconstructed, is
// a format running. Pure functions over the adapter panel's display image and device items.
#pragma once

#include <cstdint>
#include <functional>

#include "engine/config/config_image.h"

// 1 when one of the entry's stripe columns 0 .. N-1 (at most 8) has more than one span level.
int LogicalDriveIsSpanned(const LogicalDriveEntry& entry);

// 1 when the drive (display image entry of channel, target) holds at least the sectors the
// logical drive uses on its first member (column 0, span level 0); else 0, and 0 for a logical
// drive the image does not list or a drive outside channels 0-2, targets 0-15.
int DriveFitsLogicalDrive(const ConfigImage& display, int logicalDrive, int channel, int target);

// 1 when the logical drive may be reconstructed: it is one the image lists, it does not span,
// and none of its drives (span level 0 of each column) is used by another logical drive.
uint8_t LogicalDriveHasOwnDrives(const ConfigImage& image, int logicalDrive);

// Whether the device item of (channel, target) has its format running.
using DeviceFlagLookup = std::function<bool(int channel, int target)>;

// 1 when a format runs on any target 0-15 of the channels below `channelCount` (at most 3).
int AnyDriveBusy(int channelCount, const DeviceFlagLookup& formatRunning);
