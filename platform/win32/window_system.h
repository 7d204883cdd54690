// The window system: the one context that holds every window, class, menu, timer, message queue
// and the desktop image. The Win32 functions of user.h and gdi.h act on the current window
// system; creating one makes it current and destroying it destroys its windows and makes none
// current. Tests create a fresh one per test, with the headless display, a clock they step and
// input they inject.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/win32/display.h"
#include "platform/win32/user.h"

namespace win32 {

struct WindowSystemOptions {
  int width = 1024;  // the desktop's size
  int height = 768;
  // Milliseconds, monotonic. Null: the real monotonic clock.
  std::function<uint64_t()> clock;
};

class WindowSystem {
public:
  // REQUIRES: no other window system is current. The calling thread becomes the
  // user-interface thread. MessageBoxA shows real boxes while this window system lives.
  explicit WindowSystem(std::unique_ptr<Display> display, WindowSystemOptions options = {});
  ~WindowSystem();
  WindowSystem(const WindowSystem&) = delete;
  WindowSystem& operator=(const WindowSystem&) = delete;

  static WindowSystem* Current();

  Display& display();
  int width() const;
  int height() const;
  void Resize(int width, int height);
  uint64_t Now() const;

  // ---- Input (thread-safe; wakes the loop) ----
  void Inject(const InputEvent& event);
  void InjectMouseMove(int x, int y);
  void InjectClick(int x, int y, int button = 1);  // move, press, release
  void InjectButton(int x, int y, int button, bool down);
  // The wheel turned at (x, y): positive notches away from the user (up).
  void InjectWheel(int x, int y, int notches);
  void InjectKey(UINT virtualKey);  // press and release
  void InjectKeyDown(UINT virtualKey);
  void InjectKeyUp(UINT virtualKey);
  // Keys for each character (Shift for capitals and shifted signs).
  void InjectText(const std::string& text);
  void InjectClose();  // the display's window is being closed
  // The display's window took (true) or lost (false) the focus: activation enters or leaves
  // the program, and its top-level windows get WM_ACTIVATEAPP (wParam 1 or 0) when it changes.
  void InjectActivateApp(bool active);
  bool AppActive() const;  // true at start

  // ---- Test hooks ----
  // Called on the user-interface thread each time a modal loop (message box, dialog box, menu,
  // print dialog) has shown its window and is about to wait; `window` is that window.
  void SetModalHook(std::function<void(HWND window)> hook);
  // The top modal window (message box, dialog box, menu), or null.
  HWND ModalWindow() const;

  // ---- The desktop ----
  // Carries out every pending paint (WM_NCPAINT, WM_PAINT) and shows the result.
  void PaintAll();
  // Copies of the desktop image: 0x00RRGGBB pixels, rows top to bottom.
  std::vector<uint32_t> DesktopPixels() const;
  uint32_t DesktopPixel(int x, int y) const;
  bool SaveDesktopPng(const std::string& path) const;

  // Runs `call` on the user-interface thread at its next wait for messages and returns its
  // result; on that thread it runs at once. 0, with nothing run, once the window system closes.
  intptr_t RunOnUiThread(const std::function<intptr_t()>& call);

  struct Impl;
  Impl& impl() { return *impl_; }

private:
  std::shared_ptr<Impl> impl_;
};

// A cursor of the program's own resources, found by LoadCursorA(instance, name); the image is
// width x height pixels, 0 transparent, 1 black, 2 white, rows top-down.
bool RegisterCursorResource(const std::string& name, int width, int height, int hotX, int hotY,
                            const std::vector<BYTE>& pixels);
// A dialog template of the program's resources, found by CreateDialogA by name. The template
// and its items are copied.
bool RegisterDialogTemplate(const std::string& name, const DLGTEMPLATE_& tmpl);

// The shape shown for a cursor handle (for tests and displays).
PointerShape ShapeOfCursor(HCURSOR cursor);

}  // namespace win32
