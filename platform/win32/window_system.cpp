/*
 * Runs a Win32-style window system on one user-interface thread, drawing every window on a single
 * cairo desktop surface. Input read from the display or queued by the Inject calls is turned into
 * messages, and GetMessageInternal looks for them in a fixed order: posted messages, quit, input,
 * paints, timers. Other threads hand in posts, input and calls through queues guarded by one lock,
 * then write to a pipe that ends the loop's poll. The C-style functions at the end find their
 * state through the current WindowSystem and fail or return zero when there is none. Drawing
 * gathers as a damaged rectangle, which the loop presents once it has no message to give.
 */
#include "platform/win32/window_system.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/win32/kernel.h"
#include "platform/win32/message_box.h"
#include "platform/win32/ws_internal.h"

namespace win32 {
namespace {

// The user-interface thread reads `current`; other threads take a hold on the state through
// `currentHeld`, which the destructor clears under `currentLock` before it frees anything.
std::atomic<WindowSystem*> current{nullptr};
// Allocated once and not freed, so a thread still running while the process exits can lock it
// after static objects are gone.
std::mutex& CurrentLock() {
  static auto* lock = new std::mutex;
  return *lock;
}
// One owner of the state; a copy taken under CurrentLock keeps the Impl alive after the
// WindowSystem itself is destroyed.
std::shared_ptr<WindowSystem::Impl>& CurrentHeld() {
  static auto* held = new std::shared_ptr<WindowSystem::Impl>;
  return *held;
}

// Larger than any monitor; a desktop of this side squared takes 256 MB.
constexpr int kMaxDesktopSide = 8192;

// The steady clock does not jump when the wall clock is set, so timer due times and double-click
// intervals stay right.
uint64_t MonotonicMs() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

// A window filter also accepts messages for the filter's children. A range of 0 to 0 means no
// range: 0x100 to 0x108 accepts 0x102 and refuses 0x200, while 0 to 0 accepts both.
bool Matches(const MSG& m, HWND filter, UINT min, UINT max) {
  if (filter && m.hwnd != filter && !IsChild(filter, m.hwnd)) return false;
  if (min == 0 && max == 0) return true;
  return m.message >= min && m.message <= max;
}

}  // namespace

std::string Lower(const std::string& s) {
  std::string out = s;
  // tolower is undefined for negative values, which a plain char above 127 can be, hence the cast
  // to unsigned char first.
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Returns a bare pointer that keeps nothing alive, so it suits the user-interface thread; any
// other thread goes through HoldCurrentWs.
WindowSystem::Impl* Ws() {
  WindowSystem* ws = current.load();
  return ws ? &ws->impl() : nullptr;
}

// Copying under the lock leaves two outcomes: the destructor was first and the caller gets null,
// or the caller's copy keeps the state in memory until it is dropped.
std::shared_ptr<WindowSystem::Impl> HoldCurrentWs() {
  std::lock_guard<std::mutex> hold(CurrentLock());
  return CurrentHeld();
}

// The pipe is closed here and not in ~WindowSystem, because a thread holding the state may still
// call Wake after that. Closing sooner could send its byte to an unrelated file that had been
// given the same descriptor number.
WindowSystem::Impl::~Impl() {
  if (wakeRead >= 0) close(wakeRead);
  if (wakeWrite >= 0) close(wakeWrite);
}

Window::~Window() {
  if (update) cairo_region_destroy(update);
  for (cairo_region_t* region : visible)
    if (region) cairo_region_destroy(region);
}

// Also returns a window marked dead while its entry is still in the map; FindLive is for callers
// about to use the window. The map keeps ownership either way.
Window* WindowSystem::Impl::Find(HWND handle) const {
  auto it = windows.find(reinterpret_cast<uintptr_t>(handle));
  return it == windows.end() ? nullptr : it->second.get();
}

Window* WindowSystem::Impl::FindLive(HWND handle) const {
  Window* w = Find(handle);
  return w && !w->dead ? w : nullptr;
}

// The byte goes in before the flag is set. The other way round, the loop could clear the flag,
// drain an empty pipe and then receive a byte no flag announces, so poll would keep returning at
// once until the next Wake.
void WindowSystem::Impl::Wake() {
  char byte = 1;
  // The pipe does not block, so a write to a full one fails; that does no harm, since the bytes
  // already there wake the loop.
  ssize_t ignored = write(wakeWrite, &byte, 1);
  (void)ignored;
  wakePending.store(true, std::memory_order_release);
}

// Damage is one bounding rectangle, not a list: (0,0,10,10) and (90,90,100,100) become
// (0,0,100,100). Clipping to the desktop first keeps Present from being given an area outside the
// pixels.
void WindowSystem::Impl::AddDamage(const RECT& area) {
  RECT clipped;
  RECT screen{0, 0, width, height};
  if (!IntersectRect(&clipped, &area, &screen)) return;
  if (IsRectEmpty(&damage)) damage = clipped;
  else UnionRect(&damage, &damage, &clipped);
}

void WindowSystem::Impl::Present() {
  if (IsRectEmpty(&damage)) return;
  // cairo may still hold drawing back; it must be flushed before the pixels are read directly.
  cairo_surface_flush(desktop);
  display->Present(reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(desktop)), width,
                   height, cairo_image_surface_get_stride(desktop), damage);
  damage = RECT{0, 0, 0, 0};
}

void WindowSystem::Impl::RunCalls() {
  for (;;) {
    CrossCall* call = nullptr;
    {
      std::lock_guard<std::mutex> hold(lock);
      if (calls.empty()) return;
      // Taken off the queue before it runs, so a call that itself runs a message loop does not
      // meet itself again. It runs without the lock because it may post or inject, which take the
      // same lock.
      call = calls.front();
      calls.pop_front();
    }
    intptr_t result = call->call();
    {
      std::lock_guard<std::mutex> hold(lock);
      call->result = result;
      call->ran = true;
      // Once `done` is set and the lock released, the waiting thread may return and its CrossCall,
      // a local variable there, is gone. Nothing may touch `call` after this block.
      call->done = true;
    }
    callDone.notify_all();
  }
}

// Runs the call directly on the user-interface thread; from any other it queues the call and
// blocks until the loop reaches RunCalls. Returns false, leaving the call unrun, when the window
// system has closed or closes during the wait.
bool WindowSystem::Impl::RunOnUiThread(const std::function<intptr_t()>& call, intptr_t* result) {
  if (OnUiThread()) {
    *result = call();
    return true;
  }
  CrossCall cross;
  cross.call = call;
  std::unique_lock<std::mutex> hold(lock);
  if (closed) return false;
  // The queue holds a pointer to this stack object, which is valid only because the function does
  // not return before `done` is set.
  calls.push_back(&cross);
  Wake();
  // All waiting threads share this condition variable, so a wake-up may be for someone else's
  // call; the predicate tests this one's own flag.
  callDone.wait(hold, [&] { return cross.done; });
  *result = cross.result;
  return cross.ran;
}

namespace {

// The presenter of MessageBoxA while a window system lives: the box shows on the window system
// current at the call, and the default presenter answers when there is none or it closes first.
int PresentOnCurrentWindowSystem(HWND owner, const char* text, const char* caption, UINT type) {
  // The hold keeps the state alive through the wait, even if the window system is destroyed
  // meanwhile. Capturing the text by reference works because this thread stays blocked until the
  // box is answered.
  std::shared_ptr<WindowSystem::Impl> s = HoldCurrentWs();
  intptr_t answer = 0;
  if (s && s->RunOnUiThread([&]() -> intptr_t { return ShowMessageBoxWindow(owner, text, caption, type); },
                            &answer))
    return static_cast<int>(answer);
  return PresentDefaultMessageBox(owner, text, caption, type);
}

}  // namespace

void WindowSystem::Impl::EnterModal(HWND window) {
  modalStack.push_back(window);
  if (modalHook) {
    // A copy is called, so a hook that replaces or clears `modalHook` while running does not
    // destroy the function being executed. The window is already on the stack, so ModalWindow
    // returns it inside the hook.
    auto hook = modalHook;
    hook(window);
  }
}

// Searches for the window instead of popping the top, so modal windows may end in any order; one
// that is not on the stack is ignored.
void WindowSystem::Impl::LeaveModal(HWND window) {
  auto it = std::find(modalStack.begin(), modalStack.end(), window);
  if (it != modalStack.end()) modalStack.erase(it);
}

WindowSystem::WindowSystem(std::unique_ptr<Display> display, WindowSystemOptions options)
    : impl_(std::make_shared<Impl>()) {
  Impl& s = *impl_;
  s.owner = this;
  s.display = display ? std::move(display) : CreateHeadlessDisplay();
  s.clock = options.clock ? options.clock : MonotonicMs;
  // Whichever thread constructs the object becomes the user-interface thread, and OnUiThread
  // decides between a direct and a queued call from then on.
  s.uiThread = std::this_thread::get_id();
  s.uiThreadId = static_cast<DWORD>(syscall(SYS_gettid));
  s.width = std::clamp(options.width, 1, kMaxDesktopSide);
  s.height = std::clamp(options.height, 1, kMaxDesktopSide);
  s.desktop = cairo_image_surface_create(CAIRO_FORMAT_RGB24, s.width, s.height);
  int fds[2];
  // O_NONBLOCK matters at both ends: the loop drains until a read finds nothing, and Wake must not
  // stall a poster when the pipe is full.
  if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
    s.wakeRead = fds[0];
    s.wakeWrite = fds[1];
  }
  {
    // Both ways of finding the state are set under one lock, so HoldCurrentWs does not see the
    // pair half changed.
    std::lock_guard<std::mutex> hold(CurrentLock());
    current.store(this);
    CurrentHeld() = impl_;
  }
  RegisterBuiltinClasses();
  // The desktop window: the root of the tree, drawn first.
  auto desk = std::make_unique<Window>();
  // The desktop takes the first handle, and the counter then moves on by 4.
  desk->handle = reinterpret_cast<HWND>(s.nextHandle);
  s.nextHandle += 4;
  desk->cls = &s.classes["#32769"];
  desk->proc = DesktopProc;
  desk->style = WS_VISIBLE | WS_CLIPCHILDREN;
  desk->rect = RECT{0, 0, s.width, s.height};
  // The whole desktop starts as its own update region, so the first search for a paint finds it
  // due.
  desk->update = cairo_region_create_rectangle(
      std::array<cairo_rectangle_int_t, 1>{{{0, 0, s.width, s.height}}}.data());
  desk->erase = true;
  // The bare pointer is taken before the unique_ptr moves into the map; the move transfers
  // ownership and leaves the object at the same address.
  s.desktopWindow = desk.get();
  s.liveHandles.insert(reinterpret_cast<uintptr_t>(desk->handle));
  s.windows[reinterpret_cast<uintptr_t>(desk->handle)] = std::move(desk);
  s.display->Resize(s.width, s.height);
  SetMessageBoxPresenter(PresentOnCurrentWindowSystem);
}

WindowSystem::~WindowSystem() {
  Impl& s = *impl_;
  // Cleared first, so message boxes from here on go to the default presenter and not to a loop
  // that is ending.
  SetMessageBoxPresenter(nullptr);
  // Comes before `current` is cleared, so code reached from it still finds this window system
  // through Ws().
  DestroyAll();
  {
    // No other thread takes a new hold from here on; those holding one find `closed`.
    std::lock_guard<std::mutex> hold(CurrentLock());
    current.store(nullptr);
    CurrentHeld().reset();
  }
  {
    // Under the lock RunOnUiThread checks `closed`: once it is set no call is queued again,
    // and the calls already waiting are answered.
    std::lock_guard<std::mutex> hold(s.lock);
    s.closed = true;
    // These calls are marked done but not `ran`, which is how RunOnUiThread tells its caller that
    // the work did not happen.
    for (CrossCall* call : s.calls) {
      call->result = 0;
      call->done = true;
    }
    s.calls.clear();
  }
  s.callDone.notify_all();
  // What only this thread touches goes now; the rest goes with the last holder.
  s.windows.clear();
  s.menus.clear();
  s.timers.clear();
  s.modalHook = nullptr;
  s.modalStack.clear();
  s.watches.clear();
  cairo_surface_destroy(s.desktop);
  s.desktop = nullptr;
  s.display.reset();
}

WindowSystem* WindowSystem::Current() { return current.load(); }
Display& WindowSystem::display() { return *impl_->display; }
int WindowSystem::width() const { return impl_->width; }
int WindowSystem::height() const { return impl_->height; }
uint64_t WindowSystem::Now() const { return impl_->Now(); }

// Builds the new desktop completely before giving up the old one, so a failed allocation leaves
// size, surface and windows as they were.
void WindowSystem::Resize(int width, int height) {
  Impl& s = *impl_;
  // The size may come from the X server (a ConfigureNotify): bounded, and the old desktop kept
  // when no surface of the new size can be had.
  width = std::clamp(width, 1, kMaxDesktopSide);
  height = std::clamp(height, 1, kMaxDesktopSide);
  if (width == s.width && height == s.height) return;
  cairo_surface_t* next = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  // cairo reports failure through an error surface and not a null pointer, so the status is tested
  // and the object is still released.
  if (cairo_surface_status(next) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(next);
    return;
  }
  cairo_surface_destroy(s.desktop);
  s.desktop = next;
  s.width = width;
  s.height = height;
  s.desktopWindow->rect = RECT{0, 0, width, height};
  s.GeometryChanged();
  s.display->Resize(width, height);
  // The new surface starts out blank and nothing is copied over from the old one, so the whole
  // area has to be painted again.
  InvalidateScreenArea(RECT{0, 0, width, height});
}

// May be called from any thread. The event is only queued here; it becomes a message when the
// user-interface thread next looks for one, so its effects are not visible on return.
void WindowSystem::Inject(const InputEvent& event) {
  Impl& s = *impl_;
  {
    std::lock_guard<std::mutex> hold(s.lock);
    s.input.push_back(event);
  }
  s.Wake();
}

void WindowSystem::InjectMouseMove(int x, int y) {
  InputEvent e;
  e.kind = InputEvent::kMouseMove;
  e.x = x;
  e.y = y;
  Inject(e);
}
// Buttons are numbered 1 for left and 3 for right; ConvertMouse takes any other number as the
// middle one.
void WindowSystem::InjectButton(int x, int y, int button, bool down) {
  InputEvent e;
  e.kind = down ? InputEvent::kButtonDown : InputEvent::kButtonUp;
  e.x = x;
  e.y = y;
  e.button = button;
  Inject(e);
}
void WindowSystem::InjectWheel(int x, int y, int notches) {
  InputEvent e;
  e.kind = InputEvent::kWheel;
  e.x = x;
  e.y = y;
  // Two notches forward give 240 and one back gives -120, the units WM_MOUSEWHEEL carries.
  e.wheel = notches * WHEEL_DELTA;
  Inject(e);
}
// The move comes first so the window under the point sees the pointer arrive before the press. Two
// clicks on one spot within 500 ms make a double click if the window's class asks for them.
void WindowSystem::InjectClick(int x, int y, int button) {
  InjectMouseMove(x, y);
  InjectButton(x, y, button, true);
  InjectButton(x, y, button, false);
}
void WindowSystem::InjectKeyDown(UINT vk) {
  InputEvent e;
  e.kind = InputEvent::kKeyDown;
  e.virtualKey = vk;
  Inject(e);
}
void WindowSystem::InjectKeyUp(UINT vk) {
  InputEvent e;
  e.kind = InputEvent::kKeyUp;
  e.virtualKey = vk;
  Inject(e);
}
void WindowSystem::InjectKey(UINT vk) {
  InjectKeyDown(vk);
  InjectKeyUp(vk);
}
// Works backwards from characters to the keys of a US layout, so the text passes through the same
// key messages as typing and TranslateMessage makes the characters again.
void WindowSystem::InjectText(const std::string& text) {
  // A symbol's position here is the digit it shares a key with: '#' is at index 3, so it becomes
  // Shift and '3'. strchr also matches the terminating zero, which is why `c` itself is tested
  // below.
  static const char* shifted = ")!@#$%^&*(";
  for (char c : text) {
    UINT vk = 0;
    bool shift = false;
    if (c >= 'a' && c <= 'z') vk = static_cast<UINT>(std::toupper(c));
    else if (c >= 'A' && c <= 'Z') vk = static_cast<UINT>(c), shift = true;
    else if (c >= '0' && c <= '9') vk = static_cast<UINT>(c);
    else if (const char* p = std::strchr(shifted, c); p && c) vk = static_cast<UINT>('0' + (p - shifted)), shift = true;
    else {
      switch (c) {
        case ' ': vk = VK_SPACE; break;
        case '\n': case '\r': vk = VK_RETURN; break;
        case '\t': vk = VK_TAB; break;
        case '.': vk = VK_OEM_PERIOD; break;
        case '>': vk = VK_OEM_PERIOD; shift = true; break;
        case ',': vk = VK_OEM_COMMA; break;
        case '<': vk = VK_OEM_COMMA; shift = true; break;
        case '-': vk = VK_OEM_MINUS; break;
        case '_': vk = VK_OEM_MINUS; shift = true; break;
        case '=': vk = VK_OEM_PLUS; break;
        case '+': vk = VK_OEM_PLUS; shift = true; break;
        case '/': vk = VK_OEM_2; break;
        case '?': vk = VK_OEM_2; shift = true; break;
        case ';': vk = VK_OEM_1; break;
        case ':': vk = VK_OEM_1; shift = true; break;
        case '\\': vk = VK_OEM_5; break;
        case '~': vk = VK_OEM_3; shift = true; break;
        // This continues the loop over the text, not the switch, so a character with no key here
        // is passed over without any event, not even a Shift.
        default: continue;
      }
    }
    if (shift) InjectKeyDown(VK_SHIFT);
    InjectKey(vk);
    if (shift) InjectKeyUp(VK_SHIFT);
  }
}
void WindowSystem::InjectClose() {
  InputEvent e;
  e.kind = InputEvent::kClose;
  Inject(e);
}

void WindowSystem::InjectActivateApp(bool active) {
  InputEvent e;
  e.kind = active ? InputEvent::kFocusIn : InputEvent::kFocusOut;
  Inject(e);
}

// Tells what the message loop has last converted, so it does not change at the moment
// InjectActivateApp is called.
bool WindowSystem::AppActive() const { return impl_->appActive; }

void WindowSystem::SetModalHook(std::function<void(HWND)> hook) { impl_->modalHook = std::move(hook); }
// The innermost modal window, the one entered last, or null when none is open.
HWND WindowSystem::ModalWindow() const {
  return impl_->modalStack.empty() ? nullptr : impl_->modalStack.back();
}

// Comes to an end because DispatchMessageA empties a window's update region after its WM_PAINT.
// Peeking also converts waiting raw input, whose messages stay queued for the program's own loop.
void WindowSystem::PaintAll() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE)) DispatchMessageA(&msg);
  impl_->Present();
}

std::vector<uint32_t> WindowSystem::DesktopPixels() const {
  Impl& s = *impl_;
  cairo_surface_flush(s.desktop);
  std::vector<uint32_t> out(static_cast<size_t>(s.width) * s.height);
  const unsigned char* data = cairo_image_surface_get_data(s.desktop);
  int stride = cairo_image_surface_get_stride(s.desktop);
  for (int y = 0; y < s.height; ++y) {
    // Copied row by row because cairo may pad its rows: the stride can be larger than width times
    // 4, while the result is packed.
    std::memcpy(&out[static_cast<size_t>(y) * s.width], data + static_cast<size_t>(y) * stride,
                static_cast<size_t>(s.width) * 4);
  }
  // The top byte of an RGB24 pixel is unused and may hold anything; masking it lets pixels be
  // compared as plain 0xRRGGBB values.
  for (auto& p : out) p &= 0xFFFFFFu;
  return out;
}

uint32_t WindowSystem::DesktopPixel(int x, int y) const {
  Impl& s = *impl_;
  // Outside the desktop the answer is 0, which looks the same as a black pixel.
  if (x < 0 || y < 0 || x >= s.width || y >= s.height) return 0;
  cairo_surface_flush(s.desktop);
  const unsigned char* data = cairo_image_surface_get_data(s.desktop);
  uint32_t p;
  // Rows are stride bytes apart and pixels 4: with a stride of 4096, the pixel at x 3, y 2 lies at
  // byte 2 * 4096 + 12 = 8204.
  std::memcpy(&p, data + static_cast<size_t>(y) * cairo_image_surface_get_stride(s.desktop) + x * 4, 4);
  return p & 0xFFFFFFu;
}

bool WindowSystem::SaveDesktopPng(const std::string& path) const {
  cairo_surface_flush(impl_->desktop);
  return cairo_surface_write_to_png(impl_->desktop, path.c_str()) == CAIRO_STATUS_SUCCESS;
}

// A result of 0 may mean either that the call returned 0 or that the window system closed before
// running it.
intptr_t WindowSystem::RunOnUiThread(const std::function<intptr_t()>& call) {
  std::shared_ptr<Impl> held = impl_;  // the wait may outlast this window system
  intptr_t result = 0;
  return held->RunOnUiThread(call, &result) ? result : 0;
}

// ---- Input into messages ----
namespace {

// Asks the target for a hit test and moves to its parent as long as the answer is HTTRANSPARENT.
// Both references are results: `target` ends as the window that accepted the point, or null if the
// chain reached the desktop, and `hit` as the last answer.
void SendToWindowOrParent(Window*& target, POINT pt, LRESULT& hit) {
  while (target) {
    hit = CallProc(target, WM_NCHITTEST, 0, MAKELPARAM(pt.x, pt.y));
    if (hit != HTTRANSPARENT) return;
    Window* up = target->parent;
    target = (up && up != Ws()->desktopWindow) ? up : nullptr;
  }
}

void UpdatePointerShape() { ShowPointer(Ws()->cursorHandle); }

// In a `keys` entry, bit 0x80 means the key is down and bit 0x01 is its toggle state.
WPARAM MouseKeyFlags() {
  WindowSystem::Impl& s = *Ws();
  WPARAM flags = 0;
  if (s.keys[VK_LBUTTON] & 0x80) flags |= MK_LBUTTON;
  if (s.keys[VK_RBUTTON] & 0x80) flags |= MK_RBUTTON;
  if (s.keys[VK_MBUTTON] & 0x80) flags |= MK_MBUTTON;
  if (s.keys[VK_SHIFT] & 0x80) flags |= MK_SHIFT;
  if (s.keys[VK_CONTROL] & 0x80) flags |= MK_CONTROL;
  return flags;
}

// The time and cursor are those of the conversion, not of the moment the event was injected. No
// lock is taken, since `inputMessages` is used on the user-interface thread.
void Queue(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  WindowSystem::Impl& s = *Ws();
  MSG m{hwnd, message, wParam, lParam, static_cast<DWORD>(s.Now()), s.cursor};
  s.inputMessages.push_back(m);
}

void ConvertMouse(const InputEvent& e) {
  WindowSystem::Impl& s = *Ws();
  // Cursor and button state are recorded before any early return, so they stay true even when the
  // event reaches no window.
  s.cursor = POINT{e.x, e.y};
  int vkButton = e.button == 1 ? VK_LBUTTON : e.button == 3 ? VK_RBUTTON : VK_MBUTTON;
  if (e.kind == InputEvent::kButtonDown) s.keys[vkButton] |= 0x80;
  if (e.kind == InputEvent::kButtonUp) s.keys[vkButton] &= 0x7F;
  if (s.captionDrag.window) {
    // A window follows the pointer by its caption until the left button is let go; its
    // caption stays within its parent's reach.
    Window* w = s.FindLive(s.captionDrag.window);
    if (w && e.kind == InputEvent::kMouseMove) {
      RECT area;
      GetClientRect(w->parent ? w->parent->handle : GetDesktopWindow(), &area);
      int width = w->rect.right - w->rect.left, height = w->rect.bottom - w->rect.top;
      // The position comes from the total travel since the drag began, so rounding or clamping
      // does not add up: origin 100, start 250 and pointer 270 give 120.
      int x = s.captionDrag.origin.x + e.x - s.captionDrag.start.x;
      int y = s.captionDrag.origin.y + e.y - s.captionDrag.start.y;
      // Keeps 32 pixels in reach at either side: a window 200 wide in an area of 800 may go from
      // -168 to 768. The min and max with 0 keep the lower bound from passing the upper in a tiny
      // parent, which std::clamp requires.
      x = std::clamp<int>(x, std::min<int>(0, 32 - width), std::max<int>(0, area.right - 32));
      y = std::clamp<int>(y, 0, std::max<int>(0, area.bottom - 20));
      MoveWindow(w->handle, x, y, width, height, TRUE);
    }
    // The drag ends when the window is gone or the left button comes up; until then the return
    // below keeps mouse events from becoming messages.
    if (!w || (e.kind == InputEvent::kButtonUp && e.button == 1)) s.captionDrag = {};
    return;
  }
  Window* target = nullptr;
  LRESULT hit = HTCLIENT;
  // With capture there is no hit test: `hit` stays HTCLIENT, so the window gets client messages
  // even while the pointer is outside it.
  if (Window* cap = s.FindLive(s.capture)) {
    target = cap;
  } else {
    target = WindowAtPoint(s.cursor);
    if (target == s.desktopWindow) target = nullptr;
    SendToWindowOrParent(target, s.cursor, hit);
  }
  if (!target) return;
  if (!ChainEnabled(target)) {
    // Only a press beeps; moves and releases over a target that is not enabled are dropped
    // silently.
    if (e.kind == InputEvent::kButtonDown) MessageBeep(0);
    return;
  }
  UINT base = 0;
  if (e.kind == InputEvent::kMouseMove) {
    // Called directly and not queued, so a cursor the window chooses is in place when the pointer
    // shape is updated next. Capture suppresses the question.
    if (!s.capture) CallProc(target, WM_SETCURSOR, reinterpret_cast<WPARAM>(target->handle),
                             MAKELPARAM(hit, WM_MOUSEMOVE));
    UpdatePointerShape();
    base = WM_MOUSEMOVE;
  } else {
    bool down = e.kind == InputEvent::kButtonDown;
    if (down) {
      Window* top = TopLevelOf(target);
      // A press activates the top-level window before its button message is queued. While a modal
      // window is open, only the one on top of the stack can be activated this way; otherwise any
      // but a tool window can.
      if (top && top->handle != s.active && !(top->exStyle & WS_EX_TOOLWINDOW) &&
          s.modalStack.empty())
        Activate(top, true);
      else if (top && top->handle != s.active && !s.modalStack.empty() &&
               top->handle == s.modalStack.back())
        Activate(top, true);
    }
    if (e.button == 1) base = down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
    else if (e.button == 3) base = down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
    else base = down ? WM_MBUTTONDOWN : WM_MBUTTONUP;
    if (down && (target->cls->info.style & CS_DBLCLKS) && s.lastClickWindow == target->handle &&
        s.lastClickMessage == base && s.Now() - s.lastClickTime <= 500 &&
        std::abs(s.lastClickPos.x - e.x) <= 4 && std::abs(s.lastClickPos.y - e.y) <= 4) {
      // For the left button, 0x201 plus 2 is 0x203, WM_LBUTTONDBLCLK.
      base += 2;  // the double-click message follows the button-up message
      // Forgetting the click makes a third quick press an ordinary one that starts a new pair, not
      // a second double click.
      s.lastClickWindow = nullptr;
    } else if (down) {
      s.lastClickWindow = target->handle;
      s.lastClickMessage = base;
      s.lastClickTime = s.Now();
      s.lastClickPos = s.cursor;
    }
  }
  // Client messages carry key flags and client coordinates; non-client ones carry the hit code and
  // screen coordinates.
  if (hit == HTCLIENT) {
    POINT pt = s.cursor;
    ScreenToClient(target->handle, &pt);
    Queue(target->handle, base, MouseKeyFlags(), MAKELPARAM(pt.x, pt.y));
  } else {
    // Both message groups run in the same order, so the offset carries over: WM_LBUTTONDOWN 0x201
    // is 1 past WM_MOUSEMOVE and becomes 0xA1, WM_NCLBUTTONDOWN.
    UINT nc = base - WM_MOUSEMOVE + WM_NCMOUSEMOVE;
    if (base > WM_RBUTTONDBLCLK) return;  // no non-client middle button
    Queue(target->handle, nc, static_cast<WPARAM>(hit), MAKELPARAM(s.cursor.x, s.cursor.y));
  }
}

// The wheel goes to the capturing window or else to the one under the pointer, not to the focus,
// and keeps screen coordinates.
void ConvertWheel(const InputEvent& e) {
  WindowSystem::Impl& s = *Ws();
  s.cursor = POINT{e.x, e.y};
  Window* target = s.FindLive(s.capture);
  if (!target) {
    target = WindowAtPoint(s.cursor);
    if (target == s.desktopWindow) target = nullptr;
    LRESULT hit = HTCLIENT;
    SendToWindowOrParent(target, s.cursor, hit);
  }
  if (!target || !ChainEnabled(target)) return;
  // The delta shares wParam with the key flags as a 16-bit signed value: -120 is stored as 0xFF88,
  // so a reader must take the high word as a short.
  Queue(target->handle, WM_MOUSEWHEEL, MAKEWPARAM(MouseKeyFlags(), static_cast<WORD>(static_cast<short>(e.wheel))),
        MAKELPARAM(e.x, e.y));
}

void ConvertKey(const InputEvent& e) {
  WindowSystem::Impl& s = *Ws();
  UINT vk = e.virtualKey & 0xFF;
  bool down = e.kind == InputEvent::kKeyDown;
  // Read before the state changes: a press of a key already down is an auto-repeat.
  bool repeat = (s.keys[vk] & 0x80) != 0;
  if (down) {
    // The toggle bit flips on the first press only, so holding Caps Lock down does not switch it
    // back and forth.
    if (!repeat) s.keys[vk] ^= 0x01;
    s.keys[vk] |= 0x80;
  } else {
    s.keys[vk] &= 0x7F;
  }
  Window* target = s.FindLive(s.focus);
  if (!target) target = s.FindLive(s.active);
  if (!target || !ChainEnabled(target)) return;
  bool alt = (s.keys[VK_MENU] & 0x80) != 0;
  // Alt's own release has already cleared its state by now, so `alt` is false and VK_MENU must be
  // tested by name to give WM_SYSKEYUP.
  UINT message = down ? (alt || vk == VK_F10 ? WM_SYSKEYDOWN : WM_KEYDOWN)
                      : (alt || vk == VK_MENU ? WM_SYSKEYUP : WM_KEYUP);
  // The low bits hold a repeat count of 1, bit 29 is Alt, bit 30 the earlier state and bit 31 a
  // release. Without Alt, a first press gives 0x00000001, a repeat 0x40000001 and a release
  // 0xC0000001.
  LPARAM lp = 1 | (alt ? (1 << 29) : 0) | (repeat ? (1 << 30) : 0) | (down ? 0 : (3u << 30));
  Queue(target->handle, message, vk, lp);
}

void ConvertClose() {
  WindowSystem::Impl& s = *Ws();
  // As the system menu's Close would: the program's main window (the oldest top-level
  // window without an owner) is asked to close.
  HWND main = nullptr;
  // Handle numbers rise as they are given out, so the smallest one belongs to the oldest window.
  uintptr_t oldest = UINTPTR_MAX;
  for (Window* w : s.desktopWindow->children) {
    uintptr_t h = reinterpret_cast<uintptr_t>(w->handle);
    if (!w->dead && !w->owner && (w->style & WS_VISIBLE) && h < oldest) oldest = h, main = w->handle;
  }
  // Queued as a command, so the window's procedure may still refuse to close. With no candidate at
  // all, the quit message ends the loop instead.
  if (main) Queue(main, WM_SYSCOMMAND, SC_CLOSE, 0);
  else PostQuitMessage(0);
}

// Activation enters or leaves the program: every top-level window hears it, oldest first, and
// the active window's frame follows.
void ConvertAppActivation(bool active) {
  WindowSystem::Impl& s = *Ws();
  if (s.appActive == active) return;
  s.appActive = active;
  // Handles are collected first because a procedure called below may create or destroy windows and
  // so change `children`; each handle is looked up again before its call.
  std::vector<HWND> tops;
  for (Window* w : s.desktopWindow->children)
    if (!w->dead) tops.push_back(w->handle);
  std::sort(tops.begin(), tops.end(), [](HWND a, HWND b) {
    return reinterpret_cast<uintptr_t>(a) < reinterpret_cast<uintptr_t>(b);
  });
  for (HWND h : tops)
    if (Window* w = s.FindLive(h)) CallProc(w, WM_ACTIVATEAPP, active ? TRUE : FALSE, 0);
  if (Window* a = s.FindLive(s.active)) {
    MarkFrameDirty(a);
    CallProc(a, WM_NCACTIVATE, active ? TRUE : FALSE, 0);
  }
}

void ConvertInput(const InputEvent& e) {
  switch (e.kind) {
    case InputEvent::kMouseMove:
    case InputEvent::kButtonDown:
    case InputEvent::kButtonUp: ConvertMouse(e); break;
    case InputEvent::kKeyDown:
    case InputEvent::kKeyUp: ConvertKey(e); break;
    case InputEvent::kWheel: ConvertWheel(e); break;
    case InputEvent::kFocusIn: ConvertAppActivation(true); break;
    case InputEvent::kFocusOut: ConvertAppActivation(false); break;
    case InputEvent::kClose: ConvertClose(); break;
    // A resize event carries the new width and height in its x and y.
    case InputEvent::kResize: WindowSystem::Current()->Resize(e.x, e.y); break;
    case InputEvent::kExpose:
      // The desktop surface still has the pixels, so an exposed area only needs presenting again;
      // no window has to repaint.
      Ws()->AddDamage(RECT{e.x, e.y, e.x + e.width, e.y + e.height});
      break;
  }
}

// Lists the tree parent first and gives each entry an `end` one past its last descendant, so a
// whole subtree can be skipped in one step. A parent with two childless children yields ends 3, 2
// and 3.
void AppendPaintOrder(std::vector<WindowSystem::Impl::PaintOrderEntry>& order, Window* w) {
  // An index and not a reference, because the recursive push_backs may move the vector's storage.
  size_t at = order.size();
  order.push_back({w, 0});
  for (Window* c : w->children) AppendPaintOrder(order, c);
  order[at].end = order.size();
}

#ifndef NDEBUG
// Whether `w` is within the filter and due a paint (frame or client).
bool DuePaint(const Window* w, HWND filter, const Window* desktop) {
  if (filter && w->handle != filter && !IsChild(filter, w->handle)) return false;
  return (w->ncDirty && w != desktop) || (w->update && !cairo_region_is_empty(w->update));
}
#endif

// The next window due a WM_PAINT, parents before their children and each behind the siblings
// above it; the frames met on the way are painted (WM_NCPAINT) first. A search starts where
// the last one stopped while no window came due and the tree stood: those before were clean.
Window* FindPaintable(HWND filter) {
  WindowSystem::Impl& s = *Ws();
  auto& resume = s.paintResume;
  size_t i = 0;
  // The saved position is used only if the tree, the set of due windows and the filter are all
  // unchanged; otherwise the search starts at the root.
  if (resume.valid && resume.geometryEpoch == s.geometryEpoch && resume.paintEpoch == s.paintEpoch &&
      resume.filter == filter && s.paintOrderEpoch == s.geometryEpoch)
    i = resume.index;
  // Dropped for the length of the search, since a frame's procedure may run code that searches
  // again, and an early return must not leave an old position behind.
  resume.valid = false;
  for (;;) {
    if (s.paintOrderEpoch != s.geometryEpoch) {
      s.paintOrder.clear();
      AppendPaintOrder(s.paintOrder, s.desktopWindow);
      s.paintOrderEpoch = s.geometryEpoch;
      i = 0;
    }
#ifndef NDEBUG
    // Debug builds recheck the windows a resumed search passes over; one that came due without
    // moving the paint epoch would otherwise stay unpainted unnoticed.
    for (size_t j = 0; j < i;) {
      const Window* w = s.paintOrder[j].window;
      if (!(w->style & WS_VISIBLE) || w->noRedraw || w->dead) {
        j = s.paintOrder[j].end;
        continue;
      }
      if (DuePaint(w, filter, s.desktopWindow)) {
        std::fprintf(stderr, "window system: a window came due a paint without PaintDue\n");
        std::abort();
      }
      ++j;
    }
#endif
    // Taken before any procedure runs. If painting a frame makes an earlier window due, the epoch
    // moves on, the position saved with the old number no longer matches, and the next search
    // starts over.
    uint64_t geometry = s.geometryEpoch, due = s.paintEpoch;
    bool treeMoved = false;
    while (i < s.paintOrder.size()) {
      Window* w = s.paintOrder[i].window;
      if (!(w->style & WS_VISIBLE) || w->noRedraw || w->dead) {
        // A hidden, non-redrawing or dead window takes its descendants with it, so the search
        // jumps past the subtree.
        i = s.paintOrder[i].end;
        continue;
      }
      bool inFilter = !filter || w->handle == filter || IsChild(filter, w->handle);
      if (inFilter) {
        if (w->ncDirty && w != s.desktopWindow) {
          // Cleared before the call, so a procedure that makes the frame dirty again is not
          // overruled afterwards.
          w->ncDirty = false;
          CallProc(w, WM_NCPAINT, 1, 0);
          if (w->dead) return nullptr;
          if (s.geometryEpoch != geometry) {
            treeMoved = true;  // the order is rebuilt and the search begins again
            break;
          }
        }
        if (w->update && !cairo_region_is_empty(w->update)) {
          // Saves this window's own index, not the next: it stays due until painted, and the next
          // search must look at it again.
          resume = {true, i, geometry, due, filter};
          return w;
        }
      }
      ++i;
    }
    if (!treeMoved) {
      // The index is now past the end, so until an epoch or the filter changes, further searches
      // finish at once.
      resume = {true, i, geometry, due, filter};
      return nullptr;
    }
  }
}

// Picks the timer that has waited longest: at 120, one due at 90 goes before one due at 100. Equal
// times fall back on creation order. The pointer leads into `timers` and is good only until that
// list changes.
Timer* DueTimer(HWND filter, uint64_t now) {
  WindowSystem::Impl& s = *Ws();
  Timer* best = nullptr;
  for (auto& t : s.timers) {
    if (t.due > now) continue;
    if (filter && t.window != filter && !IsChild(filter, t.window)) continue;
    if (!best || t.due < best->due || (t.due == best->due && t.order < best->order)) best = &t;
  }
  return best;
}

}  // namespace

// Returns false only when there is no window system or when `wait` is off and nothing matches.
// Without `remove`, a found message stays where it is, and even a fruitless look runs cross-thread
// calls and converts input.
bool GetMessageInternal(MSG* msg, HWND filter, UINT min, UINT max, bool remove, bool wait) {
  WindowSystem::Impl* sp = Ws();
  if (!sp) return false;
  WindowSystem::Impl& s = *sp;
  for (;;) {
    s.RunCalls();
    RunWatchedDescriptors(s);
    std::vector<InputEvent> fresh;
    s.display->ReadInput(fresh);
    {
      std::lock_guard<std::mutex> hold(s.lock);
      // A byte whose flag is not set yet stays in the pipe: the wait wakes at once and the
      // next look drains it.
      if (s.wakePending.exchange(false, std::memory_order_acq_rel)) {
        char drain[64];
        while (read(s.wakeRead, drain, sizeof drain) > 0) {
        }
      }
      for (auto& e : fresh) s.input.push_back(e);
      for (auto it = s.posted.begin(); it != s.posted.end(); ++it) {
        if (!Matches(*it, filter, min, max)) continue;
        // Stamped here: the clock and the cursor belong to this thread, not the poster's.
        it->time = static_cast<DWORD>(s.Now());
        it->pt = s.cursor;
        *msg = *it;
        // The message has been copied out by now; the lines after this must read `msg`, since the
        // iterator is no longer valid.
        if (remove) s.posted.erase(it);
        s.messageTime = msg->time;
        s.messagePos = msg->pt;
        return true;
      }
      // Quit comes after the matching posted messages and only to a caller without any filter, so
      // a filtered loop does not swallow it.
      if (s.quitPosted && (!filter && (min == 0 && max == 0))) {
        *msg = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(s.quitCode), 0,
                   static_cast<DWORD>(s.Now()), s.cursor};
        if (remove) s.quitPosted = false;
        return true;
      }
    }
    // Raw input becomes messages in arrival order.
    for (;;) {
      // Raw events are converted one at a time, and only when no converted message matches. This
      // keeps the key state and cursor close to the message being handed out instead of running
      // ahead through the whole input queue.
      auto it = std::find_if(s.inputMessages.begin(), s.inputMessages.end(),
                             [&](const MSG& m) { return Matches(m, filter, min, max); });
      if (it != s.inputMessages.end()) {
        *msg = *it;
        if (remove) s.inputMessages.erase(it);
        s.messageTime = msg->time;
        s.messagePos = msg->pt;
        return true;
      }
      InputEvent e;
      {
        std::lock_guard<std::mutex> hold(s.lock);
        if (s.input.empty()) break;
        e = s.input.front();
        s.input.pop_front();
      }
      // Runs without the lock: conversion calls window procedures, and one that posts a message
      // would deadlock on a lock this thread already held.
      ConvertInput(e);
    }
    if (min <= WM_PAINT && (max >= WM_PAINT || (min == 0 && max == 0))) {
      if (Window* w = FindPaintable(filter)) {
        *msg = MSG{w->handle, WM_PAINT, 0, 0, static_cast<DWORD>(s.Now()), s.cursor};
        return true;
      }
    }
    uint64_t now = s.Now();
    if (min <= WM_TIMER && (max >= WM_TIMER || (min == 0 && max == 0))) {
      if (Timer* t = DueTimer(filter, now)) {
        *msg = MSG{t->window, WM_TIMER, t->id, reinterpret_cast<LPARAM>(t->proc),
                   static_cast<DWORD>(now), s.cursor};
        // The next due time counts from now and not from the missed one, so a slow loop gets no
        // burst: period 100, due at 1000 and taken at 1350, is next due at 1450.
        if (remove) t->due = now + std::max<UINT>(t->period, 1);
        return true;
      }
    }
    // Reached only when no message is left to give, so the drawing of several paints is shown
    // together.
    s.Present();
    if (!wait) return false;
    int timeout = -1;
    for (auto& t : s.timers) {
      int64_t left = static_cast<int64_t>(t.due) - static_cast<int64_t>(now);
      // At least 1 ms, because an overdue timer that the filter excludes would otherwise make poll
      // return at once and the loop spin. With no timers the timeout stays -1, which waits without
      // limit.
      left = std::max<int64_t>(left, 1);
      if (timeout < 0 || left < timeout) timeout = static_cast<int>(std::min<int64_t>(left, 1 << 30));
    }
    std::vector<pollfd> fds{pollfd{s.wakeRead, POLLIN, 0}};
    if (s.display->ConnectionFd() >= 0) fds.push_back(pollfd{s.display->ConnectionFd(), POLLIN, 0});
    AppendWatchedDescriptors(s, fds);
    // The result is not examined: whatever ended the wait, the loop goes back and looks at every
    // source again.
    poll(fds.data(), static_cast<nfds_t>(fds.size()), timeout);
  }
}

}  // namespace win32

using win32::Ws;

// ---- Messages ----
BOOL GetMessageA(LPMSG msg, HWND window, UINT filterMin, UINT filterMax) {
  auto* s = Ws();
  if (!s || !msg) return -1;
  // A filter window that no longer exists could match nothing, and the wait might never end, so it
  // is refused first.
  if (window && !s->FindLive(window)) {
    SetLastError(1400);
    return -1;
  }
  if (!win32::GetMessageInternal(msg, window, filterMin, filterMax, true, true)) return -1;
  // WM_QUIT gives 0 and errors give -1, which is also non-zero, so a loop should test for a result
  // above 0.
  return msg->message == WM_QUIT ? FALSE : TRUE;
}

BOOL PeekMessageA(LPMSG msg, HWND window, UINT filterMin, UINT filterMax, UINT remove) {
  if (!Ws() || !msg) return FALSE;
  return win32::GetMessageInternal(msg, window, filterMin, filterMax, (remove & PM_REMOVE) != 0, false)
             ? TRUE
             : FALSE;
}

BOOL WaitMessage() {
  MSG msg;
  auto* s = Ws();
  if (!s) return FALSE;
  // Waits by peeking with a wait; the message stays queued.
  return win32::GetMessageInternal(&msg, nullptr, 0, 0, false, true) ? TRUE : FALSE;
}

// May be called from any thread, so it takes a hold on the state instead of using Ws().
BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto s = win32::HoldCurrentWs();
  if (!s) return FALSE;
  {
    std::lock_guard<std::mutex> hold(s->lock);
    if (s->closed) return FALSE;
    // Checked against `liveHandles`, which is read under this lock, and not against `windows`,
    // which belongs to the user-interface thread.
    if (window && !s->liveHandles.count(reinterpret_cast<uintptr_t>(window))) {
      SetLastError(1400);
      return FALSE;
    }
    s->posted.push_back(MSG{window, message, wParam, lParam, 0, POINT{0, 0}});
  }
  s->Wake();
  return TRUE;
}

// The thread id is ignored: the message goes to the one queue with no window. DispatchMessageA
// finds no target for it, so the program's loop has to act on it itself.
BOOL PostThreadMessageA(DWORD, UINT message, WPARAM wParam, LPARAM lParam) {
  return PostMessageA(nullptr, message, wParam, lParam);
}

void PostQuitMessage(int exitCode) {
  auto s = win32::HoldCurrentWs();
  if (!s) return;
  {
    std::lock_guard<std::mutex> hold(s->lock);
    if (s->closed) return;
    // A flag and not a queued message: two calls before the loop looks give one WM_QUIT with the
    // later exit code.
    s->quitPosted = true;
    s->quitCode = exitCode;
  }
  s->Wake();
}

// On the user-interface thread this calls the procedure directly, ahead of anything queued. Other
// threads block until the loop runs the call there, so the caller must not hold anything that
// thread is waiting for.
LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto s = win32::HoldCurrentWs();
  if (!s) return 0;
  if (!s->OnUiThread()) {
    intptr_t result = 0;
    bool ran = s->RunOnUiThread(
        [=]() -> intptr_t { return SendMessageA(window, message, wParam, lParam); }, &result);
    return ran ? result : 0;
  }
  win32::Window* w = s->FindLive(window);
  if (!w) {
    SetLastError(1400);
    return 0;
  }
  return win32::CallProc(w, message, wParam, lParam);
}

LRESULT DispatchMessageA(const MSG* msg) {
  auto* s = Ws();
  if (!s || !msg) return 0;
  // A timer with a callback is served before the window lookup, so it works for timers that have
  // no window.
  if (msg->message == WM_TIMER && msg->lParam) {
    auto proc = reinterpret_cast<TIMERPROC>(msg->lParam);
    proc(msg->hwnd, WM_TIMER, msg->wParam, msg->time);
    return 0;
  }
  // The window may have been destroyed since the message was fetched; the message is then dropped.
  win32::Window* w = s->FindLive(msg->hwnd);
  if (!w) return 0;
  LRESULT r = win32::CallProc(w, msg->message, msg->wParam, msg->lParam);
  // The procedure may have destroyed the window, so `w` is looked up again and not reused.
  if (msg->message == WM_PAINT) {
    // A procedure that did not validate would be asked again at once; validate for it.
    if ((w = s->FindLive(msg->hwnd)) && w->update) cairo_region_subtract(w->update, w->update);
  }
  return r;
}

BOOL TranslateMessage(const MSG* msg) {
  auto* s = Ws();
  if (!s || !msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)) return FALSE;
  UINT vk = static_cast<UINT>(msg->wParam);
  bool shift = (s->keys[VK_SHIFT] & 0x80) != 0;
  bool caps = (s->keys[VK_CAPITAL] & 0x01) != 0;
  bool ctrl = (s->keys[VK_CONTROL] & 0x80) != 0;
  int ch = -1;
  if (vk >= 'A' && vk <= 'Z') {
    // Shift and Caps Lock cancel each other out: either one alone gives a capital, both together a
    // small letter.
    ch = (shift != caps) ? static_cast<int>(vk) : static_cast<int>(vk - 'A' + 'a');
    // Ctrl overrides the case and gives a control code: Ctrl+C is 'C' - 'A' + 1 = 3.
    if (ctrl) ch = static_cast<int>(vk - 'A' + 1);
  } else if (vk >= '0' && vk <= '9') {
    ch = shift ? ")!@#$%^&*("[vk - '0'] : static_cast<int>(vk);
  } else if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD0 + 9) {
    ch = static_cast<int>('0' + vk - VK_NUMPAD0);
  } else {
    switch (vk) {
      case VK_SPACE: ch = ' '; break;
      case VK_RETURN: ch = '\r'; break;
      case VK_BACK: ch = 8; break;
      case VK_TAB: ch = '\t'; break;
      case VK_ESCAPE: ch = 27; break;
      case VK_OEM_PERIOD: ch = shift ? '>' : '.'; break;
      case VK_OEM_COMMA: ch = shift ? '<' : ','; break;
      case VK_OEM_MINUS: ch = shift ? '_' : '-'; break;
      case VK_OEM_PLUS: ch = shift ? '+' : '='; break;
      case VK_OEM_1: ch = shift ? ':' : ';'; break;
      case VK_OEM_2: ch = shift ? '?' : '/'; break;
      case VK_OEM_3: ch = shift ? '~' : '`'; break;
      case VK_OEM_4: ch = shift ? '{' : '['; break;
      case VK_OEM_5: ch = shift ? '|' : '\\'; break;
      case VK_OEM_6: ch = shift ? '}' : ']'; break;
      case VK_OEM_7: ch = shift ? '"' : '\''; break;
      case VK_DECIMAL: ch = '.'; break;
      case VK_ADD: ch = '+'; break;
      case VK_SUBTRACT: ch = '-'; break;
      case VK_MULTIPLY: ch = '*'; break;
      case VK_DIVIDE: ch = '/'; break;
      default: break;
    }
  }
  if (ch < 0) return FALSE;
  MSG m = *msg;
  m.message = msg->message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR;
  m.wParam = static_cast<WPARAM>(ch);
  // Put at the front so the character is the next input message, ahead of keys already converted;
  // call this before fetching again, or the order of typing is lost. The copy keeps the key's
  // window, time and lParam.
  s->inputMessages.push_front(m);
  return TRUE;
}

DWORD GetMessageTime() { return Ws() ? Ws()->messageTime : 0; }
DWORD GetMessagePos() {
  auto* s = Ws();
  // x goes in the low word and y in the high: (300, 200) gives 0x00C8012C.
  return s ? static_cast<DWORD>(MAKELONG(s->messagePos.x, s->messagePos.y)) : 0;
}
SHORT GetKeyState(int vk) {
  auto* s = Ws();
  if (!s || vk < 0 || vk > 255) return 0;
  BYTE k = s->keys[vk];
  // Bit 0x8000 makes the SHORT negative when the key is down, and the lowest bit carries the
  // toggle. The state is that of the input converted so far.
  return static_cast<SHORT>(((k & 0x80) ? 0x8000 : 0) | (k & 0x01));
}
// Reads the same table as GetKeyState, so a key event still waiting in the raw input queue does
// not show yet.
SHORT GetAsyncKeyState(int vk) { return static_cast<SHORT>(GetKeyState(vk) & 0x8000); }
DWORD GetCurrentThreadId() { return static_cast<DWORD>(syscall(SYS_gettid)); }

// ---- Timers ----
UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapse, TIMERPROC proc) {
  auto* s = Ws();
  if (!s) return 0;
  if (window && !s->FindLive(window)) return 0;
  // Without a window the caller's id is ignored and a new one issued, so such a call starts
  // another timer and the returned id is the one to keep for KillTimer.
  if (!window) id = s->nextTimerId++;
  // Shorter intervals are raised to 10 ms, so a period of 0 cannot keep the loop busy.
  elapse = std::max<UINT>(elapse, 10);
  for (auto& t : s->timers) {
    // Setting a timer that already exists restarts it with the new period and callback; it keeps
    // its place in the creation order.
    if (t.window == window && t.id == id) {
      t.period = elapse;
      t.proc = proc;
      t.due = s->Now() + elapse;
      return window ? (id ? id : 1) : id;
    }
  }
  s->timers.push_back(win32::Timer{window, id, elapse, proc, s->Now() + elapse, s->timerOrder++});
  // Zero would mean failure, so a window's timer with id 0 reports 1. It is still stored under 0,
  // which is the id KillTimer needs.
  return window ? (id ? id : 1) : id;
}

BOOL KillTimer(HWND window, UINT_PTR id) {
  auto* s = Ws();
  if (!s) return FALSE;
  auto it = std::find_if(s->timers.begin(), s->timers.end(),
                         [&](const win32::Timer& t) { return t.window == window && t.id == id; });
  if (it == s->timers.end()) return FALSE;
  s->timers.erase(it);
  // A WM_TIMER already taken into the caller's hands is its own; none is left queued.
  return TRUE;
}

// Fontconfig keeps the patterns of the fonts cairo has looked up for the life of the process
// and frees them only on an explicit shutdown that a program never makes; under
// LeakSanitizer those caches are not leaks of ours. (Read by the sanitizer runtime only.)
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
