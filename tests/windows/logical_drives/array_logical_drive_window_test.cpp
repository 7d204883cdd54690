// Easy configuration: arrays built from the drives picked, each with one logical drive over
// all of it, written straight into the adapter panel's images.
#include "windows/logical_drives/array_logical_drive_window.h"

#include "tests/windows/logical_drives/config_window_fixture.h"

namespace cfgwintest {
namespace {

class EasyConfigurationTest : public ConfigWindowTest {
protected:
  void SetUp() override {
    ConfigWindowTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(StartMachine({Disk(0, 0), Disk(0, 1), Disk(0, 2)}));
  }
  ArrayLogicalDriveWindow* OpenEasy() {
    return Open(new ArrayLogicalDriveWindow("raidscrn.dat~EAZY_CONFIG", panel.get()));
  }
  int RaidTypeShown(UI_WINDOW_OBJECT* window) { return GetListSelection(window, "RAID_TYPE_LIST", 1); }
};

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
  EXPECT_EQ(window->DriveSizeMB(), 62u);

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
  EXPECT_EQ(drive.stripeCode, StripeIndexFromKB(8) + 1) << "a stripe is always chosen";
  EXPECT_EQ(drive.spans[2].drives[0].sectors, 63488u);
  EXPECT_EQ(panel->EditArrays().count, 1u);
  EXPECT_EQ(panel->EditArrays().arrays[0].memberCount, 3u);

  ASSERT_NO_FATAL_FAILURE(CommitAndWrite());
  EXPECT_EQ(panel->AdapterImage().logicalDriveCount, 1);
  EXPECT_EQ(panel->AdapterImage().logicalDrives[0].raidLevel, 5);
  EXPECT_EQ(Capacity(0), 126976u);

  // A pattern written through the operating system's side survives the loss of a member.
  const std::vector<uint8_t> pattern = Pattern(64 * 512, 7);
  ASSERT_TRUE(Write10(0, 1000, pattern));
  std::string error;
  ASSERT_TRUE(adapter::MachineControl(machine->Hardware()).PullDevice(0, 0, 1, &error)) << error;
  EXPECT_EQ(Read10(0, 1000, 64), pattern);
  panel->Reread(REREAD_NOTIFIED);
  EXPECT_EQ(panel->DisplayImage().logicalDrives[0].state, LD_DEGRADED);
}

}  // namespace
}  // namespace cfgwintest
