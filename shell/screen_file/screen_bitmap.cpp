/*
 * Decodes bitmap objects of the screen file and turns their pixel bytes into colours. Reading by
 * path fetches the object's bytes from the file and passes them to the same decoder that serves
 * callers with bytes in hand. Both public entry points run inside ReadWithoutThrowing, so a failed
 * allocation comes back as a status.
 */
#include "shell/screen_file/screen_bitmap.h"

#include "platform/base/byte_order.h"

const std::array<ScreenRgb, 16> SCREEN_PALETTE = {{
    {0, 0, 0}, {0, 0, 128}, {0, 128, 0}, {0, 128, 128},
    {128, 0, 0}, {128, 0, 128}, {128, 128, 0}, {192, 192, 192},
    {128, 128, 128}, {0, 0, 255}, {0, 255, 0}, {0, 255, 255},
    {255, 0, 0}, {255, 0, 255}, {255, 255, 0}, {255, 255, 255},
}};

ScreenRgb ScreenPixelColour(uint8_t value) {
  return value < SCREEN_PALETTE.size() ? SCREEN_PALETTE[value] : ScreenRgb{};
}

uint32_t ScreenPixelArgb(uint8_t value) {
  // Tested first, because ScreenPixelColour would turn 255 into opaque black. Value 9 is blue 255
  // and gives 0xFF0000FF.
  if (IsTransparentPixel(value)) return 0;
  const ScreenRgb c = ScreenPixelColour(value);
  return 0xFF000000u | (static_cast<uint32_t>(c.red) << 16) | (static_cast<uint32_t>(c.green) << 8) | c.blue;
}

namespace {

ScreenStatus DecodeBitmap(std::span<const uint8_t> object, ScreenBitmap& out, std::string* why) {
  // Must come before the header size is subtracted below, or the unsigned result would wrap for a
  // short object.
  if (object.size() < SCREEN_BITMAP_HEADER_SIZE) {
    if (why) *why = "bitmap of " + std::to_string(object.size()) + " bytes has no size";
    return ScreenStatus::TRUNCATED;
  }
  const auto width = static_cast<int16_t>(le::Get16(object.data()));
  const auto height = static_cast<int16_t>(le::Get16(object.data() + 2));
  // Two negative dimensions give a positive product, so each sign is tested as well. An object of
  // 10 bytes has 6 for pixels: 3x2 fits, 3x3 is refused.
  const int64_t pixels = static_cast<int64_t>(width) * height;
  // Bytes after the last pixel are not the image's (some writers pad the object).
  if (width < 0 || height < 0 || static_cast<uint64_t>(pixels) > object.size() - SCREEN_BITMAP_HEADER_SIZE) {
    if (why)
      *why = "bitmap " + std::to_string(width) + "x" + std::to_string(height) + " in an object of " +
             std::to_string(object.size() - SCREEN_BITMAP_HEADER_SIZE) + " pixel bytes";
    return ScreenStatus::BAD_BITMAP;
  }
  out.width = width;
  out.height = height;
  const auto first = object.begin() + SCREEN_BITMAP_HEADER_SIZE;
  out.pixels.assign(first, first + static_cast<std::ptrdiff_t>(pixels));
  return ScreenStatus::OK;
}

// A bitmap by path; may throw on a failed allocation (its caller catches).
ScreenStatus ReadNamedBitmap(const ScreenFile& file, std::string_view path, ScreenBitmap& out, std::string* why) {
  std::vector<uint8_t> bytes;
  if (ScreenStatus s = file.OpenObject(path, bytes); s != ScreenStatus::OK) {
    if (why) *why = "\"" + std::string(path) + "\": " + file.LastError();
    return s;
  }
  // Decoded into a local first, so a failure leaves the caller's bitmap as it was.
  ScreenBitmap bitmap;
  if (ScreenStatus s = ParseScreenBitmap(bytes, bitmap, why); s != ScreenStatus::OK) return s;
  out = std::move(bitmap);
  return ScreenStatus::OK;
}

}  // namespace

ScreenStatus ParseScreenBitmap(std::span<const uint8_t> object, ScreenBitmap& out, std::string* why) {
  return ReadWithoutThrowing([&] { return DecodeBitmap(object, out, why); });
}

ScreenStatus ReadScreenBitmap(const ScreenFile& file, std::string_view path, ScreenBitmap& out, std::string* why) {
  return ReadWithoutThrowing([&] { return ReadNamedBitmap(file, path, out, why); });
}
