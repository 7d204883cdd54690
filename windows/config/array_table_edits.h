// Edits of the adapter panel's array tables that the configuration commands share: dropping
// the arrays left over at the end once logical drives have been laid out, and grouping ready
// disks into new arrays for the automatic configuration. Pure functions over images and tables.
#pragma once

#include <cstdint>
#include <functional>

#include "engine/config/array_table.h"
#include "engine/config/config_image.h"

// The kind (DEV_KIND_*) of the device item of (channel, target).
using DeviceKindLookup = std::function<int(int channel, int target)>;

constexpr int kNothingTrimmed = -1;

// An array is in use when its first member is a drive of some logical drive of `display`; an
// array without members is not. The arrays past the last one in use are dropped: the counts of
// both tables become the number of arrays up to and including it, and that number is returned
// for the panel's own array count. An unused array before one in use stays, since the later
// array's members and its logical drives are still there. Returns kNothingTrimmed when no
// array is dropped. The records themselves are left as they are.
int TrimUnusedArrays(const ConfigImage& display, ArrayTable& edit, ArrayTable& shown);

// Groups the ready disks of the channels below `channelCount` (at most 3) into new arrays of
// up to 5 members each, appended to `table` from index `firstArray` (the panel's array count)
// up to index 7. Disks are taken in channel and target order: a device whose item is a disk
// and whose display entry is DEV_READY. Each new array's size is its smallest member's size
// times its members. The table's count becomes at least the index of the last new array + 1.
// Returns the number of arrays made.
int BuildAutomaticArrays(const ConfigImage& image, ArrayTable& table, int firstArray, int channelCount,
                         const DeviceKindLookup& deviceKind);
