/*
 * Runs the log window on a private copy of the log tail until it is closed, cleared or confirmed.
 * The loop in ShowLogFileWindow hands the clear and print commands to helpers: ClearLog queues a
 * request and posts the event that ends the loop, while PrintLog goes through a temporary file and
 * leaves the window open. Requests are not waited for here; the main window's pendingRequest marks
 * a clear that is under way.
 */
#include "windows/dialogs/log_file_window.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "engine/logs/log_state.h"
#include "engine/requests/request_block.h"
#include "engine/requests/request_codes.h"
#include "platform/kit/controls.h"
#include "platform/kit/event_manager.h"
#include "platform/kit/window_manager.h"
#include "platform/win32/winhelp.h"
#include "shell/adapter_panel/adapter_window.h"
#include "shell/commands/command_steps.h"
#include "shell/dialogs/dialog_layer.h"
#include "shell/event_codes.h"
#include "shell/main_window/main_window.h"
#include "shell/servers/server_combo_box.h"
#include "shell/shell_state.h"
#include "windows/printing/text_file_printing.h"
#include "windows/progress/operation_flows.h"

namespace {

constexpr int kLogHelpContext = 13;
constexpr int kRowClearLog = 43;
constexpr int kRowUnablePrint = 27;
constexpr EVENT_TYPE kPrint = 14009;
constexpr const char* kPrintFile = "LOGFILE";

// The shown tail into LOGFILE, emptied first so that a longer file left behind adds nothing.
bool WriteLogFile(const std::string& text) {
  const int fd = ::open(kPrintFile, O_RDWR | O_CREAT | O_TRUNC, S_IRUSR | S_IWUSR);
  if (fd < 0) return false;
  size_t done = 0;
  bool ok = true;
  // One write may take fewer bytes than it was offered. If 4096 of 5000 bytes are taken, the next
  // round offers the remaining 904 from offset 4096. A result of zero or below ends the loop as a
  // failure, which also keeps it from spinning.
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n <= 0) {
      ok = false;
      break;
    }
    done += static_cast<size_t>(n);
  }
  ::close(fd);
  return ok;
}

void ClearLog(MainWindow* main) {
  if (ShowCommandMessage(kRowClearLog, EV_CANCEL) != EV_OK) return;
  // The posted EV_OK is picked up by the next RunModal in ShowLogFileWindow and closes the window,
  // whose text is about to be out of date. It is posted before the queue is looked at, so the
  // window closes even without one.
  if (EventManager* events = EventManager::Current()) events->Put(UI_EVENT(EV_OK), Q_END);
  RequestQueue* queue = main != nullptr ? main->Queue() : nullptr;
  if (queue == nullptr) return;
  RequestBlock* block = NewRequestBlock();
  block->owner = main;
  block->context = queue;
  main->pendingRequest = REQ_CLEAR_LOG;
  // A negative result means the request was not taken, so the block is freed and the mark
  // withdrawn here. Otherwise the block goes with the request and must not be touched again in
  // this function.
  if (queue->Enqueue(REQ_CLEAR_LOG, 0, OnLogFileCleared, block) < 0) {
    FreeRequestBlock(block);
    main->pendingRequest = 0;
  }
  Logs().LogChangedState = 0;
}

void PrintLog(UI_WINDOW_OBJECT* window, const std::string& text) {
  if (!WriteLogFile(text)) {
    ShowCommandMessage(kRowUnablePrint);
    return;
  }
  WindowManager* windows = WindowManager::Current();
  UI_WINDOW_OBJECT* front = windows != nullptr ? windows->First() : window;
  PrintTextFile(Shell().ProgramInstance, front != nullptr ? front->hwnd : nullptr, kPrintFile);
  // PrintTextFile is given only the file's name, so the file has to stay until that call has
  // returned.
  std::remove(kPrintFile);
}

}  // namespace

void ShowLogFileWindow(MainWindow* main, char* text) {
  // The copy has to be made before the buffer is freed on the next line. From here on only the
  // copy may be used, by the field as well as by printing; a null text gives an empty tail.
  const std::string tail = text != nullptr ? std::string(text) : std::string();
  FreeRequestBuffer(text);
  ShowHourGlass();
  auto* window = new UIW_WINDOW("RAIDSCRN.DAT~LOG_FILE");
  WindowManager* windows = WindowManager::Current();
  if (windows != nullptr) windows->Center(window);
  StyleHelpPrompts(window);
  if (auto* log = dynamic_cast<UIW_STRING*>(window->Find("LOGTEXT"))) {
    // The limit is set before the text, so that the field's earlier limit does not apply to a
    // longer tail.
    log->maxLength = static_cast<int>(tail.size());
    log->SetText(tail.c_str());
  }
  if (UI_WINDOW_OBJECT* server = window->Find("SERVER")) {
    SetPromptStyle(server, 2);
    ServerComboBox* combo = main != nullptr ? main->ServerCombo() : nullptr;
    server->SetText(combo != nullptr && combo->CurrentName() != nullptr ? combo->CurrentName() : "");
  }
  if (UI_WINDOW_OBJECT* adapter = window->Find("ADAPTER")) {
    SetPromptStyle(adapter, 2);
    AdapterWindow* panel = main != nullptr ? main->Panel() : nullptr;
    adapter->SetText(panel != nullptr && panel->AdapterName() != nullptr ? panel->AdapterName() : "");
  }
  if (windows != nullptr) windows->Attach(window);
  ShowArrow();

  static const EVENT_TYPE kCodes[] = {EV_CANCEL, EV_OK, kPrint, KE_HELP};
  // Help and print go round again with the window still open. A clear goes round too and normally
  // ends on the EV_OK it posted, while a clear that the user declined simply keeps the window.
  for (;;) {
    const EVENT_TYPE code = RunModal(window, kCodes, 4);
    if (code == -1) break;
    if (code == KE_HELP) {
      WinHelpA(window->hwnd, "RAID.HLP", HELP_CONTEXT, kLogHelpContext);
    } else if (code == EV_OK) {
      if (windows != nullptr) windows->Remove(window);
      break;
    } else if (code == EV_CANCEL) {
      ClearLog(main);
    } else if (code == kPrint) {
      PrintLog(window, tail);
    }
  }
  // After EV_OK the window is already removed; this covers leaving the loop by -1 with the window
  // still attached.
  if (windows != nullptr && windows->IsAttached(window)) windows->Remove(window);
  delete window;
}
