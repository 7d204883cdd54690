// RAID 0 to RAID 5 with the program's main window over the embedded machine: the drive
// dropped on the logical drive opens RAIDTYPE_INPUT, the reconstruction flow logs and follows
// it on the main window's timer, and the adapter ends with a RAID 5 over three columns that
// still holds the data.
#include "windows/migration/migration_windows.h"

#include "platform/adapter/firmware.h"
#include "shell/graphics/logical_drive_button.h"
#include "shell/main_window/pending_drives.h"
#include "tests/windows/logical_drives/main_window_machine_fixture.h"

namespace cfgwintest {
namespace {

using MigrationFromTheMainWindow = MainWindowMachineTest;

TEST_F(MigrationFromTheMainWindow, Raid0BecomesRaid5WithTheDroppedDrive) {
  ResetPendingDrives();
  ASSERT_NO_FATAL_FAILURE(StartMainWindow({Disk(0, 0), Disk(0, 1), Disk(0, 2)}));
  // Logical drive 1, a RAID 0 over targets 0 and 1, written by the program.
  ASSERT_NO_FATAL_FAILURE(WriteFirstLogicalDrive(0, 2));
  AdapterWindow* p = mainWindow->Panel();
  const uint64_t capacity = Capacity(0);
  ASSERT_EQ(capacity, 126976u);
  const std::vector<uint8_t> pattern = Pattern(64 * 512, 17);
  ASSERT_TRUE(Write10(0, 6000, pattern));

  bool raidOneGreyed = false;
  user.Then("RAIDTYPE_INPUT in front", [] { return shelltest::FrontIs("RAIDTYPE_INPUT"); }, [&] {
    UI_WINDOW_OBJECT* front = shelltest::Front();
    raidOneGreyed = !front->Find("RAID_ONE")->IsSelectable();
    front->Find("RAID_ZERO")->woStatus &= static_cast<uint16_t>(~WOS_SELECTED);
    front->Find("RAID_FIVE")->woStatus |= WOS_SELECTED;
    events->Put(UI_EVENT(EV_APPLY));
  });
  // The drop of target 2 on the logical drive's icon, as the drag list posts it.
  mainWindow->Event(UI_EVENT(EV_DRIVE_DROPPED_ON_LD, DeviceIndex(0, 2), 0));
  RunAll();
  EXPECT_TRUE(user.Done()) << "in front: " << shelltest::DescribeFront();
  EXPECT_TRUE(raidOneGreyed);
  EXPECT_EQ(p->Icon(0)->reconstructionWord, 1);
  EXPECT_EQ(FindPendingDrive(0, 2), 1);

  adapter::Firmware& firmware = machine->Hardware().Adapter(0).firmware();
  firmware.SetTimeFactor(1000);
  for (int tick = 0; tick < 600 && Log().find("Reconstruction finished") == std::string::npos; ++tick) {
    now += 2000;
    RunAll();
    firmware.StepOperations(8192);
  }
  const std::string log = Log();
  for (const char* line : {"Reconstruction Started on Logical Drive 1", "\tMigrating from RAID 0 to RAID 5",
                           "\tAdding Drive(s)", "\t\tCHNL 0 TARG 2", "Reconstruction finished on Logical Drive 1"})
    EXPECT_NE(log.find(line), std::string::npos) << line << " in\n" << log;
  EXPECT_EQ(p->Icon(0)->reconstructionWord, 0);
  EXPECT_EQ(FindPendingDrive(0, 2), 0);
  EXPECT_EQ(p->DisplayImage().logicalDrives[0].raidLevel, 5) << "the re-read after the end";
  EXPECT_EQ(p->DisplayImage().logicalDrives[0].columns, 3);
  EXPECT_EQ(Capacity(0), capacity);
  EXPECT_EQ(Read10(0, 6000, 64), pattern);
  ResetPendingDrives();
}

}  // namespace
}  // namespace cfgwintest
