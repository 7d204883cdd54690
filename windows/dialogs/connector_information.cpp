/*
 * Shows a fixed server name and telephone text in a modal window, provided the main window has a
 * remote line. The line's entry is copied into a local record and the name is replaced there
 * before the fields are filled.
 */
#include "windows/dialogs/connector_information.h"

#include "platform/kit/window_manager.h"
#include "remote/modem_line.h"
#include "remote/net_name_record.h"
#include "shell/commands/command_steps.h"
#include "shell/dialogs/dialog_layer.h"
#include "shell/event_codes.h"
#include "shell/main_window/main_window.h"

namespace {
// The telephone text shown for the line's server.
constexpr const char* kConnectorPhone = "Not available";
constexpr const char* kConnectorServerName = "Unix Server";
}  // namespace

void ShowConnectorInformation(MainWindow* main) {
  ModemLine* line = main != nullptr ? main->RemoteLine() : nullptr;
  if (line == nullptr) return;  // nothing to describe without a line
  ShowHourGlass();
  auto* window = new UIW_WINDOW("RAIDSCRN.DAT~CONNECTOR_INFORMATION");
  WindowManager* windows = WindowManager::Current();
  if (windows != nullptr) windows->Center(window);
  NetNameRecord entry;
  line->CopyEntry(entry);
  entry.name = kConnectorServerName;
  if (UI_WINDOW_OBJECT* name = window->Find("NETNAME")) name->SetText(entry.name.c_str());
  if (UI_WINDOW_OBJECT* phone = window->Find("NETPHONE")) phone->SetText(kConnectorPhone);
  if (windows != nullptr) windows->Attach(window);
  ShowArrow();
  static const EVENT_TYPE kCodes[] = {EV_OK};
  // The break allows one round at most, so this acts as an if.
  while (RunModal(window, kCodes, 1) == EV_OK) {
    if (windows != nullptr) windows->Remove(window);
    break;
  }
  // Serves results other than EV_OK, after which the window may still be attached; after an OK it
  // is already removed and the test skips it.
  if (windows != nullptr && windows->IsAttached(window)) windows->Remove(window);
  delete window;
}
