// arraymgr's entry run headless in a scratch folder: the program folder with the compiled
// screen file (and SERVER.DES when the test writes one), a machine directory of its own, the
// named objects, registry and password file in the scratch folder, and one stepped clock for
// the window system's timers, the tick count and the poll device. A scripted user answers the
// windows; message boxes are answered by the test and written to standard error, so that runs
// in child processes can be judged by what they printed.
#pragma once

#include <set>

#include "engine/engine_state.h"
#include "engine/logs/log_file.h"
#include "engine/requests/dispatcher_state.h"
#include "engine/sessions/session_state.h"
#include "engine/transport/execute_command.h"
#include "platform/win32/registry.h"
#include "shell/main_window/main_window.h"
#include "shell/startup/win_main.h"
#include "tests/shell/shell_fixture.h"

namespace shelltest {

class StartupTest : public ::testing::Test {
protected:
  void SetUp() override {
    programFolder = scratch / "app";
    machineFolder = scratch / "machine";
    systemFolder = scratch / "system";
    std::filesystem::create_directories(programFolder);
    std::filesystem::copy_file(ARRAYMGR_SCREEN_FILE, programFolder + "/RAIDSCRN.DAT");
    win32::SetRuntimeDirectoryForTest(scratch / "run");
    win32::SetSystemDirectoryForTest(systemFolder);
    win32::SetRegistryDirectory(scratch / "registry");
    win32::SetTickCountSource([this] { return static_cast<DWORD>(now); });
    setenv("ARRAYMGR_MACHINE", machineFolder.c_str(), 1);
    ResetEngine();
  }
  void TearDown() override {
    ResetEngine();
    unsetenv("ARRAYMGR_MACHINE");
    win32::SetTickCountSource(nullptr);
    win32::SetRegistryDirectory("");
    win32::SetSystemDirectoryForTest("");
    win32::SetRuntimeDirectoryForTest("");
  }
  static void ResetEngine() { ResetEngineStateForTest(); }

  void WriteServers(const std::string& text) { WriteFile(programFolder + "/SERVER.DES", text); }
  // The password file, written by the script `make password` runs, fed on its standard input.
  int SetPassword(const std::string& password) {
    std::string command = "printf '%s\\n%s\\n' '" + password + "' '" + password + "' | bash " ARRAYMGR_SOURCE_DIR
                          "/scripts/set-password '" + systemFolder + "' 2>/dev/null";
    return std::system(command.c_str());
  }
  std::string Log() const { return ReadFile(programFolder + "/RAID.LOG"); }

  // One run of the program on a headless window system of its own; the exit code of WinMain.
  int Run(const std::string& commandLine = "") {
    win32::WindowSystemOptions options;
    options.clock = [this] { return now; };
    win32::WindowSystem ws(win32::CreateHeadlessDisplay(), options);
    win32::SetMessageBoxPresenter([this](HWND, const char* text, const char* caption, UINT) {
      std::string box = std::string(caption ? caption : "") + ": " + (text ? text : "");
      if (auto* wait = reinterpret_cast<UI_WINDOW_OBJECT*>(Shell().CurrentWaitWindow)) box += " [over " + wait->stringID + "]";
      boxes.push_back(box);
      std::fprintf(stderr, "box %s\n", box.c_str());
      return boxAnswer;
    });
    StartupOptions startup;
    startup.programPath = programFolder + "/arraymgr";
    startup.messageSource = [this] {
      return std::make_unique<ScriptedSource>(&user, [this](const MSG* m) { Saw(m); });
    };
    startup.seconds = [this] { return static_cast<int64_t>(now / 1000); };
    std::string line = commandLine;
    static char instance;
    int code = WinMain(reinterpret_cast<HINSTANCE>(&instance), nullptr, line.data(), SW_SHOWNORMAL, startup);
    win32::SetMessageBoxPresenter(nullptr);
    return code;
  }
  // What the loop took: the main window's timer ticks.
  void Saw(const MSG* message) {
    MainWindow* main = Shell().MainWindowInstance;
    if (message && message->message == WM_TIMER && main && message->hwnd == main->hwnd &&
        message->wParam == MAIN_TIMER_ID)
      ++mainTimerTicks;
  }

  // ---- Steps of the scripted user ----
  // In the selection window: the first server chosen from the drop-down, the password typed,
  // the access mode clicked, OK.
  void LogInThroughTheSelection(const std::string& password, const char* access = "ACCESS_ALL_ACCESS") {
    user.Then("the server selection", [] { return FrontIs("SERVER_SELECTION_1"); }, [this] {
      UI_WINDOW_OBJECT* window = Front();
      selectionPrompt = window->Find("RAID_PRM_1")->Text();
      auto* combo = Child<UIW_COMBO_BOX>(window, "SERVER_LIST");
      for (size_t i = 0; combo && i < combo->list.ItemCount(); ++i) {
        auto* item = dynamic_cast<UIW_BUTTON*>(combo->list.Item(i));
        serverItems.push_back(item->text + (item->Image().pixels.empty() ? "" : "+picture"));
      }
      // The drop-down is the window system's menu: the first item is taken with the keys.
      win32::WindowSystem::Current()->SetModalHook([](HWND) {
        win32::WindowSystem::Current()->SetModalHook(nullptr);
        win32::WindowSystem::Current()->InjectKey(VK_DOWN);
        win32::WindowSystem::Current()->InjectKey(VK_RETURN);
      });
      ClickAt(combo);
    });
    // Keys go where the focus is when they arrive: each click is taken before the next input.
    user.Then("a server chosen", [] { return FrontIs("SERVER_SELECTION_1") && *Front()->Find("SERVER_LIST")->Text(); },
              [] { ClickAt(Front()->Find("STR_PASSWD")); });
    user.Then("the password field", [] { return GetFocus() && GetFocus() == Front()->Find("STR_PASSWD")->hwnd; },
              [password] { TypeText(password); });
    user.Then("the password typed", [password] {
      return Child<UIW_STRING>(Front(), "STR_PASSWD")->text.size() == password.size(); },
              [this, access] {
                typedShown = Child<UIW_STRING>(Front(), "STR_PASSWD")->Shown();
                ClickAt(Front()->Find(access));
              });
    user.Then("the access chosen", [access] { return Front()->Find(access)->woStatus & WOS_SELECTED; },
              [] { ClickAt(Front()->Find("OK_BUTTON")); });
  }
  // The main window up and ticking: `look` sees it, then its close box is used and the end of
  // the session confirmed.
  void WhenTheMainWindowRuns(std::function<void(MainWindow*)> look) {
    user.Then("the main window", [this] { return FrontIs("MAIN_RAID_WINDOW") && mainTimerTicks > 0; },
              [look] { look(Shell().MainWindowInstance); });
  }
  void CloseTheMainWindow(const char* answer = "~OK") {
    user.Then("the main window to close", [] { return FrontIs("MAIN_RAID_WINDOW"); },
              [] { PostMessageA(Front()->hwnd, WM_SYSCOMMAND, SC_CLOSE, 0); });
    user.Then("the end of the session", [] { return MessageShown("This will end this session !"); },
              [answer] { ClickAt(ButtonWithText(Front(), answer)); });
  }
  void PressOkOn(const std::string& text) {
    user.Then(text, [text] { return MessageShown(text); }, [text] {
      std::fprintf(stderr, "note pressed OK on %s\n", text.c_str());
      ClickAt(ButtonWithText(Front(), "~OK"));
    });
  }

  ScratchDirectory scratch;
  std::string programFolder, machineFolder, systemFolder;
  uint64_t now = 1000;
  ScriptedUser user{&now};
  std::vector<std::string> boxes;
  int boxAnswer = IDOK;
  int mainTimerTicks = 0;
  std::string selectionPrompt;
  std::vector<std::string> serverItems;
  std::string typedShown;
};

}  // namespace shelltest
