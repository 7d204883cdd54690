#include "windows/progress/progress_state.h"

namespace {
const MonitorSlotInfo kSlots[MONITOR_KINDS] = {
    {"RAIDSCRN.DAT~MDI_WINDOW", "REBUILD", "REBUILD_WIN"},
    {"RAIDSCRN.DAT~MDI_DIAG_WINDOW", "DIAGNOSTICS", "DIAG_EXTERNAL"},
    {"RAIDSCRN.DAT~MDI_WINDOW", "INITIALIZE", "INITIALIZE_WIN"},
    {"RAIDSCRN.DAT~MDI_WINDOW", "CHECK CONSISTENCY", "CHECK_WIN"},
    {"RAIDSCRN.DAT~MDI_WINDOW", "RECONSTRUCTING", "RECONST_WIN"},
};
}  // namespace

const MonitorSlotInfo& MonitorInfo(MonitorKind kind) { return kSlots[static_cast<int>(kind)]; }

ProgressState& ProgressValues() {
  static ProgressState state;
  return state;
}

void ResetProgressState() { ProgressValues() = ProgressState{}; }

MdiMonitorWindow*& MonitorSlot(MonitorKind kind) { return ProgressValues().Monitors[static_cast<int>(kind)]; }

void MonitorOpenStep(MonitorKind, ProgressWindow*) {}
void MonitorCloseStep(MonitorKind, ProgressWindow*, MainWindow*) {}
