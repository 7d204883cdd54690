/*
 * Turns a choice in a small popup menu into a main-window command, and prepares such a menu for
 * use. The window maps each incoming event type to a command; a mapped one is queued behind a
 * request to close temporary windows, and the rest goes to the base window. Two free functions
 * work on a menu from outside: one blocks or relabels items by the menu mode and the drive icon's
 * state, the other moves a window next to an anchor.
 */
#include "windows/arrays/menu_command_window.h"

#include <algorithm>

#include "platform/kit/event_manager.h"
#include "platform/win32/user.h"
#include "shell/event_codes.h"
#include "shell/graphics/logical_drive_button.h"

namespace {

constexpr int kPlaceRight = 20;
constexpr int kPlaceBelow = 50;

void MarkNotSelectable(UI_WINDOW_OBJECT* menu, const char* name) {
  if (UI_WINDOW_OBJECT* item = menu->Find(name)) item->ChangeFlags(WOF_NON_SELECTABLE, 0);
}

// Text and value change together: the text alone would leave the item posting its old command. The
// new values used here are abort codes, which MenuCommandOf passes through unchanged.
void TurnInto(UI_WINDOW_OBJECT* menu, const char* name, const char* text, EVENT_TYPE value) {
  UI_WINDOW_OBJECT* item = menu->Find(name);
  if (item == nullptr) return;
  item->SetText(text);
  int32_t written = value;
  item->QueryInfo(INFO_WRITE_VALUE, &written);
  item->Redisplay();
}

}  // namespace

MenuCommandWindow::MenuCommandWindow(const char* screenName, int32_t objectNumber, const char* title,
                                     int32_t secondValue)
    : UIW_WINDOW(screenName), objectNumber(objectNumber), secondValue(secondValue) {
  woAdvancedFlags |= WOAF_TEMPORARY;
  if (title != nullptr) SetText(title);
}

MenuCommandWindow::~MenuCommandWindow() = default;

// Zero means "not a command", and Event relies on it to hand the event to the base window. The
// first group is translated, the second already carries the command's own code; a new menu item
// needs a case here or its choice is not posted as a command.
EVENT_TYPE MenuCommandOf(EVENT_TYPE itemValue) {
  switch (itemValue) {
    case 12001: return EV_CREATE_LD;
    case 12002: return EV_DELETE_LD;
    case EV_LD_PROPERTIES_ITEM: return EV_LD_PROPERTIES;
    case EV_ARRAY_MENU_CREATE: return EV_CREATE_ARRAY;
    case EV_ARRAY_MENU_DELETE: return EV_DELETE_ARRAY;
    case EV_ARRAY_MENU_PROPERTY: return EV_ARRAY_PROPERTIES;
    case EV_LD_INITIALIZE:
    case EV_LD_CHECK_CONSISTENCY:
    case EV_LD_CHANGE_POLICY:
    case EV_LD_ABORT_INITIALIZE:
    case EV_LD_ABORT_CHECK:
    case EV_CHANNEL_DEACTIVATE:
    case EV_CHANNEL_ACTIVATE:
    case EV_TERMINATE_NARROW:
    case EV_TERMINATE_WIDE:
    case EV_TERMINATE_DISABLE:
    case EV_CHANNEL_INFO:
    case EV_REBUILD:
    case EV_REBUILD_PROGRESS:
    case EV_ABORT_REBUILD:
    case EV_FORMAT:
    case 21040:
    case EV_MAKE_ONLINE:
    case EV_MAKE_HOTSPARE:
    case EV_FAIL_DRIVE:
    case EV_SPIN_DOWN:
    case EV_SPIN_UP:
    case EV_REWIND:
    case EV_EJECT:
    case EV_ERASE:
    case EV_DIAGNOSTICS:
    case EV_SELECT_FIRMWARE_FILE_2:
    case EV_DEVICE_PROPERTY:
      return itemValue;
    default:
      return 0;
  }
}

EVENT_TYPE MenuCommandWindow::Event(const UI_EVENT& event) {
  const EVENT_TYPE command = MenuCommandOf(event.type);
  if (command == 0) return UIW_WINDOW::Event(event);
  // Closed first: the window the command opens must not find the menu still in front.
  if (EventManager* events = EventManager::Current()) {
    events->Put(UI_EVENT(KE_CLOSE_TEMPORARY), Q_END);
    events->Put(UI_EVENT(command, objectNumber, secondValue, this), Q_END);
  }
  return event.type;
}

void UpdateLogicalDriveMenu(MenuCommandWindow* menu, int mode, LogicalDriveButton* icon) {
  if (menu == nullptr) return;
  switch (mode) {
    case MENU_EXISTING_ARRAY:
    case MENU_BEYOND_FREE_SLOT:
      MarkNotSelectable(menu, "CREATE");
      MarkNotSelectable(menu, "DELETE");
      break;
    case MENU_FIRST_FREE_SLOT:
      for (const char* name : {"DELETE", "PROPERTY_ID", "INITIALIZE", "CHECK_PARITY", "CHANGE_POLICY"})
        MarkNotSelectable(menu, name);
      break;
    default:
      break;
  }
  if (icon == nullptr || mode != MENU_EXISTING_ARRAY) return;
  // Only the value 1 counts as a running initialize, while any nonzero check word counts as a
  // running check. Initialize is tested first: with words 1 and 5 the INITIALIZE item becomes the
  // abort item and CHECK_PARITY is merely blocked.
  const bool initializing = icon->initializeWord == 1;
  const bool checking = icon->checkWord != 0;
  if (initializing) {
    TurnInto(menu, "INITIALIZE", "&Abort Initialize", EV_LD_ABORT_INITIALIZE);
    MarkNotSelectable(menu, "CHECK_PARITY");
  } else if (checking) {
    TurnInto(menu, "CHECK_PARITY", "&Abort Check Consistency", EV_LD_ABORT_CHECK);
    MarkNotSelectable(menu, "INITIALIZE");
  }
  if (initializing || checking) {
    MarkNotSelectable(menu, "DELETE");
    MarkNotSelectable(menu, "CHANGE_POLICY");
  }
}

void PlaceBelowWindow(UI_WINDOW_OBJECT* window, UI_WINDOW_OBJECT* anchor) {
  if (window == nullptr || anchor == nullptr) return;
  // The size is read from the region just below, so a window not yet placed in pixels has its
  // region worked out first.
  if (!window->pixelPlaced) window->UpdateRegion();
  const int width = window->trueRegion.Width();
  const int height = window->trueRegion.Height();
  // The anchor's place on the screen: its parent's origin plus its offset in the parent.
  int x = anchor->trueRegion.left;
  int y = anchor->trueRegion.top;
  if (anchor->hwnd != nullptr) {
    RECT r{};
    GetWindowRect(anchor->hwnd, &r);
    x = r.left;
    y = r.top;
  } else if (anchor->parent != nullptr) {
    UI_WINDOW_OBJECT* parent = anchor->parent;
    if (parent->hwnd != nullptr) {
      POINT origin{0, 0};
      ClientToScreen(parent->hwnd, &origin);
      x += origin.x;
      y += origin.y;
    } else {
      x += parent->trueRegion.left;
      y += parent->trueRegion.top;
    }
  }
  // Right and bottom are inclusive, hence the -1: a 150 by 80 window with its anchor at 100,200
  // gets 120,250 to 269,329.
  UI_REGION placed{x + kPlaceRight, y + kPlaceBelow, x + kPlaceRight + width - 1, y + kPlaceBelow + height - 1};
  window->trueRegion = placed;
  window->relative = placed;
  window->pixelPlaced = true;
  if (window->hwnd != nullptr) MoveWindow(window->hwnd, placed.left, placed.top, width, height, TRUE);
}
