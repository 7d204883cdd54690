// Drawing through device contexts: memory bitmaps, regions, bitmaps with a transparent index,
// text metrics and the printer context's escapes.
#include "platform/win32/gdi.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/win32/comdlg.h"
#include "platform/win32/window_system.h"
#include "platform/win32/winmm.h"

namespace {

// Test processes run in parallel, other checkouts' among them: every file name is this
// process's own.
std::string TempPath(const char* name) {
  return ::testing::TempDir() + std::to_string(getpid()) + "-" + name;
}

// Gives each test a white 40 by 40 canvas. A new memory context has no useful bitmap of its own,
// so one must be selected before any drawing or GetPixel can show a result.
class GdiTest : public ::testing::Test {
protected:
  void SetUp() override {
    dc = CreateCompatibleDC(nullptr);
    bitmap = CreateCompatibleBitmap(dc, 40, 40);
    SelectObject(dc, bitmap);
    RECT all{0, 0, 40, 40};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  }
  void TearDown() override {
    // The context goes first: a bitmap still selected into one cannot be deleted.
    DeleteDC(dc);
    DeleteObject(bitmap);
  }
  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
};

TEST_F(GdiTest, LinesAndRectanglesCoverThePixelsGdiCovers) {
  HPEN red = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
  // The replaced pen is kept because it must go back before the red one can be deleted.
  HGDIOBJ oldPen = SelectObject(dc, red);
  MoveToEx(dc, 2, 2, nullptr);
  LineTo(dc, 10, 2);  // the end point is left out
  EXPECT_EQ(GetPixel(dc, 2, 2), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(dc, 9, 2), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(dc, 10, 2), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(dc, 2, 3), RGB(255, 255, 255));
  HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
  HGDIOBJ oldBrush = SelectObject(dc, blue);
  // The right and bottom edges are left out, so the last outline pixel is (19, 19) and (20, 20)
  // stays white.
  Rectangle(dc, 10, 10, 20, 20);  // outline on [10, 19], inside blue
  EXPECT_EQ(GetPixel(dc, 10, 10), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(dc, 19, 19), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(dc, 15, 15), RGB(0, 0, 255));
  EXPECT_EQ(GetPixel(dc, 20, 20), RGB(255, 255, 255));
  // The refusal leaves the pen alive: once the old pen is back, the same call succeeds. A stock
  // object is refused even though it is not selected.
  EXPECT_FALSE(DeleteObject(red));  // still selected
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
  EXPECT_TRUE(DeleteObject(red));
  EXPECT_TRUE(DeleteObject(blue));
  EXPECT_FALSE(DeleteObject(GetStockObject(BLACK_PEN)));
}

TEST_F(GdiTest, HatchBrushDrawsLinesOverTheBackground) {
  HBRUSH hatch = CreateHatchBrush(HS_CROSS, RGB(0, 0, 0));
  // In transparent mode the gaps between the hatch lines keep the white beneath, which the pixel
  // at (3, 3) shows.
  SetBkMode(dc, TRANSPARENT);
  RECT r{0, 0, 16, 16};
  FillRect(dc, &r, hatch);
  // The lines sit at x = 0 and y = 8, so each of these two pixels lies on one line only.
  EXPECT_EQ(GetPixel(dc, 0, 5), RGB(0, 0, 0));  // a vertical line
  EXPECT_EQ(GetPixel(dc, 5, 8), RGB(0, 0, 0));  // a horizontal line
  EXPECT_EQ(GetPixel(dc, 3, 3), RGB(255, 255, 255));
  // A style outside the known ones gives no brush.
  EXPECT_EQ(CreateHatchBrush(9, 0), nullptr);
  DeleteObject(hatch);
}

TEST_F(GdiTest, RegionsCombineAndClip) {
  HRGN a = CreateRectRgn(0, 0, 10, 10);
  HRGN b = CreateRectRgn(5, 5, 15, 15);
  // CombineRgn writes into an existing region, so an empty one is made to receive the results.
  HRGN out = CreateRectRgn(0, 0, 0, 0);
  struct Case {
    int mode;
    POINT inside, outside;
    int kind;
  } cases[] = {
      {RGN_AND, {7, 7}, {2, 2}, SIMPLEREGION},
      {RGN_OR, {12, 12}, {12, 2}, COMPLEXREGION},
      {RGN_DIFF, {2, 2}, {7, 7}, COMPLEXREGION},
      {RGN_XOR, {12, 12}, {7, 7}, COMPLEXREGION},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CombineRgn(out, a, b, c.mode), c.kind);
    EXPECT_TRUE(PtInRegion(out, c.inside.x, c.inside.y)) << c.mode;
    EXPECT_FALSE(PtInRegion(out, c.outside.x, c.outside.y)) << c.mode;
  }
  CombineRgn(out, a, b, RGN_AND);
  // The fill below asks for the whole canvas but reaches only pixels 5 to 9 each way.
  SelectClipRgn(dc, out);
  RECT all{0, 0, 40, 40};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  EXPECT_EQ(GetPixel(dc, 7, 7), RGB(0, 0, 0));
  EXPECT_EQ(GetPixel(dc, 2, 2), RGB(255, 255, 255));
  RECT box;
  EXPECT_EQ(GetClipBox(dc, &box), SIMPLEREGION);
  // The right edge of the box is exclusive, so 5 to 10 is five pixels wide.
  EXPECT_EQ(box.left, 5);
  EXPECT_EQ(box.right, 10);
  // A null region takes the clipping off.
  SelectClipRgn(dc, nullptr);
  for (HRGN r : {a, b, out}) DeleteObject(r);
}

TEST_F(GdiTest, IndexedBitmapLeavesItsTransparentIndexOut) {
  // RGBQUAD holds blue, green, red in that order, so {0, 0, 255, 0} is red.
  const RGBQUAD palette[3] = {{0, 0, 255, 0}, {0, 255, 0, 0}, {255, 0, 0, 0}};
  // A 2x2 bitmap: red, green / transparent (255), an index beyond the palette (20: black).
  const BYTE pixels[4] = {0, 1, 255, 20};
  // The 3 is the palette's length and 255 the index not to be drawn. Index 20 is past the palette
  // but is not the transparent one, so it draws black.
  HBITMAP bm = win32::CreateIndexedBitmap(2, 2, pixels, palette, 3, 255);
  ASSERT_NE(bm, nullptr);
  HDC src = CreateCompatibleDC(dc);
  SelectObject(src, bm);
  EXPECT_TRUE(BitBlt(dc, 4, 4, 2, 2, src, 0, 0, SRCCOPY));
  EXPECT_EQ(GetPixel(dc, 4, 4), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(dc, 5, 4), RGB(0, 255, 0));
  EXPECT_EQ(GetPixel(dc, 4, 5), RGB(255, 255, 255));  // transparent: the white beneath
  EXPECT_EQ(GetPixel(dc, 5, 5), RGB(0, 0, 0));
  DeleteDC(src);
  DeleteObject(bm);
  // A width of zero gives no bitmap.
  EXPECT_EQ(win32::CreateIndexedBitmap(0, 2, pixels, palette, 3, -1), nullptr);
}

TEST_F(GdiTest, DeviceIndependentBitmapRowsAreBottomUp) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = 2;
  info.bmiHeader.biHeight = 2;  // bottom-up
  info.bmiHeader.biBitCount = 8;
  info.bmiHeader.biClrUsed = 2;
  info.bmiColors[0] = RGBQUAD{0, 0, 0, 0};
  info.bmiColors[1] = RGBQUAD{255, 255, 255, 0};
  // A row has two pixels of one byte each and two bytes of padding. The first four bytes are the
  // bottom row, so index 1, white, must appear at y = 1 and black at y = 0.
  const BYTE bits[8] = {1, 1, 0, 0, /* top row: */ 0, 0, 0, 0};  // rows padded to 4 bytes
  HBITMAP bm = CreateDIBitmap(dc, &info.bmiHeader, CBM_INIT, bits, &info, DIB_RGB_COLORS);
  ASSERT_NE(bm, nullptr);
  HDC src = CreateCompatibleDC(dc);
  SelectObject(src, bm);
  BitBlt(dc, 0, 0, 2, 2, src, 0, 0, SRCCOPY);
  EXPECT_EQ(GetPixel(dc, 0, 0), RGB(0, 0, 0));
  EXPECT_EQ(GetPixel(dc, 0, 1), RGB(255, 255, 255));
  DeleteDC(src);
  DeleteObject(bm);
  // A depth of 7 bits is not a format bitmaps have, so creation fails.
  info.bmiHeader.biBitCount = 7;
  EXPECT_EQ(CreateDIBitmap(dc, &info.bmiHeader, CBM_INIT, bits, &info, DIB_RGB_COLORS), nullptr);
}

TEST_F(GdiTest, ViewportOriginReplacesTheLastOneAndIsSavedWithTheContext) {
  HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  // Starts at -1 so that the 0 read back shows the call wrote the old origin.
  POINT previous{-1, -1};
  ASSERT_TRUE(SetViewportOrgEx(dc, 10, 10, &previous));
  EXPECT_EQ(previous.x, 0);
  // Saves the origin (10, 10), which RestoreDC brings back after the change to (20, 5).
  int saved = SaveDC(dc);
  ASSERT_TRUE(SetViewportOrgEx(dc, 20, 5, &previous));
  EXPECT_EQ(previous.x, 10);
  EXPECT_EQ(previous.y, 10);
  RECT dot{0, 0, 1, 1};
  FillRect(dc, &dot, black);
  EXPECT_EQ(GetPixel(dc, 0, 0), RGB(0, 0, 0));  // logical (0, 0) is device (20, 5)
  RestoreDC(dc, saved);
  // GetPixel takes logical coordinates, so the origin returns to (0, 0) before device pixels are
  // read.
  ASSERT_TRUE(SetViewportOrgEx(dc, 0, 0, &previous));
  EXPECT_EQ(previous.x, 10);
  EXPECT_EQ(GetPixel(dc, 20, 5), RGB(0, 0, 0));
  // Had the second origin been added to the first, the dot would be at (10 + 20, 10 + 5).
  EXPECT_EQ(GetPixel(dc, 30, 15), RGB(255, 255, 255));  // not drawn twice as far off
  // Columns run from 0 to 39, so x = 40 is outside the bitmap.
  EXPECT_EQ(GetPixel(dc, 40, 10), CLR_INVALID);
}

TEST_F(GdiTest, TextMetricsAndExtentsAgree) {
  TEXTMETRICA tm;
  ASSERT_TRUE(GetTextMetricsA(dc, &tm));
  EXPECT_GT(tm.tmHeight, 10);
  EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent);
  SIZE one, two;
  GetTextExtentPoint32A(dc, "MMMM", 4, &one);
  GetTextExtentPoint32A(dc, "MMMMMMMM", 8, &two);
  EXPECT_EQ(one.cy, tm.tmHeight);
  // Twice the letters take twice the width, give or take a pixel of rounding.
  EXPECT_NEAR(two.cx, 2 * one.cx, 1);
  // A negative height asks for the height of the characters, without the internal leading that a
  // positive one includes.
  HFONT big = CreateFontA(-26, 0, 0, 0, FW_BOLD, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
  HGDIOBJ old = SelectObject(dc, big);
  TEXTMETRICA bigTm;
  GetTextMetricsA(dc, &bigTm);
  EXPECT_GT(bigTm.tmHeight, tm.tmHeight + 10);
  SetBkMode(dc, OPAQUE);
  SetBkColor(dc, RGB(0, 255, 0));
  TextOutA(dc, 0, 0, "W", 1);
  // The lowest row of the cell at its left edge: the background fills the whole cell, not just the
  // area around the strokes.
  EXPECT_EQ(GetPixel(dc, 0, bigTm.tmHeight - 1), RGB(0, 255, 0));  // the opaque cell
  SelectObject(dc, old);
  DeleteObject(big);
}

// A file that cannot be opened gives an empty string, so the comparisons that follow fail instead
// of reading stale data.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

int gAbortCalls = 0;
// Returns TRUE on the first call and FALSE on the second, so a job goes through one page and stops
// at the next. The counter is global because the callback gets no user data, and it must be 0
// before a job.
BOOL CALLBACK CountingAbort(HDC, int) { return ++gAbortCalls < 2; }

TEST(PrinterContext, EscapesWriteAPdfAndTheAbortProcedureCanStopTheJob) {
  std::string path = TempPath("job.pdf");
  HDC dc = win32::CreatePrinterDC(path.c_str(), "");
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(GetDeviceCaps(dc, TECHNOLOGY), DT_RASPRINTER);
  EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), 300);
  EXPECT_GT(GetDeviceCaps(dc, VERTRES), 3000);
  TEXTMETRICA tm;
  GetTextMetricsA(dc, &tm);
  // Ten points are 10 / 72 inch, about 42 dots at 300 per inch; a screen-sized font would stay
  // below 30.
  EXPECT_GT(tm.tmHeight, 30);  // a 10-point font at 300 dots per inch
  EXPECT_EQ(Escape(dc, NEWFRAME, 0, nullptr, nullptr), SP_ERROR);  // no document yet
  EXPECT_GT(Escape(dc, STARTDOC, 8, "RAID.CON", nullptr), 0);
  TextOutA(dc, 0, 0, "Logical drive 0", 15);
  EXPECT_GT(Escape(dc, NEWFRAME, 0, nullptr, nullptr), 0);
  TextOutA(dc, 0, 0, "page two", 8);
  EXPECT_GT(Escape(dc, NEWFRAME, 0, nullptr, nullptr), 0);
  EXPECT_GT(Escape(dc, ENDDOC, 0, nullptr, nullptr), 0);
  DeleteDC(dc);
  std::string pdf = ReadFile(path);
  EXPECT_EQ(pdf.substr(0, 5), "%PDF-");
  // Two NEWFRAMEs make two pages, and ENDDOC adds no empty third one.
  EXPECT_NE(pdf.find("/Count 2"), std::string::npos);

  // The same path is used again, so the finished PDF of the first job is still there when this job
  // starts. The check after the abort thus shows that the old file is gone as well.
  dc = win32::CreatePrinterDC(path.c_str(), "");
  gAbortCalls = 0;
  // The escape takes the procedure's address in place of its data pointer.
  Escape(dc, SETABORTPROC, 0, reinterpret_cast<LPCSTR>(&CountingAbort), nullptr);
  Escape(dc, STARTDOC, 3, "job", nullptr);
  EXPECT_GT(Escape(dc, NEWFRAME, 0, nullptr, nullptr), 0);
  EXPECT_EQ(Escape(dc, NEWFRAME, 0, nullptr, nullptr), SP_APPABORT);
  EXPECT_NE(access(path.c_str(), F_OK), 0) << "an aborted job leaves no file";
  DeleteDC(dc);
  EXPECT_NE(access(path.c_str(), F_OK), 0);

  // ABORTDOC, as an escape and as a call: nothing of the job is left, and it cannot restart.
  for (bool escape : {true, false}) {
    dc = win32::CreatePrinterDC(path.c_str(), "");
    ASSERT_GT(Escape(dc, STARTDOC, 3, "job", nullptr), 0);
    // Puts text on the page so that the abort has unfinished content to drop.
    TextOutA(dc, 0, 0, "half a page", 11);
    EXPECT_GT(escape ? Escape(dc, ABORTDOC, 0, nullptr, nullptr) : AbortDoc(dc), 0);
    EXPECT_NE(access(path.c_str(), F_OK), 0) << (escape ? "escape" : "AbortDoc");
    EXPECT_EQ(Escape(dc, STARTDOC, 3, "job", nullptr), SP_ERROR);
    EXPECT_EQ(EndDoc(dc), SP_ERROR);
    DeleteDC(dc);
    EXPECT_NE(access(path.c_str(), F_OK), 0) << "closing the context writes nothing";
  }

  // The context's own default font goes with the context.
  dc = win32::CreatePrinterDC(path.c_str(), "");
  // Selecting a stock font returns the one the context was made with. It is selected again so that
  // the context holds its own font when it is deleted.
  HGDIOBJ own = SelectObject(dc, GetStockObject(SYSTEM_FONT));
  ASSERT_NE(own, nullptr);
  SelectObject(dc, own);
  DeleteDC(dc);
  EXPECT_FALSE(DeleteObject(own)) << "already deleted with its context";
  std::remove(path.c_str());
}

TEST(PrintDialog, ReturnsAPdfContextForTheFileTheUserTyped) {
  win32::WindowSystem ws(win32::CreateHeadlessDisplay());
  std::string path = TempPath("dialog.pdf");
  // The hook runs while PrintDlgA is in its modal loop and plays the user: it fills in two fields
  // and presses Return. PrintDlgA would otherwise wait for input.
  ws.SetModalHook([&](HWND dlg) {
    SetDlgItemTextA(dlg, win32::kPrintDialogFileName, path.c_str());
    SetDlgItemTextA(dlg, win32::kPrintDialogCopies, "2");
    ws.InjectKey(VK_RETURN);
  });
  PRINTDLGA pd{};
  pd.lStructSize = 66;
  pd.Flags = PD_RETURNDC | PD_COLLATE;
  pd.nCopies = 1;
  ASSERT_TRUE(PrintDlgA(&pd));
  ASSERT_NE(pd.hDC, nullptr);
  // The dialog's 2 replaces the 1 passed in, while the collate flag comes back as it was set.
  EXPECT_EQ(pd.nCopies, 2);
  EXPECT_TRUE(pd.Flags & PD_COLLATE);
  EXPECT_GT(Escape(pd.hDC, STARTDOC, 4, "test", nullptr), 0);
  EXPECT_GT(Escape(pd.hDC, ENDDOC, 0, nullptr, nullptr), 0);
  DeleteDC(pd.hDC);
  EXPECT_EQ(ReadFile(path).substr(0, 5), "%PDF-");
  std::remove(path.c_str());
  // Escape cancels. PrintDlgA then returns FALSE with an extended error of 0, which is how a
  // caller tells a cancel from a failure.
  ws.SetModalHook([&](HWND) { ws.InjectKey(VK_ESCAPE); });
  pd.hDC = nullptr;
  EXPECT_FALSE(PrintDlgA(&pd));
  EXPECT_EQ(CommDlgExtendedError(), 0u);
  // A structure of the wrong size is refused.
  pd.lStructSize = 10;
  EXPECT_FALSE(PrintDlgA(&pd));
}

TEST(Sound, MissingOrMalformedFilesPlayNothing) {
  EXPECT_FALSE(sndPlaySoundA(nullptr, SND_ASYNC));
  EXPECT_FALSE(sndPlaySoundA("/nonexistent/clears.wav", SND_SYNC));
  std::string path = TempPath("bad.wav");
  // The RIFF header claims 0x7FFFFFFF bytes, but the file has only 16 and ends right after the
  // "fmt " tag, so neither the size nor the chunk can be taken at its word. The temporary stream
  // closes at the end of this statement, before the file is played.
  std::ofstream(path, std::ios::binary) << "RIFF\xff\xff\xff\x7fWAVEfmt ";
  EXPECT_FALSE(sndPlaySoundA(path.c_str(), SND_SYNC));
  std::remove(path.c_str());
}

}  // namespace
