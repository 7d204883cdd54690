// Easy configuration from the main window's command to the adapter, on the embedded machine:
// the command opens the window, the drives are picked, the main window asks to save and to
// initialize, writes the configuration, and the operating system's side then serves the
// RAID 5 the window made, through the loss of a member.
#include "windows/logical_drives/array_logical_drive_window.h"

#include "engine/requests/pending_events.h"
#include "shell/main_window/main_window.h"
#include "shell/main_window/main_window_state.h"
#include "tests/windows/logical_drives/config_window_fixture.h"

namespace cfgwintest {
namespace {

using shelltest::ButtonWithText;
using shelltest::ClickAt;
using shelltest::Front;
using shelltest::MessageShown;

class EasyConfigurationFromTheMainWindow : public ConfigWindowTest {
protected:
  void SetUp() override {
    ConfigWindowTest::SetUp();
    ResetMainWindowState();
  }
  void TearDown() override {
    if (mainWindow) {
      windows->Remove(mainWindow);
      delete mainWindow;
      mainWindow = nullptr;
    }
    ResetMainWindowState();
    ConfigWindowTest::TearDown();
  }
  // Every event and message handed on, timers included, until nothing more waits.
  void RunAll() {
    UI_EVENT event;
    for (int guard = 0; guard < 20000 && events->Get(event, Q_NO_BLOCK) == 0; ++guard) windows->Event(event);
    ws->PaintAll();
  }
  MainWindow* mainWindow = nullptr;
};

TEST_F(EasyConfigurationFromTheMainWindow, ThreeDisksBecomeADegradableRaid5) {
  adapter::MachineDescription description;
  adapter::AdapterDescription card;
  card.slot = 3;
  card.devices = {Disk(0, 0), Disk(0, 1), Disk(0, 2)};
  description.adapters = {card};
  std::string error;
  ResetEngineStateForTest();
  ResetAdapterPanelState();
  win32::SetRuntimeDirectoryForTest(scratch.Subdirectory("run"));
  SetLogDirectory(scratch.path());
  Sessions().AllAccessPasswordAccepted = true;
  ASSERT_TRUE(adapter::Machine::Create(scratch.Subdirectory("machine"), description, &error)) << error;
  EmbeddedMachineOptions options;
  options.maximumRequestWaitMs = 20000;
  machine = StartEmbeddedMachine(scratch.PathOf("machine"), &error, options);
  ASSERT_TRUE(machine) << error;

  ServerList servers{MakeServerRecord("Local_Serv", 0, "LOCAL")};
  mainWindow = new MainWindow("RAIDSCRN.DAT~MAIN_RAID_WINDOW", servers, "Local_Serv", nullptr, true,
                              [this] { return static_cast<int64_t>(now / 1000); });
  windows->Attach(mainWindow);
  {
    RequestBlock block;
    block.status = REQUEST_PENDING;
    ASSERT_EQ(RunRequestSync(&block, REQ_LOGIN, mainWindow->Queue(), 0, StoreRequestStatus), 0);
  }
  mainWindow->ConnectServer("Local_Serv");
  events->Subtract(mainWindow->Poll());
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

  ConfigImage back;
  {
    RequestBlock block;
    block.data = &back;
    block.status = REQUEST_PENDING;
    ASSERT_EQ(RunRequestSync(&block, REQ_READ_CONFIG, mainWindow->Queue(), 0, StoreRequestStatus), 0);
  }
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
    PendingEvent record;
    while (mainWindow->Poll()->pending() && mainWindow->Poll()->pending()->Pop(&record) != 0)
      if (record.code == EV_NOTIFY_CONFIG_CHANGED && record.rereadFlag) p->Reread(REREAD_NOTIFIED);
  }
  EXPECT_EQ(p->DisplayImage().logicalDrives[0].state, LD_DEGRADED);
}

}  // namespace
}  // namespace cfgwintest
