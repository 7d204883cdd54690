// The main window on the headless display at 1024x768, over the compiled screen file and a
// scripted adapter: the window is built and its server opened as start-up does it, with a
// scripted user for the windows that wait for one.
#pragma once

#include "engine/engine_state.h"
#include "engine/logs/log_file.h"
#include "shell/adapter_panel/adapter_panel_state.h"
#include "shell/adapter_panel/adapter_window.h"
#include "shell/main_window/main_window.h"
#include "shell/main_window/main_window_state.h"
#include "shell/servers/server_combo_box.h"
#include "tests/shell/adapter_panel/panel_fixture.h"
#include "tests/shell/shell_fixture.h"

namespace shelltest {

class MainWindowTest : public ShellTest {
protected:
  void SetUp() override {
    ShellTest::SetUp();
    ResetEngineStateForTest();
    ResetAdapterPanelState();
    ResetMainWindowState();
    SetLogDirectory(scratch.path());
    Dispatcher().LoggedIn = true;
  }
  void TearDown() override {
    if (main) {
      windows->Remove(main);
      delete main;
      main = nullptr;
    }
    SetLogDirectory("");
    ResetMainWindowState();
    ResetAdapterPanelState();
    ResetEngineStateForTest();
    ShellTest::TearDown();
  }

  // The main window built and its server opened, as start-up does.
  void Open() {
    ServerList servers{MakeServerRecord("Local_Serv", 0, "LOCAL")};
    main = new MainWindow("RAIDSCRN.DAT~MAIN_RAID_WINDOW", servers, "Local_Serv", nullptr, true,
                          [this] { return static_cast<int64_t>(now / 1000); }, adapter.Sender());
    windows->Attach(main);
    main->ConnectServer("Local_Serv");
    events->Subtract(main->Poll());
    main->CreatePromptHelp();
    ws->PaintAll();
  }
  AdapterWindow* Panel() { return main->Panel(); }
  template <class T = UI_WINDOW_OBJECT>
  T* Object(const char* name) {
    return dynamic_cast<T*>(main->Find(name));
  }
  UIW_BUTTON* Row(int channel, int row) {
    auto* list = Object<UIW_VT_LIST>(("CHANNELVT_" + std::to_string(channel)).c_str());
    return list ? dynamic_cast<UIW_BUTTON*>(list->Item(static_cast<size_t>(row))) : nullptr;
  }
  std::string RowText(int channel, int row) {
    UIW_BUTTON* b = Row(channel, row);
    return b ? b->Text() : "(no row)";
  }
  // The screen rectangle of an object's native window.
  static RECT ScreenRect(UI_WINDOW_OBJECT* object) {
    RECT r{0, 0, 0, 0};
    if (object && object->hwnd) GetWindowRect(object->hwnd, &r);
    return r;
  }
  std::string Log() const { return ReadFile(scratch.PathOf("RAID.LOG")); }
  // What waits in the kit's queue, in order, taken out without reading native messages.
  std::vector<UI_EVENT> Queued() {
    std::vector<UI_EVENT> all;
    UI_EVENT e;
    while (events->Get(e, Q_NO_POLL) == 0) all.push_back(e);
    return all;
  }

  testing_support::ScratchDirectory scratch{"arraymgr-main"};
  paneltest::ScriptedAdapter adapter;
  MainWindow* main = nullptr;
};

}  // namespace shelltest
