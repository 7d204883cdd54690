// Batch format (and batch rebuild, which starts nothing): drives picked in per-channel lists
// ("raidscrn.dat~FORMAT_DRIVE") are handed to the main window with EV_BATCH_START {EV_OK or
// EV_CANCEL, data: the window} after KE_CLOSE {25004}. The window carries WOAF_NO_DESTROY: the
// EV_BATCH_START handler copies the mode and the chosen drives, then deletes it, in both
// results.
#pragma once

#include <array>
#include <cstdint>

#include "engine/config/config_image.h"
#include "platform/kit/controls.h"

class AdapterWindow;

class BatchOperationWindow : public UIW_WINDOW {
public:
  // `mode`: EV_BATCH_REBUILD (16010) or EV_BATCH_FORMAT (16030).
  BatchOperationWindow(const char* screenName, AdapterWindow* panel, int mode);
  ~BatchOperationWindow() override;

  EVENT_TYPE Event(const UI_EVENT& event) override;
  // A drive row was clicked: a disk not kept busy is chosen, or taken back when it was.
  void ClickRow(UI_WINDOW_OBJECT* row);

  // The result, read by the EV_BATCH_START handler.
  int32_t mode = 0;
  int32_t chosenCount = 0;
  std::array<int32_t, kImageDeviceCount> chosenChannels{};
  std::array<int32_t, kImageDeviceCount> chosenTargets{};

private:
  void Finish(RAW_CODE result);

  AdapterWindow* panel_ = nullptr;
  bool finished_ = false;
};

// Opens "raidscrn.dat~FORMAT_DRIVE" as a BatchOperationWindow for `panel` in `mode`, attached
// (modeless), with the hour glass up meanwhile. Returns 0.
int ShowFormatDriveWindow(AdapterWindow* panel, int mode);
