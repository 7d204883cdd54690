#include "shell/graphics/device_drag_list.h"

#include "shell/event_codes.h"
#include "shell/graphics/channel_device_list.h"

DeviceDragList::DeviceDragList(int left, int top, int width, int height, const char* name, int number,
                               bool withScrollBar)
    : UIW_VT_LIST(left, top, width, height, nullptr, 0x15, WOF_MINICELL | WOF_BORDER), channel(number) {
  stringID = name != nullptr ? name : "";
  if (withScrollBar) Add(new UIW_SCROLL_BAR(0, 0, 0, 0, SBF_VERTICAL, 0x224));
}

UI_WINDOW_OBJECT* DeviceDragList::ItemAt(int, int y, const RECT& rect, int top) const {
  return ListRowAt(this, y, rect, top);
}

bool DeviceDragList::ItemMouse(UI_WINDOW_OBJECT*, const UI_EVENT& event) {
  Event(event);
  // The row still takes its own clicks (choosing it).
  return false;
}

EVENT_TYPE DeviceDragList::Event(const UI_EVENT& event) {
  ListPointer pointer;
  if (!ReadListPointer(this, event, &pointer)) return UIW_VT_LIST::Event(event);
  const RECT& rect = pointer.rect;
  const POINT cursor = pointer.cursor;
  const int top = pointer.top;
  const bool onList = event.message.hwnd == hwnd;
  switch (event.message.message) {
    case WM_MOUSEMOVE: {
      const bool held = GetCapture() == hwnd;
      const bool inside = pointer.Inside();
      if (held && (!inside || !ListParentInFront(this) || IsOverScrollBar(this, cursor.x, cursor.y, rect))) {
        ReleaseCapture();
        if (parent != nullptr) parent->Event(UI_EVENT(EV_DEVICE_LEAVE, channel));
        break;
      }
      // A row being clicked holds the capture until its button is let go.
      if (!held && GetCapture() == nullptr) SetCapture(hwnd);
      if (UI_WINDOW_OBJECT* row = ItemAt(cursor.x, cursor.y, rect, top); row != nullptr && parent != nullptr)
        parent->Event(UI_EVENT(EV_DEVICE_HOVER, channel, ItemIndex(row), row));
      break;
    }
    case WM_RBUTTONDOWN:
      if (UI_WINDOW_OBJECT* row = ItemAt(cursor.x, cursor.y, rect, top); row != nullptr && parent != nullptr)
        parent->Event(UI_EVENT(EV_DEVICE_PROPERTY, channel, ItemIndex(row), row));
      break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      // The list holds the capture, so the press came to it: the row under the pointer takes it
      // as if the list were not holding it.
      if (onList)
        if (UI_WINDOW_OBJECT* row = ItemAt(cursor.x, cursor.y, rect, top)) {
          ReleaseCapture();
          return row->Event(MouseEventForRow(event, row, cursor));
        }
      break;
    default:
      break;
  }
  return UIW_VT_LIST::Event(event);
}
