// Easy configuration from the main window's command to the adapter, on the embedded machine:
// the command opens the window, the drives are picked, the main window asks to save and to
// initialize, writes the configuration, and the operating system's side then serves the
// RAID 5 the window made, through the loss of a member.
#include "windows/logical_drives/array_logical_drive_window.h"

#include "tests/windows/logical_drives/main_window_machine_fixture.h"

namespace cfgwintest {
namespace {

using shelltest::ButtonWithText;
using shelltest::ClickAt;
using shelltest::Front;
using shelltest::MessageShown;

using EasyConfigurationFromTheMainWindow = MainWindowMachineTest;

TEST_F(EasyConfigurationFromTheMainWindow, ThreeDisksBecomeADegradableRaid5) {
  ASSERT_NO_FATAL_FAILURE(StartMainWindow({Disk(0, 0), Disk(0, 1), Disk(0, 2)}));
  std::string error;
  AdapterWindow* p = mainWindow->Panel();
  ASSERT_NE(p, nullptr);

  mainWindow->Event(UI_EVENT(EV_EASY_CONFIG));
  RunAll();
  auto* window = dynamic_cast<ArrayLogicalDriveWindow*>(Front());
  ASSERT_NE(window, nullptr) << "in front: " << shelltest::DescribeFront();
  EXPECT_STREQ(window->Find("SERVER_ID")->Text(), "Local_Serv");
  for (int t = 0; t < 3; ++t) {
    RowOf(window, 0, t)->Activate(KE_SELECT);
    RunAll();
  }
  EXPECT_TRUE(window->Find("RAID_TYPE")->IsSelectable());
  EXPECT_EQ(window->Params().raidLevel, 5);
  EXPECT_EQ(window->DriveSizeMB(), 62u);
  EXPECT_STREQ(window->Find("DRIVE_SIZE")->Text(), "62");

  user.Then("Save Configuration ?", [] { return MessageShown("Save Configuration ?"); },
            [] { ClickAt(ButtonWithText(Front(), "~OK")); });
  user.Then("Would you like to Initialize ?", [] { return MessageShown("Would you like to Initialize ?"); },
            [] { ClickAt(ButtonWithText(Front(), "~Cancel")); });
  events->Put(UI_EVENT(EV_APPLY, EV_APPLY));
  events->Put(UI_EVENT(EV_OK));
  RunAll();
  EXPECT_TRUE(user.Done()) << "in front: " << shelltest::DescribeFront();

  const ConfigImage back = ReadAdapter();
  ASSERT_EQ(back.logicalDriveCount, 1);
  EXPECT_EQ(back.logicalDrives[0].raidLevel, 5);
  EXPECT_EQ(back.logicalDrives[0].columns, 3);
  EXPECT_EQ(Capacity(0), 126976u);

  const std::vector<uint8_t> pattern = Pattern(64 * 512, 21);
  ASSERT_TRUE(Write10(0, 4000, pattern));
  ASSERT_TRUE(adapter::MachineControl(machine->Hardware()).PullDevice(0, 0, 1, &error)) << error;
  EXPECT_EQ(Read10(0, 4000, 64), pattern);
  // The timer's passes poll the adapter; the main loop takes the notification and re-reads.
  for (int tick = 0; tick < 30 && p->DisplayImage().logicalDrives[0].state != LD_DEGRADED; ++tick) {
    now += 2000;
    RunAll();
    TakeNotifications();
  }
  EXPECT_EQ(p->DisplayImage().logicalDrives[0].state, LD_DEGRADED);
}

}  // namespace
}  // namespace cfgwintest
