// The window manager: the top-level windows on screen, front first. It hands the kit's events
// to the front window (native messages to the window they are for), closes windows on
// KE_CLOSE and deletes them once the event that closed them is done, keeps modal windows in
// front of the others, and calls the program's exit function on KE_CLOSE_REQUEST.
#pragma once

#include <vector>

#include "platform/kit/event_manager.h"
#include "platform/kit/window.h"

class WindowManager {
public:
  using EXIT_FUNCTION = EVENT_TYPE (*)(WindowsDisplay* display, EventManager* eventManager,
                                       WindowManager* windowManager);

  // The newest window manager is the current one until it is deleted.
  WindowManager(WindowsDisplay* display, EventManager* eventManager);
  // Deletes the windows still attached and those waiting to be deleted.
  virtual ~WindowManager();
  WindowManager(const WindowManager&) = delete;
  WindowManager& operator=(const WindowManager&) = delete;

  static WindowManager* Current();

  // Puts the window on screen in front of the others (native windows are made; S_SHOW is sent).
  // Attaching an attached window brings it to the front.
  void Attach(UI_WINDOW_OBJECT* window);
  WindowManager& operator+(UI_WINDOW_OBJECT* window) {
    Attach(window);
    return *this;
  }
  // Takes the window off the screen (its native windows are destroyed); not deleted. Returns
  // the window, or null when it was not attached.
  UI_WINDOW_OBJECT* Remove(UI_WINDOW_OBJECT* window);
  WindowManager& operator-(UI_WINDOW_OBJECT* window) {
    Remove(window);
    return *this;
  }
  // Places the window in the middle of the screen (attached or not).
  void Center(UI_WINDOW_OBJECT* window);
  // Closes the window: removes it and, unless it carries WOAF_NO_DESTROY, deletes it when the
  // outermost Event in progress has returned (at once when none is).
  void Close(UI_WINDOW_OBJECT* window);
  void ToFront(UI_WINDOW_OBJECT* window);
  // Forgets a window that is being deleted by someone else (called by the object itself).
  void Forget(UI_WINDOW_OBJECT* window);

  // Hands the event on (see the top of this file). Answers: S_NO_OBJECT when no window is
  // attached; KE_CLOSE after a window was closed; KE_EXIT for KE_EXIT; the exit function's
  // answer for KE_CLOSE_REQUEST (KE_EXIT when there is none); otherwise the answer of the
  // window that took the event.
  EVENT_TYPE Event(const UI_EVENT& event);

  UI_WINDOW_OBJECT* First() const { return windows_.empty() ? nullptr : windows_.front(); }
  UI_WINDOW_OBJECT* Last() const { return windows_.empty() ? nullptr : windows_.back(); }
  const std::vector<UI_WINDOW_OBJECT*>& Windows() const { return windows_; }
  size_t Count() const { return windows_.size(); }
  // The position of the window, front first, or -1 when it is not attached.
  int Index(const UI_WINDOW_OBJECT* window) const;
  bool IsAttached(const UI_WINDOW_OBJECT* window) const { return Index(window) >= 0; }
  // The front window that carries WOAF_MODAL, or null.
  UI_WINDOW_OBJECT* ModalWindow() const;
  // The top-level window that holds a native window (any depth), or null.
  UI_WINDOW_OBJECT* WindowOf(HWND window) const;
  // The native window that stands for the manager (for WinHelp): the front window's.
  HWND NativeWindow() const;

  WindowsDisplay* display() const { return display_; }
  EventManager* eventManager() const { return eventManager_; }
  EXIT_FUNCTION exitFunction = nullptr;

private:
  EVENT_TYPE DispatchNative(const UI_EVENT& event);
  void FlushDeletes();

  WindowsDisplay* display_;
  EventManager* eventManager_;
  std::vector<UI_WINDOW_OBJECT*> windows_;  // front first
  std::vector<UI_WINDOW_OBJECT*> toDelete_;
  int depth_ = 0;
  WindowManager* previous_;
};
