// The default window procedure, the frame and caption drawn by the window system, and cursors.
#include <algorithm>
#include <cstring>

#include "platform/win32/kernel.h"
#include "platform/win32/ws_internal.h"

namespace win32 {
namespace {

// An HCURSOR is the address of one of these, cast both ways without a check. Objects are never
// deleted, so a handle once given out stays valid.
struct Cursor {
  PointerShape shape;
  CursorImage image;  // kCustom only
};

// The mutex is reached through a pointer that is never deleted, so it outlasts static destruction
// at exit. It guards both the registered cursors and the table in SystemCursor, and it is not
// recursive.
std::mutex& CursorLock() {
  static auto* m = new std::mutex;
  return *m;
}
// Cursor resources live for the whole process, as resources of the program's image do.
std::vector<Cursor*>& Cursors() {
  static auto* v = new std::vector<Cursor*>;
  return *v;
}

// Makes each built-in cursor on first request and returns the same object afterwards, so equal
// shapes give equal handles and ShowPointer can compare them. The shape's value must stay below 8,
// the size of the table.
Cursor* SystemCursor(PointerShape shape) {
  static Cursor* table[8] = {};
  std::lock_guard<std::mutex> hold(CursorLock());
  int i = static_cast<int>(shape);
  if (!table[i]) table[i] = new Cursor{shape, {}};
  return table[i];
}

// True when the close command is greyed or disabled. GetMenuState answers 0xFFFFFFFF for an item
// that is absent, and that value has every flag set, so it must be ruled out before the flags are
// tested.
bool SysMenuCloseGreyed(Window* w) {
  if (!w->systemMenu) return false;
  UINT state = GetMenuState(w->systemMenu, SC_CLOSE, MF_BYCOMMAND);
  return state != 0xFFFFFFFFu && (state & (MF_GRAYED | MF_DISABLED));
}

// The 16 by 16 close box in screen coordinates. With the window's right edge at 400, its top at
// 100 and a left inset of 4, it spans x 378 to 394 and y 106 to 122. Painting and hit testing both
// use it, so the drawn box and the clickable one agree.
RECT CloseBox(Window* w) {
  RECT r = ScreenRect(w);
  RECT in = NonClientInsets(w->style, w->exStyle);
  int b = in.left;
  return RECT{r.right - b - 18, r.top + b + 2, r.right - b - 2, r.top + b + 18};
}

// Draws from the outside in, in coordinates whose origin is the window's top left corner, so
// screen rectangles are shifted before use. The active window's caption gets different colours,
// which is why WM_NCACTIVATE marks the frame dirty.
void PaintFrame(Window* w) {
  if ((w->style & (WS_BORDER | WS_THICKFRAME | WS_DLGFRAME)) == 0 && !(w->exStyle & (WS_EX_DLGMODALFRAME | WS_EX_CLIENTEDGE)))
    return;
  HDC dc = GetWindowDC(w->handle);
  if (!dc) return;
  RECT r = ScreenRect(w);
  OffsetRect(&r, -r.left, -r.top);
  RECT in = NonClientInsets(w->style, w->exStyle);
  RECT client{in.left, in.top, r.right - in.right, r.bottom - in.bottom};
  // Cuts the client area out of the clip region, so the full-window fill below cannot paint over
  // the contents.
  ExcludeClipRect(dc, client.left, client.top, client.right, client.bottom);
  bool active = Ws()->active == w->handle;
  if (in.left > 1 || in.top > 1) FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
  HBRUSH frame = GetSysColorBrush(COLOR_WINDOWFRAME);
  FrameRect(dc, &r, frame);
  if (in.left > 2 && !(w->exStyle & WS_EX_CLIENTEDGE)) {
    RECT inner = r;
    InflateRect(&inner, -1, -1);
    DrawBevel(dc, inner, true, false);
  }
  // WS_CAPTION is two bits, WS_BORDER and WS_DLGFRAME, so both must be present; a plain non-zero
  // test would give a merely bordered window a caption.
  if ((w->style & WS_CAPTION) == WS_CAPTION) {
    int b = in.left;
    RECT cap{b, b, r.right - b, b + 19};
    FillRect(dc, &cap, GetSysColorBrush(active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION));
    HFONT old = static_cast<HFONT>(SelectObject(dc, DefaultFont()));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, SysColor(active ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT));
    RECT text = cap;
    text.left += 4;
    // The close box begins 18 pixels left of the caption's right end, so cutting 20 leaves a gap
    // of 2 between title and box.
    if (w->style & WS_SYSMENU) text.right -= 20;
    DrawTextA(dc, w->text.c_str(), -1, &text, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(dc, old);
    if (w->style & WS_SYSMENU) {
      RECT box = CloseBox(w);
      RECT sr = ScreenRect(w);
      OffsetRect(&box, -sr.left, -sr.top);
      FillRect(dc, &box, GetSysColorBrush(COLOR_BTNFACE));
      DrawBevel(dc, box, true, false);
      HPEN pen = CreatePen(PS_SOLID, 2, SysColor(SysMenuCloseGreyed(w) ? COLOR_GRAYTEXT : COLOR_BTNTEXT));
      HGDIOBJ op = SelectObject(dc, pen);
      MoveToEx(dc, box.left + 4, box.top + 4, nullptr);
      LineTo(dc, box.right - 4, box.bottom - 4);
      MoveToEx(dc, box.right - 5, box.top + 4, nullptr);
      LineTo(dc, box.left + 3, box.bottom - 4);
      // The old pen goes back first, because a pen still selected into a device context must not
      // be deleted.
      SelectObject(dc, op);
      DeleteObject(pen);
    }
  }
  if (w->exStyle & WS_EX_CLIENTEDGE) {
    // Growing the client rectangle by 2 puts the sunken edge just outside it, where the clip
    // region still lets it show.
    RECT edge = client;
    InflateRect(&edge, 2, 2);
    DrawBevel(dc, edge, false, true);
  }
  ReleaseDC(w->handle, dc);
}

}  // namespace

// A null handle counts as the arrow. Any other value is dereferenced, so it must have come from
// LoadCursorA or LoadIconA.
PointerShape ShapeOfCursor(HCURSOR cursor) {
  if (!cursor) return PointerShape::kArrow;
  return reinterpret_cast<Cursor*>(cursor)->shape;
}

// Takes one byte per pixel, so a 32 by 32 cursor needs exactly 1024. A name that differs from a
// registered one only in case is refused, and a hot spot outside the image is moved to its nearest
// edge.
bool RegisterCursorResource(const std::string& name, int width, int height, int hotX, int hotY,
                            const std::vector<BYTE>& pixels) {
  if (width <= 0 || height <= 0 || width > 256 || height > 256 ||
      pixels.size() != static_cast<size_t>(width) * height)
    return false;
  std::lock_guard<std::mutex> hold(CursorLock());
  for (Cursor* c : Cursors())
    if (Lower(c->image.name) == Lower(name)) return false;
  Cursors().push_back(new Cursor{PointerShape::kCustom, CursorImage{name, width, height, std::clamp(hotX, 0, width - 1),
                                                                    std::clamp(hotY, 0, height - 1), pixels}});
  return true;
}

// Passes a cursor to the display only when it differs from the one last shown, so repeated
// WM_SETCURSOR handling costs no display calls. A negative show count replaces the handle with
// null.
void ShowPointer(HCURSOR cursor) {
  WindowSystem::Impl* s = Ws();
  if (!s) return;
  HCURSOR shown = s->cursorCount < 0 ? nullptr : cursor;
  if (shown == s->shownCursor) return;
  s->shownCursor = shown;
  auto* c = reinterpret_cast<Cursor*>(shown);
  if (c && c->shape == PointerShape::kCustom) s->display->SetPointerImage(c->image);
  else s->display->SetPointerShape(c ? c->shape : PointerShape::kArrow);
}

}  // namespace win32

using win32::Window;
using win32::Ws;

HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name) {
  if (!name) return nullptr;
  if (IS_INTRESOURCE(name)) {
    if (instance) return nullptr;
    switch (reinterpret_cast<uintptr_t>(name)) {
      case 32512: return reinterpret_cast<HCURSOR>(win32::SystemCursor(win32::PointerShape::kArrow));
      case 32513: return reinterpret_cast<HCURSOR>(win32::SystemCursor(win32::PointerShape::kIBeam));
      case 32514: return reinterpret_cast<HCURSOR>(win32::SystemCursor(win32::PointerShape::kWait));
      case 32515: return reinterpret_cast<HCURSOR>(win32::SystemCursor(win32::PointerShape::kCross));
      case 32646: return reinterpret_cast<HCURSOR>(win32::SystemCursor(win32::PointerShape::kSizeAll));
      case 32648: return reinterpret_cast<HCURSOR>(win32::SystemCursor(win32::PointerShape::kNo));
      case 32649: return reinterpret_cast<HCURSOR>(win32::SystemCursor(win32::PointerShape::kHand));
      default: return nullptr;
    }
  }
  // Taken only after the system cursors are dealt with, since SystemCursor locks the same mutex
  // and would otherwise deadlock.
  std::lock_guard<std::mutex> hold(win32::CursorLock());
  for (win32::Cursor* c : win32::Cursors())
    if (win32::Lower(c->image.name) == win32::Lower(name)) return reinterpret_cast<HCURSOR>(c);
  SetLastError(1813);  // no such resource
  return nullptr;
}

HICON LoadIconA(HINSTANCE, LPCSTR name) {
  return name ? reinterpret_cast<HICON>(win32::SystemCursor(win32::PointerShape::kArrow)) : nullptr;
}

// Records the handle even while the show count is negative, so that ShowCursor can bring up the
// latest choice once the count is back at 0.
HCURSOR SetCursor(HCURSOR cursor) {
  auto* s = Ws();
  if (!s) return nullptr;
  HCURSOR old = s->cursorHandle;
  s->cursorHandle = cursor;
  win32::ShowPointer(cursor);
  return old;
}
HCURSOR GetCursor() { return Ws() ? Ws()->cursorHandle : nullptr; }
int ShowCursor(BOOL show) {
  auto* s = Ws();
  if (!s) return 0;
  s->cursorCount += show ? 1 : -1;
  win32::ShowPointer(s->cursorHandle);
  return s->cursorCount;
}

// Finds the window afresh for every message; a handle that is no longer live gets 0. Replies go
// back through the return value, so each case must keep to its message's own convention.
LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* s = Ws();
  Window* w = s ? s->FindLive(window) : nullptr;
  if (!w) return 0;
  switch (message) {
    case WM_NCCREATE: return TRUE;
    case WM_CREATE: return 0;
    case WM_SETTEXT:
      w->text = lParam ? reinterpret_cast<const char*>(lParam) : "";
      MarkFrameDirty(w);
      return TRUE;
    case WM_GETTEXT: {
      if (wParam == 0 || !lParam) return 0;
      char* out = reinterpret_cast<char*>(lParam);
      // Keeps room for the terminator: with a buffer of 5 and the text "Window", 4 characters and
      // a zero are written and 4 is returned.
      size_t n = std::min(static_cast<size_t>(wParam) - 1, w->text.size());
      std::memcpy(out, w->text.data(), n);
      out[n] = 0;
      return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH: return static_cast<LRESULT>(w->text.size());
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // The empty BeginPaint and EndPaint pair validates the update region; without it WM_PAINT
      // would keep coming back.
      BeginPaint(window, &ps);
      EndPaint(window, &ps);
      return 0;
    }
    case WM_NCPAINT: win32::PaintFrame(w); return 0;
    case WM_NCACTIVATE: MarkFrameDirty(w); return TRUE;
    case WM_ERASEBKGND: {
      HBRUSH b = w->cls->info.hbrBackground;
      if (!b) return 0;
      uintptr_t v = reinterpret_cast<uintptr_t>(b);
      // A class may store a system colour index plus one in place of a brush. COLOR_WINDOW + 1 is
      // 6, which becomes the brush of colour 5; a real handle lies above this range.
      if (v > 0 && v <= 31) b = GetSysColorBrush(static_cast<int>(v - 1));
      RECT r;
      GetClientRect(window, &r);
      FillRect(reinterpret_cast<HDC>(wParam), &r, b);
      return 1;
    }
    case WM_SETREDRAW:
      w->noRedraw = !wParam;
      if (wParam) Ws()->PaintDue();
      return 0;
    case WM_CLOSE: DestroyWindow(window); return 0;
    case WM_NCHITTEST: {
      POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      RECT r = win32::ScreenRect(w);
      if (!PtInRect(&r, p)) return HTNOWHERE;
      RECT c = win32::ClientScreenRect(w);
      if (PtInRect(&c, p)) return HTCLIENT;
      if ((w->style & WS_CAPTION) == WS_CAPTION) {
        RECT in = win32::NonClientInsets(w->style, w->exStyle);
        // The left inset doubles as the thickness of the top border. With the window's top at 100
        // and an inset of 4, y 100 to 103 is border and the caption starts at 104.
        if (p.y >= r.top + in.left && p.y < c.top) {
          RECT box = win32::CloseBox(w);
          if ((w->style & WS_SYSMENU) && PtInRect(&box, p)) return HTCLOSE;
          return HTCAPTION;
        }
      }
      return HTBORDER;
    }
    case WM_SETCURSOR: {
      // The parent is asked first, and its TRUE ends the search. Through this same case the
      // question can climb from child to parent up to the top-level window.
      if ((w->style & WS_CHILD) && w->parent)
        if (CallWindowProcA(w->parent->proc ? w->parent->proc : DefWindowProcA, w->parent->handle,
                            WM_SETCURSOR, wParam, lParam))
          return TRUE;
      if (static_cast<short>(LOWORD(lParam)) == HTCLIENT && w->cls->info.hCursor) {
        SetCursor(w->cls->info.hCursor);
        return TRUE;
      }
      if (!(w->style & WS_CHILD)) SetCursor(LoadCursorA(nullptr, IDC_ARROW));
      return FALSE;
    }
    case WM_MOUSEACTIVATE: return MA_ACTIVATE;
    case WM_NCLBUTTONDOWN:
      if (wParam == HTCLOSE) {
        // Posted, so the command runs after this click has been handled. WM_SYSCOMMAND checks the
        // menu again because the item may be greyed in the meantime.
        if (!win32::SysMenuCloseGreyed(w)) PostMessageA(window, WM_SYSCOMMAND, SC_CLOSE, lParam);
      } else if (w->minimized) {
        PostMessageA(window, WM_SYSCOMMAND, SC_RESTORE, lParam);  // a strip restores on a click
      } else if (wParam == HTCAPTION && !w->maximized) {
        win32::BeginCaptionDrag(w, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
      }
      return 0;
    case WM_SYSCOMMAND:
      // The low four bits of the command are reserved for the system and must be masked off:
      // 0xF063 is still SC_CLOSE, 0xF060.
      switch (wParam & 0xFFF0) {
        case SC_CLOSE:
          // Goes through the window's own procedure, which can refuse to close; only an unhandled
          // WM_CLOSE reaches DestroyWindow above.
          if (!win32::SysMenuCloseGreyed(w)) SendMessageA(window, WM_CLOSE, 0, 0);
          return 0;
        case SC_MINIMIZE: ShowWindow(window, SW_MINIMIZE); return 0;
        case SC_MAXIMIZE: ShowWindow(window, SW_MAXIMIZE); return 0;
        case SC_RESTORE: ShowWindow(window, SW_RESTORE); return 0;
        default: return 0;
      }
    case WM_SYSKEYDOWN:
      // Bit 29 is set while Alt is held. The close command goes to the top-level window, even when
      // a child has the focus.
      if (wParam == VK_F4 && (lParam & (1 << 29))) {
        Window* top = win32::TopLevelOf(w);
        if (top) PostMessageA(top->handle, WM_SYSCOMMAND, SC_CLOSE, 0);
      }
      return 0;
    case WM_ACTIVATE:
      if (LOWORD(wParam) != WA_INACTIVE && !(w->style & WS_CHILD)) {
        HWND f = s->focus;
        // Focus already on the window or one of its descendants is left alone, so activation does
        // not pull it out of an edit field.
        if (!f || (f != window && !IsChild(window, f))) SetFocus(window);
      }
      return 0;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORMSGBOX:
      // The text background must match the returned brush, or the text would sit in boxes of
      // another colour. The brush belongs to the system and the caller must not delete it.
      SetTextColor(reinterpret_cast<HDC>(wParam), win32::SysColor(COLOR_BTNTEXT));
      SetBkColor(reinterpret_cast<HDC>(wParam), win32::SysColor(COLOR_BTNFACE));
      return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
      SetTextColor(reinterpret_cast<HDC>(wParam), win32::SysColor(COLOR_WINDOWTEXT));
      SetBkColor(reinterpret_cast<HDC>(wParam), win32::SysColor(COLOR_WINDOW));
      return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_WINDOW));
    case WM_SETFONT:
      w->font = reinterpret_cast<HFONT>(wParam);
      if (lParam) InvalidateRect(window, nullptr, TRUE);
      return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(w->font);
    case WM_GETMINMAXINFO: return 0;
    case WM_MOUSEWHEEL:
      // Sent to the parent's own procedure, so an unhandled wheel turn climbs until some ancestor
      // takes it or the next parent is the desktop.
      if ((w->style & WS_CHILD) && w->parent && w->parent != s->desktopWindow)
        return SendMessageA(w->parent->handle, message, wParam, lParam);
      return 0;
    default: return 0;
  }
}
