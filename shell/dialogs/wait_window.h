// The please-wait window shown while the program works without an answer from the user: its
// creator stores it in CurrentWaitWindow, may set its title, attaches it, shows the current
// step in WAIT_MESSAGE, and finally removes and deletes it. A close only takes it off the
// screen: its creator always deletes it.
#pragma once

#include "platform/kit/window.h"

class WaitWindow : public UIW_WINDOW {
public:
  // Built from the screen name ("RAIDSCRN.DAT~START_WINDOW1", "RAIDSCRN.DAT~START_WINDOW"),
  // centred; WAIT_MESSAGE gets prompt style 4.
  explicit WaitWindow(const char* screenName);
  // Clears CurrentWaitWindow when it points here.
  ~WaitWindow() override;

  EVENT_TYPE Event(const UI_EVENT& event) override;

  // Shows `text` in WAIT_MESSAGE and redraws it (nothing when the screen has none).
  void ShowStep(const char* text);

  UI_WINDOW_OBJECT* waitMessage = nullptr;
};
