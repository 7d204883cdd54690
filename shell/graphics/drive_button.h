// One row of a channel list of the main window: a drive (or another device) of one target. The
// list it sits in gives its channel; the list routes the mouse over it (ChannelDeviceList).
//
// A ready, failed or online disk is dragged with the left button (not in view-only mode) onto
// the tool box's drop targets or a logical-drive icon; the cursor says whether the drop would
// be taken (BULLSEYE) or not (NODROP). A right click, or a click that chooses the row, opens
// the device menu (EV_DEVICE_MENU queued).
#pragma once

#include <cstdint>

#include "platform/kit/controls.h"

class MainWindow;

class DriveButton : public UIW_BUTTON {
public:
  // The kit button of the row, in the kit's font 0; `row` is the target.
  DriveButton(int row, int left, int top, int width, const char* text, uint16_t btFlags, uint16_t woFlags,
              USER_FUNCTION userFunction, EVENT_TYPE value, const char* bitmapName);

  EVENT_TYPE Event(const UI_EVENT& event) override;
  void CreateNative(HWND parentWindow) override;

  int32_t dragging = 0;
  int32_t row;
  RECT windowRect{};

private:
  // The list's channel (as "CHANNELVT_%d" names it) and the channel it shows on the adapter.
  int ListChannel() const;
  MainWindow* Main() const;
  void QueueDeviceMenu();
  void TrackDrag(POINT cursor);
  void Drop(POINT cursor);
};
