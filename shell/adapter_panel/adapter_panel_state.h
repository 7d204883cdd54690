// The program-wide values of the adapter panel and its channel views, in one object reached
// through AdapterPanel(). User-interface thread only; nothing here is locked.
// ResetAdapterPanelState puts everything back (and deletes the target descriptions).
//
// CurrentAdapter, ChannelCount and ScanFinished, which the panel writes too, are the
// dispatcher's (engine/requests/dispatcher_state.h).
#pragma once

#include <array>
#include <memory>

#include "engine/config/config_image.h"
#include "shell/adapter_panel/target_info.h"

struct AdapterPanelState {
  // Set only around the full re-read of an adapter change: no drive-state lines are logged.
  bool SuppressStateLog = false;
  // Set when a re-read finds a drive that has newly started rebuilding.
  bool RebuildSeen = false;
  // The description of every target (channel*16+target), rebuilt by the device scan; the
  // status line shows it while the mouse is over the target's row.
  std::array<std::unique_ptr<TargetInfo>, kImageDeviceCount> TargetInfoTable;
};

AdapterPanelState& AdapterPanel();
void ResetAdapterPanelState();

// The description of a target, or "" when there is none (or the index is not a target's).
const char* TargetInfoText(int index);
