// The notifications the dispatcher's tail poll leaves for the main loop, first in, first out.
// PostNotification is the one way in; the main loop takes one record per timer message and
// the attached poll device one every 2 seconds. User-interface thread only.
#pragma once

#include <cstdint>
#include <deque>

struct PendingEvent {
  int32_t code = 0;         // EV_NOTIFY_CONFIG_CHANGED, EV_NOTIFY_PREDICTIVE_FAILURE, EV_NOTIFY_ADAPTER_CHANGED
  int32_t channel = 0;      // the channel, or the event's first word
  int32_t index = 0;        // the target or other index, or the event's second word
  int32_t forwardCode = 0;  // handed to the main window after the record is handled; 0 from the dispatcher
  int32_t rereadFlag = 0;   // 1: the main loop re-reads the adapter
  bool operator==(const PendingEvent&) const = default;
};

class PendingEventQueue {
public:
  explicit PendingEventQueue(void* owner = nullptr) : owner_(owner) {}

  // Queues a copy. 0, or 1 when no memory is left for it (nothing is queued then).
  int Push(const PendingEvent& record);
  // Puts a record taken by Pop back at the head, so it comes out next. 0, or 1 as Push.
  int PushFront(const PendingEvent& record);
  // Copies the oldest record to `out`, releases it and returns its code; 0 when the queue is
  // empty (`out` untouched).
  int32_t Pop(PendingEvent* out);
  void Clear() { records_.clear(); }

  bool empty() const { return records_.empty(); }
  std::size_t size() const { return records_.size(); }
  void* owner() const { return owner_; }

private:
  void* owner_;
  std::deque<PendingEvent> records_;
};

// The queue PostNotification fills, Dispatcher().PublishedPendingEvents (the poll device
// publishes its own); null withdraws it.
void PublishPendingEventQueue(PendingEventQueue* queue);
PendingEventQueue* PublishedPendingEventQueue();
// Push on the published queue; 1 when none is published or the record could not be queued.
int PostNotification(const PendingEvent& record);
