#include "windows/logical_drives/logical_drive_definition_window.h"

LogicalDriveDefinitionWindow::LogicalDriveDefinitionWindow(const char* screenName, AdapterWindow* panel, int drive)
    : UIW_WINDOW(screenName), logicalDrive(drive), panel_(panel) {
  woAdvancedFlags |= WOAF_NO_DESTROY;
  pickedChannel.fill(-1);
  pickedTarget.fill(-1);
}
LogicalDriveDefinitionWindow::~LogicalDriveDefinitionWindow() = default;
EVENT_TYPE LogicalDriveDefinitionWindow::Event(const UI_EVENT& event) { return UIW_WINDOW::Event(event); }
EVENT_TYPE LogicalDriveDefinitionWindow::DrawItem(const UI_EVENT& event, EVENT_TYPE ccode) {
  return UIW_WINDOW::DrawItem(event, ccode);
}
void LogicalDriveDefinitionWindow::FillRaidTypes() {}
int LogicalDriveDefinitionWindow::SelectedRaidLevel() const { return -1; }
int LogicalDriveDefinitionWindow::SelectedStripeKB() const { return -1; }
void LogicalDriveDefinitionWindow::ShowCurrentSettings(int) {}
