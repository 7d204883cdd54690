// Enabling and greying one item of a window's menus by its string id.
#pragma once

class UI_WINDOW_OBJECT;

// The item `name` anywhere in `window` (nothing happens when there is none). enable 1: the
// not-selectable flag is cleared and the item redrawn; 0: the item is greyed in its native
// menu when that menu is built, and the flag is set (menus are built from the flags at each
// opening, so the flag is what keeps it grey).
void EnableMenuItemByName(UI_WINDOW_OBJECT* window, const char* name, int enable);
