// Bitmaps ("~UI_BITMAP", class 21) and icons ("~UI_ICON", class 22) of the screen file:
//   int16 width w, int16 height h, w * h bytes row by row from the top, one per pixel.
// Pixel values 0-15 are the 16-colour palette, 255 is transparent, any other value is black.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shell/screen_file/screen_file.h"

constexpr uint8_t SCREEN_PIXEL_TRANSPARENT = 255;
constexpr size_t SCREEN_BITMAP_HEADER_SIZE = 4;

struct ScreenRgb {
  uint8_t red = 0, green = 0, blue = 0;
  bool operator==(const ScreenRgb&) const = default;
};

extern const std::array<ScreenRgb, 16> SCREEN_PALETTE;

inline bool IsTransparentPixel(uint8_t value) { return value == SCREEN_PIXEL_TRANSPARENT; }
// The colour of an opaque pixel: the palette for 0-15, black for any other value.
ScreenRgb ScreenPixelColour(uint8_t value);
// 0xAARRGGBB: 0 (fully transparent) for 255, else opaque.
uint32_t ScreenPixelArgb(uint8_t value);

struct ScreenBitmap {
  int16_t width = 0;
  int16_t height = 0;
  std::vector<uint8_t> pixels;  // width * height, row by row from the top

  uint8_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
  bool operator==(const ScreenBitmap&) const = default;
};

// Decodes a bitmap object. The object must hold at least 4 + width * height bytes, with
// neither dimension negative (BAD_BITMAP otherwise; TRUNCATED under 4 bytes); bytes after
// the last pixel are ignored.
ScreenStatus ParseScreenBitmap(std::span<const uint8_t> object, ScreenBitmap& out, std::string* why = nullptr);
// Reads a bitmap by path (a bare name is looked up in the current directory, which callers
// set to "~UI_BITMAP" or "~UI_ICON"). On failure `out` is left unchanged.
ScreenStatus ReadScreenBitmap(const ScreenFile& file, std::string_view path, ScreenBitmap& out,
                              std::string* why = nullptr);
