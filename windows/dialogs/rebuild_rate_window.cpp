/*
 * Reads the rebuild rate from the adapter, lets the user change it with a scroll bar and returns
 * it through the caller's integer. ShowRebuildRateWindow waits for the reading but not for the
 * user: it returns once the window is attached, so the integer must outlive the window. Scroll
 * steps reach the window through RebuildRateScrolled and change only its working copy, which EV_OK
 * stores. Either answer then queues a confirmed close, followed by an event that tells the
 * outcome.
 */
#include "windows/dialogs/rebuild_rate_window.h"

#include <algorithm>
#include <cstdio>

#include "engine/requests/completion_callbacks.h"
#include "engine/requests/dispatcher_state.h"
#include "engine/requests/request_codes.h"
#include "platform/base/byte_order.h"
#include "platform/kit/event_manager.h"
#include "platform/kit/window_manager.h"
#include "platform/win32/winhelp.h"
#include "shell/commands/command_steps.h"
#include "shell/commands/failure_message.h"
#include "shell/dialogs/dialog_layer.h"
#include "shell/dialogs/message_table.h"
#include "shell/event_codes.h"
#include "shell/main_window/main_window.h"

namespace {

constexpr EVENT_TYPE kCloseConfirmed = 25004;  // a close the window asked for itself
constexpr EVENT_TYPE kThumbMoving = 1004;
constexpr EVENT_TYPE kThumbReleased = 1005;
constexpr EVENT_TYPE kLineLeft = 1050;
constexpr EVENT_TYPE kLineRight = 1051;
constexpr EVENT_TYPE kToStart = 1056;
constexpr EVENT_TYPE kToEnd = 1057;
constexpr EVENT_TYPE kPageLeft = 1058;
constexpr EVENT_TYPE kPageRight = 1059;

// Events posted here are handled after the current one has returned, in the order they were put.
void PutAtTail(const UI_EVENT& event) {
  if (EventManager* events = EventManager::Current()) events->Put(event, Q_END);
}

// Holds a rate to 0 to 100: 130 becomes 100 and -5 becomes 0.
int32_t ClampRate(int32_t rate) { return std::clamp<int32_t>(rate, 0, 100); }

}  // namespace

RebuildRateWindow::RebuildRateWindow(int32_t* target, const char* screenName)
    : UIW_WINDOW(screenName), rateTarget(target) {
  // A missing target counts as a rate of 0.
  rate = ClampRate(rateTarget != nullptr ? *rateTarget : 0);
  scrollBar = dynamic_cast<UIW_SCROLL_BAR*>(Find("HSCROLL_OBJECT"));
  if (scrollBar != nullptr) {
    UI_SCROLL_INFORMATION info;
    info.current = rate;
    info.minimum = 0;
    info.maximum = 100;
    info.showing = 10;
    info.delta = 1;
    UI_EVENT set(S_SET_HSCROLL);
    set.data = &info;
    // The event is delivered by a direct call and not queued, because its data points at a local
    // structure that is gone after this block.
    scrollBar->Event(set);
  }
  StyleHelpPrompts(this);
  if (UI_WINDOW_OBJECT* state = Find("RATE_STATE")) SetPromptStyle(state, 2);
  ShowRate();
}

void RebuildRateWindow::ShowRate() {
  // The rate has been clamped wherever it is set, so the longest text is " 100 ", five characters
  // and the ending zero.
  char text[16];
  std::snprintf(text, sizeof text, " %d ", rate);
  if (UI_WINDOW_OBJECT* state = Find("RATE_STATE")) {
    state->SetText(text);
    state->Redisplay();
  }
}

void RebuildRateWindow::Scrolled(EVENT_TYPE step, int position) {
  switch (step) {
    case kThumbReleased:
    case kLineLeft:
    case kLineRight:
    case kPageLeft:
    case kPageRight:
    case kToStart:  // the ends too, so OK stores what the thumb shows
    case kToEnd:
      rate = ClampRate(position);
      ShowRate();
      break;
    // While the thumb is being dragged neither the rate nor the shown number changes; the release
    // brings the final position.
    case kThumbMoving:
    default:
      break;
  }
}

EVENT_TYPE RebuildRateWindow::Event(const UI_EVENT& event) {
  switch (event.type) {
    case KE_CLOSE:
      // Only a close carrying this raw code reaches the base class. An ordinary close is turned
      // into EV_CANCEL, which posts the confirmed close; without the distinction the two would
      // keep posting each other.
      if (event.rawCode == kCloseConfirmed) return UIW_WINDOW::Event(event);
      PutAtTail(UI_EVENT(EV_CANCEL));
      return event.type;
    case KE_HELP:
      WinHelpA(hwnd, "RAID.HLP", HELP_CONTEXT, REBUILD_RATE_HELP_CONTEXT);
      return event.type;
    case EV_OK:
      // Stored before anything is posted, so the handler of EV_RATE_APPLY finds the new rate in
      // the target.
      if (rateTarget != nullptr) *rateTarget = rate;
      PutAtTail(UI_EVENT(KE_CLOSE, kCloseConfirmed));
      PutAtTail(UI_EVENT(EV_RATE_APPLY, EV_CANCEL, 0, this));
      return event.type;
    case EV_CANCEL:
      PutAtTail(UI_EVENT(KE_CLOSE, kCloseConfirmed));
      PutAtTail(UI_EVENT(EV_RATE_CANCEL, EV_CANCEL, 0, this));
      return event.type;
    default:
      return UIW_WINDOW::Event(event);
  }
}

EVENT_TYPE RebuildRateScrolled(UI_WINDOW_OBJECT* object, UI_EVENT& event, EVENT_TYPE ccode) {
  if (ccode != KE_SELECT || object == nullptr) return ccode;
  // The window may be several levels above the scroll bar, so the walk goes up until it meets the
  // first RebuildRateWindow. Without one the step is dropped, and the code is returned unchanged
  // in either case.
  for (UI_WINDOW_OBJECT* up = object->parent; up != nullptr; up = up->parent)
    if (auto* window = dynamic_cast<RebuildRateWindow*>(up)) {
      window->Scrolled(event.type, event.rawCode);
      break;
    }
  return ccode;
}

int ShowRebuildRateWindow(MainWindow* main, int32_t* rateTarget) {
  if (main == nullptr || rateTarget == nullptr) return 0;
  ShowHourGlass();
  RequestBlock* block = NewRequestBlock();
  uint8_t* answer = NewRequestBuffer(4);
  block->data = answer;
  block->status = REQUEST_PENDING;
  const int32_t status = WaitForRequest(RequestWait::B, main->Queue(), REQ_GET_REBUILD_RATE,
                                        Dispatcher().CurrentAdapter, StoreRequestStatus, block);
  // The answer is decoded as a little-endian number before its buffer is freed: the bytes 30, 0,
  // 0, 0 give 30. After a failed request the value is thrown away and the caller's integer stays
  // as it was.
  const int32_t rate = static_cast<int32_t>(le::Get32(answer));
  FreeRequestBuffer(answer);
  FreeRequestBlock(block);
  ShowArrow();
  if (status != 0) {
    ShowSystemFailure();
    return 0;
  }
  // The adapter's byte, held to the bar's range.
  *rateTarget = ClampRate(rate);
  // The window is neither run modally nor deleted here; it goes on living after the return and
  // ends through its own close.
  auto* window = new RebuildRateWindow(rateTarget, REBUILD_RATE_SCREEN);
  WindowManager* windows = WindowManager::Current();
  if (windows != nullptr) windows->Center(window);
  // In view-only mode this field is made non-selectable before the window is attached; the rate is
  // still shown.
  if (Dispatcher().ViewOnlyMode == 1)
    if (UI_WINDOW_OBJECT* field = window->Find("FIELD_14")) field->ChangeFlags(WOF_NON_SELECTABLE, 0);
  if (windows != nullptr) windows->Attach(window);
  return 1;
}
