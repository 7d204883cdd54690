/*
 * Sends the panel's adapter image to the adapter as one request, waits for its status, and records
 * a write that succeeded. WriteConfiguration sets up the wait window, the poll device's wait state
 * and the main window's pendingRequest around the request, and takes all three down again before
 * it looks at the status. A non-zero status leads to a message and a full re-read, a zero status
 * to RecordConfigurationWrite.
 */
#include "windows/config/configuration_write.h"

#include "engine/logs/log_file.h"
#include "engine/requests/completion_callbacks.h"
#include "engine/requests/event_loop/poll_device.h"
#include "engine/requests/event_loop/run_request_sync.h"
#include "engine/requests/request_codes.h"
#include "platform/kit/window_manager.h"
#include "shell/adapter_panel/adapter_window.h"
#include "shell/dialogs/dialog_layer.h"
#include "shell/dialogs/message_table.h"
#include "shell/event_codes.h"
#include "shell/main_window/main_window.h"
#include "windows/config/configuration_text.h"

namespace {

constexpr const char* kWaitScreen = "RAIDSCRN.DAT~START_WINDOW";
constexpr const char* kWritingText = "Writing Configuration. Please Wait ...";

// The wait window of the write: a close only takes it off the screen, it is deleted here.
UIW_WINDOW* OpenWaitWindow() {
  auto* wait = new UIW_WINDOW(kWaitScreen);
  wait->woAdvancedFlags |= WOAF_NO_DESTROY;
  if (UI_WINDOW_OBJECT* message = wait->Find("MESSAGE")) {
    SetPromptStyle(message, 4);
    message->SetText(kWritingText);
  }
  if (WindowManager* windows = WindowManager::Current()) {
    windows->Center(wait);
    windows->Attach(wait);
  }
  return wait;
}

void CloseWaitWindow(UIW_WINDOW* wait) {
  if (WindowManager* windows = WindowManager::Current()) windows->Remove(wait);
  delete wait;
}

}  // namespace

// The result follows the status alone: a configuration text that could not be written does not
// turn a successful write into a failed one.
int RecordConfigurationWrite(int32_t status, const ConfigImage& written) {
  if (status != 0) return 1;
  // The log line goes in first, so that the copied text stands below it in the log.
  WriteLogLine(kConfigWriteLogLine);
  if (WriteConfigurationText(written, nullptr, nullptr) == 0) AppendConfigTextToLog();
  return 0;
}

int WriteConfiguration(MainWindow* main) {
  AdapterWindow* panel = main != nullptr ? main->Panel() : nullptr;
  if (panel == nullptr || main->Queue() == nullptr) return 1;

  int32_t server = main->currentServer;
  RequestBlock* block = NewRequestBlock();
  block->data = &panel->AdapterImage();
  block->owner = WindowManager::Current();
  // The block points at a local variable, which works because the request is finished before this
  // function returns.
  block->item = &server;
  block->status = REQUEST_PENDING;

  UIW_WINDOW* wait = OpenWaitWindow();
  PollDevice* poll = main->Poll();
  if (poll != nullptr) {
    // The button belongs to the wait window. The poll device must let go of it before
    // CloseWaitWindow deletes that window, hence the reset after the request.
    poll->SetWaitButton(wait->Find("BUTTON_ID"));
    poll->SetWaitFlag(1);
  }
  // While the write waits no save, reset, rescan, server switch or exit may start.
  const int32_t pendingBefore = main->pendingRequest;
  main->pendingRequest = REQ_WRITE_CONFIG;
  RunRequestSync(block, REQ_WRITE_CONFIG, main->Queue(), server, StoreWriteConfigStatus, true);
  // The earlier value is put back rather than zero, so a request that was already marked as
  // waiting stays marked.
  main->pendingRequest = pendingBefore;
  // The status is copied out because the block is freed on the next line.
  const int32_t status = block->status;
  FreeRequestBlock(block);
  if (poll != nullptr) {
    poll->SetWaitFlag(0);
    poll->SetWaitButton(nullptr);
  }
  CloseWaitWindow(wait);

  if (status != 0) {
    ShowMessage(nullptr, MessageTable[MSG_ERROR_IN_SYSTEM].text, MessageTable[MSG_FAILED_TO_CONFIGURE].kind, EV_OK, 0,
                1, nullptr, MessageTable[MSG_FAILED_TO_CONFIGURE].text);
    // The views show what the adapter really holds.
    panel->Reread(REREAD_FULL);
    return 1;
  }
  return RecordConfigurationWrite(0, panel->AdapterImage());
}
