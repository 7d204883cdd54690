#include "shell/graphics/logical_drive_select_window.h"

LogicalDriveSelectWindow::LogicalDriveSelectWindow(const char* screenName, const char*, int op, AdapterWindow* panel)
    : UIW_WINDOW(screenName), owner(panel), operation(op) {}

EVENT_TYPE LogicalDriveSelectWindow::Event(const UI_EVENT& event) { return UIW_WINDOW::Event(event); }
