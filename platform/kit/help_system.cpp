/*
 * Forwards help requests to WinHelp with the window manager's native window as owner, or no owner
 * without a manager; with an empty file name no call is made and DisplayHelp returns FALSE.
 */
#include "platform/kit/help_system.h"

#include "platform/kit/window_manager.h"
#include "platform/win32/winhelp.h"

UI_HELP_SYSTEM::UI_HELP_SYSTEM(const char* helpFile, WindowManager* windowManager, int defaultContext)
    : file_(helpFile ? helpFile : ""), windowManager_(windowManager), defaultContext_(defaultContext) {}

// Owner reads the window manager here, so the manager must outlive this object.
UI_HELP_SYSTEM::~UI_HELP_SYSTEM() {
  if (!file_.empty()) WinHelpA(Owner(), file_.c_str(), HELP_QUIT, 0);
}

HWND UI_HELP_SYSTEM::Owner() const {
  return windowManager_ ? windowManager_->NativeWindow() : nullptr;
}

BOOL UI_HELP_SYSTEM::DisplayHelp(int context) {
  if (file_.empty()) return FALSE;
  if (context < 0) return WinHelpA(Owner(), file_.c_str(), HELP_INDEX, 0);
  // With a default of 10, context 0 opens 10 and context 7 opens 7.
  int c = context ? context : defaultContext_;
  return WinHelpA(Owner(), file_.c_str(), HELP_CONTEXT, static_cast<ULONG_PTR>(c));
}
