// The rows of the main window's pop-up menus: a fixed table per menu, greyed (or replaced) by
// the state of the device, the logical drive, the operations running and the access mode.
// Which rows a menu gets is a pure function of those facts; BuildPopupMenu makes the native
// menu from the rows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win32/user.h"

// Native menu flags of a row.
constexpr uint16_t POPUP_NORMAL = 0;
constexpr uint16_t POPUP_GREYED = 0x0001;
constexpr uint16_t POPUP_SUBMENU = 0x0010;
constexpr uint16_t POPUP_SEPARATOR = 0x0800;
// A row greyed by a state test: the greyed bit, with the by-position bit beside it (ignored
// when the row is appended).
constexpr uint16_t POPUP_STATE_GREYED = 0x0401;

struct PopupMenuItem {
  uint16_t flags = 0;
  uint16_t command = 0;  // the event code the choice sends; 0 for separators and submenus
  char text[32] = {};
};

// A menu as rows: its title, its rows in order, and the rows of its submenu (empty: none).
struct PopupMenuRows {
  std::string title;
  std::vector<PopupMenuItem> rows;
  std::vector<PopupMenuItem> submenu;

  // The row (or submenu row) with `text`, or null.
  const PopupMenuItem* Find(const char* text) const;
  bool Greyed(const char* text) const;  // a missing row counts as greyed
};

// ---- Facts the menus depend on ----
struct DiskMenuFacts {
  int kind = 0;          // DEV_KIND_DISK, _TAPE, _CDROM
  int state = 0;         // the display image's device state
  int channel = 0;
  int target = 0;
  bool rebuildRunning = false;
  bool formatRunning = false;
  bool diagnosticsRunning = false;
  bool tapeOperationRunning = false;
  int logicalDrive = -1;         // L: the display image's logical drive of the drive, -1 none
  int adapterLogicalDrive = -1;  // A: the adapter image's, -1 none
  int logicalDriveState = 0;     // L's state
  int logicalDriveRaidLevel = 0;
  bool logicalDriveSpanned = false;
  int driveReferences = 0;       // how many stripe columns name the drive
  bool logicalDriveBusy = false; // IsLogicalDriveBusy
  bool viewOnly = false;
};

struct LogicalDriveMenuFacts {
  int drive = 0;             // d, 0-7
  int mode = 2;              // 2 saved or below the last, 3 the last of an unsaved configuration
  int initializeWord = 0;
  int checkWord = 0;
  int reconstructionWord = 0;
  int adapterDriveCount = 0; // the adapter image's logical-drive count
  bool workPending = false;  // HasPendingWork
  int state = 0;             // d's state in the display image
  bool spanned = false;
  int columns = 0;
  bool viewOnly = false;
};

PopupMenuRows ChannelMenuRows(int channel, bool viewOnly);
PopupMenuRows LogicalDriveMenuRows(const LogicalDriveMenuFacts& facts);
PopupMenuRows DiskMenuRows(const DiskMenuFacts& facts);
// `diagnosticsGreyed`: GetEnclosureType answered 1 for the processor.
PopupMenuRows ProcessorMenuRows(int channel, int target, bool diagnosticsGreyed);

// The native pop-up: the submenu's rows (when there are any), the title (disabled), a
// separator and the rows. Returns the pop-up and gives the submenu (or null).
HMENU BuildPopupMenu(const PopupMenuRows& rows, HMENU* submenu);
