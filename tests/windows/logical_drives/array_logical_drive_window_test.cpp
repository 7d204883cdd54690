// Easy configuration: arrays built from the drives picked, each with one logical drive over
// all of it, written straight into the adapter panel's images.
#include "windows/logical_drives/array_logical_drive_window.h"

#include "tests/windows/logical_drives/config_window_fixture.h"

namespace cfgwintest {
namespace {

// Gives every test a machine with three equal disks on channel 0, targets 0 to 2. Each contributes
// 63488 sectors, or 31 MB at 2048 sectors per MB, which is where the sizes expected below come
// from.
class EasyConfigurationTest : public ConfigWindowTest {
protected:
  void SetUp() override {
    ConfigWindowTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(StartMachine({Disk(0, 0), Disk(0, 1), Disk(0, 2)}));
  }
  ArrayLogicalDriveWindow* OpenEasy() {
    return Open(new ArrayLogicalDriveWindow("raidscrn.dat~EAZY_CONFIG", panel.get()));
  }
  // Returns the position in the list, not the RAID level: RAID 0 is at 0, RAID 1 at 1 and RAID 5
  // at 3.
  int RaidTypeShown(UI_WINDOW_OBJECT* window) { return GetListSelection(window, "RAID_TYPE_LIST", 1); }
};

// Follows one configuration from the picks to the disks. The suggested level moves with the member
// count, from RAID 0 with one drive to RAID 1 with two and RAID 5 with three; Apply and OK then
// fill the panel's images, and CommitAndWrite brings them to the adapter.
TEST_F(EasyConfigurationTest, ThreeDisksBecomeARaid5TheAdapterServes) {
  ArrayLogicalDriveWindow* window = OpenEasy();
  ASSERT_EQ(window->woStatus & WOS_READ_ERROR, 0);
  UI_WINDOW_OBJECT* raidType = window->Find("RAID_TYPE");
  ASSERT_NE(raidType, nullptr);
  EXPECT_FALSE(raidType->IsSelectable());

  Choose(window, 0, 0);
  EXPECT_FALSE(raidType->IsSelectable()) << "one drive: RAID 0 only";
  EXPECT_EQ(window->Params().raidLevel, 0);
  EXPECT_EQ(RowOf(window, 0, 0)->text, "(0)A1-1");
  Choose(window, 0, 1);
  EXPECT_TRUE(raidType->IsSelectable());
  EXPECT_EQ(window->Params().raidLevel, 1);
  EXPECT_EQ(RaidTypeShown(window), 1);
  Choose(window, 0, 2);
  EXPECT_EQ(window->Params().raidLevel, 5);
  EXPECT_EQ(RaidTypeShown(window), 3);
  // RAID 5 gives up one member's worth of space to parity: 31 MB x (3 - 1) = 62 MB.
  EXPECT_EQ(window->DriveSizeMB(), 62u);

  // Apply turns the picked drives into an array with its logical drive; OK then closes the window
  // and reports the result once.
  Send(window, EV_APPLY, EV_APPLY);
  Send(window, EV_OK);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].type, EV_SAVE_WIZARD);
  EXPECT_EQ(results[0].raw, EV_OK);
  EXPECT_FALSE(windows->IsAttached(window)) << "closed by its own KE_CLOSE";

  const LogicalDriveEntry& drive = panel->DisplayImage().logicalDrives[0];
  EXPECT_EQ(panel->DisplayImage().logicalDriveCount, 1);
  EXPECT_EQ(drive.raidLevel, 5);
  EXPECT_EQ(drive.columns, 3);
  // The entry stores the stripe as its table index plus one, so the index must not be compared
  // with it directly.
  EXPECT_EQ(drive.stripeCode, StripeIndexFromKB(8) + 1) << "a stripe is always chosen";
  EXPECT_EQ(drive.spans[2].drives[0].sectors, 63488u);
  EXPECT_EQ(panel->EditArrays().count, 1u);
  EXPECT_EQ(panel->EditArrays().arrays[0].memberCount, 3u);

  // Up to here only the display image and the edit arrays have been checked; the adapter's image
  // is checked after the write.
  ASSERT_NO_FATAL_FAILURE(CommitAndWrite());
  EXPECT_EQ(panel->AdapterImage().logicalDriveCount, 1);
  EXPECT_EQ(panel->AdapterImage().logicalDrives[0].raidLevel, 5);
  // Two data members of 63488 sectors each make 126976.
  EXPECT_EQ(Capacity(0), 126976u);

  // A pattern written through the operating system's side survives the loss of a member.
  const std::vector<uint8_t> pattern = Pattern(64 * 512, 7);
  // The pattern is 64 blocks of 512 bytes. With 8 KB stripes, or 16 blocks, it covers four stripe
  // units, so it lies on more than one member and the read after the pull has to rebuild missing
  // data.
  ASSERT_TRUE(Write10(0, 1000, pattern));
  std::string error;
  ASSERT_TRUE(adapter::MachineControl(machine->Hardware()).PullDevice(0, 0, 1, &error)) << error;
  EXPECT_EQ(Read10(0, 1000, 64), pattern);
  // The panel takes in the lost member through this re-read, so the state is checked only
  // afterwards.
  panel->Reread(REREAD_NOTIFIED);
  EXPECT_EQ(panel->DisplayImage().logicalDrives[0].state, LD_DEGRADED);
}

}  // namespace
}  // namespace cfgwintest

namespace cfgwintest {
namespace {

class EasyConfigurationEdgesTest : public EasyConfigurationTest {};

TEST_F(EasyConfigurationEdgesTest, ApplyWithNothingPickedChangesNothing) {
  // A copy, not a reference: the panel's image is edited in place, and a reference would compare
  // equal to itself whatever the window did.
  const ConfigImage before = panel->DisplayImage();
  ArrayLogicalDriveWindow* window = OpenEasy();
  Send(window, EV_APPLY, EV_APPLY);
  // The refusal is seen as message row 10; no array is started, so the current array stays 0.
  EXPECT_EQ(MessageRows(), std::vector<int>{10});
  EXPECT_EQ(panel->DisplayImage(), before);
  EXPECT_EQ(window->CurrentArray(), 0);
  Send(window, 27001);  // undo does nothing here
  EXPECT_EQ(panel->DisplayImage(), before);
  EXPECT_TRUE(results.empty());
}

TEST_F(EasyConfigurationEdgesTest, RaidLevelsTheMemberCountDoesNotAllowAreRefused) {
  ArrayLogicalDriveWindow* window = OpenEasy();
  Choose(window, 0, 0);
  Choose(window, 0, 1);
  // RAID 5 on two members: the RAID 1 choice comes back.
  SelectListItem(window, "RAID_TYPE_LIST", 3, 3);
  // The selection alone only changes the list. This event makes the window check the level against
  // the member count, then either take it or put the old choice back.
  Send(window, EV_RAID_TYPE_CHANGED);
  EXPECT_EQ(window->Params().raidLevel, 1);
  EXPECT_EQ(GetListSelection(window, "RAID_TYPE_LIST", 1), 1);
  // RAID 0 is taken and the size follows it.
  SelectListItem(window, "RAID_TYPE_LIST", 0, 3);
  Send(window, EV_RAID_TYPE_CHANGED);
  EXPECT_EQ(window->Params().raidLevel, 0);
  // RAID 0 uses both members in full, 2 x 31 MB; RAID 1 would have given 31.
  EXPECT_EQ(window->DriveSizeMB(), 62u);
  // A third drive leaves RAID 0 alone.
  Choose(window, 0, 2);
  // A level the user chose outlasts a new member, whereas an untouched suggestion would have moved
  // to RAID 5. The size still grows, to 3 x 31 = 93 MB.
  EXPECT_EQ(window->Params().raidLevel, 0);
  EXPECT_EQ(window->DriveSizeMB(), 93u);
}

TEST_F(EasyConfigurationEdgesTest, CancelTakesTheWorkBackOutOfTheImages) {
  const ConfigImage image = panel->DisplayImage();
  const ArrayTable arrays = panel->EditArrays();
  ArrayLogicalDriveWindow* window = OpenEasy();
  Choose(window, 0, 0);
  Choose(window, 0, 1);
  Send(window, EV_APPLY, EV_APPLY);
  // Leaves one array applied and another drive merely picked, so Cancel has both kinds of work to
  // take back.
  Choose(window, 0, 2);
  ASSERT_EQ(panel->EditArrays().count, 1u);

  // The answer must be in place before the event is sent, because the question is asked while the
  // event is handled.
  host->answers = {EV_CANCEL};  // "You may lose ..." Cancel: the window stays
  Send(window, EV_CANCEL);
  EXPECT_TRUE(results.empty());
  EXPECT_TRUE(windows->IsAttached(window));

  host->answers = {EV_OK};
  Send(window, KE_CLOSE);  // the close box acts as Cancel
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].raw, EV_CANCEL);
  // The applied array has to be gone too, so both tables must match the copies taken before the
  // window opened.
  EXPECT_EQ(panel->DisplayImage(), image);
  EXPECT_EQ(panel->EditArrays(), arrays);
}

TEST_F(EasyConfigurationEdgesTest, AConfigurationChangeLeavesTheReReadImagesAlone) {
  ArrayLogicalDriveWindow* window = OpenEasy();
  Choose(window, 0, 0);
  // What the re-read after the notification brought.
  ConfigImage reread = panel->DisplayImage();
  // Makes the panel's image differ from the one the window opened with. If the window restored its
  // own earlier state on closing, this failed drive would be lost.
  reread.devices[DeviceIndex(0, 2)].state = DEV_FAILED;
  panel->DisplayImage() = reread;
  Send(window, EV_CONFIG_CHANGED_NOTICE);
  // The notice shows message row 81 and closes the window with the result of a Cancel, but without
  // Cancel's restoring of the images.
  EXPECT_EQ((MessageRows()), (std::vector<int>{81}));
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].raw, EV_CANCEL);
  EXPECT_EQ(panel->DisplayImage(), reread);
}

TEST_F(EasyConfigurationEdgesTest, ALogicalDriveOverTwoArraysKeepsItsArrays) {
  // Logical drive 1 spans two one-member arrays (targets 0 and 1).
  ConfigImage& display = panel->DisplayImage();
  LogicalDriveEntry& spanned = display.logicalDrives[0];
  spanned.raidLevel = 0;
  spanned.stripeCode = 4;
  spanned.columns = 1;
  // One column with two levels: the drive continues from target 0 onto target 1, so a single
  // logical drive takes up two arrays.
  spanned.spans[0].spanLevels = 2;
  spanned.spans[0].drives[0] = {0, 0, 0, 63488};
  spanned.spans[0].drives[1] = {0, 1, 0, 63488};
  display.logicalDriveCount = 1;
  ArrayTable& edit = panel->EditArrays();
  edit.count = 2;
  edit.arrays[0].memberCount = 1;
  edit.arrays[0].target[0] = 0;
  edit.arrays[0].size = 63488;
  edit.arrays[1].memberCount = 1;
  edit.arrays[1].target[0] = 1;
  edit.arrays[1].size = 63488;
  // The panel keeps a count apart from the image's logicalDriveCount, so the setup has to set
  // both.
  panel->SetLogicalDriveCount(1);
  const ArrayRecord first = edit.arrays[0], second = edit.arrays[1];

  ArrayLogicalDriveWindow* window = OpenEasy();
  // Arrays and logical drives are numbered separately: two arrays exist but only one logical
  // drive, so the next free numbers are 2 and 1. Using one number for both would overwrite an
  // existing array or leave a gap.
  EXPECT_EQ(window->CurrentArray(), 2);
  EXPECT_EQ(window->CurrentLogicalDrive(), 1);
  Choose(window, 0, 2);
  Send(window, EV_APPLY, EV_APPLY);
  Send(window, EV_OK);
  EXPECT_EQ(panel->EditArrays().count, 3u);
  EXPECT_EQ(panel->EditArrays().arrays[0], first);
  EXPECT_EQ(panel->EditArrays().arrays[1], second);
  EXPECT_EQ(panel->EditArrays().arrays[2].target[0], 2u);
  EXPECT_EQ(panel->DisplayImage().logicalDriveCount, 2);
  EXPECT_EQ(panel->DisplayImage().logicalDrives[0].spans[0].spanLevels, 2);
  EXPECT_EQ(panel->DisplayImage().logicalDrives[1].spans[0].drives[0].target, 2);
  EXPECT_EQ(panel->LogicalDriveCount(), 2);
}

}  // namespace
}  // namespace cfgwintest

namespace cfgwintest {
namespace {

// Starts no machine of its own, because each test needs a different set of disks.
class EasyConfigurationSizesTest : public ConfigWindowTest {};

TEST_F(EasyConfigurationSizesTest, DifferentSizesAskAndTheSmallestMemberCounts) {
  ASSERT_NO_FATAL_FAILURE(StartMachine({Disk(0, 0), Disk(0, 1), Disk(0, 2, 32768)}));
  // The usable size is read from the image instead of being taken as the 32768 given to the disk.
  const uint32_t small = panel->DisplayImage().devices[DeviceIndex(0, 2)].size;
  auto* window = Open(new ArrayLogicalDriveWindow("raidscrn.dat~EAZY_CONFIG", panel.get()));
  Choose(window, 0, 0);
  Choose(window, 0, 1);
  // A drive of another size raises a question during the pick: Cancel leaves the members as they
  // were, OK adds the drive.
  host->answers = {EV_CANCEL};
  Choose(window, 0, 2);
  EXPECT_EQ(MessageRows(), std::vector<int>{29});
  EXPECT_EQ(window->Members(), 2) << "Cancel leaves the drive out";
  host->answers = {EV_OK};
  Choose(window, 0, 2);
  EXPECT_EQ(window->Members(), 3);
  EXPECT_EQ(window->Params().raidLevel, 5);
  // The division comes first, so each member is rounded down to whole megabytes before the two
  // data members are counted.
  EXPECT_EQ(window->DriveSizeMB(), small / 2048 * 2);
  Send(window, EV_APPLY, EV_APPLY);
  const LogicalDriveEntry& drive = panel->DisplayImage().logicalDrives[0];
  for (int c = 0; c < 3; ++c) EXPECT_EQ(drive.spans[static_cast<size_t>(c)].drives[0].sectors, small);
  // The array's size counts all three members, parity space included, while the logical drive's
  // size above counts two.
  EXPECT_EQ(panel->EditArrays().arrays[0].size, 3ull * small);
}

TEST_F(EasyConfigurationSizesTest, TheEighthArrayDisablesEveryRowAndField) {
  // Nine disks for eight arrays: one is left over to show that a free drive can no longer be
  // picked.
  std::vector<adapter::DeviceDescription> disks;
  for (int t = 0; t < 6; ++t) disks.push_back(Disk(0, t));
  for (int t = 0; t < 3; ++t) disks.push_back(Disk(1, t));
  ASSERT_NO_FATAL_FAILURE(StartMachine(disks));
  auto* window = Open(new ArrayLogicalDriveWindow("raidscrn.dat~EAZY_CONFIG", panel.get()));
  const std::vector<std::pair<int, int>> picks = {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 5}, {1, 0}, {1, 1}};
  // Applying after every pick makes each drive an array of its own with one logical drive.
  for (const auto& [c, t] : picks) {
    Choose(window, c, t);
    Send(window, EV_APPLY, EV_APPLY);
  }
  // The current array is now one past the last index, 7, so no array is left to edit and the
  // controls are disabled.
  EXPECT_EQ(window->CurrentArray(), 8);
  EXPECT_EQ(panel->DisplayImage().logicalDriveCount, 8);
  EXPECT_FALSE(window->Find("APPLY")->IsSelectable());
  EXPECT_FALSE(window->Find("STRIPE_SIZE")->IsSelectable());
  EXPECT_FALSE(RowOf(window, 1, 2)->IsSelectable());
  EXPECT_STREQ(window->Find("LOGICALID")->Text(), " ");
  // A pick on the disabled row must be ignored; otherwise it would start a ninth array.
  Choose(window, 1, 2);
  EXPECT_EQ(window->Members(), 0);
  EXPECT_EQ(panel->EditArrays().count, 8u);
}

}  // namespace
}  // namespace cfgwintest
