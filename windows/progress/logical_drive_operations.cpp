/*
 * Looks through the current panel's logical-drive icons for the operation words the caller asks
 * about; it reads them at the time of the call and keeps no state of its own.
 */
#include "windows/progress/logical_drive_operations.h"

#include "shell/adapter_panel/adapter_window.h"
#include "shell/graphics/logical_drive_button.h"
#include "shell/main_window/main_window.h"
#include "shell/shell_state.h"

int LogicalDriveOperationPending(int initialize, int check, int reconstruction) {
  if (initialize == 0 && check == 0 && reconstruction == 0) return 0;
  MainWindow* main = Shell().MainWindowInstance;
  AdapterWindow* panel = main != nullptr ? main->Panel() : nullptr;
  // Without a main window or a panel there are no icons to ask, which counts as nothing pending.
  if (panel == nullptr) return 0;
  for (int i = 0; i < kMaxLogicalDrives; ++i) {
    const LogicalDriveButton* icon = panel->Icon(i);
    if (icon == nullptr) continue;
    if (initialize != 0 && icon->initializeWord == 1) return 1;
    if (check != 0 && icon->checkWord != 0) return 1;
    if (reconstruction != 0 && icon->reconstructionWord != 0) return 1;
  }
  return 0;
}
