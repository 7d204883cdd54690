/*
 * Puts a configuration image in front of the user, either as a list in a modal window or on paper
 * by way of the text file. Both routes leave the wording to WriteConfigurationText, whose list
 * name argument chooses between list and file. The adapter panel is looked up through the shell on
 * every call and supplies the image when the caller gives none. The window is headed, attached,
 * filled and run in that order, and the function that created it deletes it.
 */
#include "windows/config/configuration_window.h"

#include "engine/logs/log_file.h"
#include "platform/kit/event_manager.h"
#include "platform/kit/window_manager.h"
#include "shell/adapter_panel/adapter_window.h"
#include "shell/dialogs/dialog_layer.h"
#include "shell/event_codes.h"
#include "shell/main_window/main_window.h"
#include "shell/servers/server_combo_box.h"
#include "shell/shell_state.h"
#include "windows/config/configuration_text.h"
#include "windows/printing/text_file_printing.h"

namespace {

void ShowPrompt(UI_WINDOW_OBJECT* window, const char* name, const char* text) {
  if (UI_WINDOW_OBJECT* prompt = window->Find(name)) {
    SetPromptStyle(prompt, 2);
    prompt->SetText(text != nullptr ? text : "");
  }
}

}  // namespace

void ShowConfigurationWindow(const ConfigImage* image, const char* serverName, const char* adapterName) {
  MainWindow* main = Shell().MainWindowInstance;
  AdapterWindow* panel = main != nullptr ? main->Panel() : nullptr;
  // An image handed in is enough without a panel. Past this check at least one of the two exists,
  // which the dereference of the panel further down relies on.
  if (image == nullptr && panel == nullptr) return;
  WindowManager* windows = WindowManager::Current();
  if (windows == nullptr) return;

  auto* window = new UIW_WINDOW("RAIDSCRN.DAT~DISPLAY_CONFIG");
  // A close only takes it off the screen: it is deleted here.
  window->woAdvancedFlags |= WOAF_NO_DESTROY;
  windows->Center(window);
  StyleHelpPrompts(window);
  if (EventManager* events = EventManager::Current()) events->SetDeviceMode(DEVTYPE_MOUSE, CURSOR_WAIT);
  const char* server = serverName;
  // The name can still be null after this; ShowPrompt turns a null text into an empty one.
  if (server == nullptr && main != nullptr && main->ServerCombo() != nullptr) server = main->ServerCombo()->CurrentName();
  ShowPrompt(window, "SERVER_ID", server);
  ShowPrompt(window, "ADAPTER_ID", adapterName != nullptr ? adapterName : panel != nullptr ? panel->AdapterName() : "");
  windows->Attach(window);
  WriteConfigurationText(image != nullptr ? *image : panel->DisplayImage(), "PROP_LIST", window);
  if (EventManager* events = EventManager::Current()) events->SetDeviceMode(DEVTYPE_MOUSE, CURSOR_ARROW);

  static constexpr EVENT_TYPE kCodes[] = {EV_OK};
  // Any other result skips the removal, but the object is still there for the delete below,
  // because WOAF_NO_DESTROY keeps a close from destroying it.
  if (RunModal(window, kCodes, 1) == EV_OK) windows->Remove(window);
  delete window;
}

void PrintConfiguration() {
  MainWindow* main = Shell().MainWindowInstance;
  AdapterWindow* panel = main != nullptr ? main->Panel() : nullptr;
  if (panel == nullptr) return;
  // A file that cannot be written has said so; PrintTextFile then reports its own failure.
  WriteConfigurationText(panel->DisplayImage(), nullptr, nullptr);
  WindowManager* windows = WindowManager::Current();
  UI_WINDOW_OBJECT* front = windows != nullptr ? windows->First() : nullptr;
  PrintTextFile(Shell().ProgramInstance, front != nullptr ? front->hwnd : nullptr,
                LogFilePath(kConfigTextFileName).c_str());
}
