#include "shell/main_window/exit_checks.h"

#include "platform/kit/event_manager.h"
#include "shell/dialogs/dialog_layer.h"
#include "shell/dialogs/message_table.h"
#include "shell/event_codes.h"
#include "shell/main_window/main_window.h"

// No configuration is edited yet, so there is never anything to save.
int AskSaveAndExit(MainWindow*) { return 2; }

int ConfirmExit(MainWindow* main) {
  EventManager* events = EventManager::Current();
  if (events) {
    InputDevice* mouse = events->FindDevice(DEVTYPE_MOUSE);
    if (!mouse || mouse->state != CURSOR_WAIT) events->SetDeviceMode(DEVTYPE_MOUSE, CURSOR_WAIT);
  }
  int result;
  if (HasPendingWork(main) == 1) {
    ShowMessageRow(MSG_WORK_PENDING_EXIT);
    result = 0;
  } else if (main && main->pendingRequest != 0) {
    result = 0;
  } else if (main && main->configurationModified) {
    int saved = AskSaveAndExit(main);
    result = saved == 1 || saved == 2 ? 1 : 0;
  } else {
    result = ShowMessageRow(MSG_END_SESSION, EV_CANCEL) == EV_OK ? 1 : 0;
  }
  if (events) events->SetDeviceMode(DEVTYPE_MOUSE, CURSOR_ARROW);
  return result;
}
