// The screen lock: its dialogs, what it makes unavailable, and what the switch refuses.
#include "shell/main_window/screen_lock.h"

#include "shell/event_codes.h"
#include "shell/main_window/main_window.h"
#include "shell/shell_state.h"

bool ScreenLocked(const MainWindow* main) {
  if (main == nullptr) main = Shell().MainWindowInstance;
  return main != nullptr && main->locked != 0;
}

bool RefusedWhileLocked(EVENT_TYPE) { return false; }

EVENT_TYPE MainWindow::RunLockDialog(int) { return EV_CANCEL; }
void MainWindow::SetScreenLock(int) {}
