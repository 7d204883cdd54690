// The adapter panel's array bookkeeping as plain walks over configuration images and array
// tables: which logical drive or array holds a drive, how often a drive is referenced, the
// rewriting of a member, and the copies between the adapter image and the display image.
//
// A logical drive uses a drive when some drive reference of some span level of some stripe
// column of it holds the drive's channel and target. Every walk is bounded by the image's own
// limits (8 logical drives, 8 columns, 4 span levels, 8 arrays of 8 members), whatever the
// counts an edited image or table holds.
#pragma once

#include <cstdint>

#include "engine/config/array_table.h"
#include "engine/config/config_image.h"

// The first logical drive (0 .. count-1) of `image` that uses the drive; -1 if none.
int FindLogicalDriveOfDrive(const ConfigImage& image, int channel, int target);
// The number of references to the drive in every logical drive of `image`.
int CountDriveReferences(const ConfigImage& image, int channel, int target);
// The first array of `table` that holds the drive among its members; -1 if none.
int FindArrayOfDrive(const ArrayTable& table, int channel, int target);
// Rewrites the first reference to the drive in logical drive `logicalDrive` of `image` to the
// new drive: 0 when one was rewritten, 1 when none was found (or the logical drive is not one).
int ReplaceDriveInLogicalDrive(ConfigImage& image, int logicalDrive, int channel, int target, int newChannel,
                               int newTarget);
// Rewrites the member of array `array` of `table` that is the drive: 0 when rewritten, 1 when
// none was found.
int ReplaceDriveInArray(ArrayTable& table, int array, int channel, int target, int newChannel, int newTarget);

// A device of `image` that a configuration write carries: used by a logical drive, or a hot
// spare. `index` is channel*16+target.
bool DeviceCarriedByConfiguration(const ConfigImage& image, int index);

// The quick refresh: every device of the first `channelCount` channels that a logical drive of
// `adapterImage` uses or that is a hot spare there becomes a disk in the adapter image and is
// copied whole into the display image; then the logical-drive count and the used entries.
// Other display entries keep what the last device scan found.
void CopySnapshot(ConfigImage& adapterImage, ConfigImage& displayImage, int channelCount);

// What a commit moves from the display image into the adapter image. Mode 0: the
// logical-drive count and all 8 logical drives, then (modes 0 and 1) the entry of every
// device of the first `channelCount` channels that the display image's configuration
// carries. Mode 3, and any other, moves nothing.
void CommitDisplayImage(const ConfigImage& displayImage, ConfigImage& adapterImage, int mode, int channelCount);

// The termination of `channel` (0-7) from the adapter's two bytes: wide = bit `channel` of
// wideBits, narrow = bit `channel` of narrowBits. "Not Terminated" with neither, "Narrow
// Terminated" with the narrow bit alone, "Wide Terminated" with the wide bit (with or without
// the narrow one).
const char* TerminationText(int channel, uint8_t wideBits, uint8_t narrowBits);
