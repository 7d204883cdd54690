// The reset of the configuration in the adapter panel's images and tables.
#include <gtest/gtest.h>

#include "tests/windows/config/config_image_builder.h"
#include "windows/config/configuration_reset.h"

namespace {

using namespace windows_test;

// Goes in with a mirror, a hot spare and a failed disk, so that devices of different states must
// all come out ready on the two channels in use.
TEST(ConfigurationResetTest, EveryDeviceBecomesReadyAndNoLogicalDriveOrArrayIsLeft) {
  ConfigImage adapterImage = ImageOf({LogicalDrive(kRaid1, 8, {{{0, 0}, {0, 1}}}, 4096)});
  AddDisk(adapterImage, 0, 0, 8192, DEV_ONLINE);
  AddDisk(adapterImage, 0, 1, 8192, DEV_ONLINE);
  AddDisk(adapterImage, 1, 3, 8192, DEV_HOTSPARE);
  AddDisk(adapterImage, 2, 4, 8192, DEV_FAILED);
  // The display image then gets a second logical drive that the adapter image lacks, so each image
  // is emptied from its own count, 2 and 1.
  ConfigImage displayImage = adapterImage;
  displayImage.logicalDriveCount = 2;
  displayImage.logicalDrives[1] = LogicalDrive(kRaid0, 8, {{{2, 4}}}, 4096);
  // The display image's kind of a member is wrong until the reset takes the item's.
  displayImage.devices[DeviceIndex(0, 1)].kind = DEV_KIND_EMPTY;
  // Set after the copy above, so both images go in with the wrong kind and the last two checks can
  // tell which of them was corrected.
  adapterImage.devices[DeviceIndex(0, 1)].kind = DEV_KIND_EMPTY;
  ArrayTable shown = TableOf({ArrayOf({{0, 0}, {0, 1}}), ArrayOf({{2, 4}, {5, 0}})});  // {5, 0}: no such channel
  ArrayTable edit = shown;

  int asked = 0;
  DeviceKindLookup items = [&](int, int) {
    ++asked;
    return DEV_KIND_DISK;
  };
  ConfigurationResetMarks marks = ResetConfigurationImages(adapterImage, displayImage, shown, edit, 2, items);

  for (const ConfigImage* image : {&adapterImage, &displayImage}) {
    EXPECT_EQ(image->logicalDriveCount, 0);
    for (const LogicalDriveEntry& entry : image->logicalDrives) EXPECT_EQ(entry, LogicalDriveEntry{});
    // Covers every target of channels 0 and 1, including those where no disk was added.
    for (int index = 0; index < 2 * kTargetsPerChannel; ++index) {
      EXPECT_EQ(image->devices[index].flag, 1) << index;
      EXPECT_EQ(image->devices[index].state, DEV_READY) << index;
    }
    EXPECT_EQ(image->devices[DeviceIndex(2, 4)].state, DEV_FAILED) << "channel 2 is not in use";
    EXPECT_EQ(image->devices[DeviceIndex(0, 0)].size, 8192u) << "sizes stay";
  }
  EXPECT_EQ(shown, ArrayTable{});
  EXPECT_EQ(edit, ArrayTable{});

  EXPECT_EQ(marks.hotSpares.count(), 1u);
  EXPECT_TRUE(marks.hotSpares.test(DeviceIndex(1, 3)));
  // Drive {2, 4} is marked although channel 2 lies beyond the two channels reset, while {5, 0}
  // leaves no mark.
  EXPECT_EQ(marks.arrayMembers.count(), 3u);
  for (Drive member : {Drive{0, 0}, Drive{0, 1}, Drive{2, 4}})
    EXPECT_TRUE(marks.arrayMembers.test(DeviceIndex(member.first, member.second)));
  // Both tables name the same members, yet the lookup runs three times, as many as there are
  // marks.
  EXPECT_EQ(asked, 3);
  EXPECT_EQ(displayImage.devices[DeviceIndex(0, 1)].kind, DEV_KIND_DISK);
  EXPECT_EQ(adapterImage.devices[DeviceIndex(0, 1)].kind, DEV_KIND_EMPTY) << "only the display image's kinds follow the items";
}

}  // namespace
