/*
 * Keeps one frame window per kind of operation in a program-wide table and ties its lifetime to
 * the progress windows inside it. Opening a step makes and attaches the frame if the slot is null,
 * then adds the child and tiles; closing a step takes the child out and drops the frame once it is
 * empty. Both steps work on a reference to the table slot, so the pointer there must be null
 * whenever no usable frame exists.
 */
#include "windows/progress/progress_state.h"

#include "platform/kit/window_manager.h"
#include "shell/event_codes.h"
#include "shell/main_window/main_window.h"
#include "shell/main_window/menu_items.h"
#include "shell/shell_state.h"
#include "windows/progress/progress_window.h"

namespace {

// Indexed by the numeric value of MonitorKind, so the rows must stay in the order of the enum.
const MonitorSlotInfo kSlots[MONITOR_KINDS] = {
    {"RAIDSCRN.DAT~MDI_WINDOW", "REBUILD", "REBUILD_WIN"},
    {"RAIDSCRN.DAT~MDI_DIAG_WINDOW", "DIAGNOSTICS", "DIAG_EXTERNAL"},
    {"RAIDSCRN.DAT~MDI_WINDOW", "INITIALIZE", "INITIALIZE_WIN"},
    {"RAIDSCRN.DAT~MDI_WINDOW", "CHECK CONSISTENCY", "CHECK_WIN"},
    {"RAIDSCRN.DAT~MDI_WINDOW", "RECONSTRUCTING", "RECONST_WIN"},
};

// Deletes `window` once the event in progress is done: a flow may end while the window (or
// its frame) is inside its own event, asking the administrator to confirm an abort.
void DeleteWhenIdle(UI_WINDOW_OBJECT* window) {
  if (WindowManager* windows = WindowManager::Current()) windows->Close(window);
  else delete window;
}

}  // namespace

const MonitorSlotInfo& MonitorInfo(MonitorKind kind) { return kSlots[static_cast<int>(kind)]; }

ProgressState& ProgressValues() {
  static ProgressState state;
  return state;
}

void ResetProgressState() { ProgressValues() = ProgressState{}; }

// Returns the slot itself by reference, so the open and close steps can fill or empty it in place.
MdiMonitorWindow*& MonitorSlot(MonitorKind kind) { return ProgressValues().Monitors[static_cast<int>(kind)]; }

void MonitorOpenStep(MonitorKind kind, ProgressWindow* window) {
  if (window == nullptr) return;
  const MonitorSlotInfo& info = MonitorInfo(kind);
  MainWindow* main = window->owner != nullptr ? window->owner : Shell().MainWindowInstance;
  MdiMonitorWindow*& frame = MonitorSlot(kind);
  if (frame == nullptr) {
    frame = new MdiMonitorWindow(info.frameScreen, info.title, 0);
    if (WindowManager* windows = WindowManager::Current()) windows->Attach(frame);
    if (main != nullptr) EnableMenuItemByName(main, info.menuItem, 1);
  } else if (kind == MonitorKind::Reconstruction && main != nullptr) {
    EnableMenuItemByName(main, info.menuItem, 1);
  }
  frame->Add(window);
  if (kind == MonitorKind::Diagnostics) {
    frame->Event(UI_EVENT(KE_REDISPLAY));
  } else {
    // The event carries a pointer into the window, not a copy of its region.
    UI_EVENT show(S_SHOW_CHILD);
    show.data = &window->trueRegion;
    frame->Event(show);
  }
  frame->Event(UI_EVENT(EV_MDI_TILE));
}

void MonitorCloseStep(MonitorKind kind, ProgressWindow* window, MainWindow* main) {
  MdiMonitorWindow*& frame = MonitorSlot(kind);
  // The owner is read before the window is handed over for deletion, because the pointer may be
  // dead afterwards.
  if (main == nullptr && window != nullptr) main = window->owner;
  if (main == nullptr) main = Shell().MainWindowInstance;
  if (window != nullptr) {
    // Taken out before deletion so that the frame keeps no pointer to a dead child; a window that
    // is not in the frame skips this.
    if (frame != nullptr && frame->HoldsChild(window)) frame->Subtract(window);
    DeleteWhenIdle(window);
  }
  if (frame == nullptr) return;
  frame->Event(UI_EVENT(KE_REDISPLAY));
  if (frame->ChildCount() == 0) {
    // The slot is emptied before the frame goes, so an operation started meanwhile gets a new
    // frame and not one waiting to be deleted. Since frame is a reference to the slot, the pointer
    // must be saved first.
    MdiMonitorWindow* gone = frame;
    frame = nullptr;
    DeleteWhenIdle(gone);
    if (main != nullptr) EnableMenuItemByName(main, MonitorInfo(kind).menuItem, 0);
  }
}
