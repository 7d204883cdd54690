#include "shell/commands/command_routes.h"

#include "shell/commands/command_steps.h"
#include "shell/event_codes.h"
#include "shell/main_window/main_window.h"

namespace {
constexpr int kNotLockedRow = 39;  // "System is not locked !"
}

// EV_LOCK locks after a new password typed twice; EV_UNLOCK unlocks with that password.
EVENT_TYPE RunLockCommand(MainWindow& window, const UI_EVENT& event) {
  if (event.type == EV_LOCK) {
    if (window.locked) return event.type;
    window.HidePromptHelp();
    if (window.RunLockDialog(0) == EV_OK) window.locked = 1;
  } else if (event.type == EV_UNLOCK) {
    window.HidePromptHelp();
    if (!window.locked) {
      ShowCommandMessage(kNotLockedRow);
    } else if (window.RunLockDialog(1) != EV_CANCEL) {
      window.locked = 0;
    }
  }
  return event.type;
}
