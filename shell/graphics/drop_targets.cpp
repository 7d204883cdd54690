#include "shell/graphics/drop_targets.h"

namespace {

constexpr uint16_t kDropTargetFlags = WOF_MINICELL | WOF_NON_SELECTABLE | WOF_JUSTIFY_CENTER;

}  // namespace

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
