#include "shell/graphics/device_drag_list.h"

DeviceDragList::DeviceDragList(int left, int top, int width, int height, const char* name, int number,
                               bool withScrollBar)
    : UIW_VT_LIST(left, top, width, height, nullptr, 0x15, WOF_MINICELL | WOF_BORDER), channel(number) {
  stringID = name != nullptr ? name : "";
  if (withScrollBar) Add(new UIW_SCROLL_BAR(0, 0, 0, 0, SBF_VERTICAL, 0x224));
}

EVENT_TYPE DeviceDragList::Event(const UI_EVENT& event) { return UIW_VT_LIST::Event(event); }

bool DeviceDragList::ItemMouse(UI_WINDOW_OBJECT*, const UI_EVENT&) { return false; }

UI_WINDOW_OBJECT* DeviceDragList::ItemAt(int, int, const RECT&, int) const { return nullptr; }
