// The window tree: classes, creation and destruction, geometry, visibility, focus, activation,
// painting and the default window procedure.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/win32/kernel.h"
#include "platform/win32/ws_internal.h"

namespace win32 {

namespace {
// Keeps a tree of windows under one desktop window and carries out the Win32 calls that create,
// move, show, paint and destroy them. A window's rectangle is stored relative to its parent's
// client area, and a children list runs from back to front, so the last child is the frontmost.
// Screen rectangles and visible regions are computed on demand and cached against geometryEpoch,
// so a change of rectangle, style, parent or order has to be followed by GeometryChanged.
// Invalidation collects areas in update regions, which UpdateWindow and BeginPaint turn into
// drawing. Message handlers may destroy windows, so handles are looked up again after CallProc.
constexpr int kCaption = 20;

// Cairo wants a position and a size where RECT has two corners. An inverted RECT becomes a zero
// size here rather than a negative one.
cairo_rectangle_int_t CairoRect(const RECT& r) {
  return cairo_rectangle_int_t{r.left, r.top, std::max(0, static_cast<int>(r.right - r.left)),
                               std::max(0, static_cast<int>(r.bottom - r.top))};
}
}  // namespace

// Works out how far the client area lies inside the window on each side. The border styles exclude
// one another in the order tested, and the sunken client edge adds 2 to whichever applies. A thick
// frame with a caption and a client edge gives 4 + 2 = 6 on the left, right and bottom and 26 at
// the top. GetSystemMetrics reports the same 20, 1, 3 and 4, so the two must change together.
RECT NonClientInsets(DWORD style, DWORD exStyle) {
  int b = 0;
  if (style & WS_THICKFRAME) b = 4;
  else if ((style & WS_DLGFRAME) || (exStyle & WS_EX_DLGMODALFRAME)) b = 3;
  else if (style & WS_BORDER) b = 1;
  if (exStyle & WS_EX_CLIENTEDGE) b += 2;
  RECT r{b, b, b, b};
  // WS_CAPTION is made of two bits, WS_BORDER and WS_DLGFRAME, so testing for a nonzero result
  // would give a caption to a window with a plain border. Having the WS_DLGFRAME bit also means
  // that a captioned window without a thick frame gets a border of 3, hence 23 at the top.
  if ((style & WS_CAPTION) == WS_CAPTION) r.top += kCaption;
  return r;
}

// The class name is compared as it was registered, capitals included, although class lookup
// ignores case.
bool IsMdiChild(const Window* w) {
  return w && (w->style & WS_CHILD) && w->parent && w->parent->cls && w->parent->cls->name == "MDICLIENT";
}

// The height that shows just the frame and the caption. With a thick frame and a caption it is 24
// + 4 = 28; a window without either still gets 22.
int MinimizedStripHeight(const Window* w) {
  RECT in = NonClientInsets(w->style, w->exStyle);
  return std::max<int>(in.top + in.bottom, kCaption + 2);
}

// Lays the minimized children out in rows from the bottom left of the client area upwards, and
// returns the top edge of the highest row, or the client's bottom when there are no strips. In a
// client two and a half strips wide the third strip starts a second row, because its right edge
// would pass area.right.
int ArrangeMinimized(Window* client) {
  RECT area;
  GetClientRect(client->handle, &area);
  // Handles are collected instead of pointers because MoveWindow below sends WM_MOVE and WM_SIZE,
  // whose handlers may destroy other strips or change the children list. Sorting by handle gives
  // the order of creation, as CreateWindowExA hands out rising values.
  std::vector<HWND> strips;
  for (Window* c : client->children)
    if (c->minimized && !c->dead && (c->style & WS_VISIBLE)) strips.push_back(c->handle);
  // In the order they were made, so that a strip keeps its place.
  std::sort(strips.begin(), strips.end(),
            [](HWND a, HWND b) { return reinterpret_cast<uintptr_t>(a) < reinterpret_cast<uintptr_t>(b); });
  int x = 0, bottom = area.bottom, top = area.bottom;
  for (HWND h : strips) {
    Window* c = Ws()->FindLive(h);
    if (!c) continue;
    int height = MinimizedStripHeight(c);
    // The test for x > 0 lets the first strip of a row stay where it is even when the client is
    // narrower than one strip; without it such a client would open a row that stays empty.
    if (x > 0 && x + kMinimizedStripWidth > area.right) {  // the row is full: the next one above
      x = 0;
      bottom = top;
    }
    // Strips may differ in height, so the row's top follows the tallest one. The next row then
    // stands on that top and overlaps none of them.
    top = std::min(top, bottom - height);
    MoveWindow(h, x, bottom - height, kMinimizedStripWidth, height, TRUE);
    x += kMinimizedStripWidth;
  }
  return top;
}

// Notes where the pointer and the window were when the drag began. The window's position is kept
// in its parent's client coordinates, the pointer's in screen coordinates, so a later move should
// apply the pointer's difference and not its position.
void BeginCaptionDrag(Window* w, POINT screen) {
  WindowSystem::Impl& s = *Ws();
  // The high bit of a key's state byte means that the key is down.
  if (!(s.keys[VK_LBUTTON] & 0x80)) return;  // the button is up again already: a click
  s.captionDrag = WindowSystem::Impl::CaptionDrag{w->handle, screen, POINT{w->rect.left, w->rect.top}};
}

// A window shows when it and each ancestor up to the desktop have WS_VISIBLE and are not dead. A
// window that Finish has detached fails through its own dead flag.
bool ChainVisible(const Window* w) {
  for (; w; w = w->parent)
    if (!(w->style & WS_VISIBLE) || w->dead) return false;
  return true;
}
// Looks at the window and its ancestors up to and including the first one that is not a WS_CHILD.
// A disabled dialog thus disables its controls, while neither an owner nor the desktop has a say.
bool ChainEnabled(const Window* w) {
  for (; w && w->parent; w = w->parent) {
    if (w->style & WS_DISABLED) return false;
    if (!(w->style & WS_CHILD)) break;
  }
  return true;
}
// A window whose redrawing is turned off holds back its descendants too; UpdateWindow then leaves
// their pending paint in place for later.
bool ChainRedraw(const Window* w) {
  for (; w; w = w->parent)
    if (w->noRedraw) return false;
  return true;
}

// Climbs to the ancestor directly below the desktop. The desktop itself and null both give null,
// so callers have to test the result or pass it to something that accepts null, as Activate does.
Window* TopLevelOf(Window* w) {
  Window* desk = Ws()->desktopWindow;
  while (w && w->parent && w->parent != desk) w = w->parent;
  return w == desk ? nullptr : w;
}

namespace {

// Debug builds check every cached answer against the tree itself, so that a change of the
// geometry that forgets to bump the epoch shows in the tests rather than on the screen.
#ifndef NDEBUG
RECT UncachedClientScreenRect(const Window* w);

// The root's rectangle is already in screen coordinates; below it, each level adds the origin of
// its parent's client area.
RECT UncachedScreenRect(const Window* w) {
  if (!w->parent) return w->rect;
  RECT pc = UncachedClientScreenRect(w->parent);
  RECT r = w->rect;
  OffsetRect(&r, pc.left, pc.top);
  return r;
}

// The right and bottom edges are held at or beyond the left and top, so a window smaller than its
// frame has an empty client area and not an inverted one. A width of 10 with insets of 6 puts the
// left at 6 and the right at max(6, 4) = 6.
RECT UncachedClientScreenRect(const Window* w) {
  RECT r = UncachedScreenRect(w);
  if (!w->parent) return r;
  RECT in = NonClientInsets(w->style, w->exStyle);
  r.left += in.left;
  r.top += in.top;
  r.right = std::max(r.left, r.right - in.right);
  r.bottom = std::max(r.top, r.bottom - in.bottom);
  return r;
}

// The plain form of the visible region, used to check the cached one. The caller owns the region
// returned and must destroy it. An invisible window gives an empty region, made by subtracting the
// region from itself.
cairo_region_t* UncachedVisibleRegion(const Window* w, bool client) {
  RECT r = client ? UncachedClientScreenRect(w) : UncachedScreenRect(w);
  cairo_rectangle_int_t cr = CairoRect(r);
  cairo_region_t* region = cairo_region_create_rectangle(&cr);
  if (!ChainVisible(w)) {
    cairo_region_subtract(region, region);
    return region;
  }
  for (const Window* node = w; node->parent; node = node->parent) {
    cairo_rectangle_int_t pc = CairoRect(UncachedClientScreenRect(node->parent));
    cairo_region_intersect_rectangle(region, &pc);
    const auto& sib = node->parent->children;
    auto it = std::find(sib.begin(), sib.end(), node);
    for (++it; it != sib.end(); ++it) {
      if (((*it)->style & WS_VISIBLE) && !(*it)->dead) {
        cairo_rectangle_int_t sr = CairoRect(UncachedScreenRect(*it));
        cairo_region_subtract_rectangle(region, &sr);
      }
    }
  }
  for (const Window* child : w->children) {
    if ((child->style & WS_VISIBLE) && !child->dead) {
      cairo_rectangle_int_t cr2 = CairoRect(UncachedScreenRect(child));
      cairo_region_subtract_rectangle(region, &cr2);
    }
  }
  return region;
}

// Ends the process at the first stale answer, so the place to look is a geometry change made
// shortly before the query that stopped.
[[noreturn]] void StaleGeometry(const char* what) {
  std::fprintf(stderr, "window system: stale cached %s (a geometry change without GeometryChanged)\n", what);
  std::abort();
}
#endif

// Brings both cached rectangles up to the given epoch. The parent is refreshed first, since its
// client origin is what the stored rectangle is relative to, so one call costs at most a walk to
// the root and later calls in the same epoch return early.
void RefreshRects(const Window* w, uint64_t epoch) {
  if (w->rectsEpoch == epoch) {
#ifndef NDEBUG
    RECT s = UncachedScreenRect(w), c = UncachedClientScreenRect(w);
    if (!EqualRect(&s, &w->screenRect) || !EqualRect(&c, &w->clientScreenRect)) StaleGeometry("rectangle");
#endif
    return;
  }
  if (!w->parent) {
    // The desktop has no frame, so its client area and its whole rectangle are the same, whatever
    // its style says.
    w->screenRect = w->clientScreenRect = w->rect;
  } else {
    RefreshRects(w->parent, epoch);
    RECT pc = w->parent->clientScreenRect;
    RECT r = w->rect;
    OffsetRect(&r, pc.left, pc.top);
    w->screenRect = r;
    RECT in = NonClientInsets(w->style, w->exStyle);
    r.left += in.left;
    r.top += in.top;
    r.right = std::max(r.left, r.right - in.right);
    r.bottom = std::max(r.top, r.bottom - in.bottom);
    w->clientScreenRect = r;
  }
  // Stamped last, once both rectangles hold values of this epoch.
  w->rectsEpoch = epoch;
}

// Edges that merely touch do not count: a rectangle from 0 to 10 and one starting at 10 share no
// pixel. An empty rectangle overlaps nothing, which is how a region already used up makes the
// remaining windows drop out cheaply.
bool Overlaps(const cairo_rectangle_int_t& a, const cairo_rectangle_int_t& b) {
  return a.width > 0 && a.height > 0 && b.width > 0 && b.height > 0 && a.x < b.x + b.width &&
         b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

// As UncachedVisibleRegion, into `region`, with the cached rectangles, and without region
// operations for the windows that cannot cover it.
void ComputeVisibleRegion(const Window* w, bool client, uint64_t epoch, cairo_region_t* region) {
  RefreshRects(w, epoch);
  cairo_rectangle_int_t own = CairoRect(client ? w->clientScreenRect : w->screenRect);
  cairo_rectangle_int_t none{0, 0, 0, 0};
  bool visible = ChainVisible(w);
  cairo_region_intersect_rectangle(region, &none);  // empties it
  if (!visible) return;
  cairo_region_union_rectangle(region, &own);
  // The bounding box of what is left shrinks with each cut, so more windows can be skipped. If the
  // parent cuts a width of 100 down to 50, a sibling at 60 to 90 needs no region operation.
  cairo_rectangle_int_t extents = own;
  // Each step up treats the ancestor's front siblings as covering this window too, because a child
  // shows only where its ancestors do.
  for (const Window* node = w; node->parent; node = node->parent) {
    if (cairo_region_is_empty(region)) return;
    cairo_rectangle_int_t pc = CairoRect(node->parent->clientScreenRect);
    cairo_region_intersect_rectangle(region, &pc);
    cairo_region_get_extents(region, &extents);
    const auto& sib = node->parent->children;
    // Relies on the node being in its parent's list: the search result is advanced without a test
    // for the end. Code that sets a parent must therefore update the matching children list as
    // well.
    auto it = std::find(sib.begin(), sib.end(), node);
    for (++it; it != sib.end(); ++it) {
      const Window* above = *it;
      if (!(above->style & WS_VISIBLE) || above->dead) continue;
      RefreshRects(above, epoch);
      cairo_rectangle_int_t sr = CairoRect(above->screenRect);
      if (!Overlaps(sr, extents)) continue;
      cairo_region_subtract_rectangle(region, &sr);
      cairo_region_get_extents(region, &extents);
    }
  }
  // A window's own children are left out, so drawing in the parent cannot paint over them. This
  // holds for the whole-window region as well as for the client one.
  for (const Window* child : w->children) {
    if (!(child->style & WS_VISIBLE) || child->dead) continue;
    RefreshRects(child, epoch);
    cairo_rectangle_int_t cr = CairoRect(child->screenRect);
    if (!Overlaps(cr, extents)) continue;
    cairo_region_subtract_rectangle(region, &cr);
    cairo_region_get_extents(region, &extents);
  }
}

}  // namespace

// In screen coordinates, frame included. Returned by value, so the result stays as it was when the
// window moves afterwards.
RECT ScreenRect(const Window* w) {
  RefreshRects(w, Ws()->geometryEpoch);
  return w->screenRect;
}

RECT ClientScreenRect(const Window* w) {
  RefreshRects(w, Ws()->geometryEpoch);
  return w->clientScreenRect;
}

// Returns the window's own region, which the caller must neither change nor destroy. A later query
// after a geometry change rewrites it in place, so it must not be held across code that may move
// windows; VisibleRegion gives a copy for that. Slot 0 is the whole window and slot 1 the client
// area, each with its own epoch.
const cairo_region_t* CachedVisibleRegion(const Window* w, bool client) {
  uint64_t epoch = Ws()->geometryEpoch;
  int k = client ? 1 : 0;
  if (!w->visible[k]) w->visible[k] = cairo_region_create();
  if (w->visibleEpoch[k] != epoch) {
    ComputeVisibleRegion(w, client, epoch, w->visible[k]);
    w->visibleEpoch[k] = epoch;
  }
#ifndef NDEBUG
  // Runs on cache hits as well as after a fresh computation, so debug builds pay for the full walk
  // on each query.
  cairo_region_t* fresh = UncachedVisibleRegion(w, client);
  // Two empty regions are the same whatever extents they were emptied at.
  bool same = (cairo_region_is_empty(fresh) && cairo_region_is_empty(w->visible[k])) ||
              cairo_region_equal(fresh, w->visible[k]);
  cairo_region_destroy(fresh);
  if (!same) StaleGeometry("visible region");
#endif
  return w->visible[k];
}

// The copy keeps a device context's clip fixed while the cached region is recomputed after a later
// move.
cairo_region_t* VisibleRegion(const Window* w, bool client) {
  return cairo_region_copy(CachedVisibleRegion(w, client));
}

// Adds an area to what the window must repaint. The update region is in client coordinates, so it
// stays right when the window moves. A null rectangle means the whole client area; others are cut
// to it, so (90, 70, 200, 200) in a client of 100 by 80 becomes (90, 70, 100, 80). Children are
// not touched.
void InvalidateWindow(Window* w, const RECT* clientRect, bool erase, bool frame) {
  RECT cs = ClientScreenRect(w);
  RECT all{0, 0, cs.right - cs.left, cs.bottom - cs.top};
  RECT r = all;
  // A rectangle wholly outside the client area adds nothing and leaves the erase flag alone, but a
  // request to redraw the frame still counts.
  if (clientRect && !IntersectRect(&r, clientRect, &all)) {
    if (frame) MarkFrameDirty(w);
    return;
  }
  cairo_rectangle_int_t cr = CairoRect(r);
  if (!w->update) w->update = cairo_region_create();
  if (cr.width > 0 && cr.height > 0) {
    cairo_region_union_rectangle(w->update, &cr);
    Ws()->PaintDue();
  }
  // The flag is added to and not overwritten: once one request has asked for erasing, a later one
  // without it does not cancel that before BeginPaint runs.
  if (erase) w->erase = true;
  if (frame) MarkFrameDirty(w);
}

// The frame has a flag instead of a region: it is repainted whole, by the WM_NCPAINT that
// UpdateWindow sends.
void MarkFrameDirty(Window* w) {
  w->ncDirty = true;
  Ws()->PaintDue();
}

namespace {
// Passes a screen area down the tree, translated into each window's client coordinates. A window
// that misses the area ends its branch. Windows covered by others are invalidated too; the clip
// made in BeginPaint keeps them from drawing over what lies in front.
void InvalidateAreaIn(Window* w, const RECT& area) {
  if (!(w->style & WS_VISIBLE) || w->dead) return;
  RECT wr = ScreenRect(w);
  RECT hit;
  if (!IntersectRect(&hit, &wr, &area)) return;
  RECT cs = ClientScreenRect(w);
  RECT inClient;
  if (IntersectRect(&inClient, &hit, &cs)) {
    OffsetRect(&inClient, -cs.left, -cs.top);
    InvalidateWindow(w, &inClient, true, false);
  }
  // The frame needs repainting only if the area reaches outside the client rectangle. Without this
  // test each change inside a client area would redraw the caption and border as well. A window
  // without a frame has equal rectangles and is left out.
  if (!EqualRect(&wr, &cs) && !(hit.left >= cs.left && hit.right <= cs.right &&
                                hit.top >= cs.top && hit.bottom <= cs.bottom))
    MarkFrameDirty(w);
  for (Window* c : w->children) InvalidateAreaIn(c, area);
}
}  // namespace

void InvalidateScreenArea(const RECT& area) { InvalidateAreaIn(Ws()->desktopWindow, area); }

// Finds the deepest visible window under a screen point, trying the frontmost child first and
// following the first hit without going back. A point on the frame gives the window itself, since
// its children lie within the client area. Disabled windows are found as well.
Window* WindowAtPointIn(Window* w, POINT p) {
  RECT cs = ClientScreenRect(w);
  // The desktop is searched even for a point outside it, so a window that reaches past the
  // desktop's edge can still be hit there.
  if (PtInRect(&cs, p) || !w->parent) {
    for (auto it = w->children.rbegin(); it != w->children.rend(); ++it) {
      Window* c = *it;
      if (!(c->style & WS_VISIBLE) || c->dead) continue;
      RECT r = ScreenRect(c);
      if (PtInRect(&r, p)) return WindowAtPointIn(c, p);
    }
  }
  return w;
}

Window* WindowAtPoint(POINT screen) { return WindowAtPointIn(Ws()->desktopWindow, screen); }

// Sends a message straight to the window's procedure and keeps the Window object alive while it
// runs. If the handler destroys its own window, Finish sees a nonzero callDepth and leaves the
// object, and the outermost call removes it here. The pointer may therefore be gone when this
// returns, and callers look the handle up again before using it.
LRESULT CallProc(Window* w, UINT message, WPARAM wParam, LPARAM lParam) {
  WindowSystem::Impl& s = *Ws();
  HWND handle = w->handle;
  ++w->callDepth;
  // Read once before the call, so a handler that replaces the procedure affects the next message
  // and not this one.
  WNDPROC proc = w->proc;
  LRESULT r = proc ? proc(handle, message, wParam, lParam) : DefWindowProcA(handle, message, wParam, lParam);
  --w->callDepth;
  if (w->dead && w->callDepth == 0) s.windows.erase(reinterpret_cast<uintptr_t>(handle));
  return r;
}

// Makes a top-level window the active one, telling the old window first and the new one second.
// Does nothing for null or for the window already active, apart from raising it when asked.
// BringWindowToTop does not activate, so raising does not lead back here.
void Activate(Window* top, bool bringToFront) {
  WindowSystem::Impl& s = *Ws();
  if (!top) return;
  if (bringToFront) BringWindowToTop(top->handle);
  if (s.active == top->handle) return;
  HWND old = s.active;
  // Set before the messages go out, so a handler that asks GetActiveWindow already sees the new
  // window, and one that activates the same window again returns early.
  s.active = top->handle;
  if (Window* o = s.FindLive(old)) {
    MarkFrameDirty(o);
    CallProc(o, WM_NCACTIVATE, FALSE, 0);
    // The old window is looked up a second time because its WM_NCACTIVATE handler may have
    // destroyed it.
    if ((o = s.FindLive(old))) CallProc(o, WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(top->handle));
  }
  if (s.FindLive(top->handle)) {
    MarkFrameDirty(top);
    CallProc(top, WM_NCACTIVATE, TRUE, 0);
    if (s.FindLive(top->handle)) CallProc(top, WM_ACTIVATE, WA_ACTIVE, reinterpret_cast<LPARAM>(old));
  }
}

// Works from a list of handles because DestroyWindow changes the desktop's children and may take
// owned windows along; their handles are then simply no longer found.
void DestroyAll() {
  WindowSystem::Impl& s = *Ws();
  std::vector<HWND> tops;
  for (Window* w : s.desktopWindow->children) tops.push_back(w->handle);
  for (HWND h : tops) DestroyWindow(h);
  s.desktopWindow->children.clear();
  s.GeometryChanged();
}

LRESULT CALLBACK DesktopProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_ERASEBKGND) {
    RECT r;
    GetClientRect(window, &r);
    HBRUSH b = GetSysColorBrush(COLOR_BACKGROUND);
    FillRect(reinterpret_cast<HDC>(wParam), &r, b);
    // A nonzero answer tells BeginPaint that the background is done, so fErase stays FALSE.
    return 1;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace win32

using win32::Window;
using win32::Ws;

// ---- Classes ----
ATOM RegisterClassA(const WNDCLASSA* wc) {
  auto* s = Ws();
  if (!s || !wc || !wc->lpszClassName || IS_INTRESOURCE(wc->lpszClassName)) return 0;
  std::string key = win32::Lower(wc->lpszClassName);
  if (s->classes.count(key)) {
    SetLastError(1410);  // the class exists
    return 0;
  }
  win32::WindowClass& c = s->classes[key];
  c.name = wc->lpszClassName;
  c.info = *wc;
  // The stored name pointer is turned to the class's own string, since the caller's buffer need
  // not outlive this call. The menu name is dropped, so GetClassInfoA reports none.
  c.info.lpszClassName = c.name.c_str();
  c.info.lpszMenuName = nullptr;
  return static_cast<ATOM>(0xC000 + s->classes.size());
}

BOOL UnregisterClassA(LPCSTR name, HINSTANCE) {
  auto* s = Ws();
  if (!s || !name) return FALSE;
  std::string key = win32::Lower(name);
  // Live windows point at their class record, so a class still in use must stay; erasing it would
  // leave those pointers hanging.
  for (auto& [h, w] : s->windows)
    if (!w->dead && w->cls && win32::Lower(w->cls->name) == key) return FALSE;
  return s->classes.erase(key) ? TRUE : FALSE;
}

// The name pointer in the result refers to the class's own storage and is good until the class is
// unregistered.
BOOL GetClassInfoA(HINSTANCE, LPCSTR name, WNDCLASSA* out) {
  auto* s = Ws();
  if (!s || !name || !out) return FALSE;
  auto it = s->classes.find(win32::Lower(name));
  if (it == s->classes.end()) return FALSE;
  *out = it->second.info;
  return TRUE;
}

// Cuts the name to fit and ends it with a zero. A buffer of 4 receives "But" for a class named
// "Button", and the result is 3.
int GetClassNameA(HWND window, LPSTR buffer, int size) {
  auto* s = Ws();
  Window* w = s ? s->FindLive(window) : nullptr;
  if (!w || !buffer || size <= 0) return 0;
  int n = std::min<int>(size - 1, static_cast<int>(w->cls->name.size()));
  std::memcpy(buffer, w->cls->name.data(), static_cast<size_t>(n));
  buffer[n] = 0;
  return n;
}

// ---- Creation and destruction ----
HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menuOrId, HINSTANCE instance,
                     LPVOID param) {
  auto* s = Ws();
  if (!s || !className || IS_INTRESOURCE(className)) return nullptr;
  auto cit = s->classes.find(win32::Lower(className));
  if (cit == s->classes.end()) {
    SetLastError(1407);  // no such class
    return nullptr;
  }
  Window* parentWindow = nullptr;
  HWND owner = nullptr;
  // A child must have a live parent. For other windows the parent argument names an owner, which
  // is raised to its top-level window; an owner that is not found just means none.
  if (style & WS_CHILD) {
    parentWindow = s->FindLive(parent);
    if (!parentWindow) {
      SetLastError(1406);
      return nullptr;
    }
  } else {
    parentWindow = s->desktopWindow;
    if (Window* o = s->FindLive(parent)) owner = win32::TopLevelOf(o) ? win32::TopLevelOf(o)->handle : nullptr;
  }
  auto w = std::make_unique<Window>();
  w->handle = reinterpret_cast<HWND>(s->nextHandle);
  s->nextHandle += 4;
  w->cls = &cit->second;
  w->proc = cit->second.info.lpfnWndProc;
  // Visibility is held back until the procedure has seen WM_CREATE and WM_SIZE. ShowWindow turns
  // it on at the end, so the window is announced and invalidated the same way as in a later show.
  w->style = style & ~WS_VISIBLE;
  if (!(style & WS_CHILD) && !(style & WS_POPUP)) w->style |= WS_CAPTION | WS_CLIPSIBLINGS;
  w->exStyle = exStyle;
  w->parent = parentWindow;
  w->owner = owner;
  w->text = windowName && !IS_INTRESOURCE(windowName) ? windowName : "";
  // One argument serves two purposes: for a child it is the control's number, for other windows a
  // menu handle, which is passed on in the CREATESTRUCTA.
  w->id = (style & WS_CHILD) ? static_cast<LONG_PTR>(reinterpret_cast<uintptr_t>(menuOrId)) : 0;
  w->instance = instance;
  // Default positions step 24 pixels down and right and start over after ten windows: the third
  // lands at 68, 68 and the eleventh at 20, 20 again. A default x ignores the y passed in, and a
  // default width ignores the height.
  if (!(style & WS_CHILD) && x == CW_USEDEFAULT) {
    x = 20 + 24 * (s->cascade % 10);
    y = 20 + 24 * (s->cascade % 10);
    ++s->cascade;
  }
  if (x == CW_USEDEFAULT) x = y = 0;
  if (width == CW_USEDEFAULT) {
    // On a desktop of 1024 by 768 this gives 768 by 576.
    width = s->width * 3 / 4;
    height = s->height * 3 / 4;
  }
  w->rect = RECT{x, y, x + std::max(0, width), y + std::max(0, height)};
  Window* raw = w.get();
  HWND handle = raw->handle;
  s->windows[reinterpret_cast<uintptr_t>(handle)] = std::move(w);
  {
    // The set of live handles is changed under the lock, here and in Finish, while the window tree
    // itself is changed without it.
    std::lock_guard<std::mutex> hold(s->lock);
    s->liveHandles.insert(reinterpret_cast<uintptr_t>(handle));
  }
  // Top-most windows stay above the others.
  auto& sib = parentWindow->children;
  if (exStyle & WS_EX_TOPMOST) {
    sib.push_back(raw);
  } else {
    // The new window goes just behind the first top-most one: adding N to A, B, T, where T is
    // top-most, gives A, B, N, T.
    auto it = std::find_if(sib.begin(), sib.end(), [](Window* c) { return c->exStyle & WS_EX_TOPMOST; });
    sib.insert(it, raw);
  }
  // The window is in the tree now, so cached answers are out of date; this must come before the
  // handlers below can ask for a rectangle.
  s->GeometryChanged();
  // The fields run height before width and y before x. They carry the resolved defaults, but the
  // style as the caller gave it, WS_VISIBLE included.
  CREATESTRUCTA cs{param, instance, menuOrId, parent, height, width, y, x,
                   static_cast<LONG>(style), windowName, className, exStyle};
  // Creation fails when WM_NCCREATE answers 0 or WM_CREATE answers -1. The check between them
  // keeps WM_CREATE from going to a window its own WM_NCCREATE handler destroyed; DestroyWindow is
  // then harmless, as it no longer finds the handle.
  if (!win32::CallProc(raw, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs)) ||
      !s->FindLive(handle) ||
      win32::CallProc(raw, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    DestroyWindow(handle);
    return nullptr;
  }
  if (!s->FindLive(handle)) return nullptr;
  RECT client;
  GetClientRect(handle, &client);
  win32::CallProc(raw, WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.right, client.bottom));
  if (!s->FindLive(handle)) return nullptr;
  if (style & WS_CHILD) {
    if (Window* p = s->FindLive(parent))
      win32::CallProc(p, WM_PARENTNOTIFY, MAKEWPARAM(WM_CREATE, raw->id), reinterpret_cast<LPARAM>(handle));
  }
  if (!s->FindLive(handle)) return nullptr;
  if (style & WS_VISIBLE) ShowWindow(handle, (style & WS_CHILD) ? SW_SHOWNA : SW_SHOW);
  if (style & WS_MAXIMIZE) ShowWindow(handle, SW_MAXIMIZE);
  return s->FindLive(handle) ? handle : nullptr;
}

HWND CreateWindowA(LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                   int height, HWND parent, HMENU menuOrId, HINSTANCE instance, LPVOID param) {
  return CreateWindowExA(0, className, windowName, style, x, y, width, height, parent, menuOrId,
                         instance, param);
}

namespace {

// First pass of destruction: WM_DESTROY goes to the parent before its children, while the whole
// branch still exists. Marking a child as destroying makes a DestroyWindow call for it from a
// handler return at once instead of starting a second pass.
void SendDestroy(Window* w) {
  auto* s = Ws();
  HWND h = w->handle;
  win32::CallProc(w, WM_DESTROY, 0, 0);
  if (!s->Find(h)) return;
  std::vector<HWND> kids;
  for (Window* c : w->children) kids.push_back(c->handle);
  for (HWND k : kids)
    if (Window* c = s->Find(k)) {
      c->destroying = true;
      SendDestroy(c);
    }
}

// Second pass: WM_NCDESTROY goes to the children before their parent, then references to the
// window are cleared and it is unlinked. After this the window cannot be reached from the tree.
void Finish(Window* w) {
  auto* s = Ws();
  std::vector<HWND> kids;
  for (Window* c : w->children) kids.push_back(c->handle);
  for (HWND k : kids)
    if (Window* c = s->Find(k)) Finish(c);
  HWND h = w->handle;
  win32::CallProc(w, WM_NCDESTROY, 0, 0);
  if (!(w = s->Find(h))) return;
  // Capture, focus, activation, timers and waiting input are removed so that nothing is later
  // delivered to a handle without a window.
  if (s->capture == h) s->capture = nullptr;
  if (s->focus == h) s->focus = nullptr;
  if (s->active == h) s->active = nullptr;
  s->timers.erase(std::remove_if(s->timers.begin(), s->timers.end(),
                                 [&](const win32::Timer& t) { return t.window == h; }),
                  s->timers.end());
  s->inputMessages.erase(std::remove_if(s->inputMessages.begin(), s->inputMessages.end(),
                                        [&](const MSG& m) { return m.hwnd == h; }),
                         s->inputMessages.end());
  if (w->systemMenu) DestroyMenu(w->systemMenu);
  if (w->parent) {
    auto& sib = w->parent->children;
    sib.erase(std::remove(sib.begin(), sib.end(), w), sib.end());
  }
  w->children.clear();
  w->parent = nullptr;
  w->dead = true;
  s->GeometryChanged();
  {
    std::lock_guard<std::mutex> hold(s->lock);
    s->liveHandles.erase(reinterpret_cast<uintptr_t>(h));
  }
  // While one of the window's own handlers is still running, the object must outlast it; CallProc
  // removes it when the outermost one returns.
  if (w->callDepth == 0) s->windows.erase(reinterpret_cast<uintptr_t>(h));
}

}  // namespace

// Destroys the window with the windows it owns and its children. Returns FALSE for the desktop or
// an unknown handle, and TRUE without further work when destruction is already under way, such as
// for a call made from a WM_DESTROY handler.
BOOL DestroyWindow(HWND window) {
  auto* s = Ws();
  Window* w = s ? s->FindLive(window) : nullptr;
  if (!w || w == s->desktopWindow) return FALSE;
  if (w->destroying) return TRUE;
  w->destroying = true;
  // Owned windows go first.
  std::vector<HWND> owned;
  // Collected before any is destroyed, because each destruction changes the list being walked.
  // Windows owned by an owned window go through the recursive call.
  for (Window* t : s->desktopWindow->children)
    if (t->owner == window) owned.push_back(t->handle);
  for (HWND o : owned) DestroyWindow(o);
  if (!(w = s->FindLive(window))) return TRUE;
  // Position and visibility are taken now, as both are lost once the window is hidden and
  // unlinked. They are needed at the end to repaint what it covered.
  bool wasVisible = win32::ChainVisible(w);
  RECT area = win32::ScreenRect(w);
  HWND nextActive = nullptr;
  if (s->active == window) {
    // The owner is the first choice for activation, then the frontmost visible top-level window
    // that is not itself being destroyed.
    nextActive = w->owner;
    if (!nextActive) {
      for (auto it = s->desktopWindow->children.rbegin(); it != s->desktopWindow->children.rend(); ++it)
        if (*it != w && ((*it)->style & WS_VISIBLE) && !(*it)->destroying) {
          nextActive = (*it)->handle;
          break;
        }
    }
  }
  // Done while the window can still be found, so it hears of the loss through WM_CAPTURECHANGED;
  // Finish would clear the capture without a message.
  if (s->capture && (s->capture == window || IsChild(window, s->capture))) ReleaseCapture();
  if (w->style & WS_CHILD) {
    if (Window* p = s->FindLive(GetParent(window)))
      win32::CallProc(p, WM_PARENTNOTIFY, MAKEWPARAM(WM_DESTROY, w->id), reinterpret_cast<LPARAM>(window));
  }
  if (!(w = s->FindLive(window))) return TRUE;
  w->style &= ~WS_VISIBLE;
  s->GeometryChanged();
  // Has to come before the branch is taken apart, because IsChild follows the parent links. The
  // focus is dropped by assignment, so no WM_KILLFOCUS is sent here.
  if (s->focus && (s->focus == window || IsChild(window, s->focus))) s->focus = nullptr;
  SendDestroy(w);
  // Find is asked again because handlers of the first pass may have changed which windows exist.
  if ((w = s->Find(window))) Finish(w);
  if (wasVisible) {
    // The windows underneath are told to repaint after the unlinking, so the area is no longer
    // counted as covered by this window.
    win32::InvalidateScreenArea(area);
    s->AddDamage(area);
  }
  if (nextActive) {
    if (Window* n = s->FindLive(nextActive)) win32::Activate(n, false);
  }
  return TRUE;
}

BOOL IsWindow(HWND window) {
  auto* s = Ws();
  return s && s->FindLive(window) ? TRUE : FALSE;
}

// Calls the given procedure directly, without CallProc's count. It is meant for handing a message
// on from a procedure that has replaced another.
LRESULT CallWindowProcA(WNDPROC proc, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!proc) return 0;
  return proc(window, message, wParam, lParam);
}

LONG_PTR GetWindowLongPtrA(HWND window, int index) {
  auto* s = Ws();
  Window* w = s ? s->FindLive(window) : nullptr;
  if (!w) return 0;
  switch (index) {
    case GWLP_WNDPROC: return reinterpret_cast<LONG_PTR>(w->proc);
    case GWLP_HINSTANCE: return reinterpret_cast<LONG_PTR>(w->instance);
    case GWLP_HWNDPARENT: return reinterpret_cast<LONG_PTR>(GetParent(window));
    case GWLP_ID: return w->id;
    case GWL_STYLE: return static_cast<LONG_PTR>(w->style);
    case GWL_EXSTYLE: return static_cast<LONG_PTR>(w->exStyle);
    case GWLP_USERDATA: return w->userData;
    case DWLP_MSGRESULT: return w->dialogResult;
    case DWLP_USER: return w->dialogUser;
    default: return 0;
  }
}

// Returns the previous value, read through GetWindowLongPtrA before the change. An index not
// listed changes nothing and gives 0, which cannot be told apart from an old value of 0.
LONG_PTR SetWindowLongPtrA(HWND window, int index, LONG_PTR value) {
  auto* s = Ws();
  Window* w = s ? s->FindLive(window) : nullptr;
  if (!w) return 0;
  LONG_PTR old = GetWindowLongPtrA(window, index);
  switch (index) {
    case GWLP_WNDPROC: w->proc = reinterpret_cast<WNDPROC>(value); break;
    case GWLP_HINSTANCE: w->instance = reinterpret_cast<HINSTANCE>(value); break;
    case GWLP_ID: w->id = value; break;
    case GWL_STYLE: {
      // The visible bit keeps its present value whatever the caller passes. Changing it here would
      // skip the messages, focus handling and repainting that ShowWindow does.
      DWORD keep = w->style & WS_VISIBLE;
      w->style = (static_cast<DWORD>(value) & ~WS_VISIBLE) | keep;
      // The border and caption follow from the style, so the client area may change although the
      // rectangle does not.
      s->GeometryChanged();
      win32::InvalidateWindow(w, nullptr, true, true);
      break;
    }
    case GWL_EXSTYLE:
      w->exStyle = static_cast<DWORD>(value);
      // A client edge adds 2 to each inset, so the extended style affects the cached geometry as
      // well.
      s->GeometryChanged();
      break;
    case GWLP_USERDATA: w->userData = value; break;
    case DWLP_MSGRESULT: w->dialogResult = value; break;
    case DWLP_USER: w->dialogUser = value; break;
    default: return 0;
  }
  return old;
}

// The value is narrowed to LONG; a pointer or a procedure should go through the Ptr form.
LONG GetWindowLongA(HWND window, int index) { return static_cast<LONG>(GetWindowLongPtrA(window, index)); }
LONG SetWindowLongA(HWND window, int index, LONG value) {
  return static_cast<LONG>(SetWindowLongPtrA(window, index, value));
}

// ---- Visibility and position ----
BOOL ShowWindow(HWND window, int command) {
  auto* s = Ws();
  Window* w = s ? s->FindLive(window) : nullptr;
  if (!w) return FALSE;
  bool was = (w->style & WS_VISIBLE) != 0;
  bool show = command != SW_HIDE;
  Window* mdiClient = win32::IsMdiChild(w) ? w->parent : nullptr;
  if (command == SW_MAXIMIZE && !w->maximized) {
    // The normal rectangle is saved only when leaving the normal state. Maximizing a minimized MDI
    // child therefore keeps the earlier one and not the strip's rectangle.
    if (!w->minimized) w->restoreRect = w->rect;
    w->minimized = false;
    // The flags are set before MoveWindow because SetWindowPos reads them to choose between
    // SIZE_MAXIMIZED, SIZE_MINIMIZED and SIZE_RESTORED for WM_SIZE. The restore branch below
    // clears them first for the same reason.
    w->maximized = true;
    RECT pc;
    GetClientRect(w->parent == s->desktopWindow ? GetDesktopWindow() : w->parent->handle, &pc);
    MoveWindow(window, 0, 0, pc.right, pc.bottom, TRUE);
  } else if ((command == SW_RESTORE || command == SW_SHOWNORMAL) && (w->maximized || w->minimized)) {
    w->maximized = w->minimized = false;
    RECT r = w->restoreRect;
    MoveWindow(window, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
  } else if (command == SW_MINIMIZE || command == SW_SHOWMINIMIZED || command == SW_SHOWMINNOACTIVE) {
    // Minimizing a maximized window keeps the rectangle saved earlier, so a later restore goes to
    // the normal size.
    if (!w->minimized && !w->maximized) w->restoreRect = w->rect;
    w->maximized = false;
    bool already = w->minimized;
    w->minimized = true;
    if (mdiClient) {
      // An MDI child stays within reach: a captioned strip along the client's bottom.
      show = was;
      if (!already) win32::ArrangeMinimized(mdiClient);
    } else {
      show = false;  // a top-level window has no icon on this desktop: it is out of sight
    }
  }
  if (mdiClient && (command == SW_RESTORE || command == SW_SHOWNORMAL || command == SW_MAXIMIZE) &&
      s->FindLive(mdiClient->handle))
    win32::ArrangeMinimized(mdiClient);  // the strips left close up
  if (!(w = s->FindLive(window))) return was;
  // The visibility does not change, but showing a top-level window that is already visible still
  // raises and activates it, except for the commands that forbid activation.
  if (show == was) {
    if (show && !(w->style & WS_CHILD) && command != SW_SHOWNA && command != SW_SHOWNOACTIVATE)
      win32::Activate(w, true);
    return was;
  }
  // Sent before the style bit changes, so the handler still finds the window in its old state.
  win32::CallProc(w, WM_SHOWWINDOW, show, 0);
  if (!(w = s->FindLive(window))) return was;
  RECT area = win32::ScreenRect(w);
  if (show) {
    w->style |= WS_VISIBLE;
    s->GeometryChanged();
    win32::InvalidateScreenArea(area);
    MarkFrameDirty(w);
    if (!(w->style & WS_CHILD) && command != SW_SHOWNA && command != SW_SHOWNOACTIVATE &&
        command != SW_SHOWMINNOACTIVE)
      win32::Activate(w, true);
  } else {
    w->style &= ~WS_VISIBLE;
    s->GeometryChanged();
    // SetFocus and ReleaseCapture are used here because the window lives on and should receive
    // WM_KILLFOCUS and WM_CAPTURECHANGED.
    if (s->focus && (s->focus == window || IsChild(window, s->focus))) SetFocus(nullptr);
    if (s->capture && (s->capture == window || IsChild(window, s->capture))) ReleaseCapture();
    win32::InvalidateScreenArea(area);
    s->AddDamage(area);
    if (s->active == window) {
      // Cleared before the owner is activated, so Activate finds no old window and the hidden one
      // gets no deactivation messages. Without an owner no window is active afterwards.
      s->active = nullptr;
      if (Window* o = s->FindLive(w->owner)) win32::Activate(o, false);
    }
  }
  return was;
}

// Asks about the whole chain, so a window with its visible bit set inside a hidden parent gives
// FALSE, although ShowWindow would report it as shown.
BOOL IsWindowVisible(HWND window) {
  auto* s = Ws();
  Window* w = s ? s->FindLive(window) : nullptr;
  return w && win32::ChainVisible(w) ? TRUE : FALSE;
}
BOOL IsIconic(HWND window) {
  Window* w = Ws() ? Ws()->FindLive(window) : nullptr;
  return w && w->minimized;
}
BOOL IsZoomed(HWND window) {
  Window* w = Ws() ? Ws()->FindLive(window) : nullptr;
  return w && w->maximized;
}

// The one place where an existing window's position, size and order change together; MoveWindow
// and BringWindowToTop are built on it. The position is in the parent's client coordinates, or the
// desktop's for a top-level window. It does not activate the window.
BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags) {
  auto* s = Ws();
  Window* w = s ? s->FindLive(window) : nullptr;
  if (!w || w == s->desktopWindow) return FALSE;
  RECT before = win32::ScreenRect(w);
  bool visible = win32::ChainVisible(w);
  RECT r = w->rect;
  // Moving shifts both corners, so with SWP_NOSIZE the size survives. The size is applied
  // afterwards from the new left and top, and negative values count as 0.
  if (!(flags & SWP_NOMOVE)) OffsetRect(&r, x - r.left, y - r.top);
  if (!(flags & SWP_NOSIZE)) {
    r.right = r.left + std::max(0, width);
    r.bottom = r.top + std::max(0, height);
  }
  // Worked out against the old rectangle before it is overwritten, so a call that sets the same
  // place and size sends neither WM_MOVE nor WM_SIZE.
  bool moved = r.left != w->rect.left || r.top != w->rect.top;
  bool sized = (r.right - r.left) != (w->rect.right - w->rect.left) ||
               (r.bottom - r.top) != (w->rect.bottom - w->rect.top);
  w->rect = r;
  s->GeometryChanged();
  if (!(flags & SWP_NOZORDER)) {
    auto& sib = w->parent->children;
    // The window is taken out before a place is searched for, so it cannot be found as its own
    // neighbour.
    sib.erase(std::remove(sib.begin(), sib.end(), w), sib.end());
    if (insertAfter == HWND_TOPMOST) w->exStyle |= WS_EX_TOPMOST;
    if (insertAfter == HWND_NOTOPMOST) w->exStyle &= ~WS_EX_TOPMOST;
    if (insertAfter == HWND_BOTTOM) {
      sib.insert(sib.begin(), w);
    } else if (insertAfter == HWND_TOP || insertAfter == HWND_TOPMOST || insertAfter == HWND_NOTOPMOST) {
      auto it = (w->exStyle & WS_EX_TOPMOST)
                    ? sib.end()
                    : std::find_if(sib.begin(), sib.end(), [](Window* c) { return c->exStyle & WS_EX_TOPMOST; });
      sib.insert(it, w);
    } else {
      Window* after = s->FindLive(insertAfter);
      auto it = std::find(sib.begin(), sib.end(), after);
      // `insertAfter` is the window just above in Win32 terms; here it comes right behind it.
      sib.insert(it == sib.end() ? sib.end() : it, w);
    }
    s->GeometryChanged();
  }
  if (visible && !(flags & SWP_NOREDRAW)) {
    // The old area is repainted by whatever is now uncovered there. InvalidateWindow covers the
    // window but not its children, which have moved along with it, so their new areas are
    // invalidated separately.
    win32::InvalidateScreenArea(before);
    s->AddDamage(before);
    win32::InvalidateWindow(w, nullptr, true, true);
    for (Window* c : w->children) win32::InvalidateScreenArea(win32::ScreenRect(c));
  }
  if (flags & SWP_SHOWWINDOW) ShowWindow(window, SW_SHOWNA);
  if (flags & SWP_HIDEWINDOW) ShowWindow(window, SW_HIDE);
  // Showing or hiding above sends messages, so the window may be gone before WM_MOVE is due.
  if (!(w = s->FindLive(window))) return TRUE;
  if (moved) win32::CallProc(w, WM_MOVE, 0, MAKELPARAM(r.left, r.top));
  if (sized && (w = s->FindLive(window))) {
    RECT c;
    GetClientRect(window, &c);
    win32::CallProc(w, WM_SIZE, w->minimized ? SIZE_MINIMIZED : w->maximized ? SIZE_MAXIMIZED : SIZE_RESTORED,
                    MAKELPARAM(c.right, c.bottom));
  }
  return TRUE;
}

BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint) {
  return SetWindowPos(window, nullptr, x, y, width, height,
                      SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

BOOL BringWindowToTop(HWND window) {
  return SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

// Returns whether the window was disabled before, as Win32 does, and not whether the call worked.
BOOL EnableWindow(HWND window, BOOL enable) {
  auto* s = Ws();
  Window* w = s ? s->FindLive(window) : nullptr;
  if (!w) return FALSE;
  bool wasDisabled = (w->style & WS_DISABLED) != 0;
  // Compares the old state with the one wanted: enabling an enabled window compares false with
  // false and returns without sending WM_ENABLE.
  if (wasDisabled == !enable) return wasDisabled;
  if (enable) w->style &= ~WS_DISABLED;
  else {
    w->style |= WS_DISABLED;
    // A disabled window or a child inside it must not keep the keyboard, so the focus is cleared
    // and its holder gets WM_KILLFOCUS.
    if (s->focus && (s->focus == window || IsChild(window, s->focus))) SetFocus(nullptr);
    if (s->capture == window) ReleaseCapture();
  }
  win32::InvalidateWindow(w, nullptr, true, true);
  win32::CallProc(w, WM_ENABLE, enable ? TRUE : FALSE, 0);
  return wasDisabled;
}

BOOL IsWindowEnabled(HWND window) {
  Window* w = Ws() ? Ws()->FindLive(window) : nullptr;
  return w && !(w->style & WS_DISABLED);
}

// The text travels by message so that a window procedure can store it its own way; null is sent as
// an empty text.
BOOL SetWindowTextA(HWND window, LPCSTR text) {
  return SendMessageA(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : "")) ? TRUE : FALSE;
}
int GetWindowTextA(HWND window, LPSTR buffer, int size) {
  if (!buffer || size <= 0) return 0;
  // Ends the buffer at once, so the caller has an empty string even if the message writes nothing.
  buffer[0] = 0;
  return static_cast<int>(SendMessageA(window, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(buffer)));
}
int GetWindowTextLengthA(HWND window) { return static_cast<int>(SendMessageA(window, WM_GETTEXTLENGTH, 0, 0)); }

BOOL GetWindowRect(HWND window, LPRECT rect) {
  Window* w = Ws() ? Ws()->FindLive(window) : nullptr;
  if (!w || !rect) return FALSE;
  *rect = win32::ScreenRect(w);
  return TRUE;
}
BOOL GetClientRect(HWND window, LPRECT rect) {
  Window* w = Ws() ? Ws()->FindLive(window) : nullptr;
  if (!w || !rect) return FALSE;
  RECT c = win32::ClientScreenRect(w);
  *rect = RECT{0, 0, c.right - c.left, c.bottom - c.top};
  return TRUE;
}
BOOL ScreenToClient(HWND window, LPPOINT point) {
  Window* w = Ws() ? Ws()->FindLive(window) : nullptr;
  if (!w || !point) return FALSE;
  RECT c = win32::ClientScreenRect(w);
  point->x -= c.left;
  point->y -= c.top;
  return TRUE;
}
BOOL ClientToScreen(HWND window, LPPOINT point) {
  Window* w = Ws() ? Ws()->FindLive(window) : nullptr;
  if (!w || !point) return FALSE;
  RECT c = win32::ClientScreenRect(w);
  point->x += c.left;
  point->y += c.top;
  return TRUE;
}
// Both windows reduce to the screen position of their client origin, and the points move by the
// difference. From an origin of (100, 50) to one of (30, 20), the point (5, 5) becomes (75, 35).
// Null stands for the screen, whose origin is (0, 0). The result packs the x shift in the low word
// and the y shift in the high one.
int MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count) {
  auto* s = Ws();
  if (!s) return 0;
  POINT a{0, 0}, b{0, 0};
  if (from) ClientToScreen(from, &a);
  if (to) ClientToScreen(to, &b);
  for (UINT i = 0; i < count; ++i) {
    points[i].x += a.x - b.x;
    points[i].y += a.y - b.y;
  }
  return MAKELONG(a.x - b.x, a.y - b.y);
}

// For a child this is its parent; for a top-level window it is the owner, or null without one. The
// desktop is thus not reported as the parent of an ordinary top-level window.
HWND GetParent(HWND window) {
  auto* s = Ws();
  Window* w = s ? s->FindLive(window) : nullptr;
  if (!w) return nullptr;
  if (w->style & WS_CHILD) return w->parent ? w->parent->handle : nullptr;
  return w->owner;
}

// Moves the window to the front of the new parent's children; null means the desktop. Its stored
// rectangle is unchanged, so the same numbers now count from the new parent's client area. Its
// style is left as it was.
HWND SetParent(HWND window, HWND parent) {
  auto* s = Ws();
  Window* w = s ? s->FindLive(window) : nullptr;
  Window* p = parent ? (s ? s->FindLive(parent) : nullptr) : (s ? s->desktopWindow : nullptr);
  // A window cannot go under itself or under one of its descendants, as the parent links would
  // then form a loop and the walks to the root would not end.
  if (!w || !p || p == w || IsChild(window, parent)) return nullptr;
  HWND old = w->parent ? w->parent->handle : nullptr;
  RECT before = win32::ScreenRect(w);
  auto& sib = w->parent->children;
  sib.erase(std::remove(sib.begin(), sib.end(), w), sib.end());
  w->parent = p;
  p->children.push_back(w);
  s->GeometryChanged();
  win32::InvalidateScreenArea(before);
  win32::InvalidateWindow(w, nullptr, true, true);
  return old;
}

HWND GetWindow(HWND window, UINT relation) {
  auto* s = Ws();
  Window* w = s ? s->FindLive(window) : nullptr;
  if (!w) return nullptr;
  // First is the frontmost, as Win32 lists the z-order.
  auto nth = [](const std::vector<Window*>& v, bool front) -> HWND {
    if (v.empty()) return nullptr;
    return front ? v.back()->handle : v.front()->handle;
  };
  switch (relation) {
    case GW_CHILD: return nth(w->children, true);
    case GW_OWNER: return w->owner;
    case GW_HWNDFIRST: return w->parent ? nth(w->parent->children, true) : nullptr;
    case GW_HWNDLAST: return w->parent ? nth(w->parent->children, false) : nullptr;
    case GW_HWNDNEXT:
    case GW_HWNDPREV: {
      if (!w->parent) return nullptr;
      auto& sib = w->parent->children;
      auto it = std::find(sib.begin(), sib.end(), w);
      if (relation == GW_HWNDNEXT) return it == sib.begin() ? nullptr : (*(it - 1))->handle;
      return (it + 1) == sib.end() ? nullptr : (*(it + 1))->handle;
    }
    default: return nullptr;
  }
}

HWND GetDesktopWindow() { return Ws() ? Ws()->desktopWindow->handle : nullptr; }

// Climbs only from windows with WS_CHILD, so an owned popup is not a child of its owner, nor a
// top-level window one of the desktop. A window is not its own child.
BOOL IsChild(HWND parent, HWND window) {
  auto* s = Ws();
  Window* w = s ? s->FindLive(window) : nullptr;
  if (!w || !parent) return FALSE;
  for (Window* p = w->parent; p && (w->style & WS_CHILD); w = p, p = p->parent)
    if (p->handle == parent) return TRUE;
  return FALSE;
}

HWND WindowFromPoint(POINT point) {
  auto* s = Ws();
  if (!s) return nullptr;
  Window* w = win32::WindowAtPoint(point);
  return w == s->desktopWindow ? nullptr : w->handle;
}

// Looks at direct children only, frontmost first, and includes hidden ones. A point in the client
// area but on no child gives the parent; a point outside it gives null.
HWND ChildWindowFromPoint(HWND parent, POINT point) {
  auto* s = Ws();
  Window* p = s ? s->FindLive(parent) : nullptr;
  if (!p) return nullptr;
  RECT c;
  GetClientRect(parent, &c);
  if (!PtInRect(&c, point)) return nullptr;
  POINT screen = point;
  ClientToScreen(parent, &screen);
  for (auto it = p->children.rbegin(); it != p->children.rend(); ++it) {
    RECT r = win32::ScreenRect(*it);
    if (PtInRect(&r, screen)) return (*it)->handle;
  }
  return parent;
}

// Searches direct children from the rearmost, so among children with the same number the one
// furthest back is found.
HWND GetDlgItem(HWND dialog, int id) {
  auto* s = Ws();
  Window* d = s ? s->FindLive(dialog) : nullptr;
  if (!d) return nullptr;
  for (Window* c : d->children)
    if (c->id == id && !c->dead) return c->handle;
  return nullptr;
}
int GetDlgCtrlID(HWND window) {
  Window* w = Ws() ? Ws()->FindLive(window) : nullptr;
  return w ? static_cast<int>(w->id) : 0;
}

// Changes only how the caption is drawn: WM_NCACTIVATE carries the opposite of the real state when
// inverting, and the active window stays the same. Calling it with FALSE brings back the true
// look.
BOOL FlashWindow(HWND window, BOOL invert) {
  auto* s = Ws();
  Window* w = s ? s->FindLive(window) : nullptr;
  if (!w) return FALSE;
  bool wasActive = s->active == window;
  MarkFrameDirty(w);
  win32::CallProc(w, WM_NCACTIVATE, invert ? !wasActive : wasActive, 0);
  return wasActive;
}

// A child stands for its top-level window. The order of windows does not change here;
// SetForegroundWindow does the same and also raises the window.
HWND SetActiveWindow(HWND window) {
  auto* s = Ws();
  Window* w = s ? s->FindLive(window) : nullptr;
  if (!w) return nullptr;
  HWND old = s->active;
  win32::Activate(win32::TopLevelOf(w), false);
  return old;
}
HWND GetActiveWindow() { return Ws() ? Ws()->active : nullptr; }
BOOL SetForegroundWindow(HWND window) {
  auto* s = Ws();
  Window* w = s ? s->FindLive(window) : nullptr;
  if (!w) return FALSE;
  win32::Activate(win32::TopLevelOf(w), true);
  return TRUE;
}
HWND GetForegroundWindow() { return GetActiveWindow(); }

// Moves the keyboard focus, activating the window's top-level window first if needed. A window
// that is disabled, or sits in a disabled one, is refused and the focus stays put. Null clears the
// focus.
HWND SetFocus(HWND window) {
  auto* s = Ws();
  if (!s) return nullptr;
  HWND old = s->focus;
  Window* w = nullptr;
  if (window) {
    w = s->FindLive(window);
    if (!w || !win32::ChainEnabled(w)) return nullptr;
  }
  if (old == window) return old;
  if (w) {
    Window* top = win32::TopLevelOf(w);
    if (top && top->handle != s->active) win32::Activate(top, false);
  }
  if (s->focus != old) return old;  // activation moved the focus already
  // Set before either message, so a WM_KILLFOCUS handler that asks GetFocus sees the new window.
  s->focus = window;
  if (Window* o = s->FindLive(old)) win32::CallProc(o, WM_KILLFOCUS, reinterpret_cast<WPARAM>(window), 0);
  // If the WM_KILLFOCUS handler moved the focus elsewhere, the window asked for no longer has it
  // and must not be told that it does.
  if (window && s->focus == window)
    if (Window* n = s->FindLive(window)) win32::CallProc(n, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
  return old;
}
HWND GetFocus() { return Ws() ? Ws()->focus : nullptr; }

int GetSystemMetrics(int index) {
  auto* s = Ws();
  // Without a window system the default desktop size is reported, the same 1024 by 768 as in
  // WindowSystemOptions.
  int w = s ? s->width : 1024, h = s ? s->height : 768;
  switch (index) {
    case SM_CXSCREEN: case SM_CXFULLSCREEN: case SM_CXMAXIMIZED: return w;
    case SM_CYSCREEN: case SM_CYMAXIMIZED: return h;
    // The height left for a client area under a caption: 748 on a desktop 768 high.
    case SM_CYFULLSCREEN: return h - 20;
    case SM_CXVSCROLL: case SM_CYHSCROLL: case SM_CYVSCROLL: case SM_CXHSCROLL: return 16;
    case SM_CYCAPTION: return 20;
    case SM_CXBORDER: case SM_CYBORDER: return 1;
    case SM_CXDLGFRAME: case SM_CYDLGFRAME: return 3;
    case SM_CXFRAME: case SM_CYFRAME: return 4;
    case SM_CXICON: case SM_CYICON: case SM_CXCURSOR: case SM_CYCURSOR: return 32;
    case SM_CYMENU: return 20;
    case SM_MOUSEPRESENT: return 1;
    case SM_CXMIN: return 112;
    case SM_CYMIN: return 27;
    case SM_CXSIZE: case SM_CYSIZE: return 18;
    case SM_CXDOUBLECLK: case SM_CYDOUBLECLK: return 4;
    default: return 0;
  }
}

BOOL MessageBeep(UINT) { return TRUE; }

// ---- Painting ----
BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase) {
  auto* s = Ws();
  if (!s) return FALSE;
  // Without a window the whole desktop is invalidated, and then erasing is requested whatever the
  // argument says.
  if (!window) {
    win32::InvalidateScreenArea(RECT{0, 0, s->width, s->height});
    return TRUE;
  }
  Window* w = s->FindLive(window);
  if (!w) return FALSE;
  win32::InvalidateWindow(w, rect, erase != FALSE, false);
  return TRUE;
}

// Takes an area, or with null everything, off the pending repaint. Pending frame painting and the
// erase flag are not affected.
BOOL ValidateRect(HWND window, const RECT* rect) {
  Window* w = Ws() ? Ws()->FindLive(window) : nullptr;
  if (!w) return FALSE;
  if (!w->update) return TRUE;
  if (!rect) cairo_region_subtract(w->update, w->update);
  else {
    cairo_rectangle_int_t r{rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top};
    if (r.width > 0 && r.height > 0) cairo_region_subtract_rectangle(w->update, &r);
  }
  return TRUE;
}

BOOL InvalidateRgn(HWND window, HRGN region, BOOL erase) {
  Window* w = Ws() ? Ws()->FindLive(window) : nullptr;
  if (!w) return FALSE;
  cairo_region_t* r = win32::RegionOf(region);
  if (!r) return InvalidateRect(window, nullptr, erase);
  RECT c;
  GetClientRect(window, &c);
  // The caller keeps its region, so the cut to the client area is made on a copy. A handle without
  // a region invalidates the whole client area instead.
  cairo_region_t* copy = cairo_region_copy(r);
  cairo_rectangle_int_t cr{0, 0, c.right, c.bottom};
  cairo_region_intersect_rectangle(copy, &cr);
  if (!w->update) w->update = cairo_region_create();
  cairo_region_union(w->update, copy);
  Ws()->PaintDue();
  cairo_region_destroy(copy);
  if (erase) w->erase = true;
  return TRUE;
}

BOOL RedrawWindow(HWND window, const RECT* rect, HRGN region, UINT flags) {
  auto* s = Ws();
  Window* w = s ? s->FindLive(window ? window : GetDesktopWindow()) : nullptr;
  if (!w) return FALSE;
  if (flags & RDW_INVALIDATE) {
    if (region) InvalidateRgn(w->handle, region, (flags & RDW_ERASE) != 0);
    else win32::InvalidateWindow(w, rect, (flags & RDW_ERASE) != 0, (flags & RDW_FRAME) != 0);
    if (flags & RDW_ALLCHILDREN)
      for (Window* c : w->children) RedrawWindow(c->handle, nullptr, nullptr, flags & ~RDW_UPDATENOW);
  }
  if (flags & RDW_UPDATENOW) UpdateWindow(w->handle);
  return TRUE;
}

// Paints the window at once if anything is pending: the frame first, then the client area. While
// it or an ancestor is hidden or has redrawing turned off, the pending areas stay for later and
// the result is still TRUE.
BOOL UpdateWindow(HWND window) {
  auto* s = Ws();
  Window* w = s ? s->FindLive(window) : nullptr;
  if (!w) return FALSE;
  if (!win32::ChainVisible(w) || !win32::ChainRedraw(w)) return TRUE;
  if (w->ncDirty) {
    // Cleared before the call, so a handler that marks the frame again gets another WM_NCPAINT
    // later.
    w->ncDirty = false;
    win32::CallProc(w, WM_NCPAINT, 1, 0);
  }
  if ((w = s->FindLive(window)) && w->update && !cairo_region_is_empty(w->update)) {
    win32::CallProc(w, WM_PAINT, 0, 0);
    // Emptied even when the handler did not call BeginPaint; otherwise the window would stay due
    // for painting and get WM_PAINT again and again.
    if ((w = s->FindLive(window)) && w->update) cairo_region_subtract(w->update, w->update);
  }
  return TRUE;
}

// Gives the bounding box in client coordinates, which may take in parts that need no repaint. It
// only looks: the update region stays as it is.
BOOL GetUpdateRect(HWND window, LPRECT rect, BOOL) {
  Window* w = Ws() ? Ws()->FindLive(window) : nullptr;
  if (!w) return FALSE;
  bool any = w->update && !cairo_region_is_empty(w->update);
  if (rect) {
    *rect = RECT{0, 0, 0, 0};
    if (any) {
      cairo_rectangle_int_t e;
      cairo_region_get_extents(w->update, &e);
      *rect = RECT{e.x, e.y, e.x + e.width, e.y + e.height};
    }
  }
  return any ? TRUE : FALSE;
}

// Turns the update region into the clip of a new device context and marks it as handled. The
// region is moved to screen coordinates and cut to what shows, so covered parts are not drawn.
// Pair it with EndPaint, which deletes the context.
HDC BeginPaint(HWND window, LPPAINTSTRUCT paint) {
  auto* s = Ws();
  Window* w = s ? s->FindLive(window) : nullptr;
  if (!w || !paint) return nullptr;
  std::memset(paint, 0, sizeof *paint);
  RECT cs = win32::ClientScreenRect(w);
  // The clip is the update region, on the desktop, where the client area shows.
  cairo_region_t* clip = w->update ? cairo_region_copy(w->update) : cairo_region_create();
  cairo_region_translate(clip, cs.left, cs.top);
  cairo_region_intersect(clip, win32::CachedVisibleRegion(w, true));
  if (w->update) cairo_region_subtract(w->update, w->update);
  cairo_rectangle_int_t e;
  cairo_region_get_extents(clip, &e);
  // Back from screen to client coordinates: with the client at (100, 50), a clip at (110, 60) of
  // 40 by 20 gives (10, 10, 50, 30).
  paint->rcPaint = RECT{e.x - cs.left, e.y - cs.top, e.x - cs.left + e.width, e.y - cs.top + e.height};
  HDC dc = win32::CreateWindowDC(s->desktop, cs.left, cs.top, clip, window);
  s->AddDamage(RECT{e.x, e.y, e.x + e.width, e.y + e.height});
  paint->hdc = dc;
  bool erase = w->erase;
  // Cleared before WM_ERASEBKGND, so an erase requested by that handler is kept for the next
  // paint. fErase is TRUE when the handler answers 0, which leaves the background to the caller.
  w->erase = false;
  if (erase) paint->fErase = win32::CallProc(w, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) ? FALSE : TRUE;
  return dc;
}

BOOL EndPaint(HWND, const PAINTSTRUCT* paint) {
  if (paint && paint->hdc) DeleteDC(paint->hdc);
  return TRUE;
}

// Null means the desktop window, whose visible region leaves out its top-level windows, so drawing
// there does not cover them. What will be drawn is not known yet, so the full visible extent is
// recorded as damage in advance.
HDC GetDC(HWND window) {
  auto* s = Ws();
  if (!s) return nullptr;
  Window* w = window ? s->FindLive(window) : s->desktopWindow;
  if (!w) return nullptr;
  RECT cs = win32::ClientScreenRect(w);
  cairo_region_t* clip = win32::VisibleRegion(w, true);
  cairo_rectangle_int_t e;
  cairo_region_get_extents(clip, &e);
  s->AddDamage(RECT{e.x, e.y, e.x + e.width, e.y + e.height});
  return win32::CreateWindowDC(s->desktop, cs.left, cs.top, clip, w->handle);
}

// The origin is the corner of the window with its frame, so (0, 0) lies on the border and not in
// the client area.
HDC GetWindowDC(HWND window) {
  auto* s = Ws();
  Window* w = s ? s->FindLive(window) : nullptr;
  if (!w) return nullptr;
  RECT ws = win32::ScreenRect(w);
  cairo_region_t* clip = win32::VisibleRegion(w, false);
  cairo_rectangle_int_t e;
  cairo_region_get_extents(clip, &e);
  s->AddDamage(RECT{e.x, e.y, e.x + e.width, e.y + e.height});
  return win32::CreateWindowDC(s->desktop, ws.left, ws.top, clip, window);
}

int ReleaseDC(HWND, HDC dc) { return DeleteDC(dc) ? 1 : 0; }

// ---- Rectangles ----
BOOL SetRect(LPRECT r, int l, int t, int rr, int b) {
  if (!r) return FALSE;
  *r = RECT{l, t, rr, b};
  return TRUE;
}
BOOL SetRectEmpty(LPRECT r) { return SetRect(r, 0, 0, 0, 0); }
BOOL CopyRect(LPRECT to, const RECT* from) {
  if (!to || !from) return FALSE;
  *to = *from;
  return TRUE;
}
BOOL IsRectEmpty(const RECT* r) { return !r || r->right <= r->left || r->bottom <= r->top; }
// The left and top edges belong to the rectangle, the right and bottom do not, so two windows side
// by side do not both claim the pixel between them.
BOOL PtInRect(const RECT* r, POINT p) {
  return r && p.x >= r->left && p.x < r->right && p.y >= r->top && p.y < r->bottom;
}
BOOL OffsetRect(LPRECT r, int dx, int dy) {
  if (!r) return FALSE;
  r->left += dx;
  r->right += dx;
  r->top += dy;
  r->bottom += dy;
  return TRUE;
}
// Negative amounts shrink the rectangle, and nothing stops it from turning inside out: a width of
// 10 shrunk by 6 on each side becomes -2.
BOOL InflateRect(LPRECT r, int dx, int dy) {
  if (!r) return FALSE;
  r->left -= dx;
  r->right += dx;
  r->top -= dy;
  r->bottom += dy;
  return TRUE;
}
// The result is built in a local first, so the output may be one of the inputs. Rectangles that
// only touch, such as 0 to 10 and 10 to 20, count as apart and give an empty result and FALSE.
BOOL IntersectRect(LPRECT out, const RECT* a, const RECT* b) {
  if (!out || !a || !b) return FALSE;
  RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
         std::min(a->bottom, b->bottom)};
  if (IsRectEmpty(&r)) {
    *out = RECT{0, 0, 0, 0};
    return FALSE;
  }
  *out = r;
  return TRUE;
}
// An empty rectangle is ignored instead of stretching the result to its corner. FALSE means that
// both were empty.
BOOL UnionRect(LPRECT out, const RECT* a, const RECT* b) {
  if (!out || !a || !b) return FALSE;
  if (IsRectEmpty(a)) *out = *b;
  else if (IsRectEmpty(b)) *out = *a;
  else *out = RECT{std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
                   std::max(a->bottom, b->bottom)};
  return !IsRectEmpty(out);
}
BOOL EqualRect(const RECT* a, const RECT* b) {
  return a && b && a->left == b->left && a->top == b->top && a->right == b->right && a->bottom == b->bottom;
}

// ---- Capture ----
HWND SetCapture(HWND window) {
  auto* s = Ws();
  if (!s) return nullptr;
  HWND old = s->capture;
  if (window && !s->FindLive(window)) return old;
  s->capture = window;
  if (old && old != window)
    if (Window* o = s->FindLive(old)) win32::CallProc(o, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(window));
  return old;
}
BOOL ReleaseCapture() {
  auto* s = Ws();
  if (!s) return FALSE;
  HWND old = s->capture;
  s->capture = nullptr;
  if (Window* o = s->FindLive(old)) win32::CallProc(o, WM_CAPTURECHANGED, 0, 0);
  return TRUE;
}
HWND GetCapture() { return Ws() ? Ws()->capture : nullptr; }
BOOL GetCursorPos(LPPOINT p) {
  if (!p || !Ws()) return FALSE;
  *p = Ws()->cursor;
  return TRUE;
}
// Only stores the position that GetCursorPos returns: it is not held within the desktop, and no
// mouse message is sent.
BOOL SetCursorPos(int x, int y) {
  if (!Ws()) return FALSE;
  Ws()->cursor = POINT{x, y};
  return TRUE;
}
