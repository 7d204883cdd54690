// Waiting for one request while the windows stay alive: queue it, then keep the kit's event
// loop turning until the block's status leaves REQUEST_PENDING.
#pragma once

#include <cstdint>

#include "engine/requests/request_queue.h"

// The caller has set block->status to REQUEST_PENDING (100). Queues the request, then turns:
// KE_WAKE at the tail of the kit's queue, EventManager::Get (the attached devices are polled,
// the poll device among them), the remote line's poll when one is open, and the event handed
// to WindowManager::Event while the status is still 100. The event taken on the turn that
// ends the wait is put back at the head of the kit's queue, not dispatched.
//
// Returns 0 when the status ended at 0, 1 otherwise. A request that cannot be queued (the
// queue is full, or there is no current EventManager to turn), or that is dropped unanswered
// (a logout emptied the queue), ends the wait at once with 1 and the block's status CMD_FAILED.
//
// With `pollEachTurn`, every turn also sends EV_POLL_NOW to the poll devices right after
// KE_WAKE (the configuration write's wait: the dispatcher runs from the poll device even
// where no timer reaches the main window).
int RunRequestSync(RequestBlock* block, int32_t code, RequestQueue* queue, int32_t arg, RequestCallback callback,
                   bool pollEachTurn = false);
