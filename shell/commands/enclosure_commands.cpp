#include "shell/commands/command_routes.h"

#include "shell/main_window/main_window.h"

// Not built yet: the code is taken without effect.
EVENT_TYPE RunEnclosureCommand(MainWindow& /*window*/, const UI_EVENT& event) { return event.type; }
