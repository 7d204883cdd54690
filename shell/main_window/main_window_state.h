// The program-wide values of the main window's command switch, in one object reached through
// MainWindowValues(). User-interface thread only; ResetMainWindowState puts them back.
#pragma once

struct MainWindowState {
  // Set by a mouse move over the main window, cleared when a channel list answers it with
  // EV_DEVICE_HOVER: still set afterwards, the status line is blanked.
  bool DeviceHoverPending = false;
};
MainWindowState& MainWindowValues();
void ResetMainWindowState();
