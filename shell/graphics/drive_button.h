// One row of a channel list of the main window: a drive (or another device) of one target. The
// list it sits in gives its channel.
#pragma once

#include <cstdint>

#include "platform/kit/controls.h"

class DriveButton : public UIW_BUTTON {
public:
  // The kit button of the row, in the kit's font 0; `row` is the target.
  DriveButton(int row, int left, int top, int width, const char* text, uint16_t btFlags, uint16_t woFlags,
              USER_FUNCTION userFunction, EVENT_TYPE value, const char* bitmapName);

  int32_t dragging = 0;
  int32_t row;
  RECT windowRect{};
};
