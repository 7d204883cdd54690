#include "shell/startup/shell_user_interface.h"

#include "platform/kit/event_manager.h"
#include "platform/win32/kernel.h"
#include "remote/modem_line.h"
#include "remote/remote_state.h"
#include "shell/adapter_panel/device_item.h"
#include "shell/adapter_panel/device_operations.h"
#include "shell/main_window/main_window.h"
#include "shell/shell_state.h"

void ShellUserInterface::ShowDeviceAsHotspare(void* deviceItem, void*) {
  ::ShowDeviceAsHotspare(static_cast<DeviceItem*>(deviceItem));
}
void ShellUserInterface::RestoreDeviceAfterOperation(void* deviceItem, void* listRow) {
  ::RestoreDeviceAfterOperation(static_cast<DeviceItem*>(deviceItem), static_cast<UI_WINDOW_OBJECT*>(listRow));
}
void ShellUserInterface::ApplyPerformanceSample(void*, const uint8_t*, uint8_t) {}
bool ShellUserInterface::GetPerformanceSampleTarget(PerformanceSampleTarget*) { return false; }

bool ShellUserInterface::PostProgramEvent(int32_t code, int32_t word1, int32_t word2) {
  EventManager* events = EventManager::Current();
  return events && events->Put(UI_EVENT(code, word1, word2), Q_END) == 0;
}

void ShellUserInterface::CloseInstanceSemaphore() {
  if (HANDLE semaphore = Shell().InstanceSemaphore) {
    Shell().InstanceSemaphore = nullptr;
    CloseHandle(semaphore);
  }
}

HWND ShellUserInterface::MainWindowHandle() {
  MainWindow* main = Shell().MainWindowInstance;
  return main ? main->hwnd : nullptr;
}

bool ShellUserInterface::RemoteLineOpen() { return ActiveModemLine != nullptr; }

void ShellUserInterface::PollRemoteLine() {
  if (ActiveModemLine != nullptr) ActiveModemLine->Poll();
}
