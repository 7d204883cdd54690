// The array table edits: the trim of the arrays left over at the end, and the automatic arrays.
#include <gtest/gtest.h>

#include "tests/windows/config/config_image_builder.h"
#include "windows/config/array_table_edits.h"

namespace {

using namespace windows_test;

// Four arrays of two disks each: array a on channel 0, targets 2a and 2a+1.
ArrayTable FourArrays() {
  return TableOf({ArrayOf({{0, 0}, {0, 1}}), ArrayOf({{0, 2}, {0, 3}}), ArrayOf({{0, 4}, {0, 5}}),
                  ArrayOf({{0, 8}, {0, 9}})});
}
// A mirror on array a.
LogicalDriveEntry MirrorOn(int a) {
  const int first = a == 3 ? 8 : 2 * a;
  return LogicalDrive(kRaid1, 8, {{{0, first}, {0, first + 1}}}, 4096);
}

TEST(TrimUnusedArraysTest, OnlyTheUnusedArraysAtTheEndAreDropped) {
  struct Case {
    const char* what;
    std::vector<LogicalDriveEntry> drives;
    int result;
    uint32_t left;
  };
  const Case cases[] = {
      {"arrays 0 and 1 used", {MirrorOn(0), MirrorOn(1)}, 2, 2},
      {"no logical drive", {}, 0, 0},
      {"every array used", {MirrorOn(3), MirrorOn(2), MirrorOn(1), MirrorOn(0)}, kNothingTrimmed, 4},
      {"array 1 unused before array 2 used", {MirrorOn(0), MirrorOn(2), MirrorOn(3)}, kNothingTrimmed, 4},
      {"arrays 1 and 3 unused", {MirrorOn(0), MirrorOn(2)}, 3, 3},
      // A logical drive over arrays 0 and 1 as its two span levels uses both.
      {"spanned over arrays 0 and 1", {LogicalDrive(kRaid0, 8, {{{0, 0}, {0, 1}}, {{0, 2}, {0, 3}}}, 4096)}, 2, 2},
  };
  for (const Case& c : cases) {
    ArrayTable edit = FourArrays();
    ArrayTable shown = FourArrays();
    const ArrayTable before = edit;
    EXPECT_EQ(TrimUnusedArrays(ImageOf(c.drives), edit, shown), c.result) << c.what;
    EXPECT_EQ(edit.count, c.left) << c.what;
    EXPECT_EQ(shown.count, c.left) << c.what;
    EXPECT_EQ(edit.arrays, before.arrays) << c.what << ": the records stay";
  }
}

TEST(TrimUnusedArraysTest, AnArrayWithoutMembersIsUnusedAndCountsPastEightAreBounded) {
  // An empty record reads as channel 0, target 0, which a logical drive here uses.
  ArrayTable edit = TableOf({ArrayOf({{0, 0}, {0, 1}}), ArrayRecord{}});
  ArrayTable shown = edit;
  EXPECT_EQ(TrimUnusedArrays(ImageOf({MirrorOn(0)}), edit, shown), 1);
  EXPECT_EQ(edit.count, 1u);

  // A count of 12: the eight records there are, all in use, stay.
  ArrayTable many;
  std::vector<LogicalDriveEntry> drives;
  for (int a = 0; a < kMaxArrays; ++a) {
    many.arrays[a] = ArrayOf({{a % 3, a}});
    drives.push_back(LogicalDrive(kRaid0, 8, {{{a % 3, a}}}, 4096));
  }
  many.count = 12;
  ArrayTable manyShown = many;
  EXPECT_EQ(TrimUnusedArrays(ImageOf(drives), many, manyShown), 8);
  EXPECT_EQ(many.count, 8u);
}

// Device items of the disks of `image` are disks; every other item holds its image kind.
DeviceKindLookup KindsOf(const ConfigImage& image) {
  return [&image](int channel, int target) { return image.devices[DeviceIndex(channel, target)].kind; };
}

TEST(BuildAutomaticArraysTest, ReadyDisksGoFiveToAnArraySizedByItsOwnSmallestMember) {
  ConfigImage image;
  for (int target = 0; target < 5; ++target) AddDisk(image, 0, target, kOneGB);
  AddDisk(image, 1, 0, 4 * kOneGB);
  AddDisk(image, 1, 1, 4 * kOneGB);
  ArrayTable table;
  EXPECT_EQ(BuildAutomaticArrays(image, table, 0, 3, KindsOf(image)), 2);
  EXPECT_EQ(table.count, 2u);
  EXPECT_EQ(table.arrays[0], ArrayOf({{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}}, 5ull * kOneGB));
  EXPECT_EQ(table.arrays[1], ArrayOf({{1, 0}, {1, 1}}, 8ull * kOneGB));
}

TEST(BuildAutomaticArraysTest, OnlyReadyDiskItemsAreTakenUpToTheLastTargetOfTheLastChannel) {
  ConfigImage image;
  AddDisk(image, 0, 1, kOneGB);
  AddDisk(image, 0, 2, kOneGB, DEV_ONLINE);   // a member already
  AddDisk(image, 0, 3, kOneGB, DEV_HOTSPARE);
  AddDisk(image, 1, 4, 2 * kOneGB);
  image.devices[DeviceIndex(1, 5)] = {DEV_KIND_TAPE, 1, DEV_READY, 0, 0, 0};
  AddDisk(image, 2, 15, 3 * kOneGB);
  // Target 6 of channel 1 is a disk in the image, but its item says it is a CD-ROM.
  AddDisk(image, 1, 6, kOneGB);
  DeviceKindLookup kinds = [&image](int channel, int target) {
    return channel == 1 && target == 6 ? DEV_KIND_CDROM : image.devices[DeviceIndex(channel, target)].kind;
  };

  ArrayTable table;
  EXPECT_EQ(BuildAutomaticArrays(image, table, 0, 3, kinds), 1);
  EXPECT_EQ(table.arrays[0], ArrayOf({{0, 1}, {1, 4}, {2, 15}}, 3ull * kOneGB));

  ArrayTable twoChannels;
  EXPECT_EQ(BuildAutomaticArrays(image, twoChannels, 0, 2, kinds), 1);
  EXPECT_EQ(twoChannels.arrays[0], ArrayOf({{0, 1}, {1, 4}}, 2ull * kOneGB));
}

TEST(BuildAutomaticArraysTest, NewArraysFollowTheExistingOnesAndStopAtTheEighth) {
  ConfigImage image;
  for (int target = 0; target < 16; ++target)
    if (target != 7) AddDisk(image, 0, target, 0xFFFFFFFFu);
  const ArrayRecord existing = ArrayOf({{2, 0}}, 4096);

  ArrayTable table = TableOf({existing});
  EXPECT_EQ(BuildAutomaticArrays(image, table, 1, 1, KindsOf(image)), 3);
  EXPECT_EQ(table.count, 4u);
  EXPECT_EQ(table.arrays[0], existing);
  EXPECT_EQ(table.arrays[1].size, 5ull * 0xFFFFFFFFu) << "sizes in 64 bits";
  EXPECT_EQ(table.arrays[3], ArrayOf({{0, 11}, {0, 12}, {0, 13}, {0, 14}, {0, 15}}, 5ull * 0xFFFFFFFFu));

  ArrayTable last;
  last.count = 7;
  EXPECT_EQ(BuildAutomaticArrays(image, last, 7, 1, KindsOf(image)), 1);
  EXPECT_EQ(last.count, 8u);
  EXPECT_EQ(last.arrays[7].memberCount, 5u);

  ArrayTable full;
  full.count = 8;
  EXPECT_EQ(BuildAutomaticArrays(image, full, 8, 1, KindsOf(image)), 0);
  EXPECT_EQ(full, [] {
    ArrayTable t;
    t.count = 8;
    return t;
  }());
}

}  // namespace
