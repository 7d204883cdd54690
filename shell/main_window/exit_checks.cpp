#include "shell/main_window/exit_checks.h"

// AskSaveAndExit and ConfirmExit: windows/config/exit_confirmation.cpp.
