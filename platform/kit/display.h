// The kit's display: the cell metrics that turn the kit's regions (cells and mini-cells) into
// pixels, the kit's 16 colours and fonts, and images of the screen file as native bitmaps.
#pragma once

#include "platform/kit/screen_record.h"
#include "platform/kit/window_object.h"
#include "platform/win32/user.h"

class WindowsDisplay {
public:
  using Metrics = UI_CELL_METRICS;

  // The newest display is the current one until it is deleted.
  explicit WindowsDisplay(HINSTANCE instance = nullptr, HINSTANCE previous = nullptr,
                          int showMode = SW_SHOWNORMAL);
  ~WindowsDisplay();
  WindowsDisplay(const WindowsDisplay&) = delete;
  WindowsDisplay& operator=(const WindowsDisplay&) = delete;

  static WindowsDisplay* Current();

  bool IsText() const { return false; }
  // The screen's size in pixels.
  int Width() const;
  int Height() const;

  const Metrics& metrics() const { return metrics_; }
  // Sets the metrics a window was designed with (values out of range keep the current ones).
  void SetMetrics(const Metrics& metrics);
  void RestoreMetrics() { metrics_ = Metrics{}; }

  // Metrics a screen file may carry: every value in its range.
  static bool ValidMetrics(const Metrics& metrics);
  // A region of the kit (cells, or mini-cells) in pixels: left, top, right, bottom inclusive;
  // with the display's metrics or with the given ones.
  UI_REGION ToPixels(const UI_REGION& region, bool miniCells) const;
  static UI_REGION ToPixels(const UI_REGION& region, bool miniCells, const Metrics& metrics);
  int CellsToPixelsX(int cells, bool miniCells) const;
  int CellsToPixelsY(int cells, bool miniCells) const;

  // Colour 0-15 of the kit's palette (the 16-colour VGA palette); others are black.
  static COLORREF Colour(int index);
  // Font 0 normal, 1 bold. Owned by the display.
  HFONT Font(int font);
  // A native bitmap of a screen-file image (255 transparent, values above 15 black); the
  // caller deletes it.
  static HBITMAP CreateBitmap(const UI_IMAGE& image);

  // Drawing on a window outside its paint: a device context for it, and its release.
  HDC BeginDraw(HWND window);
  void EndDraw(HWND window, HDC dc);

  HINSTANCE instance;
  int showMode;

private:
  Metrics metrics_;
  HFONT fonts_[2] = {nullptr, nullptr};
  WindowsDisplay* previous_;
};
