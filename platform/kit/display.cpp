/*
 * Holds the display's shared drawing facts: screen size, cell metrics, the 16 colours and two
 * fonts. The newest WindowsDisplay is the current one and remembers its predecessor, so displays
 * should be destroyed in the reverse order of their creation. Layout passes cell regions through
 * ToPixels, while painting uses Colour, Font and CreateBitmap.
 */
#include "platform/kit/display.h"

#include <algorithm>

#include "platform/win32/window_system.h"

namespace {

WindowsDisplay* gCurrent = nullptr;

// RGBQUAD lists blue, green, red, so entry 1 is dark blue and entry 4 dark red. Colour and
// CreateBitmap share this table.
constexpr RGBQUAD kPalette[16] = {
    {0, 0, 0, 0},       {128, 0, 0, 0},     {0, 128, 0, 0},     {128, 128, 0, 0},
    {0, 0, 128, 0},     {128, 0, 128, 0},   {0, 128, 128, 0},   {192, 192, 192, 0},
    {128, 128, 128, 0}, {255, 0, 0, 0},     {0, 255, 0, 0},     {255, 255, 0, 0},
    {0, 0, 255, 0},     {255, 0, 255, 0},   {0, 255, 255, 0},   {255, 255, 255, 0},
};

}  // namespace

WindowsDisplay::WindowsDisplay(HINSTANCE instance, HINSTANCE, int showMode)
    : instance(instance), showMode(showMode), previous_(gCurrent) {
  gCurrent = this;
}

WindowsDisplay::~WindowsDisplay() {
  for (HFONT& f : fonts_) {
    // The fonts are deleted only while a window system exists.
    if (f && win32::WindowSystem::Current()) DeleteObject(f);
    f = nullptr;
  }
  if (gCurrent == this) gCurrent = previous_;
}

WindowsDisplay* WindowsDisplay::Current() { return gCurrent; }

int WindowsDisplay::Width() const {
  // Without a window system the size is taken as 1024 by 768.
  auto* ws = win32::WindowSystem::Current();
  return ws ? ws->width() : 1024;
}

int WindowsDisplay::Height() const {
  auto* ws = win32::WindowSystem::Current();
  return ws ? ws->height() : 768;
}

// The lower limits also keep the mini denominator from being zero in the conversions.
bool WindowsDisplay::ValidMetrics(const Metrics& m) {
  return m.cellWidth >= 1 && m.cellWidth <= 64 && m.cellHeight >= 1 && m.cellHeight <= 128 && m.miniNumerator >= 1 &&
         m.miniNumerator <= 64 && m.miniDenominator >= 1 && m.miniDenominator <= 64;
}

void WindowsDisplay::SetMetrics(const Metrics& m) {
  // The metrics come from the screen file: keep the current ones unless they make sense.
  if (ValidMetrics(m)) metrics_ = m;
}

namespace {

int ToPixelsX(int cells, bool mini, const WindowsDisplay::Metrics& m) {
  long v = static_cast<long>(cells) * m.cellWidth;
  // Multiplies before dividing, so the fraction is cut just once: 5 cells of 8 at 1/3 give 40 / 3
  // = 13.
  return static_cast<int>(mini ? v * m.miniNumerator / m.miniDenominator : v);
}

int ToPixelsY(int cells, bool mini, const WindowsDisplay::Metrics& m) {
  long v = static_cast<long>(cells) * m.cellHeight;
  return static_cast<int>(mini ? v * m.miniNumerator / m.miniDenominator : v);
}

}  // namespace

int WindowsDisplay::CellsToPixelsX(int cells, bool mini) const { return ToPixelsX(cells, mini, metrics_); }

int WindowsDisplay::CellsToPixelsY(int cells, bool mini) const { return ToPixelsY(cells, mini, metrics_); }

UI_REGION WindowsDisplay::ToPixels(const UI_REGION& r, bool mini) const { return ToPixels(r, mini, metrics_); }

UI_REGION WindowsDisplay::ToPixels(const UI_REGION& r, bool mini, const Metrics& m) {
  UI_REGION p;
  p.left = ToPixelsX(r.left, mini, m);
  p.top = ToPixelsY(r.top, mini, m);
  // Right and bottom are inclusive, so the cell after the last is converted and one pixel taken
  // off. With cells 8 wide, cells 2 to 4 become pixels 16 to 39, and a region starting at cell 5
  // begins at 40, without gap or overlap, also in mini cells.
  p.right = ToPixelsX(r.right + 1, mini, m) - 1;
  p.bottom = ToPixelsY(r.bottom + 1, mini, m) - 1;
  return p;
}

COLORREF WindowsDisplay::Colour(int index) {
  // An index outside the table gives black.
  if (index < 0 || index > 15) return RGB(0, 0, 0);
  const RGBQUAD& q = kPalette[index];
  return RGB(q.rgbRed, q.rgbGreen, q.rgbBlue);
}

HFONT WindowsDisplay::Font(int font) {
  // Font 1 is bold and every other number the normal face. Each is made on first use and kept; the
  // display owns it, so callers must not delete it.
  int i = font == 1 ? 1 : 0;
  if (!fonts_[i])
    fonts_[i] = CreateFontA(-12, 0, 0, 0, i ? FW_BOLD : FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0,
                            VARIABLE_PITCH, "DejaVu Sans");
  return fonts_[i];
}

HBITMAP WindowsDisplay::CreateBitmap(const UI_IMAGE& image) {
  // Refuses an empty image or one whose pixel count does not match its size, so the pixel data is
  // never read past its end. Callers must expect null.
  if (image.width <= 0 || image.height <= 0 ||
      image.pixels.size() != static_cast<size_t>(image.width) * static_cast<size_t>(image.height))
    return nullptr;
  return win32::CreateIndexedBitmap(image.width, image.height, image.pixels.data(), kPalette, 16, 255);
}

HDC WindowsDisplay::BeginDraw(HWND window) { return window ? GetDC(window) : nullptr; }

// Gives back the DC from BeginDraw for the same window; a null window or DC is ignored.
void WindowsDisplay::EndDraw(HWND window, HDC dc) {
  if (window && dc) ReleaseDC(window, dc);
}
