// The adapter panel over the embedded machine: the requests go through the engine, the port and
// arraydrv to the simulated adapter of a scratch machine directory, and its faults are made
// with the machine's control interface.
#include "tests/shell/adapter_panel/panel_fixture.h"

#include "engine/requests/completion_callbacks.h"
#include "engine/requests/event_loop/run_request_sync.h"
#include "engine/sessions/session_state.h"
#include "machine/embedded_machine.h"
#include "platform/adapter/control.h"
#include "platform/adapter/machine.h"
#include "platform/win32/kernel.h"
#include "shell/adapter_panel/configuration_request.h"
#include "shell/graphics/logical_drive_button.h"

namespace paneltest {
namespace {

class PanelMachineTest : public PanelTest {
protected:
  void SetUp() override {
    PanelTest::SetUp();
    win32::SetRuntimeDirectoryForTest(scratch.Subdirectory("run"));
    Sessions().AllAccessPasswordAccepted = true;  // the password check is the session layer's
    std::string error;
    ASSERT_TRUE(adapter::Machine::Create(scratch.Subdirectory("machine"), adapter::DefaultMachineDescription(), &error))
        << error;
    EmbeddedMachineOptions options;
    options.maximumRequestWaitMs = 20000;
    machine = StartEmbeddedMachine(scratch.PathOf("machine"), &error, options);
    ASSERT_TRUE(machine) << error;
    queue = std::make_unique<RequestQueue>();
    host = std::make_unique<RecordingHost>(main, queue.get());
    ASSERT_EQ(Run(REQ_LOGIN, nullptr), 0);
  }
  void TearDown() override {
    panel.reset();
    ResetEngineStateForTest();
    machine.reset();
    win32::SetRuntimeDirectoryForTest("");
    PanelTest::TearDown();
  }

  int Run(int32_t code, void* data, int32_t arg = 0) {
    RequestBlock block;
    block.data = data;
    block.status = REQUEST_PENDING;
    return RunRequestSync(&block, code, queue.get(), arg, StoreRequestStatus);
  }
  // What the main window does to open the server: the channel count, the views, the scan.
  void OpenMachine() {
    uint8_t count[2] = {};
    ASSERT_EQ(Run(REQ_GET_CHANNEL_COUNT, count), 0);
    Dispatcher().ChannelCount = static_cast<int8_t>(count[0]);
    panel = std::make_unique<AdapterWindow>(host.get());
    panel->BuildChannelViews();
    panel->Scan(1);
    ShowLogicalDriveIcons(panel.get(), 0);
  }
  // A RAID 5 logical drive over channel 0 targets 0-2 made in the display image, committed and
  // written, then the full re-read that follows a write.
  void WriteRaid5() {
    ConfigImage& display = panel->DisplayImage();
    LogicalDriveEntry& drive = display.logicalDrives[0];
    drive.raidLevel = 5;
    drive.stripeCode = 8;
    drive.columns = 3;
    drive.state = LD_OPTIMAL;
    for (int c = 0; c < 3; ++c) {
      drive.spans[c].spanLevels = 1;
      drive.spans[c].drives[0] = {0, static_cast<uint8_t>(c), 0, display.devices[c].size};
      display.devices[c].state = DEV_ONLINE;
    }
    display.logicalDriveCount = 1;
    panel->CommitArrays(COMMIT_ALL);
    ASSERT_EQ(SendConfigurationRequest(panel.get(), REQ_WRITE_CONFIG, StoreWriteConfigStatus), 0);
    panel->Reread(REREAD_FULL);
  }

  std::unique_ptr<EmbeddedMachine> machine;
};

TEST_F(PanelMachineTest, TheDefaultMachineAsTheViewsShowIt) {
  OpenMachine();
  EXPECT_EQ(Dispatcher().ChannelCount, 3);
  EXPECT_EQ(host->placed.size(), 3u);
  EXPECT_TRUE(host->messages.empty());
  EXPECT_EQ(RowText(0, 0), "(0)READY");
  EXPECT_EQ(RowBitmap(0, 0), "RDY");
  EXPECT_EQ(RowText(0, 6), "(6)PROCESSOR");
  EXPECT_EQ(RowText(2, 2), "(2)TAPE");
  EXPECT_EQ(RowText(2, 4), "(4)CDROM");
  EXPECT_EQ(Row(2, 7), nullptr);  // target 7, the adapter, only shows in a wide channel
  for (int c = 0; c < 3; ++c) EXPECT_EQ(List(c)->ItemCount(), 7u);
  std::string disk = TargetInfoText(DeviceIndex(0, 0));
  EXPECT_EQ(disk.find(" MB"), disk.size() - 3) << disk;
  EXPECT_NE(disk.find(", Capacity - "), std::string::npos) << disk;
  EXPECT_STREQ(TargetInfoText(DeviceIndex(1, 5)), "Device not present in this target.");
  EXPECT_EQ(panel->LogicalDriveCount(), 0);
}

TEST_F(PanelMachineTest, AFailedMemberIsLoggedAndShown) {
  OpenMachine();
  ASSERT_NO_FATAL_FAILURE(WriteRaid5());
  ASSERT_EQ(RowText(0, 1), "(1)A1-2-Onln");
  ASSERT_STREQ(panel->Icon(0)->ShownBitmap(), "hdbig0");
  EXPECT_EQ(panel->AdapterImage().logicalDriveCount, 1);

  std::string error;
  adapter::MachineControl control(machine->Hardware());
  ASSERT_TRUE(control.FailDisk(0, 0, 1, &error)) << error;
  panel->Reread(REREAD_NOTIFIED);
  EXPECT_EQ(RowText(0, 1), "(1)A1-2-Fail");
  EXPECT_EQ(RowBitmap(0, 1), "RDY_0_1");
  EXPECT_STREQ(panel->Icon(0)->ShownBitmap(), "hdbig1");
  EXPECT_EQ(Occurrences(Log(), "Notify message : DRIVE STATE changed in CHNL 1 TARG 1 to FAILED"), 1) << Log();

  // A predictive failure on another member: the quick refresh marks it.
  ASSERT_TRUE(control.SetPredictiveFailure(0, 0, 2, 2, &error)) << error;
  panel->Reread(REREAD_QUICK);
  EXPECT_EQ(RowText(0, 2), "(2)*A1-3-Onln");
  EXPECT_EQ(RowBitmap(0, 2), "RDY_0_0_E");
}

}  // namespace
}  // namespace paneltest
