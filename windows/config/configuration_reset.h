// The reset of the whole configuration, as far as it concerns the adapter panel's images and
// array tables. The window part (the icons' operation words, the labels and bitmaps of the
// devices marked here, the views, the clear request and the re-read after it) is the main
// window's.
#pragma once

#include <bitset>

#include "engine/config/array_table.h"
#include "engine/config/config_image.h"
#include "windows/config/array_table_edits.h"

class MainWindow;

// Devices (channel*16 + target) whose labels the reset changes.
struct ConfigurationResetMarks {
  std::bitset<kImageDeviceCount> hotSpares;     // hot spares in the display image before the reset
  std::bitset<kImageDeviceCount> arrayMembers;  // members of the arrays of the shown table
};

// Every device of the channels below `channelCount` (at most 3) gets flag 1 and DEV_READY in
// both images; every member of the shown arrays gets, in the display image, the kind of its
// device item (`deviceKind`; null keeps the kinds); then both array tables, all 8 logical
// drives of both images and both logical-drive counts are cleared.
ConfigurationResetMarks ResetConfigurationImages(ConfigImage& adapterImage, ConfigImage& displayImage,
                                                 ArrayTable& shown, ArrayTable& edit, int channelCount,
                                                 const DeviceKindLookup& deviceKind);

// The reset of the whole configuration once the user has confirmed it twice: the images and
// tables as ResetConfigurationImages does, the icons' operation words, the labels, the views,
// then the clear request to the adapter and a re-read.
void ResetConfiguration(MainWindow* main);
