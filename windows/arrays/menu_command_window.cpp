#include "windows/arrays/menu_command_window.h"

// Not built yet: the window loads and every item is the base window's.
MenuCommandWindow::MenuCommandWindow(const char* screenName, int32_t objectNumber, const char* title,
                                     int32_t secondValue)
    : UIW_WINDOW(screenName), objectNumber(objectNumber), secondValue(secondValue) {
  woAdvancedFlags |= WOAF_TEMPORARY;
  if (title != nullptr) SetText(title);
}
MenuCommandWindow::~MenuCommandWindow() = default;
EVENT_TYPE MenuCommandWindow::Event(const UI_EVENT& event) { return UIW_WINDOW::Event(event); }
EVENT_TYPE MenuCommandOf(EVENT_TYPE /*itemValue*/) { return 0; }
void UpdateLogicalDriveMenu(MenuCommandWindow* /*menu*/, int /*mode*/, LogicalDriveButton* /*icon*/) {}
void PlaceBelowWindow(UI_WINDOW_OBJECT* /*window*/, UI_WINDOW_OBJECT* /*anchor*/) {}
