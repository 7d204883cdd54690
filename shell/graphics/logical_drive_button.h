// The icon of one logical-drive slot (0-7) on the main window, with the words that say which
// operation runs on its logical drive. The adapter panel makes the eight icons and keeps them.
//
// An icon of a logical drive is dragged with the left button (not in view-only mode) onto
// INIT_BUTTON or PARITY_BUTTON; a right click, or a click that chooses it, opens the
// logical-drive menu (EV_LD_MENU queued). While object identification is on and no drag runs,
// a mouse move over it shows "Logical Drive %d, RAID %d" or "Unconfigured Logical Drive %d".
#pragma once

#include <cstdint>

#include "engine/config/config_image.h"
#include "platform/kit/controls.h"

class AdapterWindow;

constexpr int LOGICAL_DRIVE_ICON_WIDTH = 57;
constexpr int LOGICAL_DRIVE_ICON_NAME_SIZE = 20;

class LogicalDriveButton : public UIW_BUTTON {
public:
  // A button at (left, top) mini-cells, 57 wide, button flags 0x11, object flags 0x441 (not
  // selectable until it holds a logical drive), value EV_LD_BUTTON, the bitmap `bitmapName`.
  LogicalDriveButton(int slot, int left, int top, const char* bitmapName, AdapterWindow* owner);

  void SetEntry(LogicalDriveEntry* drive) { entry = drive; }
  EVENT_TYPE Event(const UI_EVENT& event) override;
  // Shows `name` unless it shows it already: the selectable flag follows `selectable`, the
  // bitmap is loaded and redrawn. False when nothing had to change.
  bool Show(const char* name, bool selectable);
  const char* ShownBitmap() const { return shownBitmap; }

  int32_t dragging = 0;
  RECT windowRect{};
  LogicalDriveEntry* entry = nullptr;  // the slot's entry in the display image; not owned
  // 1 while a check consistency is requested or running.
  int32_t checkWord = 0;
  // 1 while an initialization is requested or running; -1 for a logical drive made in this run
  // and never initialized.
  int32_t initializeWord = 0;
  // 1 while a reconstruction of the logical drive runs.
  int32_t reconstructionWord = 0;
  // 1 when an abort of the initialization or check consistency was asked from the menu; the
  // running flow turns it into the abort request and clears it.
  int32_t abortRequested = 0;
  int32_t index;
  char shownBitmap[LOGICAL_DRIVE_ICON_NAME_SIZE] = {};
  AdapterWindow* owner;

private:
  void Drop(POINT cursor);
  void ShowHint();
};

// An initialization, check or reconstruction is requested or runs on the icon's drive.
bool LogicalDriveIconBusy(const LogicalDriveButton* icon);
