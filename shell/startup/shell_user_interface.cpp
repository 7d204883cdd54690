/*
 * Passes the engine's calls on to the shell. The main window, the event queue and the remote line
 * are looked up at the moment of the call and never kept here. A call made while one of them is
 * missing answers false or null, or does nothing.
 */
#include "shell/startup/shell_user_interface.h"

#include "platform/kit/event_manager.h"
#include "platform/win32/kernel.h"
#include "remote/modem_line.h"
#include "remote/remote_state.h"
#include "shell/adapter_panel/device_item.h"
#include "shell/adapter_panel/device_operations.h"
#include "shell/adapter_panel/adapter_window.h"
#include "shell/main_window/main_window.h"
#include "windows/progress/mdi_monitor_window.h"
#include "shell/shell_state.h"

// The leading :: reaches the free function of the same name; without it the lookup would stop at
// this member.
void ShellUserInterface::ShowDeviceAsHotspare(void* deviceItem, void*) {
  ::ShowDeviceAsHotspare(static_cast<DeviceItem*>(deviceItem));
}
void ShellUserInterface::RestoreDeviceAfterOperation(void* deviceItem, void* listRow) {
  ::RestoreDeviceAfterOperation(static_cast<DeviceItem*>(deviceItem), static_cast<UI_WINDOW_OBJECT*>(listRow));
}
// Only the frame that is the monitor now takes a sample: one queued for a frame since
// switched off finds it gone.
void ShellUserInterface::ApplyPerformanceSample(void* monitorWindow, const uint8_t* sample, uint8_t count) {
  MainWindow* main = Shell().MainWindowInstance;
  // The queued pointer is only compared, never dereferenced, because its frame may already be
  // deleted; the cast below works on main's own pointer.
  if (main == nullptr || monitorWindow == nullptr || main->performanceMonitorWindow != monitorWindow) return;
  if (auto* frame = dynamic_cast<MdiMonitorWindow*>(main->performanceMonitorWindow)) frame->ApplySample(sample, count);
}
bool ShellUserInterface::GetPerformanceSampleTarget(PerformanceSampleTarget* target) {
  MainWindow* main = Shell().MainWindowInstance;
  // A missing main window also leaves panel null, so the test of panel below protects the uses of
  // main that follow it.
  AdapterWindow* panel = main != nullptr ? main->Panel() : nullptr;
  if (target == nullptr || panel == nullptr || !main->performanceMonitorOn || !main->performanceMonitorWindow) return false;
  target->sampleBuffer = main->performanceSample;
  target->monitorWindow = main->performanceMonitorWindow;
  target->adapterWindow = panel;
  target->logicalDriveCount = panel->AdapterImage().logicalDriveCount;
  return true;
}

bool ShellUserInterface::PostProgramEvent(int32_t code, int32_t word1, int32_t word2) {
  EventManager* events = EventManager::Current();
  // Put answers 0 when the event was queued, so true means queued behind the waiting events, not
  // handled.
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
