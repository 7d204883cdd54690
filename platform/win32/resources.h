// The program's own resources. On Windows the bitmaps are linked into the program file; here
// the program registers them once at start-up, and LoadBitmapA makes a native bitmap of one.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/win32/gdi.h"

// A new bitmap of the program's resource `name` (matched without regard to case), which the
// caller deletes with DeleteObject; null when there is none. The module
// handle is not looked at: the program is the only module.
HBITMAP LoadBitmapA(HINSTANCE instance, LPCSTR name);

namespace win32 {

// An indexed picture: one byte a pixel, rows top-down; the palette's colours, and the index
// drawn transparent (-1 for none).
struct BitmapResource {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;
  std::vector<RGBQUAD> palette;
  int transparentIndex = -1;
};

// Registers (or replaces) the resource `name`. False when the picture's size does not match
// its pixels or is empty.
bool RegisterBitmapResource(const char* name, const BitmapResource& bitmap);
// Forgets every resource (tests).
void ClearBitmapResources();

}  // namespace win32
