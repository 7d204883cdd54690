// Menus: the menu objects, their pop-up windows and the tracking loop of TrackPopupMenu.
#include <algorithm>
#include <cstring>

#include "platform/win32/kernel.h"
#include "platform/win32/ws_internal.h"

namespace win32 {
namespace {

// Row heights in pixels. OpenPopup, ItemTop, ItemAt and the painting must agree on them, or clicks
// land on a different row than the one drawn.
constexpr int kItemHeight = 20;
constexpr int kSeparatorHeight = 8;

// Null for an unknown handle and also when there is no window system state. The pointer is good
// only until DestroyMenu erases the entry, so callers look the menu up again rather than keep it.
Menu* FindMenu(HMENU h) {
  auto* s = Ws();
  if (!s) return nullptr;
  auto it = s->menus.find(reinterpret_cast<uintptr_t>(h));
  return it == s->menus.end() ? nullptr : it->second.get();
}

HMENU NewMenu() {
  auto* s = Ws();
  if (!s) return nullptr;
  uintptr_t h = s->nextMenu;
  s->nextMenu += 4;
  s->menus[h] = std::make_unique<Menu>();
  return reinterpret_cast<HMENU>(h);
}

// The item by command (searching submenus) or by position.
MenuItem* FindItem(HMENU h, UINT item, UINT flags, Menu** owner = nullptr, int* index = nullptr) {
  Menu* m = FindMenu(h);
  if (!m) return nullptr;
  // A position counts in this menu alone and is the way to reach a separator or a submenu entry;
  // the search by command below skips both.
  if (flags & MF_BYPOSITION) {
    if (item >= m->items.size()) return nullptr;
    if (owner) *owner = m;
    if (index) *index = static_cast<int>(item);
    return &m->items[item];
  }
  for (size_t i = 0; i < m->items.size(); ++i) {
    MenuItem& it = m->items[i];
    if (!(it.flags & MF_POPUP) && !(it.flags & MF_SEPARATOR) && it.id == item) {
      if (owner) *owner = m;
      if (index) *index = static_cast<int>(i);
      return &it;
    }
    // Depth first in item order, so the first match wins. `owner` then names the submenu that
    // really holds the item, which the erasing callers need.
    if (it.flags & MF_POPUP)
      if (MenuItem* found = FindItem(it.submenu, item, flags, owner, index)) return found;
  }
  return nullptr;
}

// Hangs on the pop-up's Window as its control data. `selected` is an index into the menu's items,
// or -1 when no row is highlighted.
struct PopupState : ControlState {
  HMENU menu = nullptr;
  int selected = -1;
};

// The top edge of a row in client coordinates, below a margin of 2. With an item, a separator and
// an item, the rows start at 2, 22 and 30.
int ItemTop(Menu* m, int index) {
  int y = 2;
  for (int i = 0; i < index; ++i) y += (m->items[i].flags & MF_SEPARATOR) ? kSeparatorHeight : kItemHeight;
  return y;
}

// The inverse of ItemTop: the row that covers y, or -1 in the margins. With an item and a
// separator, y 21 gives row 0, y 22 gives row 1 and y 30 gives -1.
int ItemAt(Menu* m, int y) {
  int top = 2;
  for (size_t i = 0; i < m->items.size(); ++i) {
    int h = (m->items[i].flags & MF_SEPARATOR) ? kSeparatorHeight : kItemHeight;
    if (y >= top && y < top + h) return static_cast<int>(i);
    top += h;
  }
  return -1;
}

// Whether a row may be highlighted. Greyed rows may, although Choosable keeps them from ending the
// tracking.
bool Selectable(const MenuItem& it) { return !(it.flags & MF_SEPARATOR); }

int PictureWidth(HBITMAP picture) {
  BITMAP bm{};
  return picture && GetObjectA(picture, sizeof bm, &bm) ? static_cast<int>(bm.bmWidth) : 0;
}

// An item's picture at (x, y), no higher than `room`.
void DrawPicture(HDC dc, HBITMAP picture, int x, int y, int room) {
  BITMAP bm{};
  if (!GetObjectA(picture, sizeof bm, &bm)) return;
  HDC memory = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(memory, picture);
  // A taller bitmap is cut at the bottom; a lower one is centred. In a room of 18, a height of 12
  // is drawn 3 pixels down.
  int height = std::min<int>(bm.bmHeight, room);
  BitBlt(dc, x, y + (room - height) / 2, bm.bmWidth, height, memory, 0, 0, SRCCOPY);
  // The old bitmap goes back first, so that the picture is not still selected into a context that
  // is being deleted.
  SelectObject(memory, old);
  DeleteDC(memory);
}
// Whether activating the row ends the tracking with its command. A submenu row opens its pop-up
// instead.
bool Choosable(const MenuItem& it) {
  return !(it.flags & (MF_SEPARATOR | MF_GRAYED | MF_DISABLED | MF_POPUP));
}

// Splits an item's text at the first tab and drops the mnemonic marks: "&Close\tAlt+F4" gives
// "Close" with the accelerator "Alt+F4". In "A&&B" the first ampersand is kept because another
// follows it, and the second is dropped, giving "A&B". Without a tab, *accel is left as it was.
std::string Label(const std::string& text, std::string* accel) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\t') {
      if (accel) *accel = text.substr(i + 1);
      break;
    }
    if (text[i] == '&' && i + 1 < text.size() && text[i + 1] != '&') continue;
    out += text[i];
  }
  return out;
}

}  // namespace

// Only draws the pop-up; mouse and keyboard choices are handled by the loop in TrackPopupMenu. The
// state is null until OpenPopup attaches it after creating the window, so messages sent during
// creation must get by without it.
LRESULT CALLBACK MenuWindowProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  Window* w = Ws()->FindLive(h);
  auto* st = w ? static_cast<PopupState*>(w->control.get()) : nullptr;
  switch (m) {
    // Reports the background as erased, since WM_PAINT fills the whole client area itself.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(h, &ps);
      RECT r;
      GetClientRect(h, &r);
      FillRect(dc, &r, GetSysColorBrush(COLOR_MENU));
      DrawBevel(dc, r, true, false);
      Menu* menu = st ? FindMenu(st->menu) : nullptr;
      SetBkMode(dc, TRANSPARENT);
      // A null menu ends the loop at once and leaves an empty frame. A menu is found only through
      // `st`, so `st` is not null inside the loop.
      for (size_t i = 0; menu && i < menu->items.size(); ++i) {
        const MenuItem& it = menu->items[i];
        int top = ItemTop(menu, static_cast<int>(i));
        if (it.flags & MF_SEPARATOR) {
          RECT line{3, top + 3, r.right - 3, top + 5};
          DrawBevel(dc, line, false, false);
          continue;
        }
        RECT row{3, top, r.right - 3, top + kItemHeight};
        bool sel = static_cast<int>(i) == st->selected;
        bool grey = it.flags & (MF_GRAYED | MF_DISABLED);
        if (sel) FillRect(dc, &row, GetSysColorBrush(COLOR_HIGHLIGHT));
        std::string accel;
        std::string label = Label(it.text, &accel);
        // A checked item shows its checked picture if it has one; in the other cases the unchecked
        // picture is used, which may be null.
        HBITMAP picture = (it.flags & MF_CHECKED) && it.checked ? it.checked : it.unchecked;
        int pictureWidth = PictureWidth(picture);
        // The text starts 18 pixels into the row, or further right for a picture wider than 10:
        // one of 16 moves it to 24. OpenPopup widens the window by the same excess.
        RECT tr{row.left + std::max(18, pictureWidth + 8), row.top, row.right - 16, row.bottom};
        if (picture) DrawPicture(dc, picture, row.left + 2, top + 1, kItemHeight - 2);
        // Greyed text gets a light copy one pixel down and right, drawn first so that the grey
        // text lies over it. On the highlight colour the copy is left out.
        if (grey && !sel) {
          RECT emboss = tr;
          OffsetRect(&emboss, 1, 1);
          SetTextColor(dc, SysColor(COLOR_BTNHIGHLIGHT));
          DrawTextA(dc, label.c_str(), -1, &emboss, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        }
        SetTextColor(dc, grey ? SysColor(COLOR_GRAYTEXT) : SysColor(sel ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT));
        DrawTextA(dc, label.c_str(), -1, &tr, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        if (!accel.empty()) DrawTextA(dc, accel.c_str(), -1, &tr, DT_RIGHT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        // The small square is the default check mark, for items without a picture in that column.
        if ((it.flags & MF_CHECKED) && !picture) {
          RECT mark{row.left + 5, top + 7, row.left + 11, top + 13};
          FillRect(dc, &mark, GetSysColorBrush(sel ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT));
        }
        if (it.flags & MF_POPUP) {
          HBRUSH b = GetSysColorBrush(sel ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT);
          HGDIOBJ ob = SelectObject(dc, b);
          HGDIOBJ op = SelectObject(dc, GetStockObject(NULL_PEN));
          POINT tri[3] = {{row.right - 10, top + 6}, {row.right - 10, top + 14}, {row.right - 6, top + 10}};
          Polygon(dc, tri, 3);
          // The stock pen and the system brush are taken out of the context again before the next
          // row is drawn.
          SelectObject(dc, ob);
          SelectObject(dc, op);
        }
      }
      EndPaint(h, &ps);
      return 0;
    }
    // Makes the whole window client area, so that the pointer over it gives client mouse messages.
    case WM_NCHITTEST: return HTCLIENT;
    default: return DefWindowProcA(h, m, wp, lp);
  }
}

namespace {

struct Level {
  HMENU menu;
  HWND window;
};

// Measures the menu, places it by the TPM_ flags around (x, y) in screen coordinates, and shows it
// without activating it. The menu must exist. Returns null when the window cannot be created.
HWND OpenPopup(HMENU menu, int x, int y, UINT flags, HWND owner) {
  Menu* m = FindMenu(menu);
  HDC dc = GetDC(nullptr);
  // The starting height is the margin of 2 above the first row, as in ItemTop, and the same below
  // the last.
  int width = 80, height = 4;
  for (auto& it : m->items) {
    std::string accel;
    std::string label = Label(it.text, &accel);
    // The 44 covers the mark column and the margins, and the 20 is the gap before an accelerator.
    // A label of 60 with an accelerator of 30 and a picture 16 wide needs 60 + 50 + 44 + 6 = 160.
    // Both pictures count, so checking an item does not make it outgrow the window.
    int w = TextWidth(dc, label) + (accel.empty() ? 0 : TextWidth(dc, accel) + 20) + 44 +
            std::max(0, std::max(PictureWidth(it.unchecked), PictureWidth(it.checked)) - 10);
    width = std::max(width, w);
    height += (it.flags & MF_SEPARATOR) ? kSeparatorHeight : kItemHeight;
  }
  ReleaseDC(nullptr, dc);
  // The alignment is compared with the full constant first; right and bottom alignment are tried
  // only when centring is not asked for.
  if ((flags & TPM_CENTERALIGN) == TPM_CENTERALIGN) x -= width / 2;
  else if (flags & TPM_RIGHTALIGN) x -= width;
  if ((flags & TPM_VCENTERALIGN) == TPM_VCENTERALIGN) y -= height / 2;
  else if (flags & TPM_BOTTOMALIGN) y -= height;
  auto* s = Ws();
  // Keeps the pop-up on the screen. The inner max stops the upper bound from going below 0, which
  // std::clamp does not allow; a menu wider than the screen starts at 0.
  x = std::clamp(x, 0, std::max(0, s->width - width));
  y = std::clamp(y, 0, std::max(0, s->height - height));
  HWND h = CreateWindowExA(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, "#32768", "", WS_POPUP, x, y, width, height, owner,
                           nullptr, nullptr, nullptr);
  if (!h) return nullptr;
  auto st = std::make_unique<PopupState>();
  st->menu = menu;
  s->FindLive(h)->control = std::move(st);
  ShowWindow(h, SW_SHOWNA);
  return h;
}

PopupState* StateOfPopup(HWND h) {
  Window* w = Ws()->FindLive(h);
  return w ? static_cast<PopupState*>(w->control.get()) : nullptr;
}

void Select(const Level& level, int index) {
  PopupState* st = StateOfPopup(level.window);
  // An unchanged selection is not repainted, so moving the pointer within one row causes no
  // redraw.
  if (!st || st->selected == index) return;
  st->selected = index;
  InvalidateRect(level.window, nullptr, TRUE);
}

}  // namespace

}  // namespace win32

using win32::FindItem;
using win32::FindMenu;
using win32::Menu;
using win32::MenuItem;
using win32::Ws;

HMENU CreatePopupMenu() { return win32::NewMenu(); }
HMENU CreateMenu() { return win32::NewMenu(); }

// Inserts before `position`, read as an index or a command according to MF_BYPOSITION. 0xFFFFFFFF
// means the end, as does a command this menu does not hold; submenus are not searched.
BOOL InsertMenuA(HMENU menu, UINT position, UINT flags, UINT_PTR idOrSubmenu, LPCSTR text) {
  Menu* m = FindMenu(menu);
  if (!m) return FALSE;
  MenuItem item;
  // The by-position bit describes how `position` is meant; it is not kept with the item.
  item.flags = flags & ~MF_BYPOSITION;
  if (flags & MF_POPUP) {
    item.submenu = reinterpret_cast<HMENU>(idOrSubmenu);
    // Checked before anything is inserted, so a bad submenu handle leaves the menu unchanged.
    if (!FindMenu(item.submenu)) return FALSE;
  } else {
    item.id = idOrSubmenu;
  }
  // For bitmap and owner-drawn items the `text` argument carries a handle or application data
  // instead of a string, so it must not be read as one.
  if (!(flags & (MF_SEPARATOR | MF_BITMAP | MF_OWNERDRAW)) && text) item.text = text;
  size_t at = m->items.size();
  if (position != 0xFFFFFFFFu) {
    // An index past the end appends: position 9 in a menu of 4 items becomes 4.
    if (flags & MF_BYPOSITION) at = std::min<size_t>(position, m->items.size());
    else {
      for (size_t i = 0; i < m->items.size(); ++i)
        if (m->items[i].id == position && !(m->items[i].flags & MF_POPUP)) at = i;
    }
  }
  m->items.insert(m->items.begin() + static_cast<long>(at), item);
  return TRUE;
}

BOOL AppendMenuA(HMENU menu, UINT flags, UINT_PTR idOrSubmenu, LPCSTR text) {
  return InsertMenuA(menu, 0xFFFFFFFFu, flags & ~MF_BYPOSITION, idOrSubmenu, text);
}

// Takes the item out but leaves its submenu alive, so the caller can insert that elsewhere or must
// destroy it. DeleteMenu destroys it too.
BOOL RemoveMenu(HMENU menu, UINT position, UINT flags) {
  Menu* owner = nullptr;
  int index = -1;
  if (!FindItem(menu, position, flags, &owner, &index)) return FALSE;
  owner->items.erase(owner->items.begin() + index);
  return TRUE;
}

BOOL DeleteMenu(HMENU menu, UINT position, UINT flags) {
  Menu* owner = nullptr;
  int index = -1;
  MenuItem* it = FindItem(menu, position, flags, &owner, &index);
  if (!it) return FALSE;
  // The submenu handle is read before the erase, which invalidates `it`.
  HMENU sub = (it->flags & MF_POPUP) ? it->submenu : nullptr;
  owner->items.erase(owner->items.begin() + index);
  if (sub) DestroyMenu(sub);
  return TRUE;
}

// Replaces both the greyed and the disabled bit, so flags without either enable the item. Returns
// the earlier bits, where 0 means it was enabled, or -1 when there is no such item.
BOOL EnableMenuItem(HMENU menu, UINT item, UINT flags) {
  MenuItem* it = FindItem(menu, item, flags);
  if (!it) return -1;
  UINT old = it->flags & (MF_GRAYED | MF_DISABLED);
  it->flags = (it->flags & ~(MF_GRAYED | MF_DISABLED)) | (flags & (MF_GRAYED | MF_DISABLED));
  // A greyed Close of a window menu greys the caption's close box too.
  if (auto* s = Ws())
    for (auto& [h, w] : s->windows)
      if (w->systemMenu == menu) MarkFrameDirty(w.get());
  return static_cast<BOOL>(old);
}

// Returns the earlier MF_CHECKED bit, or 0xFFFFFFFF when there is no such item.
DWORD CheckMenuItem(HMENU menu, UINT item, UINT flags) {
  MenuItem* it = FindItem(menu, item, flags);
  if (!it) return 0xFFFFFFFFu;
  DWORD old = it->flags & MF_CHECKED;
  it->flags = (it->flags & ~MF_CHECKED) | (flags & MF_CHECKED);
  return old;
}

// Stores the handles only. DestroyMenu makes no call to delete the bitmaps, so the caller still
// owns them and must keep them while the menu can be shown.
BOOL SetMenuItemBitmaps(HMENU menu, UINT item, UINT flags, HBITMAP unchecked, HBITMAP checked) {
  MenuItem* it = FindItem(menu, item, flags);
  if (!it) return FALSE;
  it->unchecked = unchecked;
  it->checked = checked;
  return TRUE;
}

UINT GetMenuState(HMENU menu, UINT item, UINT flags) {
  MenuItem* it = FindItem(menu, item, flags);
  if (!it) return 0xFFFFFFFFu;
  if (it->flags & MF_POPUP) {
    Menu* sub = FindMenu(it->submenu);
    // For a submenu the item count sits above the low byte of flags: 3 items give 0x300 plus the
    // flags.
    return (static_cast<UINT>(sub ? sub->items.size() : 0) << 8) | (it->flags & 0xFF);
  }
  return it->flags;
}

int GetMenuItemCount(HMENU menu) {
  Menu* m = FindMenu(menu);
  return m ? static_cast<int>(m->items.size()) : -1;
}

// A submenu has no command, so it gives the same 0xFFFFFFFF as a position out of range.
UINT GetMenuItemID(HMENU menu, int position) {
  Menu* m = FindMenu(menu);
  if (!m || position < 0 || position >= static_cast<int>(m->items.size())) return 0xFFFFFFFFu;
  const MenuItem& it = m->items[static_cast<size_t>(position)];
  return (it.flags & MF_POPUP) ? 0xFFFFFFFFu : static_cast<UINT>(it.id);
}

HMENU GetSubMenu(HMENU menu, int position) {
  Menu* m = FindMenu(menu);
  if (!m || position < 0 || position >= static_cast<int>(m->items.size())) return nullptr;
  const MenuItem& it = m->items[static_cast<size_t>(position)];
  return (it.flags & MF_POPUP) ? it.submenu : nullptr;
}

int GetMenuStringA(HMENU menu, UINT item, LPSTR buffer, int size, UINT flags) {
  MenuItem* it = FindItem(menu, item, flags);
  if (!it) return 0;
  // Without a buffer the full length is returned, so a caller can ask for the size first and add
  // one for the terminator.
  if (!buffer || size <= 0) return static_cast<int>(it->text.size());
  // Leaves room for the terminator: a text of 8 characters in a buffer of 5 is cut to 4, and 4 is
  // returned.
  int n = std::min<int>(size - 1, static_cast<int>(it->text.size()));
  std::memcpy(buffer, it->text.data(), static_cast<size_t>(n));
  buffer[n] = 0;
  return n;
}

BOOL DestroyMenu(HMENU menu) {
  auto* s = Ws();
  Menu* m = FindMenu(menu);
  if (!m) return FALSE;
  std::vector<HMENU> subs;
  for (auto& it : m->items)
    if (it.flags & MF_POPUP) subs.push_back(it.submenu);
  // Erasing destroys the items, so the submenu handles were collected first. It also comes before
  // the recursion, so a submenu reached a second time is no longer found and the recursion ends.
  s->menus.erase(reinterpret_cast<uintptr_t>(menu));
  for (HMENU sub : subs) DestroyMenu(sub);
  return TRUE;
}

BOOL IsMenu(HMENU menu) { return FindMenu(menu) ? TRUE : FALSE; }

// The window menu is built on first request and kept with the window. `revert` destroys it and
// returns null; the next plain call builds a fresh one with the default items, so handles from
// before a revert are dead.
HMENU GetSystemMenu(HWND window, BOOL revert) {
  auto* s = Ws();
  win32::Window* w = s ? s->FindLive(window) : nullptr;
  if (!w) return nullptr;
  if (revert) {
    if (w->systemMenu) DestroyMenu(w->systemMenu);
    w->systemMenu = nullptr;
    MarkFrameDirty(w);
    return nullptr;
  }
  if (!w->systemMenu) {
    w->systemMenu = CreatePopupMenu();
    AppendMenuA(w->systemMenu, MF_STRING, SC_RESTORE, "&Restore");
    AppendMenuA(w->systemMenu, MF_STRING, SC_MOVE, "&Move");
    AppendMenuA(w->systemMenu, MF_STRING, SC_MINIMIZE, "Mi&nimize");
    AppendMenuA(w->systemMenu, MF_STRING, SC_MAXIMIZE, "Ma&ximize");
    AppendMenuA(w->systemMenu, MF_SEPARATOR, 0, nullptr);
    AppendMenuA(w->systemMenu, MF_STRING, SC_CLOSE, "&Close\tAlt+F4");
  }
  return w->systemMenu;
}

// Runs its own message loop until an item is chosen or the menu is dismissed. With TPM_RETURNCMD
// it returns the command, or 0 for none; otherwise it posts WM_COMMAND and returns TRUE even when
// nothing was chosen.
BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND window, const RECT*) {
  auto* s = Ws();
  if (!s || !FindMenu(menu) || GetMenuItemCount(menu) == 0) return FALSE;
  if (window && !s->FindLive(window)) return FALSE;
  if (window) {
    SendMessageA(window, WM_ENTERMENULOOP, TRUE, 0);
    // Sent before OpenPopup measures the items, so the window can still change or grey them.
    SendMessageA(window, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu), 0);
  }
  // The open pop-ups from the root at index 0 to the deepest submenu at the back. Keys act on the
  // back one.
  std::vector<win32::Level> levels;
  HWND first = win32::OpenPopup(menu, x, y, flags, window);
  if (!first) return FALSE;
  levels.push_back({menu, first});
  HWND oldCapture = GetCapture();
  HWND oldFocus = GetFocus();
  s->capture = nullptr;
  UINT_PTR chosen = 0;
  bool done = false, quit = false;
  bool armed = false;  // a button release chooses only after the pointer moved onto the menu
  // Closes the deepest pop-ups first until `depth` levels remain; 0 closes the whole menu.
  auto closeFrom = [&](size_t depth) {
    while (levels.size() > depth) {
      DestroyWindow(levels.back().window);
      levels.pop_back();
    }
  };
  auto openSub = [&](size_t depth, int index) {
    Menu* m = FindMenu(levels[depth].menu);
    const MenuItem& it = m->items[static_cast<size_t>(index)];
    if (!(it.flags & MF_POPUP) || (it.flags & (MF_GRAYED | MF_DISABLED))) return false;
    // Deeper levels belong to another item by now, so they go before the new one is added and the
    // vector stays a single chain.
    closeFrom(depth + 1);
    RECT r;
    GetWindowRect(levels[depth].window, &r);
    // Overlaps the parent by 3 pixels. The 2 taken off is the submenu's own top margin, so its
    // first row lines up with the parent row: for a row at 22 the window starts at 20 and its
    // first row at 22, unless OpenPopup has to shift it onto the screen.
    HWND sub = win32::OpenPopup(it.submenu, r.right - 3, r.top + win32::ItemTop(m, index) - 2, 0, window);
    if (!sub) return false;
    levels.push_back({it.submenu, sub});
    return true;
  };
  auto activate = [&](size_t depth, int index) {
    Menu* m = FindMenu(levels[depth].menu);
    if (index < 0 || index >= static_cast<int>(m->items.size())) return;
    const MenuItem& it = m->items[static_cast<size_t>(index)];
    if (it.flags & MF_POPUP) {
      if (openSub(depth, index)) {
        Menu* sub = FindMenu(levels.back().menu);
        // Highlights the first row that is not a separator, so the arrow keys can go on from
        // there.
        for (size_t i = 0; i < sub->items.size(); ++i)
          if (win32::Selectable(sub->items[i])) {
            win32::Select(levels.back(), static_cast<int>(i));
            break;
          }
      }
    } else if (win32::Choosable(it)) {
      chosen = it.id;
      done = true;
    }
  };
  auto levelAt = [&](POINT p) -> int {
    // Searched from the deepest level up, because a submenu overlaps its parent and must win
    // there.
    for (int i = static_cast<int>(levels.size()) - 1; i >= 0; --i) {
      RECT r;
      GetWindowRect(levels[static_cast<size_t>(i)].window, &r);
      if (PtInRect(&r, p)) return i;
    }
    return -1;
  };
  s->EnterModal(first);
  while (!done) {
    MSG msg;
    if (!win32::GetMessageInternal(&msg, nullptr, 0, 0, true, true)) break;
    if (msg.message == WM_QUIT) {
      quit = true;
      // Posted again so that the caller's own message loop sees the quit and ends too.
      PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    bool mouse = msg.message >= WM_MOUSEFIRST && msg.message <= WM_MOUSELAST;
    bool ncMouse = msg.message >= WM_NCMOUSEMOVE && msg.message <= WM_NCRBUTTONUP;
    if (mouse || ncMouse) {
      POINT p = msg.pt;
      int depth = levelAt(p);
      // Maps a non-client message to its client twin by the distance from the move message:
      // WM_NCLBUTTONDOWN is 0xA1, 1 above WM_NCMOUSEMOVE, and becomes 0x201, WM_LBUTTONDOWN.
      UINT base = mouse ? msg.message : msg.message - WM_NCMOUSEMOVE + WM_MOUSEMOVE;
      int index = -1;
      if (depth >= 0) {
        POINT c = p;
        ScreenToClient(levels[static_cast<size_t>(depth)].window, &c);
        index = win32::ItemAt(FindMenu(levels[static_cast<size_t>(depth)].menu), c.y);
      }
      if (base == WM_MOUSEMOVE) {
        if (depth >= 0 && index >= 0) {
          armed = true;
          Menu* m = FindMenu(levels[static_cast<size_t>(depth)].menu);
          const MenuItem& it = m->items[static_cast<size_t>(index)];
          // A separator under the pointer clears the highlight.
          win32::Select(levels[static_cast<size_t>(depth)], win32::Selectable(it) ? index : -1);
          if (it.flags & MF_POPUP) openSub(static_cast<size_t>(depth), index);
          else closeFrom(static_cast<size_t>(depth) + 1);
        }
      } else if (base == WM_LBUTTONDOWN || base == WM_RBUTTONDOWN || base == WM_MBUTTONDOWN) {
        if (depth < 0) done = true;  // a click outside dismisses the menu
        else armed = true;
      } else if (base == WM_LBUTTONUP || (base == WM_RBUTTONUP && (flags & TPM_RIGHTBUTTON))) {
        if (armed && depth >= 0 && index >= 0) activate(static_cast<size_t>(depth), index);
      }
      continue;
    }
    if (msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN) {
      win32::Level& top = levels.back();
      Menu* m = FindMenu(top.menu);
      int sel = win32::StateOfPopup(top.window)->selected;
      int n = static_cast<int>(m->items.size());
      switch (msg.wParam) {
        case VK_DOWN:
        case VK_UP: {
          int step = msg.wParam == VK_DOWN ? 1 : -1;
          int i = sel;
          for (int k = 0; k < n; ++k) {
            // Wraps around at both ends. With 5 rows and nothing selected, Down gives (-1 + 1 + 5)
            // % 5 = 0 and Up gives 4; Down from row 4 gives 0. The loop goes on past separators
            // and makes at most n steps.
            i = (i < 0 && step < 0) ? n - 1 : (i + step + n) % n;
            if (win32::Selectable(m->items[static_cast<size_t>(i)])) break;
          }
          win32::Select(top, i);
          break;
        }
        case VK_RIGHT:
          if (sel >= 0 && (m->items[static_cast<size_t>(sel)].flags & MF_POPUP)) activate(levels.size() - 1, sel);
          break;
        case VK_RETURN:
          if (sel >= 0) activate(levels.size() - 1, sel);
          break;
        case VK_LEFT:
          // Left closes one submenu but leaves the root open, whereas Escape on the root ends the
          // tracking.
          if (levels.size() > 1) closeFrom(levels.size() - 1);
          break;
        case VK_ESCAPE:
          if (levels.size() > 1) closeFrom(levels.size() - 1);
          else done = true;
          break;
        case VK_MENU: done = true; break;
        default: break;
      }
      continue;
    }
    // Swallowed, so that the remains of keys used in the menu do not reach the focused window.
    if (msg.message == WM_KEYUP || msg.message == WM_SYSKEYUP || msg.message == WM_CHAR) continue;
    DispatchMessageA(&msg);
    // A dispatched message may have destroyed the root pop-up, for instance along with its owner;
    // the loop could then no longer end by a choice.
    if (!IsWindow(levels.front().window)) break;
  }
  s->LeaveModal(first);
  closeFrom(0);
  // Capture and focus go back only to windows that still exist, since handlers run during the loop
  // may have destroyed them.
  if (oldCapture && IsWindow(oldCapture)) s->capture = oldCapture;
  if (oldFocus && IsWindow(oldFocus) && GetFocus() != oldFocus) s->focus = oldFocus;
  if (window && IsWindow(window)) SendMessageA(window, WM_EXITMENULOOP, TRUE, 0);
  (void)quit;
  if (flags & TPM_RETURNCMD) return static_cast<BOOL>(chosen);
  // Posted rather than sent, so the command is handled after this function has returned and the
  // pop-ups are gone.
  if (chosen && window) PostMessageA(window, WM_COMMAND, chosen, 0);
  return TRUE;
}
