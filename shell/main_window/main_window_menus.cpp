// The main window's pop-up menus: building them for a channel, a logical drive, a device or an
// enclosure processor, tracking them, draining repeated device-menu requests, and turning a
// choice into its event.
#include <cstdio>

#include "engine/requests/adapter_queries.h"
#include "engine/requests/dispatcher_state.h"
#include "platform/kit/event_manager.h"
#include "platform/kit/window_manager.h"
#include "remote/modem_line.h"
#include "remote/remote_state.h"
#include "shell/adapter_panel/adapter_window.h"
#include "shell/adapter_panel/device_item.h"
#include "shell/commands/command_steps.h"
#include "shell/event_codes.h"
#include "shell/graphics/logical_drive_button.h"
#include "shell/main_window/main_window.h"
#include "shell/main_window/pending_drives.h"
#include "shell/main_window/pending_work.h"
#include "shell/main_window/popup_menus.h"
#include "windows/arrays/menu_command_window.h"
#include "windows/config/logical_drive_checks.h"

namespace {

constexpr int kUnderConstructionRow = 90;  // "This drive is under construction."

// Only the value 1 counts as view-only; the mode is read afresh whenever a menu's rows are
// gathered.
bool ViewOnly() { return Dispatcher().ViewOnlyMode == 1; }

// Where a menu opens for an object: the middle of its right half, at `dy` below its top, or
// at its bottom when `atBottom`.
POINT MenuPoint(UI_WINDOW_OBJECT* object, bool atBottom, int dy = 0) {
  // The rectangle is in screen coordinates, as TrackPopupMenu expects. With left 100 and right
  // 300, x is 300 - 200 / 2 = 200. A null object or one without a window keeps the zero rectangle,
  // so the menu opens at x 0 and y 0, or y `dy` when placed from the top.
  RECT r{0, 0, 0, 0};
  if (object != nullptr && object->hwnd != nullptr) GetWindowRect(object->hwnd, &r);
  return POINT{r.right - (r.right - r.left) / 2, atBottom ? r.bottom : r.top + dy};
}

}  // namespace

// The previous menu is kept after its tracking ends and destroyed only here, so a handle returned
// by an earlier call is dead after the next one. popupSubmenu is cleared before its address goes
// to the builder, so a destroyed handle cannot remain there when the new menu has no submenu.
HMENU MainWindow::InstallPopupMenu(const PopupMenuRows& rows) {
  if (popupSubmenu) DestroyMenu(popupSubmenu);
  if (popupMenu) DestroyMenu(popupMenu);
  popupSubmenu = nullptr;
  popupMenu = BuildPopupMenu(rows, &popupSubmenu);
  return popupMenu;
}

HMENU MainWindow::ShowChannelMenu(int channel, int) { return InstallPopupMenu(ChannelMenuRows(channel, ViewOnly())); }

// Gathers the facts that LogicalDriveMenuRows turns into rows. The operation words come from the
// icon and the drive's state from the panel; without an icon or a panel the matching facts keep
// their defaults.
HMENU MainWindow::ShowLogicalDriveMenu(uint8_t mode, LogicalDriveButton* icon) {
  LogicalDriveMenuFacts facts;
  facts.viewOnly = ViewOnly();
  facts.mode = mode;
  AdapterWindow* panel = Panel();
  if (icon != nullptr) {
    facts.drive = icon->index;
    facts.initializeWord = icon->initializeWord;
    facts.checkWord = icon->checkWord;
    facts.reconstructionWord = icon->reconstructionWord;
  }
  // The range check guards the array index below. The entry is read from the display image, while
  // the drive count comes from the adapter image.
  if (panel != nullptr && facts.drive >= 0 && facts.drive < kMaxLogicalDrives) {
    const LogicalDriveEntry& entry = panel->DisplayImage().logicalDrives[static_cast<size_t>(facts.drive)];
    facts.adapterDriveCount = panel->AdapterImage().logicalDriveCount;
    facts.state = entry.state;
    facts.spanned = LogicalDriveIsSpanned(entry) != 0;
    facts.columns = entry.columns;
  }
  facts.workPending = HasPendingWork(this) == 1;
  return InstallPopupMenu(LogicalDriveMenuRows(facts));
}

HMENU MainWindow::ShowDiskMenu(DeviceItem* item) {
  DiskMenuFacts facts;
  facts.viewOnly = ViewOnly();
  AdapterWindow* panel = Panel();
  if (item != nullptr) {
    facts.kind = item->kind;
    facts.state = item->entry != nullptr ? item->entry->state : 0;
    facts.channel = item->Channel();
    facts.target = item->Target();
    facts.rebuildRunning = item->rebuildRunning != 0;
    facts.formatRunning = item->formatRunning != 0;
    facts.diagnosticsRunning = item->diagnosticsRunning != 0;
    facts.tapeOperationRunning = item->tapeOperationRunning != 0;
  }
  if (panel != nullptr && item != nullptr) {
    // The drive is looked up twice, in the displayed configuration and in the adapter's, because
    // the two can differ while changes are pending.
    facts.logicalDrive = panel->FindLogicalDriveOfDrive(facts.channel, facts.target);
    facts.adapterLogicalDrive = panel->FindAdapterLogicalDriveOfDrive(facts.channel, facts.target);
    if (facts.logicalDrive >= 0 && facts.logicalDrive < kMaxLogicalDrives) {
      const LogicalDriveEntry& entry = panel->DisplayImage().logicalDrives[static_cast<size_t>(facts.logicalDrive)];
      facts.logicalDriveState = entry.state;
      facts.logicalDriveRaidLevel = entry.raidLevel;
      facts.logicalDriveSpanned = LogicalDriveIsSpanned(entry) != 0;
    } else {
      // An index outside the table becomes -1, so the row builder sees either a usable logical
      // drive or -1.
      facts.logicalDrive = -1;
    }
    facts.driveReferences = panel->CountDriveReferences(facts.channel, facts.target);
    facts.logicalDriveBusy = IsLogicalDriveBusy(panel, item) == 1;
  }
  return InstallPopupMenu(DiskMenuRows(facts));
}

// The enclosure is queried through the request queue's own sender before the menu is built, and
// answer 1 greys the rows. Without an item or a queue nothing is asked and the rows are not
// greyed.
HMENU MainWindow::ShowProcessorMenu(DeviceItem* item) {
  const int channel = item != nullptr ? item->Channel() : 0;
  const int target = item != nullptr ? item->Target() : 0;
  bool greyed = false;
  if (item != nullptr && requestQueue_) greyed = GetEnclosureType(channel, target, requestQueue_->sender()) == 1;
  return InstallPopupMenu(ProcessorMenuRows(channel, target, greyed));
}

// ---- Opening the menus ----

EVENT_TYPE MainWindow::OpenLogicalDriveMenu(const UI_EVENT& event) {
  const int drive = event.rawCode;
  AdapterWindow* panel = Panel();
  const int count = panel != nullptr ? panel->LogicalDriveCount() : 0;
  int mode;
  // With 3 logical drives, drive 3 gives mode 0 and drive 4 mode 1, neither of which opens a menu.
  // Drive 2, the last, gives mode 3 if the configuration has changed; otherwise it gives mode 2,
  // as drives 0 and 1 do.
  if (drive == count) mode = 0;
  else if (drive > count) mode = 1;
  else if (drive == count - 1 && ConfigurationChanged(this) == 1) mode = 3;
  else mode = 2;
  if (mode < 2) return event.type;
  auto* icon = static_cast<LogicalDriveButton*>(event.data);
  if (icon == nullptr && panel != nullptr) icon = panel->Icon(drive);
  const POINT at = MenuPoint(icon, true);
  HidePromptHelp();
  if (ShowLogicalDriveMenu(static_cast<uint8_t>(mode), icon) != nullptr)
    TrackPopupMenu(popupMenu, TPM_RIGHTBUTTON, at.x, at.y, 0, hwnd, nullptr);
  // The window receives the menu's WM_COMMAND only after TrackPopupMenu returns, so the selection
  // is still set in time for MenuCommand.
  menuSelection = drive;
  return event.type;
}

EVENT_TYPE MainWindow::OpenDeviceMenu(const UI_EVENT& event) {
  // The event carries the position of the channel list, not the channel: position 1 with
  // firstChannelShown 1 means channel 2. The list lookup below uses the position unchanged.
  const int channel = event.rawCode + firstChannelShown;
  const int target = event.modifiers;
  AdapterWindow* panel = Panel();
  DeviceItem* item = panel != nullptr ? panel->Item(channel, target) : nullptr;
  if (item == nullptr || item->kind == DEV_KIND_EMPTY || item->kind == DEV_KIND_ADAPTER) return event.type;
  if (FindPendingDrive(channel, target) == 1) {
    ShowCommandMessage(kUnderConstructionRow);
    return event.type;
  }
  // Channel and target are packed into one number, which MenuCommand splits again by 16; both
  // sides must keep the same packing.
  menuSelection = DeviceIndex(channel, target);
  HMENU menu = item->kind == DEV_KIND_PROCESSOR ? ShowProcessorMenu(item) : ShowDiskMenu(item);
  auto* list = static_cast<UI_WINDOW_OBJECT*>(event.data);
  if (list == nullptr) list = Find(("CHANNELVT_" + std::to_string(event.rawCode)).c_str());
  const POINT at = MenuPoint(list, false, 10);
  if (menu != nullptr) TrackPopupMenu(menu, TPM_RIGHTBUTTON, at.x, at.y, 0, hwnd, nullptr);
  DrainDeviceMenuRequests();
  return event.type;
}

// Rotates the queue once: events ahead of the mark are taken out and put back behind it, except
// the device-menu requests. A queue of A, EV_DEVICE_MENU, B ends as A, B, with the order kept.
// Without this, clicks made while the menu was open would reopen it.
void MainWindow::DrainDeviceMenuRequests() {
  EventManager* events = EventManager::Current();
  // A mark that cannot be queued (the queue is full) would never come back: no drain then.
  if (events == nullptr || events->Put(UI_EVENT(EV_DRAIN_MARK), Q_END) != 0) return;
  UI_EVENT event;
  // The mark ends the loop; without it the events put back would be fetched again and again.
  while (events->Get(event, Q_NO_POLL) == 0 && event.type != EV_DRAIN_MARK)
    if (event.type != EV_DEVICE_MENU) events->Put(event, Q_END);
}

EVENT_TYPE MainWindow::OpenChannelMenu(const UI_EVENT& event) {
  // The three button codes must be consecutive, since the subtraction yields channel 0, 1 or 2.
  const int channel = event.type - EV_CHANNEL_BUTTON_1;
  menuSelection = channel;
  UI_WINDOW_OBJECT* button = Find(("CHANNEL_" + std::to_string(channel)).c_str());
  const POINT at = MenuPoint(button, true);
  if (ShowChannelMenu(channel, 0) != nullptr) TrackPopupMenu(popupMenu, TPM_RIGHTBUTTON, at.x, at.y, 0, hwnd, nullptr);
  return event.type;
}

// ---- A choice ----

void MainWindow::MenuCommand(uint32_t commandId) {
  // A menu's WM_COMMAND word is the item's id alone.
  const EVENT_TYPE id = commandId <= 0xFFFF ? static_cast<EVENT_TYPE>(commandId) : 0;
  // `device` choices need a channel and target, `other` choices a single number. A word above
  // 0xFFFF has become id 0, which matches neither and is dropped.
  bool device = false, other = false;
  switch (id) {
    case EV_REMOVE_DRIVE: case EV_REBUILD: case EV_REBUILD_PROGRESS: case EV_ABORT_REBUILD: case EV_FORMAT:
    case EV_DIAGNOSTICS: case EV_SELECT_FIRMWARE_FILE_2: case EV_DEVICE_PROPERTY:
      device = true;
      break;
    case EV_LD_INITIALIZE: case EV_LD_CHECK_CONSISTENCY: case EV_LD_CHANGE_POLICY: case EV_LD_CHANGE_CONFIG:
    case EV_LD_ADD_DRIVE: case EV_LD_ABORT_INITIALIZE: case EV_LD_ABORT_CHECK: case EV_CREATE_LD: case EV_DELETE_LD:
    case EV_LD_PROPERTIES: case EV_CHANNEL_DEACTIVATE: case EV_CHANNEL_ACTIVATE: case EV_TERMINATE_NARROW:
    case EV_TERMINATE_WIDE: case EV_TERMINATE_DISABLE: case EV_CHANNEL_INFO:
      other = true;
      break;
    default:
      device = (id >= 21040 && id <= 21049) || (id >= EV_PROC_DIAGNOSTICS && id <= 27606);
      break;
  }
  if (!device && !other) return;
  UI_EVENT event(id);
  if (device) {
    // Selection 35 gives channel 2 and target 3.
    event.rawCode = menuSelection / 16;
    event.modifiers = menuSelection % 16;
  } else {
    event.rawCode = menuSelection;
  }
  if (EventManager* events = EventManager::Current()) events->Put(event, Q_END);
  // Cleared once used, so a later command cannot act on an old selection; ignored ids return
  // earlier and leave it alone.
  menuSelection = -1;
}

// The count is read once, before the first drive starts. With 4 drives and `first` 1, drives 1, 2
// and 3 are handled in turn; a negative `first` starts at 0.
void MainWindow::RepeatForLogicalDrives(int32_t first, int32_t flag) {
  AdapterWindow* panel = Panel();
  const int count = panel != nullptr ? panel->LogicalDriveCount() : 0;
  for (int32_t drive = first < 0 ? 0 : first; drive < count; ++drive) {
    // Event is called directly rather than queued, so each drive's handler returns before the next
    // begins.
    Event(UI_EVENT(EV_LD_INITIALIZE, drive, flag));
    // Over a modem line, two seconds pass after each drive, the last included.
    if (ActiveModemLine != nullptr) ActiveModemLine->WaitSeconds(2);
  }
}

EVENT_TYPE MainWindow::OpenArrayMenu(const UI_EVENT& event) {
  const int array = event.rawCode;
  WindowManager* windows = WindowManager::Current();
  AdapterWindow* panel = Panel();
  // These checks come before the menu window is allocated, so no early return leaves one behind.
  // `array` counts from 0, while the name built below counts from 1.
  if (windows == nullptr || panel == nullptr || array < 0 || array >= kMaxArrays) return event.type;
  char name[16];
  std::snprintf(name, sizeof name, "ARRAY_%d", array + 1);
  auto* menu = new MenuCommandWindow("RAID_MENU_ARRAY", array, name, 0);
  if (auto* anchor = static_cast<UI_WINDOW_OBJECT*>(event.data)) PlaceBelowWindow(menu, anchor);
  const int count = panel->ArrayCount();
  // With 2 arrays, 0 and 1 are existing, 2 is the first free slot and 3 lies beyond it.
  const int mode = array == count ? MENU_FIRST_FREE_SLOT : array < count ? MENU_EXISTING_ARRAY : MENU_BEYOND_FREE_SLOT;
  UpdateLogicalDriveMenu(menu, mode, nullptr);
  // Only the last array qualifies: with 3 arrays, that is array 2. The flag is changed after
  // UpdateLogicalDriveMenu so that it has the final word on the item.
  if (count == array + 1)
    if (UI_WINDOW_OBJECT* remove = menu->Find("DELETE")) remove->ChangeFlags(0, WOF_NON_SELECTABLE);
  windows->Attach(menu);
  arrayMenuHandle = menu->hwnd;
  return event.type;
}
