// The drop rules as tables: each row an image (built by a few helpers), a dragged object and
// what the target says.
#include "shell/graphics/drop_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using Members = std::vector<std::pair<int, int>>;

// Logical drive `slot` of `image` at `level` and `state` over one-span columns of `members`.
void AddLogicalDrive(ConfigImage& image, int slot, uint8_t level, uint8_t state, const Members& members) {
  // The slot indexes the array directly, so it must be one that the image has.
  LogicalDriveEntry& drive = image.logicalDrives[static_cast<size_t>(slot)];
  drive.raidLevel = level;
  drive.state = state;
  drive.columns = static_cast<uint8_t>(members.size());
  // Each member becomes a column of its own: {{0, 0}, {0, 1}, {0, 2}} gives three columns whose
  // first drives are 0/0, 0/1 and 0/2.
  for (size_t c = 0; c < members.size(); ++c) {
    drive.spans[c].spanLevels = 1;
    drive.spans[c].drives[0] = {static_cast<uint8_t>(members[c].first), static_cast<uint8_t>(members[c].second), 0,
                                0x1000};
    // The whole device entry is replaced by an online disk. A test that wants another state for a
    // member must therefore call SetDrive after this helper, or the state is lost.
    image.devices[static_cast<size_t>(DeviceIndex(members[c].first, members[c].second))] = {DEV_KIND_DISK, 0,
                                                                                            DEV_ONLINE, 0, 0, 0x2000};
  }
  // The count only grows, so slots can be filled in any order. Filling slot 1 alone gives a count
  // of 2 and leaves slot 0 as the image made it.
  image.logicalDriveCount = static_cast<uint8_t>(std::max<int>(image.logicalDriveCount, slot + 1));
}

// Changes only kind and state; the other fields of the entry stay as they were. The drive need not
// belong to a logical drive.
void SetDrive(ConfigImage& image, int channel, int target, uint8_t state) {
  DeviceEntry& entry = image.devices[static_cast<size_t>(DeviceIndex(channel, target))];
  entry.kind = DEV_KIND_DISK;
  entry.state = state;
}

TEST(DropRulesTest, APointOnAnEdgeIsOutside) {
  // With this rectangle the points inside run from 11 to 49 across and from 21 to 59 down. Unlike
  // the Windows PtInRect, which counts the left and top edges as inside, all four edges are out.
  const RECT r{10, 20, 50, 60};
  struct Case {
    POINT p;
    bool inside;
  };
  for (const Case& c : std::vector<Case>{{{11, 21}, true},
                                         {{49, 59}, true},
                                         {{10, 30}, false},
                                         {{50, 30}, false},
                                         {{30, 20}, false},
                                         {{30, 60}, false},
                                         {{5, 30}, false}})
    EXPECT_EQ(InsideTarget(r, c.p), c.inside) << c.p.x << "," << c.p.y;
}

TEST(DropRulesTest, OnlyReadyFailedOrOnlineDisksAreDraggedAndReadyOrFailedOnesFormatted) {
  struct Case {
    uint8_t kind, state;
    bool drag, format;
  };
  // The two answers depend on different fields. Dragging needs a disk, so a ready tape is refused,
  // while in these rows formatting follows the state alone: a ready tape and even a ready empty
  // entry are accepted.
  for (const Case& c : std::vector<Case>{{DEV_KIND_DISK, DEV_READY, true, true},
                                         {DEV_KIND_DISK, DEV_FAILED, true, true},
                                         {DEV_KIND_DISK, DEV_ONLINE, true, false},
                                         {DEV_KIND_DISK, DEV_HOTSPARE, false, false},
                                         {DEV_KIND_DISK, DEV_REBUILD, false, false},
                                         {DEV_KIND_DISK, DEV_FORMAT, false, false},
                                         {DEV_KIND_TAPE, DEV_READY, false, true},
                                         {DEV_KIND_CDROM, DEV_ONLINE, false, false},
                                         {DEV_KIND_EMPTY, DEV_READY, false, true}}) {
    const DeviceEntry entry{c.kind, 0, c.state, 0, 0, 0};
    // The casts make the message print numbers, since a uint8_t would be written as a character.
    EXPECT_EQ(CanStartDriveDrag(entry), c.drag) << int(c.kind) << "/" << int(c.state);
    EXPECT_EQ(FormatAccepts(entry), c.format) << int(c.kind) << "/" << int(c.state);
  }
}

TEST(DropRulesTest, RebuildTakesAFailedMemberOfALogicalDriveThatHasNotFailed) {
  struct Case {
    const char* what;
    uint8_t ldState;
    bool inLogicalDrive;
    uint8_t driveState;
    bool accepted;
  };
  for (const Case& c : std::vector<Case>{
           {"failed member of a degraded RAID 5", LD_DEGRADED, true, DEV_FAILED, true},
           {"failed member of an optimal drive", LD_OPTIMAL, true, DEV_FAILED, true},
           {"failed member of a failed drive", LD_FAILED, true, DEV_FAILED, false},
           {"online member", LD_DEGRADED, true, DEV_ONLINE, false},
           {"failed drive in no logical drive", LD_OPTIMAL, false, DEV_FAILED, false},
           {"ready drive in no logical drive", LD_OPTIMAL, false, DEV_READY, false}}) {
    ConfigImage image;
    // The logical drive is built in every row, so the rows for a drive outside it test an image
    // that does have one and still find no reference to 1/4.
    AddLogicalDrive(image, 0, 5, c.ldState, {{0, 0}, {0, 1}, {0, 2}});
    if (!c.inLogicalDrive) {
      // The drive under test is another, outside the logical drive.
      SetDrive(image, 1, 4, c.driveState);
      EXPECT_EQ(RebuildAccepts(image, 1, 4), c.accepted) << c.what;
      continue;
    }
    // Disk 0/1 is the second column. Its state is set after the helper has made all members
    // online.
    SetDrive(image, 0, 1, c.driveState);
    EXPECT_EQ(RebuildAccepts(image, 0, 1), c.accepted) << c.what;
  }
  // An image without logical drives, asked about channel 3 and then target 16: the answer is a
  // plain refusal.
  ConfigImage image;
  EXPECT_FALSE(RebuildAccepts(image, 3, 0));
  EXPECT_FALSE(RebuildAccepts(image, 0, 16));
}

TEST(DropRulesTest, TrashTakesOnlyASingleReferenceOfAnIdleRedundantUnspannedOrDegradedFailedDrive) {
  struct Case {
    const char* what;
    uint8_t level, ldState, driveState;
    bool spanned, twice, inNone;
    // Running work is handed to the rule beside the image. As the last rows show, the three flags
    // stand for the logical drive being busy, a format and diagnostics, in that order.
    DriveBusyFacts busy;
    bool accepted;
  };
  const DriveBusyFacts idle{};
  // The logical drive's state chooses which conditions count. While it is optimal, the level must
  // be redundant and no column spanned. Once it is degraded, only a failed member may go, and
  // spanning no longer matters. A member of a failed drive is refused even when it has failed
  // itself.
  for (const Case& c : std::vector<Case>{
           {"optimal RAID 5 member", 5, LD_OPTIMAL, DEV_ONLINE, false, false, false, idle, true},
           {"optimal RAID 1 member", 1, LD_OPTIMAL, DEV_ONLINE, false, false, false, idle, true},
           {"RAID 0 member", 0, LD_OPTIMAL, DEV_ONLINE, false, false, false, idle, false},
           {"spanned optimal member", 5, LD_OPTIMAL, DEV_ONLINE, true, false, false, idle, false},
           {"referenced twice", 5, LD_OPTIMAL, DEV_ONLINE, false, true, false, idle, false},
           {"ready member of a degraded drive", 5, LD_DEGRADED, DEV_READY, false, false, false, idle, false},
           {"failed member of a degraded drive", 5, LD_DEGRADED, DEV_FAILED, false, false, false, idle, true},
           {"failed member of a degraded spanned drive", 5, LD_DEGRADED, DEV_FAILED, true, false, false, idle, true},
           {"member of a failed drive", 5, LD_FAILED, DEV_FAILED, false, false, false, idle, false},
           {"drive in no logical drive", 5, LD_OPTIMAL, DEV_READY, false, false, true, idle, false},
           {"logical drive busy", 5, LD_OPTIMAL, DEV_ONLINE, false, false, false, {true, false, false}, false},
           {"format running", 5, LD_OPTIMAL, DEV_ONLINE, false, false, false, {false, true, false}, false},
           {"diagnostics running", 5, LD_OPTIMAL, DEV_ONLINE, false, false, false, {false, false, true}, false}}) {
    ConfigImage image;
    AddLogicalDrive(image, 0, c.level, c.ldState, {{0, 0}, {0, 1}, {0, 2}});
    // The second span level goes on column 0, while the drive under test, 0/1, sits in column 1.
    // The refusal in the optimal row thus shows that a span anywhere in the logical drive counts,
    // not just one in the dragged drive's own column.
    if (c.spanned) {
      image.logicalDrives[0].spans[0].spanLevels = 2;
      image.logicalDrives[0].spans[0].drives[1] = {1, 0, 0, 0x1000};
    }
    // The third column is pointed at 0/1 instead of 0/2, so columns 1 and 2 both refer to the
    // drive under test. Removing it would then take away more than one member.
    if (c.twice) image.logicalDrives[0].spans[2].drives[0] = {0, 1, 0x1000, 0x1000};
    // Target 5 is no member. SetDrive still makes it a ready disk, so what gets it refused is the
    // absence of any reference and not an empty entry.
    int target = 1;
    if (c.inNone) target = 5;
    SetDrive(image, 0, target, c.driveState);
    EXPECT_EQ(TrashAccepts(image, 0, target, c.busy), c.accepted) << c.what;
  }
}

TEST(DropRulesTest, AReadyDriveGoesOntoTheIconUnderThePointerOfAnOptimalUnspannedIdleDriveWithRoom) {
  const RECT first{100, 100, 140, 140};
  const RECT second{160, 100, 200, 140};
  struct Case {
    const char* what;
    POINT point;
    uint8_t driveState = DEV_READY;
    uint8_t ldState = LD_OPTIMAL;
    int columns = 3;
    // The last two flags are easily mixed up: pending is set in the row about a reconstruction,
    // work in the row about pending work.
    bool spanned = false, busy = false, pending = false, work = false;
    int count = 2;
    // The slot that takes the drive, or -1 when none does.
    int slot;
  };
  // Each later row changes one value of the first, so its result can be put down to that value.
  // The first point, (170, 120), lies within 160 to 200 and 100 to 140, which is the icon of slot
  // 1. With a count of 1 the same point gives -1, although that icon still has its rectangle.
  for (const Case& c : std::vector<Case>{
           {"over the second icon", {170, 120}, DEV_READY, LD_OPTIMAL, 3, false, false, false, false, 2, 1},
           {"over the first icon", {120, 120}, DEV_READY, LD_OPTIMAL, 3, false, false, false, false, 2, 0},
           {"on the icon's edge", {160, 120}, DEV_READY, LD_OPTIMAL, 3, false, false, false, false, 2, -1},
           {"between the icons", {150, 120}, DEV_READY, LD_OPTIMAL, 3, false, false, false, false, 2, -1},
           {"an icon above the count", {170, 120}, DEV_READY, LD_OPTIMAL, 3, false, false, false, false, 1, -1},
           {"an online drive", {170, 120}, DEV_ONLINE, LD_OPTIMAL, 3, false, false, false, false, 2, -1},
           {"a degraded drive", {170, 120}, DEV_READY, LD_DEGRADED, 3, false, false, false, false, 2, -1},
           {"seven columns", {170, 120}, DEV_READY, LD_OPTIMAL, 7, false, false, false, false, 2, 1},
           {"eight columns", {170, 120}, DEV_READY, LD_OPTIMAL, 8, false, false, false, false, 2, -1},
           {"spanned", {170, 120}, DEV_READY, LD_OPTIMAL, 3, true, false, false, false, 2, -1},
           {"its icon busy", {170, 120}, DEV_READY, LD_OPTIMAL, 3, false, true, false, false, 2, -1},
           {"the drive in a reconstruction", {170, 120}, DEV_READY, LD_OPTIMAL, 3, false, false, true, false, 2, -1},
           {"work pending", {170, 120}, DEV_READY, LD_OPTIMAL, 3, false, false, false, true, 2, -1}}) {
    ConfigImage image;
    AddLogicalDrive(image, 0, 5, LD_OPTIMAL, {{0, 0}, {0, 1}, {0, 2}});
    AddLogicalDrive(image, 1, 5, c.ldState, {{1, 0}, {1, 1}, {1, 2}});
    // Overwrites the column count without filling further spans, so the limit is tested on the
    // count alone: with seven columns there is room for an eighth, with eight there is none.
    image.logicalDrives[1].columns = static_cast<uint8_t>(c.columns);
    // The span is put on the second column, so looking at the first column alone would not find
    // it.
    if (c.spanned) image.logicalDrives[1].spans[1].spanLevels = 2;
    std::array<LogicalDriveTarget, kMaxLogicalDrives> icons{};
    icons[0].rect = first;
    icons[1].rect = second;
    // Only the icon of slot 1 is marked busy; slot 0 stays an idle, optimal drive in every row.
    icons[1].busy = c.busy;
    // The dragged drive is passed as an entry of its own and is not part of the image.
    const DeviceEntry drive{DEV_KIND_DISK, 0, c.driveState, 0, 0, 0x2000};
    EXPECT_EQ(LogicalDriveDropSlot(image, c.count, drive, c.point, icons, c.pending, c.work), c.slot) << c.what;
  }
}

// The two numbers passed to the rule split the slots: below 2 the drive is saved and the user is
// asked, slot 2 is below 3 and starts at once, and from 3 on there is no drive. A busy slot is
// refused before that split matters, as slots 1 and 2 show. Slots -1 and 8 are refused as well.
TEST(DropRulesTest, InitializeAsksForSavedDrivesTakesNewOnesAtOnceAndRefusesBusyOrEmptySlots) {
  struct Case {
    int slot;
    bool busy;
    InitializeDrop rule;
  };
  // Two drives saved on the adapter, a third made in this run.
  for (const Case& c : std::vector<Case>{{0, false, InitializeDrop::kAskFirst},
                                         {1, false, InitializeDrop::kAskFirst},
                                         {2, false, InitializeDrop::kAtOnce},
                                         {3, false, InitializeDrop::kRefused},
                                         {1, true, InitializeDrop::kRefused},
                                         {2, true, InitializeDrop::kRefused},
                                         {-1, false, InitializeDrop::kRefused},
                                         {8, false, InitializeDrop::kRefused}})
    EXPECT_EQ(InitializeDropRule(c.slot, c.busy, 2, 3), c.rule) << c.slot << (c.busy ? " busy" : "");
}

TEST(DropRulesTest, CheckTakesASavedOptimalRedundantIdleDriveAndNamesTheOthersNotRedundant) {
  struct Case {
    const char* what;
    int slot;
    uint8_t level, state;
    // Of the values tried, only 1 counts as running: an initialize value of -1, for a drive never
    // initialized, is accepted just like 0.
    int initialize, check, reconstruction;
    // kNotRedundant covers more than the RAID level: a degraded RAID 5 gets it too. Work under way
    // or an unsaved slot gives kNothing instead.
    CheckDrop rule;
  };
  for (const Case& c : std::vector<Case>{
           {"optimal RAID 5", 0, 5, LD_OPTIMAL, 0, 0, 0, CheckDrop::kAccepted},
           {"optimal RAID 1", 0, 1, LD_OPTIMAL, 0, 0, 0, CheckDrop::kAccepted},
           {"made in this run, saved, never initialized", 0, 5, LD_OPTIMAL, -1, 0, 0, CheckDrop::kAccepted},
           {"RAID 0", 0, 0, LD_OPTIMAL, 0, 0, 0, CheckDrop::kNotRedundant},
           {"degraded", 0, 5, LD_DEGRADED, 0, 0, 0, CheckDrop::kNotRedundant},
           {"initializing", 0, 5, LD_OPTIMAL, 1, 0, 0, CheckDrop::kNothing},
           {"checking", 0, 5, LD_OPTIMAL, 0, 1, 0, CheckDrop::kNothing},
           {"reconstructing", 0, 5, LD_OPTIMAL, 0, 0, 1, CheckDrop::kNothing},
           {"not saved", 1, 5, LD_OPTIMAL, 0, 0, 0, CheckDrop::kNothing}}) {
    ConfigImage adapter;
    AddLogicalDrive(adapter, c.slot, c.level, c.state, {{0, 0}, {0, 1}, {0, 2}});
    // For slot 1 the image's count is 2, but only one drive is said to be saved, so slot 1 exists
    // without being saved. In the other rows the count is 1 and slot 0 lies below it.
    const int saved = c.slot == 1 ? 1 : adapter.logicalDriveCount;
    EXPECT_EQ(CheckDropRule(adapter, saved, c.slot, c.initialize, c.check, c.reconstruction), c.rule) << c.what;
  }
}

}  // namespace
