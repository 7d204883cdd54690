// The program's window manager: the kit's, with the main window recorded once it is up and the
// exit function that the kit calls on the application's close request.
#pragma once

#include "platform/kit/window_manager.h"

class MainWindow;

class AppWindowManager : public WindowManager {
public:
  AppWindowManager(WindowsDisplay* display, EventManager* eventManager);
  ~AppWindowManager() override;

  MainWindow* mainWindow = nullptr;  // not owned
};

// KE_EXIT when the front window is the main window and ConfirmExit lets the program end;
// otherwise KE_WAKE (-7), and nothing closes.
EVENT_TYPE ExitFunction(WindowsDisplay* display, EventManager* eventManager, WindowManager* windowManager);
