/*
 * Implements the kit's text-showing fields: a static prompt, a one-line editor, and the
 * multi-line, number and date fields built on that editor. UIW_STRING holds `text` and `caret`;
 * keys change them in NativeMessage and Redisplay asks for a new drawing. UIW_TEXT breaks the same
 * text into lines on demand, and its scrolling goes through ScrollTo, which keeps `topLine` and
 * the scroll bar in agreement. The number and date fields keep their value as text and check it in
 * Validate, which answers 0 for valid and -1 for invalid.
 */
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstdio>
#include <cstring>

#include "platform/kit/controls.h"
#include "platform/kit/display.h"
#include "platform/kit/kit_draw.h"
#include "platform/kit/native_window.h"
#include "platform/kit/object_factory.h"

// ---- UIW_PROMPT ----

UIW_PROMPT::UIW_PROMPT(int left, int top, const char* t, uint16_t wo)
    : UIW_PROMPT(left, top, static_cast<int>(t ? std::strlen(t) : 1), t, wo) {}

UIW_PROMPT::UIW_PROMPT(int left, int top, int width, const char* t, uint16_t wo)
    : UI_WINDOW_OBJECT(left, top, width > 0 ? width : 1, 1, wo), text(t ? t : "") {
  searchID = ID_PROMPT;
}

void UIW_PROMPT::Load(const UI_OBJECT_RECORD& record) {
  UI_WINDOW_OBJECT::Load(record);
  text = record.text;
}

void UIW_PROMPT::Store(UI_OBJECT_RECORD& record) const {
  UI_WINDOW_OBJECT::Store(record);
  record.text = text;
}

void UIW_PROMPT::SetText(const char* t) {
  text = t ? t : "";
  if (hwnd) SetWindowTextA(hwnd, text.c_str());
  Redisplay();
}

EVENT_TYPE UIW_PROMPT::DrawItem(const UI_EVENT& event, EVENT_TYPE) {
  auto* c = static_cast<UI_DRAW_CONTEXT*>(event.data);
  if (!c) return S_ERROR;
  if (text.find_first_not_of(' ') == std::string::npos) {
    // A prompt with nothing to say is not seen: its parent's background shows, without a box.
    kitdraw::Fill(c->dc, c->client, WindowsDisplay::Colour(parent ? parent->Palette().background : Palette().background));
    return 1;
  }
  UI_PALETTE p = Palette();
  kitdraw::Fill(c->dc, c->client, WindowsDisplay::Colour(p.background));
  RECT r = c->client;
  if (woFlags & WOF_BORDER) {
    kitdraw::Bevel(c->dc, r, false);
    // Keeps the text off the left and right edges of the bevel.
    InflateRect(&r, -2, 0);
  }
  UINT format = (woFlags & WOF_JUSTIFY_CENTER) ? DT_CENTER : (woFlags & WOF_JUSTIFY_RIGHT) ? DT_RIGHT : DT_LEFT;
  kitdraw::Text(c->dc, r, text, WindowsDisplay::Colour(p.foreground), format);
  return 1;
}

// ---- UIW_STRING ----

UIW_STRING::UIW_STRING(int left, int top, int width, const char* t, int max, uint16_t flags,
                       uint16_t wo, USER_FUNCTION user)
    : UI_WINDOW_OBJECT(left, top, width, 1, wo), maxLength(max > 0 ? max : 0), stFlags(flags) {
  searchID = ID_STRING;
  userFunction = user;
  // In a derived object's construction this still runs the UIW_STRING version, as the derived part
  // does not exist yet.
  SetText(t);
}

// A password shows one '*' per byte, so `caret` is a valid index into both the shown and the real
// text.
std::string UIW_STRING::Shown() const {
  return (stFlags & STF_PASSWORD) ? std::string(text.size(), '*') : text;
}

void UIW_STRING::Wipe() {
  // Within its capacity a string does not move: every byte it can hold is overwritten.
  text.resize(text.capacity());
  // Writing through a volatile pointer keeps the compiler from dropping the zeroing as useless
  // before clear().
  volatile char* p = text.data();
  for (size_t i = 0; i < text.size(); ++i) p[i] = 0;
  text.clear();
  caret = 0;
  Redisplay();
}

void UIW_STRING::SetText(const char* t) {
  // A password field keeps room for its longest text, so typing never leaves copies behind.
  if ((stFlags & STF_PASSWORD) && maxLength > 0) text.reserve(static_cast<size_t>(maxLength));
  text = t ? t : "";
  // A text that is too long is cut, not refused: with maxLength 10, a text of 12 characters keeps
  // its first 10. A maxLength of 0 means no limit.
  if (maxLength > 0 && static_cast<int>(text.size()) > maxLength) text.resize(static_cast<size_t>(maxLength));
  caret = text.size();
  Redisplay();
}

void* UIW_STRING::QueryInfo(INFO_REQUEST request, void* data) {
  return UI_WINDOW_OBJECT::QueryInfo(request, data);
}

void UIW_STRING::Load(const UI_OBJECT_RECORD& record) {
  UI_WINDOW_OBJECT::Load(record);
  stFlags = record.classFlags;
  maxLength = record.maxLength > 0 ? record.maxLength : 0;
  // Has to come after the flags and maxLength are set, since SetText reads both to reserve room
  // and to cut the text.
  SetText(record.text.c_str());
}

void UIW_STRING::Store(UI_OBJECT_RECORD& record) const {
  UI_WINDOW_OBJECT::Store(record);
  record.classFlags = stFlags;
  record.maxLength = static_cast<int16_t>(maxLength);
  record.text = text;
}

// Handles editing keys and leaves the rest to the base class. Each branch keeps `caret` between 0
// and text.size(). In a view-only field the caret still moves, but Delete and typed characters
// change nothing.
LRESULT UIW_STRING::NativeMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  bool readOnly = (woFlags & WOF_VIEW_ONLY) != 0;
  switch (message) {
    case WM_LBUTTONDOWN:
      UI_WINDOW_OBJECT::NativeMessage(message, wParam, lParam);
      // A click puts the caret at the end of the text, wherever in the field it lands.
      caret = text.size();
      Redisplay();
      return 0;
    // Tells dialog-style keyboard handling that this field wants characters and arrow keys for
    // itself.
    case WM_GETDLGCODE: return DLGC_WANTCHARS | DLGC_WANTARROWS;
    case WM_KEYDOWN:
      switch (wParam) {
        case VK_LEFT: if (caret > 0) --caret; break;
        case VK_RIGHT: if (caret < text.size()) ++caret; break;
        case VK_HOME: caret = 0; break;
        case VK_END: caret = text.size(); break;
        case VK_DELETE:
          if (!readOnly && caret < text.size()) text.erase(caret, 1);
          break;
        case VK_RETURN:
          if (multiLine) return 0;  // the character follows
          // Enter in a one-line field counts as selecting it.
          Activate(KE_SELECT);
          return 0;
        default: return UI_WINDOW_OBJECT::NativeMessage(message, wParam, lParam);
      }
      Redisplay();
      return 0;
    case WM_CHAR: {
      if (readOnly) return 0;
      auto ch = static_cast<unsigned char>(wParam);
      // Backspace steps back first and then erases: with the caret at 3 the character at index 2
      // goes and the caret ends at 2.
      if (ch == 8) {
        if (caret > 0) text.erase(--caret, 1);
      } else if (ch == '\r' && multiLine) {
        // Enter is stored as '\n', the character BreakLines splits on, and counts toward maxLength
        // like any other.
        if (maxLength == 0 || static_cast<int>(text.size()) < maxLength) text.insert(caret++, 1, '\n');
      } else if (ch >= 32) {
        if (stFlags & STF_UPPER_CASE) ch = static_cast<unsigned char>(std::toupper(ch));
        // A full field swallows the character. Otherwise it goes in at the caret, which then moves
        // past it.
        if (maxLength == 0 || static_cast<int>(text.size()) < maxLength) text.insert(caret++, 1, static_cast<char>(ch));
      } else {
        // Other control characters, such as Tab, or Enter in a one-line field, are swallowed so
        // they never get into the text.
        return 0;
      }
      Redisplay();
      return 0;
    }
    default: return UI_WINDOW_OBJECT::NativeMessage(message, wParam, lParam);
  }
}

// Paints the background and frame shared by UIW_STRING and UIW_TEXT, and leaves the text colour
// and transparent mode set in the DC for the DrawTextA calls that follow. The colour is returned
// for drawing the caret.
COLORREF UIW_STRING::DrawField(const UI_DRAW_CONTEXT& c) const {
  UI_PALETTE p = Palette();
  kitdraw::Fill(c.dc, c.client, IsSelectable() ? WindowsDisplay::Colour(p.background) : kitdraw::kFace);
  kitdraw::Bevel(c.dc, c.client, false);
  COLORREF ink = IsSelectable() ? WindowsDisplay::Colour(p.foreground) : kitdraw::kGreyText;
  SetBkMode(c.dc, TRANSPARENT);
  SetTextColor(c.dc, ink);
  return ink;
}

EVENT_TYPE UIW_STRING::DrawItem(const UI_EVENT& event, EVENT_TYPE) {
  auto* c = static_cast<UI_DRAW_CONTEXT*>(event.data);
  if (!c) return S_ERROR;
  COLORREF ink = DrawField(*c);
  RECT t = c->client;
  InflateRect(&t, -3, -1);
  std::string shown = Shown();
  SIZE before{0, 0};
  GetTextExtentPoint32A(c->dc, shown.c_str(), static_cast<int>(std::min(caret, shown.size())), &before);
  int room = t.right - t.left;
  // Scrolls the line left just far enough to keep the caret in sight. With room 100 and 130 pixels
  // of text before the caret, shift is 130 - 98 = 32 and the caret is drawn 98 pixels from the
  // left edge.
  int shift = before.cx > room - 2 ? before.cx - (room - 2) : 0;
  RECT line = t;
  line.left -= shift;
  // DT_NOPREFIX draws an '&' in the text as it is instead of underlining the next character.
  DrawTextA(c->dc, shown.c_str(), static_cast<int>(shown.size()), &line,
            DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  if (c->focused) {
    int x = t.left + before.cx - shift;
    kitdraw::Line(c->dc, x, t.top + 1, x, t.bottom - 1, ink);
  }
  return 1;
}

// ---- UIW_TEXT ----

namespace {

constexpr int kTextInset = 3;     // pixels between the frame and the text
constexpr int kWheelLines = 3;    // lines a notch of the wheel scrolls

// Breaks `text` into lines no wider than `width` pixels: at '\n', else after the last blank
// that fits, else (one long word) where the width ends.
std::vector<std::string> BreakLines(HDC dc, const std::string& text, int width) {
  std::vector<std::string> lines;
  auto wide = [&](const std::string& piece) {
    SIZE size{0, 0};
    GetTextExtentPoint32A(dc, piece.c_str(), static_cast<int>(piece.size()), &size);
    return size.cx > width;
  };
  size_t start = 0;
  // The test is <= so that a text ending in '\n' gets a last empty line: "a\n" gives "a" and "".
  // An empty text gives one empty line.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    std::string paragraph = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // Drops the '\r' of a "\r\n" line end, which would otherwise be measured and drawn.
    if (!paragraph.empty() && paragraph.back() == '\r') paragraph.pop_back();
    while (!paragraph.empty() && wide(paragraph)) {
      // The longest head that fits, cut after a blank when there is one.
      size_t fit = 1;
      while (fit < paragraph.size() && !wide(paragraph.substr(0, fit + 1))) ++fit;
      // The search starts at index `fit`, one past the head that fits, so a blank right behind it
      // may end the line. For "ab cd ef" with 5 characters fitting, the blank at 5 gives cut 6:
      // "ab cd " and then "ef". A blank at index 0 is no place to break. As `fit` is at least 1,
      // each round removes something even when one character is wider than the line.
      size_t blank = paragraph.rfind(' ', fit);
      size_t cut = (blank != std::string::npos && blank > 0 && blank < fit + 1) ? blank + 1 : fit;
      lines.push_back(paragraph.substr(0, cut));
      paragraph.erase(0, cut);
    }
    lines.push_back(paragraph);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

}  // namespace

UIW_TEXT::UIW_TEXT(int left, int top, int width, int height, const char* t, int max, uint16_t wn,
                   uint16_t wo, USER_FUNCTION user)
    : UIW_STRING(left, top, width, t, max, 0, wo, user), wnFlags(wn) {
  searchID = ID_TEXT;
  multiLine = true;
  // The string constructor makes a field one row high; this extends it. The bottom row is
  // inclusive: top 2 and height 5 give 6.
  relative.bottom = top + (height > 0 ? height : 1) - 1;
}

void UIW_TEXT::Load(const UI_OBJECT_RECORD& record) {
  // Goes to the base Load directly, not through UIW_STRING's, so `stFlags` is not taken from the
  // record; Store leaves it out in the same way.
  UI_WINDOW_OBJECT::Load(record);
  maxLength = record.maxLength > 0 ? record.maxLength : 0;
  SetText(record.text.c_str());
  wnFlags = record.windowFlags;
  for (const UI_OBJECT_RECORD& child : record.children) {
    bool error = false;
    UI_WINDOW_OBJECT* o = kitfactory::CreateObject(child, error);
    // Reading stops at the first child that cannot be built; those already added stay.
    if (!o) break;
    o->parent = this;
    children.Add(o);
  }
}

void UIW_TEXT::Store(UI_OBJECT_RECORD& record) const {
  UI_WINDOW_OBJECT::Store(record);
  record.maxLength = static_cast<int16_t>(maxLength);
  record.text = text;
  record.windowFlags = wnFlags;
}

void UIW_TEXT::SetText(const char* t) {
  UIW_STRING::SetText(t);
  ScrollTo(topLine);  // a shorter text may end above the line shown
}

// Returns the text broken to the present width. Drawing and scrolling ask for it again and again,
// so the result is kept and reused until the width, the font or the shown text changes.
std::vector<std::string> UIW_TEXT::Lines() const {
  int width = trueRegion.Width();
  if (hwnd) {
    RECT client;
    GetClientRect(hwnd, &client);
    width = client.right;
  }
  // A client 200 wide with a scroll bar of 17 leaves 200 - 6 - 17 = 177 pixels for text. The floor
  // of 8 keeps the width positive in a very narrow field.
  width = std::max(8, width - 2 * kTextInset - (scrollBar ? GetSystemMetrics(SM_CXVSCROLL) : 0));
  std::string shown = Shown();
  if (width == linesWidth_ && font == linesFont_ && shown == linesText_) return lines_;
  HDC dc = CreateCompatibleDC(nullptr);  // for measuring only
  // Without a DC nothing can be measured: the text comes back as a single line and the kept result
  // is not touched.
  if (!dc) return {shown};
  if (WindowsDisplay* d = Display()) SelectObject(dc, d->Font(font));
  lines_ = BreakLines(dc, shown, width);
  DeleteDC(dc);
  linesText_ = std::move(shown);
  linesWidth_ = width;
  linesFont_ = font;
  return lines_;
}

int UIW_TEXT::LineHeight() const {
  HDC dc = CreateCompatibleDC(nullptr);
  if (!dc) return 16;
  if (WindowsDisplay* d = Display()) SelectObject(dc, d->Font(font));
  TEXTMETRICA metrics{};
  GetTextMetricsA(dc, &metrics);
  DeleteDC(dc);
  // The floor of 8 also keeps VisibleLines from dividing by zero.
  return std::max<int>(8, metrics.tmHeight);
}

int UIW_TEXT::VisibleLines() const {
  int height = trueRegion.Height();
  if (hwnd) {
    RECT client;
    GetClientRect(hwnd, &client);
    height = client.bottom;
  }
  // The 2 pixels are the one DrawItem leaves free at the top and the one at the bottom. A height
  // of 100 with lines of 16 holds 98 / 16 = 6 whole lines; a field too low for one line still
  // counts as 1.
  return std::max(1, (height - 2) / LineHeight());
}

int UIW_TEXT::LastTopLine() const {
  // With 20 lines and 6 visible the last top line is 14, which shows the end of the text at the
  // bottom. A text that fits gives 0.
  return std::max(0, static_cast<int>(Lines().size()) - VisibleLines());
}

// Makes `line` the top line, clamped to what the text allows, so callers may pass negative or too
// large values. Without a window `topLine` goes to 0.
void UIW_TEXT::ScrollTo(int line) {
  int last = hwnd ? LastTopLine() : 0;
  int top = std::clamp(line, 0, last);
  bool moved = top != topLine;
  topLine = top;
  // The bar is updated even when the top line did not move, because the number of lines may have
  // changed.
  if (scrollBar) {
    scrollBar->info.minimum = 0;
    scrollBar->info.maximum = last;
    scrollBar->info.showing = std::max(1, VisibleLines() - 1);  // a page keeps a line in sight
    scrollBar->info.delta = 1;
    scrollBar->info.current = topLine;
    scrollBar->Redisplay();
  }
  if (moved) Redisplay();
}

void UIW_TEXT::CreateNative(HWND parentWindow) {
  if (hwnd) return;
  UIW_STRING::CreateNative(parentWindow);
  if (!hwnd) return;
  // Looks for a scroll bar among the children; if there are several, the last one is used. It has
  // to be found before ScrollTo runs below, since Lines leaves room for it.
  scrollBar = nullptr;
  for (ListElement* e = children.First(); e; e = e->Next())
    if (auto* bar = dynamic_cast<UIW_SCROLL_BAR*>(static_cast<UI_WINDOW_OBJECT*>(e))) scrollBar = bar;
  if (scrollBar) {
    RECT client;
    GetClientRect(hwnd, &client);
    int width = GetSystemMetrics(SM_CXVSCROLL);
    scrollBar->sbFlags = static_cast<uint16_t>((scrollBar->sbFlags | SBF_VERTICAL) & ~SBF_HORIZONTAL);
    // Stands along the right edge with inclusive bounds: a client 200 wide and a bar of 17 give
    // 183..199.
    scrollBar->trueRegion = UI_REGION{client.right - width, 0, client.right - 1, client.bottom - 1};
    scrollBar->pixelPlaced = true;
    scrollBar->hwnd = kitnative::Create(scrollBar, hwnd, scrollBar->NativeStyle(), 0);
  }
  // With the window in place the lines can be counted, so this gives the bar its first real range.
  ScrollTo(topLine);
}

void UIW_TEXT::DestroyNative() {
  // The bar's window is a child of this one, so it is taken down first, while its parent still
  // exists.
  if (scrollBar) scrollBar->DestroyNative();
  UIW_STRING::DestroyNative();
}

LRESULT UIW_TEXT::NativeMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  bool readOnly = (woFlags & WOF_VIEW_ONLY) != 0;
  switch (message) {
    case WM_MOUSEWHEEL: {
      // One notch up is positive and moves the top line back by 3. The division is whole, so a
      // delta smaller than a full notch scrolls nothing.
      int notches = GET_WHEEL_DELTA_WPARAM(wParam) / WHEEL_DELTA;
      ScrollTo(topLine - notches * kWheelLines);
      return 0;
    }
    case WM_KEYDOWN:
      switch (wParam) {
        case VK_UP: ScrollTo(topLine - 1); return 0;
        case VK_DOWN: ScrollTo(topLine + 1); return 0;
        // A page is one line less than is visible, so the reader keeps a line of the page before:
        // 6 visible lines move by 5.
        case VK_PRIOR: ScrollTo(topLine - std::max(1, VisibleLines() - 1)); return 0;
        case VK_NEXT: ScrollTo(topLine + std::max(1, VisibleLines() - 1)); return 0;
        case VK_HOME:
          // Home and End move the caret in an editable text, through UIW_STRING, and scroll a
          // view-only one.
          if (!readOnly) break;
          ScrollTo(0);
          return 0;
        case VK_END:
          if (!readOnly) break;
          ScrollTo(LastTopLine());
          return 0;
        default: break;
      }
      return UIW_STRING::NativeMessage(message, wParam, lParam);
    case WM_CHAR: {
      LRESULT answer = UIW_STRING::NativeMessage(message, wParam, lParam);
      ScrollTo(topLine);  // the scroll bar follows the text's length
      return answer;
    }
    default: return UIW_STRING::NativeMessage(message, wParam, lParam);
  }
}

EVENT_TYPE UIW_TEXT::DrawItem(const UI_EVENT& event, EVENT_TYPE) {
  auto* c = static_cast<UI_DRAW_CONTEXT*>(event.data);
  if (!c) return S_ERROR;
  DrawField(*c);
  RECT r = c->client;
  std::vector<std::string> lines = Lines();
  int height = LineHeight();
  int right = r.right - kTextInset - (scrollBar ? GetSystemMetrics(SM_CXVSCROLL) : 0);
  int y = r.top + 1;
  for (size_t i = static_cast<size_t>(std::max(0, topLine)); i < lines.size() && y < r.bottom - 1; ++i, y += height) {
    // A last line that is only partly visible is cut off above the frame.
    RECT line{r.left + kTextInset, y, right, std::min<int>(y + height, r.bottom - 1)};
    DrawTextA(c->dc, lines[i].c_str(), static_cast<int>(lines[i].size()), &line, DT_LEFT | DT_SINGLELINE | DT_NOPREFIX);
  }
  return 1;
}

// ---- UIW_BIGNUM ----

UIW_BIGNUM::UIW_BIGNUM(int left, int top, int width, long v, const char* r, uint16_t flags,
                       uint16_t wo, USER_FUNCTION user)
    : UIW_STRING(left, top, width, std::to_string(v).c_str(), 20, 0, wo, user),
      range(r ? r : ""), nmFlags(flags) {
  searchID = ID_BIGNUM;
}

// Reads the number at the start of the text: "12abc" gives 12, and a text with no number gives 0.
long UIW_BIGNUM::Value() const { return std::strtol(text.c_str(), nullptr, 10); }

// Lets callers read and write the number through `data`, which has to point to an int32_t; a null
// pointer is passed over. Writing goes through SetText, so the length limit applies and the caret
// moves to the end.
void* UIW_BIGNUM::QueryInfo(INFO_REQUEST request, void* data) {
  switch (request) {
    case INFO_READ_VALUE:
      if (data) *static_cast<int32_t*>(data) = static_cast<int32_t>(Value());
      return data;
    case INFO_WRITE_VALUE:
      if (data) SetText(std::to_string(*static_cast<const int32_t*>(data)).c_str());
      return nullptr;
    default: return UIW_STRING::QueryInfo(request, data);
  }
}

int UIW_BIGNUM::Validate(int) {
  const char* s = text.c_str();
  char* end = nullptr;
  long v = std::strtol(s, &end, 10);
  // strtol stopped where it began, so the text holds no number.
  if (end == s) return -1;
  if (range.empty()) return 0;
  // "lo..hi" pieces separated by commas or blanks; any of them may hold the value.
  size_t at = 0;
  // With the range "1..5,10", 3 is accepted by the first piece and 10 by the second, while 7
  // matches neither and falls through to -1. A comma followed by a blank makes an empty piece,
  // which is skipped.
  while (at < range.size()) {
    size_t stop = range.find_first_of(", ", at);
    std::string piece = range.substr(at, stop == std::string::npos ? std::string::npos : stop - at);
    size_t dots = piece.find("..");
    if (dots != std::string::npos) {
      long lo = std::strtol(piece.substr(0, dots).c_str(), nullptr, 10);
      long hi = std::strtol(piece.substr(dots + 2).c_str(), nullptr, 10);
      if (v >= lo && v <= hi) return 0;
    } else if (!piece.empty() && std::strtol(piece.c_str(), nullptr, 10) == v) {
      return 0;
    }
    if (stop == std::string::npos) break;
    at = stop + 1;
  }
  return -1;
}

void UIW_BIGNUM::Load(const UI_OBJECT_RECORD& record) {
  // This also replaces the constructor's limit of 20 characters with the record's maxLength, where
  // 0 means no limit.
  UIW_STRING::Load(record);
  searchID = ID_BIGNUM;
  nmFlags = record.subFlags;
  range = record.range;
}

void UIW_BIGNUM::Store(UI_OBJECT_RECORD& record) const {
  UIW_STRING::Store(record);
  record.subFlags = nmFlags;
  record.range = range;
}

// ---- UIW_DATE ----

UIW_DATE::UIW_DATE(int left, int top, int width, const char* t, const char* r, uint16_t flags,
                   uint16_t wo, USER_FUNCTION user)
    : UIW_STRING(left, top, width, t, 10, 0, wo, user), range(r ? r : ""), dtFlags(flags) {
  searchID = ID_DATE;
}

int UIW_DATE::Validate(int) {
  int m = 0, d = 0, y = 0;
  char tail = 0;
  // Expects month/day/year and nothing behind it. `tail` catches a further character: "2/29/2024x"
  // converts four values instead of three and is refused.
  if (std::sscanf(text.c_str(), "%d/%d/%d%c", &m, &d, &y, &tail) != 3) return -1;
  static const int kDays[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month is tested first, so the index m - 1 stays within the table. February has 29 days
  // there, and the leap-year test below refuses the 29th in other years: 2/29/2000 passes,
  // 2/29/1900 does not.
  if (m < 1 || m > 12 || d < 1 || d > kDays[m - 1] || y < 1) return -1;
  bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  if (m == 2 && d == 29 && !leap) return -1;
  return 0;
}

void UIW_DATE::Load(const UI_OBJECT_RECORD& record) {
  UIW_STRING::Load(record);
  searchID = ID_DATE;
  dtFlags = record.subFlags;
  range = record.range;
}

void UIW_DATE::Store(UI_OBJECT_RECORD& record) const {
  UIW_STRING::Store(record);
  record.subFlags = dtFlags;
  record.range = range;
}
