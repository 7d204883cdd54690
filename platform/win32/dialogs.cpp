// Dialogs from templates in code, the dialog manager's keys, and the modal message box.
#include <algorithm>
#include <cstring>
#include <map>

#include "platform/win32/message_box.h"
#include "platform/win32/kernel.h"
#include "platform/win32/ws_internal.h"

namespace win32 {
namespace {

// An owning copy of a dialog template. The pointers inside tmpl and items refer to the strings and
// vectors of this same object, so a plain copy still points into its source until they are set
// again, as LookupTemplate does.
struct StoredTemplate {
  DLGTEMPLATE_ tmpl{};
  std::string title;
  std::vector<DLGITEMTEMPLATE_> items;
  std::vector<std::string> classes, texts;
};

// The lock and the map are allocated once and never deleted, so they remain usable while other
// statics are being destroyed at exit.
std::mutex& TemplateLock() {
  static auto* m = new std::mutex;
  return *m;
}
// Keyed by lower-cased template name. Callers hold TemplateLock() for as long as they use the map
// or a reference into it.
std::map<std::string, StoredTemplate>& Templates() {
  static auto* m = new std::map<std::string, StoredTemplate>;
  return *m;
}

// Dialog units to pixels: the dialog font's average width is 4 units, its height 8.
void BaseUnits(int* x, int* y) {
  HDC dc = GetDC(nullptr);
  TEXTMETRICA tm;
  // Both results are kept to at least 1, so a font that reports zero cannot shrink all dialog
  // coordinates to nothing.
  GetTextMetricsA(dc, &tm);
  ReleaseDC(nullptr, dc);
  *x = std::max<int>(1, tm.tmAveCharWidth);
  *y = std::max<int>(1, tm.tmHeight);
}

}  // namespace

// Offers each message to the dialog's own procedure first and falls back to the default handling
// below when that procedure returns 0 or there is none.
LRESULT CALLBACK DialogProcWrapper(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  Window* w = Ws()->FindLive(h);
  if (w && w->dialogProc) {
    INT_PTR handled = w->dialogProc(h, m, wp, lp);
    // The procedure may have destroyed its window, so the old pointer cannot be used again before
    // a fresh lookup.
    if ((w = Ws()->FindLive(h)) == nullptr) return 0;
    if (handled) {
      // For these messages the return value itself is the answer, a brush for the colour messages
      // for example. For other handled messages the return value only says "handled", and the
      // answer is taken from dialogResult.
      if (m == WM_CTLCOLORSTATIC || m == WM_CTLCOLORBTN || m == WM_CTLCOLORDLG || m == WM_CTLCOLOREDIT ||
          m == WM_CTLCOLORLISTBOX || m == WM_INITDIALOG)
        return handled;
      return w->dialogResult;
    }
  }
  switch (m) {
    case WM_CLOSE:
      // Closing is turned into a press of Cancel and posted, so the dialog procedure decides what
      // happens; nothing is destroyed here.
      PostMessageA(h, WM_COMMAND, IDCANCEL, reinterpret_cast<LPARAM>(GetDlgItem(h, IDCANCEL)));
      return 0;
    case WM_INITDIALOG: return TRUE;
    default: return DefWindowProcA(h, m, wp, lp);
  }
}

// Builds the dialog window hidden, adds its controls, sends WM_INITDIALOG and only then shows it,
// if the template asks for that. Returns null for a malformed template, a failed creation or a
// dialog destroyed during its own initialisation. The modal functions below also create their
// dialogs through here.
HWND CreateDialogFrom(const DLGTEMPLATE_* t, HWND owner, DLGPROC proc, LPARAM param) {
  auto* s = Ws();
  if (!s || !t || t->itemCount < 0 || (t->itemCount > 0 && !t->items)) return nullptr;
  int bx, by;
  BaseUnits(&bx, &by);
  // With an average character width of 6, 40 horizontal units become 40 * 6 / 4 = 60 pixels; with
  // a height of 16, 14 vertical units become 28.
  auto px = [&](int v) { return v * bx / 4; };
  auto py = [&](int v) { return v * by / 8; };
  // WS_VISIBLE is held back so that the dialog does not appear before its controls exist and
  // WM_INITDIALOG has run. The dialog is made a popup even if the template says child.
  DWORD style = (t->style & ~(WS_VISIBLE | WS_CHILD)) | WS_POPUP;
  RECT in = NonClientInsets(style, (t->style & DS_MODALFRAME) ? WS_EX_DLGMODALFRAME : 0);
  // The template gives the size of the client area, so the frame and caption are added to get the
  // window size.
  int width = px(t->cx) + in.left + in.right, height = py(t->cy) + in.top + in.bottom;
  int x = px(t->x), y = py(t->y);
  // A template position counts from the owner's client area, or from the screen's corner without a
  // live owner. DS_CENTER replaces it, centring on the owner's whole window or on the screen.
  if (Window* o = s->FindLive(owner)) {
    RECT oc = ClientScreenRect(o);
    x += oc.left;
    y += oc.top;
    if (t->style & DS_CENTER) {
      RECT orc = ScreenRect(o);
      x = (orc.left + orc.right - width) / 2;
      y = (orc.top + orc.bottom - height) / 2;
    }
  } else if (t->style & DS_CENTER) {
    x = (s->width - width) / 2;
    y = (s->height - height) / 2;
  }
  HWND dlg = CreateWindowExA((t->style & DS_MODALFRAME) ? WS_EX_DLGMODALFRAME : 0, "#32770",
                             t->title ? t->title : "", style, x, y, width, height, owner, nullptr, nullptr, nullptr);
  if (!dlg) return nullptr;
  Window* w = s->FindLive(dlg);
  // Set only after creation, so messages sent while the window was being created did not reach the
  // dialog procedure. The first ones it can see come from adding the controls.
  w->dialogProc = proc;
  HWND firstTab = nullptr;
  for (int i = 0; i < t->itemCount; ++i) {
    const DLGITEMTEMPLATE_& it = t->items[i];
    HWND c = CreateWindowExA(0, it.className ? it.className : "Static", it.text ? it.text : "",
                             it.style | WS_CHILD | WS_VISIBLE, px(it.x), py(it.y), px(it.cx), py(it.cy), dlg,
                             reinterpret_cast<HMENU>(static_cast<intptr_t>(it.id)), nullptr, nullptr);
    // The first item with WS_TABSTOP is the candidate for the initial focus, in template order.
    if (c && !firstTab && (it.style & WS_TABSTOP)) firstTab = c;
  }
  // Without a tab stop, the first item whose class is not static is taken. Items with no class
  // name are passed over, since they were created as "Static".
  if (!firstTab)
    for (int i = 0; i < t->itemCount; ++i)
      if (t->items[i].className && Lower(t->items[i].className) != "static") {
        firstTab = GetDlgItem(dlg, t->items[i].id);
        break;
      }
  LRESULT focusDefault = SendMessageA(dlg, WM_INITDIALOG, reinterpret_cast<WPARAM>(firstTab), param);
  // The procedure may have destroyed the dialog while handling WM_INITDIALOG; the caller must not
  // get a dead handle.
  if (!IsWindow(dlg)) return nullptr;
  if (t->style & WS_VISIBLE) ShowWindow(dlg, SW_SHOW);
  // The control is checked again because the dialog procedure has run since it was chosen.
  if (focusDefault && firstTab && IsWindow(firstTab)) SetFocus(firstTab);
  return dlg;
}

namespace {

// Finds the first enabled default push button among the direct children, or null. The button type
// sits in the low four style bits, which mean something else in other classes, hence the class
// test.
HWND DefaultButton(HWND dlg) {
  Window* d = Ws()->FindLive(dlg);
  if (!d) return nullptr;
  for (Window* c : d->children)
    if (Lower(c->cls->name) == "button" && (c->style & 0xF) == BS_DEFPUSHBUTTON && !(c->style & WS_DISABLED))
      return c->handle;
  return nullptr;
}

// Lists the controls Tab moves through, in child order: direct children that are visible and
// enabled, except statics and group boxes. It is rebuilt at each key press, so controls hidden or
// disabled meanwhile drop out.
std::vector<HWND> TabOrder(HWND dlg) {
  std::vector<HWND> v;
  Window* d = Ws()->FindLive(dlg);
  if (!d) return v;
  for (Window* c : d->children)
    if ((c->style & WS_VISIBLE) && !(c->style & WS_DISABLED) && Lower(c->cls->name) != "static" &&
        ((c->style & 0xF) != BS_GROUPBOX || Lower(c->cls->name) != "button"))
      v.push_back(c->handle);
  return v;
}

}  // namespace

// Shared between the message loop and MessageBoxProc. A result of 0 means that no button has been
// chosen yet; the button ids are all nonzero.
struct MessageBoxRun {
  int result = 0;
};

LRESULT CALLBACK MessageBoxProc(HWND, UINT, WPARAM, LPARAM);

// Builds the box by hand, runs its own message loop until MessageBoxProc or the loop stores a
// result, then undoes the disabling of the other windows. Returns the id of the chosen button, or
// 0 when the box could not be created.
int ShowMessageBoxWindow(HWND owner, const char* text, const char* caption, UINT type) {
  auto* s = Ws();
  if (!s) return 0;
  struct Spec {
    int ids[3];
    const char* labels[3];
    int count;
  };
  // Indexed by the low four bits of type, so the order must follow MB_OK (0) to MB_RETRYCANCEL
  // (5).
  static const Spec specs[] = {
      {{IDOK}, {"OK"}, 1},
      {{IDOK, IDCANCEL}, {"OK", "Cancel"}, 2},
      {{IDABORT, IDRETRY, IDIGNORE}, {"&Abort", "&Retry", "&Ignore"}, 3},
      {{IDYES, IDNO, IDCANCEL}, {"&Yes", "&No", "Cancel"}, 3},
      {{IDYES, IDNO}, {"&Yes", "&No"}, 2},
      {{IDRETRY, IDCANCEL}, {"&Retry", "Cancel"}, 2},
  };
  UINT kind = type & 0xF;
  // For type 0x104 (MB_YESNO with MB_DEFBUTTON2) kind is 4, which picks Yes and No, and defIndex
  // is 1, which makes No the default. Unknown kinds get a lone OK button.
  const Spec& spec = specs[kind < 6 ? kind : 0];
  // Limited to the last button: MB_DEFBUTTON3 with OK and Cancel gives min(2, 1) = 1, so Cancel is
  // the default.
  int defIndex = std::min(static_cast<int>((type >> 8) & 0xF), spec.count - 1);
  UINT icon = type & 0xF0;
  HDC dc = GetDC(nullptr);
  RECT tr{0, 0, 360, 0};
  // DT_CALCRECT draws nothing; it wraps the text at 360 pixels and leaves the needed size in tr.
  DrawTextA(dc, text, -1, &tr, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
  ReleaseDC(nullptr, dc);
  // The icon is 32 pixels wide, followed by a gap of 16.
  int iconSpace = icon ? 48 : 0;
  // Three buttons take 3 * 75 + 2 * 8 = 241 pixels, so the client area is at least 265 wide. The
  // text needs its own width plus a margin of 16 on either side.
  int buttonsWidth = spec.count * 75 + (spec.count - 1) * 8;
  int clientW = std::max<int>(buttonsWidth + 24, iconSpace + tr.right + 32);
  clientW = std::max(clientW, 160);
  int textH = std::max<int>(tr.bottom, icon ? 32 : 0);
  // Top margin, text, gap, button height and bottom margin. One 16-pixel line without an icon
  // gives 16 + 16 + 16 + 23 + 12 = 83.
  int clientH = 16 + textH + 16 + 23 + 12;
  DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
  RECT in = NonClientInsets(style, WS_EX_DLGMODALFRAME);
  int width = clientW + in.left + in.right, height = clientH + in.top + in.bottom;
  RECT around{0, 0, s->width, s->height};
  Window* o = s->FindLive(owner);
  if (o) around = ScreenRect(TopLevelOf(o) ? TopLevelOf(o) : o);
  // The upper bound is kept from going negative, as std::clamp needs it to be no less than the
  // lower one. A box larger than the screen starts at 0.
  int x = std::clamp(static_cast<int>((around.left + around.right - width) / 2), 0, std::max(0, s->width - width));
  int y = std::clamp(static_cast<int>((around.top + around.bottom - height) / 2), 0, std::max(0, s->height - height));
  // Every other top-level window waits for the box, as a task-modal box makes them.
  std::vector<HWND> disabled;
  // Only windows that are enabled now are noted, so those already disabled stay so afterwards.
  // This runs before the box exists, which keeps the box out of the list. Handles are kept because
  // a window may be destroyed while the box is up.
  for (Window* t : s->desktopWindow->children)
    if (!t->dead && !(t->style & WS_DISABLED) && !(t->exStyle & WS_EX_TOOLWINDOW)) disabled.push_back(t->handle);
  for (HWND d : disabled) EnableWindow(d, FALSE);
  HWND focusBefore = GetFocus();
  HWND box = CreateWindowExA(WS_EX_DLGMODALFRAME | WS_EX_TOPMOST, "#32770", caption, style, x, y, width, height,
                             o ? (TopLevelOf(o) ? TopLevelOf(o)->handle : owner) : nullptr, nullptr, nullptr, nullptr);
  if (!box) {
    for (HWND d : disabled) EnableWindow(d, TRUE);
    return 0;
  }
  Window* bw = s->FindLive(box);
  // From here on the box's messages go to MessageBoxProc. It reaches the result through the raw
  // pointer in userData, so run has to outlive the box.
  bw->proc = MessageBoxProc;
  auto run = std::make_shared<MessageBoxRun>();
  bw->userData = reinterpret_cast<LONG_PTR>(run.get());
  HWND label = CreateWindowExA(0, "Static", text, WS_CHILD | WS_VISIBLE | SS_NOPREFIX, 16 + iconSpace, 16,
                               clientW - 32 - iconSpace, textH, box, reinterpret_cast<HMENU>(0xFFFF), nullptr, nullptr);
  (void)label;
  if (icon) {
    Window* iw = s->FindLive(box);
    // MessageBoxProc reads this when painting; 0 means no icon.
    iw->dialogUser = static_cast<LONG_PTR>(icon);
  }
  int bxPos = (clientW - buttonsWidth) / 2;
  HWND defButton = nullptr;
  for (int i = 0; i < spec.count; ++i) {
    HWND b = CreateWindowExA(0, "Button", spec.labels[i],
                             WS_CHILD | WS_VISIBLE | WS_TABSTOP | (i == defIndex ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON),
                             bxPos + i * 83, clientH - 12 - 23, 75, 23, box,
                             reinterpret_cast<HMENU>(static_cast<intptr_t>(spec.ids[i])), nullptr, nullptr);
    if (i == defIndex) defButton = b;
  }
  ShowWindow(box, SW_SHOW);
  if (defButton) SetFocus(defButton);
  bool hasCancel = std::find(spec.ids, spec.ids + spec.count, IDCANCEL) != spec.ids + spec.count;
  if (!(type & 0x8000000u)) {
  }
  s->EnterModal(box);
  while (run->result == 0 && IsWindow(box)) {
    MSG msg;
    if (!GetMessageInternal(&msg, nullptr, 0, 0, true, true)) break;
    if (msg.message == WM_QUIT) {
      // The quit belongs to the program's outer loop, so it is posted again before this loop ends.
      PostQuitMessage(static_cast<int>(msg.wParam));
      run->result = hasCancel ? IDCANCEL : spec.ids[0];
      break;
    }
    // Escape is dealt with before IsDialogMessageA, which would send IDCANCEL even to a box
    // without a Cancel button. Here it gives IDCANCEL if there is such a button, the only button's
    // id in an OK box, and is swallowed in Yes/No or Abort/Retry/Ignore.
    if (msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE && (msg.hwnd == box || IsChild(box, msg.hwnd))) {
      if (hasCancel) run->result = IDCANCEL;
      else if (spec.count == 1) run->result = spec.ids[0];
      continue;
    }
    if (IsDialogMessageA(box, &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  s->LeaveModal(box);
  // If the loop ended without a choice, because the box was destroyed for instance, Cancel is
  // reported where it exists and the first button otherwise.
  int result = run->result ? run->result : (hasCancel ? IDCANCEL : spec.ids[0]);
  // The other windows are enabled before the box goes away, so that one of them can take over the
  // activation. The focus goes back last.
  for (HWND d : disabled) EnableWindow(d, TRUE);
  if (IsWindow(box)) DestroyWindow(box);
  if (focusBefore && IsWindow(focusBefore)) SetFocus(focusBefore);
  return result;
}

LRESULT CALLBACK MessageBoxProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  Window* w = Ws()->FindLive(h);
  switch (m) {
    case WM_COMMAND:
      // Storing the id is enough: the loop in ShowMessageBoxWindow tests it after the message
      // returns and destroys the box itself.
      if (HIWORD(wp) == BN_CLICKED && w && w->userData)
        reinterpret_cast<MessageBoxRun*>(w->userData)->result = LOWORD(wp);
      return 0;
    case WM_CLOSE:
      // Closing counts as Cancel, or as OK in a box with OK alone. With Yes/No or
      // Abort/Retry/Ignore neither branch applies, and the box stays until a button is chosen.
      if (GetDlgItem(h, IDCANCEL)) reinterpret_cast<MessageBoxRun*>(w->userData)->result = IDCANCEL;
      else if (GetDlgItem(h, IDOK) && !GetDlgItem(h, IDYES)) reinterpret_cast<MessageBoxRun*>(w->userData)->result = IDOK;
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(h, &ps);
      UINT icon = static_cast<UINT>(w->dialogUser);
      if (icon) {
        COLORREF colour = icon == MB_ICONHAND ? RGB(200, 0, 0) : icon == MB_ICONEXCLAMATION ? RGB(230, 190, 0) : RGB(0, 0, 200);
        HBRUSH b = CreateSolidBrush(colour);
        HGDIOBJ ob = SelectObject(dc, b);
        HGDIOBJ op = SelectObject(dc, GetStockObject(BLACK_PEN));
        Ellipse(dc, 16, 16, 48, 48);
        // The brush must be out of the device context before it can be deleted.
        SelectObject(dc, ob);
        SelectObject(dc, op);
        DeleteObject(b);
        const char* mark = icon == MB_ICONHAND ? "X" : icon == MB_ICONQUESTION ? "?" : icon == MB_ICONEXCLAMATION ? "!" : "i";
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, icon == MB_ICONEXCLAMATION ? RGB(0, 0, 0) : RGB(255, 255, 255));
        RECT r{16, 16, 48, 48};
        DrawTextA(dc, mark, 1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
      }
      EndPaint(h, &ps);
      return 0;
    }
    default: return DefWindowProcA(h, m, wp, lp);
  }
}

// Stores a deep copy under the lower-cased name, replacing an earlier template of that name, so
// the caller's arrays and strings are no longer needed afterwards. Refuses a bad item count or a
// missing item array.
bool RegisterDialogTemplate(const std::string& name, const DLGTEMPLATE_& tmpl) {
  if (tmpl.itemCount < 0 || tmpl.itemCount > 255 || (tmpl.itemCount > 0 && !tmpl.items)) return false;
  std::lock_guard<std::mutex> hold(TemplateLock());
  StoredTemplate& st = Templates()[Lower(name)];
  st = StoredTemplate{};
  st.tmpl = tmpl;
  st.title = tmpl.title ? tmpl.title : "";
  st.items.assign(tmpl.items, tmpl.items + tmpl.itemCount);
  st.classes.reserve(st.items.size());
  st.texts.reserve(st.items.size());
  for (auto& it : st.items) {
    st.classes.emplace_back(it.className ? it.className : "Static");
    st.texts.emplace_back(it.text ? it.text : "");
  }
  // The pointers are taken only once both string vectors are complete. Growth of a vector could
  // move its strings, and short strings carry their characters with them.
  for (size_t i = 0; i < st.items.size(); ++i) {
    st.items[i].className = st.classes[i].c_str();
    st.items[i].text = st.texts[i].c_str();
  }
  st.tmpl.title = st.title.c_str();
  st.tmpl.items = st.items.data();
  return true;
}

namespace {
// Hands out a copy, so the lock is not held while a dialog is created or runs, and registering the
// name again does not touch a dialog in progress. Integer resource ids are never found.
bool LookupTemplate(LPCSTR name, StoredTemplate* out) {
  if (!name || IS_INTRESOURCE(name)) return false;
  std::lock_guard<std::mutex> hold(TemplateLock());
  auto it = Templates().find(Lower(name));
  if (it == Templates().end()) return false;
  *out = it->second;
  // The copy's pointers must point into the copy.
  for (size_t i = 0; i < out->items.size(); ++i) {
    out->items[i].className = out->classes[i].c_str();
    out->items[i].text = out->texts[i].c_str();
  }
  out->tmpl.title = out->title.c_str();
  out->tmpl.items = out->items.data();
  return true;
}
}  // namespace

}  // namespace win32

using win32::Window;
using win32::Ws;

HWND CreateDialogIndirectParamA(HINSTANCE, const DLGTEMPLATE_* tmpl, HWND owner, DLGPROC proc, LPARAM param) {
  return win32::CreateDialogFrom(tmpl, owner, proc, param);
}

HWND CreateDialogParamA(HINSTANCE instance, LPCSTR name, HWND owner, DLGPROC proc, LPARAM param) {
  win32::StoredTemplate t;
  if (!win32::LookupTemplate(name, &t)) {
    SetLastError(1812);  // no such resource
    return nullptr;
  }
  return CreateDialogIndirectParamA(instance, &t.tmpl, owner, proc, param);
}

HWND CreateDialogA(HINSTANCE instance, LPCSTR name, HWND owner, DLGPROC proc) {
  return CreateDialogParamA(instance, name, owner, proc, 0);
}

// Runs a dialog modally: creates it, disables the owner, and pumps messages until EndDialog has
// marked the dialog. Returns the value given to EndDialog, or -1 if creation failed, the dialog
// was destroyed without EndDialog, or the loop stopped early, as on WM_QUIT.
INT_PTR DialogBoxIndirectParamA(HINSTANCE instance, const DLGTEMPLATE_* tmpl, HWND owner, DLGPROC proc, LPARAM param) {
  auto* s = Ws();
  if (!s || !tmpl) return -1;
  DLGTEMPLATE_ t = *tmpl;
  // Cleared in a copy, so the caller's template is untouched and the dialog is shown only after
  // the owner has been disabled.
  t.style &= ~WS_VISIBLE;
  HWND dlg = CreateDialogIndirectParamA(instance, &t, owner, proc, param);
  if (!dlg) return -1;
  HWND top = owner && s->FindLive(owner) ? owner : nullptr;
  if (top) EnableWindow(top, FALSE);
  ShowWindow(dlg, SW_SHOW);
  s->EnterModal(dlg);
  INT_PTR result = -1;
  for (;;) {
    // The state is tested before waiting for a message, so an EndDialog called during
    // WM_INITDIALOG ends the loop at once. The lookup is repeated each time because any dispatched
    // message may destroy the dialog.
    Window* w = s->FindLive(dlg);
    if (!w) break;
    if (w->dialogEnded) {
      result = w->endResult;
      break;
    }
    MSG msg;
    if (!win32::GetMessageInternal(&msg, nullptr, 0, 0, true, true)) break;
    if (msg.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    if (IsDialogMessageA(dlg, &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  s->LeaveModal(dlg);
  // The owner is enabled before the dialog is destroyed, so that it can take the activation.
  if (top) EnableWindow(top, TRUE);
  if (IsWindow(dlg)) DestroyWindow(dlg);
  return result;
}

INT_PTR DialogBoxParamA(HINSTANCE instance, LPCSTR name, HWND owner, DLGPROC proc, LPARAM param) {
  win32::StoredTemplate t;
  if (!win32::LookupTemplate(name, &t)) return -1;
  return DialogBoxIndirectParamA(instance, &t.tmpl, owner, proc, param);
}

// Only records the result and hides the dialog. The loop in DialogBoxIndirectParamA sees the mark,
// leaves and destroys the window, so the dialog procedure can go on using its window after this
// call.
BOOL EndDialog(HWND dialog, INT_PTR result) {
  Window* w = Ws() ? Ws()->FindLive(dialog) : nullptr;
  if (!w) return FALSE;
  w->dialogEnded = true;
  w->endResult = result;
  ShowWindow(dialog, SW_HIDE);
  return TRUE;
}

// Handles the dialog keys and dispatches the dialog's other messages itself. TRUE therefore means
// that the message is finished, and the caller must not dispatch it again; FALSE means that it was
// not for this dialog.
BOOL IsDialogMessageA(HWND dialog, LPMSG msg) {
  auto* s = Ws();
  if (!s || !msg || !s->FindLive(dialog)) return FALSE;
  if (msg->hwnd != dialog && !IsChild(dialog, msg->hwnd)) return FALSE;
  if (msg->message == WM_KEYDOWN) {
    // Asks the control which keys it wants for itself. Those leave the switch and are dispatched
    // below like ordinary input.
    LRESULT code = msg->hwnd != dialog ? SendMessageA(msg->hwnd, WM_GETDLGCODE, msg->wParam, 0) : 0;
    switch (msg->wParam) {
      case VK_TAB: {
        if (code & (DLGC_WANTTAB | DLGC_WANTALLKEYS)) break;
        auto order = win32::TabOrder(dialog);
        if (order.empty()) return TRUE;
        auto it = std::find(order.begin(), order.end(), GetFocus());
        bool back = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
        size_t i = it == order.end() ? 0 : static_cast<size_t>(it - order.begin());
        // With three controls, Tab from index 2 gives (2 + 1) % 3 = 0 and Shift+Tab from 0 gives
        // (0 + 3 - 1) % 3 = 2. Adding the size first keeps the unsigned index from wrapping below
        // zero. If the focus is on none of them, Tab goes to the first and Shift+Tab to the last.
        i = back ? (i + order.size() - 1) % order.size() : (it == order.end() ? 0 : (i + 1) % order.size());
        SetFocus(order[i]);
        return TRUE;
      }
      case VK_RETURN: {
        if (code & DLGC_WANTALLKEYS) break;
        HWND target = nullptr;
        HWND f = GetFocus();
        // A focused button takes Enter ahead of the default button. With neither, the dialog gets
        // IDOK as a command, with no control handle.
        if (f && IsChild(dialog, f) && (SendMessageA(f, WM_GETDLGCODE, 0, 0) & DLGC_BUTTON)) target = f;
        if (!target) target = win32::DefaultButton(dialog);
        int id = target ? GetDlgCtrlID(target) : IDOK;
        if (target && IsWindowEnabled(target)) SendMessageA(target, BM_CLICK, 0, 0);
        else if (!target) SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
        return TRUE;
      }
      case VK_ESCAPE: {
        HWND cancel = GetDlgItem(dialog, IDCANCEL);
        // The command is sent even if the dialog has no Cancel control, but a disabled one blocks
        // it.
        if (!cancel || IsWindowEnabled(cancel))
          SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(cancel));
        return TRUE;
      }
      default: break;
    }
  }
  TranslateMessage(msg);
  DispatchMessageA(msg);
  return TRUE;
}

BOOL SetDlgItemTextA(HWND dialog, int id, LPCSTR text) {
  HWND item = GetDlgItem(dialog, id);
  return item ? SetWindowTextA(item, text) : FALSE;
}
UINT GetDlgItemTextA(HWND dialog, int id, LPSTR buffer, int size) {
  HWND item = GetDlgItem(dialog, id);
  if (!item) {
    // A missing control leaves an empty string, which GetDlgItemInt relies on to report failure.
    if (buffer && size > 0) buffer[0] = 0;
    return 0;
  }
  return static_cast<UINT>(GetWindowTextA(item, buffer, size));
}
BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned) {
  // The same bits read differently: 0xFFFFFFFF becomes "-1" when signed and "4294967295" when not.
  std::string text = isSigned ? std::to_string(static_cast<int>(value)) : std::to_string(value);
  return SetDlgItemTextA(dialog, id, text.c_str());
}
UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned) {
  char buf[64];
  GetDlgItemTextA(dialog, id, buf, sizeof buf);
  char* end = nullptr;
  long v = std::strtol(buf, &end, 10);
  // The whole text must be a number: "12" passes, "12a" and an empty text fail, and "-5" passes
  // only when isSigned is set. As a failure also returns 0, translated is what tells it from a
  // real zero.
  bool ok = end != buf && *end == 0 && (isSigned || v >= 0);
  if (translated) *translated = ok;
  return ok ? static_cast<UINT>(v) : 0;
}
LRESULT SendDlgItemMessageA(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam) {
  HWND item = GetDlgItem(dialog, id);
  return item ? SendMessageA(item, message, wParam, lParam) : 0;
}
BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
  // A missing control also yields 0 from the send, so its existence is tested separately.
  return SendDlgItemMessageA(dialog, id, BM_SETCHECK, check, 0) == 0 && GetDlgItem(dialog, id);
}
UINT IsDlgButtonChecked(HWND dialog, int id) {
  return static_cast<UINT>(SendDlgItemMessageA(dialog, id, BM_GETCHECK, 0, 0));
}
