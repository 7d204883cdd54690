#include "engine/requests/event_loop/run_request_sync.h"

#include "engine/requests/engine_user_interface.h"
#include "engine/requests/request_codes.h"
#include "platform/kit/event_manager.h"
#include "platform/kit/window_manager.h"

int RunRequestSync(RequestBlock* block, int32_t code, RequestQueue* queue, int32_t arg, RequestCallback callback,
                   bool pollEachTurn) {
  if (block == nullptr || queue == nullptr) return 1;
  // Checked before queueing: a request left queued after a failed wait would later be answered
  // into a block its caller has freed.
  EventManager* events = EventManager::Current();
  int slot = events != nullptr ? queue->Enqueue(code, arg, callback, block, 0, 0) : -1;
  if (slot < 0) {
    block->status = static_cast<int32_t>(CMD_FAILED);
    return 1;
  }
  const uint32_t generation = queue->Generation(slot);
  while (block->status == REQUEST_PENDING) {
    if (!queue->Holds(slot, generation)) {
      // Freed without its callback: nothing will ever answer it.
      block->status = static_cast<int32_t>(CMD_FAILED);
      break;
    }
    events->Put(UI_EVENT(KE_WAKE), Q_END);
    if (pollEachTurn) events->DeviceEvent(DEVTYPE_POLL, UI_EVENT(EV_POLL_NOW));
    UI_EVENT event;
    bool got = events->Get(event, Q_WAIT) == 0;
    if (EngineUserInterface* ui = EngineUi(); ui != nullptr && ui->RemoteLineOpen()) ui->PollRemoteLine();
    if (block->status != REQUEST_PENDING || !queue->Holds(slot, generation)) {
      if (got && event.type != KE_WAKE) events->Put(event, Q_BEGIN);
      continue;
    }
    if (got) {
      if (WindowManager* windows = WindowManager::Current()) windows->Event(event);
    }
  }
  return block->status == 0 ? 0 : 1;
}
