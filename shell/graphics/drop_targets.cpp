/*
 * Turns drops into queued commands and remembers which of them have not ended. A drop event marks
 * its drive or slot and queues the command; the matching FINISHED event takes the mark off, and
 * the last mark to go brings back the idle picture. Mark and Unmark change the marks and the count
 * together, so other code should not write either alone. A command that starts nothing has to pass
 * through EndForwardedOperation, or its mark stays and later drops of the same drive are ignored.
 */
#include "shell/graphics/drop_targets.h"

#include "platform/kit/event_manager.h"
#include "shell/adapter_panel/adapter_window.h"
#include "shell/event_codes.h"
#include "shell/graphics/logical_drive_button.h"
#include "shell/main_window/main_window.h"

namespace {

constexpr uint16_t kDropTargetFlags = WOF_MINICELL | WOF_NON_SELECTABLE | WOF_JUSTIFY_CENTER;

}  // namespace

// The type numbers of the two target classes overlap: 1 is DROP_FORMAT here and DROP_INITIALIZE in
// LogicalDriveActionName. A type therefore means something only together with its class.
const char* DriveActionName(int type) {
  switch (type) {
    case DROP_FORMAT:
      return "FORMAT_BUTTON";
    case DROP_REBUILD:
      return "REBUILD_BUTTON";
    case DROP_TRASH:
      return "TRASH_BUTTON";
    default:
      return "";
  }
}

// LogicalDriveButton looks for its targets with these same strings, so a name changed here must be
// changed there too.
const char* LogicalDriveActionName(int type) {
  switch (type) {
    case DROP_INITIALIZE:
      return "INIT_BUTTON";
    case DROP_CHECK:
      return "PARITY_BUTTON";
    default:
      return "";
  }
}

DriveActionButton::DriveActionButton(int kind, int left, int top, int width, const char* bitmap, MainWindow* main)
    : UIW_BUTTON(left, top, width, "", 0x221, kDropTargetFlags, nullptr, 0, bitmap), type(kind), owner(main) {
  stringID = DriveActionName(kind);
}

LogicalDriveActionButton::LogicalDriveActionButton(int kind, int left, int top, int width, const char* bitmap,
                                                   MainWindow* main)
    : UIW_BUTTON(left, top, width, "", 0x220, kDropTargetFlags, nullptr, 0, bitmap), type(kind), owner(main) {
  stringID = LogicalDriveActionName(kind);
}

const char* DriveActionIdleBitmap(int type) {
  return type == DROP_FORMAT ? "formatdisk" : type == DROP_REBUILD ? "rebuilder" : "trash";
}
// The trash has one picture for both states, since none of the events it handles sets a mark.
const char* DriveActionRunningBitmap(int type) {
  return type == DROP_FORMAT ? "formclok" : type == DROP_REBUILD ? "rebuilderon" : "trash";
}
const char* LogicalDriveActionIdleBitmap(int type) { return type == DROP_INITIALIZE ? "initlogi" : "paritylogi"; }
const char* LogicalDriveActionRunningBitmap(int type) {
  return type == DROP_INITIALIZE ? "initlogion" : "paritylogion";
}

namespace {

// Marks `index` of `busy`: true when it was not marked. The count follows the marks.
template <size_t N>
bool Mark(std::array<uint8_t, N>& busy, int index, int32_t& count) {
  // An index out of range, such as the -1 of DriveIndexOf, gets the same answer as a drive already
  // marked, and the callers start nothing in either case.
  if (index < 0 || index >= static_cast<int>(N) || busy[static_cast<size_t>(index)] != 0) return false;
  busy[static_cast<size_t>(index)] = 1;
  ++count;
  return true;
}

template <size_t N>
bool Unmark(std::array<uint8_t, N>& busy, int index, int32_t& count) {
  // False tells the caller that nothing ended, so a stray FINISHED event cannot bring the idle
  // picture back early.
  if (index < 0 || index >= static_cast<int>(N) || busy[static_cast<size_t>(index)] == 0) return false;
  busy[static_cast<size_t>(index)] = 0;
  if (count > 0) --count;
  return true;
}

// The event carries the channel in rawCode and the target in modifiers. Both are checked on their
// own because the index is channel*16+target: channel 0 with target 16 would otherwise land on the
// mark of channel 1, target 0.
int DriveIndexOf(const UI_EVENT& event) {
  if (event.rawCode < 0 || event.rawCode >= kMaxChannels || event.modifiers < 0 || event.modifiers >= kTargetsPerChannel)
    return -1;
  return DeviceIndex(event.rawCode, event.modifiers);
}

void Picture(UIW_BUTTON* button, const char* name) {
  // A second drop while the first operation still runs asks for the picture already there; this
  // spares the load and the repaint.
  if (button->bitmapName == name) return;
  button->LoadBitmap(name);
  button->Redisplay();
}

void Queue(const UI_EVENT& event) {
  // The command goes to the end of the queue, so it is handled after the drop has returned and not
  // from inside it. Without an event manager nothing is queued.
  if (EventManager* events = EventManager::Current()) events->Put(event, Q_END);
}

}  // namespace

void DriveActionButton::CreateNative(HWND parentWindow) {
  UIW_BUTTON::CreateNative(parentWindow);
  // The rectangle can be read only once the kit has made the native window, hence the order. It
  // holds screen coordinates as they were at creation and is not refreshed here.
  if (hwnd != nullptr) GetWindowRect(hwnd, &windowRect);
}

bool DriveActionButton::Busy(int channel, int target) const {
  // Out of range counts as not busy, so EndForwardedOperation leaves such a command alone.
  if (channel < 0 || channel >= kMaxChannels || target < 0 || target >= kTargetsPerChannel) return false;
  return busy[static_cast<size_t>(DeviceIndex(channel, target))] != 0;
}

EVENT_TYPE DriveActionButton::Event(const UI_EVENT& event) {
  const bool rebuilds = type == DROP_REBUILD;
  const bool formats = type == DROP_FORMAT;
  switch (event.type) {
    // A removal gets no mark and no running picture, so no FINISHED event is expected for it.
    case EV_REMOVE_DRIVE:
      Queue(event);
      return event.type;
    case EV_DROP_REBUILD:
    case EV_DROP_FORMAT: {
      // A drop meant for the other kind of target is not taken here; it falls through to the kit
      // button.
      if ((event.type == EV_DROP_REBUILD && !rebuilds) || (event.type == EV_DROP_FORMAT && !formats)) break;
      // A drive whose operation runs already is not started again.
      if (!Mark(busy, DriveIndexOf(event), runningCount)) return event.type;
      Picture(this, DriveActionRunningBitmap(type));
      UI_EVENT forwarded = event;
      forwarded.type = rebuilds ? EV_REBUILD : EV_FORMAT;
      Queue(forwarded);
      return event.type;
    }
    case EV_REBUILD_FINISHED:
    case EV_FORMAT_FINISHED:
      if ((event.type == EV_REBUILD_FINISHED && !rebuilds) || (event.type == EV_FORMAT_FINISHED && !formats)) break;
      // With two drives dropped the count is 2. The first FINISHED event lowers it to 1 and the
      // running picture stays; the second lowers it to 0 and the idle picture returns.
      if (Unmark(busy, DriveIndexOf(event), runningCount) && runningCount == 0)
        Picture(this, DriveActionIdleBitmap(type));
      return event.type;
    default:
      break;
  }
  return UIW_BUTTON::Event(event);
}

void LogicalDriveActionButton::CreateNative(HWND parentWindow) {
  UIW_BUTTON::CreateNative(parentWindow);
  if (hwnd != nullptr) GetWindowRect(hwnd, &windowRect);
}

bool LogicalDriveActionButton::Busy(int slot) const {
  return slot >= 0 && slot < kMaxLogicalDrives && busy[static_cast<size_t>(slot)] != 0;
}

EVENT_TYPE LogicalDriveActionButton::Event(const UI_EVENT& event) {
  const bool initializes = type == DROP_INITIALIZE;
  switch (event.type) {
    case EV_LD_DROP_INITIALIZE:
    case EV_LD_DROP_CHECK: {
      // Both sides are true for an initialize on INIT_BUTTON and both false for a check on
      // PARITY_BUTTON; a mixed pair goes to the kit button.
      if ((event.type == EV_LD_DROP_INITIALIZE) != initializes) break;
      // The slot is marked before the command is queued, so a repeated drop of the same slot
      // returns here and queues nothing.
      if (!Mark(busy, event.rawCode, runningCount)) return event.type;
      Picture(this, LogicalDriveActionRunningBitmap(type));
      // The drop asked "Drive already Saved. Initialize ?" already: flag 1 starts it at once.
      Queue(initializes ? UI_EVENT(EV_LD_INITIALIZE, event.rawCode, 1) : UI_EVENT(EV_LD_CHECK_CONSISTENCY, event.rawCode));
      return event.type;
    }
    case EV_INITIALIZE_FINISHED:
    case EV_CHECK_FINISHED:
      if ((event.type == EV_INITIALIZE_FINISHED) != initializes) break;
      if (Unmark(busy, event.rawCode, runningCount) && runningCount == 0)
        Picture(this, LogicalDriveActionIdleBitmap(type));
      return event.type;
    default:
      break;
  }
  return UIW_BUTTON::Event(event);
}

bool EndForwardedOperation(MainWindow* main, const UI_EVENT& command) {
  if (main == nullptr) return false;
  switch (command.type) {
    case EV_REBUILD:
    case EV_FORMAT: {
      DriveActionButton* target = command.type == EV_REBUILD ? main->rebuildTarget : main->formatTarget;
      // The mark is what tells a dropped command from one chosen in a menu: without it the
      // function returns before it touches the target or an icon.
      if (target == nullptr || !target->Busy(command.rawCode, command.modifiers)) return false;
      // The event is delivered directly and not queued, so the mark is already gone on return and
      // the same drive can be dropped again at once.
      target->Event(UI_EVENT(command.type == EV_REBUILD ? EV_REBUILD_FINISHED : EV_FORMAT_FINISHED, command.rawCode,
                             command.modifiers));
      return true;
    }
    case EV_LD_INITIALIZE:
    case EV_LD_CHECK_CONSISTENCY: {
      const bool initializes = command.type == EV_LD_INITIALIZE;
      LogicalDriveActionButton* target = initializes ? main->initializeTarget : main->checkTarget;
      if (target == nullptr || !target->Busy(command.rawCode)) return false;
      target->Event(UI_EVENT(initializes ? EV_INITIALIZE_FINISHED : EV_CHECK_FINISHED, command.rawCode));
      // LogicalDriveButton::Drop set this word before it sent the drop. Left set, it would keep
      // LogicalDriveIconBusy true and the icon would refuse every later drop. A missing panel or
      // icon does not change the result, because the mark has ended by now.
      if (AdapterWindow* panel = main->Panel())
        if (LogicalDriveButton* icon = panel->Icon(command.rawCode)) {
          if (initializes)
            icon->initializeWord = 0;
          else
            icon->checkWord = 0;
        }
      return true;
    }
    default:
      return false;
  }
}
