#include "windows/logical_drives/logical_drive_creation_window.h"

LogicalDriveCreationWindow::LogicalDriveCreationWindow(const char* screenName, AdapterWindow* panel,
                                                       LogicalDriveParams params, int mode)
    : UIW_WINDOW(screenName), panel_(panel), params_(params), mode_(mode) {}
LogicalDriveCreationWindow::~LogicalDriveCreationWindow() = default;
EVENT_TYPE LogicalDriveCreationWindow::Event(const UI_EVENT& event) { return UIW_WINDOW::Event(event); }
EVENT_TYPE LogicalDriveCreationWindow::DrawItem(const UI_EVENT& event, EVENT_TYPE ccode) {
  return UIW_WINDOW::DrawItem(event, ccode);
}
void LogicalDriveCreationWindow::ReadFields() {}
void LogicalDriveCreationWindow::DisableFields() {}
void LogicalDriveCreationWindow::EnableFields() {}

void ShowLogicalDriveDeletion(AdapterWindow*, int) {}
int DeleteLastLogicalDrive(AdapterWindow*) { return 1; }
