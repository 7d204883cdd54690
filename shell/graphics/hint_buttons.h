// The tool-box buttons of the main window that explain themselves in its prompt-help window:
// the plain hint button, the enclosure alert button and the channel header above a channel
// list. While object identification is on, a mouse move over one shows its hint there:
//
//   object                     rectangle        x                       y                  width
//   HintButton, alert button   its parent's     centre - (w + 30) / 2   bottom + 1         w + 30
//   ChannelButton, mode 0      its own          centre - (w + 30) / 2   bottom + 1         w + 30
//   ChannelButton, mode 1      its own          right - w - 70          top - char h - 2   w + 60
//   LogicalDriveButton         its own          left - 6 char widths    bottom + 6         w + 50
//
// in screen coordinates, 20 high; w is the hint's width in the prompt-help window's font.
#pragma once

#include <cstdint>

#include "platform/kit/controls.h"
#include "shell/event_codes.h"

class MainWindow;

constexpr int HINT_TEXT_SIZE = 64;
constexpr int ALERT_HINT_SIZE = 36;
constexpr int CHANNEL_HINT_SIZE = 32;
constexpr int HINT_HEIGHT = 20;
// The prompt-help window's text is compared up to this many characters.
constexpr int HINT_COMPARE_SIZE = 50;

// The hint's width, and the width and height of one character, in the prompt-help window's
// font.
int HintTextWidth(MainWindow* main, const char* text);
int HintCharWidth(MainWindow* main);
int HintCharHeight(MainWindow* main);

// Shows `text` in the main window's prompt-help window while object identification is on:
// when the window shows another text it is hidden, given the text and moved to the screen
// rectangle `place(width of the text)` gives (converted to the main window's client
// coordinates); then it is shown and the main window's hint-shown flag set. False when nothing
// was shown (identification off, no prompt-help window, an empty text).
bool ShowHint(MainWindow* main, const char* text, RECT (*place)(const RECT& anchor, int textWidth, MainWindow* main),
              const RECT& anchor);

class HintButton : public UIW_BUTTON {
public:
  // A bitmap button without text: button flags 0x220, object flags 0x41, `value`, `bitmap`;
  // the string id `name` and the hint (at most 63 characters) are kept.
  HintButton(int left, int top, int width, EVENT_TYPE value, const char* bitmap, const char* name, const char* hint,
             MainWindow* owner);

  // A mouse move shows the hint; then everything goes to the kit button.
  EVENT_TYPE Event(const UI_EVENT& event) override;

  char hint[HINT_TEXT_SIZE] = {};
  MainWindow* owner;
  RECT parentRect{};
};

class EnclosureAlertButton : public UIW_BUTTON {
public:
  // Button flags 0x220, object flags 0x41, value EV_ALERT_CLICKED, no alert.
  EnclosureAlertButton(MainWindow* owner, int left, int top, int width, const char* bitmap);

  // EV_ALERT_TOGGLE: an alert ends ("alertok", flat) or begins ("alertbad"); the state flips.
  // A mouse move shows "Alert Ok" or "Alert Error". Everything else goes to the kit button.
  EVENT_TYPE Event(const UI_EVENT& event) override;
  // Shows an alert, or none: EV_ALERT_TOGGLE when the button shows the other.
  void ShowAlert(bool alert) {
    if ((alertState != 0) != alert) Event(UI_EVENT(EV_ALERT_TOGGLE));
  }

  char hint[ALERT_HINT_SIZE] = "Enclosure Alert";
  int32_t alertState = 0;  // 0 no alert, 1 alert
  MainWindow* owner;
  RECT parentRect{};
};

class ChannelButton : public UIW_BUTTON {
public:
  // The kit button with every argument as given; its value (EV_CHANNEL_BUTTON + channel) and
  // hint (null: none) are kept, the hint cut to 31 characters.
  ChannelButton(MainWindow* owner, int placementMode, int left, int top, int width, const char* text,
                uint16_t btFlags, uint16_t woFlags, USER_FUNCTION userFunction, EVENT_TYPE value, const char* bitmap,
                const char* hint);

  // A mouse move shows the hint (none without one); a right press queues an event of the
  // button's value (the channel menu). Everything then goes to the kit button.
  EVENT_TYPE Event(const UI_EVENT& event) override;

  int32_t channelValue;
  char hint[CHANNEL_HINT_SIZE] = {};
  MainWindow* owner;
  int32_t placementMode;
};
