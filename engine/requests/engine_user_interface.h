// What the command engine asks of the user interface: the few places where a completion, the
// poll device or the fatal exit reach into the windows. The shell implements it over its main
// window and registers it at start-up; until then (and in tests that give none) these steps
// are skipped. Objects are passed as the opaque pointers the requests carry in their blocks.
#pragma once

#include <cstdint>

#include "platform/win32/win32_types.h"

// What a statistics sample request is made of, as the main window has it.
struct PerformanceSampleTarget {
  void* sampleBuffer = nullptr;   // the main window's 192-byte sample buffer
  void* monitorWindow = nullptr;  // the performance monitor frame
  void* adapterWindow = nullptr;  // the current adapter panel
  uint8_t logicalDriveCount = 0;  // byte 0 of the adapter image
};

class EngineUserInterface {
public:
  virtual ~EngineUserInterface() = default;

  // A drive became a hot spare: its device entry takes DEV_HOTSPARE, the item's label is made
  // again from its kind's caption, its row in the main window's channel list takes the label
  // and is redrawn, and the configuration is marked modified.
  virtual void ShowDeviceAsHotspare(void* deviceItem, void* mainWindow) = 0;
  // A rewind, erase or eject ended: the item's operation flags are cleared, the state saved at
  // the start goes back into its device entry, and the list row takes the item's caption again
  // and is redrawn.
  virtual void RestoreDeviceAfterOperation(void* deviceItem, void* listRow) = 0;
  // Hands one 192-byte driver statistics sample to the performance monitor frame.
  virtual void ApplyPerformanceSample(void* monitorWindow, const uint8_t* sample, uint8_t logicalDriveCount) = 0;
  // Puts a program event (code, word 1, word 2) at the tail of the kit's queue; false when it
  // could not be queued.
  virtual bool PostProgramEvent(int32_t code, int32_t word1, int32_t word2) = 0;
  // The fatal exit closes the one-instance semaphore before its message.
  virtual void CloseInstanceSemaphore() = 0;
  // False while the performance monitor is off; otherwise fills `target`.
  virtual bool GetPerformanceSampleTarget(PerformanceSampleTarget* target) = 0;
  // The main window's native window, carried by the notifications the poll device posts.
  virtual HWND MainWindowHandle() = 0;
  // The remote line (never open in this system): its presence stops the poll device, and the
  // wait loops let it poll.
  virtual bool RemoteLineOpen() { return false; }
  virtual void PollRemoteLine() {}
};

// The registered interface (Dispatcher().UserInterface), or null. Not owned.
EngineUserInterface* EngineUi();
void SetEngineUserInterface(EngineUserInterface* ui);
