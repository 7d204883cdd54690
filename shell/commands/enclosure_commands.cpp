#include "shell/commands/command_routes.h"

#include "shell/event_codes.h"
#include "shell/graphics/hint_buttons.h"
#include "shell/main_window/main_window.h"
#include "windows/enclosure/enclosure_window.h"

// EV_ENCLOSURE_MANAGE opens the enclosure view (or brings the open one forward); the alert
// button does the same while it shows an alert, which the administrator has then seen: the
// button goes back to "Alert Ok" until the next alert.
EVENT_TYPE RunEnclosureCommand(MainWindow& window, const UI_EVENT& event) {
  switch (event.type) {
    case EV_ENCLOSURE_MANAGE:
      OpenEnclosureView(window.Panel());
      break;
    case EV_ALERT_CLICKED:
      if (window.alertButton != nullptr && window.alertButton->alertState != 0) {
        OpenEnclosureView(window.Panel());
        window.alertButton->ShowAlert(false);
      }
      break;
    default: break;
  }
  return event.type;
}
