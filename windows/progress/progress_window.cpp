/*
 * Shows one operation as a percentage bar in an owner-drawn window with a single button. SetValue
 * stores the number and invalidates the bar's area, and the later paint reaches DrawItem, which
 * works out the geometry again from the client area and draws everything. The button arrives as
 * EV_CANCEL: in info mode it opens or raises a details window, otherwise it asks for confirmation
 * and sets abortRequested, without stopping the operation itself. SetValue, PlaceButton and
 * DrawItem repeat the same bar measures (20 above the middle, 28 high, a fifth of the width at
 * each side), so these must change together.
 */
#include "windows/progress/progress_window.h"

#include <algorithm>
#include <cstdio>

#include "engine/requests/dispatcher_state.h"
#include "platform/kit/controls.h"
#include "platform/kit/display.h"
#include "platform/kit/window_manager.h"
#include "platform/win32/gdi.h"
#include "platform/win32/user.h"
#include "shell/dialogs/dialog_layer.h"
#include "shell/event_codes.h"
#include "shell/main_window/screen_lock.h"
#include "windows/progress/reconstruction_details_window.h"

namespace {

// The palette entries the bar is drawn in.
constexpr int kBarFace = 7;
// Also the colour of the percentage text.
constexpr int kBarFrame = 0;
constexpr int kEdgeDark = 8;
constexpr int kEdgeLight = 15;
constexpr int kFill = 9;

// Rectangle outlines with the pen and fills with the brush. The old objects are selected back
// before the deletes, because GDI must not delete an object still selected into a device context.
void FilledRectangle(HDC dc, int left, int top, int right, int bottom, int fillColour, int penColour) {
  HPEN pen = CreatePen(PS_SOLID, 2, WindowsDisplay::Colour(penColour));
  HBRUSH brush = CreateSolidBrush(WindowsDisplay::Colour(fillColour));
  HGDIOBJ oldPen = SelectObject(dc, pen);
  HGDIOBJ oldBrush = SelectObject(dc, brush);
  Rectangle(dc, left, top, right, bottom);
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
  DeleteObject(pen);
  DeleteObject(brush);
}

// LineTo leaves out the end point itself, which is why a caller that needs the last pixel passes
// one more.
void EdgeLine(HDC dc, int x1, int y1, int x2, int y2, int colour) {
  HPEN pen = CreatePen(PS_SOLID, 1, WindowsDisplay::Colour(colour));
  HGDIOBJ old = SelectObject(dc, pen);
  MoveToEx(dc, x1, y1, nullptr);
  LineTo(dc, x2, y2);
  SelectObject(dc, old);
  DeleteObject(pen);
}

}  // namespace

// The index counts from 0 and has two readings: a logical drive number, or channel*16+target. For
// a drive, 21 gives the title "CHNL - 2, TRGT - 5" (21/16+1 and 21%16) and the name PD_PROG_21,
// which keeps the raw index.
ProgressWindow::ProgressWindow(const char* screenName, int index, MainWindow* owner, bool logicalDrive, bool infoMode)
    : UIW_WINDOW(screenName), index(index), infoMode(infoMode ? 1 : 0), owner(owner) {
  woStatus |= WOS_OWNERDRAW;
  woAdvancedFlags |= WOAF_MDI_OBJECT;
  if (WindowManager* windows = Windows()) windows->Center(this);

  char title[48];
  char name[32];
  if (logicalDrive) {
    std::snprintf(title, sizeof title, "Logical Drive %d", index + 1);
    std::snprintf(name, sizeof name, "LD_PROG_%d", index);
  } else {
    std::snprintf(title, sizeof title, "CHNL - %d, TRGT - %d", index / 16 + 1, index % 16);
    std::snprintf(name, sizeof name, "PD_PROG_%d", index);
  }
  SetText(title);
  stringID = name;

  // View-only mode disables the button only where it would abort; as an Info button it stays
  // selectable.
  if (UI_WINDOW_OBJECT* button = Find("ABORT_BUTTON")) {
    if (this->infoMode) button->SetText("&Info");
    else if (Dispatcher().ViewOnlyMode) button->ChangeFlags(WOF_NON_SELECTABLE, 0);
  }
}

ProgressWindow::~ProgressWindow() {
  // The details window must not outlive its owner: it would write into it when it closes.
  if (ReconstructionDetailsWindow* details = detailsWindow) {
    // The link is cut on both sides before the window is removed and deleted, so neither step can
    // reach back into this half-destroyed object.
    detailsWindow = nullptr;
    details->DetachOwner();
    if (WindowManager* windows = Windows()) windows->Remove(details);
    delete details;
  }
}

void ProgressWindow::SetValue(int32_t percentage) {
  // Stored even without a native window, so the first paint shows the latest value; the range is
  // enforced in DrawItem.
  value = percentage;
  if (!hwnd) return;
  // The whole bar and its text: the band the bar is drawn in reaches from 20 pixels above the
  // middle of the window to 8 below it.
  RECT client;
  GetClientRect(hwnd, &client);
  const int height = client.bottom - client.top + 1;
  const int width = client.right - client.left;
  RECT band;
  // Two pixels more than the bar on each side, to cover its thick outline. With a client area 99
  // high, height is 100, the bar runs from 30 to 58 and the band from 28 to 60.
  band.top = client.top + height / 2 - 20 - 2;
  band.bottom = band.top + 28 + 4;
  band.left = client.left + width / 5 - 2;
  band.right = client.right - width / 5 + 2;
  InvalidateRect(hwnd, &band, TRUE);
}

EVENT_TYPE ProgressWindow::Event(const UI_EVENT& event) {
  switch (event.type) {
    case EV_CANCEL: {
      if (infoMode) {
        if (detailsWindow == nullptr) {
          auto* details = new ReconstructionDetailsWindow(RECONST_DETAILS_SCREEN, this);
          if (WindowManager* windows = Windows()) windows->Attach(details);
        } else if (WindowManager* windows = Windows()) {
          windows->ToFront(detailsWindow);
          if (detailsWindow->hwnd) BringWindowToTop(detailsWindow->hwnd);
        }
        return event.type;
      }
      if (ScreenLocked(owner)) return event.type;
      UI_WINDOW_OBJECT* button = Find("ABORT_BUTTON");
      // The greyed button doubles as the mark for a request already made, and it also stops the
      // abort in view-only mode.
      if (button != nullptr && !button->IsSelectable()) return event.type;  // asked already
      // A window taken away meanwhile (-1) counts as Cancel. The flow may end while the
      // question is up: the window then only leaves its frame, and is deleted after this event.
      if (ConfirmAction(this, "Abort", Text()) == EV_OK) {
        abortRequested = 1;
        // The button is looked up afresh, since the pointer from before the question may no longer
        // be valid.
        if ((button = Find("ABORT_BUTTON")) != nullptr) button->ChangeFlags(WOF_NON_SELECTABLE, 0);
      }
      return event.type;
    }
    case KE_CLOSE:
    case S_NATIVE_DESTROYED:
      if (infoMode && detailsWindow != nullptr) {
        // Only removed here; deleting it is left to the destructor.
        if (WindowManager* windows = Windows()) windows->Remove(detailsWindow);
      }
      return UIW_WINDOW::Event(event);
    case S_SIZE:
      PlaceButton();
      [[fallthrough]];
    case S_MOVE:
    case S_ACTIVATED:
    case S_REGION_CHANGED: {
      EVENT_TYPE answer = UIW_WINDOW::Event(event);
      if (parent != nullptr && parent->hwnd) {
        // Turns drawing of the parent frame back on and has its whole border repainted; a region
        // argument of 1 means the entire frame.
        SendMessageA(parent->hwnd, WM_SETREDRAW, 1, 0);
        SendMessageA(parent->hwnd, WM_NCPAINT, 1, 0);
      }
      if (hwnd) InvalidateRect(hwnd, nullptr, TRUE);
      return answer;
    }
    default:
      return UIW_WINDOW::Event(event);
  }
}

void ProgressWindow::PlaceButton() {
  UI_WINDOW_OBJECT* button = Find("ABORT_BUTTON");
  if (button == nullptr || button->hwnd == nullptr || hwnd == nullptr) return;
  RECT client;
  GetClientRect(hwnd, &client);
  RECT frame;
  // GetWindowRect answers in screen coordinates, so only the size is taken from it; the position
  // is worked out in client coordinates.
  GetWindowRect(button->hwnd, &frame);
  const int width = frame.right - frame.left;
  const int height = frame.bottom - frame.top;
  // Twelve pixels below the bar's lower edge, thus 20 below the middle. In a client area 99 high
  // the top is 70: a button 24 high fits, one 30 high would end at 100 and is not moved.
  const int top = client.top + (client.bottom - client.top + 1) / 2 - 20 + 28 + 12;
  if (top + height > client.bottom) return;  // too small: the button stays where the screen put it
  MoveWindow(button->hwnd, (client.right - client.left - width) / 2, top, width, height, TRUE);
}

EVENT_TYPE ProgressWindow::DrawItem(const UI_EVENT& event, EVENT_TYPE ccode) {
  auto* context = static_cast<UI_DRAW_CONTEXT*>(event.data);
  // The base class draws first, so that the bar lies on top of whatever it paints.
  const EVENT_TYPE base = UIW_WINDOW::DrawItem(event, ccode);
  if (context == nullptr) return base;
  const RECT& r = context->client;
  const int height = r.bottom - r.top + 1;
  const int width = r.right - r.left;
  barRect.top = r.top + height / 2 - 20;
  barRect.bottom = barRect.top + 28;
  barRect.left = r.left + width / 5;
  barRect.right = r.right - width / 5;

  // Written back to the member, so a stored 130 becomes 100. The unsigned arithmetic for the fill
  // below relies on the value not being negative.
  value = std::clamp(value, 0, 100);
  HDC dc = context->dc;
  FilledRectangle(dc, barRect.left, barRect.top, barRect.right, barRect.bottom, kBarFace, kBarFrame);
  const int inLeft = barRect.left + 4, inTop = barRect.top + 4, inRight = barRect.right - 4,
            inBottom = barRect.bottom - 4;
  // Dark lines at the top and left with light ones at the bottom and right make the trough look
  // sunken.
  EdgeLine(dc, inLeft, inTop, inRight, inTop, kEdgeDark);
  EdgeLine(dc, inLeft, inTop, inLeft, inBottom, kEdgeDark);
  EdgeLine(dc, inLeft, inBottom, inRight + 1, inBottom, kEdgeLight);
  EdgeLine(dc, inRight, inTop, inRight, inBottom, kEdgeLight);

  // The fill grows from the left inner edge; nothing is filled at 0 (a right end left of its
  // left end would draw a sliver the wrong way).
  const int span = barRect.right - barRect.left - 4;
  // In a client area 500 wide the bar runs from 100 to 400 and span is 296: 50% ends at 248 and
  // 100% at 396, the right inner edge. At 1% the end is 102, still left of the inner edge at 104,
  // so no fill appears. The max keeps a very narrow window from turning a negative span into a
  // huge unsigned number.
  const int fillRight = barRect.left + static_cast<int>(static_cast<unsigned>(value) * static_cast<unsigned>(std::max(span, 0)) / 100u);
  if (fillRight > inLeft) FilledRectangle(dc, inLeft, inTop, fillRight, inBottom, kFill, kFill);

  char text[11];
  const int length = std::snprintf(text, sizeof text, "%d%%", value);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, WindowsDisplay::Colour(kBarFrame));
  // Centres the text by assuming characters 8 pixels wide: "50%" starts 12 pixels left of the
  // bar's middle.
  TextOutA(dc, barRect.left + (barRect.right - barRect.left) / 2 - 4 * length, barRect.top + 6, text, length);
  return 1;
}
