/*
 * Checks how a stored picture becomes an image: the colour a pixel byte stands for, the parsing of
 * raw bytes into a width, a height and rows of pixels, and the reading of a named picture out of a
 * hand-built screen file. The first two work on plain values and byte vectors; the last goes
 * through ScreenFile, whose current directory decides where a bare name is looked up.
 */
#include "shell/screen_file/screen_bitmap.h"

#include <gtest/gtest.h>

#include "tests/shell/screen_file/screen_image.h"

namespace {

// Writes width and height as little-endian 16-bit values, then one byte a pixel, without checking
// that they agree, so a case can claim a size its pixels do not fill. A negative size keeps its
// bits: -3 is stored as 0xFFFD.
std::vector<uint8_t> BitmapBytes(int16_t w, int16_t h, const std::vector<uint8_t>& pixels) {
  std::vector<uint8_t> v;
  Append16(v, static_cast<uint16_t>(w));
  Append16(v, static_cast<uint16_t>(h));
  v.insert(v.end(), pixels.begin(), pixels.end());
  return v;
}

TEST(ScreenBitmapTest, PixelsMapToThePaletteTransparencyOrBlack) {
  struct Case {
    uint8_t value;
    uint32_t argb;
  } cases[] = {
      {0, 0xFF000000}, {7, 0xFFC0C0C0}, {9, 0xFF0000FF}, {12, 0xFFFF0000}, {15, 0xFFFFFFFF},
      {255, 0x00000000},  // transparent: the background shows
      {20, 0xFF000000},   // outside the palette: black
      {16, 0xFF000000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.value));
    EXPECT_EQ(ScreenPixelArgb(c.value), c.argb);
  }
  EXPECT_TRUE(IsTransparentPixel(255));
  EXPECT_FALSE(IsTransparentPixel(20));
}

TEST(ScreenBitmapTest, TheObjectMustHoldEveryPixelAndMayHoldMore) {
  // The negative case has both sides below zero because -3 * -2 is 6, just the number of pixel
  // bytes present: a check of the product alone would let it pass.
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    ScreenStatus expected;
  } cases[] = {
      {"3x2 with six pixels", BitmapBytes(3, 2, {0, 255, 20, 12, 7, 15}), ScreenStatus::OK},
      {"empty bitmap", BitmapBytes(0, 0, {}), ScreenStatus::OK},
      {"one pixel short", BitmapBytes(3, 2, {0, 1, 2, 3, 4}), ScreenStatus::BAD_BITMAP},
      {"a byte after the last pixel", BitmapBytes(3, 2, {0, 1, 2, 3, 4, 5, 6}), ScreenStatus::OK},
      {"negative width", BitmapBytes(-3, -2, {0, 1, 2, 3, 4, 5}), ScreenStatus::BAD_BITMAP},
      {"huge size in a tiny object", BitmapBytes(32767, 32767, {1}), ScreenStatus::BAD_BITMAP},
      {"no size", {1, 0}, ScreenStatus::TRUNCATED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScreenBitmap b;
    EXPECT_EQ(ParseScreenBitmap(c.bytes, b), c.expected);
  }
  ScreenBitmap b;
  ASSERT_EQ(ParseScreenBitmap(BitmapBytes(2, 1, {3, 4, 5, 6, 7}), b), ScreenStatus::OK);
  EXPECT_EQ(b.pixels, (std::vector<uint8_t>{3, 4})) << "the bytes after the last pixel are not kept";
  ASSERT_EQ(ParseScreenBitmap(BitmapBytes(3, 2, {0, 255, 20, 12, 7, 15}), b), ScreenStatus::OK);
  EXPECT_EQ(b.width, 3);
  EXPECT_EQ(b.height, 2);
  // Rows are stored one after the other, so (1, 0) is byte 1 and (0, 1) is byte 0 + 1 * 3, the
  // fourth.
  EXPECT_EQ(b.At(1, 0), 255);
  EXPECT_EQ(b.At(0, 1), 12);
}

TEST(ScreenBitmapTest, ReadsByNameInTheBitmapDirectoryAndKeepsTheOldImageWhenMissing) {
  ScreenImage image;
  std::vector<uint8_t> root, bitmaps, icons;
  AppendEntry(root, 1, 0, "UI_BITMAP");
  AppendEntry(root, 4, 0, "UI_ICON");
  AppendEntry(bitmaps, 2, 21, "hdbig0");
  AppendEntry(bitmaps, 3, 21, "BROKEN");
  AppendEntry(icons, 5, 22, "PADDED");
  image.Directory(0, root);
  image.Directory(1, bitmaps);
  image.Object(2, 1, BitmapBytes(2, 1, {255, 20}));
  image.Object(3, 1, BitmapBytes(2, 2, {1}));
  image.Directory(4, icons);
  image.Object(5, 1, BitmapBytes(2, 2, {1, 2, 3, 4, 0, 0, 0, 0}));  // written padded to eight pixels
  ScreenFile file;
  ASSERT_EQ(file.OpenBytes(image.bytes), ScreenStatus::OK);
  ASSERT_EQ(file.ChangeDirectory("~UI_BITMAP"), ScreenStatus::OK);

  ScreenBitmap b;
  ASSERT_EQ(ReadScreenBitmap(file, "hdbig0", b), ScreenStatus::OK);
  EXPECT_EQ(b.pixels, (std::vector<uint8_t>{255, 20}));
  EXPECT_EQ(ReadScreenBitmap(file, "ldbig", b), ScreenStatus::NOT_FOUND);
  EXPECT_EQ(ReadScreenBitmap(file, "BROKEN", b), ScreenStatus::BAD_BITMAP);
  // Neither the missing name nor the BROKEN object, one byte for 2x2 pixels, may touch the image
  // read before.
  EXPECT_EQ(b.pixels, (std::vector<uint8_t>{255, 20}));

  // An icon whose object runs on past its pixels is read, without the padding.
  ASSERT_EQ(ReadScreenBitmap(file, "~UI_ICON~PADDED", b), ScreenStatus::OK);
  EXPECT_EQ(b.width, 2);
  EXPECT_EQ(b.height, 2);
  EXPECT_EQ(b.pixels, (std::vector<uint8_t>{1, 2, 3, 4}));
}

}  // namespace
