/*
 * Turns kit menu objects into native pop-up menus, shows them and passes the user's pick back to
 * the chosen item. A pull-down bar lays its items out in a row; selecting an item that has a menu
 * calls that menu's Track, which rebuilds the native menu from the item tree, waits for a pick and
 * activates the item picked. Build makes the native menu and the id table `commands_` together, so
 * an id has a meaning only against the table of the same Build. Both kinds of item own their
 * attached menu and keep it in a record's `inner` list.
 */
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/kit/controls.h"
#include "platform/kit/display.h"
#include "platform/kit/kit_draw.h"
#include "platform/kit/object_factory.h"

// ---- UIW_POP_UP_MENU ----

UIW_POP_UP_MENU::UIW_POP_UP_MENU(int left, int top, uint16_t wn, uint16_t wo)
    : UIW_WINDOW(left, top, 1, 1, wo) {
  searchID = ID_POP_UP_MENU;
  wnFlags = wn;
}

UIW_POP_UP_MENU::~UIW_POP_UP_MENU() {
  // DestroyMenu takes the submenus with it, so one call frees the whole native tree. IsMenu guards
  // against a handle that has already been destroyed.
  if (menu && IsMenu(menu)) DestroyMenu(menu);
}

namespace {

// Appends the menu's items to `native`; command ids count every item of the tree from 1, and
// `commands` maps an id back to its item.
void AppendItems(UIW_POP_UP_MENU* menu, HMENU native, std::vector<UIW_POP_UP_ITEM*>& commands) {
  for (ListElement* e = menu->children.First(); e; e = e->Next()) {
    auto* item = dynamic_cast<UIW_POP_UP_ITEM*>(static_cast<UI_WINDOW_OBJECT*>(e));
    if (!item) continue;
    if (item->mniFlags & MNIF_SEPARATOR) {
      AppendMenuA(native, MF_SEPARATOR, 0, nullptr);
      continue;
    }
    UINT flags = MF_STRING | (item->IsSelectable() ? 0u : MF_GRAYED) |
                 ((item->mniFlags & MNIF_CHECKED) || (item->woStatus & WOS_SELECTED) ? MF_CHECKED : 0u);
    // An item with a submenu gets no command id, since picking it just opens the submenu. Sharing
    // `commands` through the recursion keeps ids unique: Open, Edit (Copy, Paste), Exit gives Open
    // 1, Copy 2, Paste 3, Exit 4.
    if (item->menu) {
      HMENU sub = CreatePopupMenu();
      AppendItems(item->menu, sub, commands);
      AppendMenuA(native, flags | MF_POPUP, reinterpret_cast<UINT_PTR>(sub), item->text.c_str());
    } else {
      // The item is pushed before size() is read, so the first id is 1; 0 has to stay free because
      // TrackPopupMenu returns it when nothing is picked.
      commands.push_back(item);
      AppendMenuA(native, flags, commands.size(), item->text.c_str());
    }
  }
}

}  // namespace

HMENU UIW_POP_UP_MENU::Build() {
  if (menu && IsMenu(menu)) DestroyMenu(menu);
  menu = CreatePopupMenu();
  commands_.clear();
  AppendItems(this, menu, commands_);
  return menu;
}

void* UIW_POP_UP_MENU::QueryInfo(INFO_REQUEST request, void* data) {
  if (request == INFO_NATIVE_MENU) return menu;
  if (request == INFO_CLEAR_LIST) {
    // The items are deleted but the native menu keeps its old entries until the next Build.
    children.Destroy();
    return nullptr;
  }
  return UIW_WINDOW::QueryInfo(request, data);
}

// Shows the menu with its upper left corner at screen point (x, y) and returns the activated item,
// or null when the menu is dismissed. Building anew each time lets the greyed and checked marks
// follow the items' present state.
UI_WINDOW_OBJECT* UIW_POP_UP_MENU::Track(HWND owner, int x, int y) {
  HMENU native = Build();
  UINT command = static_cast<UINT>(TrackPopupMenu(native, TPM_RETURNCMD | TPM_LEFTALIGN, x, y, 0, owner, nullptr));
  if (command == 0 || command > commands_.size()) return nullptr;
  // Ids start at 1 and the table at 0: command 3 is commands_[2].
  UIW_POP_UP_ITEM* chosen = commands_[command - 1];
  chosen->Activate(KE_SELECT);
  return chosen;
}

// ---- UIW_POP_UP_ITEM ----

UIW_POP_UP_ITEM::UIW_POP_UP_ITEM(const char* t, uint16_t mni, uint16_t bt, uint16_t wo, USER_FUNCTION user,
                                 EVENT_TYPE v)
    : UIW_BUTTON(0, 0, static_cast<int>(t ? std::strlen(t) : 1), t, bt, wo, user, v), mniFlags(mni) {
  searchID = ID_POP_UP_ITEM;
}

UIW_POP_UP_ITEM::~UIW_POP_UP_ITEM() { delete menu; }

void UIW_POP_UP_ITEM::Load(const UI_OBJECT_RECORD& record) {
  UIW_BUTTON::Load(record);
  mniFlags = record.subFlags;
  // An inner record without children leaves `menu` as it was, so a new item stays a plain command
  // instead of opening an empty submenu.
  if (!record.inner.empty() && !record.inner.front().children.empty()) {
    bool error = false;
    delete menu;
    menu = dynamic_cast<UIW_POP_UP_MENU*>(kitfactory::CreateObject(record.inner.front(), error));
    if (menu) menu->parent = this;
  }
}

void UIW_POP_UP_ITEM::Store(UI_OBJECT_RECORD& record) const {
  UIW_BUTTON::Store(record);
  record.subFlags = mniFlags;
  // Cleared first so that a record used before does not keep an earlier menu.
  record.inner.clear();
  if (menu) {
    UI_OBJECT_RECORD inner;
    menu->Store(inner);
    record.inner.push_back(inner);
  }
}

// ---- UIW_PULL_DOWN_MENU ----

UIW_PULL_DOWN_MENU::UIW_PULL_DOWN_MENU(int indent, uint16_t wo) : UIW_WINDOW(0, 0, 1, 1, wo), indentation(indent) {
  searchID = ID_PULL_DOWN_MENU;
}

void UIW_PULL_DOWN_MENU::UpdateRegion() {
  // The whole width of the window's client area, one row high, above everything else.
  RECT client{0, 0, 400, 20};
  if (parent && parent->hwnd) GetClientRect(parent->hwnd, &client);
  WindowsDisplay* d = Display();
  int row = d ? d->metrics().cellHeight : 22;
  // Right and bottom are inclusive: a client 400 wide and a row of 22 give 0..399 by 0..21.
  trueRegion = UI_REGION{0, 0, client.right - 1, row - 1};
}

void UIW_PULL_DOWN_MENU::CreateNative(HWND parentWindow) {
  if (hwnd) return;
  UpdateRegion();
  hwnd = nullptr;
  UIW_WINDOW::CreateNative(parentWindow);
  if (hwnd) MoveWindow(hwnd, trueRegion.left, trueRegion.top, trueRegion.Width(), trueRegion.Height(), FALSE);
}

EVENT_TYPE UIW_PULL_DOWN_MENU::DrawItem(const UI_EVENT& event, EVENT_TYPE) {
  auto* c = static_cast<UI_DRAW_CONTEXT*>(event.data);
  if (!c) return S_ERROR;
  kitdraw::Fill(c->dc, c->client, kitdraw::kFace);
  kitdraw::Line(c->dc, 0, c->client.bottom - 1, c->client.right, c->client.bottom - 1, kitdraw::kShadow);
  return 1;
}

// ---- UIW_PULL_DOWN_ITEM ----

UIW_PULL_DOWN_ITEM::UIW_PULL_DOWN_ITEM(const char* t, uint16_t, USER_FUNCTION user, EVENT_TYPE v)
    : UIW_BUTTON(0, 0, static_cast<int>(t ? std::strlen(t) : 1), t, BTF_NO_3D, 0, user, v) {
  searchID = ID_PULL_DOWN_ITEM;
}

UIW_PULL_DOWN_ITEM::~UIW_PULL_DOWN_ITEM() { delete menu; }

void UIW_PULL_DOWN_ITEM::Load(const UI_OBJECT_RECORD& record) {
  UIW_BUTTON::Load(record);
  if (!record.inner.empty()) {
    bool error = false;
    delete menu;
    menu = dynamic_cast<UIW_POP_UP_MENU*>(kitfactory::CreateObject(record.inner.front(), error));
    if (menu) menu->parent = this;
  }
}

void UIW_PULL_DOWN_ITEM::Store(UI_OBJECT_RECORD& record) const {
  UIW_BUTTON::Store(record);
  record.inner.clear();
  if (menu) {
    UI_OBJECT_RECORD inner;
    menu->Store(inner);
    record.inner.push_back(inner);
  }
}

// The place depends on the texts of the items before this one, so a changed text shifts those
// after it. With 4 characters left after StripHotKey the first item is 16 + 7 * 4 = 44 wide and
// covers 4..47; the next starts at 48.
void UIW_PULL_DOWN_ITEM::UpdateRegion() {
  // Items follow one another along the bar, as wide as their text.
  int x = 4;
  if (auto* bar = dynamic_cast<UIW_WINDOW*>(parent)) {
    for (ListElement* e = bar->children.First(); e && e != this; e = e->Next()) {
      auto* o = static_cast<UI_WINDOW_OBJECT*>(e);
      x += 16 + 7 * static_cast<int>(kitdraw::StripHotKey(o->Text()).size());
    }
  }
  WindowsDisplay* d = Display();
  int row = d ? d->metrics().cellHeight : 22;
  int width = 16 + 7 * static_cast<int>(kitdraw::StripHotKey(text).size());
  trueRegion = UI_REGION{x, 1, x + width - 1, row - 3};
}

EVENT_TYPE UIW_PULL_DOWN_ITEM::Activate(EVENT_TYPE ccode) {
  if (menu && hwnd && ccode == KE_SELECT) {
    RECT r;
    GetWindowRect(hwnd, &r);
    // The base class's Activate is called directly, passing over UIW_BUTTON's, and runs before the
    // menu opens. The menu then hangs from the item's lower left corner; `ccode` is returned
    // whether or not something is picked.
    UI_WINDOW_OBJECT::Activate(ccode);
    menu->Track(hwnd, r.left, r.bottom);
    return ccode;
  }
  return UIW_BUTTON::Activate(ccode);
}

EVENT_TYPE UIW_PULL_DOWN_ITEM::DrawItem(const UI_EVENT& event, EVENT_TYPE) {
  auto* c = static_cast<UI_DRAW_CONTEXT*>(event.data);
  if (!c) return S_ERROR;
  kitdraw::Fill(c->dc, c->client, pressed ? kitdraw::kSelection : kitdraw::kFace);
  kitdraw::Text(c->dc, c->client, text, pressed ? kitdraw::kLight : (IsSelectable() ? kitdraw::kDark : kitdraw::kGreyText),
                DT_CENTER);
  return 1;
}
