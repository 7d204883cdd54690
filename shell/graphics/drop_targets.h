// The drop targets of the main window's tool box: FORMAT_BUTTON, REBUILD_BUTTON and
// TRASH_BUTTON for drives, INIT_BUTTON and PARITY_BUTTON for logical drives. Each counts the
// operations started through it and marks the drives or logical drives they run on. What a
// drop does is the drag-and-drop issue's.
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

  int32_t runningCount = 0;
  int32_t type;
  RECT windowRect{};
  std::array<uint8_t, kMaxLogicalDrives> busy{};
  MainWindow* owner;
};

const char* DriveActionName(int type);
const char* LogicalDriveActionName(int type);
