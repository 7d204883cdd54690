// The program's main window over the embedded machine: built, logged in and its server opened
// as start-up does it; RunAll hands on every event and message (timers included) the way the
// main loop does, and TakeNotifications stands for the main loop's step that takes the poll's
// records and re-reads the adapter.
#pragma once

#include "engine/requests/pending_events.h"
#include "shell/main_window/main_window.h"
#include "shell/main_window/main_window_state.h"
#include "tests/windows/logical_drives/config_window_fixture.h"

namespace cfgwintest {

class MainWindowMachineTest : public ConfigWindowTest {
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
  void StartMainWindow(const std::vector<adapter::DeviceDescription>& devices) {
    ASSERT_NO_FATAL_FAILURE(CreateMachine(devices));
    ServerList servers{MakeServerRecord("Local_Serv", 0, "LOCAL")};
    mainWindow = new MainWindow("RAIDSCRN.DAT~MAIN_RAID_WINDOW", servers, "Local_Serv", nullptr, true,
                                [this] { return static_cast<int64_t>(now / 1000); });
    windows->Attach(mainWindow);
    RequestBlock block;
    block.status = REQUEST_PENDING;
    ASSERT_EQ(RunRequestSync(&block, REQ_LOGIN, mainWindow->Queue(), 0, StoreRequestStatus), 0);
    mainWindow->ConnectServer("Local_Serv");
    events->Subtract(mainWindow->Poll());
    ASSERT_NE(mainWindow->Panel(), nullptr);
  }
  // Logical drive 1, RAID `level` over channel 0 targets 0 to columns - 1 (stripe code 8,
  // optimal), written to the adapter by the program and shown again.
  void WriteFirstLogicalDrive(uint8_t level, int columns) {
    AdapterWindow* p = mainWindow->Panel();
    ConfigImage& display = p->DisplayImage();
    LogicalDriveEntry& drive = display.logicalDrives[0];
    drive.raidLevel = level;
    drive.stripeCode = 8;
    drive.columns = static_cast<uint8_t>(columns);
    drive.state = LD_OPTIMAL;
    for (int c = 0; c < columns; ++c) {
      drive.spans[static_cast<size_t>(c)].spanLevels = 1;
      drive.spans[static_cast<size_t>(c)].drives[0] = {0, static_cast<uint8_t>(c), 0, display.devices[static_cast<size_t>(c)].size};
      display.devices[static_cast<size_t>(c)].state = DEV_ONLINE;
    }
    display.logicalDriveCount = 1;
    p->CommitArrays(COMMIT_ALL);
    ASSERT_EQ(SendConfigurationRequest(p, REQ_WRITE_CONFIG, StoreWriteConfigStatus), 0);
    p->Reread(REREAD_FULL);
    ShowLogicalDriveIcons(p, 0);
  }
  void RunAll() {
    UI_EVENT event;
    for (int guard = 0; guard < 20000 && events->Get(event, Q_NO_BLOCK) == 0; ++guard) windows->Event(event);
    ws->PaintAll();
  }
  void TakeNotifications() {
    PendingEvent record;
    while (mainWindow->Poll()->pending() && mainWindow->Poll()->pending()->Pop(&record) != 0)
      if (record.code == EV_NOTIFY_CONFIG_CHANGED && record.rereadFlag) mainWindow->Panel()->Reread(REREAD_NOTIFIED);
  }
  ConfigImage ReadAdapter() {
    ConfigImage back;
    RequestBlock block;
    block.data = &back;
    block.status = REQUEST_PENDING;
    EXPECT_EQ(RunRequestSync(&block, REQ_READ_CONFIG, mainWindow->Queue(), 0, StoreRequestStatus), 0);
    return back;
  }

  MainWindow* mainWindow = nullptr;
};

}  // namespace cfgwintest
