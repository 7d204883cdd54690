// The main window on the headless display over the embedded default machine, its server
// opened as start-up does it: the property windows and the enclosure view are opened as the
// command switch opens them, and a scripted user reads them and clicks their buttons. Faults
// are made with the machine's control interface (channels 0-based there).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/engine_state.h"
#include "engine/logs/log_file.h"
#include "engine/requests/completion_callbacks.h"
#include "engine/requests/dispatcher_state.h"
#include "engine/requests/event_loop/run_request_sync.h"
#include "engine/requests/pending_events.h"
#include "engine/sessions/session_state.h"
#include "machine/embedded_machine.h"
#include "platform/adapter/control.h"
#include "platform/adapter/machine.h"
#include "platform/win32/kernel.h"
#include "shell/adapter_panel/adapter_panel_state.h"
#include "shell/adapter_panel/adapter_window.h"
#include "shell/adapter_panel/configuration_request.h"
#include "shell/main_window/main_window.h"
#include "shell/main_window/main_window_state.h"
#include "tests/shell/shell_fixture.h"
#include "tests/support/scratch_directory.h"
#include "windows/enclosure/enclosure_state.h"
#include "windows/properties/property_window_frame.h"

namespace propertytest {

using shelltest::ClickAt;
using shelltest::Front;
using shelltest::FrontIs;
using shelltest::MessageShown;

// What the window in front shows in the object `name`; its list rows; a click on a button.
inline std::string Shown(const char* name) {
  UI_WINDOW_OBJECT* front = Front();
  UI_WINDOW_OBJECT* object = front ? front->Find(name) : nullptr;
  return object ? object->Text() : "(no " + std::string(name) + ")";
}
inline std::vector<std::string> Rows(const char* list) { return ListRowTexts(Front(), list); }
inline void Press(const char* name) {
  UI_WINDOW_OBJECT* front = Front();
  ClickAt(front ? front->Find(name) : nullptr);
}

class PropertyMachineTest : public shelltest::ShellTest {
protected:
  void SetUp() override {
    ShellTest::SetUp();
    ResetEngineStateForTest();
    ResetAdapterPanelState();
    ResetMainWindowState();
    ResetEnclosureState();
    SetLogDirectory(scratch.path());
    win32::SetRuntimeDirectoryForTest(scratch.Subdirectory("run"));
    Sessions().AllAccessPasswordAccepted = true;
    std::string error;
    ASSERT_TRUE(adapter::Machine::Create(scratch.Subdirectory("machine"), adapter::DefaultMachineDescription(), &error))
        << error;
    EmbeddedMachineOptions options;
    options.maximumRequestWaitMs = 20000;
    machine = StartEmbeddedMachine(scratch.PathOf("machine"), &error, options);
    ASSERT_TRUE(machine) << error;
  }
  void TearDown() override {
    if (main) {
      if (Dispatcher().LoggedIn) Run(REQ_LOGOUT, nullptr);
      windows->Remove(main);
      delete main;
      main = nullptr;
    }
    ResetEnclosureState();
    ResetMainWindowState();
    ResetAdapterPanelState();
    ResetEngineStateForTest();
    machine.reset();
    win32::SetRuntimeDirectoryForTest("");
    SetLogDirectory("");
    ShellTest::TearDown();
  }

  // The main window built, logged in (view-only when asked) and its server opened.
  void Open(bool viewOnly = false) {
    ServerList servers{MakeServerRecord("Local_Serv", 0, "LOCAL")};
    main = new MainWindow("RAIDSCRN.DAT~MAIN_RAID_WINDOW", servers, "Local_Serv", nullptr, true,
                          [this] { return static_cast<int64_t>(now / 1000); },
                          [this](CommandWord cmd, int32_t p1, int32_t p2, int32_t p3, uint32_t* length, void* data) {
                            sent.push_back({cmd.opcode(), p1, p2});
                            if (failing != 0 && cmd.opcode() == failing) return CMD_FAILED;
                            return SendAdapterCommand(cmd, p1, p2, p3, length, data);
                          });
    windows->Attach(main);
    if (viewOnly) Dispatcher().ViewOnlyMode = 1;
    ASSERT_EQ(Run(REQ_LOGIN, nullptr), 0);
    main->ConnectServer("Local_Serv");
    events->Subtract(main->Poll());
    ws->PaintAll();
  }
  AdapterWindow* Panel() { return main->Panel(); }

  // Saved on the adapter as the configuration windows and the main window would: a RAID 5 over
  // channel 0 targets 0-2 (stripe code 8, write back) and, with `raid1`, a RAID 1 over channel
  // 1 targets 0-1; then the full re-read that follows a write.
  void SaveLogicalDrives(bool raid1 = true) {
    ConfigImage& display = Panel()->DisplayImage();
    auto define = [&](int ld, uint8_t level, int channel, int members) {
      LogicalDriveEntry& drive = display.logicalDrives[static_cast<size_t>(ld)];
      drive = LogicalDriveEntry{};
      drive.raidLevel = level;
      drive.stripeCode = 8;
      drive.writePolicy = 1;
      drive.columns = static_cast<uint8_t>(members);
      drive.state = LD_OPTIMAL;
      for (int c = 0; c < members; ++c) {
        DeviceEntry& device = display.devices[static_cast<size_t>(DeviceIndex(channel, c))];
        drive.spans[static_cast<size_t>(c)].spanLevels = 1;
        drive.spans[static_cast<size_t>(c)].drives[0] = {static_cast<uint8_t>(channel), static_cast<uint8_t>(c), 0,
                                                         device.size};
        device.state = DEV_ONLINE;
      }
    };
    define(0, kRaid5, 0, 3);
    display.logicalDriveCount = 1;
    if (raid1) {
      define(1, kRaid1, 1, 2);
      display.logicalDriveCount = 2;
    }
    Panel()->CommitArrays(COMMIT_ALL);
    ASSERT_EQ(SendConfigurationRequest(Panel(), REQ_WRITE_CONFIG, StoreWriteConfigStatus), 0);
    Panel()->Reread(REREAD_FULL);
    ASSERT_EQ(Panel()->AdapterImage().logicalDriveCount, display.logicalDriveCount);
  }

  int Run(int32_t code, void* data, int32_t arg = 0, RequestCallback callback = StoreRequestStatus) {
    RequestBlock block;
    block.data = data;
    block.status = REQUEST_PENDING;
    return RunRequestSync(&block, code, main->Queue(), arg, callback);
  }
  // What the main loop does on its timer while a modal window holds the loop: the waiting
  // notifications taken (dropped here), so that the next dispatcher pass polls again; then one
  // pass, whose poll sees what the machine changed.
  void Poll() {
    PendingEvent record;
    while (main->Poll()->pending() && main->Poll()->pending()->Pop(&record) != 0) {
    }
    Dispatcher().PollGuard = 0;
    main->Queue()->RunRequests();
  }
  // One command of the machine's control interface ("fail 0 2", "fan 1 6 0 1").
  void Control(const std::vector<std::string>& words) {
    std::string reply;
    adapter::MachineControl control(machine->Hardware());
    ASSERT_TRUE(control.Run(words, &reply)) << reply;
  }

  std::string Log() const { return shelltest::ReadFile(scratch.PathOf("RAID.LOG")); }

  struct Sent {
    uint8_t opcode;
    int32_t p1, p2;
  };
  // Whether the request queue sent `opcode` since `sent` was last emptied.
  bool WasSent(uint8_t opcode) const {
    for (const Sent& s : sent)
      if (s.opcode == opcode) return true;
    return false;
  }

  testing_support::ScratchDirectory scratch{"arraymgr-properties"};
  std::vector<Sent> sent;  // every command the main window's request queue sent
  uint8_t failing = 0;     // an opcode the queue's commands fail with CMD_FAILED (0: none)
  std::unique_ptr<EmbeddedMachine> machine;
  MainWindow* main = nullptr;
};

}  // namespace propertytest
