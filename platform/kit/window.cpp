/*
 * Implements the kit's container window, which keeps its child objects in a list and gives them
 * native windows as soon as it has one of its own. Frame parts such as the title, border and
 * buttons are children too, but they end up as style bits of the native window. Children can be
 * added before or after CreateNative, and both paths put MDI children under a separate client
 * window. Native messages enter at NativeMessage, which updates the state flags and hands kit
 * events to Event. Keyboard focus for a whole tree of nested windows is kept in the `current` of
 * its root.
 */
#include "platform/kit/window.h"

#include <vector>

#include "platform/kit/display.h"
#include "platform/kit/event_manager.h"
#include "platform/kit/kit_draw.h"
#include "platform/kit/native_window.h"
#include "platform/kit/object_factory.h"
#include "platform/kit/window_manager.h"

namespace {

bool IsFrameSupport(int16_t id) {
  return id == ID_BORDER || id == ID_TITLE || id == ID_SYSTEM_BUTTON || id == ID_MAXIMIZE_BUTTON ||
         id == ID_MINIMIZE_BUTTON;
}

// An object without a native handle never qualifies, so before CreateNative has run no field can
// be found by SetCurrent or NextField.
bool TakesFocus(const UI_WINDOW_OBJECT* o) {
  switch (o->searchID) {
    case ID_BUTTON: case ID_STRING: case ID_TEXT: case ID_BIGNUM: case ID_DATE: case ID_VT_LIST:
    case ID_COMBO_BOX: case ID_SCROLL_BAR: case ID_ICON:
      return o->hwnd && o->IsSelectable();
    default: return false;
  }
}

// Objects that take the focus, in Tab order; groups are entered, lists and menus are not.
void CollectFocusable(UIW_WINDOW* window, std::vector<UI_WINDOW_OBJECT*>& out) {
  for (ListElement* e = window->children.First(); e; e = e->Next()) {
    auto* o = static_cast<UI_WINDOW_OBJECT*>(e);
    if (TakesFocus(o)) {
      out.push_back(o);
    } else if (o->searchID == ID_GROUP || (o->searchID == ID_WINDOW && !(o->woAdvancedFlags & WOAF_MDI_OBJECT))) {
      // The fields of a nested window take its place in the order: A, a group of B and C, then D
      // gives A, B, C, D. MDI children are not entered, so their fields stay out of the frame's
      // Tab order. The cast relies on these ids being used for UIW_WINDOW objects only.
      CollectFocusable(static_cast<UIW_WINDOW*>(o), out);
    }
  }
}

}  // namespace

UIW_WINDOW::UIW_WINDOW(int left, int top, int width, int height, uint16_t flags, uint16_t advanced,
                       int16_t help)
    : UI_WINDOW_OBJECT(left, top, width, height, flags, advanced) {
  searchID = ID_WINDOW;
  helpContext = help;
}

UIW_WINDOW::UIW_WINDOW(const char* name, UI_STORAGE* storage) : UI_WINDOW_OBJECT(0, 0, 40, 10) {
  searchID = ID_WINDOW;
  // The 40 by 10 region above serves until a record is loaded. A constructor returns nothing, so
  // the caller learns of a failed read from WOS_READ_ERROR.
  ReadFrom(name, storage);
}

UIW_WINDOW::~UIW_WINDOW() {
  if (WindowManager* wm = WindowManager::Current()) wm->Forget(this);
  // Native windows go before the child objects, because DestroyNative walks the list that Destroy
  // empties.
  UIW_WINDOW::DestroyNative();
  current = nullptr;
  children.Destroy();
}

void UIW_WINDOW::ReadFrom(const char* name, UI_STORAGE* storage) {
  if (!storage) storage = DefaultStorage();
  UI_OBJECT_RECORD record;
  int status = storage && name ? storage->ReadWindow(name, record) : -1;
  // A failed read can still leave part of a record; if it holds children or a string id, that part
  // is loaded and the error flag is set as well. A missing storage or name counts as status -1.
  if (status == 0 || !record.children.empty() || !record.stringId.empty()) Load(record);
  if (status != 0) woStatus |= WOS_READ_ERROR;
}

// ---- Children ----

UIW_WINDOW& UIW_WINDOW::Add(UI_WINDOW_OBJECT* object) {
  if (!object || object == this) return *this;
  // An object has one parent at a time, so its former window lets go of it first, which also takes
  // down its native window.
  if (auto* old = dynamic_cast<UIW_WINDOW*>(object->parent); old && old != this) old->Subtract(object);
  object->parent = this;
  children.Add(object);
  if (object->searchID == ID_TITLE) title = object->Text();
  if (hwnd) {
    if (IsFrameSupport(object->searchID)) {
      SetWindowLongA(hwnd, GWL_STYLE, static_cast<LONG>(NativeStyle()));
      if (object->searchID == ID_TITLE) SetWindowTextA(hwnd, title.c_str());
    } else if (object->woAdvancedFlags & WOAF_MDI_OBJECT) {
      // The first MDI child added to a living window turns it into a frame, so the client window
      // has to be made before the child that needs it as parent.
      if (!mdiClient) {
        RECT r;
        GetClientRect(hwnd, &r);
        mdiClient = CreateWindowExA(0, "MDICLIENT", "", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0,
                                    ClientTop(), r.right, r.bottom - ClientTop(), hwnd, nullptr, nullptr, nullptr);
      }
      object->CreateNative(mdiClient);
    } else {
      object->CreateNative(hwnd);
    }
  }
  return *this;
}

// Takes out a direct child only; anything else, null included, gives nullptr. The object is
// detached and loses its native window but is not deleted, so it is left to the caller.
UI_WINDOW_OBJECT* UIW_WINDOW::Subtract(UI_WINDOW_OBJECT* object) {
  if (!object || object->List() != &children) return nullptr;
  if (current == object) current = nullptr;
  object->DestroyNative();
  children.Subtract(object);
  object->parent = nullptr;
  if (object->searchID == ID_TITLE) title.clear();
  if (hwnd && IsFrameSupport(object->searchID)) SetWindowLongA(hwnd, GWL_STYLE, static_cast<LONG>(NativeStyle()));
  Redisplay();
  return object;
}

bool UIW_WINDOW::HasSupport(int16_t classId) const {
  for (ListElement* e = children.First(); e; e = e->Next())
    if (static_cast<UI_WINDOW_OBJECT*>(e)->searchID == classId) return true;
  return false;
}

bool UIW_WINDOW::IsMdiFrame() const {
  for (ListElement* e = children.First(); e; e = e->Next())
    if (static_cast<UI_WINDOW_OBJECT*>(e)->woAdvancedFlags & WOAF_MDI_OBJECT) return true;
  return false;
}

// Height in pixels kept free above the MDI client: one cell row when there is a pull-down menu, 22
// if no display can be asked, and 0 without a menu.
int UIW_WINDOW::ClientTop() const {
  for (ListElement* e = children.First(); e; e = e->Next()) {
    auto* o = static_cast<UI_WINDOW_OBJECT*>(e);
    if (o->searchID == ID_PULL_DOWN_MENU) {
      WindowsDisplay* d = Display();
      return d ? d->metrics().cellHeight : 22;
    }
  }
  return 0;
}

void UIW_WINDOW::ChildRemoved(UI_WINDOW_OBJECT* child) {
  if (current == child) current = nullptr;
}

// Whichever window of the tree is called, the choice is recorded in the root. A null child means
// the first field that can take the focus; if there is none, the root's own native window gets it.
void UIW_WINDOW::SetCurrent(UI_WINDOW_OBJECT* child) {
  auto* root = dynamic_cast<UIW_WINDOW*>(Root());
  if (!root) root = this;
  if (!child) {
    std::vector<UI_WINDOW_OBJECT*> all;
    CollectFocusable(root, all);
    child = all.empty() ? nullptr : all.front();
  }
  if (root->current && root->current != child) root->current->woStatus &= static_cast<uint16_t>(~WOS_CURRENT);
  root->current = child;
  if (child) {
    // The flag and `current` are set before SetFocus, which sends WM_SETFOCUS and runs its
    // handlers before it returns.
    child->woStatus |= WOS_CURRENT;
    if (child->hwnd) SetFocus(child->hwnd);
  } else if (root->hwnd) {
    SetFocus(root->hwnd);
  }
}

void UIW_WINDOW::NextField(bool backwards) {
  auto* root = dynamic_cast<UIW_WINDOW*>(Root());
  if (!root) root = this;
  std::vector<UI_WINDOW_OBJECT*> all;
  CollectFocusable(root, all);
  if (all.empty()) {
    root->SetCurrent(nullptr);
    return;
  }
  // The list size stands for "not found", which covers both no current object and one that can no
  // longer take the focus.
  size_t at = all.size();
  for (size_t i = 0; i < all.size(); ++i)
    if (all[i] == root->current) at = i;
  size_t next;
  // Without a current field, Tab starts at the first and back-Tab at the last. Otherwise the step
  // wraps: with three fields, back from 0 is (0 + 3 - 1) % 3 = 2 and forward from 2 is 3 % 3 = 0.
  // Adding the size before taking 1 away keeps the unsigned value from going below zero.
  if (at == all.size()) next = backwards ? all.size() - 1 : 0;
  else next = backwards ? (at + all.size() - 1) % all.size() : (at + 1) % all.size();
  root->SetCurrent(all[next]);
}

// ---- Virtual operations ----

void* UIW_WINDOW::QueryInfo(INFO_REQUEST request, void* data) {
  switch (request) {
    // The caller gets the live list, not a copy, so changes made through it bypass the parent and
    // native window handling of Add and Subtract.
    case INFO_CHILD_LIST: return &children;
    case INFO_CURRENT: return current;
    case INFO_MDI_CLIENT: return mdiClient;
    default: return UI_WINDOW_OBJECT::QueryInfo(request, data);
  }
}

EVENT_TYPE UIW_WINDOW::Event(const UI_EVENT& event) {
  switch (event.type) {
    case KE_CLOSE:
    case KE_CLOSE_TEMPORARY: {
      // Ordinary windows refuse the temporary close, so it can be sent to whatever window is in
      // front.
      if (event.type == KE_CLOSE_TEMPORARY && !(woAdvancedFlags & WOAF_TEMPORARY)) return S_UNKNOWN;
      WindowManager* wm = Windows();
      if (wm && wm->IsAttached(this)) {
        wm->Close(this);
        return KE_CLOSE;
      }
      return S_UNKNOWN;
    }
    case KE_REDISPLAY:
      if (hwnd) RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_FRAME);
      return KE_REDISPLAY;
    case KE_RESTORE:
      if (hwnd) ShowWindow(hwnd, SW_RESTORE);
      // The flags are changed here as well as in WM_SIZE, so they also hold for a window without a
      // native handle.
      woStatus &= static_cast<uint16_t>(~(WOS_MINIMIZED | WOS_MAXIMIZED));
      return KE_RESTORE;
    case KE_MINIMIZE:
      if (hwnd) ShowWindow(hwnd, SW_MINIMIZE);
      woStatus |= WOS_MINIMIZED;
      return KE_MINIMIZE;
    case KE_MAXIMIZE:
      if (hwnd) ShowWindow(hwnd, SW_MAXIMIZE);
      woStatus |= WOS_MAXIMIZED;
      return KE_MAXIMIZE;
    case KE_NEXT_FIELD:
    case KE_PREVIOUS_FIELD:
      NextField(event.type == KE_PREVIOUS_FIELD);
      return event.type;
    case S_RESELECT_CURRENT:
      // A current child that is still selectable is kept; otherwise NextField picks another.
      if (!current || !current->IsSelectable()) NextField();
      return S_RESELECT_CURRENT;
    case S_SHOW:
    case S_SHOW_CHILD:
    case S_ACTIVATED:
    case S_NATIVE_DESTROYED:
    case S_DESTROYING:
      return event.type;
    default: {
      // Kit codes the base class refuses stop here; only codes from E_PROGRAM_FIRST up are passed
      // down. The test against `this` prevents endless recursion.
      EVENT_TYPE answer = UI_WINDOW_OBJECT::Event(event);
      // A program event the window does not take goes on to its current child, so that a
      // combo box hears the value its chosen item posted.
      if (answer == S_UNKNOWN && event.type >= E_PROGRAM_FIRST && current && current != this)
        answer = current->Event(event);
      return answer;
    }
  }
}

void UIW_WINDOW::Load(const UI_OBJECT_RECORD& record) {
  UI_WINDOW_OBJECT::Load(record);
  wnFlags = record.windowFlags;
  // A window designed for other metrics keeps them: its regions are in its own cells.
  const UI_CELL_METRICS design{record.displayMetrics[0], record.displayMetrics[1], record.displayMetrics[2],
                               record.displayMetrics[3]};
  hasDesignMetrics = WindowsDisplay::ValidMetrics(design);
  if (hasDesignMetrics) designMetrics = design;
  // Set before the loop, so the order is already in force when Add puts the children in the list.
  children.SetCompareFunction(FindCompareFunction(record.compareFunction));
  for (const UI_OBJECT_RECORD& child : record.children) {
    bool error = false;
    UI_WINDOW_OBJECT* object = kitfactory::CreateObject(child, error);
    // An object that came back with an error is still added, but loading ends there: if the second
    // of three records fails, the third is never created.
    if (object) Add(object);
    if (!object || error) {
      woStatus |= WOS_READ_ERROR;
      break;
    }
  }
}

void UIW_WINDOW::Store(UI_OBJECT_RECORD& record) const {
  UI_WINDOW_OBJECT::Store(record);
  record.windowFlags = wnFlags;
  if (hasDesignMetrics)
    record.displayMetrics = {designMetrics.cellWidth, designMetrics.cellHeight, designMetrics.miniNumerator,
                             designMetrics.miniDenominator};
  // The caller's record may have been used before, and its old children would otherwise be stored
  // along with the new ones.
  record.children.clear();
  for (ListElement* e = children.First(); e; e = e->Next()) {
    UI_OBJECT_RECORD child;
    static_cast<UI_WINDOW_OBJECT*>(e)->Store(child);
    record.children.push_back(std::move(child));
  }
}

EVENT_TYPE UIW_WINDOW::DrawItem(const UI_EVENT& event, EVENT_TYPE ccode) {
  return UI_WINDOW_OBJECT::DrawItem(event, ccode);
}

// The pointer leads into `title`, so it must not be kept across a SetText or a change of the title
// child.
const char* UIW_WINDOW::Text() const { return title.c_str(); }

void UIW_WINDOW::SetText(const char* text) {
  title = text ? text : "";
  for (ListElement* e = children.First(); e; e = e->Next()) {
    auto* o = static_cast<UI_WINDOW_OBJECT*>(e);
    if (o->searchID == ID_TITLE) o->SetText(title.c_str());
  }
  if (hwnd) SetWindowTextA(hwnd, title.c_str());
}

// Derives the style from the children present at the moment of the call. A window without a parent
// that has a title, a border and a system button gets WS_CAPTION, WS_BORDER and WS_SYSMENU;
// without the title it is a WS_POPUP.
DWORD UIW_WINDOW::NativeStyle() const {
  DWORD style = WS_CLIPCHILDREN;
  if (!parent) style |= HasSupport(ID_TITLE) ? WS_OVERLAPPED | WS_CAPTION : WS_POPUP;
  else style |= WS_CHILD | WS_VISIBLE | ((woAdvancedFlags & WOAF_MDI_OBJECT) && HasSupport(ID_TITLE) ? WS_CAPTION : 0);
  if (HasSupport(ID_BORDER) || (woFlags & WOF_BORDER)) style |= WS_BORDER;
  if (HasSupport(ID_SYSTEM_BUTTON)) style |= WS_SYSMENU;
  if (HasSupport(ID_MINIMIZE_BUTTON)) style |= WS_MINIMIZEBOX;
  if (HasSupport(ID_MAXIMIZE_BUTTON)) style |= WS_MAXIMIZEBOX;
  return style;
}

void UIW_WINDOW::CreateNative(HWND parentWindow) {
  if (hwnd) return;
  UpdateRegion();
  DWORD exStyle = (parent && (woAdvancedFlags & WOAF_MDI_OBJECT)) ? WS_EX_MDICHILD : 0;
  hwnd = kitnative::Create(this, parentWindow, NativeStyle(), exStyle);
  if (!hwnd) return;
  // The client window must exist before the loop below, which makes it the parent of the MDI
  // children. If it could not be created, they fall back to this window.
  if (IsMdiFrame()) {
    RECT r;
    GetClientRect(hwnd, &r);
    mdiClient = CreateWindowExA(0, "MDICLIENT", "", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, ClientTop(),
                                r.right, r.bottom - ClientTop(), hwnd, nullptr, nullptr, nullptr);
  }
  for (ListElement* e = children.First(); e; e = e->Next()) {
    auto* o = static_cast<UI_WINDOW_OBJECT*>(e);
    if (IsFrameSupport(o->searchID)) continue;
    o->CreateNative((o->woAdvancedFlags & WOAF_MDI_OBJECT) && mdiClient ? mdiClient : hwnd);
  }
}

void UIW_WINDOW::DestroyNative() {
  if (!hwnd) return;
  // Children go first, so each runs its own DestroyNative before Windows destroys the child
  // windows along with their parent.
  for (ListElement* e = children.First(); e; e = e->Next()) static_cast<UI_WINDOW_OBJECT*>(e)->DestroyNative();
  if (mdiClient) {
    if (IsWindow(mdiClient)) DestroyWindow(mdiClient);
    mdiClient = nullptr;
  }
  UI_WINDOW_OBJECT::DestroyNative();
}

LRESULT UIW_WINDOW::NativeMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CLOSE:
      // The close is queued, not carried out inside the window's own message handler. Returning 0
      // keeps the default handling from destroying the native window at once.
      if (EventManager* em = Events()) em->Put(UI_EVENT(KE_CLOSE, 0, 0, this));
      return 0;
    case WM_SIZE:
      if (wParam == SIZE_MINIMIZED) woStatus |= WOS_MINIMIZED;
      else if (wParam == SIZE_MAXIMIZED) woStatus |= WOS_MAXIMIZED;
      else woStatus &= static_cast<uint16_t>(~(WOS_MINIMIZED | WOS_MAXIMIZED));
      // lParam holds the new client size: at 640 by 480 with a menu row of 22, the MDI client is
      // placed at y = 22 and measures 640 by 458.
      if (mdiClient)
        MoveWindow(mdiClient, 0, ClientTop(), LOWORD(lParam), HIWORD(lParam) - ClientTop(), TRUE);
      Event(UI_EVENT(S_SIZE, 0, 0, this));
      return 0;
    case WM_MOVE:
      Event(UI_EVENT(S_MOVE, 0, 0, this));
      return 0;
    case WM_ACTIVATE:
      // Only a top-level window being activated counts; it is brought to the front of the manager
      // before S_ACTIVATED is reported.
      if (LOWORD(wParam) != WA_INACTIVE && !parent) {
        if (WindowManager* wm = Windows(); wm && wm->IsAttached(this)) wm->ToFront(this);
        Event(UI_EVENT(S_ACTIVATED, 0, 0, this));
      }
      return 0;
    case WM_SETFOCUS:
      // When the window itself receives the focus, it passes it on to the current field; with no
      // usable field it keeps it.
      if (current && current->hwnd && current->IsSelectable()) SetFocus(current->hwnd);
      return 0;
    case WM_LBUTTONDOWN:
      // A click on the bare window leads through WM_SETFOCUS above, so the focus returns to the
      // current field.
      if (hwnd) SetFocus(hwnd);
      return 0;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      // Tab and F1 go to the base class; other keys that reach the window itself end here.
      if (wParam == VK_TAB || wParam == VK_F1) return UI_WINDOW_OBJECT::NativeMessage(message, wParam, lParam);
      return 0;
    default: return UI_WINDOW_OBJECT::NativeMessage(message, wParam, lParam);
  }
}
