#include "windows/logical_drives/array_logical_drive_window.h"

ArrayLogicalDriveWindow::ArrayLogicalDriveWindow(const char* screenName, AdapterWindow* panel)
    : UIW_WINDOW(screenName), panel_(panel) {}
ArrayLogicalDriveWindow::~ArrayLogicalDriveWindow() = default;
EVENT_TYPE ArrayLogicalDriveWindow::Event(const UI_EVENT& event) { return UIW_WINDOW::Event(event); }
EVENT_TYPE ArrayLogicalDriveWindow::DrawItem(const UI_EVENT& event, EVENT_TYPE ccode) {
  return UIW_WINDOW::DrawItem(event, ccode);
}
void ArrayLogicalDriveWindow::ReadFields() {}
void ArrayLogicalDriveWindow::DisableInput(int) {}
void ArrayLogicalDriveWindow::PickDrive(UI_WINDOW_OBJECT*) {}

EVENT_TYPE ArrayLogicalDriveMemberCallback(UI_WINDOW_OBJECT*, UI_EVENT&, EVENT_TYPE ccode) { return ccode; }
