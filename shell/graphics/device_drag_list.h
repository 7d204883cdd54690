// The channel list of the configuration windows and the enclosure view: a kit list that holds
// the mouse capture while the pointer is over it and tells its parent which row the pointer is
// over (EV_DEVICE_HOVER, data the row), that it left (EV_DEVICE_LEAVE), and which row was
// right-clicked (EV_DEVICE_PROPERTY, data the row). It hands no clicks to its rows and knows
// no drags.
#pragma once

#include <cstdint>

#include "platform/kit/controls.h"

class DeviceDragList : public UIW_VT_LIST {
public:
  // A kit list at (left, top), width x height mini-cells, list flags 0x15 and object flags
  // 0x44, named `name` (null: none); with a vertical scroll bar when `withScrollBar`.
  DeviceDragList(int left, int top, int width, int height, const char* name, int channel, bool withScrollBar);

  // The routing above for native mouse messages; every event then goes to the kit list.
  EVENT_TYPE Event(const UI_EVENT& event) override;
  // The rows' mouse messages come here first and take the same routing.
  bool ItemMouse(UI_WINDOW_OBJECT* item, const UI_EVENT& event) override;

  // The row whose band holds the screen point's y, as ChannelDeviceList::ItemAt.
  UI_WINDOW_OBJECT* ItemAt(int x, int y, const RECT& rect, int topIndex) const;

  int32_t channel;
};
