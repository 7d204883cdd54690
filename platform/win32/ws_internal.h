// Internals of the window system, shared by its source files. Not a public contract.
#pragma once

#include <cairo.h>
#include <poll.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/win32/window_system.h"

namespace win32 {

struct WindowClass {
  std::string name;
  WNDCLASSA info{};
};

// Per-window state of the built-in controls and internal windows.
struct ControlState {
  virtual ~ControlState() = default;
};

struct Window {
  HWND handle = nullptr;
  const WindowClass* cls = nullptr;
  WNDPROC proc = nullptr;
  DWORD style = 0;
  DWORD exStyle = 0;
  Window* parent = nullptr;  // the desktop for a top-level window; null for the desktop
  HWND owner = nullptr;
  std::vector<Window*> children;  // back to front
  RECT rect{};  // window rectangle in the parent's client coordinates
  std::string text;
  LONG_PTR id = 0;
  LONG_PTR userData = 0;
  LONG_PTR dialogUser = 0;
  LONG_PTR dialogResult = 0;
  HINSTANCE instance = nullptr;
  HMENU systemMenu = nullptr;
  HFONT font = nullptr;
  cairo_region_t* update = nullptr;  // client coordinates
  bool erase = false;
  bool ncDirty = false;
  bool noRedraw = false;
  bool destroying = false;
  bool dead = false;
  bool minimized = false;
  bool maximized = false;
  RECT restoreRect{};
  int callDepth = 0;
  // Dialogs.
  DLGPROC dialogProc = nullptr;
  bool dialogEnded = false;
  INT_PTR endResult = 0;
  std::unique_ptr<ControlState> control;
  // Geometry worked out from the tree, kept while the window system's geometry epoch stands
  // (windows.cpp): the window and client rectangles on the desktop and the visible regions.
  mutable uint64_t rectsEpoch = 0;
  mutable RECT screenRect{};
  mutable RECT clientScreenRect{};
  mutable uint64_t visibleEpoch[2] = {0, 0};  // [0] whole window, [1] client area
  mutable cairo_region_t* visible[2] = {nullptr, nullptr};
  ~Window();
};

struct MenuItem {
  UINT flags = 0;
  UINT_PTR id = 0;
  HMENU submenu = nullptr;
  std::string text;
  HBITMAP unchecked = nullptr;  // SetMenuItemBitmaps; not owned
  HBITMAP checked = nullptr;
};
struct Menu {
  std::vector<MenuItem> items;
};

struct Timer {
  HWND window;
  UINT_PTR id;
  UINT period;
  TIMERPROC proc;
  uint64_t due;
  uint64_t order;
};

// A descriptor the waits watch (descriptor_watch.h).
struct DescriptorWatch {
  uint64_t id;
  int fd;
  short events;
  std::function<void(int fd, short revents)> callback;
};

struct CrossCall {
  std::function<intptr_t()> call;
  intptr_t result = 0;
  bool done = false;
  bool ran = false;  // false when the window system closed before the call could run
};

// Shared between the window system and the callers from other threads that hold it, so a
// worker still inside PostMessageA or SendMessageA when the window system goes never touches
// freed memory. The window system frees its windows, display and desktop itself; what is left
// here (the cross-thread queues and the wake pipe) goes with the last holder.
struct WindowSystem::Impl {
  ~Impl();
  WindowSystem* owner = nullptr;
  std::unique_ptr<Display> display;
  std::function<uint64_t()> clock;
  std::thread::id uiThread;
  DWORD uiThreadId = 0;
  int width = 0;
  int height = 0;
  cairo_surface_t* desktop = nullptr;

  std::unordered_map<uintptr_t, std::unique_ptr<Window>> windows;
  uintptr_t nextHandle = 0x10000;
  Window* desktopWindow = nullptr;
  std::map<std::string, WindowClass> classes;  // by lower-case name
  std::unordered_map<uintptr_t, std::unique_ptr<Menu>> menus;
  uintptr_t nextMenu = 0x20000;
  std::vector<Timer> timers;
  uint64_t timerOrder = 0;
  UINT_PTR nextTimerId = 0x7F00;

  // Guarded by `lock`: what other threads may touch.
  std::mutex lock;
  std::condition_variable callDone;
  std::deque<MSG> posted;
  std::deque<CrossCall*> calls;
  std::deque<InputEvent> input;
  std::unordered_set<uintptr_t> liveHandles;
  bool quitPosted = false;
  int quitCode = 0;
  bool closed = false;  // set by the destructor: nothing more is queued
  int wakeRead = -1;
  int wakeWrite = -1;
  // Set by Wake once its byte is in the pipe, so that a look at the queues reads the pipe
  // only when there is something to drain.
  std::atomic<bool> wakePending{false};

  // User-interface thread only.
  std::deque<MSG> inputMessages;
  POINT cursor{0, 0};
  BYTE keys[256]{};
  HWND capture = nullptr;
  HWND focus = nullptr;
  HWND active = nullptr;
  HCURSOR cursorHandle = nullptr;
  bool appActive = true;  // activation is inside the program
  // A window being moved by its caption: the pointer and the window's place when it began.
  struct CaptionDrag {
    HWND window = nullptr;
    POINT start{0, 0};
    POINT origin{0, 0};
  } captionDrag;
  HCURSOR shownCursor = nullptr;  // what the display was last told to show (null: the arrow)
  int cursorCount = 0;
  RECT damage{0, 0, 0, 0};
  DWORD messageTime = 0;
  POINT messagePos{0, 0};
  HWND lastClickWindow = nullptr;
  UINT lastClickMessage = 0;
  uint64_t lastClickTime = 0;
  POINT lastClickPos{0, 0};
  int cascade = 0;
  std::function<void(HWND)> modalHook;
  std::vector<HWND> modalStack;
  std::vector<DescriptorWatch> watches;
  // Bumped on every change of the tree, of a window's rectangle, visibility or frame styles,
  // and of the desktop's size: what the windows keep of their geometry is good while it stands.
  uint64_t geometryEpoch = 1;
  void GeometryChanged() { ++geometryEpoch; }
  // Bumped whenever a window may have come due a paint (a frame marked dirty, an update region
  // grown, redrawing turned back on). The search for the next window to paint resumes where it
  // stopped while neither epoch moved (window_system.cpp).
  uint64_t paintEpoch = 1;
  void PaintDue() { ++paintEpoch; }
  struct PaintOrderEntry {
    Window* window;
    size_t end;  // one past the last entry of the window's subtree
  };
  std::vector<PaintOrderEntry> paintOrder;  // the tree in paint order, for `paintOrderEpoch`
  uint64_t paintOrderEpoch = 0;
  struct PaintResume {
    bool valid = false;
    size_t index = 0;
    uint64_t geometryEpoch = 0;
    uint64_t paintEpoch = 0;
    HWND filter = nullptr;
  } paintResume;

  Window* Find(HWND handle) const;
  Window* FindLive(HWND handle) const;
  void Wake();
  uint64_t Now() const { return clock(); }
  bool OnUiThread() const { return std::this_thread::get_id() == uiThread; }
  void AddDamage(const RECT& area);
  void Present();
  void RunCalls();
  // Runs `call` on the user-interface thread (at once when called there); false, with nothing
  // run, when the window system closes first. Callers from other threads hold the Impl.
  bool RunOnUiThread(const std::function<intptr_t()>& call, intptr_t* result);
  void EnterModal(HWND window);
  void LeaveModal(HWND window);
};

// The current window system's state; null when none. For the user-interface thread, which
// alone destroys the window system.
WindowSystem::Impl* Ws();
// The current window system's state, held for a caller on any thread; null when none or once
// its destructor has let go of it (its windows are gone by then).
std::shared_ptr<WindowSystem::Impl> HoldCurrentWs();

// ---- Geometry (windows.cpp) ----
RECT ScreenRect(const Window* w);        // the window rectangle on the desktop
RECT ClientScreenRect(const Window* w);  // the client rectangle on the desktop
RECT NonClientInsets(DWORD style, DWORD exStyle);
bool ChainVisible(const Window* w);
bool ChainEnabled(const Window* w);
bool ChainRedraw(const Window* w);
// The part of the desktop where the window's client area (or whole window) shows: a new
// region, and the window's own copy, borrowed and good until the geometry changes.
cairo_region_t* VisibleRegion(const Window* w, bool client);
const cairo_region_t* CachedVisibleRegion(const Window* w, bool client);
void InvalidateScreenArea(const RECT& area);
void InvalidateWindow(Window* w, const RECT* clientRect, bool erase, bool frame);
// Marks the window's frame for a WM_NCPAINT.
void MarkFrameDirty(Window* w);
Window* WindowAtPoint(POINT screen);
LRESULT CallProc(Window* w, UINT message, WPARAM wParam, LPARAM lParam);
Window* TopLevelOf(Window* w);
// A child of an MDI client window (it is minimized to a captioned strip, not out of sight).
bool IsMdiChild(const Window* w);
// The height and width of a minimized MDI child's strip.
int MinimizedStripHeight(const Window* w);
constexpr int kMinimizedStripWidth = 160;
// Lines the minimized children of an MDI client up along its bottom, left to right, rows
// upwards; returns the top of the highest row (the client's height when none is minimized).
int ArrangeMinimized(Window* client);
// Starts moving `w` with the pointer, from `screen`, while the left button stays down.
void BeginCaptionDrag(Window* w, POINT screen);
// Tells the display to show `cursor` (the arrow while the cursor is hidden) when it is not shown.
void ShowPointer(HCURSOR cursor);
void Activate(Window* top, bool bringToFront);
void DestroyAll();
void RegisterBuiltinClasses();
LRESULT CALLBACK DesktopProc(HWND, UINT, WPARAM, LPARAM);

// ---- GDI internals (gdi.cpp) ----
HDC CreateWindowDC(cairo_surface_t* surface, int originX, int originY, cairo_region_t* clip,
                   HWND window);
void DrawBevel(HDC dc, const RECT& r, bool raised, bool thick);
HFONT DefaultFont();
COLORREF SysColor(int index);
cairo_region_t* RegionOf(HRGN region);  // borrowed, null when not a region
void DrawTextLine(HDC dc, int x, int y, const std::string& text, COLORREF colour);
int TextWidth(HDC dc, const std::string& text);

// ---- Watched descriptors (descriptor_watch.cpp) ----
// Adds the watches to a wait's poll set.
void AppendWatchedDescriptors(WindowSystem::Impl& s, std::vector<pollfd>& fds);
// Looks at the watches without waiting and runs the callbacks of those that are ready.
void RunWatchedDescriptors(WindowSystem::Impl& s);

// ---- Modal loops (dialogs.cpp, menus.cpp) ----
int ShowMessageBoxWindow(HWND owner, const char* text, const char* caption, UINT type);
bool GetMessageInternal(MSG* msg, HWND filter, UINT min, UINT max, bool remove, bool wait);

std::string Lower(const std::string& s);
// Sends a finished PDF to a CUPS printer with lp; false when lp fails.
bool SpoolToPrinter(const std::string& printer, const std::string& title, const std::string& path);

}  // namespace win32
