#include "shell/adapter_panel/adapter_window.h"

#include <cstdio>

#include "engine/requests/completion_callbacks.h"
#include "engine/requests/dispatcher_state.h"
#include "engine/requests/event_loop/run_request_sync.h"
#include "platform/kit/window_manager.h"
#include "shell/dialogs/dialog_layer.h"
#include "shell/dialogs/message_table.h"
#include "shell/dialogs/wait_window.h"
#include "shell/event_codes.h"
#include "shell/main_window/main_window.h"
#include "shell/servers/server_combo_box.h"
#include "shell/shell_state.h"
#include "shell/startup/shutdown.h"

namespace {

void ShowStep(const char* text) {
  if (WaitWindow* wait = Shell().CurrentWaitWindow) wait->ShowStep(text);
}

}  // namespace

AdapterWindow::AdapterWindow(ServerComboBox* serverCombo) : UIW_COMBO_BOX(41, 0, 27, 4), serverCombo_(serverCombo) {
  stringID = "ADAPTER_LIST";
  Add(new UIW_BUTTON(0, 0, 25, "", 0, 0, nullptr, 0, "dummyWhite"));
  Add(new UIW_SCROLL_BAR(0, 0, 1, 4));
}

bool AdapterWindow::ReadConfiguration() {
  MainWindow* main = serverCombo_ ? serverCombo_->Main() : nullptr;
  if (!main) return false;
  RequestBlock* block = NewRequestBlock();
  ConfigImage read{};
  block->data = &read;
  block->owner = WindowManager::Current();
  block->status = REQUEST_PENDING;
  int failed = RunRequestSync(block, REQ_READ_CONFIG, main->Queue(), main->currentServer, StoreReadConfigStatus);
  FreeRequestBlock(block);
  if (failed) return false;
  adapterImage_ = read;
  displayImage_ = read;
  return true;
}

void AdapterWindow::Scan(int adapterCount, int first) {
  adapterCount_ = adapterCount;
  adapterIndex_ = first;
  Dispatcher().CurrentAdapter = first;
  QueryInfo(INFO_CLEAR_LIST, nullptr);
  for (int i = 1; i <= adapterCount; ++i) {
    char text[20];
    std::snprintf(text, sizeof text, "Adapter_%d", i);
    Add(new UIW_BUTTON(0, 0, 25, text, 0, 0, nullptr, EV_ADAPTER_CHOSEN, "adapter"));
  }
  std::snprintf(adapterName_, sizeof adapterName_, "Adapter_%d", first + 1);
  if (UI_WINDOW_OBJECT* item = list.Item(static_cast<size_t>(first))) list.SetCurrentItem(item);
  ShowStep("Scanning Channels. Please Wait...");
  if (!ReadConfiguration()) {
    ShowMessage(nullptr, nullptr, MessageTable[MSG_ERROR_IN_SYSTEM].kind, EV_OK, 0, 1,
                MessageTable[MSG_ERROR_IN_SYSTEM].sound, MessageTable[MSG_ERROR_IN_SYSTEM].text,
                MessageTable[MSG_FAILED_TO_READ].text);
    Shutdown();
  }
  ShowStep("Reading Arrays and Logical Drives. Wait ...");
}

void AdapterWindow::Reread(int) { ReadConfiguration(); }

void AdapterWindow::CheckAdapter() {}

void AdapterWindow::RemoveLogicalDriveIcons() { QueryInfo(INFO_CLEAR_LIST, nullptr); }
