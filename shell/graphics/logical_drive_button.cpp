#include "shell/graphics/logical_drive_button.h"

#include <cstring>

#include "shell/dialogs/message_table.h"
#include "shell/event_codes.h"

LogicalDriveButton::LogicalDriveButton(int slot, int left, int top, const char* bitmap, AdapterWindow* panel)
    : UIW_BUTTON(left, top, LOGICAL_DRIVE_ICON_WIDTH, "", 0x11, WOF_MINICELL | WOF_NON_SELECTABLE | WOF_JUSTIFY_CENTER,
                 nullptr, EV_LD_BUTTON, bitmap),
      index(slot),
      owner(panel) {
  std::strncpy(shownBitmap, bitmap != nullptr ? bitmap : "", sizeof shownBitmap - 1);
}

bool LogicalDriveButton::Show(const char* name, bool selectable) {
  if (name == nullptr || std::strncmp(shownBitmap, name, sizeof shownBitmap) == 0) return false;
  if (selectable)
    ChangeFlags(0, WOF_NON_SELECTABLE);
  else
    ChangeFlags(WOF_NON_SELECTABLE, 0);
  LoadBitmap(name);
  Redisplay();
  std::strncpy(shownBitmap, name, sizeof shownBitmap - 1);
  shownBitmap[sizeof shownBitmap - 1] = '\0';
  return true;
}

bool LogicalDriveIconBusy(const LogicalDriveButton* icon) {
  return icon != nullptr && (icon->initializeWord == 1 || icon->checkWord != 0 || icon->reconstructionWord != 0);
}
