// The program's modal message window, as the engine needs it. The dialog layer of the shell
// implements it over the window kit; tests record the calls.
#pragma once

#include <cstdint>

// The window kit's window manager, by its kit name.
class WindowManager;
using UI_WINDOW_MANAGER = WindowManager;

// Icon kinds of a message row.
constexpr uint8_t MSGKIND_EXCLAMATION = 0;
constexpr uint8_t MSGKIND_QUESTION = 1;
constexpr uint8_t MSGKIND_HAND = 2;
constexpr uint8_t MSGKIND_ASTERISK = 3;

class MessageDialog {
public:
  virtual ~MessageDialog() = default;
  // Shows one message and returns the code of the button pressed, or -1. A null window
  // manager reuses the last one given; a null title is the default caption; a Cancel code of
  // 0 shows only OK; centre 1 centres each line; a null sound is silent; the first null line
  // ends the lines.
  virtual int ShowMessage(UI_WINDOW_MANAGER* windowManager, const char* title, uint8_t kind, int okCode,
                          int cancelCode, uint8_t centre, const char* sound, const char* line1, const char* line2,
                          const char* line3) = 0;
};
