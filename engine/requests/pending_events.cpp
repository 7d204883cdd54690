/*
 * Keeps notifications in a deque that TailPoll fills through a published queue pointer; only the
 * pointer is stored in the shared dispatcher state, so it must be withdrawn before its queue is
 * destroyed.
 */
#include "engine/requests/pending_events.h"

#include <new>

#include "engine/requests/dispatcher_state.h"

int PendingEventQueue::Push(const PendingEvent& record) {
  try {
    records_.push_back(record);
  } catch (const std::bad_alloc&) {
    return 1;
  }
  return 0;
}

int PendingEventQueue::PushFront(const PendingEvent& record) {
  try {
    records_.push_front(record);
  } catch (const std::bad_alloc&) {
    return 1;
  }
  return 0;
}

int32_t PendingEventQueue::Pop(PendingEvent* out) {
  if (records_.empty()) return 0;
  if (out != nullptr) *out = records_.front();
  // The code is saved first because pop_front destroys the record.
  int32_t code = records_.front().code;
  records_.pop_front();
  return code;
}

void PublishPendingEventQueue(PendingEventQueue* queue) { Dispatcher().PublishedPendingEvents = queue; }

PendingEventQueue* PublishedPendingEventQueue() { return Dispatcher().PublishedPendingEvents; }

int PostNotification(const PendingEvent& record) {
  PendingEventQueue* queue = Dispatcher().PublishedPendingEvents;
  // An unpublished queue counts as a failed push, so TailPoll clears its guard and keeps polling.
  return queue != nullptr ? queue->Push(record) : 1;
}
