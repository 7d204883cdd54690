// The small command menu window the main window opens for an array ("RAID_MENU_ARRAY"): the
// item chosen becomes a main-window command {code, object number, second value, window}.
#pragma once

#include <cstdint>

#include "platform/kit/window.h"

class LogicalDriveButton;

class MenuCommandWindow : public UIW_WINDOW {
public:
  // Loads `screenName`, makes the window temporary (KE_CLOSE_TEMPORARY closes it), keeps the
  // two numbers and titles it `title`.
  MenuCommandWindow(const char* screenName, int32_t objectNumber, const char* title, int32_t secondValue);
  ~MenuCommandWindow() override;

  EVENT_TYPE Event(const UI_EVENT& event) override;

  int32_t objectNumber;
  int32_t secondValue;
};

// The command a menu item's value stands for, or 0 when the item is the base window's.
EVENT_TYPE MenuCommandOf(EVENT_TYPE itemValue);

// Menu modes of UpdateLogicalDriveMenu.
constexpr int MENU_EXISTING_ARRAY = 0;
constexpr int MENU_BEYOND_FREE_SLOT = 1;
constexpr int MENU_FIRST_FREE_SLOT = 2;

// Marks the items of `menu` the mode does not allow not selectable; with `icon` (mode 0), a
// running initialize or check turns its item into the abort item.
void UpdateLogicalDriveMenu(MenuCommandWindow* menu, int mode, LogicalDriveButton* icon);

// Moves `window` (its size kept) so that it stands 20 pixels right of and 50 pixels below
// `anchor`'s place in the anchor's parent.
void PlaceBelowWindow(UI_WINDOW_OBJECT* window, UI_WINDOW_OBJECT* anchor);
