/*
 * Lets a drive's button be dragged from its channel list onto the trash, format and rebuild
 * buttons or a logical-drive icon, and opens the drive's menu. Event starts the drag on a left
 * press, TrackDrag keeps the cursor in step on each move, and Drop repeats the tests at the
 * release and sends the matching event. `dragging` marks the drag in progress and is also what
 * ChannelDeviceList looks for when routing messages. DriveBullseyeShown in the shared graphics
 * state records which drag cursor is up.
 */
#include "shell/graphics/drive_button.h"

#include <string>

#include "engine/requests/dispatcher_state.h"
#include "platform/kit/event_manager.h"
#include "shell/adapter_panel/adapter_window.h"
#include "shell/event_codes.h"
#include "shell/graphics/channel_device_list.h"
#include "shell/graphics/drag_drop.h"
#include "shell/graphics/drop_rules.h"
#include "shell/graphics/graphics_state.h"
#include "shell/main_window/main_window.h"
#include "shell/main_window/screen_lock.h"
#include "shell/shell_state.h"

// `row` keeps the target number, which together with the channel selects the drive's entry in the
// display image.
DriveButton::DriveButton(int target, int left, int top, int width, const char* text, uint16_t flags, uint16_t wo,
                         USER_FUNCTION user, EVENT_TYPE value, const char* bitmap)
    : UIW_BUTTON(left, top, width, text, flags, wo, user, value, bitmap), row(target) {
  font = 0;
}

void DriveButton::CreateNative(HWND parentWindow) {
  UIW_BUTTON::CreateNative(parentWindow);
  if (hwnd != nullptr) GetWindowRect(hwnd, &windowRect);
}

// Reads the channel from the parent list's name and returns -1 without a parent or a match. The
// number counts lists on screen; drag code adds firstChannelShown to get the adapter's channel.
int DriveButton::ListChannel() const {
  if (parent == nullptr) return -1;
  const int channels = Dispatcher().ChannelCount;
  for (int c = 0; c < channels && c < kMaxChannels; ++c)
    if (parent->stringID.find("CHANNELVT_" + std::to_string(c)) != std::string::npos) return c;
  return -1;
}

// Can return null when neither the list nor the shell has a main window, so callers check before
// using it.
MainWindow* DriveButton::Main() const {
  if (auto* list = dynamic_cast<ChannelDeviceList*>(parent); list != nullptr && list->owner != nullptr)
    return list->owner;
  return Shell().MainWindowInstance;
}

// Queued instead of called directly, so the menu opens after the current mouse message is
// finished. The channel sent is the list's number, without firstChannelShown added.
void DriveButton::QueueDeviceMenu() {
  const int channel = ListChannel();
  if (channel < 0) return;
  if (EventManager* events = EventManager::Current())
    events->Put(UI_EVENT(EV_DEVICE_MENU, channel, row, parent), Q_END);
}

void DriveButton::TrackDrag(POINT cursor) {
  MainWindow* main = Main();
  AdapterWindow* panel = main != nullptr ? main->Panel() : nullptr;
  const int listChannel = ListChannel();
  if (panel == nullptr || listChannel < 0 || row < 0 || row >= kTargetsPerChannel) return;
  // List 1 with firstChannelShown 2 means channel 3. The sum needs its own range check, because it
  // indexes `devices` through DeviceIndex.
  const int channel = listChannel + main->firstChannelShown;
  if (channel >= kMaxChannels) return;
  const ConfigImage& display = panel->DisplayImage();
  const DeviceEntry& entry = display.devices[static_cast<size_t>(DeviceIndex(channel, row))];
  bool accepted = false;
  // The first named button under the pointer settles the answer, even when it refuses; the
  // logical-drive icons are tried only away from all three.
  if (OverTarget(main, "FORMAT_BUTTON", cursor)) {
    accepted = FormatAccepts(entry);
  } else if (OverTarget(main, "REBUILD_BUTTON", cursor)) {
    accepted = RebuildAccepts(display, channel, row);
  } else if (OverTarget(main, "TRASH_BUTTON", cursor)) {
    accepted = CanDropOnTrash(main, &entry, channel, row) != 0;
  } else {
    int slot = -1;
    accepted = FindDropLogicalDrive(main, &entry, cursor.x, cursor.y, channel, row, &slot) != 0;
  }
  bool& shown = GraphicsValues().DriveBullseyeShown;
  // The cursor is set only when the answer changes. The first refusal needs no call, since the
  // press already put up NODROP.
  if (accepted && !shown) {
    ShowDragCursor(DragCursor::kBullseye);
    shown = true;
  } else if (!accepted && shown) {
    ShowDragCursor(DragCursor::kNoDrop);
    shown = false;
  }
}

// Tests the targets afresh instead of relying on the last TrackDrag, as the drive's state may have
// changed since. Each path, including failed range checks, reaches the clean-up at the end.
void DriveButton::Drop(POINT cursor) {
  MainWindow* main = Main();
  AdapterWindow* panel = main != nullptr ? main->Panel() : nullptr;
  const int listChannel = ListChannel();
  bool waiting = false;
  if (panel != nullptr && listChannel >= 0 && row >= 0 && row < kTargetsPerChannel &&
      listChannel + main->firstChannelShown < kMaxChannels) {
    const int channel = listChannel + main->firstChannelShown;
    const ConfigImage& display = panel->DisplayImage();
    const DeviceEntry& entry = display.devices[static_cast<size_t>(DeviceIndex(channel, row))];
    int slot = -1;
    if (OverTarget(main, "TRASH_BUTTON", cursor) && CanDropOnTrash(main, &entry, channel, row)) {
      if (UI_WINDOW_OBJECT* trash = main->Find("TRASH_BUTTON")) trash->Event(UI_EVENT(EV_REMOVE_DRIVE, channel, row));
    } else if (FindDropLogicalDrive(main, &entry, cursor.x, cursor.y, channel, row, &slot)) {
      EventManager* events = EventManager::Current();
      if (events != nullptr) {
        events->SetDeviceMode(DEVTYPE_MOUSE, CURSOR_WAIT);
        // Queued with the wait cursor already up, while the three buttons get their events by
        // direct call. `waiting` then skips EndDragCursor, which would replace the wait cursor
        // with the arrow.
        events->Put(UI_EVENT(EV_DRIVE_DROPPED_ON_LD, DeviceIndex(channel, row), slot), Q_END);
        waiting = true;
      }
    } else if (OverTarget(main, "FORMAT_BUTTON", cursor) && FormatAccepts(entry)) {
      if (UI_WINDOW_OBJECT* format = main->Find("FORMAT_BUTTON")) format->Event(UI_EVENT(EV_DROP_FORMAT, channel, row));
    } else if (OverTarget(main, "REBUILD_BUTTON", cursor) && RebuildAccepts(display, channel, row)) {
      if (UI_WINDOW_OBJECT* rebuild = main->Find("REBUILD_BUTTON"))
        rebuild->Event(UI_EVENT(EV_DROP_REBUILD, channel, row));
    }
  }
  dragging = 0;
  GraphicsValues().DriveBullseyeShown = false;
  if (!waiting) EndDragCursor();
}

EVENT_TYPE DriveButton::Event(const UI_EVENT& event) {
  // A locked screen opens no menu and starts no drag.
  const bool locked = ScreenLocked(Main());
  if (event.type == EV_ITEM_CLICKED) {
    if (!locked) QueueDeviceMenu();
    return event.type;
  }
  if (event.type != E_MSWINDOWS) return UIW_BUTTON::Event(event);
  POINT cursor;
  // Screen coordinates, to match the GetWindowRect rectangles that the drop tests compare against.
  GetCursorPos(&cursor);
  switch (event.message.message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      // View-only mode blocks the drag but not the menu. Breaking out still passes the press to
      // the kit button, so it works as an ordinary click.
      if (Dispatcher().ViewOnlyMode != 0 || locked) break;
      MainWindow* main = Main();
      AdapterWindow* panel = main != nullptr ? main->Panel() : nullptr;
      const int listChannel = ListChannel();
      if (panel == nullptr || listChannel < 0 || row < 0 || row >= kTargetsPerChannel) break;
      const int channel = listChannel + main->firstChannelShown;
      if (channel >= kMaxChannels) break;
      if (!CanStartDriveDrag(panel->DisplayImage().devices[static_cast<size_t>(DeviceIndex(channel, row))])) break;
      dragging = 1;
      // Flag and cursor are set together, giving TrackDrag a known starting point.
      GraphicsValues().DriveBullseyeShown = false;
      ShowDragCursor(DragCursor::kNoDrop);
      break;
    }
    case WM_MOUSEMOVE:
      if (dragging) {
        TrackDrag(cursor);
        return 0;
      }
      break;
    case WM_LBUTTONUP:
      if (dragging) {
        // The button lets the mouse go first: a question the drop asks must get the clicks.
        EVENT_TYPE answer = UIW_BUTTON::Event(event);
        // Uses the position read before the kit button handled the release, so later pointer
        // movement cannot shift the drop.
        Drop(cursor);
        return answer;
      }
      break;
    case WM_RBUTTONDOWN:
      if (!locked) QueueDeviceMenu();
      return 0;
    default:
      break;
  }
  return UIW_BUTTON::Event(event);
}
