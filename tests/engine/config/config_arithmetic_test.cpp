/*
 * Checks the arithmetic that derives arrays and free space from a configuration image and places
 * new logical drives in it. Config builds an image of disks and logical drives, and its Arrays
 * method derives the array table; FreeArrays writes a table directly, for arrays that no logical
 * drive has used. Image and table then go together into ComputeArrayFreeSpace or AddLogicalDrive.
 * AddLogicalDrive writes to both its parameters and the image, so the tests read the granted size
 * from the first and the spans from the second. Tables and spans count sectors, the parameters
 * count MB.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

#include "engine/config/array_table.h"
#include "engine/config/config_arithmetic.h"

namespace {

// The result has 32 bits, so n has to stay below 2097152: at 2048 sectors per MB that value would
// already be 2^32.
constexpr uint32_t MB(uint32_t n) { return n * kSectorsPerMB; }
// The largest disk a 32-bit sector count describes: just under 2 TB.
constexpr uint32_t kTwoTB = 0xFFFFF800u;

using Drive = std::pair<int, int>;  // channel, target

// A small configuration builder: disks on the channels, logical drives over them.
struct Config {
  ConfigImage image;

  // All drives of one call get the same size, so mixed sizes take several chained calls. Naming a
  // drive again replaces its earlier entry.
  Config& Disks(std::initializer_list<Drive> drives, uint32_t sectors) {
    for (auto [c, t] : drives) image.devices[DeviceIndex(c, t)] = {DEV_KIND_DISK, 1, DEV_READY, 0, 0, sectors};
    return *this;
  }
  // One logical drive; levels[s] lists the drives of span level s, one per column.
  Config& LogicalDrive(uint8_t raid, std::vector<std::vector<Drive>> levels, uint32_t start, uint32_t sectors) {
    // The count moves on as the slot is taken, so a logical drive's index equals the number of
    // drives added before it.
    LogicalDriveEntry& ld = image.logicalDrives[image.logicalDriveCount++];
    // The width of the first level becomes the column count, so levels must not be empty and the
    // other levels need the same number of drives.
    ld = {.raidLevel = raid, .stripeCode = 5, .columns = static_cast<uint8_t>(levels[0].size())};
    for (size_t s = 0; s < levels.size(); ++s)
      for (size_t c = 0; c < levels[s].size(); ++c) {
        // Every column carries its own copy of the level count. Two levels of three drives write 2
        // into columns 0, 1 and 2.
        ld.spans[c].spanLevels = static_cast<uint8_t>(levels.size());
        ld.spans[c].drives[s] = {static_cast<uint8_t>(levels[s][c].first), static_cast<uint8_t>(levels[s][c].second),
                                 start, sectors};
      }
    return *this;
  }
  ArrayTable Arrays() const {
    ArrayTable table;
    // A fatal ASSERT cannot be used in a function that returns a value. A failed build is
    // therefore reported here, and the caller still goes on with the table.
    EXPECT_EQ(BuildArrayTable(table, image), ConfigStatus::kOk);
    return table;
  }
};

// Arrays that no logical drive uses yet, one per group of drives.
ArrayTable FreeArrays(std::initializer_list<std::pair<std::vector<Drive>, uint32_t>> groups) {
  ArrayTable table;
  for (const auto& [drives, sectors] : groups) {
    ArrayRecord& a = table.arrays[table.count++];
    a.memberCount = static_cast<uint32_t>(drives.size());
    // Widened before multiplying, because eight members of kTwoTB come to 34359721984 sectors, far
    // beyond 32 bits.
    a.size = uint64_t{sectors} * drives.size();
    for (size_t m = 0; m < drives.size(); ++m) {
      a.channel[m] = drives[m].first;
      a.target[m] = drives[m].second;
    }
  }
  return table;
}

// A size of 0 asks for all the space on offer, kParamDefault leaves the RAID level to
// AddLogicalDrive, and span 1 lets the drive run over several arrays. The remaining fields keep
// the defaults of LogicalDriveParams.
LogicalDriveParams Params(int32_t raid, int32_t sizeMB, int32_t span = 0) {
  LogicalDriveParams p;
  p.raidLevel = raid;
  p.sizeMB = sizeMB;
  p.spanArrays = span;
  return p;
}

TEST(BuildArrayTable, EachSpanLevelOnFreshDrivesMakesOneArraySizedByItsSmallestMember) {
  Config config;
  config.Disks({{0, 0}, {0, 1}, {0, 2}}, MB(1000)).Disks({{1, 2}}, MB(900)).Disks({{1, 0}, {1, 1}}, MB(50));
  // Level 0 mixes disks of 1000, 1000 and 900 MB and counts as 3 x 900. Level 1 mixes 1000, 50 and
  // 50 MB and counts as 3 x 50.
  config.LogicalDrive(kRaid5, {{{0, 0}, {0, 1}, {1, 2}}, {{0, 2}, {1, 0}, {1, 1}}}, 0, MB(10));
  config.LogicalDrive(kRaid5, {{{0, 0}, {0, 1}, {1, 2}}}, MB(10), MB(10));  // same drives: no new array
  const ArrayTable table = config.Arrays();
  ASSERT_EQ(table.count, 2u);
  EXPECT_EQ(table.arrays[0].memberCount, 3u);
  EXPECT_EQ(table.arrays[0].size, 3ull * MB(900));
  EXPECT_EQ(table.arrays[0].channel[2], 1u);
  EXPECT_EQ(table.arrays[0].target[2], 2u);
  EXPECT_EQ(table.arrays[1].size, 3ull * MB(50));
}

TEST(BuildArrayTable, KeepsTheFirstEightArraysOfALargerConfiguration) {
  Config config;
  for (int t = 0; t < 12; ++t) config.Disks({{t / 8, t % 8}}, MB(100));
  for (int ld = 0; ld < 3; ++ld) {
    std::vector<std::vector<Drive>> levels;
    // Each level is a single drive not used before, so three logical drives of four levels name 12
    // arrays. Drive n sits on channel n / 8, target n % 8, which makes the eighth array channel 0,
    // target 7.
    for (int s = 0; s < 4; ++s) levels.push_back({{(ld * 4 + s) / 8, (ld * 4 + s) % 8}});
    config.LogicalDrive(kRaid0, levels, 0, MB(100));
  }
  ArrayTable table;
  EXPECT_EQ(BuildArrayTable(table, config.image), ConfigStatus::kTooManyArrays);
  // The table remains usable after kTooManyArrays, unlike after a bad drive reference, which
  // empties it.
  ASSERT_EQ(table.count, 8u);
  EXPECT_EQ(table.arrays[7].channel[0], 0u);
  EXPECT_EQ(table.arrays[7].target[0], 7u);
}

TEST(BuildArrayTable, RefusesAnImageItCannotWalk) {
  Config config;
  config.LogicalDrive(kRaid0, {{{0, 0}}}, 0, 1);
  config.image.logicalDrives[0].spans[0].drives[0].channel = 3;
  // The table starts with one array in it, so the final check proves that old contents are cleared
  // and not merely left alone.
  ArrayTable table = FreeArrays({{{{0, 1}}, 10}});
  EXPECT_EQ(BuildArrayTable(table, config.image), ConfigStatus::kBadDriveReference);
  EXPECT_EQ(table, ArrayTable{});
}

TEST(ComputeArrayFreeSpace, ListsTheSpansOnEachArrayAndWhatIsLeft) {
  Config config;
  config.Disks({{0, 0}, {0, 1}}, MB(1000)).Disks({{0, 2}, {0, 3}}, MB(500));
  // This drive takes 100 MB per member on both arrays, the next one 300 MB more on the first. That
  // leaves 1000 - 400 = 600 MB per member on array 0 and 500 - 100 = 400 MB on array 1.
  config.LogicalDrive(kRaid1, {{{0, 0}, {0, 1}}, {{0, 2}, {0, 3}}}, 0, MB(100));
  config.LogicalDrive(kRaid0, {{{0, 0}, {0, 1}}}, MB(100), MB(300));
  const ArrayTable table = config.Arrays();
  ArrayFreeSpaceTable space;
  ASSERT_EQ(ComputeArrayFreeSpace(config.image, table, space), ConfigStatus::kOk);
  EXPECT_EQ(space[0].sectorsPerMember, MB(1000));
  EXPECT_EQ(space[0].memberCount, 2u);
  EXPECT_EQ(space[0].freeSectors, MB(600));
  ASSERT_EQ(space[0].usedSpans, 2);
  // Entry 1 of the span list belongs to logical drive 1; the start, sectors and RAID level at the
  // same position describe the same span.
  EXPECT_EQ(space[0].logicalDrive[1], 1u);
  EXPECT_EQ(space[0].raidLevel[1], kRaid0);
  EXPECT_EQ(space[0].startBlock[1], MB(100));
  EXPECT_EQ(space[0].sectors[1], MB(300));
  EXPECT_EQ(space[1].freeSectors, MB(400));
  EXPECT_EQ(space[1].usedSpans, 1);
  EXPECT_EQ(space[2], ArrayFreeSpace{});
}

// The faults of free-space arithmetic: a gap between spans, spans beyond the member's end,
// and tables that would divide by zero.
TEST(ComputeArrayFreeSpace, NeverOffersSpaceThatALiveSpanHolds) {
  // The spans cover 0-1000 and 2000-3000 of 4000 sectors. Adding up the used sectors would give
  // 2000 free, and a drive of that size would not fit behind the second span.
  Config gap;
  gap.Disks({{0, 0}, {0, 1}}, 4000);
  gap.LogicalDrive(kRaid0, {{{0, 0}, {0, 1}}}, 0, 1000);
  gap.LogicalDrive(kRaid0, {{{0, 0}, {0, 1}}}, 2000, 1000);  // the space 1000-2000 is a gap
  ArrayFreeSpaceTable space;
  ASSERT_EQ(ComputeArrayFreeSpace(gap.image, gap.Arrays(), space), ConfigStatus::kOk);
  EXPECT_EQ(space[0].freeSectors, 1000u) << "only what lies past the highest span";

  // The second span ends at 6000 on a disk of 4000 sectors. The remainder has to stop at 0, as an
  // unsigned 4000 - 6000 would come out as 4294965296.
  Config overfull;
  overfull.Disks({{0, 0}}, 4000);
  overfull.LogicalDrive(kRaid0, {{{0, 0}}}, 0, 3000);
  overfull.LogicalDrive(kRaid0, {{{0, 0}}}, 3000, 3000);
  ASSERT_EQ(ComputeArrayFreeSpace(overfull.image, overfull.Arrays(), space), ConfigStatus::kOk);
  EXPECT_EQ(space[0].freeSectors, 0u);

  ArrayTable noMembers = FreeArrays({{{{0, 0}}, 4000}});
  // The size per member is the array's size divided by this count, so 0 must be refused before the
  // division.
  noMembers.arrays[0].memberCount = 0;
  EXPECT_EQ(ComputeArrayFreeSpace(ConfigImage{}, noMembers, space), ConfigStatus::kBadArrayTable);
  // The output still held the overfull spans before the call, so this shows that a refused table
  // clears them.
  EXPECT_EQ(space[0], ArrayFreeSpace{});
  ArrayTable tooMany = FreeArrays({{{{0, 0}}, 4000}});
  tooMany.count = 9;
  EXPECT_EQ(ComputeArrayFreeSpace(ConfigImage{}, tooMany, space), ConfigStatus::kBadArrayTable);
}

TEST(AddLogicalDrive, NewSpanStartsPastTheHighestLiveSpan) {
  Config gap;
  gap.Disks({{0, 0}, {0, 1}}, MB(40));
  gap.LogicalDrive(kRaid0, {{{0, 0}, {0, 1}}}, 0, MB(10));
  // With spans at 0-10 and 20-30 MB of 40, the new one must begin at 30 MB and gets 10 MB on each
  // of two members. That is the 20 MB reported, while the hole at 10-20 stays unused.
  gap.LogicalDrive(kRaid0, {{{0, 0}, {0, 1}}}, MB(20), MB(10));
  const ArrayTable table = gap.Arrays();
  LogicalDriveParams p = Params(kRaid0, 0);
  ASSERT_EQ(AddLogicalDrive(p, gap.image, table), kLogicalDriveAdded);
  EXPECT_EQ(p.sizeMB, 20);
  const DriveReference& ref = gap.image.logicalDrives[2].spans[1].drives[0];
  EXPECT_EQ(ref.startBlock, MB(30));
  EXPECT_EQ(ref.sectors, MB(10));
}

TEST(AddLogicalDrive, RaidFiveOnThreeDrivesRoundsTheSizeToWholeStripes) {
  Config config;
  config.Disks({{0, 0}, {0, 1}, {0, 2}}, MB(1000));
  const ArrayTable table = FreeArrays({{{{0, 0}, {0, 1}, {0, 2}}, MB(1000)}});

  // Three members without a given level become RAID 5, which has two data drives. A request for 1
  // MB is below their minimum of 2 MB.
  LogicalDriveParams tooSmall = Params(kParamDefault, 1);
  EXPECT_EQ(AddLogicalDrive(tooSmall, config.image, table), 2) << "the minimum is one MB per data drive";
  EXPECT_EQ(config.image.logicalDriveCount, 0);

  // 5 MB is rounded down to 4, a multiple of the two data drives, so each of the three members
  // gives 2 MB. The default 8 KB stripe is stored as code 5.
  LogicalDriveParams p = Params(kParamDefault, 5);
  ASSERT_EQ(AddLogicalDrive(p, config.image, table), kLogicalDriveAdded);
  EXPECT_EQ(p, (LogicalDriveParams{kRaid5, 8, 0, 0, 0, 0, 4}));
  ASSERT_EQ(config.image.logicalDriveCount, 1);
  const LogicalDriveEntry& ld = config.image.logicalDrives[0];
  EXPECT_EQ(ld.raidLevel, kRaid5);
  EXPECT_EQ(ld.stripeCode, 5);
  EXPECT_EQ(ld.columns, 3);
  EXPECT_EQ(ld.state, LD_OPTIMAL);
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(ld.spans[c].spanLevels, 1);
    EXPECT_EQ(ld.spans[c].drives[0], (DriveReference{0, uint8_t(c), 0, MB(2)}));
  }
  EXPECT_EQ(LogicalDriveSizeMB(ld), 4u);
}

TEST(AddLogicalDrive, DefaultsFillEverySingleDriveArrayWithRaidZero) {
  Config config;
  const ArrayTable table = FreeArrays({{{{0, 0}}, MB(100)}, {{{0, 1}}, MB(200)}, {{{1, 0}}, MB(300)}});
  ArrayFreeSpaceTable space;
  // The expected result is kNoLogicalDriveAdded even though three drives are created, so the
  // outcome has to be judged by the image's count.
  EXPECT_EQ(AddDefaultLogicalDrives(config.image, table, space), kNoLogicalDriveAdded);
  ASSERT_EQ(config.image.logicalDriveCount, 3);
  for (int i = 0; i < 3; ++i) {
    const LogicalDriveEntry& ld = config.image.logicalDrives[i];
    EXPECT_EQ(ld.raidLevel, kRaid0);
    EXPECT_EQ(ld.columns, 1);
    EXPECT_EQ(ld.spans[0].spanLevels, 1) << "defaults never span";
    EXPECT_EQ(ld.spans[0].drives[0].sectors, MB(100 * (i + 1)));
    EXPECT_EQ(LogicalDriveSizeMB(ld), 100u * (i + 1));
  }
}

TEST(AddLogicalDrive, WithoutSpanningTheFirstArrayWithAnySpaceDecides) {
  Config config;
  config.Disks({{0, 0}}, MB(10)).Disks({{0, 1}}, MB(10));
  // Array 0 keeps 1000 of the 2048 sectors that 1 MB needs. Without spanning the request ends
  // there, although array 1 is entirely free.
  config.LogicalDrive(kRaid0, {{{0, 0}}}, 0, MB(10) - 1000);  // 1000 sectors left: under 1 MB
  const ArrayTable table = FreeArrays({{{{0, 0}}, MB(10)}, {{{0, 1}}, MB(10)}});
  LogicalDriveParams p = Params(kParamDefault, 0);
  EXPECT_EQ(AddLogicalDrive(p, config.image, table), kNoLogicalDriveAdded);
  EXPECT_EQ(config.image.logicalDriveCount, 1);
}

TEST(AddLogicalDrive, SpansConsecutiveArraysOfOneMemberCount) {
  const ArrayTable table = FreeArrays({{{{0, 0}, {0, 1}}, MB(10)},
                                       {{{0, 2}, {0, 3}}, MB(20)},
                                       {{{0, 4}, {0, 5}}, MB(30)},
                                       {{{0, 8}, {0, 9}, {0, 10}}, MB(40)}});
  ConfigImage image;
  LogicalDriveParams p = Params(kRaid0, 0, 1);
  ASSERT_EQ(AddLogicalDrive(p, image, table), kLogicalDriveAdded);
  EXPECT_EQ(p.sizeMB, 120) << "2 x (10 + 20 + 30) MB; the three-member array ends the run";
  const LogicalDriveEntry& ld = image.logicalDrives[0];
  EXPECT_EQ(ld.spans[1].spanLevels, 3);
  EXPECT_EQ(ld.spans[1].drives[2], (DriveReference{0, 5, 0, MB(30)}));

  // A size limit cuts the last span taken.
  ConfigImage limited;
  // 35 MB becomes 34, or 17 MB per member. The first array gives all its 10 MB, the second only
  // the missing 7, and the third is not touched.
  LogicalDriveParams q = Params(kRaid0, 35, 1);
  ASSERT_EQ(AddLogicalDrive(q, limited, table), kLogicalDriveAdded);
  EXPECT_EQ(q.sizeMB, 34) << "rounded down to a multiple of the two data drives";
  EXPECT_EQ(limited.logicalDrives[0].spans[0].spanLevels, 2);
  EXPECT_EQ(limited.logicalDrives[0].spans[0].drives[1].sectors, MB(7));

  // At most four arrays, and never a full one in the middle of the run.
  const ArrayTable five = FreeArrays({{{{0, 0}}, MB(1)}, {{{0, 1}}, MB(1)}, {{{0, 2}}, MB(1)},
                                      {{{0, 3}}, MB(1)}, {{{0, 4}}, MB(1)}});
  // Five arrays of 1 MB are free, but a logical drive has four span levels, so 4 MB is the most it
  // can get.
  ConfigImage wide;
  LogicalDriveParams r = Params(kRaid0, 0, 1);
  ASSERT_EQ(AddLogicalDrive(r, wide, five), kLogicalDriveAdded);
  EXPECT_EQ(r.sizeMB, 4);
  Config holed;
  // Fills array 1 completely. Arrays 2 to 4 are still free, but the run has to be consecutive and
  // may not jump over it.
  holed.LogicalDrive(kRaid0, {{{0, 1}}}, 0, MB(1));
  LogicalDriveParams s = Params(kRaid0, 0, 1);
  ASSERT_EQ(AddLogicalDrive(s, holed.image, five), kLogicalDriveAdded);
  EXPECT_EQ(s.sizeMB, 1) << "array 1 is full, so the run stops after array 0";
  EXPECT_EQ(holed.image.logicalDrives[1].spans[0].spanLevels, 1);
}

TEST(AddLogicalDrive, RaidOneOverMoreThanTwoMembersKeepsOneDriveForRedundancy) {
  const ArrayTable table = FreeArrays({{{{0, 0}, {0, 1}, {0, 2}, {0, 3}}, MB(100)}});
  ConfigImage image;
  // Four members of 100 MB give (4 - 1) x 100 = 300 MB, not the 200 MB of mirrored pairs.
  LogicalDriveParams p = Params(kRaid1, 0);
  ASSERT_EQ(AddLogicalDrive(p, image, table), kLogicalDriveAdded);
  EXPECT_EQ(p.sizeMB, 300);
  EXPECT_EQ(image.logicalDrives[0].columns, 4);
  EXPECT_EQ(LogicalDriveSizeMB(image.logicalDrives[0]), 300u) << "the windows show what was given";

  const ArrayTable single = FreeArrays({{{{0, 0}}, MB(100)}});
  ConfigImage none;
  LogicalDriveParams q = Params(kRaid1, 0);
  EXPECT_EQ(AddLogicalDrive(q, none, single), kNoLogicalDriveAdded) << "no mirror on one drive";
}

TEST(AddLogicalDrive, SizesAboveTwoTerabytesAreSummedInSixtyFourBits) {
  std::vector<Drive> members;
  for (int t = 0; t < 8; ++t) members.push_back({0, t});
  Config config;
  for (auto [c, t] : members) config.Disks({{c, t}}, kTwoTB);
  const ArrayTable table = FreeArrays({{members, kTwoTB}});
  EXPECT_EQ(table.arrays[0].size, 8ull * kTwoTB);

  LogicalDriveParams p = Params(kParamDefault, 0);
  ASSERT_EQ(AddLogicalDrive(p, config.image, table), kLogicalDriveAdded);
  // One member holds 2097151 MB, and RAID 5 leaves seven of the eight for data: 14680057 MB. The
  // MB figure fits an int32_t, while the sector count behind it does not fit 32 bits.
  const int32_t expectedMB = static_cast<int32_t>(7ull * kTwoTB / kSectorsPerMB);
  EXPECT_EQ(p.sizeMB, expectedMB);
  const LogicalDriveEntry& ld = config.image.logicalDrives[0];
  EXPECT_EQ(ld.spans[7].drives[0].sectors, kTwoTB);
  EXPECT_EQ(LogicalDriveSizeMB(ld), static_cast<uint32_t>(expectedMB));

  // A size asked for in MB above 2 TB: 2048 x MB passes 32 bits.
  ConfigImage sized;
  for (auto [c, t] : members) sized.devices[DeviceIndex(c, t)].size = kTwoTB;
  // 3145728 MB are 6442450944 sectors in total, but each of the eight members gets only 805306368,
  // which fits the 32-bit field of a span.
  LogicalDriveParams q = Params(kRaid0, 3 * 1024 * 1024);  // 3 TB
  ASSERT_EQ(AddLogicalDrive(q, sized, table), kLogicalDriveAdded);
  EXPECT_EQ(q.sizeMB, 3 * 1024 * 1024);
  EXPECT_EQ(sized.logicalDrives[0].spans[0].drives[0].sectors, 3ull * 1024 * 1024 * kSectorsPerMB / 8);

  // Three span levels of eight such drives: the table's arrays hold 64-bit sizes too.
  Config big;
  std::vector<std::vector<Drive>> levels;
  for (int s = 0; s < 3; ++s) {
    levels.push_back({});
    // Each level lies on a channel of its own, and its eighth drive is target 15 instead of 7.
    for (int c = 0; c < 8; ++c) levels.back().push_back({s, c < 7 ? c : 15});
  }
  for (const auto& level : levels)
    for (auto [c, t] : level) big.Disks({{c, t}}, kTwoTB);
  big.LogicalDrive(kRaid5, levels, 0, kTwoTB);
  EXPECT_EQ(big.Arrays().arrays[2].size, 8ull * kTwoTB);
  // The sum over all columns is divided by the eight columns before it is multiplied by the seven
  // data drives: 50331624 / 8 x 7 = 44040171 MB.
  EXPECT_EQ(LogicalDriveSizeMB(big.image.logicalDrives[0]), static_cast<uint32_t>(3ull * 8 * kTwoTB / 2048 / 8 * 7));
}

TEST(AddLogicalDrive, RefusesWhatItCannotBuild) {
  const ArrayTable table = FreeArrays({{{{0, 0}, {0, 1}}, MB(100)}});
  struct Case {
    const char* name;
    LogicalDriveParams params;
  };
  // The second value is the stripe size in KB and the last one the size in MB. The third row has a
  // valid stripe, so its negative size alone must cause the refusal.
  const Case cases[] = {
      {"3 KB stripe", {kRaid0, 3, 0, 0, 0, 0, 0}},
      {"256 KB stripe", {kRaid0, 256, 0, 0, 0, 0, 0}},
      {"negative size", {kRaid0, 8, 0, 0, 0, 0, -5}},
  };
  for (const Case& c : cases) {
    ConfigImage image;
    LogicalDriveParams p = c.params;
    EXPECT_EQ(AddLogicalDrive(p, image, table), kNoLogicalDriveAdded) << c.name;
    EXPECT_EQ(image.logicalDriveCount, 0) << c.name;
  }

  ConfigImage full;
  full.logicalDriveCount = 8;
  // Gives all eight drives a valid stripe code and column count, so that the full image is the
  // reason for the refusal and not a malformed entry.
  for (LogicalDriveEntry& ld : full.logicalDrives) ld = {.stripeCode = 5, .columns = 1};
  LogicalDriveParams p = Params(kRaid0, 0);
  ArrayFreeSpaceTable space{};
  EXPECT_EQ(AddLogicalDrive(p, full, table, space), kNoLogicalDriveAdded);
  EXPECT_EQ(full.logicalDriveCount, 8);
  // A ninth logical drive would have index 8. The table starts zeroed, so an 8 here could only
  // come from the refused request.
  EXPECT_NE(space[0].logicalDrive[0], 8u) << "the free-space table names a ninth drive that was refused";

  ConfigImage bad;
  // One more than the image has room for, so the count itself has to be refused before it is used
  // to walk the drives.
  bad.logicalDriveCount = 9;
  LogicalDriveParams q = Params(kRaid0, 0);
  EXPECT_EQ(AddLogicalDrive(q, bad, table), kNoLogicalDriveAdded);
}

TEST(AddLogicalDrive, StripeSizesBecomeTheirCodes) {
  // From 1 KB on, each doubling raises the code by one: 8 KB gives 5 and 128 KB gives 9. The field
  // counts whole KB, so 0 stands for the 512-byte stripe, code 1.
  const std::pair<int32_t, uint8_t> rows[] = {{0, 1}, {1, 2}, {2, 3}, {4, 4}, {8, 5},
                                              {16, 6}, {32, 7}, {64, 8}, {128, 9}};
  const ArrayTable table = FreeArrays({{{{0, 0}}, MB(10)}});
  for (auto [kb, code] : rows) {
    ConfigImage image;
    LogicalDriveParams p = Params(kRaid0, 0);
    p.stripeSizeKB = kb;
    p.writePolicy = 1;
    ASSERT_EQ(AddLogicalDrive(p, image, table), kLogicalDriveAdded) << kb << " KB";
    EXPECT_EQ(image.logicalDrives[0].stripeCode, code) << kb << " KB";
    EXPECT_EQ(image.logicalDrives[0].writePolicy, 1);
  }
}

// The sizes of all columns are added, divided by the column count and multiplied by the data
// drives. The mirror has 2 x 1 MB, divided by 2 and multiplied by 1, which gives 1 MB.
TEST(LogicalDriveSize, FollowsTheDisplayFormula) {
  Config mirror;
  mirror.LogicalDrive(kRaid1, {{{0, 0}, {0, 1}}}, 0, 2048);
  EXPECT_EQ(LogicalDriveSizeMB(mirror.image.logicalDrives[0]), 1u);

  Config stripes;
  stripes.LogicalDrive(kRaid0, {{{0, 0}, {0, 1}, {0, 2}}}, 0, MB(100));
  EXPECT_EQ(LogicalDriveSizeMB(stripes.image.logicalDrives[0]), 300u);

  // Each column counts its own span levels.
  Config uneven;
  uneven.LogicalDrive(kRaid5, {{{0, 0}, {0, 1}, {0, 2}}, {{0, 3}, {0, 4}, {0, 5}}}, 0, MB(100));
  // Columns 0 and 1 keep two levels of 100 MB, column 2 now counts one, so the sum is 500 MB. The
  // division comes first and drops its remainder: 500 / 3 = 166, times 2 is 332, where multiplying
  // first would give 333.
  uneven.image.logicalDrives[0].spans[2].spanLevels = 1;
  EXPECT_EQ(LogicalDriveSizeMB(uneven.image.logicalDrives[0]), 500u / 3 * 2);

  // The column count is the divisor, so an empty entry must give 0 before the division is reached.
  EXPECT_EQ(LogicalDriveSizeMB(LogicalDriveEntry{}), 0u) << "no columns";
}

}  // namespace
