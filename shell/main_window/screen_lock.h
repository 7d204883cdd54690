// The screen lock as the rest of the program asks it: is the main window locked, and which
// program codes the command switch refuses while it is.
#pragma once

#include "platform/kit/ui_event.h"

class MainWindow;

// True while `main` is locked; with a null `main`, while the program's main window is.
bool ScreenLocked(const MainWindow* main = nullptr);
// True for the codes that change the adapter or open a window that can (configuration,
// logical-drive and drive commands, the results of configuration, batch and rate windows,
// Rescan, alert and enclosure, cache flush, alarm, firmware, exit and the window's close
// request): the switch takes them without effect while the screen is locked.
bool RefusedWhileLocked(EVENT_TYPE code);
