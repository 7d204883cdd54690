/*
 * Serves the adapter panel's requests by forwarding them to the main window's fields and methods,
 * to the shell state and to the dialog layer. Wait windows form a stack: opening one records the
 * window that was current, and closing one restores it, so they unwind in reverse order.
 * BeginFullRead and EndFullRead are a pair that trades the main timer for the poll device and
 * back.
 */
#include "shell/main_window/main_window_panel_host.h"

#include "platform/kit/event_manager.h"
#include "platform/kit/window_manager.h"
#include "shell/dialogs/dialog_layer.h"
#include "shell/dialogs/message_table.h"
#include "shell/dialogs/wait_window.h"
#include "shell/event_codes.h"
#include "shell/main_window/exit_checks.h"
#include "shell/main_window/main_window.h"
#include "remote/remote_state.h"
#include "shell/shell_state.h"
#include "shell/startup/shutdown.h"

// Closing through CloseWaitWindow takes each leftover window out of the window manager before it
// is deleted and unwinds CurrentWaitWindow to its value before the first one opened.
MainWindowPanelHost::~MainWindowPanelHost() {
  while (!waits_.empty()) CloseWaitWindow();
}

UIW_WINDOW* MainWindowPanelHost::Window() { return main_; }
RequestQueue* MainWindowPanelHost::Queue() { return main_->Queue(); }
int32_t MainWindowPanelHost::CurrentServer() { return main_->currentServer; }
int32_t MainWindowPanelHost::FirstChannelShown() { return main_->firstChannelShown; }
void MainWindowPanelHost::PanelOpened(AdapterWindow*) {}  // the server combo keeps the panel it made
void MainWindowPanelHost::SetRebuildRate(int32_t rate) { main_->rebuildRate = rate; }
void MainWindowPanelHost::SetConfigurationModified() { main_->configurationModified = 1; }

// The first row must be valid, or nothing is shown and -1 comes back. The second is optional: an
// index outside the table, such as -1, passes null text. Kind and sound come from the first row
// alone.
int MainWindowPanelHost::ShowMessageRows(int firstRow, int secondRow, int cancelCode) {
  if (firstRow < 0 || firstRow >= MESSAGE_TABLE_ROWS) return -1;
  const MessageEntry& first = MessageTable[firstRow];
  const char* second = secondRow >= 0 && secondRow < MESSAGE_TABLE_ROWS ? MessageTable[secondRow].text : nullptr;
  return ShowMessage(nullptr, nullptr, first.kind, EV_OK, cancelCode, 1, first.sound, first.text, second);
}

void MainWindowPanelHost::OpenWaitWindow(const char* title) {
  auto* wait = new WaitWindow("RAIDSCRN.DAT~START_WINDOW1");
  if (title != nullptr) wait->SetText(title);
  // The previous window has to be saved before the next line overwrites CurrentWaitWindow.
  waits_.push_back({wait, Shell().CurrentWaitWindow});
  Shell().CurrentWaitWindow = wait;
  if (WindowManager* windows = WindowManager::Current()) windows->Attach(wait);
}

void MainWindowPanelHost::CloseWaitWindow() {
  if (waits_.empty()) return;
  OpenWait open = waits_.back();
  waits_.pop_back();
  // Detach before deleting, so that the window manager is not left holding a freed window.
  if (WindowManager* windows = WindowManager::Current()) windows->Remove(open.window);
  delete open.window;  // clears CurrentWaitWindow when it was current
  // This must follow the delete, whose clearing would otherwise wipe the restored pointer.
  Shell().CurrentWaitWindow = open.previous;
}

void MainWindowPanelHost::ShowWaitStep(const char* text) {
  if (WaitWindow* wait = Shell().CurrentWaitWindow) wait->ShowStep(text);
}

void MainWindowPanelHost::BeginFullRead() {
  // EndFullRead makes the same test, so ActiveModemLine must not change between the two calls if
  // the timer is to be stopped and restarted as a pair.
  if (ActiveModemLine) return;
  if (main_->hwnd) KillTimer(main_->hwnd, MAIN_TIMER_ID);
  if (EventManager* events = EventManager::Current()) events->Add(main_->Poll());
}

void MainWindowPanelHost::EndFullRead() {
  if (ActiveModemLine) return;
  if (EventManager* events = EventManager::Current()) events->Subtract(main_->Poll());
  if (main_->hwnd) SetTimer(main_->hwnd, MAIN_TIMER_ID, MAIN_TIMER_PERIOD_MS, nullptr);
}

void MainWindowPanelHost::DestroyPromptHelp() { main_->DestroyPromptHelp(); }
void MainWindowPanelHost::CreatePromptHelp() { main_->CreatePromptHelp(); }
HWND MainWindowPanelHost::PromptHelpWindow() { return main_->PromptHelpWindow(); }
void MainWindowPanelHost::SetHintShown() { main_->hintShown = 1; }
bool MainWindowPanelHost::ObjectIdentificationOn() { return Shell().ObjectIdentificationOn; }
void MainWindowPanelHost::UpdateChannelIcons(int channelNumber) { main_->UpdateChannelIcons(main_, channelNumber); }
void MainWindowPanelHost::PlaceChannelView(int channel, int left) { main_->PlaceChannelView(channel, left); }

bool MainWindowPanelHost::WorkPending() {
  return main_->pendingRequest != 0 || HasPendingWork(main_) == 1 || main_->performanceMonitorOn != 0;
}

RequestCallback MainWindowPanelHost::ReconstructionQueried() { return DropReconstructionQuery; }

// The leading :: selects the global function; without it the method would call itself.
void MainWindowPanelHost::Shutdown() { ::Shutdown(); }

int DropReconstructionQuery(int32_t, int32_t, RequestBlock* block) {
  FreeRequestBlock(block);
  return 0;
}
