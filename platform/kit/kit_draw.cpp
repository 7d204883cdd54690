/*
 * Paints the kit's shared look with plain GDI calls on a device context that the caller supplies
 * and keeps. Pens, brushes and memory contexts live for one call only, and what was selected
 * before is put back before they are deleted.
 */
#include "platform/kit/kit_draw.h"

namespace kitdraw {

void Fill(HDC dc, const RECT& r, COLORREF colour) {
  HBRUSH brush = CreateSolidBrush(colour);
  FillRect(dc, &r, brush);
  DeleteObject(brush);
}

void Line(HDC dc, int x1, int y1, int x2, int y2, COLORREF colour) {
  HPEN pen = CreatePen(PS_SOLID, 1, colour);
  HGDIOBJ old = SelectObject(dc, pen);
  MoveToEx(dc, x1, y1, nullptr);
  LineTo(dc, x2, y2);
  SelectObject(dc, old);
  DeleteObject(pen);
}

void Bevel(HDC dc, const RECT& r, bool raised) {
  COLORREF a = raised ? kLight : kShadow;
  COLORREF b = raised ? kShadow : kLight;
  // LineTo leaves out its end point, so each side stops one pixel short and the next side starts
  // on that corner. The -1 is needed because a RECT's right and bottom lie just outside it.
  Line(dc, r.left, r.bottom - 1, r.left, r.top, a);
  Line(dc, r.left, r.top, r.right - 1, r.top, a);
  Line(dc, r.right - 1, r.top, r.right - 1, r.bottom - 1, b);
  Line(dc, r.right - 1, r.bottom - 1, r.left, r.bottom - 1, b);
}

void Frame(HDC dc, const RECT& r, COLORREF colour) {
  HBRUSH brush = CreateSolidBrush(colour);
  FrameRect(dc, &r, brush);
  DeleteObject(brush);
}

// A single marker is dropped, a doubled one gives one character, and a marker at the very end
// stays: "~Save && E&xit" becomes "Save & Exit".
std::string StripHotKey(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if ((text[i] == '&' || text[i] == '~') && i + 1 < text.size()) {
      if (text[i + 1] == text[i]) ++i;  // "&&" is one '&'
      else continue;
    }
    out += text[i];
  }
  return out;
}

void Text(HDC dc, const RECT& r, const std::string& text, COLORREF colour, UINT format) {
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, colour);
  RECT box = r;
  std::string shown = StripHotKey(text);
  // DT_NOPREFIX keeps an '&' that survived the stripping from being read as a marker again.
  // Vertical centring works only with DT_SINGLELINE, so word-broken text gets neither.
  DrawTextA(dc, shown.c_str(), static_cast<int>(shown.size()), &box,
            format | DT_NOPREFIX | ((format & DT_WORDBREAK) ? 0u : DT_SINGLELINE | DT_VCENTER));
}

void Focus(HDC dc, const RECT& r) {
  RECT f = r;
  InflateRect(&f, -2, -2);
  DrawFocusRect(dc, &f);
}

void Bitmap(HDC dc, HBITMAP bitmap, const RECT& r, bool left) {
  if (!bitmap) return;
  BITMAP info{};
  GetObjectA(bitmap, sizeof info, &info);
  HDC memory = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(memory, bitmap);
  // A picture 16 wide in a box 40 wide starts 12 pixels in. One larger than the box gets a
  // negative offset and spills over both sides, as nothing clips it to r.
  int x = left ? r.left + 2 : r.left + ((r.right - r.left) - info.bmWidth) / 2;
  int y = r.top + ((r.bottom - r.top) - info.bmHeight) / 2;
  BitBlt(dc, x, y, info.bmWidth, info.bmHeight, memory, 0, 0, SRCCOPY);
  SelectObject(memory, old);
  DeleteDC(memory);
}

}  // namespace kitdraw
