/*
 * Decides whether the session may end, as a chain in which the first refusal settles the answer.
 * ConfirmExit looks at the screen lock, pending work, a waiting request and uninitialized logical
 * drives before it asks either the save question or the plain end-of-session question.
 * AskSaveAndExit carries the save out itself, through the panel's commit and WriteConfiguration.
 * It clears configurationModified only after a write that succeeded, so a failed one leaves the
 * flag as it was.
 */
#include "windows/config/exit_confirmation.h"

#include "platform/kit/event_manager.h"
#include "platform/kit/window_manager.h"
#include "remote/modem_line.h"
#include "shell/adapter_panel/adapter_window.h"
#include "shell/dialogs/dialog_layer.h"
#include "shell/dialogs/message_table.h"
#include "shell/event_codes.h"
#include "shell/graphics/logical_drive_button.h"
#include "shell/main_window/exit_checks.h"
#include "shell/main_window/main_window.h"
#include "shell/main_window/screen_lock.h"
#include "windows/config/configuration_write.h"

namespace {

EVENT_TYPE RunSaveAndExitWindow() {
  WindowManager* windows = WindowManager::Current();
  // Without a window manager nobody can be asked, and the caller takes the cancel as a wish to
  // stay.
  if (windows == nullptr) return EV_CANCEL;
  auto* window = new UIW_WINDOW("RAIDSCRN.DAT~SAVE_AND_EXIT");
  window->woAdvancedFlags |= WOAF_NO_DESTROY;
  StyleHelpPrompts(window);
  windows->Center(window);
  windows->Attach(window);
  static constexpr EVENT_TYPE kCodes[] = {EV_APPLY, EV_EXIT_NO_SAVE, EV_CANCEL};
  EVENT_TYPE answer;
  do {
    answer = RunModal(window, kCodes, 3);
  } while (answer != EV_APPLY && answer != EV_EXIT_NO_SAVE && answer != EV_CANCEL && answer != -1);
  if (answer != -1) windows->Remove(window);
  delete window;
  return answer;
}

}  // namespace

int AskSaveAndExit(MainWindow* main) {
  if (main == nullptr || main->configurationModified == 0) return 2;
  switch (RunSaveAndExitWindow()) {
    case EV_APPLY: {
      AdapterWindow* panel = main->Panel();
      if (panel == nullptr) return 0;
      // The edits must be in the adapter image before WriteConfiguration runs, since that image is
      // what it sends.
      panel->CommitArrays(COMMIT_ALL);
      // A write that failed has shown its message and re-read the adapter: the program stays,
      // so that the user sees what was lost rather than leaving with it.
      if (WriteConfiguration(main) != 0) return 0;
      main->configurationModified = 0;
      return 1;
    }
    case EV_EXIT_NO_SAVE:
      return 2;
    default:
      return 0;
  }
}

int ConfirmExit(MainWindow* main) {
  // A locked screen ends nothing, neither through the window nor through the window manager.
  if (ScreenLocked(main)) return 0;
  EventManager* events = EventManager::Current();
  if (events) {
    InputDevice* mouse = events->FindDevice(DEVTYPE_MOUSE);
    if (!mouse || mouse->state != CURSOR_WAIT) events->SetDeviceMode(DEVTYPE_MOUSE, CURSOR_WAIT);
  }
  int result = 1;
  if (HasPendingWork(main) == 1) {
    ShowMessageRow(MSG_WORK_PENDING_EXIT);
    result = 0;
  } else if (main != nullptr && main->pendingRequest != 0) {
    result = 0;
  } else {
    AdapterWindow* panel = main != nullptr ? main->Panel() : nullptr;
    // Each icon with an initializeWord of -1 brings its own question. With drives 0 and 3 in that
    // state the user is asked twice, but a refusal at drive 0 ends the loop before drive 3.
    for (int d = 0; d < kMaxLogicalDrives && result == 1 && panel != nullptr; ++d) {
      LogicalDriveButton* icon = panel->Icon(d);
      if (icon != nullptr && icon->initializeWord == -1 && ShowMessageRow(MSG_NOT_INITIALIZED_EXIT, EV_CANCEL) != EV_OK)
        result = 0;
    }
    if (result == 1) {
      if (main != nullptr && main->configurationModified) {
        const int saved = AskSaveAndExit(main);
        result = saved == 1 || saved == 2 ? 1 : 0;
      } else {
        result = ShowMessageRow(MSG_END_SESSION, EV_CANCEL) == EV_OK ? 1 : 0;
        if (result == 1 && main != nullptr && main->RemoteLine() != nullptr) {
          ModemLine* line = main->RemoteLine();
          // The main window drops its pointer before the line is deleted, so it never holds a
          // deleted line.
          line->HangUp();
          main->AttachRemoteLine(nullptr);
          delete line;
        }
      }
    }
  }
  // Every path that set the wait cursor comes through here, as the only early return lies before
  // it.
  if (events) events->SetDeviceMode(DEVTYPE_MOUSE, CURSOR_ARROW);
  return result;
}
