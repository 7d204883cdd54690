// The adapter panel on the headless display, in front of a scripted adapter: the panel's host
// is a plain kit window standing for the main window, its request queue sends every command
// to a ScriptedAdapter (scripted_adapter.h). RAID.LOG goes to a scratch directory.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/config/adapter_config_block.h"
#include "engine/engine_state.h"
#include "engine/events/adapter_info.h"
#include "engine/logs/log_file.h"
#include "engine/requests/dispatcher_state.h"
#include "engine/requests/request_queue.h"
#include "platform/base/byte_order.h"
#include "platform/kit/controls.h"
#include "platform/kit/display.h"
#include "platform/kit/event_manager.h"
#include "platform/kit/window_manager.h"
#include "platform/win32/window_system.h"
#include "protocol/opcodes.h"
#include "shell/adapter_panel/adapter_panel_state.h"
#include "shell/adapter_panel/adapter_window.h"
#include "shell/adapter_panel/channel_lists.h"
#include "shell/dialogs/message_table.h"
#include "shell/event_codes.h"
#include "tests/shell/adapter_panel/scripted_adapter.h"
#include "tests/support/scratch_directory.h"

namespace paneltest {

// What the panel asked of the main window.
class RecordingHost : public AdapterPanelHost {
public:
  // Thrown by Shutdown, which may not return, so that a test can catch the call and go on.
  struct ShutdownCalled {};

  // Both pointers are borrowed, so the window and the queue must outlive the host's use of them.
  RecordingHost(UIW_WINDOW* window, RequestQueue* queue) : window_(window), queue_(queue) {}

  UIW_WINDOW* Window() override { return window_; }
  RequestQueue* Queue() override { return queue_; }
  int32_t CurrentServer() override { return 0; }
  int32_t FirstChannelShown() override { return firstChannel; }
  void PanelOpened(AdapterWindow* panel) override { opened = panel; }
  void SetRebuildRate(int32_t rate) override { rebuildRate = rate; }
  void SetConfigurationModified() override { configurationModified = true; }
  // Records the two rows and then picks the reply. A message with a cancel code of 0 gets EV_OK
  // and uses up no scripted answer; others take the first of answers, or EV_OK once none are left.
  int ShowMessageRows(int firstRow, int secondRow, int cancelCode) override {
    messages.push_back({firstRow, secondRow});
    // The hook runs before the reply is chosen, so it can still add an answer for this very
    // message or change the adapter's state while the message is up.
    if (onMessage) onMessage(firstRow);
    if (cancelCode == 0) return EV_OK;
    if (answers.empty()) return EV_OK;
    int answer = answers.front();
    answers.erase(answers.begin());
    return answer;
  }
  // A null title is stored as an empty string, because a std::string cannot be made from null.
  // waitOpen returns to 0 only if every opened window was closed.
  void OpenWaitWindow(const char* title) override { waitTitles.push_back(title ? title : ""); ++waitOpen; }
  void CloseWaitWindow() override { --waitOpen; }
  void ShowWaitStep(const char* text) override { steps.push_back(text); }
  void BeginFullRead() override { ++fullReads; }
  void EndFullRead() override {}
  void DestroyPromptHelp() override {}
  void CreatePromptHelp() override {}
  HWND PromptHelpWindow() override { return promptHelp; }
  void SetHintShown() override { hintShown = true; }
  bool ObjectIdentificationOn() override { return identification; }
  void UpdateChannelIcons(int channel) override { channelIconCalls.push_back(channel); }
  // Adds a real list and header, named by channel, since List() and the configuration of rows find
  // them by these string IDs and not by pointer.
  void PlaceChannelView(int channel, int left) override {
    std::string c = std::to_string(channel);
    auto* list = new UIW_VT_LIST(left, 82, 200, 79, nullptr, 0, WOF_MINICELL);
    list->stringID = "CHANNELVT_" + c;
    auto* header = new UIW_BUTTON(left, 71, 200, "", 0, WOF_MINICELL, nullptr, EV_CHANNEL_BUTTON + channel);
    header->stringID = "CHANNEL_" + c;
    window_->Add(list);
    window_->Add(header);
    placed.push_back({channel, left});
  }
  bool WorkPending() override { return workPending; }
  RequestCallback ReconstructionQueried() override { return &RecordReconstructionQuery; }
  [[noreturn]] void Shutdown() override { throw ShutdownCalled{}; }

  // Being static, it has no host object to write to and leaves its results in static members. It
  // also frees the request block, so the block must not be used after the callback.
  static int RecordReconstructionQuery(int32_t status, int32_t, RequestBlock* block) {
    ++reconstructionQueries;
    lastQueryStatus = status;
    FreeRequestBlock(block);
    return 0;
  }
  // Shared by all tests in the process, so SetUp sets it back to 0.
  static inline int reconstructionQueries = 0;
  static inline int32_t lastQueryStatus = 0;

  std::vector<std::pair<int, int>> messages;
  // Replies for messages that can be cancelled, used from front to back.
  std::vector<int> answers;
  std::function<void(int)> onMessage;
  std::vector<std::string> waitTitles;
  int waitOpen = 0;
  std::vector<std::string> steps;
  int fullReads = 0;
  std::vector<int> channelIconCalls;
  std::vector<std::pair<int, int>> placed;
  AdapterWindow* opened = nullptr;
  int32_t rebuildRate = -1;
  int32_t firstChannel = 0;
  bool configurationModified = false;
  bool workPending = false;
  bool identification = false;
  bool hintShown = false;
  HWND promptHelp = nullptr;

private:
  UIW_WINDOW* window_;
  RequestQueue* queue_;
};

class PanelTest : public ::testing::Test {
protected:
  void SetUp() override {
    win32::WindowSystemOptions options;
    // The clock reads the fixture's now on each call, so a test moves time forward by changing
    // that member.
    options.clock = [this] { return now; };
    ws = std::make_unique<win32::WindowSystem>(win32::CreateHeadlessDisplay(), options);
    display = std::make_unique<WindowsDisplay>();
    events = std::make_unique<EventManager>(display.get(), 200);
    windows = std::make_unique<WindowManager>(display.get(), events.get());
    // Engine and panel state are global, so they are cleared here as well as in TearDown, and a
    // test never starts from what another left behind.
    ResetEngineStateForTest();
    ResetAdapterPanelState();
    SetLogDirectory(scratch.path());
    // Set after the reset above so that the reset cannot undo it.
    Dispatcher().LoggedIn = true;
    RecordingHost::reconstructionQueries = 0;
    main = new UIW_WINDOW(0, 0, 120, 30);
    main->stringID = "MAIN_RAID_WINDOW";
    rebuildButton = new UIW_BUTTON(10, 1, 10, "", 0, 0, nullptr, 20050, "rebuildrt");
    rebuildButton->stringID = "REBUILD_RATE";
    main->Add(rebuildButton);
    windows->Attach(main);
    // Every command the panel queues goes through this sender to the scripted adapter.
    queue = std::make_unique<RequestQueue>(adapter.Sender());
    host = std::make_unique<RecordingHost>(main, queue.get());
  }
  void TearDown() override {
    // The panel goes first because it works through the host, the queue and the windows. The
    // window manager follows and takes main with it; events, display and window system then go in
    // the reverse order of their creation.
    panel.reset();
    windows.reset();
    events.reset();
    display.reset();
    ws.reset();
    queue.reset();
    host.reset();
    SetLogDirectory("");
    ResetAdapterPanelState();
    ResetEngineStateForTest();
  }

  // What the main window does to open a server: the channel views for the channel count the
  // adapter reports, the scan, the icons.
  void Open(int adapters = 1) {
    // Limits the scripted count to the range 1 to 3, so 0 opens as one channel and 5 as three. It
    // is set before the panel is made, ready for the views built from it.
    Dispatcher().ChannelCount = static_cast<int8_t>(std::clamp<int>(adapter.channels, 1, 3));
    panel = std::make_unique<AdapterWindow>(host.get());
    // The views must exist before the scan, which needs lists to put its rows in.
    panel->BuildChannelViews();
    panel->Scan(adapters);
    ShowLogicalDriveIcons(panel.get(), 0);
  }

  // Null if the window has no such list or the object found is of another type.
  UIW_VT_LIST* List(int channel) {
    return dynamic_cast<UIW_VT_LIST*>(main->Find(("CHANNELVT_" + std::to_string(channel)).c_str()));
  }
  UIW_BUTTON* Row(int channel, int row) {
    UIW_VT_LIST* list = List(channel);
    return list ? dynamic_cast<UIW_BUTTON*>(list->Item(static_cast<size_t>(row))) : nullptr;
  }
  // The text of a row, or "(no row)".
  std::string RowText(int channel, int row) {
    UIW_BUTTON* button = Row(channel, row);
    return button ? button->Text() : "(no row)";
  }
  std::string RowBitmap(int channel, int row) {
    UIW_BUTTON* button = Row(channel, row);
    return button ? button->bitmapName : "(no row)";
  }
  // Reads the file anew on each call, and gives an empty string if nothing has been logged yet.
  std::string Log() const {
    std::ifstream in(scratch.PathOf("RAID.LOG"));
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // The search resumes one character after each hit, so overlapping matches count: "aa" occurs
  // twice in "aaa".
  static int Occurrences(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }

  testing_support::ScratchDirectory scratch{"arraymgr-panel"};
  uint64_t now = 1000;
  std::unique_ptr<win32::WindowSystem> ws;
  std::unique_ptr<WindowsDisplay> display;
  std::unique_ptr<EventManager> events;
  std::unique_ptr<WindowManager> windows;
  // Declared before the queue, whose sender leads to it, so it is destroyed after the queue.
  ScriptedAdapter adapter;
  std::unique_ptr<RequestQueue> queue;
  std::unique_ptr<RecordingHost> host;
  UIW_WINDOW* main = nullptr;  // owned by the window manager
  UIW_BUTTON* rebuildButton = nullptr;
  std::unique_ptr<AdapterWindow> panel;
};

}  // namespace paneltest
