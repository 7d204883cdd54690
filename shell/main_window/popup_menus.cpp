// The main window's pop-up menus and the translation of a menu choice into its event.
#include "shell/main_window/main_window.h"

#include "platform/kit/event_manager.h"
#include "shell/adapter_panel/adapter_window.h"
#include "shell/event_codes.h"

HMENU MainWindow::ShowChannelMenu(int, int) { return nullptr; }
HMENU MainWindow::ShowLogicalDriveMenu(uint8_t, LogicalDriveButton*) { return nullptr; }
HMENU MainWindow::ShowDiskMenu(DeviceItem*) { return nullptr; }
HMENU MainWindow::ShowProcessorMenu(DeviceItem*) { return nullptr; }

void MainWindow::MenuCommand(uint32_t) {}

void MainWindow::RepeatForLogicalDrives(int32_t first, int32_t flag) {
  AdapterWindow* panel = Panel();
  const int count = panel != nullptr ? panel->LogicalDriveCount() : 0;
  for (int32_t drive = first < 0 ? 0 : first; drive < count; ++drive) {
    UI_EVENT event(EV_LD_INITIALIZE);
    event.rawCode = drive;
    event.modifiers = flag;
    Event(event);
  }
}
