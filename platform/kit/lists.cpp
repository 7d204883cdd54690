/*
 * Implements the kit's item containers: a scrolling list whose rows are child windows, a combo
 * box, and a framed group. The list keeps topIndex as its scroll position; keys, wheel and
 * list-box messages change it through ScrollTo, which clamps it and has Layout move the rows and
 * refresh the scroll bar's range. The combo box embeds such a list purely as a store of items and
 * shows them in a popup menu, so its current item is the one marked in that list. The group
 * stretches its frame to enclose its children.
 */
#include <algorithm>

#include "platform/kit/controls.h"
#include "platform/kit/display.h"
#include "platform/kit/kit_draw.h"
#include "platform/kit/object_factory.h"

namespace {

// A scroll bar sits among the children like a row, so counts, indexes and row positions must pass
// over it with this test.
bool IsItem(const UI_WINDOW_OBJECT* o) { return o->searchID != ID_SCROLL_BAR; }

}  // namespace

// ---- UIW_VT_LIST ----

UIW_VT_LIST::UIW_VT_LIST(int left, int top, int width, int height, COMPARE_FUNCTION compare,
                         uint16_t wn, uint16_t wo, uint16_t advanced)
    : UIW_WINDOW(left, top, width, height, wo, advanced) {
  searchID = ID_VT_LIST;
  wnFlags = wn;
  children.SetCompareFunction(compare);
}

size_t UIW_VT_LIST::ItemCount() const {
  size_t n = 0;
  for (ListElement* e = children.First(); e; e = e->Next())
    if (IsItem(static_cast<UI_WINDOW_OBJECT*>(e))) ++n;
  return n;
}

UI_WINDOW_OBJECT* UIW_VT_LIST::Item(size_t index) const {
  for (ListElement* e = children.First(); e; e = e->Next()) {
    auto* o = static_cast<UI_WINDOW_OBJECT*>(e);
    // The order of the test matters: index counts down only on real items, so a scroll bar among
    // the children does not shift the numbering.
    if (IsItem(o) && index-- == 0) return o;
  }
  return nullptr;
}

int UIW_VT_LIST::ItemIndex(const UI_WINDOW_OBJECT* item) const {
  int i = 0;
  for (ListElement* e = children.First(); e; e = e->Next()) {
    auto* o = static_cast<UI_WINDOW_OBJECT*>(e);
    if (!IsItem(o)) continue;
    if (o == item) return i;
    ++i;
  }
  return -1;
}

bool UIW_VT_LIST::ItemMouse(UI_WINDOW_OBJECT*, const UI_EVENT&) { return false; }

bool UIW_VT_LIST::ScrollBarShown() const {
  // IsWindowVisible also looks at the parent windows, so this is false while the list itself is
  // hidden.
  return scrollBar && scrollBar->hwnd && IsWindowVisible(scrollBar->hwnd);
}

UI_WINDOW_OBJECT* UIW_VT_LIST::CurrentItem() const {
  for (ListElement* e = children.First(); e; e = e->Next()) {
    auto* o = static_cast<UI_WINDOW_OBJECT*>(e);
    if (IsItem(o) && (o->woStatus & WOS_CURRENT)) return o;
  }
  return nullptr;
}

// Makes item the only current one and scrolls it into view. In a single-selection list the
// selected mark moves along with it; in a multiple-selection list the other items keep theirs and
// each call flips the mark of this item. Null clears the current item and scrolls nothing, because
// ItemIndex then gives -1.
void UIW_VT_LIST::SetCurrentItem(UI_WINDOW_OBJECT* item) {
  bool multiple = (wnFlags & WNF_SELECT_MULTIPLE) != 0;
  for (ListElement* e = children.First(); e; e = e->Next()) {
    auto* o = static_cast<UI_WINDOW_OBJECT*>(e);
    if (!IsItem(o)) continue;
    uint16_t before = o->woStatus;
    if (o == item) o->woStatus |= multiple ? WOS_CURRENT : (WOS_CURRENT | WOS_SELECTED);
    else o->woStatus &= static_cast<uint16_t>(~(multiple ? WOS_CURRENT : (WOS_CURRENT | WOS_SELECTED)));
    // Repainting only the rows whose status changed spares the rest of the list a redraw on each
    // key press.
    if (o->woStatus != before) o->Redisplay();
  }
  if (multiple && item) item->woStatus ^= WOS_SELECTED;
  int index = ItemIndex(item);
  if (index >= 0 && (index < topIndex || index >= topIndex + VisibleRows())) ScrollTo(index);
}

// All rows share one height: the cell height less 4, or 18 without a display, raised to fit the
// tallest button picture plus a pixel above and below. With a base of 18, a picture 24 high makes
// every row 26. The floor of 8 also keeps VisibleRows from dividing by zero.
int UIW_VT_LIST::RowHeight() const {
  WindowsDisplay* d = Display();
  int h = d ? d->metrics().cellHeight - 4 : 18;
  for (ListElement* e = children.First(); e; e = e->Next()) {
    auto* b = dynamic_cast<UIW_BUTTON*>(static_cast<UI_WINDOW_OBJECT*>(e));
    if (b && b->image.height + 2 > h) h = b->image.height + 2;
  }
  return std::max(h, 8);
}

int UIW_VT_LIST::VisibleRows() const {
  // The 2 pixels are the bevel's top and bottom lines. A list 100 high with rows of 18 shows 98 /
  // 18 = 5 whole rows; a very low list still counts as one, so that paging moves.
  int height = trueRegion.Height() - 2;
  return std::max(1, height / RowHeight());
}

void UIW_VT_LIST::ScrollTo(int top) {
  int count = static_cast<int>(ItemCount());
  // The last page stays full: with 10 items and 4 visible rows the highest top is 6, and a list
  // that fits stays at 0. Negative requests end at 0 as well.
  top = std::min(top, std::max(0, count - VisibleRows()));
  topIndex = std::max(0, top);
  Layout();
}

// Places the bar and the rows from topIndex, so it has to run after a change to the items, the
// size or the scroll position. Without a native window it does nothing; CreateNative calls it
// again once the windows exist.
void UIW_VT_LIST::Layout() {
  if (!hwnd) return;
  RECT client;
  GetClientRect(hwnd, &client);
  int barWidth = 0;
  if (scrollBar) {
    barWidth = GetSystemMetrics(SM_CXVSCROLL);
    // Regions include their right and bottom pixels while the client rectangle excludes them,
    // hence the -1.
    scrollBar->trueRegion = UI_REGION{client.right - barWidth, 0, client.right - 1, client.bottom - 1};
    scrollBar->info.minimum = 0;
    // The bar's maximum is the highest top row that ScrollTo accepts, not the item count.
    scrollBar->info.maximum = std::max(0, static_cast<int>(ItemCount()) - VisibleRows());
    scrollBar->info.showing = VisibleRows();
    scrollBar->info.current = topIndex;
    if (scrollBar->hwnd) MoveWindow(scrollBar->hwnd, client.right - barWidth, 0, barWidth, client.bottom, TRUE);
  }
  int row = RowHeight();
  int i = 0;
  for (ListElement* e = children.First(); e; e = e->Next()) {
    auto* o = static_cast<UI_WINDOW_OBJECT*>(e);
    if (!IsItem(o)) continue;
    // Rows above the top get negative positions and are clipped by the list's window. With rows of
    // 20 and topIndex 2, item 0 lies at -39 and item 2 at 1, just under the bevel.
    int y = 1 + (i - topIndex) * row;
    o->trueRegion = UI_REGION{1, y, client.right - barWidth - 2, y + row - 1};
    if (o->hwnd) MoveWindow(o->hwnd, 1, y, client.right - barWidth - 2, row, TRUE);
    ++i;
  }
  InvalidateRect(hwnd, nullptr, TRUE);
}

void UIW_VT_LIST::CreateNative(HWND parentWindow) {
  if (hwnd) return;
  // Looked up afresh on each creation, as the children may have changed since; if there are
  // several bars, the last one counts. Layout must wait until the base class has created the
  // windows it moves.
  scrollBar = nullptr;
  for (ListElement* e = children.First(); e; e = e->Next())
    if (auto* bar = dynamic_cast<UIW_SCROLL_BAR*>(static_cast<UI_WINDOW_OBJECT*>(e))) scrollBar = bar;
  UIW_WINDOW::CreateNative(parentWindow);
  Layout();
}

// WS_CLIPCHILDREN keeps the list's background fill from painting over its rows.
DWORD UIW_VT_LIST::NativeStyle() const { return WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN; }

void* UIW_VT_LIST::QueryInfo(INFO_REQUEST request, void* data) {
  switch (request) {
    case INFO_CLEAR_LIST:
      // Cleared before the deletions, so that it cannot be left pointing at an item that is gone.
      current = nullptr;
      scrollBar = nullptr;
      for (ListElement* e = children.First(); e;) {
        // The successor is read first because the element may be deleted before the loop moves on.
        ListElement* next = e->Next();
        auto* o = static_cast<UI_WINDOW_OBJECT*>(e);
        if (IsItem(o)) {
          Subtract(o);
          delete o;
        } else {
          scrollBar = dynamic_cast<UIW_SCROLL_BAR*>(o);
        }
        e = next;
      }
      topIndex = 0;
      Layout();
      return nullptr;
    case INFO_CURRENT: return CurrentItem();
    default: return UIW_WINDOW::QueryInfo(request, data);
  }
}

EVENT_TYPE UIW_VT_LIST::Event(const UI_EVENT& event) {
  if (event.type == KE_REDISPLAY) {
    Layout();
    if (hwnd) RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
    return KE_REDISPLAY;
  }
  // Close events stop here with S_UNKNOWN and do not reach the window base class.
  if (event.type == KE_CLOSE || event.type == KE_CLOSE_TEMPORARY) return S_UNKNOWN;
  return UIW_WINDOW::Event(event);
}

LRESULT UIW_VT_LIST::NativeMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case LB_GETTOPINDEX: return topIndex;
    case LB_SETTOPINDEX: ScrollTo(static_cast<int>(wParam)); return 0;
    case LB_GETCOUNT: return static_cast<LRESULT>(ItemCount());
    // Without a current item this gives -1, which is the value of LB_ERR that list-box callers
    // expect.
    case LB_GETCURSEL: return ItemIndex(CurrentItem());
    case LB_GETITEMHEIGHT: return RowHeight();
    case WM_MOUSEWHEEL:  // from a row, or the list itself
      // One wheel notch is WHEEL_DELTA, 120, and moves one row: +120 goes up one, -240 down two.
      // The division drops smaller turns, and ScrollTo clamps the result.
      ScrollTo(topIndex - GET_WHEEL_DELTA_WPARAM(wParam) / WHEEL_DELTA);
      if (scrollBar) scrollBar->Redisplay();
      return 0;
    case WM_KEYDOWN: {
      int index = ItemIndex(CurrentItem());
      int count = static_cast<int>(ItemCount());
      if (wParam == VK_UP || wParam == VK_DOWN || wParam == VK_PRIOR || wParam == VK_NEXT) {
        int step = (wParam == VK_PRIOR || wParam == VK_NEXT) ? VisibleRows() : 1;
        int next = (wParam == VK_UP || wParam == VK_PRIOR) ? index - step : index + step;
        // With no current item index is -1, so Down picks row 0 and Up, at -2, is clamped to row 0
        // too. In an empty list next is 0, Item returns null and nothing changes.
        next = std::clamp(next, 0, std::max(0, count - 1));
        if (UI_WINDOW_OBJECT* item = Item(static_cast<size_t>(next))) SetCurrentItem(item);
        return 0;
      }
      if (wParam == VK_RETURN) {
        // Moving with the arrows only marks a row; Enter is the key that activates it.
        if (UI_WINDOW_OBJECT* item = CurrentItem()) item->Activate(KE_SELECT);
        return 0;
      }
      return UIW_WINDOW::NativeMessage(message, wParam, lParam);
    }
    default: return UIW_WINDOW::NativeMessage(message, wParam, lParam);
  }
}

EVENT_TYPE UIW_VT_LIST::DrawItem(const UI_EVENT& event, EVENT_TYPE) {
  auto* c = static_cast<UI_DRAW_CONTEXT*>(event.data);
  if (!c) return S_ERROR;
  kitdraw::Fill(c->dc, c->client, WindowsDisplay::Colour(Palette().background));
  kitdraw::Bevel(c->dc, c->client, false);
  return 1;
}

// ---- UIW_COMBO_BOX ----

UIW_COMBO_BOX::UIW_COMBO_BOX(int left, int top, int width, int height, COMPARE_FUNCTION compare,
                             uint16_t wn, uint16_t wo)
    : UI_WINDOW_OBJECT(left, top, width, height, wo), list(0, 0, width, height, compare, wn) {
  searchID = ID_COMBO_BOX;
  // Links the embedded list to the combo box, so that an item's parent chain runs through the list
  // to the box.
  list.parent = this;
}

// Runs while the embedded list is still whole, since members are destroyed only after this body.
UIW_COMBO_BOX::~UIW_COMBO_BOX() { list.children.Destroy(); }

UIW_COMBO_BOX& UIW_COMBO_BOX::Add(UI_WINDOW_OBJECT* item) {
  if (!item) return *this;
  list.children.Add(item);
  // The parent is the embedded list, not the combo box, though callers add items through the box.
  item->parent = &list;
  Redisplay();
  return *this;
}

UI_WINDOW_OBJECT* UIW_COMBO_BOX::Subtract(UI_WINDOW_OBJECT* item) {
  // An item that belongs to another list is refused with null and left as it was.
  if (!item || item->List() != &list.children) return nullptr;
  list.children.Subtract(item);
  item->parent = nullptr;
  Redisplay();
  return item;
}

const char* UIW_COMBO_BOX::Text() const {
  UI_WINDOW_OBJECT* item = list.CurrentItem();
  return item ? item->Text() : "";
}

void UIW_COMBO_BOX::UpdateRegion() {
  UI_WINDOW_OBJECT::UpdateRegion();
  // The field is one row; the list opens below it when it is dropped down.
  WindowsDisplay* d = Display();
  int row = d ? d->metrics().cellHeight : 22;
  // The region's bottom is inclusive: a top of 10 and a row of 22 give 31.
  trueRegion.bottom = trueRegion.top + row - 1;
}

void* UIW_COMBO_BOX::QueryInfo(INFO_REQUEST request, void* data) {
  switch (request) {
    case INFO_CLEAR_LIST:
      list.children.Destroy();
      Redisplay();
      return nullptr;
    // Callers asking for the children get the items themselves and need not know about the
    // embedded list.
    case INFO_CHILD_LIST: return &list.children;
    case INFO_CURRENT: return list.CurrentItem();
    case INFO_FIND_BY_NAME:
      if (UI_WINDOW_OBJECT* self = UI_WINDOW_OBJECT::Find(static_cast<const char*>(data))) return self;
      return data ? list.Find(static_cast<const char*>(data)) : nullptr;
    default: return UI_WINDOW_OBJECT::QueryInfo(request, data);
  }
}

void UIW_COMBO_BOX::Load(const UI_OBJECT_RECORD& record) {
  UI_WINDOW_OBJECT::Load(record);
  if (const UI_OBJECT_RECORD* inner = record.inner.empty() ? nullptr : &record.inner.front()) {
    // The qualified call loads only the list's own basic fields. Its children are created below
    // and added through the combo box, after the compare function is in place.
    list.UI_WINDOW_OBJECT::Load(*inner);
    list.wnFlags = inner->windowFlags;
    list.children.SetCompareFunction(FindCompareFunction(inner->compareFunction));
    for (const UI_OBJECT_RECORD& child : inner->children) {
      bool error = false;
      UI_WINDOW_OBJECT* o = kitfactory::CreateObject(child, error);
      // The first child that cannot be created ends the loading; the items added before it stay.
      if (!o) break;
      Add(o);
    }
  }
}

void UIW_COMBO_BOX::Store(UI_OBJECT_RECORD& record) const {
  UI_WINDOW_OBJECT::Store(record);
  UI_OBJECT_RECORD inner;
  list.Store(inner);
  // The embedded list is written as one inner record, replacing what was there; Load reads it back
  // from the front of the same field.
  inner.classId = ID_VT_LIST;
  record.inner = {inner};
}

void UIW_COMBO_BOX::Choose(UI_WINDOW_OBJECT* item) {
  if (!item || item->List() != &list.children) return;
  list.SetCurrentItem(item);
  Redisplay();
  // Activation comes last, so that whatever it sets off already finds the new current item.
  item->Activate(KE_SELECT);
}

void UIW_COMBO_BOX::DropDown() {
  if (!hwnd) return;
  HMENU menu = CreatePopupMenu();
  std::vector<HBITMAP> pictures;
  // Ids start at 1 because TrackPopupMenu returns 0 for a cancelled menu. They advance for a
  // skipped scroll bar too, so id - 1 stays the position among all children: if the bar comes
  // first, the first item has id 2 and is fetched with Get(1).
  UINT id = 1;
  for (ListElement* e = list.children.First(); e; e = e->Next(), ++id) {
    auto* o = static_cast<UI_WINDOW_OBJECT*>(e);
    if (o->searchID == ID_SCROLL_BAR) continue;
    UINT flags = MF_STRING | (o->IsSelectable() ? 0u : MF_GRAYED) | ((o->woStatus & WOS_CURRENT) ? MF_CHECKED : 0u);
    AppendMenuA(menu, flags, id, o->Text());
    // The item's picture stands in the check mark's place.
    if (auto* button = dynamic_cast<UIW_BUTTON*>(o); button && !button->Image().pixels.empty()) {
      if (HBITMAP picture = WindowsDisplay::CreateBitmap(button->Image())) {
        pictures.push_back(picture);
        SetMenuItemBitmaps(menu, id, MF_BYCOMMAND, picture, picture);
      }
    }
  }
  RECT r;
  GetWindowRect(hwnd, &r);
  // TPM_RETURNCMD makes the call wait for the choice and return its id instead of posting a
  // command. The menu opens at the field's lower left corner.
  UINT chosen = static_cast<UINT>(TrackPopupMenu(menu, TPM_RETURNCMD | TPM_LEFTALIGN, r.left, r.bottom, 0, hwnd, nullptr));
  DestroyMenu(menu);
  // A menu does not own its item bitmaps, so they have to live until it is destroyed and then be
  // deleted here.
  for (HBITMAP picture : pictures) DeleteObject(picture);
  if (chosen > 0) Choose(static_cast<UI_WINDOW_OBJECT*>(list.children.Get(chosen - 1)));
}

LRESULT UIW_COMBO_BOX::NativeMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_LBUTTONDOWN:
      // The base class handles the press first, because DropDown does not return until the menu
      // has closed.
      UI_WINDOW_OBJECT::NativeMessage(message, wParam, lParam);
      DropDown();
      return 0;
    case WM_KEYDOWN:
      if (wParam == VK_DOWN || wParam == VK_UP) {
        // With no current item the index is -1: Down chooses item 0, while Up gives -2 and is
        // ignored. Steps past either end are ignored too, without wrapping round.
        int index = list.ItemIndex(list.CurrentItem()) + (wParam == VK_DOWN ? 1 : -1);
        if (index >= 0 && static_cast<size_t>(index) < list.ItemCount()) Choose(list.Item(static_cast<size_t>(index)));
        return 0;
      }
      if (wParam == VK_RETURN || wParam == VK_SPACE) {
        DropDown();
        return 0;
      }
      return UI_WINDOW_OBJECT::NativeMessage(message, wParam, lParam);
    default: return UI_WINDOW_OBJECT::NativeMessage(message, wParam, lParam);
  }
}

EVENT_TYPE UIW_COMBO_BOX::DrawItem(const UI_EVENT& event, EVENT_TYPE) {
  auto* c = static_cast<UI_DRAW_CONTEXT*>(event.data);
  if (!c) return S_ERROR;
  RECT r = c->client;
  UI_PALETTE p = Palette();
  kitdraw::Fill(c->dc, r, WindowsDisplay::Colour(p.background));
  kitdraw::Bevel(c->dc, r, false);
  int arrow = r.bottom - r.top;
  RECT button{r.right - arrow, r.top + 1, r.right - 1, r.bottom - 1};
  kitdraw::Fill(c->dc, button, kitdraw::kFace);
  kitdraw::Bevel(c->dc, button, true);
  // The arrow scales with the field's height. For a field 100 by 22 the button spans 78 to 99 and
  // 1 to 21, and the points are (83, 8), (94, 8) and (88, 14).
  POINT tri[3] = {{button.left + arrow / 4, button.top + arrow / 3},
                  {button.right - arrow / 4, button.top + arrow / 3},
                  {(button.left + button.right) / 2, button.bottom - arrow / 3}};
  HBRUSH black = CreateSolidBrush(kitdraw::kDark);
  HGDIOBJ old = SelectObject(c->dc, black);
  Polygon(c->dc, tri, 3);
  // The brush has to leave the device context before it is deleted, as GDI does not delete a
  // selected object properly.
  SelectObject(c->dc, old);
  DeleteObject(black);
  RECT t{r.left + 3, r.top, button.left - 2, r.bottom};
  if (auto* item = dynamic_cast<UIW_BUTTON*>(list.CurrentItem()); item && !item->Image().pixels.empty()) {
    if (HBITMAP picture = WindowsDisplay::CreateBitmap(item->Image())) {
      kitdraw::Bitmap(c->dc, picture, t, true);
      DeleteObject(picture);
      // The picture is drawn 2 pixels in from the left, so 6 leaves a gap of 4 before the text.
      t.left += item->image.width + 6;
    }
  }
  kitdraw::Text(c->dc, t, Text(), IsSelectable() ? WindowsDisplay::Colour(p.foreground) : kitdraw::kGreyText, DT_LEFT);
  if (c->focused) kitdraw::Focus(c->dc, RECT{r.left, r.top, button.left, r.bottom});
  return 1;
}

// ---- UIW_GROUP ----

UIW_GROUP::UIW_GROUP(int left, int top, int width, int height, const char* t, uint16_t wo)
    : UIW_WINDOW(left, top, width, height, wo), text(t ? t : "") {
  searchID = ID_GROUP;
}

void UIW_GROUP::Load(const UI_OBJECT_RECORD& record) {
  UIW_WINDOW::Load(record);
  text = record.text;
}

void UIW_GROUP::Store(UI_OBJECT_RECORD& record) const {
  UIW_WINDOW::Store(record);
  record.text = text;
}

void UIW_GROUP::UpdateRegion() {
  UIW_WINDOW::UpdateRegion();
  // Pixels between the lowest child and the frame's bottom edge.
  constexpr int kMargin = 3;
  // Stays -1 without children, and the designed height is then kept.
  int lowest = -1;
  for (ListElement* e = children.First(); e; e = e->Next()) {
    auto* child = static_cast<UI_WINDOW_OBJECT*>(e);
    if (auto* button = dynamic_cast<UIW_BUTTON*>(child)) button->Image();  // its height follows its picture
    child->UpdateRegion();
    lowest = std::max(lowest, child->trueRegion.bottom);
  }
  // Child regions count from the group's top, so it is added before comparing. With a top of 50, a
  // bottom of 100 and a lowest child at 60, the bottom becomes 113. This step only ever makes the
  // group taller.
  if (lowest >= 0 && trueRegion.top + lowest + kMargin > trueRegion.bottom) trueRegion.bottom = trueRegion.top + lowest + kMargin;
}

void UIW_GROUP::SetText(const char* t) {
  text = t ? t : "";
  Redisplay();
}

EVENT_TYPE UIW_GROUP::DrawItem(const UI_EVENT& event, EVENT_TYPE) {
  auto* c = static_cast<UI_DRAW_CONTEXT*>(event.data);
  if (!c) return S_ERROR;
  UI_PALETTE p = Palette();
  RECT r = c->client;
  kitdraw::Fill(c->dc, r, WindowsDisplay::Colour(p.background));
  // The frame starts 7 pixels down so that its top line runs behind the middle of the caption.
  RECT frame{r.left, r.top + 7, r.right, r.bottom};
  kitdraw::Bevel(c->dc, frame, false);
  RECT inner = frame;
  InflateRect(&inner, -1, -1);
  // A raised bevel just inside the sunken one makes the frame look like an engraved groove.
  kitdraw::Bevel(c->dc, inner, true);
  if (!text.empty()) {
    SIZE size{0, 0};
    // Measured without the hot-key markers, as kitdraw::Text draws it, or the gap in the frame
    // would be too wide.
    std::string shown = kitdraw::StripHotKey(text);
    GetTextExtentPoint32A(c->dc, shown.c_str(), static_cast<int>(shown.size()), &size);
    // The filled box interrupts the frame line behind the caption. For text 40 wide it spans 8 to
    // 52 and the text 10 to 50, leaving 2 pixels on either side.
    RECT caption{r.left + 8, r.top, r.left + 12 + size.cx, r.top + 15};
    kitdraw::Fill(c->dc, caption, WindowsDisplay::Colour(p.background));
    caption.left += 2;
    kitdraw::Text(c->dc, caption, text, WindowsDisplay::Colour(p.foreground), DT_LEFT);
  }
  return 1;
}
