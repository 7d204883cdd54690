#include "shell/main_window/main_window.h"

#include <cstring>

#include "engine/logs/log_state.h"
#include "engine/requests/completion_callbacks.h"
#include "engine/requests/dispatcher_state.h"
#include "engine/requests/event_loop/run_request_sync.h"
#include "platform/kit/event_manager.h"
#include "platform/kit/window_manager.h"
#include "shell/adapter_panel/adapter_window.h"
#include "shell/dialogs/about_window.h"
#include "shell/dialogs/dialog_layer.h"
#include "shell/dialogs/wait_window.h"
#include "shell/event_codes.h"
#include "shell/servers/server_combo_box.h"
#include "shell/shell_state.h"

MainWindow::MainWindow(const char* screenName, ServerList servers, const char*, void* remoteLine,
                       bool switchingAllowed, PollDevice::SecondsClock clock)
    : UIW_WINDOW(screenName), serverSwitchingAllowed(switchingAllowed ? 1 : 0) {
  Shell().MainWindowInstance = this;
  // The ordinary end takes the main window off the screen; only its creator deletes it.
  woAdvancedFlags |= WOAF_NO_DESTROY;
  SetText((std::string(Text()) + " " + ProgramVersion()).c_str());
  woStatus |= WOS_OWNERDRAW;
  remoteLine_ = remoteLine;
  Shell().ActiveModemLine = remoteLine;
  if (WindowManager* windows = WindowManager::Current()) windows->Center(this);

  requestQueue_ = std::make_unique<RequestQueue>();
  pollDevice_ = std::make_unique<PollDevice>(requestQueue_.get(), this, std::move(clock));
  if (!remoteLine_)
    if (EventManager* events = EventManager::Current()) events->Add(pollDevice_.get());

  servers_ = std::move(servers);
  std::strncpy(modemStatusBitmap, remoteLine_ ? "modemon" : "modemoff", sizeof modemStatusBitmap - 1);
  StyleHelpPrompts(this);

  serverCombo_ = new ServerComboBox(this, switchingAllowed);
  Add(serverCombo_);
}

MainWindow::~MainWindow() {
  if (serverCombo_) {
    Subtract(serverCombo_);
    delete serverCombo_;
    serverCombo_ = nullptr;
  }
  pollDevice_.reset();
  requestQueue_.reset();
  if (hwnd) KillTimer(hwnd, MAIN_TIMER_ID);
  if (promptHelp_ && IsWindow(promptHelp_)) DestroyWindow(promptHelp_);
  promptHelp_ = nullptr;
  if (Shell().MainWindowInstance == this) Shell().MainWindowInstance = nullptr;
}

EVENT_TYPE MainWindow::Event(const UI_EVENT& event) {
  if (event.type == E_MSWINDOWS && event.message.message == WM_TIMER && event.message.hwnd == hwnd && hwnd) {
    if (Logs().LogChangedState == 1) {
      LoadScreenBitmap(Find("VIEW_LOG"), "lens_x", true);
      Logs().LogChangedState = 2;
    }
    if (requestQueue_) requestQueue_->RunRequests();
  }
  if (event.type == EV_SWITCH_SERVER) {
    std::unique_ptr<char[]> name(static_cast<char*>(event.data));
    SwitchServer(name ? name.get() : "");
    return EV_SWITCH_SERVER;
  }
  return UIW_WINDOW::Event(event);
}

void MainWindow::RemoveServerViews() {
  if (!serverCombo_) return;
  serverCombo_->RemoveAdapterWindow();
  Subtract(serverCombo_);
}

void MainWindow::SwitchServer(const char* serverName) {
  pendingRequest = 1;
  EventManager* events = EventManager::Current();
  bool local = !Shell().ActiveModemLine;
  if (local) {
    if (hwnd) KillTimer(hwnd, MAIN_TIMER_ID);
    if (events) events->Add(pollDevice_.get());
  }
  if (promptHelp_ && IsWindow(promptHelp_)) DestroyWindow(promptHelp_);
  promptHelp_ = nullptr;
  WindowManager* windows = WindowManager::Current();
  auto* wait = new WaitWindow("RAIDSCRN.DAT~START_WINDOW1");
  Shell().CurrentWaitWindow = wait;
  if (windows) windows->Attach(wait);

  RemoveServerViews();
  delete serverCombo_;
  serverCombo_ = new ServerComboBox(this, serverSwitchingAllowed != 0);
  Add(serverCombo_);
  ConnectServer(serverName);

  pendingRequest = 0;
  configurationModified = 0;
  rebuildRate = 1;
  if (windows) windows->Remove(wait);
  delete wait;
  if (local) {
    if (events) events->Subtract(pollDevice_.get());
    if (hwnd) SetTimer(hwnd, MAIN_TIMER_ID, MAIN_TIMER_PERIOD_MS, nullptr);
  }
  CreatePromptHelp();
  SetAccessMode(Dispatcher().ViewOnlyMode == 1 ? 0 : 1);
  if (events) events->SetDeviceMode(DEVTYPE_MOUSE, CURSOR_ARROW);
}

void MainWindow::ConnectServer(const char* serverName) {
  CreateChannelViews();
  if (serverCombo_) serverCombo_->OpenServer(serverName, servers_);
}

void MainWindow::CreateChannelViews() {
  Dispatcher().ChannelCount = 3;
  RequestBlock* block = NewRequestBlock();
  uint8_t* answer = NewRequestBuffer(2);
  block->data = answer;
  block->status = REQUEST_PENDING;
  if (EventManager* events = EventManager::Current()) events->DeviceEvent(DEVTYPE_POLL, UI_EVENT(EV_POLL_NOW));
  RunRequestSync(block, REQ_GET_CHANNEL_COUNT, requestQueue_.get(), Dispatcher().CurrentAdapter, StoreRequestStatus);
  // The dispatcher answers at most 3, and 2 when the inquiry failed; a request that never ran
  // counts as failed.
  Dispatcher().ChannelCount = static_cast<int8_t>(answer[0] >= 1 && answer[0] <= 3 ? answer[0] : 2);
  FreeRequestBuffer(answer);
  FreeRequestBlock(block);
}

void MainWindow::CreatePromptHelp() {
  if (promptHelp_ && IsWindow(promptHelp_)) DestroyWindow(promptHelp_);
  promptHelp_ = hwnd ? CreateWindowExA(0, "Static", "PromptHelp", WS_CHILD | WS_BORDER | SS_CENTER, 0, 0, 150, 20,
                                       hwnd, nullptr, Shell().ProgramInstance, nullptr)
                     : nullptr;
}

void MainWindow::HidePromptHelp() {
  if (!Shell().ObjectIdentificationOn || !promptHelp_) return;
  SetWindowTextA(promptHelp_, "");
  ShowWindow(promptHelp_, SW_HIDE);
}

int MainWindow::NextRebuildingDevice(int index) const {
  AdapterWindow* panel = serverCombo_ ? serverCombo_->Panel() : nullptr;
  if (!panel || index < 0) return -1;
  const ConfigImage& image = panel->DisplayImage();
  int last = std::min<int>(Dispatcher().ChannelCount * 16, static_cast<int>(image.devices.size()));
  for (int i = index; i < last; ++i)
    if (image.devices[static_cast<size_t>(i)].state == DEV_REBUILD) return i;
  return -1;
}

void MainWindow::SetAccessMode(int allAccess) { allAccessMode = allAccess ? 1 : 0; }

void MainWindow::AttachRemoteLine(void* line) {
  remoteLine_ = line;
  Shell().ActiveModemLine = line;
}
