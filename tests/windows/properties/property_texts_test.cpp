// The logical-drive summary and the texts of the property windows: sizes by RAID level, in 64
// bits; the stripe, policy, state, partition and predictive-failure texts, each table read
// bounded; the RAID descriptions split from one text.
#include <gtest/gtest.h>

#include "windows/properties/logical_drive_summary.h"
#include "windows/properties/property_texts.h"

namespace {

// With 512-byte sectors, 2048 of them make one megabyte, so n * kMb states n MB in the sector
// counts that the entries hold.
constexpr uint32_t kMb = 2048;  // sectors

// Builds an entry whose columns all hold spanLevels drives of the same size. The loops stop at the
// array limits while d.columns keeps the requested count, so the helper can't write outside the
// entry.
LogicalDriveEntry Drive(uint8_t level, int columns, uint32_t sectorsEach, int spanLevels = 1) {
  LogicalDriveEntry d;
  d.raidLevel = level;
  d.columns = static_cast<uint8_t>(columns);
  for (int c = 0; c < columns && c < kMaxColumns; ++c) {
    d.spans[c].spanLevels = static_cast<uint8_t>(spanLevels);
    for (int s = 0; s < spanLevels && s < kMaxSpanLevels; ++s)
      d.spans[c].drives[s] = {0, static_cast<uint8_t>(c), 0, sectorsEach};
  }
  return d;
}

TEST(LogicalDriveSummaryTest, UsableSizeByLevel) {
  struct Case {
    LogicalDriveEntry drive;
    int64_t sizeMb;
  };
  // One column's worth of space goes to redundancy on RAID 3 and 5: four columns of 100 MB give 3
  // * 100 = 300. With two span levels a column counts 200, so three columns give 2 * 200 = 400. In
  // the large case 0xFFFFF800 / 2048 is 2097151, and seven times that is 14680057 MB.
  const Case cases[] = {
      {Drive(kRaid1, 2, 100 * kMb), 100},
      {Drive(kRaid5, 4, 100 * kMb), 300},
      {Drive(kRaid0, 3, 100 * kMb), 300},
      {Drive(kRaid3, 3, 100 * kMb, 2), 400},  // two span levels: each column counts both
      // Eight members of 2 TB: more than 32 bits of sectors in the sum.
      {Drive(kRaid5, 8, 0xFFFFF800u), 7 * (int64_t{0xFFFFF800u} / kMb)},
      {Drive(kRaid5, 0, 100 * kMb), 0},  // no column: nothing to divide
  };
  ConfigImage image;
  // The index streamed after an expectation names the failing row of the table, which the loop
  // would otherwise hide.
  for (size_t i = 0; i < std::size(cases); ++i) {
    image.logicalDrives[0] = cases[i].drive;
    LogicalDriveSummaryTable summary;
    LogicalDriveSummary(image, 1, &summary);
    EXPECT_EQ(summary.count, 1) << i;
    EXPECT_EQ(summary.rows[0].sizeMb, cases[i].sizeMb) << i;
  }
}

TEST(LogicalDriveSummaryTest, CopiesTheRowFieldsAndZeroesWhatIsNotSummarised) {
  ConfigImage image;
  image.logicalDrives[0] = Drive(kRaid5, 3, 10 * kMb);
  // Stripe code and write policy share one byte in the summary: code 8 in the low bits and policy
  // 1 in bit 7 give the 0x88 expected below.
  image.logicalDrives[0].stripeCode = 8;
  image.logicalDrives[0].writePolicy = 1;
  image.logicalDrives[0].readPolicy = kAdaptiveReadAhead;
  image.logicalDrives[0].cachePolicy = kCachedIo;
  image.logicalDrives[0].state = LD_DEGRADED;
  // Counts past the image's limits read nothing beyond them.
  image.logicalDrives[1] = Drive(kRaid0, 8, 8 * kMb);
  // These counts are raised after Drive has filled the arrays, so the entry claims more columns
  // and levels than it can store.
  image.logicalDrives[1].columns = 200;
  image.logicalDrives[1].spans[0].spanLevels = 9;
  // Column 0 gets 8 MB on its remaining levels too. The expected size is then 8 columns * 8 MB =
  // 64, plus 3 further levels * 8 MB = 24.
  for (int s = 1; s < kMaxSpanLevels; ++s) image.logicalDrives[1].spans[0].drives[s].sectors = 8 * kMb;
  LogicalDriveSummaryTable summary;
  // Stale values in the count and in a row past the two drives show whether the call resets the
  // whole table or just the rows it fills.
  summary.count = 99;
  summary.rows[5].sizeMb = 1234;
  LogicalDriveSummary(image, 2, &summary);
  EXPECT_EQ(summary.count, 2);
  EXPECT_EQ(summary.rows[0].stripeByte, 0x88);
  EXPECT_EQ(summary.rows[0].readPolicy, kAdaptiveReadAhead);
  EXPECT_EQ(summary.rows[0].cachePolicy, kCachedIo);
  EXPECT_EQ(summary.rows[0].state, LD_DEGRADED);
  EXPECT_EQ(summary.rows[0].sizeMb, 20);
  EXPECT_EQ(summary.rows[1].sizeMb, 64 + 24);  // 8 columns, column 0 read at its 4 levels only
  EXPECT_EQ(summary.rows[5].sizeMb, 0);
  // A count of zero empties the table again, and a count of 50 is cut to kMaxLogicalDrives.
  LogicalDriveSummary(image, 0, &summary);
  EXPECT_EQ(summary.count, 0);
  LogicalDriveSummary(image, 50, &summary);
  EXPECT_EQ(summary.count, kMaxLogicalDrives);
}

// Stripe codes 1 to 9 double from 512 bytes: code 8 is 512 * 2^7 = 64K. Bit 7 belongs to the write
// policy, so 0x88 has to read as code 8 here and as "Write Back" below.
TEST(PropertyTextsTest, StripeWriteAndPolicyTexts) {
  EXPECT_EQ(StripeText(1), "Stripe 512 Bytes");
  EXPECT_EQ(StripeText(2), "Stripe 1K Bytes");
  EXPECT_EQ(StripeText(8), "Stripe 64K Bytes");
  EXPECT_EQ(StripeText(9), "Stripe 128K Bytes");
  EXPECT_EQ(StripeText(0x88), "Stripe 64K Bytes");
  EXPECT_EQ(StripeText(0), "Unknown");
  EXPECT_EQ(StripeText(10), "Unknown");
  EXPECT_EQ(WritePolicyText(0x88), "Write Back");
  EXPECT_EQ(WritePolicyText(0x08), "Write Thru");
  // EXPECT_STREQ compares characters; EXPECT_EQ on two C strings would compare their addresses.
  EXPECT_STREQ(ReadPolicyText(1), "No Read Ahead");
  EXPECT_STREQ(ReadPolicyText(3), "Unknown");
  EXPECT_STREQ(CachePolicyText(1), "Cached I/O");
  EXPECT_STREQ(CachePolicyText(2), "Unknown");
  EXPECT_STREQ(LogicalDriveStateText(LD_FAILED), "Fail");
  EXPECT_STREQ(LogicalDriveStateText(3), "Unknown");
  EXPECT_STREQ(DeviceStateText(DEV_HOTSPARE), "Hot Spare");
  EXPECT_STREQ(DeviceStateText(DEV_ERASE), "Erase");
  EXPECT_STREQ(DeviceStateText(11), "Unknown");
  EXPECT_STREQ(PredictiveFailureText(2), "Failure Threshold Exceeded (FALSE)");
  EXPECT_STREQ(PredictiveFailureText(3), "Unknown");
  EXPECT_STREQ(DriveKindPicture(DEV_KIND_CDROM), "bigcdrom");
  EXPECT_STREQ(DriveKindPicture(DEV_KIND_PROCESSOR), "empdrv");
}

TEST(PropertyTextsTest, PartitionLines) {
  EXPECT_STREQ(PartitionSystemName(6), "BIGDOS");
  EXPECT_STREQ(PartitionSystemName(219), "CPM");
  EXPECT_STREQ(PartitionSystemName(0x83), "Unknown Partition");
  EXPECT_STREQ(BootText(0x80), "Yes");
  EXPECT_STREQ(BootText(0x81), "No");
  // 1048064 / 2048 is 511.75, which rounds up to 512.
  EXPECT_EQ(PartitionSizeMb(1048064), 512);  // rounded, not 511
  // Adding half a megabyte to this count in 32 bits would wrap round to a tiny number, so the
  // rounding needs a wider type.
  EXPECT_EQ(PartitionSizeMb(0xFFFFFFFFu), 2097152);
  const std::vector<PartitionEntry> rows = {{0x06, 0x80, 1048064}, {0, 0, 0}, {0x64, 0, 2048}, {0, 0, 0}};
  // Free area is the given total less the rounded partition sizes: 1000 - (512 + 1) = 487. An
  // all-zero row prints as a free entry and takes nothing off.
  EXPECT_EQ(PartitionLines(PartitionTableState::kRead, rows, 1000),
            (std::vector<std::string>{"System=BIGDOS, Boot=Yes, Size[MB] =512", " Free Entry ",
                                      "System=NOVELL, Boot=No, Size[MB] =1", " Free Entry ",
                                      "Total free area[MB] = 487"}));
  // The rows are ignored in this state, so the whole 1000 MB counts as free; a failed read gives
  // its message and no total.
  EXPECT_EQ(PartitionLines(PartitionTableState::kNotOnAdapter, rows, 1000),
            (std::vector<std::string>{"Total free area[MB] = 1000"}));
  EXPECT_EQ(PartitionLines(PartitionTableState::kReadFailed, rows, 1000),
            (std::vector<std::string>{" Partition table could not be read "}));
}

TEST(PropertyTextsTest, RaidDescriptionsSplitAtEachRaid) {
  // A piece runs from one "RAID" up to the next, so it keeps the blank before its successor.
  const auto pieces = SplitRaidDescriptions("RAID 0 fast. RAID 1 mirror. RAID 3 parity. RAID 5 spread.");
  ASSERT_EQ(pieces.size(), 4u);
  EXPECT_EQ(pieces[0], "RAID 0 fast. ");
  EXPECT_EQ(pieces[3], "RAID 5 spread.");
  // The four pieces stand for levels 0, 1, 3 and 5, so level 3 is found at index 2, and level 2,
  // which has no piece, gives -1.
  EXPECT_EQ(pieces[RaidDescriptionIndex(kRaid3)], "RAID 3 parity. ");
  EXPECT_EQ(RaidDescriptionIndex(2), -1);
  // A short text leaves the missing pieces empty.
  const auto short_ = SplitRaidDescriptions("intro RAID 0 only");
  EXPECT_EQ(short_[0], "RAID 0 only");
  EXPECT_EQ(short_[1], "");
  EXPECT_EQ(SplitRaidDescriptions("")[3], "");
}

}  // namespace
