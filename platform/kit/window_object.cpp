/*
 * Gives screen objects their shared behaviour: identity, cell regions turned into pixels, a native
 * window, painting, keys and lookups by name. A native message enters through Event or directly
 * through NativeMessage; painting goes on to DrawItem, and Return or Space to Activate, which
 * calls the user function. Many answers come from walking the parent chain: selectability, design
 * metrics, help context and the root that handles Tab. Flag changes go through QueryInfo, so a
 * derived class can react to them. The user function table is shared by the whole program and has
 * to be set before Load, which turns names into pointers.
 */
#include "platform/kit/window_object.h"

#include <strings.h>

#include "platform/kit/display.h"
#include "platform/kit/event_manager.h"
#include "platform/kit/kit_draw.h"
#include "platform/kit/native_window.h"
#include "platform/kit/window.h"
#include "platform/kit/window_manager.h"

namespace {

// The table is borrowed, not copied, so it must outlive its use here. Null means that no name
// resolves.
const UI_USER_FUNCTION_ROW* gUserTable = nullptr;

UI_PALETTE DefaultPalette(int16_t classId) {
  UI_PALETTE p;
  switch (classId) {
    case ID_STRING: case ID_TEXT: case ID_BIGNUM: case ID_DATE: case ID_VT_LIST: case ID_COMBO_BOX:
      p.foreground = 0;
      p.background = 15;
      break;
    default:
      p.foreground = 0;
      p.background = 7;
      break;
  }
  return p;
}

}  // namespace

UI_WINDOW_OBJECT::UI_WINDOW_OBJECT(int left, int top, int width, int height, uint16_t flags,
                                   uint16_t advanced)
    : searchID(0), woFlags(flags), woAdvancedFlags(advanced) {
  // Both edges belong to the region: left 5 and width 10 give right 14. A width or height of zero
  // or less counts as 1.
  relative.left = left;
  relative.top = top;
  relative.right = left + (width > 0 ? width : 1) - 1;
  relative.bottom = top + (height > 0 ? height : 1) - 1;
}

UI_WINDOW_OBJECT::~UI_WINDOW_OBJECT() {
  // The manager drops its pointers first, so it cannot reach a half-destroyed object. Virtual
  // calls made from here run the base versions, so derived classes have to release their own
  // native parts and children in their own destructors.
  if (WindowManager* wm = WindowManager::Current()) wm->Forget(this);
  UI_WINDOW_OBJECT::DestroyNative();
  if (parent) parent->ChildRemoved(this);
  if (List()) List()->Subtract(this);
}

// ---- Virtual operations ----

void* UI_WINDOW_OBJECT::QueryInfo(INFO_REQUEST request, void* data) {
  switch (request) {
    case INFO_FIND_BY_NAME: return data ? Find(static_cast<const char*>(data)) : nullptr;
    case INFO_FIND_BY_NUMBER: return data ? FindNumber(*static_cast<const uint16_t*>(data)) : nullptr;
    case INFO_READ_TEXT: return const_cast<char*>(Text());
    case INFO_WRITE_TEXT:
      SetText(data ? static_cast<const char*>(data) : "");
      return nullptr;
    case INFO_NATIVE_WINDOW: return hwnd;
    case INFO_CHILD_LIST: return Children();
    case INFO_FLAGS_CHANGED:
    case INFO_STATUS_CHANGED:
      // An object that has just become unselectable must not keep the keyboard, so the focus moves
      // on before the redraw.
      if (hwnd && !IsSelectable() && GetFocus() == hwnd && parent) parent->NextField();
      Redisplay();
      return nullptr;
    default: return nullptr;
  }
}

EVENT_TYPE UI_WINDOW_OBJECT::Event(const UI_EVENT& event) {
  switch (event.type) {
    case E_MSWINDOWS:
    case E_KEY:
      // The null test matters: without it a message for no window would match an object that has
      // no native window yet.
      if (event.message.hwnd && event.message.hwnd == hwnd)
        return static_cast<EVENT_TYPE>(NativeMessage(event.message.message, event.message.wParam,
                                                     event.message.lParam));
      return S_UNKNOWN;
    case KE_REDISPLAY:
      Redisplay();
      return KE_REDISPLAY;
    case KE_SELECT:
      return IsSelectable() ? Activate(KE_SELECT) : S_UNKNOWN;
    default: return S_UNKNOWN;
  }
}

int UI_WINDOW_OBJECT::Validate(int) { return 0; }

void UI_WINDOW_OBJECT::Load(const UI_OBJECT_RECORD& r) {
  numberID = r.numberId;
  stringID = r.stringId.substr(0, 32);
  woFlags = r.objectFlags;
  woStatus = r.statusFlags;
  relative.left = r.left;
  relative.top = r.top;
  // A reversed region shrinks to one cell instead of getting a negative size: left 10 and right 7
  // are loaded as 10 and 10.
  relative.right = r.right < r.left ? r.left : r.right;
  relative.bottom = r.bottom < r.top ? r.top : r.bottom;
  helpContext = r.helpContext;
  word1 = r.word1;
  word2 = r.word2;
  // A name that is not in the table gives null, and the object then acts without a user function.
  userFunction = FindUserFunction(r.userFunction);
  firstFunction = FindUserFunction(r.firstFunction);
}

void UI_WINDOW_OBJECT::Store(UI_OBJECT_RECORD& r) const {
  r.classId = searchID;
  r.numberId = numberID;
  r.stringId = stringID;
  r.objectFlags = woFlags;
  r.statusFlags = woStatus;
  r.left = static_cast<int16_t>(relative.left);
  r.top = static_cast<int16_t>(relative.top);
  r.right = static_cast<int16_t>(relative.right);
  r.bottom = static_cast<int16_t>(relative.bottom);
  r.helpContext = helpContext;
  r.word1 = word1;
  r.word2 = word2;
  r.userFunction.clear();
  r.firstFunction.clear();
  // Pointers are turned back into names by searching the table, and the first row with the same
  // function wins. A function that is not in the table is stored as an empty name.
  for (const UI_USER_FUNCTION_ROW* row = gUserTable; row && row->name; ++row) {
    if (userFunction && row->function == userFunction && r.userFunction.empty()) r.userFunction = row->name;
    if (firstFunction && row->function == firstFunction && r.firstFunction.empty()) r.firstFunction = row->name;
  }
}

EVENT_TYPE UI_WINDOW_OBJECT::DrawItem(const UI_EVENT& event, EVENT_TYPE) {
  auto* context = static_cast<UI_DRAW_CONTEXT*>(event.data);
  if (!context) return S_ERROR;
  UI_PALETTE p = Palette();
  kitdraw::Fill(context->dc, context->client, WindowsDisplay::Colour(p.background));
  return 1;
}

UI_CELL_METRICS UI_WINDOW_OBJECT::RegionMetrics() const {
  // The nearest window with its own metrics wins, so a nested window can be laid out differently
  // from the one around it.
  for (const UI_WINDOW_OBJECT* o = this; o; o = o->parent)
    if (const UI_CELL_METRICS* design = o->DesignMetrics()) return *design;
  WindowsDisplay* d = Display();
  return d ? d->metrics() : UI_CELL_METRICS{};
}

bool UI_WINDOW_OBJECT::ReadDesignMetrics(UI_CELL_METRICS& out) const {
  for (const UI_WINDOW_OBJECT* o = this; o; o = o->parent)
    if (const UI_CELL_METRICS* design = o->DesignMetrics()) {
      out = *design;
      return true;
    }
  return false;
}

POINT UI_WINDOW_OBJECT::ScaleDesignPoint(int x, int y, bool miniCells) const {
  // The point is converted as a region of one cell, of which only the top left corner is used. The
  // parent's ClientTop is not added.
  UI_REGION point{x, y, x, y};
  UI_REGION pixels = WindowsDisplay::ToPixels(point, miniCells, RegionMetrics());
  return POINT{pixels.left, pixels.top};
}

void UI_WINDOW_OBJECT::UpdateRegion() {
  // Only a top-level window keeps the place Center gave it. With a parent, the region is computed
  // again from the cells.
  if (pixelPlaced && !parent) return;
  const bool mini = (woFlags & WOF_MINICELL) != 0;
  UI_REGION pixels = WindowsDisplay::ToPixels(relative, mini, RegionMetrics());
  // One mini-cell high is a line of text (buttons, prompts and fields made in code), whatever
  // the window's mini-cells are.
  if (mini && relative.bottom == relative.top) pixels.bottom = pixels.top + kTextLineHeight - 1;
  // Cell positions start below what the parent keeps at its top. If a text line starts at pixel
  // 40, it ends at 59, and a ClientTop of 25 moves it to 65 and 84.
  if (parent) {
    int top = parent->ClientTop();
    pixels.top += top;
    pixels.bottom += top;
  }
  trueRegion = pixels;
}

// ---- Native windows ----

DWORD UI_WINDOW_OBJECT::NativeStyle() const { return WS_CHILD | WS_VISIBLE; }

void UI_WINDOW_OBJECT::CreateNative(HWND parentWindow) {
  if (hwnd) return;
  UpdateRegion();
  hwnd = kitnative::Create(this, parentWindow, NativeStyle(), 0);
}

void UI_WINDOW_OBJECT::DestroyNative() {
  if (!hwnd) return;
  HWND window = hwnd;
  // The handle is cleared before the window is destroyed, so a nested call returns at once and
  // Redisplay does not invalidate a dying window.
  hwnd = nullptr;
  kitnative::Destroy(window);
  UI_EVENT gone(S_NATIVE_DESTROYED);
  gone.data = this;
  // Only the kit's own handling runs from a destructor; a live object hears of it.
  Event(gone);
}

LRESULT UI_WINDOW_OBJECT::NativeMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT: PaintNative(); return 0;
    // Answering 1 tells the system that the background is done. DrawItem fills the client area
    // itself, so erasing it as well would only flicker.
    case WM_ERASEBKGND: return 1;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
      if (parent) parent->SetCurrent(this);
      else if (hwnd) SetFocus(hwnd);
      return 0;
    case WM_SETFOCUS:
    // Painting hands the focus state to DrawItem, so a focus change needs a redraw in both
    // directions.
    case WM_KILLFOCUS:
      Redisplay();
      return 0;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      if (wParam == VK_TAB) {
        // The root moves the focus, so Tab works the same from any depth. The high bit of the key
        // state means that Shift is down, which reverses the direction.
        Root()->NextField((GetKeyState(VK_SHIFT) & 0x8000) != 0);
        return 0;
      }
      if (wParam == VK_F1) {
        int16_t context = 0;
        // The nearest nonzero help context on the way up is used, so an object without one gets
        // its window's. If none is found, KE_HELP is still posted, with 0.
        for (UI_WINDOW_OBJECT* o = this; o && !context; o = o->parent) context = o->helpContext;
        if (EventManager* em = Events()) em->Put(UI_EVENT(KE_HELP, context, 0, this));
        return 0;
      }
      // Objects that take characters need Return and Space for themselves, so for them these keys
      // are not a selection.
      if (message == WM_KEYDOWN && (wParam == VK_RETURN || wParam == VK_SPACE) && !WantsKeyboard()) {
        Activate(KE_SELECT);
        return 0;
      }
      // A key not used here climbs to the native window of the parent, which can handle it or pass
      // it on.
      if (parent && parent->hwnd) return SendMessageA(parent->hwnd, message, wParam, lParam);
      return 0;
    default: return DefWindowProcA(hwnd, message, wParam, lParam);
  }
}

void UI_WINDOW_OBJECT::PaintNative() {
  if (!hwnd) return;
  PAINTSTRUCT ps;
  // BeginPaint and EndPaint must stay paired. They also mark the area as valid; without that the
  // system would keep sending WM_PAINT.
  HDC dc = BeginPaint(hwnd, &ps);
  UI_DRAW_CONTEXT context{dc, RECT{0, 0, 0, 0}, GetFocus() == hwnd};
  GetClientRect(hwnd, &context.client);
  if (WindowsDisplay* d = Display()) SelectObject(dc, d->Font(font));
  UI_EVENT event(KE_REDISPLAY);
  event.data = &context;
  DrawItem(event, KE_REDISPLAY);
  EndPaint(hwnd, &ps);
}

EVENT_TYPE UI_WINDOW_OBJECT::Activate(EVENT_TYPE ccode) {
  EVENT_TYPE answer = ccode;
  // The event is a local copy, so changes the user function makes to it are lost; only its return
  // value gets back to the caller.
  if (userFunction) {
    UI_EVENT event(ccode, 0, 0, this);
    answer = userFunction(this, event, ccode);
  }
  return answer;
}

const char* UI_WINDOW_OBJECT::Text() const { return ""; }
void UI_WINDOW_OBJECT::SetText(const char*) {}

// ---- Hooks of a parent ----

void UI_WINDOW_OBJECT::ChildRemoved(UI_WINDOW_OBJECT*) {}

void UI_WINDOW_OBJECT::SetCurrent(UI_WINDOW_OBJECT* child) {
  if (child && child->hwnd) SetFocus(child->hwnd);
}

void UI_WINDOW_OBJECT::NextField(bool) {}

int UI_WINDOW_OBJECT::ClientTop() const { return 0; }

// ---- Helpers ----

UI_WINDOW_OBJECT* UI_WINDOW_OBJECT::Find(const char* id) {
  if (!id) return nullptr;
  // The object itself is tested before its children, and the search goes depth first in list
  // order, so the first of several equal ids wins. An object with an empty id is never matched
  // here.
  if (!stringID.empty() && strcasecmp(stringID.c_str(), id) == 0) return this;
  // Through QueryInfo, so that classes with objects of their own (a combo box's list) are
  // searched too.
  if (ObjectList* list = Children()) {
    for (ListElement* e = list->First(); e; e = e->Next()) {
      void* found = static_cast<UI_WINDOW_OBJECT*>(e)->QueryInfo(INFO_FIND_BY_NAME, const_cast<char*>(id));
      if (found) return static_cast<UI_WINDOW_OBJECT*>(found);
    }
  }
  return nullptr;
}

UI_WINDOW_OBJECT* UI_WINDOW_OBJECT::FindNumber(uint16_t number) {
  // Number 0 means that an object has no number, so searching for 0 finds nothing.
  if (numberID == number && number != 0) return this;
  if (ObjectList* list = Children()) {
    for (ListElement* e = list->First(); e; e = e->Next())
      if (auto* o = static_cast<UI_WINDOW_OBJECT*>(e)->FindNumber(number)) return o;
  }
  return nullptr;
}

bool UI_WINDOW_OBJECT::IsSelectable() const {
  for (const UI_WINDOW_OBJECT* o = this; o; o = o->parent)
    if (o->woFlags & WOF_NON_SELECTABLE) return false;
  return true;
}

void UI_WINDOW_OBJECT::Redisplay() {
  // An object without a native window of its own is drawn as part of its parent, so the whole
  // parent is invalidated.
  if (hwnd) InvalidateRect(hwnd, nullptr, TRUE);
  else if (parent && parent->hwnd) InvalidateRect(parent->hwnd, nullptr, TRUE);
}

UI_WINDOW_OBJECT* UI_WINDOW_OBJECT::Root() {
  UI_WINDOW_OBJECT* o = this;
  while (o->parent) o = o->parent;
  return o;
}

WindowsDisplay* UI_WINDOW_OBJECT::Display() const {
  return display ? display : WindowsDisplay::Current();
}

EventManager* UI_WINDOW_OBJECT::Events() { return EventManager::Current(); }
WindowManager* UI_WINDOW_OBJECT::Windows() { return WindowManager::Current(); }

UI_PALETTE UI_WINDOW_OBJECT::Palette() const {
  // A class id of 0 ends the map, so an object whose searchID is still 0 gets the default palette.
  for (const UI_PALETTE_MAP* m = paletteMapTable; m && m->classId; ++m)
    if (m->classId == searchID) return m->palette;
  return DefaultPalette(searchID);
}

void UI_WINDOW_OBJECT::ChangeFlags(uint16_t set, uint16_t clear) {
  // Bits are cleared before others are set, so a bit given in both ends up set. Flags 0x0440 with
  // set 0x0004 and clear 0x0400 become 0x0044.
  woFlags = static_cast<uint16_t>((woFlags & ~clear) | set);
  QueryInfo(INFO_FLAGS_CHANGED, nullptr);
}

void UI_WINDOW_OBJECT::ChangeStatus(uint16_t set, uint16_t clear) {
  woStatus = static_cast<uint16_t>((woStatus & ~clear) | set);
  QueryInfo(INFO_STATUS_CHANGED, nullptr);
}

void UI_WINDOW_OBJECT::PostValue(EVENT_TYPE value) {
  if (EventManager* em = Events()) em->Put(UI_EVENT(value, 0, 0, this));
}

void UI_WINDOW_OBJECT::SetUserTable(const UI_USER_FUNCTION_ROW* table) { gUserTable = table; }
const UI_USER_FUNCTION_ROW* UI_WINDOW_OBJECT::UserTable() { return gUserTable; }

USER_FUNCTION UI_WINDOW_OBJECT::FindUserFunction(const std::string& name) {
  if (name.empty()) return nullptr;
  // A row with the right name but no function is passed over, so a later row of the same name can
  // still supply one. FindCompareFunction treats its column the same way.
  for (const UI_USER_FUNCTION_ROW* row = gUserTable; row && row->name; ++row)
    if (strcasecmp(row->name, name.c_str()) == 0 && row->function) return row->function;
  return nullptr;
}

COMPARE_FUNCTION UI_WINDOW_OBJECT::FindCompareFunction(const std::string& name) {
  if (name.empty()) return nullptr;
  for (const UI_USER_FUNCTION_ROW* row = gUserTable; row && row->name; ++row)
    if (strcasecmp(row->name, name.c_str()) == 0 && row->compare) return row->compare;
  return nullptr;
}
