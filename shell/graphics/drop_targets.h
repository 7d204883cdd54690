// The drop targets of the main window's tool box: FORMAT_BUTTON, REBUILD_BUTTON and
// TRASH_BUTTON for drives, INIT_BUTTON and PARITY_BUTTON for logical drives. A drop is sent to
// the target, which forwards the operation to the main window's command switch (queued) and
// marks the drive or logical drive busy; the operation's flow sends the target the FINISHED
// event when it ends. A target shows its running picture while an operation it started runs.
//
// The busy marks decide, not the count: a drive or logical drive is counted once however often
// it is dropped, and a FINISHED event for one that is not marked (an operation started from a
// menu, or ended twice) changes nothing. The count is always the number of marks set.
#pragma once

#include <array>
#include <cstdint>

#include "engine/config/config_image.h"
#include "platform/kit/controls.h"

class MainWindow;

constexpr int DROP_FORMAT = 1;
constexpr int DROP_REBUILD = 2;
constexpr int DROP_TRASH = 3;
constexpr int DROP_INITIALIZE = 1;
constexpr int DROP_CHECK = 2;

class DriveActionButton : public UIW_BUTTON {
public:
  // Button flags 0x221, object flags 0x441, value 0; named "FORMAT_BUTTON", "REBUILD_BUTTON"
  // or "TRASH_BUTTON" after `type`; no drive busy.
  DriveActionButton(int type, int left, int top, int width, const char* bitmap, MainWindow* owner);

  // EV_REMOVE_DRIVE is queued unchanged. EV_DROP_REBUILD / EV_DROP_FORMAT {channel, target}:
  // the drive marked, the running picture, EV_REBUILD / EV_FORMAT queued with the same fields.
  // EV_REBUILD_FINISHED / EV_FORMAT_FINISHED: the mark cleared; with none left the idle
  // picture again. Everything else goes to the kit button.
  EVENT_TYPE Event(const UI_EVENT& event) override;
  void CreateNative(HWND parentWindow) override;
  // The drive's operation runs (it was dropped here and has not finished).
  bool Busy(int channel, int target) const;

  int32_t runningCount = 0;
  int32_t type;
  RECT windowRect{};
  std::array<uint8_t, kImageDeviceCount> busy{};  // channel*16+target
  MainWindow* owner;
};

class LogicalDriveActionButton : public UIW_BUTTON {
public:
  // Button flags 0x220, object flags 0x441, value 0; named "INIT_BUTTON" or "PARITY_BUTTON"
  // after `type`; no logical drive busy.
  LogicalDriveActionButton(int type, int left, int top, int width, const char* bitmap, MainWindow* owner);

  // EV_LD_DROP_INITIALIZE / EV_LD_DROP_CHECK {slot}: the slot marked, the running picture,
  // EV_LD_INITIALIZE {slot, 1} / EV_LD_CHECK_CONSISTENCY {slot} queued (the drop has asked
  // already whether a saved drive is to be initialized). EV_INITIALIZE_FINISHED /
  // EV_CHECK_FINISHED {slot}: the mark cleared; with none left the idle picture again.
  EVENT_TYPE Event(const UI_EVENT& event) override;
  void CreateNative(HWND parentWindow) override;
  bool Busy(int slot) const;

  int32_t runningCount = 0;
  int32_t type;
  RECT windowRect{};
  std::array<uint8_t, kMaxLogicalDrives> busy{};
  MainWindow* owner;
};

// A command that a drop forwarded (EV_REBUILD, EV_FORMAT {channel, target}, EV_LD_INITIALIZE,
// EV_LD_CHECK_CONSISTENCY {slot}) and that does not start (refused, cancelled, not queued)
// ends the drop's mark: the target is sent its FINISHED event and, for a logical drive, the
// icon's initialize or check word is cleared. The command handlers call it on every way out
// that starts nothing; a command that no drop marked (from a menu) changes nothing. True when
// a mark was ended.
bool EndForwardedOperation(MainWindow* main, const UI_EVENT& command);

const char* DriveActionName(int type);
const char* LogicalDriveActionName(int type);
// The pictures of a target: idle, and while an operation it started runs.
const char* DriveActionIdleBitmap(int type);
const char* DriveActionRunningBitmap(int type);
const char* LogicalDriveActionIdleBitmap(int type);
const char* LogicalDriveActionRunningBitmap(int type);
