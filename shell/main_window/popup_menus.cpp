/*
 * Builds the pop-up menus in two stages: the row functions turn plain facts into rows, and
 * BuildPopupMenu turns rows into native menus. A row function starts from a complete table, then
 * greys or relabels entries by position, so the position enums must match the table order. State
 * rules only add grey and never lift it, which lets them overlap freely. View-only access returns
 * a short menu before those rules are reached.
 */
#include "shell/main_window/popup_menus.h"

#include <cstdio>
#include <cstring>

#include "engine/config/config_image.h"
#include "platform/win32/user.h"
#include "shell/event_codes.h"

namespace {

// Text longer than 31 characters is cut to fit the item's buffer, still terminated.
PopupMenuItem Row(uint16_t flags, uint16_t command, const char* text) {
  PopupMenuItem item;
  item.flags = flags;
  item.command = command;
  std::snprintf(item.text, sizeof item.text, "%s", text);
  return item;
}
PopupMenuItem Separator() { return Row(POPUP_SEPARATOR, 0, ""); }
PopupMenuItem Submenu(const char* text) { return Row(POPUP_SUBMENU, 0, text); }
uint16_t Code(EVENT_TYPE code) { return static_cast<uint16_t>(code); }

void Grey(PopupMenuItem& item) { item.flags |= POPUP_STATE_GREYED; }

// A format with a single %d ignores b, so one helper serves titles with one number and with two.
std::string Title(const char* format, int a, int b = 0) {
  char text[40];
  std::snprintf(text, sizeof text, format, a, b);
  return text;
}

// Positions in the disk menu and its submenu.
enum DiskRow { kRebuild, kAbortRebuild, kFormat, kTools, kDiagnostics, kFirmware, kDiskSep1, kRemove, kDiskSep2, kProperty };
// kToolSep holds the separator's place; without it kRewind, kEject and kErase would each point one
// row too early.
enum ToolRow { kOnline, kHotspare, kFail, kSpinDown, kSpinUp, kToolSep, kRewind, kEject, kErase };
// Positions in the logical-drive menu and its submenu.
enum DriveRow { kCreate, kDelete, kInitialize, kCheck, kDriveSep1, kPolicy, kDriveSep2, kAdvanced, kDriveSep3, kDriveProperty };
enum AdvancedRow { kChangeConfig, kAddDrive };

}  // namespace

// The match is on the exact text, ampersand included, and main rows are searched before the
// submenu.
const PopupMenuItem* PopupMenuRows::Find(const char* text) const {
  for (const auto* list : {&rows, &submenu})
    for (const PopupMenuItem& item : *list)
      if (std::strcmp(item.text, text) == 0) return &item;
  return nullptr;
}

bool PopupMenuRows::Greyed(const char* text) const {
  const PopupMenuItem* item = Find(text);
  // Both grey values, 0x0001 and 0x0401, carry the tested bit.
  return item == nullptr || (item->flags & POPUP_GREYED) != 0;
}

PopupMenuRows ChannelMenuRows(int channel, bool viewOnly) {
  PopupMenuRows menu;
  // Channels count from 0 inside and from 1 on screen, so channel 0 is titled "Channel 1".
  menu.title = Title("   Channel %d ", channel + 1);
  if (viewOnly) {
    menu.rows = {Row(0, Code(EV_CHANNEL_INFO), "&Property")};
    return menu;
  }
  menu.rows = {
      Row(0, Code(EV_CHANNEL_DEACTIVATE), "&Deactivate"),
      Row(0, Code(EV_CHANNEL_ACTIVATE), "&Activate"),
      Row(POPUP_GREYED, Code(EV_TERMINATE_NARROW), "Terminate &Narrow"),
      Row(POPUP_GREYED, Code(EV_TERMINATE_WIDE), "Terminate &Wide"),
      Row(POPUP_GREYED, Code(EV_TERMINATE_DISABLE), "Disable &Terminate"),
      Separator(),
      Row(0, Code(EV_CHANNEL_INFO), "&Property"),
  };
  return menu;
}

PopupMenuRows LogicalDriveMenuRows(const LogicalDriveMenuFacts& f) {
  PopupMenuRows menu;
  menu.title = Title(" Logical Drive %d", f.drive + 1);
  if (f.viewOnly) {
    menu.rows = {Row(0, Code(EV_LD_PROPERTIES), "&Property")};
    return menu;
  }
  menu.rows = {
      Row(0, Code(EV_CREATE_LD), "&Create"),
      Row(0, Code(EV_DELETE_LD), "&Delete"),
      Row(0, Code(EV_LD_INITIALIZE), "&Initialize"),
      Row(0, Code(EV_LD_CHECK_CONSISTENCY), "C&heck Consistency"),
      Separator(),
      Row(0, Code(EV_LD_CHANGE_POLICY), "Chan&ge Policy"),
      Separator(),
      Submenu("&Advanced Menu"),
      Separator(),
      Row(0, Code(EV_LD_PROPERTIES), "&Property"),
  };
  menu.submenu = {Row(0, Code(EV_LD_CHANGE_CONFIG), "&Change Config"), Row(0, Code(EV_LD_ADD_DRIVE), "&Add Drive")};
  auto& r = menu.rows;
  Grey(r[kCreate]);
  // Mode 2 blocks deletion; mode 3, the last drive of an unsaved configuration, leaves it open
  // unless an operation is running.
  if (f.mode == 2) Grey(r[kDelete]);
  // A running initialization turns its own row into the abort command, keeping the row's flags,
  // and closes the check and the advanced menu. With initializeWord 1 and the other words 0, Abort
  // Initialize stays selectable while Delete and Change Policy are greyed further down.
  if (f.initializeWord == 1) {
    r[kInitialize] = Row(r[kInitialize].flags, Code(EV_LD_ABORT_INITIALIZE), "&Abort Initialize");
    Grey(r[kCheck]);
    Grey(r[kAdvanced]);
  }
  if (f.checkWord != 0) {
    r[kCheck] = Row(r[kCheck].flags, Code(EV_LD_ABORT_CHECK), "&Abort Check Consistency");
    Grey(r[kInitialize]);
    Grey(r[kAdvanced]);
  }
  if (f.reconstructionWord != 0) {
    Grey(r[kInitialize]);
    Grey(r[kCheck]);
    Grey(r[kAdvanced]);
  }
  if (f.initializeWord == 1 || f.checkWord != 0 || f.reconstructionWord != 0) {
    Grey(r[kDelete]);
    Grey(r[kPolicy]);
  }
  if (f.adapterDriveCount < f.drive || f.workPending) Grey(r[kAdvanced]);
  // Read only after the rules above have run, since any of them may have greyed the advanced row.
  const bool advancedOpen = (r[kAdvanced].flags & POPUP_GREYED) == 0;
  // Adding a drive needs an optimal, unspanned logical drive with a stripe column to spare; Change
  // Config has no such condition.
  if (!advancedOpen || f.state != LD_OPTIMAL || f.spanned || f.columns >= kMaxColumns) Grey(menu.submenu[kAddDrive]);
  return menu;
}

PopupMenuRows DiskMenuRows(const DiskMenuFacts& f) {
  PopupMenuRows menu;
  menu.title = Title("    Chnl %d Trgt %d", f.channel + 1, f.target);
  // A view-only user can still follow a running rebuild but gets no command that changes the
  // drive.
  if (f.viewOnly) {
    if (f.rebuildRunning) menu.rows.push_back(Row(0, Code(EV_REBUILD_PROGRESS), "&Rebuild Progress"));
    menu.rows.push_back(Row(0, Code(EV_DEVICE_PROPERTY), "&Property"));
    return menu;
  }
  menu.rows = {
      Row(0, Code(EV_REBUILD), "&Rebuild"),
      Row(0, Code(EV_ABORT_REBUILD), "&Abort Rebuild"),
      Row(0, Code(EV_FORMAT), "&Format"),
      Submenu("&Tools"),
      // The drive diagnostic is offered like the format: the state rules below grey it.
      Row(0, Code(EV_DIAGNOSTICS), "&Diagnostics"),
      Row(POPUP_GREYED, Code(EV_SELECT_FIRMWARE_FILE_2), "&Firmware Download"),
      Separator(),
      Row(0, Code(EV_REMOVE_DRIVE), "Re&move"),
      Separator(),
      Row(0, Code(EV_DEVICE_PROPERTY), "&Property"),
  };
  menu.submenu = {
      Row(0, Code(EV_MAKE_ONLINE), "Make &Online"), Row(0, Code(EV_MAKE_HOTSPARE), "Make &Hotspare"),
      Row(0, Code(EV_FAIL_DRIVE), "&Fail Drive"),   Row(0, Code(EV_SPIN_DOWN), "&Spin Down"),
      Row(0, Code(EV_SPIN_UP), "Spin &Up"),         Separator(),
      Row(0, Code(EV_REWIND), "&Rewind"),           Row(0, Code(EV_EJECT), "&Eject"),
      Row(0, Code(EV_ERASE), "E&rase"),
  };
  auto& r = menu.rows;
  auto& t = menu.submenu;
  const bool tapeLike = f.kind == DEV_KIND_TAPE || f.kind == DEV_KIND_CDROM;
  const bool driveWorking = f.formatRunning || f.diagnosticsRunning;

  // 1. What the kind cannot do.
  if (f.kind == DEV_KIND_DISK)
    for (int i : {kRewind, kEject, kErase}) Grey(t[i]);
  if (tapeLike) {
    for (int i : {kRebuild, kAbortRebuild, kFormat, kDiagnostics, kFirmware}) Grey(r[i]);
    for (int i : {kOnline, kHotspare, kFail, kSpinDown, kSpinUp}) Grey(t[i]);
  }
  if (f.kind == DEV_KIND_CDROM) Grey(r[kTools]);
  // 2-8. The drive's state and its logical drive.
  if (!(!tapeLike && !f.logicalDriveBusy && !driveWorking && f.rebuildRunning)) Grey(r[kAbortRebuild]);
  // A rebuild needs a logical drive that has not failed and a member drive that is failed or
  // already rebuilding.
  if (f.logicalDrive == -1 || f.logicalDriveState == LD_FAILED || (f.state != DEV_FAILED && f.state != DEV_REBUILD))
    Grey(r[kRebuild]);
  if (f.logicalDrive == -1 || f.state == DEV_ONLINE) Grey(t[kOnline]);
  if (f.state != DEV_READY && f.state != DEV_FAILED) {
    Grey(r[kFormat]);
    Grey(r[kDiagnostics]);
  }
  if (f.state != DEV_READY) Grey(t[kHotspare]);
  // A hot spare can be failed without belonging to a logical drive. Other drives must be in one in
  // both images: with logicalDrive 0 and adapterLogicalDrive -1 the row is greyed.
  if ((f.logicalDrive == -1 || f.adapterLogicalDrive == -1 || f.state == DEV_FAILED) && f.state != DEV_HOTSPARE)
    Grey(t[kFail]);
  if (f.state != DEV_FAILED && f.state != DEV_HOTSPARE) {
    Grey(t[kSpinDown]);
    Grey(t[kSpinUp]);
  }
  // 9-12. Operations running.
  if (f.logicalDriveBusy || driveWorking)
    for (int i : {kRebuild, kFormat, kTools, kDiagnostics, kFirmware, kRemove}) Grey(r[i]);
  if (f.tapeOperationRunning)
    for (int i : {kRewind, kEject, kErase}) Grey(t[i]);
  if (f.formatRunning) Grey(r[kProperty]);
  // The first row is reused for progress and keeps its flags, so earlier grey survives the
  // relabelling. For a disk in DEV_REBUILD whose logical drive is neither failed nor busy, Rebuild
  // Progress and Abort Rebuild are open, while Format, Diagnostics and Tools are grey.
  if (f.rebuildRunning) {
    r[kRebuild] = Row(r[kRebuild].flags, Code(EV_REBUILD_PROGRESS), "&Rebuild Progress");
    Grey(r[kTools]);
  }
  // 13. Only a drive that its redundant, optimal, unspanned logical drive can give up.
  if (!(f.logicalDrive != -1 && f.driveReferences == 1 && f.logicalDriveRaidLevel != 0 &&
        f.logicalDriveState == LD_OPTIMAL && !f.logicalDriveSpanned))
    Grey(r[kRemove]);
  return menu;
}

PopupMenuRows ProcessorMenuRows(int channel, int target, bool diagnosticsGreyed) {
  PopupMenuRows menu;
  menu.title = Title("    Chnl %d Trgt %d", channel + 1, target);
  // The Speaker row starts greyed, so its Test and Silence entries are built but cannot be reached
  // from the menu.
  menu.rows = {
      Row(POPUP_SUBMENU | POPUP_GREYED, 0, "&Speaker"),
      Row(0, Code(EV_PROC_DIAGNOSTICS), "&Diagnostics"),
      Row(POPUP_GREYED, Code(EV_PROC_FIRMWARE), "&Firmware Download"),
      Separator(),
      Row(0, Code(EV_PROC_PROPERTY), "&Property"),
  };
  menu.submenu = {Row(0, Code(EV_SPEAKER_TEST), "&Test"), Row(0, Code(EV_SPEAKER_SILENCE), "&Silence")};
  if (diagnosticsGreyed) Grey(menu.rows[1]);
  return menu;
}

// The submenu is created first because its handle is needed when the row that opens it is
// appended. Once attached it belongs to the pop-up, and destroying the pop-up destroys it too. The
// handle given back through `submenu` is therefore for access, not for separate destruction.
HMENU BuildPopupMenu(const PopupMenuRows& menu, HMENU* submenu) {
  HMENU sub = nullptr;
  if (!menu.submenu.empty()) {
    sub = CreatePopupMenu();
    for (const PopupMenuItem& item : menu.submenu)
      AppendMenuA(sub, item.flags & ~MF_BYPOSITION, item.command, item.flags & POPUP_SEPARATOR ? nullptr : item.text);
  }
  HMENU popup = CreatePopupMenu();
  // The title and separator take native positions 0 and 1, so rows[i] sits at position i + 2; the
  // submenu has no such offset.
  AppendMenuA(popup, MF_STRING | MF_DISABLED, 0, menu.title.c_str());
  AppendMenuA(popup, MF_SEPARATOR, 0, nullptr);
  for (const PopupMenuItem& item : menu.rows) {
    // Removing the by-position bit turns 0x0401 into 0x0001, the plain greyed flag.
    const UINT flags = item.flags & ~MF_BYPOSITION;
    // For a submenu row the third argument carries the menu handle instead of a command.
    if (item.flags & POPUP_SUBMENU)
      AppendMenuA(popup, flags, reinterpret_cast<UINT_PTR>(sub), item.text);
    else
      AppendMenuA(popup, flags, item.command, item.flags & POPUP_SEPARATOR ? nullptr : item.text);
  }
  if (submenu != nullptr) *submenu = sub;
  return popup;
}
