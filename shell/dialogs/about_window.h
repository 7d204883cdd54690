// The about box and the program's version. The main window opens the box modeless on
// EV_ABOUT from "RAIDSCRN.DAT~ABOUT_WINDOW"; OK takes it off the screen and announces it with
// EV_ABOUT_CLOSED, on which the main window deletes it. Closed by the kit's close event
// instead, it is deleted by the window manager.
#pragma once

#include <cstdint>
#include <string>

#include "platform/kit/window.h"

// 3.05b: "%x.%02x%c" of the major and minor number and the letter.
constexpr int PROGRAM_VERSION_MAJOR = 3;
constexpr int PROGRAM_VERSION_MINOR = 5;
constexpr char PROGRAM_VERSION_LETTER = 'b';
std::string ProgramVersion();

class AboutWindow : public UIW_WINDOW {
public:
  // In the text of ABOUT_INFO the first "0.00" becomes the version, which also ends the text
  // (a text without it stays as it is); the box is owner-drawn, centred, its help prompts
  // styled.
  explicit AboutWindow(const char* screenName);

  // EV_OK: off the screen, and {EV_ABOUT_CLOSED, data: this} at the tail of the queue.
  // EV_ITEM_CLICKED is taken without effect; everything else goes to the window.
  EVENT_TYPE Event(const UI_EVENT& event) override;

  // Presses of the object bound to AboutFunction; at the fourth EV_ITEM_CLICKED is posted.
  int32_t presses = 0;
};
