// The kit's help system: Windows Help on the program's help file, opened with numeric contexts.
#pragma once

#include <string>

#include "platform/win32/user.h"

class WindowManager;

class UI_HELP_SYSTEM {
public:
  UI_HELP_SYSTEM(const char* helpFile, WindowManager* windowManager, int defaultContext = 0);
  // Quits Windows Help for the file.
  ~UI_HELP_SYSTEM();
  UI_HELP_SYSTEM(const UI_HELP_SYSTEM&) = delete;
  UI_HELP_SYSTEM& operator=(const UI_HELP_SYSTEM&) = delete;

  // Shows the context (0: the default context; negative: the index). TRUE when WinHelp took it.
  BOOL DisplayHelp(int context);
  const std::string& File() const { return file_; }

private:
  HWND Owner() const;
  std::string file_;
  WindowManager* windowManager_;
  int defaultContext_;
};
