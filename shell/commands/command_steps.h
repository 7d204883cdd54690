// The steps the main window's command handlers share: the work-pending test, the hour glass,
// messages from the message table, the confirmation windows, the statistics sample and the
// three ways of waiting for one request while the windows stay alive.
//
// User-interface thread only. The message, confirmation and wait steps run the kit's event
// loop inside them, so other commands may be handled before they return.
#pragma once

#include <cstdint>

#include "engine/requests/request_block.h"
#include "platform/kit/ui_event.h"

class EventManager;
class MainWindow;
class RequestQueue;
class WindowManager;

// ---- Work pending ----
// True (after showing row 45 "Some works are still pending.") when the main window's
// pending-request word is set (only with `consultPendingWord`) or HasPendingWork reports work.
bool RefuseWhileWorkPending(const MainWindow& main, bool consultPendingWord = true);

// ---- Pointer ----
// The hour glass, and the arrow back.
void ShowHourGlass();
void ShowArrow();

// ---- Messages ----
// Message-table row `row` with its own kind and sound, centred, OK EV_OK and, when
// `cancelCode` is not 0, Cancel with that code (EV_CANCEL for a question). The button's code,
// or -1 when the window was taken away.
int ShowCommandMessage(int row, int cancelCode = 0);
// The same with the icon kind (0 exclamation, 1 question, 2 hand, 3 asterisk) and sound
// (null: silent) given by the caller.
int ShowCommandMessageAs(int row, uint8_t kind, const char* sound, int cancelCode = 0);

// ---- Confirmation windows ----
// The screen file's window `screenName` ("RAIDSCRN.DAT~RESET_CONFIRM_WINDOW", ...) centred,
// its help prompts styled, run until EV_OK or EV_CANCEL, then removed and deleted. EV_OK, or
// EV_CANCEL (also when the window cannot be loaded or is taken away).
EVENT_TYPE RunConfirmationWindow(const char* screenName);

// ---- Statistics sample ----
// REQ_DRIVER_STATISTICS with `arg` (0 from the timer, the logical-drive count when the monitor
// is switched on) into the performance sample buffer, for the performance monitor window,
// delivered by DeliverStatistics. Returns the slot, or -1 when the queue refused it (the block
// and its count byte are freed then) or there is no panel or queue.
int QueueStatisticsSample(MainWindow& main, int32_t arg);

// ---- Request waits ----
// Each queues `code` with `arg`, `callback` and `block` on `queue` (the caller has set the
// block's status, normally REQUEST_PENDING), then turns the kit's event loop until the status
// leaves REQUEST_PENDING. The status is tested before every turn, so an answered request never
// waits for an event; the event taken on the turn that ends the wait is put back at the head
// of the kit's queue. A request the queue refuses (full) ends the wait at once with status
// CMD_FAILED. Returns the block's status at the end.
//   A (REQ_MAKE_ONLINE, REQ_FAIL_DRIVE): KE_WAKE at the tail (when nothing is queued), take an
//     event, the remote line's poll, dispatch.
//   B (REQ_SET_REBUILD_RATE, REQ_CHANGE_POLICY): as A, and EV_POLL_NOW to the poll devices
//     after KE_WAKE.
//   C (REQ_DEVICE_SELF_TEST, REQ_FLUSH_CACHE): EV_POLL_NOW to the poll devices, take an event,
//     dispatch; no wake event, no line poll.
enum class RequestWait { A, B, C };
int32_t WaitForRequest(RequestWait form, RequestQueue* queue, int32_t code, int32_t arg, RequestCallback callback,
                       RequestBlock* block);
// The turning part alone, for a request already queued in `slot` (the queue's generation of
// that slot is taken at the call): ends also when the slot is freed without an answer
// (status CMD_FAILED). The kit objects default to the current ones.
int32_t TurnUntilAnswered(RequestWait form, RequestQueue* queue, int slot, RequestBlock* block,
                          EventManager* events = nullptr, WindowManager* windows = nullptr);
