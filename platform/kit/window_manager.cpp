/*
 * Keeps the top-level windows in a front-first vector and routes events to them. Event answers a
 * few kit codes itself, sends native messages through the system's dispatcher and gives other
 * codes to the front window. Attach, Remove and ToFront keep the vector in step with the native
 * windows, and a modal window limits what may come forward. While an Event call is running, Close
 * only queues a window for deletion; the outermost call deletes it at its end, so code still
 * running in a closed window keeps a live object. The destructor of a window calls Forget, which
 * drops its pointer from both vectors.
 */
#include "platform/kit/window_manager.h"

#include <algorithm>

#include "platform/kit/display.h"
#include "platform/kit/native_window.h"

namespace {

WindowManager* gCurrent = nullptr;

// Counts the window manager's Event calls in progress, so that windows closed inside one are
// deleted only once it has returned.
struct DepthGuard {
  int& depth;
  explicit DepthGuard(int& d) : depth(d) { ++depth; }
  ~DepthGuard() { --depth; }
};

}  // namespace

WindowManager::WindowManager(WindowsDisplay* display, EventManager* eventManager)
    : display_(display), eventManager_(eventManager), previous_(gCurrent) {
  gCurrent = this;
}

WindowManager::~WindowManager() {
  FlushDeletes();
  // Windows still attached are deleted whatever their flags, WOAF_NO_DESTROY included. Remove
  // shortens the vector on each pass, which ends the loop.
  while (!windows_.empty()) {
    UI_WINDOW_OBJECT* window = windows_.front();
    Remove(window);
    delete window;
  }
  if (gCurrent == this) gCurrent = previous_;
}

WindowManager* WindowManager::Current() { return gCurrent; }

int WindowManager::Index(const UI_WINDOW_OBJECT* window) const {
  auto it = std::find(windows_.begin(), windows_.end(), window);
  return it == windows_.end() ? -1 : static_cast<int>(it - windows_.begin());
}

UI_WINDOW_OBJECT* WindowManager::ModalWindow() const {
  for (UI_WINDOW_OBJECT* w : windows_)
    if (w->woAdvancedFlags & WOAF_MODAL) return w;
  return nullptr;
}

void WindowManager::Attach(UI_WINDOW_OBJECT* window) {
  if (!window) return;
  if (IsAttached(window)) {
    ToFront(window);
    return;
  }
  if (window->parent) return;  // a child belongs to its window
  // A modal window stays in front of windows attached after it, unless they are modal too.
  UI_WINDOW_OBJECT* modal = ModalWindow();
  // Finding a modal window proves the vector is not empty, so begin() + 1 is valid. With modal M
  // in front of A, attaching a plain B gives M, B, A.
  if (modal && !(window->woAdvancedFlags & WOAF_MODAL)) windows_.insert(windows_.begin() + 1, window);
  else windows_.insert(windows_.begin(), window);
  if (!window->hwnd) window->CreateNative(nullptr);
  if (window->hwnd) {
    ShowWindow(window->hwnd, SW_SHOW);
    // A window slotted in behind a modal one is shown but not activated, and its children do not
    // get the focus.
    if (windows_.front() == window) {
      SetActiveWindow(window->hwnd);
      if (auto* w = dynamic_cast<UIW_WINDOW*>(window)) w->SetCurrent(w->current);
    }
  }
  window->Event(UI_EVENT(S_SHOW, 0, 0, window));
}

UI_WINDOW_OBJECT* WindowManager::Remove(UI_WINDOW_OBJECT* window) {
  auto it = std::find(windows_.begin(), windows_.end(), window);
  if (it == windows_.end()) return nullptr;
  // The window leaves the vector before its native window is destroyed, so First and WindowOf no
  // longer find it during the destruction.
  windows_.erase(it);
  window->DestroyNative();
  if (UI_WINDOW_OBJECT* front = First(); front && front->hwnd) {
    SetActiveWindow(front->hwnd);
    if (auto* w = dynamic_cast<UIW_WINDOW*>(front)) w->SetCurrent(w->current);
  }
  return window;
}

void WindowManager::Center(UI_WINDOW_OBJECT* window) {
  if (!window) return;
  if (!window->pixelPlaced) window->UpdateRegion();
  UI_REGION& r = window->trueRegion;
  int width = r.Width();
  int height = r.Height();
  int screenWidth = display_ ? display_->Width() : 1024;
  int screenHeight = display_ ? display_->Height() : 768;
  // Regions are inclusive, hence the - 1 below. A 400 by 300 window on a 1024 by 768 screen gets
  // left 312, top 234, right 711 and bottom 533. A window larger than the screen starts at 0.
  r.left = std::max(0, (screenWidth - width) / 2);
  r.top = std::max(0, (screenHeight - height) / 2);
  r.right = r.left + width - 1;
  r.bottom = r.top + height - 1;
  window->pixelPlaced = true;
  if (window->hwnd) MoveWindow(window->hwnd, r.left, r.top, width, height, TRUE);
}

void WindowManager::Close(UI_WINDOW_OBJECT* window) {
  if (!window) return;
  Remove(window);
  if (window->woAdvancedFlags & WOAF_NO_DESTROY) return;
  if (std::find(toDelete_.begin(), toDelete_.end(), window) == toDelete_.end()) toDelete_.push_back(window);
  if (depth_ == 0) FlushDeletes();
}

// Runs from the destructor of the window, so it only compares pointers and never calls into the
// object.
void WindowManager::Forget(UI_WINDOW_OBJECT* window) {
  toDelete_.erase(std::remove(toDelete_.begin(), toDelete_.end(), window), toDelete_.end());
  auto it = std::find(windows_.begin(), windows_.end(), window);
  if (it != windows_.end()) windows_.erase(it);
}

void WindowManager::FlushDeletes() {
  while (!toDelete_.empty()) {
    UI_WINDOW_OBJECT* window = toDelete_.back();
    toDelete_.pop_back();
    delete window;  // its destructor forgets it again, harmlessly
  }
}

void WindowManager::ToFront(UI_WINDOW_OBJECT* window) {
  auto it = std::find(windows_.begin(), windows_.end(), window);
  if (it == windows_.end() || it == windows_.begin()) return;
  UI_WINDOW_OBJECT* modal = ModalWindow();
  if (modal && modal != window) return;  // nothing comes in front of a modal window
  windows_.erase(it);
  windows_.insert(windows_.begin(), window);
  if (window->hwnd) BringWindowToTop(window->hwnd);
}

UI_WINDOW_OBJECT* WindowManager::WindowOf(HWND native) const {
  // Climbs the native parents, so that a message for a control is traced to the top-level window
  // that holds it.
  for (HWND h = native; h; h = GetParent(h)) {
    for (UI_WINDOW_OBJECT* w : windows_)
      if (w->hwnd == h) return w;
  }
  return nullptr;
}

HWND WindowManager::NativeWindow() const {
  UI_WINDOW_OBJECT* front = First();
  return front ? front->hwnd : nullptr;
}

EVENT_TYPE WindowManager::DispatchNative(const UI_EVENT& event) {
  const MSG& msg = event.message;
  if (!msg.hwnd) {
    UI_WINDOW_OBJECT* front = First();
    return front ? front->Event(event) : S_NO_OBJECT;
  }
  if (kitnative::IsInputMessage(msg.message)) {
    UI_WINDOW_OBJECT* modal = ModalWindow();
    if (modal && WindowOf(msg.hwnd) != modal) return S_CONTINUE;  // input behind a modal window
  }
  return static_cast<EVENT_TYPE>(DispatchMessageA(&msg));
}

EVENT_TYPE WindowManager::Event(const UI_EVENT& event) {
  EVENT_TYPE answer;
  {
    DepthGuard guard(depth_);
    // KE_EXIT is answered even with no windows left. Past this test the vector is not empty, so
    // First() in the default case is not null.
    if (windows_.empty() && event.type != KE_EXIT) {
      answer = S_NO_OBJECT;
    } else {
      switch (event.type) {
        case KE_EXIT: answer = KE_EXIT; break;
        case KE_CLOSE_REQUEST:
          answer = exitFunction ? exitFunction(display_, eventManager_, this) : KE_EXIT;
          break;
        case KE_WAKE: answer = KE_WAKE; break;
        case E_MSWINDOWS:
        case E_KEY: answer = DispatchNative(event); break;
        default: {
          UI_WINDOW_OBJECT* front = First();
          answer = front->Event(event);
          break;
        }
      }
    }
  }
  // The guard's block has ended, so depth_ counts only outer calls. In an Event nested in another
  // it is 1 here and nothing is deleted; when the outer one gets here it is 0.
  if (depth_ == 0) FlushDeletes();
  return answer;
}
