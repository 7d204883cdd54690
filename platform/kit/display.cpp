#include "platform/kit/display.h"

#include <algorithm>

#include "platform/win32/window_system.h"

namespace {

WindowsDisplay* gCurrent = nullptr;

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
    if (f && win32::WindowSystem::Current()) DeleteObject(f);
    f = nullptr;
  }
  if (gCurrent == this) gCurrent = previous_;
}

WindowsDisplay* WindowsDisplay::Current() { return gCurrent; }

int WindowsDisplay::Width() const {
  auto* ws = win32::WindowSystem::Current();
  return ws ? ws->width() : 1024;
}

int WindowsDisplay::Height() const {
  auto* ws = win32::WindowSystem::Current();
  return ws ? ws->height() : 768;
}

void WindowsDisplay::SetMetrics(const Metrics& m) {
  // The metrics come from the screen file: keep the current ones unless they make sense.
  if (m.cellWidth >= 1 && m.cellWidth <= 64 && m.cellHeight >= 1 && m.cellHeight <= 128 &&
      m.miniNumerator >= 1 && m.miniNumerator <= 64 && m.miniDenominator >= 1 &&
      m.miniDenominator <= 64)
    metrics_ = m;
}

int WindowsDisplay::CellsToPixelsX(int cells, bool mini) const {
  long v = static_cast<long>(cells) * metrics_.cellWidth;
  return static_cast<int>(mini ? v * metrics_.miniNumerator / metrics_.miniDenominator : v);
}

int WindowsDisplay::CellsToPixelsY(int cells, bool mini) const {
  long v = static_cast<long>(cells) * metrics_.cellHeight;
  return static_cast<int>(mini ? v * metrics_.miniNumerator / metrics_.miniDenominator : v);
}

UI_REGION WindowsDisplay::ToPixels(const UI_REGION& r, bool mini) const {
  UI_REGION p;
  p.left = CellsToPixelsX(r.left, mini);
  p.top = CellsToPixelsY(r.top, mini);
  p.right = CellsToPixelsX(r.right + 1, mini) - 1;
  p.bottom = CellsToPixelsY(r.bottom + 1, mini) - 1;
  return p;
}

COLORREF WindowsDisplay::Colour(int index) {
  if (index < 0 || index > 15) return RGB(0, 0, 0);
  const RGBQUAD& q = kPalette[index];
  return RGB(q.rgbRed, q.rgbGreen, q.rgbBlue);
}

HFONT WindowsDisplay::Font(int font) {
  int i = font == 1 ? 1 : 0;
  if (!fonts_[i])
    fonts_[i] = CreateFontA(-12, 0, 0, 0, i ? FW_BOLD : FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0,
                            VARIABLE_PITCH, "DejaVu Sans");
  return fonts_[i];
}

HBITMAP WindowsDisplay::CreateBitmap(const UI_IMAGE& image) {
  if (image.width <= 0 || image.height <= 0 ||
      image.pixels.size() != static_cast<size_t>(image.width) * static_cast<size_t>(image.height))
    return nullptr;
  return win32::CreateIndexedBitmap(image.width, image.height, image.pixels.data(), kPalette, 16, 255);
}

HDC WindowsDisplay::BeginDraw(HWND window) { return window ? GetDC(window) : nullptr; }

void WindowsDisplay::EndDraw(HWND window, HDC dc) {
  if (window && dc) ReleaseDC(window, dc);
}
