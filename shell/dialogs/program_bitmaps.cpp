#include "shell/dialogs/program_bitmaps.h"

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win32/resources.h"

namespace {

constexpr uint8_t kClear = 16;  // the transparent index, past the 16 colours

// The 16 colours the kit draws the screen file's pictures in, so that both look alike.
std::vector<RGBQUAD> Palette() {
  static const uint8_t kRgb[16][3] = {{0, 0, 0},       {0, 0, 128},     {0, 128, 0},     {0, 128, 128},
                                      {128, 0, 0},     {128, 0, 128},   {128, 128, 0},   {192, 192, 192},
                                      {128, 128, 128}, {0, 0, 255},     {0, 255, 0},     {0, 255, 255},
                                      {255, 0, 0},     {255, 0, 255},   {255, 255, 0},   {255, 255, 255}};
  std::vector<RGBQUAD> palette;
  for (const auto& c : kRgb) palette.push_back(RGBQUAD{c[2], c[1], c[0], 0});
  palette.push_back(RGBQUAD{0, 0, 0, 0});
  return palette;
}

struct Canvas {
  Canvas(int w, int h) : width(w), height(h), pixels(static_cast<size_t>(w) * h, kClear) {}
  void Set(int x, int y, uint8_t c) {
    if (x >= 0 && y >= 0 && x < width && y < height) pixels[static_cast<size_t>(y) * width + x] = c;
  }
  void Box(int x0, int y0, int x1, int y1, uint8_t c) {
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) Set(x, y, c);
  }
  // A 3-D face: light top and left edges, dark bottom and right ones.
  void Raised(int x0, int y0, int x1, int y1, uint8_t face) {
    Box(x0, y0, x1, y1, face);
    Box(x0, y0, x1, y0, 15);
    Box(x0, y0, x0, y1, 15);
    Box(x0, y1, x1, y1, 8);
    Box(x1, y0, x1, y1, 8);
  }
  // A lamp: a black-rimmed disc with a white glint at its upper left.
  void Lamp(int cx, int cy, int r, uint8_t colour) {
    for (int y = -r; y <= r; ++y)
      for (int x = -r; x <= r; ++x) {
        int d = x * x + y * y;
        if (d <= r * r) Set(cx + x, cy + y, d > (r - 1) * (r - 1) ? 0 : colour);
      }
    Set(cx - r / 2, cy - r / 2, 15);
    Set(cx - r / 2 + 1, cy - r / 2, 15);
  }
  void Register(const char* name) const {
    win32::BitmapResource bitmap;
    bitmap.width = width;
    bitmap.height = height;
    bitmap.pixels = pixels;
    bitmap.palette = Palette();
    bitmap.transparentIndex = kClear;
    win32::RegisterBitmapResource(name, bitmap);
  }
  int width, height;
  std::vector<uint8_t> pixels;
};

void Light(const char* name, uint8_t colour) {
  Canvas c(12, 12);
  c.Lamp(5, 5, 5, colour);
  c.Register(name);
}

// A desktop modem: a grey case with a dark front strip and two lamps, power and data.
void Modem(const char* name, uint8_t power, uint8_t data) {
  Canvas c(32, 16);
  c.Raised(1, 4, 30, 13, 7);
  c.Box(3, 10, 28, 11, 8);
  c.Box(4, 2, 5, 3, 0);  // the aerial of the line socket
  c.Lamp(22, 7, 2, power);
  c.Lamp(27, 7, 2, data);
  c.Register(name);
}

// Three stacked drives held by a frame, with a green lamp on each: the adapter's array.
void Logo() {
  Canvas c(48, 48);
  c.Box(4, 2, 43, 45, 1);
  c.Box(5, 3, 42, 44, 9);
  for (int i = 0; i < 3; ++i) {
    int top = 7 + i * 13;
    c.Raised(9, top, 38, top + 9, 7);
    c.Box(12, top + 4, 30, top + 5, 8);
    c.Lamp(34, top + 4, 2, 10);
  }
  c.Register("LOGO");
}

}  // namespace

void RegisterProgramBitmaps() {
  Logo();
  Light("GLIGHT", 10);
  Light("RLIGHT", 12);
  Modem("MODEMOFF", 8, 8);
  Modem("MODEMON", 10, 8);
  Modem("MODEMRD", 10, 14);
  Modem("MODEMWT", 10, 12);
}
