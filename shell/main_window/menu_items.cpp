/*
 * Finds a menu item by its string id and switches it between selectable and greyed.
 */
#include "shell/main_window/menu_items.h"

#include "platform/kit/controls.h"
#include "platform/win32/user.h"
#include "shell/main_window/screen_lock.h"

void EnableMenuItemByName(UI_WINDOW_OBJECT* window, const char* name, int enable) {
  UI_WINDOW_OBJECT* item = window != nullptr && name != nullptr ? window->Find(name) : nullptr;
  // When RememberWhileLocked answers true, it has taken the request over and the item is left
  // untouched here.
  if (item == nullptr || RememberWhileLocked(item, enable != 0)) return;
  if (enable) {
    item->ChangeFlags(0, WOF_NON_SELECTABLE);
    item->Redisplay();
    return;
  }
  // The native menu is addressed by position, so the item's index in its own list is needed.
  if (auto* menu = dynamic_cast<UIW_POP_UP_MENU*>(item->parent); menu != nullptr && menu->menu != nullptr)
    if (ObjectList* items = item->List(); items != nullptr && items->Index(item) >= 0)
      EnableMenuItem(menu->menu, static_cast<UINT>(items->Index(item)), MF_BYPOSITION | MF_GRAYED);
  item->ChangeFlags(WOF_NON_SELECTABLE, 0);
}
