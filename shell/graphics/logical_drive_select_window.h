// The window in which the administrator picks the logical drives to initialize or to check
// ("LOGICAL_DRV_OPERATION"): one button per logical-drive slot; a click chooses or un-chooses
// the slot. OK and Cancel put KE_CLOSE {EV_CLOSE_CONFIRMED} and then
// EV_LD_SELECTION_DONE {14001 or 14002, operation, this} at the tail of the queue; the main
// window then reads `chosen` and deletes the window (the window manager does not: the window
// is marked so).
#pragma once

#include <array>
#include <cstdint>

#include "engine/config/config_image.h"
#include "platform/kit/window.h"

class AdapterWindow;

class LogicalDriveSelectWindow : public UIW_WINDOW {
public:
  // Loads `screenName`, centres it, styles its help prompts, titles it `title` and adds the
  // slots' prompts "D%d" and buttons "LBUTTON_%d". `operation` is EV_LD_INITIALIZE or
  // EV_LD_CHECK_CONSISTENCY.
  LogicalDriveSelectWindow(const char* screenName, const char* title, int operation, AdapterWindow* owner);

  EVENT_TYPE Event(const UI_EVENT& event) override;

  AdapterWindow* owner;
  int32_t operation;
  std::array<int32_t, kMaxLogicalDrives> chosen{};
};
