// What the command engine asks of the user interface, answered by the shell: program events
// into the kit's queue, the one-instance semaphore for the fatal exit, the main window's
// native window for the notifications, the ends of the hot-spare and tape requests in the
// channel views. The performance monitor is not built yet: it is never on.
#pragma once

#include "engine/requests/engine_user_interface.h"

class ShellUserInterface : public EngineUserInterface {
public:
  void ShowDeviceAsHotspare(void* deviceItem, void* mainWindow) override;
  void RestoreDeviceAfterOperation(void* deviceItem, void* listRow) override;
  void ApplyPerformanceSample(void* monitorWindow, const uint8_t* sample, uint8_t logicalDriveCount) override;
  bool PostProgramEvent(int32_t code, int32_t word1, int32_t word2) override;
  void CloseInstanceSemaphore() override;
  bool GetPerformanceSampleTarget(PerformanceSampleTarget* target) override;
  HWND MainWindowHandle() override;
  // The wait loops poll the active remote line, when there is one.
  bool RemoteLineOpen() override;
  void PollRemoteLine() override;
};
