#include "shell/commands/command_routes.h"

#include <memory>

#include "shell/event_codes.h"
#include "shell/main_window/main_window.h"

// Not built yet, but for the server switch: the code is taken without effect.
EVENT_TYPE RunToggleCommand(MainWindow& window, const UI_EVENT& event) {
  if (event.type == EV_SWITCH_SERVER) {
    // The name is a heap copy the sender gave away.
    std::unique_ptr<char[]> name(static_cast<char*>(event.data));
    window.SwitchServer(name ? name.get() : "");
  }
  return event.type;
}
