// A modal run of a window: the kit's event loop turned for one window on screen until an event
// of one of a set of codes arrives. Runs nest: a run started from inside another returns to it.
#pragma once

#include <functional>
#include <initializer_list>
#include <span>

#include "platform/kit/ui_event.h"

class EventManager;
class UI_WINDOW_OBJECT;
class WindowManager;

struct UI_MODAL_OPTIONS {
  EventManager* events = nullptr;    // null: the current event manager
  WindowManager* windows = nullptr;  // null: the current window manager
  int getFlags = Q_WAIT;             // how each event is taken (EventManager::Get)
  // Events that are neither handed on nor returned (none when empty).
  std::function<bool(const UI_EVENT&)> drop;
};

// While `window` is attached to the window manager: takes the next event; an event whose type
// is one of `codes` is returned at once, undispatched; the F1 key pressed (WM_KEYDOWN of
// VK_F1) is returned as KE_HELP; an event `drop` accepts is dropped; anything else goes to the
// window manager's Event. With no codes every event is handed on.
//
// Returns the code, KE_HELP, or -1 when the window is no longer attached (a close, a shut-down)
// or when no event can be taken (Get fails: Q_NO_BLOCK with nothing queued, or nothing could
// ever arrive).
EVENT_TYPE RunModalUntil(UI_WINDOW_OBJECT* window, std::span<const EVENT_TYPE> codes,
                         const UI_MODAL_OPTIONS& options = {});
inline EVENT_TYPE RunModalUntil(UI_WINDOW_OBJECT* window, std::initializer_list<EVENT_TYPE> codes,
                                const UI_MODAL_OPTIONS& options = {}) {
  return RunModalUntil(window, std::span<const EVENT_TYPE>(codes.begin(), codes.size()), options);
}
