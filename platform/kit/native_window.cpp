#include "platform/kit/native_window.h"

#include <string_view>

#include "platform/kit/controls.h"
#include "platform/kit/window_object.h"

namespace kitnative {

namespace {

LRESULT CALLBACK ObjectProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTA*>(lParam);
    auto* object = static_cast<UI_WINDOW_OBJECT*>(create->lpCreateParams);
    SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(object));
    if (object) object->hwnd = window;
    return DefWindowProcA(window, message, wParam, lParam);
  }
  UI_WINDOW_OBJECT* object = ObjectOf(window);
  if (!object || object->hwnd != window) return DefWindowProcA(window, message, wParam, lParam);
  // The rows of a list that takes their mouse let it through to the list's window.
  if (message == WM_NCHITTEST && object->searchID != ID_SCROLL_BAR)
    if (auto* list = dynamic_cast<UIW_VT_LIST*>(object->parent); list && list->takesRowMouse) return HTTRANSPARENT;
  // Objects that are not selectable get no mouse or keyboard input.
  if (IsInputMessage(message) && !object->IsSelectable()) {
    // The wheel goes on to the parent, which may scroll (a list over a greyed row).
    return message == WM_MOUSEWHEEL ? DefWindowProcA(window, message, wParam, lParam) : 0;
  }
  UI_EVENT event;
  event.type = (message == WM_KEYDOWN || message == WM_SYSKEYDOWN) ? E_KEY : E_MSWINDOWS;
  event.rawCode = event.type == E_KEY ? static_cast<RAW_CODE>(wParam & 0xFF) : static_cast<RAW_CODE>(message);
  event.message = MSG{window, message, wParam, lParam, 0, POINT{0, 0}};
  // A list hears the mouse over its rows before they do (the rows are windows of their own).
  if (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST)
    if (auto* list = dynamic_cast<UIW_VT_LIST*>(object->parent); list && list->ItemMouse(object, event)) return 0;
  LRESULT answer = object->Event(event);
  if (message == WM_NCDESTROY && object->hwnd == window) object->hwnd = nullptr;
  return answer;
}

void RegisterOnce() {
  WNDCLASSA existing;
  if (GetClassInfoA(nullptr, kClassName, &existing)) return;
  WNDCLASSA wc{};
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = ObjectProc;
  wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  wc.lpszClassName = kClassName;
  RegisterClassA(&wc);
}

}  // namespace

bool IsInputMessage(UINT message) {
  return (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) || message == WM_MOUSEWHEEL || message == WM_KEYDOWN ||
         message == WM_KEYUP || message == WM_CHAR || message == WM_SYSKEYDOWN ||
         message == WM_SYSKEYUP || message == WM_SYSCHAR;
}

HWND Create(UI_WINDOW_OBJECT* object, HWND parent, DWORD style, DWORD exStyle) {
  RegisterOnce();
  const UI_REGION& r = object->trueRegion;
  HWND window = CreateWindowExA(exStyle, kClassName, object->Text(), style, r.left, r.top,
                                r.right - r.left + 1, r.bottom - r.top + 1, parent, nullptr,
                                nullptr, object);
  if (!window) object->hwnd = nullptr;
  return window;
}

void Destroy(HWND window) {
  if (!window || !IsWindow(window)) return;
  SetWindowLongPtrA(window, GWLP_USERDATA, 0);
  DestroyWindow(window);
}

UI_WINDOW_OBJECT* ObjectOf(HWND window) {
  if (!window || !IsWindow(window)) return nullptr;
  WNDCLASSA info;
  char name[32] = {};
  if (GetClassNameA(window, name, sizeof name) <= 0) return nullptr;
  (void)info;
  if (std::string_view(name) != kClassName) return nullptr;
  return reinterpret_cast<UI_WINDOW_OBJECT*>(GetWindowLongPtrA(window, GWLP_USERDATA));
}

}  // namespace kitnative
