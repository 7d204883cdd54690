#include "shell/commands/command_steps.h"

#include <chrono>
#include <thread>

#include "engine/requests/completion_callbacks.h"
#include "engine/requests/request_queue.h"
#include "platform/kit/controls.h"
#include "platform/kit/event_manager.h"
#include "platform/kit/window.h"
#include "platform/kit/window_manager.h"
#include "remote/modem_line.h"
#include "remote/remote_state.h"
#include "shell/adapter_panel/adapter_window.h"
#include "shell/dialogs/dialog_layer.h"
#include "shell/dialogs/message_table.h"
#include "shell/event_codes.h"
#include "shell/main_window/main_window.h"
#include "shell/main_window/pending_work.h"

bool RefuseWhileWorkPending(const MainWindow& main, bool consultPendingWord) {
  if ((consultPendingWord && main.pendingRequest != 0) || HasPendingWork(&main) == 1) {
    ShowCommandMessage(MSG_WORK_PENDING);
    return true;
  }
  return false;
}

void ShowHourGlass() {
  if (EventManager* events = EventManager::Current()) events->SetDeviceMode(DEVTYPE_MOUSE, CURSOR_WAIT);
}

void ShowArrow() {
  if (EventManager* events = EventManager::Current()) events->SetDeviceMode(DEVTYPE_MOUSE, CURSOR_ARROW);
}

int ShowCommandMessage(int row, int cancelCode) {
  if (row < 0 || row >= MESSAGE_TABLE_ROWS) return -1;
  const MessageEntry& entry = MessageTable[row];
  return ShowCommandMessageAs(row, entry.kind, entry.sound, cancelCode);
}

int ShowCommandMessageAs(int row, uint8_t kind, const char* sound, int cancelCode) {
  if (row < 0 || row >= MESSAGE_TABLE_ROWS) return -1;
  WindowManager* windows = WindowManager::Current();
  return ShowMessage(windows, nullptr, kind, EV_OK, cancelCode, 1, sound != nullptr && *sound ? sound : nullptr,
                     MessageTable[row].text);
}

EVENT_TYPE RunConfirmationWindow(const char* screenName) {
  WindowManager* windows = WindowManager::Current();
  if (windows == nullptr || screenName == nullptr) return EV_CANCEL;
  auto* window = new UIW_WINDOW(screenName);
  // Closed by the kit, it only leaves the screen: it is deleted here.
  window->woAdvancedFlags |= WOAF_NO_DESTROY;
  if (window->Find("WARNING_ICON") == nullptr) {
    auto* icon = new UIW_ICON(2, 1, "EXCLAMATION");
    icon->stringID = "WARNING_ICON";
    window->Add(icon);
  }
  windows->Center(window);
  StyleHelpPrompts(window);
  windows->Attach(window);
  static constexpr EVENT_TYPE kCodes[] = {EV_OK, EV_CANCEL};
  const EVENT_TYPE answer = RunModal(window, kCodes, 2);
  windows->Remove(window);
  delete window;
  return answer == EV_OK ? EV_OK : EV_CANCEL;
}

int QueueStatisticsSample(MainWindow& main, int32_t arg) {
  AdapterWindow* panel = main.Panel();
  RequestQueue* queue = main.Queue();
  if (panel == nullptr || queue == nullptr) return -1;
  RequestBlock* block = NewRequestBlock();
  block->data = main.performanceSample;
  block->owner = main.performanceMonitorWindow;
  block->context = panel;
  uint8_t* count = NewRequestBuffer(1);
  count[0] = panel->AdapterImage().logicalDriveCount;
  block->item = count;
  const int slot = queue->Enqueue(REQ_DRIVER_STATISTICS, arg, DeliverStatistics, block);
  if (slot < 0) {
    // Refused: no callback will free them.
    FreeRequestBuffer(count);
    FreeRequestBlock(block);
  }
  return slot;
}

int32_t WaitForRequest(RequestWait form, RequestQueue* queue, int32_t code, int32_t arg, RequestCallback callback,
                       RequestBlock* block) {
  if (block == nullptr) return static_cast<int32_t>(CMD_FAILED);
  const int slot = queue != nullptr ? queue->Enqueue(code, arg, callback, block) : -1;
  if (slot < 0) {
    block->status = static_cast<int32_t>(CMD_FAILED);
    return block->status;
  }
  return TurnUntilAnswered(form, queue, slot, block);
}

int32_t TurnUntilAnswered(RequestWait form, RequestQueue* queue, int slot, RequestBlock* block, EventManager* events,
                          WindowManager* windows) {
  if (block == nullptr) return static_cast<int32_t>(CMD_FAILED);
  if (events == nullptr) events = EventManager::Current();
  if (windows == nullptr) windows = WindowManager::Current();
  const uint32_t generation = queue != nullptr && slot >= 0 ? queue->Generation(slot) : 0;
  auto unanswered = [&] { return queue == nullptr || slot < 0 || !queue->Holds(slot, generation); };
  while (block->status == REQUEST_PENDING) {
    if (events == nullptr || unanswered()) {
      // Nothing can answer it any more: its slot was freed without the callback.
      block->status = static_cast<int32_t>(CMD_FAILED);
      break;
    }
    // The wake event only ends the event manager's wait: with events queued there is none, and
    // a wake behind them would outlive the wait.
    if (form != RequestWait::C && events->QueueCount() == 0) events->Put(UI_EVENT(KE_WAKE), Q_END);
    if (form != RequestWait::A) events->DeviceEvent(DEVTYPE_POLL, UI_EVENT(EV_POLL_NOW));
    UI_EVENT event;
    bool got;
    if (form == RequestWait::C) {
      // No wake event: what is there is taken; only a request still unanswered waits for more.
      got = events->Get(event, Q_NO_BLOCK) == 0;
      if (!got && block->status != REQUEST_PENDING) break;
      if (!got) {
        // A poll device runs the passes at every look; without one only a message (the
        // timer's) can bring the answer, and that is waited for.
        if (events->FindDevice(DEVTYPE_POLL) != nullptr) {
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
          continue;
        }
        got = events->Get(event, Q_WAIT) == 0;
      }
    } else {
      got = events->Get(event, Q_WAIT) == 0;
    }
    if (form != RequestWait::C && ActiveModemLine != nullptr) ActiveModemLine->Poll();
    if (block->status != REQUEST_PENDING) {
      // The turn that ended the wait: its event is the next one for whoever runs the loop.
      if (got && event.type != KE_WAKE) events->Put(event, Q_BEGIN);
      break;
    }
    if (got && windows != nullptr) windows->Event(event);
  }
  return block->status;
}
