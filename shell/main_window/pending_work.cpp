/*
 * Answers busy and changed questions for the menu commands by reading the main window's adapter
 * panel. Each function returns 0 when it has no panel to read, so callers need no test of their
 * own.
 */
#include "shell/main_window/pending_work.h"

#include <algorithm>

#include "engine/requests/dispatcher_state.h"
#include "shell/adapter_panel/adapter_window.h"
#include "shell/adapter_panel/device_item.h"
#include "shell/graphics/logical_drive_button.h"
#include "shell/main_window/main_window.h"

int HasPendingWork(const MainWindow* main) {
  const AdapterWindow* panel = main != nullptr ? main->Panel() : nullptr;
  if (panel == nullptr) return 0;
  // The count is held to 0 to 3, so a larger value cannot index past the third channel and a
  // negative one scans nothing.
  const int channels = std::clamp<int>(Dispatcher().ChannelCount, 0, 3);
  for (int c = 0; c < channels; ++c)
    for (int t = 0; t < kTargetsPerChannel; ++t) {
      const DeviceItem* item = panel->Item(c, t);
      if (item == nullptr) continue;
      if ((item->rebuildRunning && !item->monitorPending) || item->formatRunning || item->diagnosticsRunning ||
          item->tapeOperationRunning)
        return 1;
    }
  for (int slot = 0; slot < kMaxLogicalDrives; ++slot)
    if (LogicalDriveIconBusy(panel->Icon(slot))) return 1;
  return 0;
}

int ConfigurationChanged(const MainWindow* main) {
  AdapterWindow* panel = main != nullptr ? main->Panel() : nullptr;
  if (panel == nullptr) return 0;
  // Only the counts are compared: two images with equal counts but different contents give 0.
  return panel->AdapterImage().logicalDriveCount != panel->DisplayImage().logicalDriveCount ? 1 : 0;
}

int IsLogicalDriveBusy(const AdapterWindow* panel, const DeviceItem* item) {
  if (panel == nullptr || item == nullptr) return 0;
  const int drive = panel->FindLogicalDriveOfDrive(item->Channel(), item->Target());
  // The range test keeps a "no logical drive" answer from being used as an icon index.
  if (drive < 0 || drive >= kMaxLogicalDrives) return 0;
  return LogicalDriveIconBusy(panel->Icon(drive)) ? 1 : 0;
}
