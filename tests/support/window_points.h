// Where a test clicks a kit object: the middle of its native window, and the point of a
// top-level window's caption that hits its close box (as laid out on the headless display,
// which an X display shows pixel for pixel).
#pragma once

#include "platform/kit/window_object.h"
#include "platform/win32/user.h"

namespace xtest {

inline POINT Middle(UI_WINDOW_OBJECT* object) {
  RECT r{};
  if (object != nullptr && object->hwnd != nullptr) GetWindowRect(object->hwnd, &r);
  return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// {-1, -1} when the caption has no close box.
inline POINT CloseBox(UI_WINDOW_OBJECT* window) {
  RECT r{};
  GetWindowRect(window->hwnd, &r);
  for (int y = r.top; y < r.top + 40; ++y)
    for (int x = r.right - 1; x > r.right - 60; --x)
      if (SendMessageA(window->hwnd, WM_NCHITTEST, 0, MAKELPARAM(x, y)) == HTCLOSE) return POINT{x - 4, y + 4};
  return POINT{-1, -1};
}

}  // namespace xtest
