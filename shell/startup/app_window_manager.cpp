/*
 * Lets the application's close request end the program only from the main window, and only after
 * ConfirmExit agrees.
 */
#include "shell/startup/app_window_manager.h"

#include "shell/main_window/exit_checks.h"
#include "shell/main_window/main_window.h"

AppWindowManager::AppWindowManager(WindowsDisplay* display, EventManager* eventManager)
    : WindowManager(display, eventManager) {}

AppWindowManager::~AppWindowManager() = default;

EVENT_TYPE ExitFunction(WindowsDisplay*, EventManager*, WindowManager* windowManager) {
  UI_WINDOW_OBJECT* front = windowManager ? windowManager->First() : nullptr;
  auto* main = dynamic_cast<MainWindow*>(front);
  // ConfirmExit comes last, so it is not called while another window is in front.
  if (front && front->stringID.find("MAIN_RAID_WINDOW") != std::string::npos && main && ConfirmExit(main) == 1)
    return KE_EXIT;
  return KE_WAKE;
}
