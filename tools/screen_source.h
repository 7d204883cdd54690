// The screen source format (screens/*.scr, described in screens/README.md): windows with their
// children and fields, and bitmaps and icons as text art, parsed into the model of
// shell/screen_records.h and shell/screen_bitmap.h. Errors read "file:line: message".
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "shell/screen_file/screen_bitmap.h"
#include "shell/screen_file/screen_records.h"

struct SourceWindow {
  std::string name;  // the object's name in "~UIW_WINDOW"
  ScreenObjectRecord record;
  std::string where;  // "file:line" of its definition
};

struct SourceImage {
  std::string name;
  bool icon = false;  // "~UI_ICON" rather than "~UI_BITMAP"
  ScreenBitmap bitmap;
  std::string where;
};

// A bitmap or icon that an object names, for the compiler to check that it exists.
struct SourceImageUse {
  std::string name;
  bool icon = false;
  std::string where;
};

struct ScreenSource {
  std::vector<SourceWindow> windows;
  std::vector<SourceImage> images;
  std::vector<SourceImageUse> imageUses;
};

// Parses one source text into `out` (appending). False with at least one error otherwise.
bool ParseScreenSource(std::string_view text, const std::string& fileName, ScreenSource& out,
                       std::vector<std::string>& errors);

// The pixel value of one text-art character: '0'-'9' and 'A'-'F' (or 'a'-'f') are palette
// indexes 0-15, '.' is transparent (255). False for any other character.
bool PixelFromChar(char c, uint8_t& value);
