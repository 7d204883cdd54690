// Drawing helpers shared by the kit's classes, so that every class has the same look: flat
// light-grey faces, one-pixel bevels (white above and left, dark grey below and right), text
// in the kit's font, focus shown by a dotted frame.
#pragma once

#include <string>

#include "platform/win32/gdi.h"
#include "platform/win32/user.h"

namespace kitdraw {

void Fill(HDC dc, const RECT& r, COLORREF colour);
// raised: white top-left, grey bottom-right; sunken: the reverse.
void Bevel(HDC dc, const RECT& r, bool raised);
void Frame(HDC dc, const RECT& r, COLORREF colour);
// Draws a single line of text; '&' or '~' before a letter underlines it (not drawn).
void Text(HDC dc, const RECT& r, const std::string& text, COLORREF colour, UINT format);
void Line(HDC dc, int x1, int y1, int x2, int y2, COLORREF colour);
void Focus(HDC dc, const RECT& r);
// Draws a bitmap centred in r (or at its left when `left`), its transparent pixels left out.
void Bitmap(HDC dc, HBITMAP bitmap, const RECT& r, bool left);
// The text with the hot-key markers taken out.
std::string StripHotKey(const std::string& text);

constexpr COLORREF kFace = RGB(192, 192, 192);
constexpr COLORREF kShadow = RGB(128, 128, 128);
constexpr COLORREF kLight = RGB(255, 255, 255);
constexpr COLORREF kDark = RGB(0, 0, 0);
constexpr COLORREF kSelection = RGB(0, 0, 128);
constexpr COLORREF kGreyText = RGB(128, 128, 128);

}  // namespace kitdraw
