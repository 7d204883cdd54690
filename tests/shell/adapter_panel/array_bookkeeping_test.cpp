// The adapter panel's plain walks: finders and replacers over images and array tables, the
// copies between the two images, the termination text, the name tables, the device captions
// and the target descriptions.
#include <gtest/gtest.h>

#include <cstring>

#include "shell/adapter_panel/adapter_window.h"
#include "shell/adapter_panel/array_bookkeeping.h"
#include "shell/adapter_panel/device_item.h"
#include "shell/adapter_panel/device_tables.h"
#include "shell/adapter_panel/target_info.h"

namespace {

// Logical drive 0: RAID 5 over ch0 t0, t1, t2; logical drive 1: RAID 1 over ch1 t3 and, in
// a second span level, ch0 t1 again (the drive referenced twice).
ConfigImage TwoDrives() {
  // Every record starts from its defaults, so only what is set below counts as configured.
  ConfigImage image;
  image.logicalDriveCount = 2;
  LogicalDriveEntry& raid5 = image.logicalDrives[0];
  raid5.raidLevel = 5;
  raid5.columns = 3;
  // The first two fields of a drive reference are its channel and target. The RAID 5 drives lie
  // across three columns, one span level each, so a walk has to step through spans[] to meet them.
  for (int c = 0; c < 3; ++c) {
    raid5.spans[c].spanLevels = 1;
    raid5.spans[c].drives[0] = {0, static_cast<uint8_t>(c), 0, 1000};
  }
  LogicalDriveEntry& raid1 = image.logicalDrives[1];
  raid1.raidLevel = 1;
  raid1.columns = 1;
  // Both drives lie in one column, one per span level, so a walk that looked only at drives[0] of
  // each column would miss ch0 t1 here.
  raid1.spans[0].spanLevels = 2;
  raid1.spans[0].drives[0] = {1, 3, 0, 1000};
  raid1.spans[0].drives[1] = {0, 1, 1000, 1000};
  return image;
}

TEST(ArrayBookkeeping, FindersWalkOnlyTheUsedPartOfEachLogicalDrive) {
  ConfigImage image = TwoDrives();
  EXPECT_EQ(FindLogicalDriveOfDrive(image, 0, 2), 0);
  EXPECT_EQ(FindLogicalDriveOfDrive(image, 1, 3), 1);
  EXPECT_EQ(FindLogicalDriveOfDrive(image, 0, 1), 0);  // the first user wins
  // One use is column 1 of logical drive 0, the other is the second span level of logical drive 1.
  EXPECT_EQ(CountDriveReferences(image, 0, 1), 2);
  EXPECT_EQ(CountDriveReferences(image, 0, 0), 1);
  EXPECT_EQ(FindLogicalDriveOfDrive(image, 2, 5), -1);

  // References beyond a column's span count, past the column count or the logical-drive
  // count are not uses.
  image.logicalDrives[0].spans[0].drives[1] = {2, 9, 0, 1};
  // Column 5 has a valid span count of its own, so only the column count of 3 keeps its drive out.
  image.logicalDrives[0].spans[5].spanLevels = 1;
  image.logicalDrives[0].spans[5].drives[0] = {2, 10, 0, 1};
  // The copy brings its three columns along, so its drives would be found if the walk ignored the
  // logical-drive count of 2.
  image.logicalDrives[3] = image.logicalDrives[0];
  image.logicalDrives[3].spans[0].drives[0] = {2, 11, 0, 1};
  EXPECT_EQ(FindLogicalDriveOfDrive(image, 2, 9), -1);
  EXPECT_EQ(FindLogicalDriveOfDrive(image, 2, 10), -1);
  EXPECT_EQ(FindLogicalDriveOfDrive(image, 2, 11), -1);

  // Counts an edited image may hold beyond the limits stay inside the records.
  image.logicalDriveCount = 200;
  image.logicalDrives[7].columns = 90;
  image.logicalDrives[7].spans[7].spanLevels = 200;
  // The third reference is column 1 of record 3, copied from record 0 and reached only now that
  // the count is raised. Record 7, with its excessive counts, adds nothing.
  EXPECT_EQ(CountDriveReferences(image, 0, 1), 2 + 1);  // logical drive 3 is now counted
}

TEST(ArrayBookkeeping, ReplacersRewriteTheFirstMatchOnly) {
  ConfigImage image = TwoDrives();
  // The arguments after the image are the logical drive, the old channel and target, then the new
  // channel and target. A result of 0 means a reference was rewritten and 1 means nothing was.
  EXPECT_EQ(ReplaceDriveInLogicalDrive(image, 1, 0, 1, 2, 8), 0);
  EXPECT_EQ(image.logicalDrives[1].spans[0].drives[1].channel, 2);
  EXPECT_EQ(image.logicalDrives[1].spans[0].drives[1].target, 8);
  EXPECT_EQ(image.logicalDrives[0].spans[1].drives[0].target, 1);  // another logical drive: untouched
  // The same call now finds no ch0 t1 in logical drive 1, so it reports 1 even though logical
  // drive 0 still uses that drive.
  EXPECT_EQ(ReplaceDriveInLogicalDrive(image, 1, 0, 1, 2, 8), 1);
  // An index outside the table, too high or negative, gives the same result as a drive that is not
  // found.
  EXPECT_EQ(ReplaceDriveInLogicalDrive(image, 9, 0, 0, 2, 8), 1);
  EXPECT_EQ(ReplaceDriveInLogicalDrive(image, -1, 0, 0, 2, 8), 1);

  ArrayTable table;
  // The table is built from a fresh image because the one above has already had a drive replaced.
  ASSERT_EQ(BuildArrayTable(table, TwoDrives()), ConfigStatus::kOk);
  EXPECT_EQ(FindArrayOfDrive(table, 0, 2), 0);
  EXPECT_EQ(FindArrayOfDrive(table, 2, 2), -1);
  EXPECT_EQ(ReplaceDriveInArray(table, 0, 0, 2, 1, 9), 0);
  EXPECT_EQ(FindArrayOfDrive(table, 1, 9), 0);
  EXPECT_EQ(ReplaceDriveInArray(table, 0, 0, 2, 1, 9), 1);
  EXPECT_EQ(ReplaceDriveInArray(table, 8, 0, 0, 1, 9), 1);
  // Looking for a drive that is in no array forces the walk to run to its end, so both oversized
  // counts have to be limited for this lookup to finish with -1.
  table.count = 99;
  table.arrays[0].memberCount = 99;
  EXPECT_EQ(FindArrayOfDrive(table, 7, 7), -1);
}

TEST(ArrayBookkeeping, CommitMovesWhatItsModeNames) {
  // The four disks separate the rules of a commit: two are online, one is a hot spare and one is
  // ready, and one of the online disks sits on channel 1 to test the channel count.
  ConfigImage display = TwoDrives();
  display.devices[DeviceIndex(0, 0)] = {DEV_KIND_DISK, 0, DEV_ONLINE, 0, 0, 5000};
  display.devices[DeviceIndex(0, 5)] = {DEV_KIND_DISK, 0, DEV_HOTSPARE, 0, 0, 6000};
  display.devices[DeviceIndex(0, 6)] = {DEV_KIND_DISK, 0, DEV_READY, 0, 0, 7000};
  display.devices[DeviceIndex(1, 3)] = {DEV_KIND_DISK, 0, DEV_ONLINE, 0, 0, 8000};

  ConfigImage adapter;
  // The last argument is the number of channels in use. Neither this mode nor the value 7 below
  // moves anything, so the target must still equal a default image.
  CommitDisplayImage(display, adapter, COMMIT_LABELS, 3);
  EXPECT_EQ(adapter, ConfigImage{});
  CommitDisplayImage(display, adapter, 7, 3);
  EXPECT_EQ(adapter, ConfigImage{});

  // This mode carries device entries but no logical drives, so the count stays 0 although the
  // display image holds 2.
  CommitDisplayImage(display, adapter, COMMIT_DEVICES, 3);
  EXPECT_EQ(adapter.logicalDriveCount, 0);
  EXPECT_EQ(adapter.devices[DeviceIndex(0, 0)].size, 5000u);
  EXPECT_EQ(adapter.devices[DeviceIndex(0, 5)].size, 6000u);
  EXPECT_EQ(adapter.devices[DeviceIndex(0, 6)].size, 0u);  // a ready disk is not carried

  // A fresh target keeps the entries of the previous commit from hiding a missing copy.
  ConfigImage all;
  CommitDisplayImage(display, all, COMMIT_ALL, 1);
  EXPECT_EQ(all.logicalDriveCount, 2);
  // Logical drives are copied whole whatever the channel count, so logical drive 1 still refers to
  // ch1 t3 although that device's entry is left out below.
  EXPECT_EQ(all.logicalDrives, display.logicalDrives);
  EXPECT_EQ(all.devices[DeviceIndex(0, 0)].size, 5000u);
  EXPECT_EQ(all.devices[DeviceIndex(1, 3)].size, 0u);  // channel 1 is not in use
}

TEST(ArrayBookkeeping, QuickRefreshTakesTheConfiguredDrivesOnly) {
  ConfigImage adapter = TwoDrives();
  // The adapter's entries carry no device kind here. The copy has to supply it for the failed and
  // hot-spare drives.
  adapter.devices[DeviceIndex(0, 0)] = {DEV_KIND_EMPTY, 0, DEV_FAILED, 0, 0, 5000};
  adapter.devices[DeviceIndex(0, 9)] = {DEV_KIND_EMPTY, 0, DEV_HOTSPARE, 0, 0, 6000};
  adapter.devices[DeviceIndex(0, 6)] = {DEV_KIND_EMPTY, 0, DEV_READY, 0, 0, 1};
  ConfigImage display;
  display.devices[DeviceIndex(0, 6)] = {DEV_KIND_TAPE, 0, DEV_READY, 0, 0, 42};
  CopySnapshot(adapter, display, 3);
  EXPECT_EQ(display.devices[DeviceIndex(0, 0)], (DeviceEntry{DEV_KIND_DISK, 0, DEV_FAILED, 0, 0, 5000}));
  EXPECT_EQ(display.devices[DeviceIndex(0, 9)].kind, DEV_KIND_DISK);
  EXPECT_EQ(display.devices[DeviceIndex(0, 6)].kind, DEV_KIND_TAPE);  // what the device scan found stays
  EXPECT_EQ(display.logicalDriveCount, 2);
  EXPECT_EQ(display.logicalDrives[1], adapter.logicalDrives[1]);
  // The kind is filled in on the source image too, so a caller must expect its first argument to
  // change.
  EXPECT_EQ(adapter.devices[DeviceIndex(0, 0)].kind, DEV_KIND_DISK);
}

TEST(ArrayBookkeeping, TerminationTextIsAlwaysOneOfThree) {
  // Each mask holds one bit per channel, and the wide bit wins over the narrow one. For channel 2
  // the bit is 0x04, so 0x03 in both masks leaves it unterminated. Channels 9 and -1 have no bit
  // even when the masks are full.
  struct Case {
    int channel;
    uint8_t wide, narrow;
    const char* text;
  } cases[] = {
      {0, 0x00, 0x00, "Not Terminated"},   {0, 0x00, 0x01, "Narrow Terminated"}, {0, 0x01, 0x01, "Wide Terminated"},
      {0, 0x01, 0x00, "Wide Terminated"},  {2, 0x03, 0x03, "Not Terminated"},    {2, 0x04, 0x04, "Wide Terminated"},
      {9, 0xFF, 0xFF, "Not Terminated"},   {-1, 0xFF, 0xFF, "Not Terminated"},
  };
  for (const Case& c : cases) EXPECT_STREQ(TerminationText(c.channel, c.wide, c.narrow), c.text) << c.channel;
}

TEST(ArrayBookkeeping, ChannelViewsAndRebuildingDevices) {
  // The arguments are the number of channels and the channel, and the result is the left edge of
  // its view. A lone view and the middle one of three share 245.
  EXPECT_EQ(ChannelViewLeft(1, 0), 245);
  EXPECT_EQ(ChannelViewLeft(2, 0), 144);
  EXPECT_EQ(ChannelViewLeft(2, 1), 365);
  EXPECT_EQ(ChannelViewLeft(3, 0), 24);
  EXPECT_EQ(ChannelViewLeft(3, 1), 245);
  EXPECT_EQ(ChannelViewLeft(3, 2), 468);

  ConfigImage image;
  EXPECT_EQ(NextRebuildingDevice(image, 0, 3), -1);
  image.devices[DeviceIndex(1, 4)].state = DEV_REBUILD;
  image.devices[DeviceIndex(2, 0)].state = DEV_REBUILD;
  EXPECT_EQ(NextRebuildingDevice(image, 0, 3), DeviceIndex(1, 4));
  // Starting just past ch1 t4 skips that device, which is how a caller steps from one rebuilding
  // device to the next.
  EXPECT_EQ(NextRebuildingDevice(image, DeviceIndex(1, 5), 3), DeviceIndex(2, 0));
  EXPECT_EQ(NextRebuildingDevice(image, 0, 1), -1);   // past the last channel in use
  EXPECT_EQ(NextRebuildingDevice(image, 48, 3), -1);
  // A negative start is treated as the beginning, while the start of 48 above finds nothing.
  EXPECT_EQ(NextRebuildingDevice(image, -5, 2), DeviceIndex(1, 4));
}

TEST(DeviceTables, EveryLookupIsBounded) {
  EXPECT_STREQ(DeviceKindCaption(DEV_KIND_PROCESSOR), "PROCESSOR");
  EXPECT_STREQ(DeviceKindBitmap(DEV_KIND_DISK), "RDY");
  // Kinds outside the table, above or below, fall back to the entry for an empty target.
  EXPECT_STREQ(DeviceKindCaption(99), "EMPTY");
  EXPECT_STREQ(DeviceKindBitmap(-1), "EMPTY");
  EXPECT_STREQ(DeviceStateSuffix(DEV_ERASE), "-Erase");
  EXPECT_STREQ(DeviceStateSuffix(11), "");
  EXPECT_STREQ(DeviceStateName(DEV_HOTSPARE), "Hot Spare");
  EXPECT_STREQ(DeviceStateName(200), "Unknown");
  EXPECT_STREQ(DeviceStateLogName(DEV_FAILED), "FAILED");
  // Log names have no "Unknown": a state that is too high gives ERASE and a negative one gives
  // EMPTY.
  EXPECT_STREQ(DeviceStateLogName(42), "ERASE");
  EXPECT_STREQ(DeviceStateLogName(-3), "EMPTY");
  EXPECT_EQ(DeviceKindOfPeripheralType(0), DEV_KIND_DISK);
  EXPECT_EQ(DeviceKindOfPeripheralType(1), DEV_KIND_TAPE);
  EXPECT_EQ(DeviceKindOfPeripheralType(3), DEV_KIND_PROCESSOR);
  EXPECT_EQ(DeviceKindOfPeripheralType(5), DEV_KIND_CDROM);
  // Any peripheral type in this list counts as empty, including the negative one.
  for (int other : {2, 4, 6, 0x1F, 0x7F, -1}) EXPECT_EQ(DeviceKindOfPeripheralType(other), DEV_KIND_EMPTY) << other;
}

TEST(DeviceItem, CaptionFollowsTheEntrysState) {
  // The target comes first in parentheses. A hot spare replaces the text, while rebuild and format
  // drop it and show only their suffix. An online disk gets its suffix after "A1-2" but not after
  // "READY", and a failed one drops "READY" but keeps "A1-2". The unknown state 99 adds no suffix.
  struct Case {
    uint8_t state;
    int target;
    const char* text;
    const char* caption;
  } cases[] = {
      {DEV_READY, 0, "READY", "(0)READY"},    {DEV_HOTSPARE, 4, "A1-2", "(4)HOTSP"},
      {DEV_REBUILD, 3, "A1-2", "(3)-Rebuild"}, {DEV_FORMAT, 3, "READY", "(3)-Format"},
      {DEV_ONLINE, 3, "A1-2", "(3)A1-2-Onln"}, {DEV_REWIND, 5, "TAPE", "(5)TAPE-Rwnd"},
      {DEV_ONLINE, 2, "READY", "(2)READY"},    {DEV_FAILED, 1, "A1-2", "(1)A1-2-Fail"},
      {DEV_FAILED, 1, "READY", "(1)-Fail"},    {99, 6, "TAPE", "(6)TAPE"},
  };
  for (const Case& c : cases) {
    DeviceEntry entry;
    entry.state = c.state;
    DeviceItem item(&entry, 0, c.target, DEV_KIND_DISK, c.text, "RDY", nullptr);
    EXPECT_STREQ(item.Caption(), c.caption);
    EXPECT_EQ(GetDeviceItemState(&item), c.state);
  }
  DeviceEntry entry;
  entry.state = DEV_ONLINE;
  std::string longText(200, 'x');
  DeviceItem item(&entry, 0, 15, DEV_KIND_DISK, longText.c_str(), "RDY", nullptr);
  // The caption has a fixed size, so long text is cut with one byte kept for the terminating zero.
  EXPECT_EQ(std::strlen(item.Caption()), DEVICE_CAPTION_SIZE - 1);
}

TEST(DeviceItem, RefreshKeepsWhatARunningOperationSaved) {
  DeviceEntry entry;
  entry.state = DEV_READY;
  DeviceItem item(&entry, 1, 2, DEV_KIND_TAPE, "TAPE", "TAPE", nullptr);
  item.SaveState(DEV_READY);
  item.tapeOperationRunning = 1;
  entry.state = DEV_REWIND;
  item.Refresh(DEV_KIND_TAPE, "TAPE", "TAPE");
  // While the tape operation runs, a refresh updates the caption from the entry but leaves the
  // saved state alone, since that is what the device returns to afterwards.
  EXPECT_EQ(item.savedState, DEV_READY);
  EXPECT_STREQ(item.Caption(), "(2)TAPE-Rwnd");
  item.tapeOperationRunning = 0;
  item.Refresh(DEV_KIND_TAPE, "TAPE", "TAPE");
  // With no operation running, the refresh saves the entry's current state instead.
  EXPECT_EQ(item.savedState, DEV_REWIND);

  item.formatRunning = 1;
  item.monitorPending = 1;
  // No progress request is attached yet, so both flags are cleared.
  item.ResetFlags();
  EXPECT_FALSE(item.Busy());
  RequestBlock running;
  item.formatRunning = 1;
  item.progressRequest = &running;
  item.ResetFlags();
  EXPECT_TRUE(item.Busy());  // its request is still in flight
}

TEST(TargetInfo, DescriptionsByKind) {
  uint8_t inquiry[DEVICE_INFO_SIZE] = {};
  std::memcpy(inquiry + 8, "VENDOR12XXXX", 12);      // 8 characters, then what is not the vendor's
  inquiry[16] = 0;
  // The product name starts at byte 17 and is 16 characters long, so "MORE" lands directly behind
  // it and must not show up in any description.
  std::memcpy(inquiry + 17, "PRODUCT-SIXTEEN!MORE", 20);
  // Capacity counts 2048 sectors to the megabyte, so 4096 * 2048 sectors read as 4096 MB.
  struct Case {
    int kind;
    uint32_t sectors;
    const char* text;
  } cases[] = {
      {DEV_KIND_EMPTY, 0, "Device not present in this target."},
      {DEV_KIND_DISK, 4096 * 2048, "VENDOR12 - PRODUCT-SIXTEEN!, Capacity - 4096 MB"},
      {DEV_KIND_ADAPTER, 0, "This target is occupied by ADAPTER CARD."},
      {DEV_KIND_TAPE, 0, "VENDOR12 - PRODUCT-SIXTEEN!, TAPE"},
      {DEV_KIND_CDROM, 0, "VENDOR12 - PRODUCT-SIXTEEN!, CDROM"},
      {DEV_KIND_PROCESSOR, 0, "VENDOR12 - PRODUCT-SIXTEEN!, PROCESSOR"},
  };
  for (const Case& c : cases) {
    std::unique_ptr<TargetInfo> info(MakeTargetInfo(3, c.kind, c.sectors, inquiry, sizeof inquiry));
    EXPECT_STREQ(info->Text(), c.text);
    EXPECT_EQ(info->Index(), 3);
  }
  // A short or missing answer gives blank names, never what lies beyond it.
  std::unique_ptr<TargetInfo> missing(MakeTargetInfo(0, DEV_KIND_DISK, 2048, inquiry, 10));
  // Ten bytes end inside the vendor name, which is then left blank as a whole rather than shown as
  // "VE".
  EXPECT_STREQ(missing->Text(), " - , Capacity - 1 MB");
  std::unique_ptr<TargetInfo> none(MakeTargetInfo(0, DEV_KIND_TAPE, 0, nullptr, 0));
  EXPECT_STREQ(none->Text(), " - , TAPE");
}

}  // namespace
