/*
 * Drives the request queue from the event loop: each Poll runs a dispatcher pass unless the remote
 * line is open. At a slower pace it also queues a statistics sample and moves one pending
 * notification into the kit's event queue.
 */
#include "engine/requests/event_loop/poll_device.h"

#include <chrono>
#include <new>

#include "engine/requests/completion_callbacks.h"
#include "engine/requests/dispatcher_state.h"
#include "engine/requests/engine_user_interface.h"
#include "platform/kit/event_manager.h"

namespace {

constexpr int64_t kNotificationPaceSeconds = 2;

int64_t SteadySeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void QueueStatisticsSample(RequestQueue& queue, EngineUserInterface& ui) {
  PerformanceSampleTarget target;
  if (!ui.GetPerformanceSampleTarget(&target)) return;
  RequestBlock* block = NewRequestBlock();
  uint8_t* count = NewRequestBuffer(1);
  count[0] = target.logicalDriveCount;
  block->data = target.sampleBuffer;
  block->owner = target.monitorWindow;
  block->context = target.adapterWindow;
  block->item = count;
  // A refused request never reaches DeliverStatistics, so its count byte and block are freed here;
  // the sample buffer belongs to the main window.
  if (queue.Enqueue(REQ_DRIVER_STATISTICS, 0, DeliverStatistics, block) < 0) {
    FreeRequestBuffer(count);
    FreeRequestBlock(block);
  }
}

}  // namespace

// The pending queue may be null if its allocation fails; Poll tests for that.
PollDevice::PollDevice(RequestQueue* queue, void* mainWindow, SecondsClock clock)
    : InputDevice(DEVTYPE_POLL, DEVICE_ACTIVE),
      queue(queue),
      mainWindow(mainWindow),
      pending_(new (std::nothrow) PendingEventQueue(this)),
      clock_(clock ? std::move(clock) : SecondsClock(SteadySeconds)) {
  PublishPendingEventQueue(pending_.get());
}

PollDevice::~PollDevice() {
  // Withdraws only its own queue, so one published later by another device stays in place.
  if (PublishedPendingEventQueue() == pending_.get()) PublishPendingEventQueue(nullptr);
}

EVENT_TYPE PollDevice::Event(const UI_EVENT& event) {
  if (event.type == EV_POLL_NOW) Poll();
  return 0;
}

void PollDevice::Poll() {
  now = clock_();
  EngineUserInterface* ui = EngineUi();
  if (ui != nullptr && ui->RemoteLineOpen()) return;
  // One notification leaves per step, so three pending ones need three steps, at least 2 seconds
  // apart.
  if (now - last >= kNotificationPaceSeconds) {
    if (ui != nullptr && queue != nullptr) QueueStatisticsSample(*queue, *ui);
    PendingEvent record;
    if (pending_ != nullptr && pending_->Pop(&record) != 0) {
      Dispatcher().PollGuard = 0;
      HWND mainHandle = ui != nullptr ? ui->MainWindowHandle() : nullptr;
      UI_EVENT notice(record.code, record.channel, record.index, mainHandle);
      EventManager* events = eventManager != nullptr ? eventManager : EventManager::Current();
      // A full kit queue keeps the record, still first in line, for the next step.
      if (events == nullptr || events->Put(notice, Q_END) != 0) pending_->PushFront(record);
    }
    // Set even when nothing was pending or the post failed, so a retry also waits for the next
    // step.
    last = now;
  }
  // Outside the paced step, and after it, so a sample queued above can be taken in this same pass.
  if (queue != nullptr) queue->RunRequests();
}
