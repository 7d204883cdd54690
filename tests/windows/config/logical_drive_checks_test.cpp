// The checks of the configuration commands: a drive that fits a logical drive, a logical drive
// that may be reconstructed, a running format.
#include <gtest/gtest.h>

#include <set>

#include "tests/windows/config/config_image_builder.h"
#include "windows/config/logical_drive_checks.h"

namespace {

using namespace windows_test;

// The builder's outer list holds the levels and each inner list holds the columns of one level, so
// "two levels" is two columns wide and two deep. Only columns below the entry's column count may
// decide the answer.
TEST(LogicalDriveChecksTest, ALogicalDriveSpansWhenAColumnOfItHasASecondLevel) {
  struct Case {
    const char* what;
    LogicalDriveEntry entry;
    int spanned;
  };
  LogicalDriveEntry pastTheColumns = LogicalDrive(kRaid0, 8, {{{0, 0}}}, 4096);
  pastTheColumns.spans[1].spanLevels = 2;  // column 1 is not one of the drive's
  LogicalDriveEntry lastColumn = LogicalDrive(kRaid5, 8, {{{0, 0}, {0, 1}, {0, 2}}}, 4096);
  // Index 2 is the last of three columns and the only one with a second level, so a scan that
  // stops early or looks at column 0 alone would miss it.
  lastColumn.spans[2].spanLevels = 2;
  const Case cases[] = {
      {"one level", LogicalDrive(kRaid5, 8, {{{0, 0}, {0, 1}, {0, 2}}}, 4096), 0},
      {"two levels", LogicalDrive(kRaid1, 8, {{{0, 0}, {0, 1}}, {{1, 0}, {1, 1}}}, 4096), 1},
      {"a level past the columns", pastTheColumns, 0},
      {"the last column", lastColumn, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(LogicalDriveIsSpanned(c.entry), c.spanned) << c.what;
}

// Sizes are compared with the 4096 sectors used on the first member: 4095 is one short, 4096 fits
// exactly and 8192 has room to spare.
TEST(LogicalDriveChecksTest, ADriveFitsWhenItHoldsWhatTheLogicalDriveUsesOnItsFirstMember) {
  ConfigImage image = ImageOf({LogicalDrive(kRaid1, 8, {{{0, 0}, {0, 1}}}, 4096)});
  AddDisk(image, 1, 3, 4095);
  AddDisk(image, 1, 4, 4096);
  AddDisk(image, 1, 5, 8192);
  struct Case {
    int logicalDrive, channel, target, fits;
  };
  // The image holds one logical drive, so 0 is its only valid number. Numbers outside the image,
  // channels or targets give 0 rather than an error.
  const Case cases[] = {
      {0, 1, 3, 0}, {0, 1, 4, 1}, {0, 1, 5, 1},
      {1, 1, 5, 0},   // not a logical drive of the image
      {-1, 1, 5, 0},  // nor this
      {0, 3, 0, 0},   // no such channel
      {0, 0, 16, 0},  // no such target
      {0, -1, 0, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DriveFitsLogicalDrive(image, c.logicalDrive, c.channel, c.target), c.fits)
        << c.logicalDrive << " " << c.channel << ":" << c.target;
}

TEST(LogicalDriveChecksTest, OnlyALogicalDriveThatDoesNotSpanAndSharesNoDriveMayBeReconstructed) {
  const LogicalDriveEntry own = LogicalDrive(kRaid5, 8, {{{0, 0}, {0, 1}, {0, 2}}}, 4096);
  struct Case {
    const char* what;
    ConfigImage image;
    int logicalDrive;
    uint8_t may;
  };
  // Entry 1 uses drive 0:1, which also belongs to entry 0, but the count stays 1. The answer stays
  // 1 only if the search for shared drives stops at the count.
  ConfigImage unlisted = ImageOf({own});
  unlisted.logicalDrives[1] = LogicalDrive(kRaid0, 8, {{{0, 1}}}, 4096);  // past the count
  // The case with a second-level member puts the tested drive at number 1 and the sharing one at
  // 0, so the search must cover lower numbers and deeper levels.
  const Case cases[] = {
      {"alone", ImageOf({own}), 0, 1},
      {"another logical drive on other drives", ImageOf({own, LogicalDrive(kRaid0, 8, {{{1, 0}}}, 4096)}), 0, 1},
      {"another one with a member at its second level",
       ImageOf({LogicalDrive(kRaid0, 8, {{{1, 0}}, {{0, 2}}}, 4096), own}), 1, 0},
      {"another one on the same array", ImageOf({own, own}), 0, 0},
      {"spanned", ImageOf({LogicalDrive(kRaid1, 8, {{{0, 0}, {0, 1}}, {{1, 0}, {1, 1}}}, 4096)}), 0, 0},
      {"an entry past the count is no logical drive", unlisted, 0, 1},
      {"not a logical drive of the image", ImageOf({own}), 1, 0},
      {"a negative number", ImageOf({own}), -1, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(LogicalDriveHasOwnDrives(c.image, c.logicalDrive), c.may) << c.what;
}

TEST(LogicalDriveChecksTest, AnyDriveIsBusyWhileAFormatRunsOnAChannelInUse) {
  std::set<std::pair<int, int>> formatting;
  int highestChannelAsked = -1;
  // Besides answering from the set, the lookup records the highest channel it was asked about,
  // which the return value of AnyDriveBusy cannot show.
  DeviceFlagLookup lookup = [&](int channel, int target) {
    highestChannelAsked = std::max(highestChannelAsked, channel);
    return formatting.count({channel, target}) != 0;
  };
  EXPECT_EQ(AnyDriveBusy(3, lookup), 0);
  // Target 15 on channel 2 is found only if the scan reaches that far on the third channel.
  formatting.insert({2, 15});
  EXPECT_EQ(AnyDriveBusy(3, lookup), 1);
  EXPECT_EQ(AnyDriveBusy(2, lookup), 0) << "channel 2 is not in use";
  highestChannelAsked = -1;
  // With nothing formatting, the scan cannot end early at channel 2, so a request past it would
  // show up in highestChannelAsked.
  formatting.clear();
  EXPECT_EQ(AnyDriveBusy(7, lookup), 0);
  EXPECT_EQ(highestChannelAsked, 2) << "no channel past the third is asked for";
  // A missing lookup counts as no drive busy.
  EXPECT_EQ(AnyDriveBusy(3, nullptr), 0);
}

}  // namespace
