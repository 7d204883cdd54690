// A RAID 5 of three grown by a fourth drive from the main window: EV_LD_ADD_DRIVE opens the
// definition window, the drive is picked and confirmed, the main window queues the
// reconstruction from the window's result and deletes it, and the flow follows it to its end.
#include "windows/logical_drives/logical_drive_definition_window.h"

#include "platform/adapter/firmware.h"
#include "shell/graphics/logical_drive_button.h"
#include "shell/main_window/pending_drives.h"
#include "tests/windows/logical_drives/main_window_machine_fixture.h"

namespace cfgwintest {
namespace {

using DefinitionFromTheMainWindow = MainWindowMachineTest;

TEST_F(DefinitionFromTheMainWindow, ARaid5OfThreeGrowsToFourColumns) {
  ResetPendingDrives();
  ASSERT_NO_FATAL_FAILURE(StartMainWindow({Disk(0, 0), Disk(0, 1), Disk(0, 2), Disk(0, 3)}));
  ASSERT_NO_FATAL_FAILURE(WriteFirstLogicalDrive(5, 3));
  AdapterWindow* p = mainWindow->Panel();
  const std::vector<uint8_t> pattern = Pattern(64 * 512, 23);
  ASSERT_TRUE(Write10(0, 3000, pattern));

  mainWindow->Event(UI_EVENT(EV_LD_ADD_DRIVE, 0));
  RunAll();
  auto* window = dynamic_cast<LogicalDriveDefinitionWindow*>(shelltest::Front());
  ASSERT_NE(window, nullptr) << "in front: " << shelltest::DescribeFront();
  window->Event(UI_EVENT(EV_ITEM_CLICKED, 0, 0, RowOf(window, 0, 3)));
  RunAll();
  ASSERT_EQ(window->picked, 1);
  EXPECT_EQ(window->SelectedRaidLevel(), 5);
  events->Put(UI_EVENT(EV_OK));
  RunAll();  // the main window reads the result and deletes the window (ASan: once)
  EXPECT_NE(shelltest::Front(), window);
  EXPECT_EQ(p->Icon(0)->reconstructionWord, 1);
  EXPECT_EQ(FindPendingDrive(0, 3), 1);

  adapter::Firmware& firmware = machine->Hardware().Adapter(0).firmware();
  firmware.SetTimeFactor(1000);
  for (int tick = 0; tick < 600 && Log().find("Reconstruction finished") == std::string::npos; ++tick) {
    now += 2000;
    RunAll();
    firmware.StepOperations(8192);
  }
  const std::string log = Log();
  for (const char* line : {"Reconstruction Started on Logical Drive 1", "\tAdding Drive(s)", "\t\tCHNL 0 TARG 3",
                           "Reconstruction finished on Logical Drive 1"})
    EXPECT_NE(log.find(line), std::string::npos) << line << " in\n" << log;
  EXPECT_EQ(p->Icon(0)->reconstructionWord, 0);
  const ConfigImage back = ReadAdapter();
  EXPECT_EQ(back.logicalDrives[0].raidLevel, 5);
  EXPECT_EQ(back.logicalDrives[0].columns, 4);
  EXPECT_EQ(Read10(0, 3000, 64), pattern);
  ResetPendingDrives();
}

}  // namespace
}  // namespace cfgwintest
