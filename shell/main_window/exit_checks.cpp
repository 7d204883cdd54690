#include "shell/main_window/exit_checks.h"

#include "platform/kit/event_manager.h"
#include "shell/dialogs/dialog_layer.h"
#include "shell/dialogs/message_table.h"
#include "shell/event_codes.h"
#include "shell/main_window/main_window.h"

// No long operation is started by this program yet, so nothing can be pending.
int HasPendingWork(MainWindow*) { return 0; }

// AskSaveAndExit and ConfirmExit: windows/config/exit_confirmation.cpp.
