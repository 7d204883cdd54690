// The tool-box buttons of the main window that explain themselves in its prompt-help window:
// the plain hint button, the enclosure alert button and the channel header above a channel
// list. The main window makes them; what they show on a mouse move is the hint issue's.
#pragma once

#include <cstdint>

#include "platform/kit/controls.h"
#include "shell/event_codes.h"

class MainWindow;

constexpr int HINT_TEXT_SIZE = 64;
constexpr int ALERT_HINT_SIZE = 36;
constexpr int CHANNEL_HINT_SIZE = 32;

class HintButton : public UIW_BUTTON {
public:
  // A bitmap button without text: button flags 0x220, object flags 0x41, `value`, `bitmap`;
  // the string id `name` and the hint (at most 63 characters) are kept.
  HintButton(int left, int top, int width, EVENT_TYPE value, const char* bitmap, const char* name, const char* hint,
             MainWindow* owner);

  char hint[HINT_TEXT_SIZE] = {};
  MainWindow* owner;
  RECT parentRect{};
};

class EnclosureAlertButton : public UIW_BUTTON {
public:
  // Button flags 0x220, object flags 0x41, value EV_ALERT_CLICKED, no alert.
  EnclosureAlertButton(MainWindow* owner, int left, int top, int width, const char* bitmap);

  // EV_ALERT_TOGGLE: an alert ends ("alertok", flat) or begins ("alertbad"); the state flips.
  // Everything else goes to the kit button.
  EVENT_TYPE Event(const UI_EVENT& event) override;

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

  int32_t channelValue;
  char hint[CHANNEL_HINT_SIZE] = {};
  MainWindow* owner;
  int32_t placementMode;
};
