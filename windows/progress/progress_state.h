// The five operation monitors (rebuild, diagnostics, initialize, check consistency,
// reconstruction): one frame per kind, made by the first progress window of its kind and
// deleted with its last. The slots are program-wide; ResetProgressState empties them (without
// deleting: tests and start-up only).
#pragma once

#include "windows/progress/mdi_monitor_window.h"

class MainWindow;
class ProgressWindow;

enum class MonitorKind { Rebuild = 0, Diagnostics = 1, Initialize = 2, CheckConsistency = 3, Reconstruction = 4 };
constexpr int MONITOR_KINDS = 5;

struct MonitorSlotInfo {
  const char* frameScreen;  // "RAIDSCRN.DAT~MDI_WINDOW" or "RAIDSCRN.DAT~MDI_DIAG_WINDOW"
  const char* title;        // "REBUILD", "DIAGNOSTICS", ...
  const char* menuItem;     // the main window's item enabled while the frame exists
};
const MonitorSlotInfo& MonitorInfo(MonitorKind kind);

struct ProgressState {
  MdiMonitorWindow* Monitors[MONITOR_KINDS] = {};
};
ProgressState& ProgressValues();
void ResetProgressState();

// The frame of `kind`, null while none exists.
MdiMonitorWindow*& MonitorSlot(MonitorKind kind);

// An operation has started: the frame of `kind` is made when missing (attached, its menu item
// enabled in the window's owner), `window` becomes its child, shown and tiled.
void MonitorOpenStep(MonitorKind kind, ProgressWindow* window);
// An operation has ended: `window` leaves the frame and is deleted; a frame with no child left
// is removed, deleted, its slot emptied and its menu item greyed. `main` greys the item (null:
// the program's main window).
void MonitorCloseStep(MonitorKind kind, ProgressWindow* window, MainWindow* main = nullptr);
