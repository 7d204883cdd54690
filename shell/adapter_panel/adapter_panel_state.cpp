/*
 * Holds the panel's single state object, its reset and a range-checked text lookup.
 */
#include "shell/adapter_panel/adapter_panel_state.h"

namespace {
AdapterPanelState gPanel;
}

AdapterPanelState& AdapterPanel() { return gPanel; }

void ResetAdapterPanelState() {
  gPanel.SuppressStateLog = false;
  gPanel.RebuildSeen = false;
  // Text pointers handed out by TargetInfoText end with these objects.
  for (auto& info : gPanel.TargetInfoTable) info.reset();
}

const char* TargetInfoText(int index) {
  if (index < 0 || index >= kImageDeviceCount) return "";
  const TargetInfo* info = gPanel.TargetInfoTable[static_cast<size_t>(index)].get();
  return info != nullptr ? info->Text() : "";
}
