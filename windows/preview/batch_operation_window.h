// Batch format (and batch rebuild, which starts nothing): drives picked in per-channel lists
// are handed to the main window with EV_BATCH_START after KE_CLOSE {25004}. The window carries
// WOAF_NO_DESTROY: the EV_BATCH_START handler copies the mode and the chosen drives, then
// deletes it, in both results.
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

  // The result, read by the EV_BATCH_START handler.
  int32_t mode = 0;
  int32_t chosenCount = 0;
  std::array<int32_t, kImageDeviceCount> chosenChannels{};
  std::array<int32_t, kImageDeviceCount> chosenTargets{};

private:
  AdapterWindow* panel_ = nullptr;
};

// Opens "raidscrn.dat~FORMAT_DRIVE" as a BatchOperationWindow for `panel` in `mode`, attached
// (modeless). Returns 0.
int ShowFormatDriveWindow(AdapterWindow* panel, int mode);
