// The window in which the administrator picks the logical drives to initialize or to check
// ("LOGICAL_DRV_OPERATION"): one button per logical-drive slot; a click chooses or un-chooses
// the slot. A slot whose logical drive is busy is refused ("This drive is already under
// construction"); for a check, so is one that is not optimal and redundant; choosing a saved
// drive for initialization asks "Drive already Saved. Initialize ?" first.
//
// OK and Cancel (the close box too) put KE_CLOSE {EV_CLOSE_CONFIRMED 25004} and then
// EV_LD_SELECTION_DONE {14001 or 14002, operation (OK only), this} at the tail of the queue,
// once; the main window then reads `chosen` and deletes the window. The window manager takes
// it off the screen but does not delete it (WOAF_NO_DESTROY), so that the window is still
// there when its result is read.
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

private:
  void Click(UI_WINDOW_OBJECT* button);
  void Finish(EVENT_TYPE result);
  bool finished_ = false;  // the result has been queued
};

// The close code that lets KE_CLOSE through to the kit window.
constexpr RAW_CODE LD_SELECTION_CLOSE_CONFIRMED = 25004;
// The help contexts of the window.
constexpr int LD_SELECTION_HELP_INITIALIZE = 36;
constexpr int LD_SELECTION_HELP_CHECK = 37;
