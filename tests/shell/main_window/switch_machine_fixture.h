// The main window over the embedded machine of a scratch directory: the requests travel the
// engine, the port and arraydrv to the simulated adapter. The default machine holds ready
// disks on channels 0 (targets 0-3) and 1 (0-2), enclosure processors at (0,6), (1,6), (2,5), a
// tape at (2,2) and a CD-ROM at (2,4). Helpers click rows, read the native pop-up that opens
// (as a list of rows, "~" marking a greyed one, "[...]" a submenu) and pump the kit's queue.
#pragma once

#include "engine/engine_state.h"
#include "engine/requests/completion_callbacks.h"
#include "engine/requests/event_loop/run_request_sync.h"
#include "engine/sessions/session_state.h"
#include "machine/embedded_machine.h"
#include "platform/adapter/control.h"
#include "platform/adapter/machine.h"
#include "shell/adapter_panel/configuration_request.h"
#include "shell/commands/command_routes.h"
#include "shell/event_codes.h"
#include "shell/graphics/logical_drive_button.h"
#include "shell/main_window/screen_lock.h"
#include "tests/shell/main_window/main_window_fixture.h"

namespace shelltest {

struct RoutedCall {
  EVENT_TYPE code;
  RAW_CODE raw;
  int32_t modifiers;
};
inline std::vector<RoutedCall>& RoutedCalls() {
  static std::vector<RoutedCall> calls;
  return calls;
}
inline EVENT_TYPE RecordRoute(MainWindow&, const UI_EVENT& event) {
  RoutedCalls().push_back({event.type, event.rawCode, event.modifiers});
  return event.type;
}

class SwitchMachineTest : public MainWindowTest {
protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    RoutedCalls().clear();
    ResetScreenLockState();
    win32::SetRuntimeDirectoryForTest(scratch.Subdirectory("run"));
    Sessions().AllAccessPasswordAccepted = true;
    std::string error;
    ASSERT_TRUE(adapter::Machine::Create(scratch.Subdirectory("machine"), adapter::DefaultMachineDescription(), &error))
        << error;
    EmbeddedMachineOptions options;
    options.maximumRequestWaitMs = 20000;
    machine = StartEmbeddedMachine(scratch.PathOf("machine"), &error, options);
    ASSERT_TRUE(machine) << error;
    RequestQueue login;
    RequestBlock block;
    block.status = REQUEST_PENDING;
    ASSERT_EQ(RunRequestSync(&block, REQ_LOGIN, &login, 0, StoreRequestStatus), 0);
  }
  void TearDown() override {
    ws->SetModalHook(nullptr);
    if (main) {
      windows->Remove(main);
      delete main;
      main = nullptr;
    }
    ResetScreenLockState();
    ResetEngineStateForTest();
    machine.reset();
    win32::SetRuntimeDirectoryForTest("");
    MainWindowTest::TearDown();
  }

  // The main window on the machine, every family's handler recorded.
  void OpenOnMachine() {
    ServerList servers{MakeServerRecord("Local_Serv", 0, "LOCAL")};
    main = new MainWindow("RAIDSCRN.DAT~MAIN_RAID_WINDOW", servers, "Local_Serv", nullptr, true,
                          [this] { return static_cast<int64_t>(now / 1000); });
    windows->Attach(main);
    main->ConnectServer("Local_Serv");
    events->Subtract(main->Poll());
    main->CreatePromptHelp();
    main->SetAccessMode(1);
    for (CommandHandler* route : {&main->routes.configuration, &main->routes.driveOperation, &main->routes.enclosure,
                                  &main->routes.smallDialog, &main->routes.toggle})
      *route = RecordRoute;
    ws->PaintAll();
  }
  // A RAID 5 over channel 0 targets 0-2 (with a hot spare at (0,3)), written and read back.
  void WriteRaid5(bool spare) {
    AdapterWindow* panel = Panel();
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
    if (spare) display.devices[3].state = DEV_HOTSPARE;
    display.logicalDriveCount = 1;
    panel->CommitArrays(COMMIT_ALL);
    ASSERT_EQ(SendConfigurationRequest(panel, REQ_WRITE_CONFIG, StoreWriteConfigStatus), 0);
    panel->Reread(REREAD_FULL);
    ShowLogicalDriveIcons(panel, 0);
  }
  void FailDisk(int channel, int target) {
    std::string error;
    adapter::MachineControl control(machine->Hardware());
    ASSERT_TRUE(control.FailDisk(0, channel, target, &error)) << error;
    Panel()->Reread(REREAD_NOTIFIED);
  }

  // Hands the kit's events on until none waits (native messages included).
  // A row's kit value (EV_ITEM_CLICKED) becomes its device menu request, as the drive row of
  // the channel lists asks for it.
  void Pump() {
    UI_EVENT event;
    for (int n = 0; n < 10000 && events->Get(event, Q_NO_BLOCK) == 0; ++n) {
      if (event.type == EV_ITEM_CLICKED && RowRequest(event)) continue;
      windows->Event(event);
    }
  }
  bool RowRequest(const UI_EVENT& clicked) {
    auto* row = static_cast<UI_WINDOW_OBJECT*>(clicked.data);
    for (int c = 0; c < 3 && row != nullptr; ++c) {
      auto* list = dynamic_cast<UIW_VT_LIST*>(Object("CHANNELVT_" + std::to_string(c)));
      const int index = list != nullptr ? list->ItemIndex(row) : -1;
      if (index < 0) continue;
      events->Put(UI_EVENT(EV_DEVICE_MENU, c, index, list));
      return true;
    }
    return false;
  }
  static std::string Describe(HMENU menu) {
    std::string out;
    const int n = GetMenuItemCount(menu);
    for (int i = 0; i < n; ++i) {
      // A submenu's state carries its item count in the high byte.
      HMENU sub = GetSubMenu(menu, i);
      const UINT state = GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION) & (sub ? 0xFFu : 0xFFFFu);
      if (state & MF_SEPARATOR) {
        out += i ? "|-" : "-";
        continue;
      }
      char text[64] = {};
      GetMenuStringA(menu, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
      if (i) out += "|";
      if (state & MF_GRAYED) out += "~";
      out += text;
      if (sub) out += "[" + Describe(sub) + "]";
    }
    return out;
  }
  // The pop-up that a click on row `target` of channel `channel` opens, described, then
  // dismissed with `keys` (Escape when none); "(none)" when no menu opened.
  std::string MenuOfRow(int channel, int target, std::vector<UINT> keys = {VK_ESCAPE}) {
    std::string seen = "(none)";
    ws->SetModalHook([&](HWND) {
      ws->SetModalHook(nullptr);
      seen = main->popupMenu ? Describe(main->popupMenu) : "(no handle)";
      for (UINT k : keys) ws->InjectKey(k);
    });
    now += 1000;  // no double click with the click before
    if (UIW_BUTTON* row = Row(channel, target)) ClickAt(row);
    else main->Event(UI_EVENT(EV_DEVICE_MENU, channel, target, Object("CHANNELVT_" + std::to_string(channel))));
    Pump();
    ws->SetModalHook(nullptr);
    return seen;
  }
  std::string MenuOfEvent(const UI_EVENT& event, std::vector<UINT> keys = {VK_ESCAPE}) {
    std::string seen = "(none)";
    ws->SetModalHook([&](HWND) {
      ws->SetModalHook(nullptr);
      seen = main->popupMenu ? Describe(main->popupMenu) : "(no handle)";
      for (UINT k : keys) ws->InjectKey(k);
    });
    main->Event(event);
    Pump();
    ws->SetModalHook(nullptr);
    return seen;
  }
  UI_WINDOW_OBJECT* Object(const std::string& name) { return main->Find(name.c_str()); }

  std::unique_ptr<EmbeddedMachine> machine;
};

}  // namespace shelltest
