// The built-in control classes: Static, Button, Edit, ListBox and the MDI client.
#include <algorithm>
#include <cstring>

#include "platform/win32/kernel.h"
#include "platform/win32/ws_internal.h"

namespace win32 {
namespace {

// `tracking` holds from the button press until the release or the loss of capture; `pressed` tells
// whether the pointer is over the button in that time, and draws it sunken.
struct ButtonState : ControlState {
  bool pressed = false;
  bool tracking = false;
  int check = 0;
};
struct EditState : ControlState {};
// `selected` is -1 when nothing is selected; `top` is the index of the first item drawn.
struct ListState : ControlState {
  std::vector<std::string> items;
  int selected = -1;
  int top = 0;
};

// The state is created on first use and then belongs to the window. The cast is unchecked, so one
// window must be asked for the same T every time. Null when the window is no longer live.
template <typename T>
T* StateOf(HWND h) {
  Window* w = Ws()->FindLive(h);
  if (!w) return nullptr;
  if (!w->control) w->control = std::make_unique<T>();
  return static_cast<T*>(w->control.get());
}

// The parent chooses the background brush and may set the text colour in `dc` while it handles the
// message, so callers that want another text colour set it after this call. A parent that answers
// 0 gets the default brush.
HBRUSH ControlColour(HWND h, HDC dc, UINT message) {
  HWND parent = GetParent(h);
  LRESULT r = parent ? SendMessageA(parent, message, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(h))
                     : DefWindowProcA(h, message, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(h));
  if (!r) r = DefWindowProcA(h, message, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(h));
  return reinterpret_cast<HBRUSH>(r);
}

// Sent, not posted: the parent's handler has run by the time this returns. The control's id is in
// the low word of wParam, the code in the high word.
void Notify(HWND h, int code) {
  HWND parent = GetParent(h);
  if (parent)
    SendMessageA(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(h), code), reinterpret_cast<LPARAM>(h));
}

LRESULT CALLBACK StaticProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  switch (m) {
    case WM_SETTEXT: DefWindowProcA(h, m, wp, lp); InvalidateRect(h, nullptr, TRUE); return TRUE;
    // Lets the mouse through to what lies beneath, so a label never takes a click.
    case WM_NCHITTEST: return HTTRANSPARENT;
    // WM_PAINT fills the background itself; erasing first would only flicker.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(h, &ps);
      RECT r;
      GetClientRect(h, &r);
      DWORD style = static_cast<DWORD>(GetWindowLongA(h, GWL_STYLE));
      HBRUSH bg = ControlColour(h, dc, WM_CTLCOLORSTATIC);
      // The low five bits are one number that names the type, not separate flags, so they are
      // compared as a whole.
      if ((style & 0x1F) == SS_BLACKFRAME) {
        FrameRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
      } else {
        FillRect(dc, &r, bg);
        char text[1024];
        GetWindowTextA(h, text, sizeof text);
        UINT fmt = DT_WORDBREAK | ((style & SS_NOPREFIX) ? DT_NOPREFIX : 0);
        if ((style & 0x1F) == SS_CENTER) fmt |= DT_CENTER;
        else if ((style & 0x1F) == SS_RIGHT) fmt |= DT_RIGHT;
        // DT_VCENTER works only together with DT_SINGLELINE, so word breaking has to go.
        if (style & SS_CENTERIMAGE) fmt = (fmt & ~DT_WORDBREAK) | DT_SINGLELINE | DT_VCENTER;
        int mode = GetBkMode(dc);
        SetBkMode(dc, TRANSPARENT);
        if (!IsWindowEnabled(h)) SetTextColor(dc, SysColor(COLOR_GRAYTEXT));
        DrawTextA(dc, text, -1, &r, fmt);
        SetBkMode(dc, mode);
      }
      EndPaint(h, &ps);
      return 0;
    }
    default: return DefWindowProcA(h, m, wp, lp);
  }
}

// Mouse, space bar and program all end in BM_CLICK, which changes the check and tells the parent.
// A mouse click counts only when the release comes while the pointer is over the button.
LRESULT CALLBACK ButtonProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  ButtonState* st = StateOf<ButtonState>(h);
  DWORD type = static_cast<DWORD>(GetWindowLongA(h, GWL_STYLE)) & 0xF;
  bool push = type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON;
  switch (m) {
    case WM_SETTEXT: DefWindowProcA(h, m, wp, lp); InvalidateRect(h, nullptr, TRUE); return TRUE;
    case WM_GETDLGCODE: return DLGC_BUTTON;
    case WM_ERASEBKGND: return 1;
    case WM_LBUTTONDOWN:
      if (type == BS_GROUPBOX) return 0;
      st->pressed = st->tracking = true;
      // With the capture, moves and the release still arrive here when the pointer has left the
      // button.
      SetCapture(h);
      SetFocus(h);
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    case WM_MOUSEMOVE:
      if (st->tracking) {
        RECT r;
        GetClientRect(h, &r);
        bool inside = PtInRect(&r, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)});
        // Repaints only when the pointer crosses the edge, not at every move.
        if (inside != st->pressed) {
          st->pressed = inside;
          InvalidateRect(h, nullptr, TRUE);
        }
      }
      return 0;
    case WM_LBUTTONUP: {
      if (!st->tracking) return 0;
      bool fire = st->pressed;
      // Cleared before ReleaseCapture, so that the WM_CAPTURECHANGED it brings about finds nothing
      // left to cancel. `fire` keeps the answer.
      st->pressed = st->tracking = false;
      ReleaseCapture();
      InvalidateRect(h, nullptr, TRUE);
      if (fire) SendMessageA(h, BM_CLICK, 0, 0);
      return 0;
    }
    // Reached with tracking still set when something else takes the capture: the press is dropped
    // without a click.
    case WM_CAPTURECHANGED:
      if (st->tracking) {
        st->tracking = st->pressed = false;
        InvalidateRect(h, nullptr, TRUE);
      }
      return 0;
    case WM_KEYDOWN:
      if (wp == VK_SPACE) SendMessageA(h, BM_CLICK, 0, 0);
      return 0;
    case BM_CLICK:
      // Only the automatic types change their own check; for the others it changes through
      // BM_SETCHECK. The check is updated before Notify, so a parent that asks BM_GETCHECK in its
      // handler reads the new value.
      if (type == BS_AUTOCHECKBOX) st->check = !st->check;
      if (type == BS_AUTORADIOBUTTON) st->check = 1;
      InvalidateRect(h, nullptr, TRUE);
      Notify(h, BN_CLICKED);
      return 0;
    case BM_GETCHECK: return st->check;
    case BM_SETCHECK: st->check = static_cast<int>(wp); InvalidateRect(h, nullptr, TRUE); return 0;
    case WM_SETFOCUS: case WM_KILLFOCUS: case WM_ENABLE: InvalidateRect(h, nullptr, TRUE); return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(h, &ps);
      RECT r;
      GetClientRect(h, &r);
      HBRUSH bg = ControlColour(h, dc, WM_CTLCOLORBTN);
      char text[512];
      GetWindowTextA(h, text, sizeof text);
      SetBkMode(dc, TRANSPARENT);
      SetTextColor(dc, SysColor(IsWindowEnabled(h) ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
      if (push) {
        FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
        RECT inner = r;
        // The black outline takes one pixel on each side, so the bevel moves inward to stay
        // visible.
        if (type == BS_DEFPUSHBUTTON || GetFocus() == h) {
          FrameRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
          InflateRect(&inner, -1, -1);
        }
        DrawBevel(dc, inner, !st->pressed, true);
        RECT tr = r;
        if (st->pressed) OffsetRect(&tr, 1, 1);
        DrawTextA(dc, text, -1, &tr, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        if (GetFocus() == h) {
          RECT fr = inner;
          InflateRect(&fr, -4, -4);
          DrawFocusRect(dc, &fr);
        }
      } else if (type == BS_GROUPBOX) {
        FillRect(dc, &r, bg);
        RECT frame = r;
        // The frame starts 7 pixels down so that its top line runs through the middle of the
        // 15-pixel caption row.
        frame.top += 7;
        DrawBevel(dc, frame, false, false);
        RECT tr{r.left + 8, r.top, r.right - 8, r.top + 15};
        SIZE sz;
        GetTextExtentPoint32A(dc, text, static_cast<int>(std::strlen(text)), &sz);
        // Wipes the frame line behind the caption, with 2 pixels to spare at each end: a caption
        // 40 pixels wide starting at 8 clears 6 to 50.
        RECT gap{tr.left - 2, tr.top, tr.left + sz.cx + 2, tr.top + 15};
        FillRect(dc, &gap, bg);
        DrawTextA(dc, text, -1, &tr, DT_LEFT | DT_SINGLELINE);
      } else {
        FillRect(dc, &r, bg);
        // The 13-pixel box is centred vertically. In a control 21 pixels high, y is 4 and the mark
        // fills the 7 by 7 pixels from (3, 7).
        int box = 13, y = (r.bottom - box) / 2;
        RECT b{0, y, box, y + box};
        FillRect(dc, &b, GetSysColorBrush(COLOR_WINDOW));
        DrawBevel(dc, b, false, true);
        if (st->check) {
          RECT mark{3, y + 3, box - 3, y + box - 3};
          FillRect(dc, &mark, GetSysColorBrush(COLOR_WINDOWTEXT));
        }
        RECT tr{box + 5, r.top, r.right, r.bottom};
        DrawTextA(dc, text, -1, &tr, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
      }
      EndPaint(h, &ps);
      return 0;
    }
    default: return DefWindowProcA(h, m, wp, lp);
  }
}

// The text is the window's own text, and typing works at its end only: characters are appended,
// backspace removes the last byte, and the caret is drawn after the last character.
LRESULT CALLBACK EditProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  Window* w = Ws()->FindLive(h);
  switch (m) {
    case WM_SETTEXT: DefWindowProcA(h, m, wp, lp); InvalidateRect(h, nullptr, TRUE); return TRUE;
    case WM_GETDLGCODE: return DLGC_WANTCHARS | DLGC_WANTARROWS;
    case WM_LBUTTONDOWN: SetFocus(h); return 0;
    case WM_SETFOCUS: case WM_KILLFOCUS: InvalidateRect(h, nullptr, TRUE); return 0;
    case WM_CHAR: {
      // Read-only stops typing only; WM_SETTEXT still replaces the text.
      if (w->style & ES_READONLY) return 0;
      if (wp == 8) {
        if (!w->text.empty()) w->text.pop_back();
      } else if (wp >= 32 && wp < 256) {
        w->text.push_back(static_cast<char>(wp));
      } else {
        return 0;
      }
      InvalidateRect(h, nullptr, TRUE);
      Notify(h, EN_CHANGE);
      return 0;
    }
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(h, &ps);
      RECT r;
      GetClientRect(h, &r);
      FillRect(dc, &r, ControlColour(h, dc, WM_CTLCOLOREDIT));
      // One star for each byte, so width and caret follow the masked text and not the real one.
      std::string shown = (w->style & ES_PASSWORD) ? std::string(w->text.size(), '*') : w->text;
      SetBkMode(dc, TRANSPARENT);
      RECT tr = r;
      tr.left += 2;
      int width = TextWidth(dc, shown);
      int room = r.right - 4;
      // Text too wide for the field shifts left until its end shows. With a client 104 wide and
      // text 150 wide, room is 100 and x is -50: the text starts at -48 and the caret stands at
      // 102.
      int x = width > room ? room - width : 0;
      tr.left += x;
      DrawTextA(dc, shown.c_str(), -1, &tr, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
      if (GetFocus() == h) {
        RECT caret{2 + x + width, 2, 3 + x + width, r.bottom - 2};
        FillRect(dc, &caret, GetSysColorBrush(COLOR_WINDOWTEXT));
      }
      EndPaint(h, &ps);
      return 0;
    }
    default: return DefWindowProcA(h, m, wp, lp);
  }
}

constexpr int kListItemHeight = 16;

LRESULT CALLBACK ListProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  ListState* st = StateOf<ListState>(h);
  // Counted before the message is handled. LB_ADDSTRING can therefore return it as the new item's
  // index, and LB_DELETESTRING returns one less as the number left.
  int count = static_cast<int>(st->items.size());
  // Selects an item and scrolls just far enough to show it. With a client 64 high, 4 rows are
  // visible; going from top 0 to item 6 makes top 3, so rows 3 to 6 show. Selecting the current
  // item again does nothing, and an index outside the list is clamped, with -1 for no selection.
  auto select = [&](int i, bool notify) {
    i = std::clamp(i, -1, count - 1);
    if (i == st->selected) return;
    st->selected = i;
    RECT r;
    GetClientRect(h, &r);
    int visible = std::max(1, static_cast<int>(r.bottom / kListItemHeight));
    if (i >= 0 && i < st->top) st->top = i;
    if (i >= st->top + visible) st->top = i - visible + 1;
    InvalidateRect(h, nullptr, TRUE);
    // The parent hears only of changes by mouse or keyboard; LB_SETCURSEL passes false.
    if (notify && (GetWindowLongA(h, GWL_STYLE) & LBS_NOTIFY)) Notify(h, LBN_SELCHANGE);
  };
  switch (m) {
    case WM_GETDLGCODE: return DLGC_WANTARROWS;
    case LB_ADDSTRING:
      st->items.emplace_back(lp ? reinterpret_cast<const char*>(lp) : "");
      InvalidateRect(h, nullptr, TRUE);
      return count;
    case LB_DELETESTRING:
      // The comparison is unsigned, so a negative index turns into a huge one and is refused too.
      if (wp >= static_cast<WPARAM>(count)) return LB_ERR;
      st->items.erase(st->items.begin() + static_cast<long>(wp));
      if (st->selected >= static_cast<int>(st->items.size())) st->selected = -1;
      InvalidateRect(h, nullptr, TRUE);
      return count - 1;
    case LB_RESETCONTENT: st->items.clear(); st->selected = -1; st->top = 0; InvalidateRect(h, nullptr, TRUE); return 0;
    case LB_SETCURSEL:
      // Compared as a signed number here, so that -1 passes and clears the selection.
      if (static_cast<int>(wp) >= count) return LB_ERR;
      select(static_cast<int>(wp), false);
      return st->selected;
    case LB_GETCURSEL: return st->selected;
    case LB_GETCOUNT: return count;
    case LB_GETTOPINDEX: return st->top;
    case LB_SETTOPINDEX:
      if (static_cast<int>(wp) >= count) return LB_ERR;
      st->top = static_cast<int>(wp);
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    case LB_GETITEMHEIGHT: return kListItemHeight;
    case LB_GETTEXTLEN: return wp < static_cast<WPARAM>(count) ? static_cast<LRESULT>(st->items[wp].size()) : LB_ERR;
    case LB_GETTEXT:
      if (wp >= static_cast<WPARAM>(count) || !lp) return LB_ERR;
      // Copies the closing zero as well: the buffer needs one byte more than LB_GETTEXTLEN
      // reports.
      std::memcpy(reinterpret_cast<char*>(lp), st->items[wp].c_str(), st->items[wp].size() + 1);
      return static_cast<LRESULT>(st->items[wp].size());
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      SetFocus(h);
      // With top 3, a click at y 40 is in the third row shown and gives item 5. A click below the
      // last item only takes the focus.
      int i = st->top + GET_Y_LPARAM(lp) / kListItemHeight;
      if (i < count) select(i, true);
      // If the double click also moves the selection, LBN_SELCHANGE has been sent before this.
      if (m == WM_LBUTTONDBLCLK && i < count && (GetWindowLongA(h, GWL_STYLE) & LBS_NOTIFY)) Notify(h, LBN_DBLCLK);
      return 0;
    }
    case WM_KEYDOWN:
      // With nothing selected, both arrows choose item 0. In an empty list the clamp in `select`
      // brings that back to -1, and nothing happens.
      if (wp == VK_DOWN) select(std::max(0, st->selected + 1), true);
      else if (wp == VK_UP) select(std::max(0, st->selected - 1), true);
      return 0;
    case WM_SETFOCUS: case WM_KILLFOCUS: InvalidateRect(h, nullptr, TRUE); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(h, &ps);
      RECT r;
      GetClientRect(h, &r);
      FillRect(dc, &r, ControlColour(h, dc, WM_CTLCOLORLISTBOX));
      SetBkMode(dc, TRANSPARENT);
      for (int i = st->top, y = 0; i < count && y < r.bottom; ++i, y += kListItemHeight) {
        RECT row{0, y, r.right, y + kListItemHeight};
        bool sel = i == st->selected;
        if (sel) FillRect(dc, &row, GetSysColorBrush(COLOR_HIGHLIGHT));
        // Set for every row, since the previous row may have been the selected one; this also
        // overrides a text colour chosen by the parent.
        SetTextColor(dc, SysColor(sel ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
        RECT tr = row;
        tr.left += 2;
        DrawTextA(dc, st->items[i].c_str(), -1, &tr, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
      }
      EndPaint(h, &ps);
      return 0;
    }
    default: return DefWindowProcA(h, m, wp, lp);
  }
}

LRESULT CALLBACK MdiClientProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  Window* w = Ws()->FindLive(h);
  // Collects the children that take part in the layout, in the order of the child list. It returns
  // a copy because the handlers below move and raise windows while they walk through it.
  auto shown = [&] {
    std::vector<HWND> v;
    for (Window* c : w->children)
      if ((c->style & WS_VISIBLE) && !c->minimized && !c->dead) v.push_back(c->handle);
    return v;
  };
  RECT client;
  GetClientRect(h, &client);
  switch (m) {
    case WM_MDITILE: {
      auto kids = shown();
      int n = static_cast<int>(kids.size());
      if (n == 0) return TRUE;
      client.bottom = std::max<LONG>(1, ArrangeMinimized(w));  // the strips keep their rows
      // The smallest square grid that holds all children: 5 of them give 3 columns and 2 rows, and
      // the last row shares its width between 2.
      int cols = 1;
      while (cols * cols < n) ++cols;
      int rows = (n + cols - 1) / cols;
      // Tiled children fill the client: the last row gets the columns that are left.
      for (int i = 0; i < n; ++i) {
        int row = i / cols, col = i % cols;
        int inRow = row == rows - 1 ? n - row * cols : cols;
        int cw = client.right / inRow, ch = client.bottom / rows;
        // The last column and the last row take what the division leaves over: 100 pixels in 3
        // columns become 33, 33 and 34.
        MoveWindow(kids[i], col * cw, row * ch, col == inRow - 1 ? client.right - col * cw : cw,
                   row == rows - 1 ? client.bottom - row * ch : ch, TRUE);
      }
      return TRUE;
    }
    case WM_MDICASCADE: {
      auto kids = shown();
      int step = 22;
      for (size_t i = 0; i < kids.size(); ++i) {
        // Each child is placed 22 pixels further right and down than the one before, so the third
        // starts at (44, 44).
        int off = static_cast<int>(i) * step;
        MoveWindow(kids[i], off, off, std::max(100, static_cast<int>(client.right * 3 / 4)),
                   std::max(60, static_cast<int>(client.bottom * 3 / 4)), TRUE);
        // Raised in turn, so each child lies over the one before and the earlier title bars stay
        // in view.
        BringWindowToTop(kids[i]);
      }
      return TRUE;
    }
    case WM_MDIICONARRANGE: ArrangeMinimized(w); return TRUE;
    case WM_SIZE: ArrangeMinimized(w); return 0;
    case WM_MDIACTIVATE: BringWindowToTop(reinterpret_cast<HWND>(wp)); SetFocus(reinterpret_cast<HWND>(wp)); return 0;
    case WM_MDIGETACTIVE: {
      auto kids = shown();
      // The last child shown counts as the active one; 0 when all are hidden or minimized.
      return kids.empty() ? 0 : reinterpret_cast<LRESULT>(kids.back());
    }
    case WM_MDIDESTROY: DestroyWindow(reinterpret_cast<HWND>(wp)); return 0;
    default: return DefWindowProcA(h, m, wp, lp);
  }
}

void Builtin(const char* name, WNDPROC proc, HBRUSH background, UINT style = 0) {
  WNDCLASSA wc{};
  wc.style = style;
  wc.lpfnWndProc = proc;
  wc.lpszClassName = name;
  wc.hbrBackground = background;
  wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  RegisterClassA(&wc);
}

}  // namespace

LRESULT CALLBACK DialogProcWrapper(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK MenuWindowProc(HWND, UINT, WPARAM, LPARAM);

// Has to run before the first window of these classes is created. The numbered names are the
// system's own classes: #32769 the desktop, #32770 dialogs, #32768 menus.
void RegisterBuiltinClasses() {
  Builtin("#32769", DesktopProc, nullptr);
  Builtin("Static", StaticProc, nullptr);
  Builtin("Button", ButtonProc, nullptr, CS_DBLCLKS);
  Builtin("Edit", EditProc, nullptr);
  // Without CS_DBLCLKS the list would get a second plain press instead of WM_LBUTTONDBLCLK, and
  // LBN_DBLCLK would never be sent.
  Builtin("ListBox", ListProc, nullptr, CS_DBLCLKS);
  // A system colour index plus one serves as a brush in a window class; the one keeps colour 0
  // distinct from a null brush.
  Builtin("MDICLIENT", MdiClientProc, reinterpret_cast<HBRUSH>(COLOR_APPWORKSPACE + 1));
  Builtin("#32770", DialogProcWrapper, reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1));
  Builtin("#32768", MenuWindowProc, nullptr);
}

}  // namespace win32
