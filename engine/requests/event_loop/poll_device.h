// The program's poll device: an input device of the window kit that, while attached to the
// event manager, runs a dispatcher pass on every turn of the event loop, and every 2 seconds
// takes one pending notification and posts it into the kit's queue (and queues a statistics
// sample while the performance monitor is on). User-interface thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "engine/requests/pending_events.h"
#include "engine/requests/request_queue.h"
#include "platform/kit/input_device.h"

class UI_WINDOW_OBJECT;

class PollDevice : public InputDevice {
public:
  // Seconds of a monotonic clock: the 2-second pace must not jump with the wall clock.
  using SecondsClock = std::function<int64_t()>;

  // Creates the pending queue and publishes it for PostNotification. `queue` and
  // `mainWindow` are not owned. A null clock is the steady clock.
  PollDevice(RequestQueue* queue, void* mainWindow, SecondsClock clock = nullptr);
  // Deletes the pending queue with its records and withdraws it from PostNotification.
  ~PollDevice() override;

  // EV_POLL_NOW runs Poll; every other event is ignored. Returns 0.
  EVENT_TYPE Event(const UI_EVENT& event) override;
  void Poll() override;

  PendingEventQueue* pending() const { return pending_.get(); }

  // The object of the please-wait window in front while a long wait is under way (its
  // "BUTTON_ID"), and the flag that says such a wait is under way. Kept for the windows that
  // wait; not owned.
  void SetWaitButton(UI_WINDOW_OBJECT* button) { waitButton = button; }
  void SetWaitFlag(int flag) { waitFlag = flag; }

  int64_t now = 0;   // the time of the last poll
  int64_t last = 0;  // when the 2-second step last ran
  RequestQueue* queue;
  void* mainWindow;
  UI_WINDOW_OBJECT* waitButton = nullptr;
  int waitFlag = 0;

private:
  std::unique_ptr<PendingEventQueue> pending_;
  SecondsClock clock_;
};
