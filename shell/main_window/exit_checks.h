// The checks the main window makes before it closes or switches servers: is work pending, is
// there a configuration to save, may the program end.
#pragma once

#include "shell/main_window/pending_work.h"

class MainWindow;

// 0 stay, 1 saved, 2 left without saving. With nothing to save: 2 at once.
int AskSaveAndExit(MainWindow* main);
// 1 when the program may end, 0 when it stays: pending work refuses ("Some works are still
// pending. Exit Aborted."), a configuration to save is asked for, and otherwise the user
// confirms "This will end this session !".
int ConfirmExit(MainWindow* main);
