// The list "CHANNELVT_%d" of one channel on the main window. Its rows are DriveButtons; the
// list sees the mouse over them first and routes it: a press goes to the row under the
// pointer, its release to the row dragged or pressed, a move while a row is dragged to that
// row, and otherwise a move tells the main
// window which row the pointer is over (EV_DEVICE_HOVER, data the row) or that it left the
// list (EV_DEVICE_LEAVE). The list holds the mouse capture while the pointer is over it.
#pragma once

#include <cstdint>

#include "platform/kit/controls.h"
#include "shell/event_codes.h"

class MainWindow;


class ChannelDeviceList : public UIW_VT_LIST {
public:
  // A kit list at (left, top), width x height mini-cells, list flags 0x15 and object flags
  // 0x44, named `name`; with a vertical scroll bar when `withScrollBar`.
  ChannelDeviceList(int left, int top, int width, int height, const char* name, MainWindow* owner, int channel,
                    bool withScrollBar);

  // The mouse routing above for native mouse messages; everything but a mouse move then goes
  // to the kit list.
  EVENT_TYPE Event(const UI_EVENT& event) override;
  // The rows' mouse messages come here first and take the same routing.
  bool ItemMouse(UI_WINDOW_OBJECT* item, const UI_EVENT& event) override;

  // The row whose band holds the screen point's y: rows are the list's item height apart from
  // the top of `rect` (the list's screen rectangle), the first being element `topIndex`. Null
  // above the list and below its last row.
  UI_WINDOW_OBJECT* ItemAt(int x, int y, const RECT& rect, int topIndex) const;

  int32_t channel;
  MainWindow* owner;
};

// Where the pointer is for a list's mouse routing: the list's screen rectangle, the pointer's
// screen position and the list's top index (LB_GETTOPINDEX).
struct ListPointer {
  RECT rect{};
  POINT cursor{};
  int top = 0;
  bool Inside() const {
    return cursor.x > rect.left && cursor.x < rect.right && cursor.y > rect.top && cursor.y < rect.bottom;
  }
};
// False for a list without a native window, or for an event that is not a native mouse message.
bool ReadListPointer(const UIW_VT_LIST* list, const UI_EVENT& event, ListPointer* pointer);

// The row of `list` whose band holds y, as ChannelDeviceList::ItemAt.
UI_WINDOW_OBJECT* ListRowAt(const UIW_VT_LIST* list, int y, const RECT& rect, int topIndex);
// A mouse message as the row's own window would have had it (it may have come to the list's
// window, which holds the capture): its window and the pointer in its client coordinates.
UI_EVENT MouseEventForRow(const UI_EVENT& event, UI_WINDOW_OBJECT* row, POINT cursor);
// The list's parent is the front window of the window manager.
bool ListParentInFront(const UIW_VT_LIST* list);

// The point is over the list's vertical scroll bar: the list has rows and shows its bar, and x
// is on its left edge or within the bar's width (SM_CXVSCROLL) of its right edge.
bool IsOverScrollBar(const UIW_VT_LIST* list, int x, int y, const RECT& rect);
