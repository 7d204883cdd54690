// The main window's small dialogs: the log viewer, the rebuild rate and the firmware file.
#include <cstring>

#include "engine/logs/log_state.h"
#include "engine/requests/completion_callbacks.h"
#include "engine/requests/dispatcher_state.h"
#include "engine/requests/request_codes.h"
#include "platform/base/byte_order.h"
#include "platform/kit/window_manager.h"
#include "shell/commands/command_routes.h"
#include "shell/commands/command_steps.h"
#include "shell/commands/failure_message.h"
#include "shell/commands/toggle_commands_state.h"
#include "shell/dialogs/dialog_layer.h"
#include "shell/dialogs/message_table.h"
#include "shell/event_codes.h"
#include "shell/main_window/main_window.h"
#include "shell/main_window/screen_lock.h"
#include "windows/dialogs/log_file_window.h"
#include "windows/dialogs/rebuild_rate_window.h"
#include "windows/files/file_selection_window.h"
#include "windows/progress/operation_flows.h"

namespace {

constexpr int kRowFirmwareNotImplemented = 69;
constexpr size_t kLogTailBuffer = 8001;

// A locked screen or a missing queue ends the command before anything is allocated. Otherwise the
// block carries the buffer, the window and the queue to OnLogFileRead, and pendingRequest stays at
// REQ_READ_LOG until EV_LOGFILE_READY or a refused Enqueue clears it.
void ViewLog(MainWindow& main) {
  if (ScreenLocked(&main)) return;
  main.HidePromptHelp();
  if (Logs().LogChangedState != 0) LoadScreenBitmap(main.Find("VIEW_LOG"), "lens", true);
  RequestQueue* queue = main.Queue();
  if (queue == nullptr) return;
  RequestBlock* block = NewRequestBlock();
  block->data = NewRequestBuffer(kLogTailBuffer);
  block->owner = &main;
  block->context = queue;
  main.pendingRequest = REQ_READ_LOG;
  // A negative result means the request was not taken, so buffer and block are still owned here.
  // The buffer goes first because its pointer is read out of the block.
  if (queue->Enqueue(REQ_READ_LOG, 0, OnLogFileRead, block) < 0) {
    FreeRequestBuffer(block->data);
    FreeRequestBlock(block);
    main.pendingRequest = 0;
  }
  Logs().LogChangedState = 0;
}

void SelectFirmwareFile(MainWindow& main) {
  main.HidePromptHelp();
  if (ScreenLocked(&main)) return;
  ShowHourGlass();
  auto* window = new FileSelectionWindow(&main);
  if (WindowManager* windows = WindowManager::Current()) windows->Attach(window);
  ShowArrow();
}

void FirmwareNotImplemented(const UI_EVENT& event) {
  ShowCommandMessage(kRowFirmwareNotImplemented);
  if (auto* window = static_cast<UI_WINDOW_OBJECT*>(event.data)) {
    // The window leaves the manager before it is deleted, so the manager keeps no pointer to freed
    // memory; one that is already detached is just deleted.
    if (WindowManager* windows = WindowManager::Current(); windows && windows->IsAttached(window))
      windows->Remove(window);
    delete window;
  }
}

// The open mark is tested before anything else, so a repeated command while the window is up does
// nothing at all.
void OpenRebuildRate(MainWindow& main) {
  ToggleCommandsState& state = ToggleCommandsValues();
  if (state.RateWindowOpen) return;
  main.HidePromptHelp();
  if (ScreenLocked(&main)) return;
  state.RateWindowOpen = 1;
  ShowHourGlass();
  // A failed read opens no window: the command must work again.
  if (!ShowRebuildRateWindow(&main, &main.rebuildRate)) state.RateWindowOpen = 0;
  ShowArrow();
}

void ApplyRebuildRate(MainWindow& main) {
  // Lowered first, so the ways out below, the view-only and the failed one included, let
  // EV_REBUILD_RATE open the window again.
  ToggleCommandsValues().RateWindowOpen = 0;
  // A view-only session changes nothing on the adapter.
  if (Dispatcher().ViewOnlyMode == 1) return;
  ShowHourGlass();
  RequestBlock* block = NewRequestBlock();
  uint8_t* rate = NewRequestBuffer(4);
  // The rate travels as four little-endian bytes: 50 is stored as 32 00 00 00 in hex.
  le::Put32(rate, static_cast<uint32_t>(main.rebuildRate));
  block->data = rate;
  block->status = REQUEST_PENDING;
  const int32_t status = WaitForRequest(RequestWait::B, main.Queue(), REQ_SET_REBUILD_RATE,
                                        Dispatcher().CurrentAdapter, StoreRequestStatus, block);
  // The wait is over, so the buffer and the block are freed here whether the request succeeded or
  // failed.
  FreeRequestBuffer(rate);
  FreeRequestBlock(block);
  ShowArrow();
  if (status != 0) {
    ShowSystemFailure();
    return;
  }
  // Only the two ends of the range have their own picture; 1, 50 and 99 share "rebuildrt". A
  // failed request has returned above, so the old picture stays.
  const char* bitmap = main.rebuildRate == 0 ? "rebuildrt0" : main.rebuildRate == 100 ? "rebuildrt100" : "rebuildrt";
  LoadScreenBitmap(main.Find("REBUILD_RATE"), bitmap, true);
}

}  // namespace

EVENT_TYPE RunSmallDialogCommand(MainWindow& main, const UI_EVENT& event) {
  switch (event.type) {
    case EV_VIEW_LOG: ViewLog(main); break;
    case EV_LOGFILE_READY:
      main.HidePromptHelp();
      main.pendingRequest = 0;
      ShowLogFileWindow(&main, static_cast<char*>(event.data));
      break;
    case EV_SELECT_FIRMWARE_FILE:
    case EV_SELECT_FIRMWARE_FILE_2: SelectFirmwareFile(main); break;
    case EV_FIRMWARE_NOT_IMPLEMENTED: FirmwareNotImplemented(event); break;
    case EV_REBUILD_RATE: OpenRebuildRate(main); break;
    case EV_RATE_APPLY: ApplyRebuildRate(main); break;
    // Cancelling sends nothing to the adapter; it only lets the window be opened again.
    case EV_RATE_CANCEL: ToggleCommandsValues().RateWindowOpen = 0; break;
    default: break;
  }
  return event.type;
}
