/*
 * Turns native mouse messages over a channel's list into calls on its rows and notices to the
 * parent window. Event takes a snapshot of the pointer with ReadListPointer, scans the rows for
 * one that is dragged or pressed, and then picks the receiver by message. Rows feed the same path
 * through ItemMouse, so a message may arrive addressed to the row's window or to the list's.
 * MouseEventForRow evens out that difference before a row sees it. The free helpers keep no state
 * and also serve DeviceDragList.
 */
#include "shell/graphics/channel_device_list.h"

#include "platform/kit/window_manager.h"
#include "shell/graphics/drive_button.h"

bool ReadListPointer(const UIW_VT_LIST* list, const UI_EVENT& event, ListPointer* pointer) {
  const UINT message = event.message.message;
  if (list == nullptr || list->hwnd == nullptr || event.type != E_MSWINDOWS || message < WM_MOUSEFIRST ||
      message > WM_MOUSELAST)
    return false;
  GetWindowRect(list->hwnd, &pointer->rect);
  // The live screen position is read instead of the message's lParam, whose client coordinates
  // depend on which window received the message.
  GetCursorPos(&pointer->cursor);
  pointer->top = static_cast<int>(SendMessageA(list->hwnd, LB_GETTOPINDEX, 0, 0));
  return true;
}

UI_EVENT MouseEventForRow(const UI_EVENT& event, UI_WINDOW_OBJECT* row, POINT cursor) {
  UI_EVENT copy = event;
  if (row->hwnd == nullptr || event.message.hwnd == row->hwnd) return copy;
  // `cursor` is a by-value copy, so converting it here leaves the caller's screen point usable for
  // further hit tests.
  ScreenToClient(row->hwnd, &cursor);
  copy.message.hwnd = row->hwnd;
  copy.message.lParam = MAKELPARAM(cursor.x, cursor.y);
  return copy;
}

bool ListParentInFront(const UIW_VT_LIST* list) {
  WindowManager* windows = WindowManager::Current();
  return windows != nullptr && list != nullptr && list->parent != nullptr && windows->First() == list->parent;
}

ChannelDeviceList::ChannelDeviceList(int left, int top, int width, int height, const char* name, MainWindow* main,
                                     int number, bool withScrollBar)
    : UIW_VT_LIST(left, top, width, height, nullptr, 0x15, WOF_MINICELL | WOF_BORDER), channel(number), owner(main) {
  // DriveButton::ListChannel searches this string for "CHANNELVT_" and a number, so the rows
  // depend on the name given here.
  stringID = name != nullptr ? name : "";
  if (withScrollBar) Add(new UIW_SCROLL_BAR(0, 0, 0, 0, SBF_VERTICAL, 0x224));
}

// Walks the row bands downwards from the first visible element. With rect.top 100, height 20 and
// top 3, y = 125 misses the band 100 to 120 and falls in 120 to 140, giving element 4. A shared
// edge belongs to the upper row: y = 120 gives element 3.
UI_WINDOW_OBJECT* ListRowAt(const UIW_VT_LIST* list, int y, const RECT& rect, int top) {
  if (list == nullptr || top < 0) return nullptr;
  const int height =
      list->hwnd != nullptr ? static_cast<int>(SendMessageA(list->hwnd, LB_GETITEMHEIGHT, 0, 0)) : list->RowHeight();
  // LB_GETITEMHEIGHT answers LB_ERR (-1) on failure, and bands of no height could not be told
  // apart.
  if (height <= 0) return nullptr;
  const int count = static_cast<int>(list->ItemCount());
  for (int i = 0; top + i < count; ++i) {
    const int rowTop = rect.top + i * height;
    if (y < rowTop) return nullptr;
    if (y <= rowTop + height) return list->Item(static_cast<size_t>(top + i));
  }
  return nullptr;
}

UI_WINDOW_OBJECT* ChannelDeviceList::ItemAt(int, int y, const RECT& rect, int top) const {
  return ListRowAt(this, y, rect, top);
}

bool IsOverScrollBar(const UIW_VT_LIST* list, int x, int, const RECT& rect) {
  // The kit's rows are always a little narrower than their list, so it is the kit that says
  // whether the bar is shown.
  if (list == nullptr || list->ItemCount() == 0 || !list->ScrollBarShown()) return false;
  // With rect.right 300 and a bar 17 wide, x from 283 on counts as the bar.
  return x <= rect.left || x >= rect.right - GetSystemMetrics(SM_CXVSCROLL);
}

bool ChannelDeviceList::ItemMouse(UI_WINDOW_OBJECT*, const UI_EVENT& event) {
  Event(event);
  return true;
}

EVENT_TYPE ChannelDeviceList::Event(const UI_EVENT& event) {
  ListPointer pointer;
  if (!ReadListPointer(this, event, &pointer)) return UIW_VT_LIST::Event(event);
  const RECT& rect = pointer.rect;
  const POINT cursor = pointer.cursor;
  const int top = pointer.top;
  DriveButton* dragging = nullptr;
  UIW_BUTTON* pressed = nullptr;
  // Drag and press state live in the rows and are looked up again for each mouse message. If
  // several rows qualify, the last one wins.
  for (size_t i = 0; i < ItemCount(); ++i) {
    auto* row = dynamic_cast<UIW_BUTTON*>(Item(i));
    if (row == nullptr) continue;
    if (auto* drive = dynamic_cast<DriveButton*>(row); drive != nullptr && drive->dragging) dragging = drive;
    if (row->pressed) pressed = row;
  }

  switch (event.message.message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
      if (UI_WINDOW_OBJECT* row = ItemAt(cursor.x, cursor.y, rect, top)) row->Event(MouseEventForRow(event, row, cursor));
      break;
    // Chosen by state and not by position, because a drag usually ends outside the list, where
    // ItemAt could not name the right row.
    case WM_LBUTTONUP:
      // The dragged row ends its drag; a row that was pressed (and not dragged) is released.
      if (UIW_BUTTON* row = dragging != nullptr ? dragging : pressed) row->Event(MouseEventForRow(event, row, cursor));
      break;
    case WM_MOUSEMOVE: {
      // Tested before the leave conditions, so a drag that goes outside the list neither gives up
      // the capture here nor reports EV_DEVICE_LEAVE.
      if (dragging != nullptr) return dragging->Event(MouseEventForRow(event, dragging, cursor));
      const bool inFront = ListParentInFront(this);
      const bool inside = pointer.Inside();
      const bool held = GetCapture() == hwnd;
      // A row being pressed holds the capture until its button is let go.
      if (pressed != nullptr) {
        if (UI_WINDOW_OBJECT* row = ItemAt(cursor.x, cursor.y, rect, top); row != nullptr && parent != nullptr)
          parent->Event(UI_EVENT(EV_DEVICE_HOVER, 0, 0, row));
        return EV_DEVICE_HOVER;
      }
      if (!inFront || IsOverScrollBar(this, cursor.x, cursor.y, rect) || (held && !inside)) {
        if (held) ReleaseCapture();
        if (parent != nullptr) parent->Event(UI_EVENT(EV_DEVICE_LEAVE));
        return EV_DEVICE_LEAVE;
      }
      // The capture brings in the first move outside the list, which is what triggers the leave
      // branch above.
      if (!held) SetCapture(hwnd);
      if (UI_WINDOW_OBJECT* row = ItemAt(cursor.x, cursor.y, rect, top); row != nullptr && parent != nullptr)
        parent->Event(UI_EVENT(EV_DEVICE_HOVER, 0, 0, row));
      return EV_DEVICE_HOVER;
    }
    default:
      break;
  }
  return UIW_VT_LIST::Event(event);
}
