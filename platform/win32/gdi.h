// GDI32 subset: device contexts for windows, memory bitmaps and printers, drawn with cairo.
// Coordinates are integer device units (pixels on the desktop, 1/300 inch on a printer).
// Shapes are drawn without anti-aliasing, as GDI draws them; text is drawn with DejaVu Sans.
// Every function must be called on the thread that owns the window system.
#pragma once

#include "platform/win32/win32_types.h"

typedef DWORD COLORREF;
#define RGB(r, g, b) \
  (static_cast<COLORREF>((static_cast<BYTE>(r)) | (static_cast<WORD>(static_cast<BYTE>(g)) << 8) | \
                         (static_cast<DWORD>(static_cast<BYTE>(b)) << 16)))
#define GetRValue(c) (static_cast<BYTE>((c) & 0xFF))
#define GetGValue(c) (static_cast<BYTE>(((c) >> 8) & 0xFF))
#define GetBValue(c) (static_cast<BYTE>(((c) >> 16) & 0xFF))
#define CLR_INVALID 0xFFFFFFFFu

struct HDC__;
typedef HDC__* HDC;
struct HGDIOBJ__;
typedef HGDIOBJ__* HGDIOBJ;
typedef HGDIOBJ HPEN;
typedef HGDIOBJ HBRUSH;
typedef HGDIOBJ HFONT;
typedef HGDIOBJ HBITMAP;
typedef HGDIOBJ HRGN;

struct POINT {
  LONG x;
  LONG y;
};
typedef POINT* LPPOINT;
struct SIZE {
  LONG cx;
  LONG cy;
};
typedef SIZE* LPSIZE;
struct RECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
};
typedef RECT* LPRECT;
typedef const RECT* LPCRECT;

struct TEXTMETRICA {
  LONG tmHeight;
  LONG tmAscent;
  LONG tmDescent;
  LONG tmInternalLeading;
  LONG tmExternalLeading;
  LONG tmAveCharWidth;
  LONG tmMaxCharWidth;
  LONG tmWeight;
  LONG tmOverhang;
  LONG tmDigitizedAspectX;
  LONG tmDigitizedAspectY;
  BYTE tmFirstChar;
  BYTE tmLastChar;
  BYTE tmDefaultChar;
  BYTE tmBreakChar;
  BYTE tmItalic;
  BYTE tmUnderlined;
  BYTE tmStruckOut;
  BYTE tmPitchAndFamily;
  BYTE tmCharSet;
};
typedef TEXTMETRICA* LPTEXTMETRICA;

struct RGBQUAD {
  BYTE rgbBlue;
  BYTE rgbGreen;
  BYTE rgbRed;
  BYTE rgbReserved;
};
struct BITMAPINFOHEADER {
  DWORD biSize;
  LONG biWidth;
  LONG biHeight;  // > 0: rows bottom-up; < 0: top-down
  WORD biPlanes;
  WORD biBitCount;  // 1, 4, 8 (indexed), 24 or 32
  DWORD biCompression;
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  DWORD biClrUsed;
  DWORD biClrImportant;
};
struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[256];  // biClrUsed entries (2^biBitCount when 0) are read
};
#define BI_RGB 0u
#define DIB_RGB_COLORS 0u
#define CBM_INIT 4u

// Pens, brushes, fonts.
#define PS_SOLID 0
#define PS_DASH 1
#define PS_DOT 2
#define PS_DASHDOT 3
#define PS_NULL 5
#define HS_HORIZONTAL 0
#define HS_VERTICAL 1
#define HS_FDIAGONAL 2
#define HS_BDIAGONAL 3
#define HS_CROSS 4
#define HS_DIAGCROSS 5
#define WHITE_BRUSH 0
#define LTGRAY_BRUSH 1
#define GRAY_BRUSH 2
#define DKGRAY_BRUSH 3
#define BLACK_BRUSH 4
#define NULL_BRUSH 5
#define HOLLOW_BRUSH NULL_BRUSH
#define WHITE_PEN 6
#define BLACK_PEN 7
#define NULL_PEN 8
#define OEM_FIXED_FONT 10
#define ANSI_FIXED_FONT 11
#define ANSI_VAR_FONT 12
#define SYSTEM_FONT 13
#define DEVICE_DEFAULT_FONT 14
#define SYSTEM_FIXED_FONT 16
#define DEFAULT_GUI_FONT 17
#define FW_NORMAL 400
#define FW_BOLD 700
#define FIXED_PITCH 1
#define VARIABLE_PITCH 2
#define ANSI_CHARSET 0
#define DEFAULT_CHARSET 1

// Background modes and text alignment.
#define TRANSPARENT 1
#define OPAQUE 2
#define TA_LEFT 0u
#define TA_TOP 0u
#define TA_UPDATECP 1u
#define TA_RIGHT 2u
#define TA_CENTER 6u
#define TA_BOTTOM 8u
#define TA_BASELINE 24u

// Raster operations of BitBlt and PatBlt.
#define SRCCOPY 0x00CC0020u
#define SRCPAINT 0x00EE0086u
#define SRCAND 0x008800C6u
#define SRCINVERT 0x00660046u
#define PATCOPY 0x00F00021u
#define DSTINVERT 0x00550009u
#define BLACKNESS 0x00000042u
#define WHITENESS 0x00FF0062u
#define R2_COPYPEN 13
#define R2_NOT 6
#define R2_XORPEN 7

// Regions.
#define ERROR 0
#define NULLREGION 1
#define SIMPLEREGION 2
#define COMPLEXREGION 3
#define RGN_AND 1
#define RGN_OR 2
#define RGN_XOR 3
#define RGN_DIFF 4
#define RGN_COPY 5

// GetDeviceCaps.
#define TECHNOLOGY 2
#define HORZSIZE 4
#define VERTSIZE 6
#define HORZRES 8
#define VERTRES 10
#define BITSPIXEL 12
#define PLANES 14
#define NUMCOLORS 24
#define RASTERCAPS 38
#define LOGPIXELSX 88
#define LOGPIXELSY 90
#define PHYSICALWIDTH 110
#define PHYSICALHEIGHT 111
#define DT_RASDISPLAY 1
#define DT_RASPRINTER 2
#define RC_BITBLT 1

// Printer escapes.
#define NEWFRAME 1
#define ABORTDOC 2
#define SETABORTPROC 9
#define STARTDOC 10
#define ENDDOC 11
#define SP_ERROR (-1)
#define SP_APPABORT (-2)
#define SP_USERABORT (-3)
typedef BOOL(CALLBACK* ABORTPROC)(HDC, int);
struct DOCINFOA {
  int cbSize;
  LPCSTR lpszDocName;
  LPCSTR lpszOutput;  // a file to write the PDF to in place of the printer; null for none
  LPCSTR lpszDatatype;
  DWORD fwType;
};

// ---- Objects ----
HPEN CreatePen(int style, int width, COLORREF colour);
HBRUSH CreateSolidBrush(COLORREF colour);
HBRUSH CreateHatchBrush(int hatch, COLORREF colour);
// height < 0: character height (em) in device units; > 0: cell height; 0: the default (13 px).
// The face is DejaVu Sans, DejaVu Sans Mono for fixed pitch or a face naming "Courier" or "Mono".
HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                  DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision,
                  DWORD clipPrecision, DWORD quality, DWORD pitchAndFamily, LPCSTR face);
HGDIOBJ GetStockObject(int object);
// Returns the object it replaces in the context, or null. Selecting a region sets the clip.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
// Fails (FALSE) on a stock object and on an object selected into a live context.
BOOL DeleteObject(HGDIOBJ object);

// ---- Device contexts ----
HDC CreateCompatibleDC(HDC dc);  // a memory context: 1x1 until a bitmap is selected
BOOL DeleteDC(HDC dc);
int GetDeviceCaps(HDC dc, int index);
int SaveDC(HDC dc);
BOOL RestoreDC(HDC dc, int saved);  // saved < 0: relative to the newest save
BOOL SetViewportOrgEx(HDC dc, int x, int y, LPPOINT previous);

COLORREF SetTextColor(HDC dc, COLORREF colour);
COLORREF GetTextColor(HDC dc);
COLORREF SetBkColor(HDC dc, COLORREF colour);
COLORREF GetBkColor(HDC dc);
int SetBkMode(HDC dc, int mode);
int GetBkMode(HDC dc);
UINT SetTextAlign(HDC dc, UINT align);
int SetROP2(HDC dc, int mode);

// ---- Drawing ----
BOOL MoveToEx(HDC dc, int x, int y, LPPOINT previous);
BOOL LineTo(HDC dc, int x, int y);  // the end point is not drawn, as in GDI
BOOL Polyline(HDC dc, const POINT* points, int count);
BOOL Rectangle(HDC dc, int left, int top, int right, int bottom);  // pen outline, brush inside
BOOL Ellipse(HDC dc, int left, int top, int right, int bottom);
BOOL Polygon(HDC dc, const POINT* points, int count);
BOOL PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop);
COLORREF SetPixel(HDC dc, int x, int y, COLORREF colour);
COLORREF GetPixel(HDC dc, int x, int y);
BOOL TextOutA(HDC dc, int x, int y, LPCSTR text, int length);
BOOL GetTextExtentPoint32A(HDC dc, LPCSTR text, int length, LPSIZE size);
BOOL GetTextMetricsA(HDC dc, LPTEXTMETRICA metrics);

// ---- Regions and clipping ----
HRGN CreateRectRgn(int left, int top, int right, int bottom);
HRGN CreateRectRgnIndirect(const RECT* rect);
int CombineRgn(HRGN destination, HRGN source1, HRGN source2, int mode);
BOOL SetRectRgn(HRGN region, int left, int top, int right, int bottom);
int OffsetRgn(HRGN region, int dx, int dy);
BOOL PtInRegion(HRGN region, int x, int y);
BOOL RectInRegion(HRGN region, const RECT* rect);
int GetRgnBox(HRGN region, LPRECT box);
BOOL EqualRgn(HRGN a, HRGN b);
BOOL FillRgn(HDC dc, HRGN region, HBRUSH brush);
// The region is in the context's logical coordinates and is copied; null removes the clip
// (the window's own visible area always stays a limit).
int SelectClipRgn(HDC dc, HRGN region);
int IntersectClipRect(HDC dc, int left, int top, int right, int bottom);
int ExcludeClipRect(HDC dc, int left, int top, int right, int bottom);
int GetClipBox(HDC dc, LPRECT box);

// ---- Bitmaps ----
HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);
// Indexed (1, 4, 8 bits) and direct (24, 32 bits) device-independent bitmaps.
HBITMAP CreateDIBitmap(HDC dc, const BITMAPINFOHEADER* header, DWORD init, const void* bits,
                       const BITMAPINFO* info, UINT usage);
int SetDIBitsToDevice(HDC dc, int x, int y, DWORD width, DWORD height, int srcX, int srcY,
                      UINT startScan, UINT scanLines, const void* bits, const BITMAPINFO* info,
                      UINT usage);
BOOL BitBlt(HDC destination, int x, int y, int width, int height, HDC source, int srcX, int srcY,
            DWORD rop);
BOOL StretchBlt(HDC destination, int x, int y, int width, int height, HDC source, int srcX,
                int srcY, int srcWidth, int srcHeight, DWORD rop);
// Copies all but the pixels of one colour.
BOOL TransparentBlt(HDC destination, int x, int y, int width, int height, HDC source, int srcX,
                    int srcY, int srcWidth, int srcHeight, UINT transparent);
struct BITMAP {
  LONG bmType;
  LONG bmWidth;
  LONG bmHeight;
  LONG bmWidthBytes;
  WORD bmPlanes;
  WORD bmBitsPixel;
  LPVOID bmBits;
};
int GetObjectA(HGDIOBJ object, int size, LPVOID out);  // BITMAP for a bitmap

// ---- Printing ----
// Escape carries STARTDOC (input: the document name, `inLength` bytes), NEWFRAME (ends the page;
// first calls the abort procedure, whose FALSE aborts the job with SP_APPABORT), ENDDOC (the
// PDF goes to its printer with lp, or stays in its file) and SETABORTPROC (input: the ABORTPROC).
// On a context that is not a printer it returns 0.
int Escape(HDC dc, int escape, int inLength, LPCSTR in, LPVOID out);
int StartDocA(HDC dc, const DOCINFOA* info);
int StartPage(HDC dc);
int EndPage(HDC dc);
int EndDoc(HDC dc);
int AbortDoc(HDC dc);
int SetAbortProc(HDC dc, ABORTPROC proc);

namespace win32 {

// An indexed bitmap of `width` x `height` pixels, one byte each, rows top-down; `palette` has
// `colours` entries; pixels of `transparentIndex` (-1 for none) are left out when the bitmap is
// drawn with BitBlt. Pixels beyond the palette draw black. Null on a bad size.
HBITMAP CreateIndexedBitmap(int width, int height, const BYTE* pixels, const RGBQUAD* palette,
                            int colours, int transparentIndex);

// A printer context that writes its pages to a PDF file (what PrintDlgA returns for
// "Print to file"); `printer` empty: the file is the result, else ENDDOC sends it to that
// CUPS printer with lp and removes it.
HDC CreatePrinterDC(const char* pdfPath, const char* printer);

}  // namespace win32
