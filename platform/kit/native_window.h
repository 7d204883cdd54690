// The native side of kit objects: one window class whose procedure hands each message to the
// object it belongs to, as an E_MSWINDOWS (or E_KEY) event through the object's Event.
#pragma once

#include "platform/win32/user.h"

class UI_WINDOW_OBJECT;

namespace kitnative {

constexpr const char* kClassName = "KitObject";

// Creates the object's native window; its region is the object's trueRegion. Null when the
// window system refuses (no window system, or a parent that is gone).
HWND Create(UI_WINDOW_OBJECT* object, HWND parent, DWORD style, DWORD exStyle);
// Cuts the window off its object, then destroys it.
void Destroy(HWND window);
// The object of a native window of the kit, or null.
UI_WINDOW_OBJECT* ObjectOf(HWND window);
bool IsInputMessage(UINT message);

}  // namespace kitnative
