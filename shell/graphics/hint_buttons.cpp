/*
 * Shows a short explanation in one shared window while the mouse moves over a button. An Event
 * override hands ShowHint its text, an anchor rectangle and a placement function; ShowHint
 * measures the text, places the main window's prompt-help window and shows it. Placement works in
 * screen coordinates and ShowHint converts the result. The mouse event then still goes to the kit
 * button, so a hint never uses it up.
 */
#include "shell/graphics/hint_buttons.h"

#include <cstdio>
#include <cstring>

#include "platform/kit/event_manager.h"
#include "shell/main_window/main_window.h"
#include "shell/shell_state.h"

namespace {

// The type is tested first because `message` is meant only for events that wrap a Windows message.
bool IsMouseMove(const UI_EVENT& event) {
  return event.type == E_MSWINDOWS && event.message.message == WM_MOUSEMOVE;
}

RECT WindowRectOf(HWND window) {
  RECT rect{0, 0, 0, 0};
  if (window != nullptr) GetWindowRect(window, &rect);
  return rect;
}

// An anchor from x 100 to 200 with bottom 50 and a text 70 wide gives centre 150, left 100, right
// 200, top 51 and bottom 71.
RECT BelowCentre(const RECT& anchor, int w, MainWindow*) {
  const int centre = (anchor.left + anchor.right) / 2;
  const int left = centre - (w + 30) / 2;
  return RECT{left, anchor.bottom + 1, left + w + 30, anchor.bottom + 1 + HINT_HEIGHT};
}

// The right edge ends 10 to the left of the anchor's. For right 300, top 100, a text 80 wide and
// characters 16 high, the hint runs from x 150 to 290 and from y 82 to 102.
RECT AboveRight(const RECT& anchor, int w, MainWindow* main) {
  const int left = anchor.right - w - 70;
  const int top = anchor.top - HintCharHeight(main) - 2;
  return RECT{left, top, left + w + 60, top + HINT_HEIGHT};
}

// Pairs GetDC with ReleaseDC around one measurement, so the measuring functions cannot leak a
// device context. Without a main window, help window or context the fallback is returned and
// placement still gets a usable number.
template <class F>
int WithHintFont(MainWindow* main, F measure, int fallback) {
  HWND help = main != nullptr ? main->PromptHelpWindow() : nullptr;
  HDC dc = help != nullptr ? GetDC(help) : nullptr;
  if (dc == nullptr) return fallback;
  int value = measure(dc);
  ReleaseDC(help, dc);
  return value;
}

}  // namespace

HintButton::HintButton(int left, int top, int width, EVENT_TYPE value, const char* bitmap, const char* name,
                       const char* text, MainWindow* main)
    : UIW_BUTTON(left, top, width, "", 0x220, WOF_MINICELL | WOF_JUSTIFY_CENTER, nullptr, value, bitmap), owner(main) {
  stringID = name != nullptr ? name : "";
  std::snprintf(hint, sizeof hint, "%s", text != nullptr ? text : "");
}

EnclosureAlertButton::EnclosureAlertButton(MainWindow* main, int left, int top, int width, const char* bitmap)
    : UIW_BUTTON(left, top, width, "", 0x220, WOF_MINICELL | WOF_JUSTIFY_CENTER, nullptr, EV_ALERT_CLICKED, bitmap),
      owner(main) {}

EVENT_TYPE EnclosureAlertButton::Event(const UI_EVENT& event) {
  if (event.type == E_MSWINDOWS && event.message.message == WM_MOUSEMOVE) {
    char text[ALERT_HINT_SIZE];
    // The text is made anew on each move, so it follows the latest toggle; the first move replaces
    // the initial "Enclosure Alert".
    std::snprintf(text, sizeof text, "Alert %s", alertState == 1 ? "Error" : "Ok");
    std::snprintf(hint, sizeof hint, "%s", text);
    parentRect = WindowRectOf(parent != nullptr ? parent->hwnd : nullptr);
    ShowHint(owner, hint, BelowCentre, parentRect);
  }
  if (event.type != EV_ALERT_TOGGLE) return UIW_BUTTON::Event(event);
  // alertState still holds the old state here: 1 means that the alert now ends.
  if (alertState == 1) {
    btFlags = BTF_NO_3D;
    // btFlags was written directly, so the kit is told of the change before the new picture is
    // loaded and drawn.
    QueryInfo(INFO_FLAGS_CHANGED, nullptr);
    LoadBitmap("alertok");
  } else {
    btFlags = 0x220;
    QueryInfo(INFO_FLAGS_CHANGED, nullptr);
    LoadBitmap("alertbad");
  }
  Redisplay();
  // ShowAlert compares against this value, so it has to flip with every toggle; otherwise the next
  // call would toggle the wrong way or not at all.
  alertState = alertState == 1 ? 0 : 1;
  return event.type;
}

ChannelButton::ChannelButton(MainWindow* main, int mode, int left, int top, int width, const char* text,
                             uint16_t flags, uint16_t wo, USER_FUNCTION user, EVENT_TYPE value, const char* bitmap,
                             const char* text2)
    : UIW_BUTTON(left, top, width, text, flags, wo, user, value, bitmap),
      channelValue(value),
      owner(main),
      placementMode(mode) {
  std::snprintf(hint, sizeof hint, "%s", text2 != nullptr ? text2 : "");
}

int HintTextWidth(MainWindow* main, const char* text) {
  const int length = text != nullptr ? static_cast<int>(std::strlen(text)) : 0;
  // When nothing can be measured a character counts as 8 wide, the same as the fallback of
  // HintCharWidth: 10 characters give 80.
  return WithHintFont(main, [&](HDC dc) {
    SIZE size{};
    GetTextExtentPoint32A(dc, text, length, &size);
    return static_cast<int>(size.cx);
  }, length * 8);
}

int HintCharWidth(MainWindow* main) {
  return WithHintFont(main, [](HDC dc) {
    TEXTMETRICA metrics{};
    GetTextMetricsA(dc, &metrics);
    return static_cast<int>(metrics.tmAveCharWidth);
  }, 8);
}

int HintCharHeight(MainWindow* main) {
  return WithHintFont(main, [](HDC dc) {
    TEXTMETRICA metrics{};
    GetTextMetricsA(dc, &metrics);
    return static_cast<int>(metrics.tmHeight);
  }, 16);
}

bool ShowHint(MainWindow* main, const char* text, RECT (*place)(const RECT&, int, MainWindow*), const RECT& anchor) {
  if (main == nullptr || !Shell().ObjectIdentificationOn || text == nullptr || *text == '\0') return false;
  HWND help = main->PromptHelpWindow();
  if (help == nullptr) return false;
  // One byte more than is compared, for the terminator. Two hints that differ only after the 50th
  // character count as the same text.
  char shown[HINT_COMPARE_SIZE + 1] = {};
  GetWindowTextA(help, shown, sizeof shown);
  // With the text unchanged the window is neither moved nor rewritten, so a run of mouse moves
  // over one button does not make it flicker.
  if (std::strncmp(shown, text, HINT_COMPARE_SIZE) != 0) {
    // Hidden first, so that the new text does not appear at the old place before the move.
    ShowWindow(help, SW_HIDE);
    SetWindowTextA(help, text);
    const RECT at = place(anchor, HintTextWidth(main, text), main);
    POINT corner{at.left, at.top};
    if (main->hwnd != nullptr) ScreenToClient(main->hwnd, &corner);
    MoveWindow(help, corner.x, corner.y, at.right - at.left, at.bottom - at.top, TRUE);
  }
  ShowWindow(help, SW_SHOW);
  main->hintShown = 1;
  return true;
}

EVENT_TYPE HintButton::Event(const UI_EVENT& event) {
  if (IsMouseMove(event)) {
    parentRect = WindowRectOf(parent != nullptr ? parent->hwnd : nullptr);
    ShowHint(owner, hint, BelowCentre, parentRect);
  }
  return UIW_BUTTON::Event(event);
}

EVENT_TYPE ChannelButton::Event(const UI_EVENT& event) {
  if (IsMouseMove(event) && hint[0] != '\0')
    ShowHint(owner, hint, placementMode == 1 ? AboveRight : BelowCentre, WindowRectOf(hwnd));
  // The event carries this button as its object and is queued, so the menu is handled after the
  // press itself has been processed.
  if (event.type == E_MSWINDOWS && event.message.message == WM_RBUTTONDOWN)
    if (EventManager* events = EventManager::Current()) events->Put(UI_EVENT(channelValue, 0, 0, this), Q_END);
  return UIW_BUTTON::Event(event);
}

