// The displays the window system shows its desktop on. The desktop is one image (0x00RRGGBB
// pixels) drawn by the window system; a display shows it and turns its own input into
// InputEvents. The headless display shows nothing and has no input of its own: tests inject
// input through the window system.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/win32/gdi.h"

namespace win32 {

struct InputEvent {
  enum Kind { kMouseMove, kButtonDown, kButtonUp, kKeyDown, kKeyUp, kClose, kResize, kExpose, kWheel, kFocusIn, kFocusOut };
  // kFocusIn / kFocusOut: the display's window took or lost the input focus (the program's
  // activation).
  Kind kind = kMouseMove;
  int x = 0;  // desktop coordinates (mouse, kExpose), or the new size (kResize)
  int y = 0;
  int button = 0;  // 1 left, 2 middle, 3 right
  int wheel = 0;   // kWheel: WHEEL_DELTA per notch, positive away from the user (up)
  UINT virtualKey = 0;
  int width = 0;  // kExpose: the area to show again
  int height = 0;
};

enum class PointerShape { kArrow, kWait, kIBeam, kCross, kHand, kNo, kSizeAll, kCustom };

// A cursor of the program's own: width x height pixels, 0 transparent, 1 black, 2 white, rows
// top-down, with its hot spot. `name` (the resource's, unique) identifies it.
struct CursorImage {
  std::string name;
  int width = 0;
  int height = 0;
  int hotX = 0;
  int hotY = 0;
  std::vector<BYTE> pixels;
};

class Display {
public:
  virtual ~Display() = default;
  virtual bool IsHeadless() const = 0;
  // The descriptor the loop polls for input, or -1.
  virtual int ConnectionFd() const { return -1; }
  // Appends the input that has arrived, without waiting.
  virtual void ReadInput(std::vector<InputEvent>& /*out*/) {}
  // Shows `area` of the desktop image (rows of `stride` bytes).
  virtual void Present(const uint32_t* /*pixels*/, int /*width*/, int /*height*/, int /*stride*/,
                       const RECT& /*area*/) {}
  // The desktop changed size (the window system asked for it, or it follows a kResize).
  virtual void Resize(int /*width*/, int /*height*/) {}
  virtual void SetPointerShape(PointerShape /*shape*/) {}
  // Shows a cursor of the program's own; the image stays valid for the process's life.
  virtual void SetPointerImage(const CursorImage& /*image*/) { SetPointerShape(PointerShape::kCustom); }
  // What the display shows now: the shape, and for kCustom the image's name ("" otherwise).
  virtual PointerShape ShownShape() const { return PointerShape::kArrow; }
  virtual std::string ShownImage() const { return ""; }
  // The X window that shows the desktop, 0 when there is none.
  virtual unsigned long NativeWindow() const { return 0; }
};

std::unique_ptr<Display> CreateHeadlessDisplay();
// Opens an X11 display (name null: $DISPLAY) with one window of the given size titled `title`;
// null when the X server cannot be reached.
std::unique_ptr<Display> OpenX11Display(const char* name, int width, int height,
                                        const std::string& title);

}  // namespace win32
