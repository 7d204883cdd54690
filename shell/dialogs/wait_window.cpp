/*
 * Sets up the please-wait window once, then lets its creator replace the step text while work
 * runs.
 */
#include "shell/dialogs/wait_window.h"

#include "platform/kit/window_manager.h"
#include "shell/dialogs/dialog_layer.h"
#include "shell/shell_state.h"

WaitWindow::WaitWindow(const char* screenName) : UIW_WINDOW(screenName) {
  woAdvancedFlags |= WOAF_NO_DESTROY;
  if (WindowManager* windows = WindowManager::Current()) windows->Center(this);
  waitMessage = Find("WAIT_MESSAGE");
  SetPromptStyle(waitMessage, 4);
}

WaitWindow::~WaitWindow() {
  // Another wait window may be registered by now, and its pointer must survive.
  if (Shell().CurrentWaitWindow == this) Shell().CurrentWaitWindow = nullptr;
}

EVENT_TYPE WaitWindow::Event(const UI_EVENT& event) { return UIW_WINDOW::Event(event); }

void WaitWindow::ShowStep(const char* text) {
  if (!waitMessage) return;
  waitMessage->SetText(text);
  // Sent directly, not queued, so the redraw needs no turn of the event loop.
  waitMessage->Event(UI_EVENT(KE_REDISPLAY));
}
