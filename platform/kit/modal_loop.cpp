/*
 * Takes events one at a time and either ends the run with a code or hands them on, testing before
 * each Get that the window is still attached, since a handled event may have detached it.
 */
#include "platform/kit/modal_loop.h"

#include "platform/kit/event_manager.h"
#include "platform/kit/window_manager.h"

EVENT_TYPE RunModalUntil(UI_WINDOW_OBJECT* window, std::span<const EVENT_TYPE> codes,
                         const UI_MODAL_OPTIONS& options) {
  EventManager* events = options.events ? options.events : EventManager::Current();
  WindowManager* windows = options.windows ? options.windows : WindowManager::Current();
  if (!events || !windows) return -1;
  UI_EVENT event;
  while (windows->IsAttached(window)) {
    if (events->Get(event, options.getFlags) != 0) return -1;
    if (!codes.empty()) {
      // `drop` is asked before the codes are compared, so a dropped event cannot end the run even
      // if its type is among them.
      if (options.drop && options.drop(event)) continue;
      for (EVENT_TYPE code : codes)
        if (event.type == code) return code;
      if (event.message.message == WM_KEYDOWN && event.message.wParam == VK_F1) return KE_HELP;
    }
    windows->Event(event);
  }
  return -1;
}
