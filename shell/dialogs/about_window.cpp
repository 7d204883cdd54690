/*
 * Formats the version and puts it into the about box as the box is built. On OK the box detaches
 * itself and queues its own pointer, since it cannot be deleted while its Event is still running.
 */
#include "shell/dialogs/about_window.h"

#include <cstdio>

#include "platform/kit/event_manager.h"
#include "platform/kit/window_manager.h"
#include "shell/dialogs/dialog_layer.h"
#include "shell/event_codes.h"

std::string ProgramVersion() {
  char text[16];
  // The numbers print as hex digits, so a minor number of 16 would read "10".
  std::snprintf(text, sizeof text, "%x.%02x%c", PROGRAM_VERSION_MAJOR, PROGRAM_VERSION_MINOR, PROGRAM_VERSION_LETTER);
  return text;
}

AboutWindow::AboutWindow(const char* screenName) : UIW_WINDOW(screenName) {
  if (UI_WINDOW_OBJECT* info = Find("ABOUT_INFO")) {
    std::string text = info->Text();
    // "Version 0.00 beta" becomes "Version 3.05b".
    if (size_t at = text.find("0.00"); at != std::string::npos) info->SetText((text.substr(0, at) + ProgramVersion()).c_str());
  }
  woStatus |= WOS_OWNERDRAW;
  if (WindowManager* windows = WindowManager::Current()) windows->Center(this);
  StyleHelpPrompts(this);
}

EVENT_TYPE AboutWindow::Event(const UI_EVENT& event) {
  switch (event.type) {
    case EV_OK:
      if (WindowManager* windows = WindowManager::Current()) windows->Remove(this);
      if (EventManager* events = EventManager::Current()) events->Put(UI_EVENT(EV_ABOUT_CLOSED, 0, 0, this), Q_END);
      return EV_OK;
    case EV_ITEM_CLICKED: return EV_ITEM_CLICKED;
    default: return UIW_WINDOW::Event(event);
  }
}
