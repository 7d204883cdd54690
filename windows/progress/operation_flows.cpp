/*
 * Drives the adapter's long operations as chains of callbacks: rebuild, format, initialize,
 * consistency check, diagnostics and reconstruction, besides a few one-step requests. A callback
 * stores the status in the request block, then either queues the next request with the same block
 * or ends the flow and frees it. The block's context is its queue, its data the answer buffer, and
 * its owner the progress window while one is open. Items, rows and icons are looked up again by
 * index, and their running words must be cleared before the block goes.
 */
#include "windows/progress/operation_flows.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "engine/logs/log_file.h"
#include "engine/logs/operation_notices.h"
#include "engine/requests/dispatcher_state.h"
#include "engine/requests/request_codes.h"
#include "engine/requests/request_queue.h"
#include "platform/kit/controls.h"
#include "platform/kit/event_manager.h"
#include "platform/kit/window_manager.h"
#include "shell/adapter_panel/adapter_panel_state.h"
#include "shell/adapter_panel/adapter_window.h"
#include "shell/adapter_panel/device_item.h"
#include "shell/dialogs/dialog_layer.h"
#include "shell/event_codes.h"
#include "shell/graphics/drop_targets.h"
#include "shell/graphics/logical_drive_button.h"
#include "shell/main_window/main_window.h"
#include "shell/main_window/pending_drives.h"
#include "shell/shell_state.h"
#include "windows/progress/progress_state.h"
#include "windows/progress/progress_window.h"

namespace {

// The suffix of each device state (DEV_EMPTY .. DEV_ERASE) in a row's caption.
constexpr const char* kStateSuffix[] = {"-Emty", "-Rdy",   "-Onln", "-Fail", "-HSpr", "-Rebuild",
                                        "-Format", "-Diag", "-Rwnd", "-Eject", "-Erase"};

MainWindow* Main() { return Shell().MainWindowInstance; }
AdapterWindow* Panel() { return Main() != nullptr ? Main()->Panel() : nullptr; }
RequestQueue* QueueOf(const RequestBlock* block) { return static_cast<RequestQueue*>(block->context); }

void Store(int32_t status, RequestBlock* block) { block->status = status; }

// Frees the block and its buffer: the end of every flow, once.
void EndFlow(RequestBlock* block) {
  // The buffer goes first, because the block holds the only pointer used here to reach it. Nothing
  // may read the block or its data after this call; callers that still need a value take it out
  // beforehand.
  FreeRequestBuffer(block->data);
  block->data = nullptr;
  FreeRequestBlock(block);
}

void Post(EVENT_TYPE code, int32_t word1, int32_t word2 = 0) {
  // Without an event manager the notice is dropped; the flow itself does not depend on it.
  if (EventManager* events = EventManager::Current()) events->Put(UI_EVENT(code, word1, word2), Q_END);
}

// The block travels with the request and comes back as the callback's last argument, so a caller
// that has queued it must not free it or queue it a second time.
void Queue(RequestBlock* block, int32_t code, int32_t arg, RequestCallback callback) {
  if (RequestQueue* queue = QueueOf(block)) queue->Enqueue(code, arg, callback, block);
}

std::string Text(const char* format, int a, int b = 0) {
  char line[128];
  std::snprintf(line, sizeof line, format, a, b);
  return line;
}

// Drive lines show channel + 1 and the target, logical-drive lines the number + 1.
void LogDrive(const char* format, int32_t arg) { WriteLogLine(Text(format, arg / 16 + 1, arg % 16)); }
void LogLogicalDrive(const char* format, int32_t drive) { WriteLogLine(Text(format, drive + 1)); }

// A drive's index is channel * 16 + target. Index 35 is channel 2, target 3, and LogDrive writes
// it as channel 3, target 3.
bool ValidDevice(int32_t arg) { return arg >= 0 && arg < kImageDeviceCount; }
bool ValidLogicalDrive(int32_t arg) { return arg >= 0 && arg < kMaxLogicalDrives; }

// The item and the row of a drive, looked up again by its index: a re-read or a server switch
// may have replaced what the block was given.
DeviceItem* ItemOf(int32_t arg) {
  AdapterWindow* panel = Panel();
  if (panel == nullptr || !ValidDevice(arg)) return nullptr;
  DeviceItemList* list = panel->DeviceList(arg / 16);
  return list != nullptr ? list->Item(arg % 16) : nullptr;
}

UIW_BUTTON* RowOf(int32_t arg) {
  MainWindow* main = Main();
  if (main == nullptr || !ValidDevice(arg)) return nullptr;
  // The lists on screen are named by their position in the view, not by channel. With the first
  // shown channel at 1, index 35 is row 3 of CHANNELVT_1; a channel left of the view gives a
  // negative position and has no row.
  const int view = arg / 16 - main->FirstChannel();
  if (view < 0) return nullptr;
  auto* list = dynamic_cast<UIW_VT_LIST*>(main->Find(("CHANNELVT_" + std::to_string(view)).c_str()));
  // A list or row that is missing or of another type gives null, so callers must be ready for a
  // drive without a row.
  return list != nullptr ? dynamic_cast<UIW_BUTTON*>(list->Item(static_cast<size_t>(arg % 16))) : nullptr;
}

LogicalDriveButton* IconOf(int32_t drive) {
  AdapterWindow* panel = Panel();
  return panel != nullptr && ValidLogicalDrive(drive) ? panel->Icon(drive) : nullptr;
}

ProgressWindow* WindowOf(const RequestBlock* block) {
  // The owner is the progress window once the flow runs; before, the main window or the
  // wait window, which are no progress windows.
  auto* object = static_cast<UI_WINDOW_OBJECT*>(block->owner);
  if (object == nullptr || object == Main()) return nullptr;
  return dynamic_cast<ProgressWindow*>(object);
}

void SetRowSuffix(int32_t arg, const char* suffix) { SetRowStateSuffix(RowOf(arg), suffix); }

// The drive's entry gets back its saved state; the row loses the operation's suffix and,
// unless the saved state is READY or HOTSPARE, shows the saved state's suffix.
void RestoreCaption(DeviceItem* item, int32_t arg, const char* operationSuffix) {
  if (item == nullptr) return;
  // The saved state is the one kept by SaveState or by whoever started the operation; the entry's
  // own state may still be the operation's.
  const int32_t saved = GetDeviceItemState(item);
  if (item->entry != nullptr) item->entry->state = static_cast<uint8_t>(saved);
  UIW_BUTTON* row = RowOf(arg);
  if (row == nullptr) return;
  std::string text = row->Text();
  // Cuts from the suffix to the end of the caption, so the old state's suffix can be put on
  // without the two piling up: a row ending in "-Diag" whose saved state has index 2 ends in
  // "-Onln" afterwards.
  if (size_t at = text.find(operationSuffix); at != std::string::npos) text.erase(at);
  if (saved != DEV_READY && saved != DEV_HOTSPARE && saved >= 0 &&
      saved < static_cast<int32_t>(std::size(kStateSuffix)))
    text += kStateSuffix[saved];
  row->SetText(text.c_str());
  row->Event(UI_EVENT(KE_REDISPLAY));
}

void TellDriveButton(DriveActionButton* button, EVENT_TYPE code, int32_t arg) {
  // Only a button that has this drive marked busy is told, so a flow that was not begun through
  // the button leaves it alone. The index is checked first because it is used on the busy array.
  if (button != nullptr && ValidDevice(arg) && button->busy[static_cast<size_t>(arg)])
    button->Event(UI_EVENT(code, arg / 16, arg % 16));
}
void TellRebuildButton(int32_t arg) {
  if (MainWindow* main = Main()) TellDriveButton(main->rebuildTarget, EV_REBUILD_FINISHED, arg);
}
void TellFormatButton(int32_t arg) {
  if (MainWindow* main = Main()) TellDriveButton(main->formatTarget, EV_FORMAT_FINISHED, arg);
}
void TellLogicalDriveButton(LogicalDriveActionButton* button, EVENT_TYPE code, int32_t drive) {
  // The same rule as for drives: the busy mark decides whether the button hears of the end.
  if (button != nullptr && ValidLogicalDrive(drive) && button->busy[static_cast<size_t>(drive)])
    button->Event(UI_EVENT(code, drive));
}

// The main window's prompts LSTATUS1/2 and LDISP_%d / LDISP1_%d.
void SetPrompt(const std::string& name, const std::string& text) {
  MainWindow* main = Main();
  if (main == nullptr) return;
  // A prompt the main window does not have is passed over, so flows run on whether or not it can
  // be shown.
  if (UI_WINDOW_OBJECT* prompt = main->Find(name.c_str())) {
    prompt->SetText(text.c_str());
    prompt->Redisplay();
  }
}
std::string Percent(int32_t value) { return Text("%d%%", value); }

// The word is given as a pointer to member, so one loop serves the initialize and the check words.
bool AnyIcon(int32_t LogicalDriveButton::*word) {
  AdapterWindow* panel = Panel();
  if (panel == nullptr) return false;
  for (int i = 0; i < kMaxLogicalDrives; ++i)
    if (LogicalDriveButton* icon = panel->Icon(i); icon != nullptr && icon->*word != 0) return true;
  return false;
}

ProgressWindow* NewProgressWindow(const char* screen, int32_t index, bool logicalDrive, bool infoMode) {
  return new ProgressWindow(screen, index, Main(), logicalDrive, infoMode);
}

// ---- Reconstruction answers ----

bool KnownStripeKb(uint8_t kb) {
  switch (kb) {
    case 0: case 1: case 2: case 4: case 8: case 16: case 32: case 64: case 128: return true;
    default: return false;
  }
}

// The adapter's description of a running reconstruction is used only when it names a logical
// drive the panel holds, lists at most 8 drives and gives a known stripe size.
bool PlausibleAnswer(const ReconstructionRequest& answer) {
  AdapterWindow* panel = Panel();
  if (panel == nullptr) return false;
  // Drives count from 0: with 2 logical drives on the adapter, answers for 0 and 1 pass and 2 does
  // not.
  if (answer.logicalDrive >= panel->AdapterImage().logicalDriveCount) return false;
  // The count later bounds a loop over the answer's drive array, so it must be checked before
  // that.
  if (answer.driveCount > RECONSTRUCTION_MAX_DRIVES) return false;
  return KnownStripeKb(answer.stripeKb);
}

}  // namespace

// ---- Rebuild ----

int OnStartDeviceDone(int32_t status, int32_t arg, RequestBlock* block) {
  if (block == nullptr) return 0;
  Store(status, block);
  // Here the owner is still the window shown while the drive starts. The main window can stand
  // there too and must not be deleted.
  if (auto* wait = static_cast<UI_WINDOW_OBJECT*>(block->owner); wait != nullptr && wait != Main()) {
    // Cleared before the window is deleted, so the block never points to a dead window.
    block->owner = nullptr;
    if (WindowManager* windows = WindowManager::Current()) windows->Remove(wait);
    delete wait;
  }
  if (status == 0) {
    // The flow goes on with the same block: once the drive has started, the rebuild itself is
    // asked for.
    block->owner = Main();
    Queue(block, REQ_START_REBUILD, arg, OnRebuildStarted);
    return 0;
  }
  Post(EV_ERR_START_DEVICE, arg);
  if (DeviceItem* item = ItemOf(arg)) {
    item->rebuildRunning = 0;
    // Cleared only if it still points to this block, as the item may by now follow another
    // request. It has to happen before EndFlow, or the item would keep a pointer to freed memory.
    if (item->progressRequest == block) item->progressRequest = nullptr;
  }
  EndFlow(block);
  return 0;
}

int OnRebuildStarted(int32_t status, int32_t arg, RequestBlock* block) {
  if (block == nullptr) return 0;
  Store(status, block);
  DeviceItem* item = ItemOf(arg);
  if (status != 0) {
    LogDrive("Error on Rebuilding CHNL %d TARG %d.", arg);
    TellRebuildButton(arg);
    Post(EV_ERR_REBUILD, arg);
    if (item != nullptr) {
      item->rebuildRunning = 0;
      if (item->progressRequest == block) item->progressRequest = nullptr;
    }
    EndFlow(block);
    return 0;
  }
  LogDrive("Rebuild Started on  CHNL %d TARG %d.", arg);
  ProgressWindow* window = NewProgressWindow(REBUILD_PROGRESS_SCREEN, arg, false, false);
  // Set before the progress request is queued, because OnRebuildProgress finds its window through
  // the owner.
  block->owner = window;
  MonitorOpenStep(MonitorKind::Rebuild, window);
  Queue(block, REQ_REBUILD_PROGRESS, arg, OnRebuildProgress);
  if (item != nullptr) {
    if (item->entry != nullptr) {
      // The old state has to be saved before the next line overwrites it; the other way round the
      // drive would be remembered as rebuilding.
      item->SaveState(item->entry->state);
      item->entry->state = DEV_REBUILD;
    }
  }
  SetRowSuffix(arg, "-Rebuild");
  return 0;
}

int OnRebuildProgress(int32_t status, int32_t arg, RequestBlock* block) {
  if (block == nullptr) return 0;
  Store(status, block);
  ProgressWindow* window = WindowOf(block);
  // The answer is shown before the status is looked at, so the last value reaches the window too.
  if (window != nullptr) window->SetValue(ReadDataWord(block));
  // Status 0 means the rebuild is still running. One request is out at a time: the next is either
  // another progress query or, if the user asked for it, the abort.
  if (status == 0) {
    if (window != nullptr && window->abortRequested) {
      // The wish is used up when the abort is sent. If the abort fails, polling goes on and the
      // user has to ask again.
      window->abortRequested = 0;
      Queue(block, REQ_ABORT_REBUILD, arg, OnRebuildAborted);
    } else {
      Queue(block, REQ_REBUILD_PROGRESS, arg, OnRebuildProgress);
    }
    return 0;
  }
  DeviceItem* item = ItemOf(arg);
  if (status >= 1 && status <= 3) {
    // Status 3 is a completed rebuild; the bar is filled even if the last value read was lower,
    // say 98.
    if (status == 3 && window != nullptr) window->SetValue(100);
    TellRebuildButton(arg);
  }
  if (item != nullptr) {
    item->rebuildRunning = 0;
    if (item->progressRequest == block) item->progressRequest = nullptr;
  }
  // The window was taken from the owner above, so the block can let go of it before the monitor
  // closes it.
  block->owner = nullptr;
  MonitorCloseStep(MonitorKind::Rebuild, window);
  if (status == 3) {
    LogDrive("Rebuild completed on CHNL %d TARG %d ", arg);
  } else {
    LogDrive("Error on Rebuilding CHNL %d TARG %d ", arg);
    Post(EV_ERR_REBUILD, arg);
  }
  EndFlow(block);
  AdapterPanel().RebuildSeen = false;
  return 0;
}

int OnRebuildAborted(int32_t status, int32_t arg, RequestBlock* block) {
  if (block == nullptr) return 0;
  Store(status, block);
  // A failed abort leaves the rebuild running, so the flow returns to polling with its window and
  // block unchanged.
  if (status != 0) {
    Post(EV_ERR_ABORT_REBUILD, arg / 16, arg % 16);
    LogDrive("Error on Abort Rebuilding CHNL %d TARG %d ", arg);
    Queue(block, REQ_REBUILD_PROGRESS, arg, OnRebuildProgress);
    AdapterPanel().RebuildSeen = false;
    return 0;
  }
  LogDrive("Rebuilding aborted successfully on CHNL %d TARG %d ", arg);
  // Must be read before the owner is cleared, since WindowOf looks there.
  ProgressWindow* window = WindowOf(block);
  block->owner = nullptr;
  MonitorCloseStep(MonitorKind::Rebuild, window);
  if (DeviceItem* item = ItemOf(arg)) {
    item->rebuildRunning = 0;
    if (item->progressRequest == block) item->progressRequest = nullptr;
  }
  TellRebuildButton(arg);
  EndFlow(block);
  Post(EV_REBUILD_ABORTED, arg / 16, arg % 16);
  AdapterPanel().RebuildSeen = false;
  return 0;
}

// ---- Format ----

int OnFormatDone(int32_t status, int32_t arg, RequestBlock* block) {
  if (block == nullptr) return 0;
  Store(status, block);
  if (DeviceItem* item = ItemOf(arg)) {
    item->formatRunning = 0;
    // The entry goes back to the saved state whether the format worked or not.
    if (item->entry != nullptr) item->entry->state = static_cast<uint8_t>(GetDeviceItemState(item));
    if (UIW_BUTTON* row = RowOf(arg)) {
      // The caption is made anew from the item, so no operation suffix has to be cut out of the
      // row's text.
      row->SetText(GetDeviceItemCaption(item));
      row->Event(UI_EVENT(KE_REDISPLAY));
    }
  }
  TellFormatButton(arg);
  // From here on only the status and the index are used, both passed by value. The block is freed
  // before the message is shown, so it does not wait for the user.
  EndFlow(block);
  // A failed format is said, not only undone in the views.
  if (status != 0) {
    LogDrive("Format failed on CHNL %d TARG %d ", arg);
    const std::string line = Text("Format failed on Channel %d Target %d.", arg / 16 + 1, arg % 16);
    ShowMessage(nullptr, "Format failed", MSGKIND_HAND, EV_OK, 0, 1, "cancel.wav", line.c_str(),
                "The drive keeps its previous state.");
  }
  return 0;
}

// ---- Initialize and check consistency ----

namespace {

// What differs between the two logical-drive flows.
struct DriveFlow {
  MonitorKind monitor;
  const char* statusPrompt;  // LSTATUS1 / LSTATUS2
  const char* statusText;
  const char* valuePrompt;   // LDISP_%d / LDISP1_%d
  // The icon's word that is nonzero while this kind of operation runs; the end of the flow clears
  // it.
  int32_t LogicalDriveButton::*runningWord;
  // Sent to the drop target that started the operation, to release the drive there.
  EVENT_TYPE finished;
  // This pair polls the operation and the pair after it aborts it; a request code and its callback
  // must belong to the same flow.
  int32_t progressCode;
  RequestCallback progress;
  int32_t abortCode;
  RequestCallback aborted;
};

LogicalDriveActionButton* InitializeButton() { return Main() != nullptr ? Main()->initializeTarget : nullptr; }
LogicalDriveActionButton* CheckButton() { return Main() != nullptr ? Main()->checkTarget : nullptr; }

const DriveFlow& InitializeFlow();
const DriveFlow& CheckFlow();

std::string ValuePrompt(const DriveFlow& flow, int32_t drive) { return Text(flow.valuePrompt, drive); }

// Starts following a logical-drive operation that has started: the status line, the value
// prompt, a progress window in the flow's monitor, the first progress request.
void FollowLogicalDrive(const DriveFlow& flow, int32_t drive, RequestBlock* block) {
  SetPrompt(flow.statusPrompt, flow.statusText);
  // The prompt name carries the drive's number from 0: drive 2 uses LDISP_2 when initializing and
  // LDISP1_2 when checked.
  const std::string prompt = ValuePrompt(flow, drive);
  SetPrompt(prompt, Percent(ReadDataWord(block)));
  // The block remembers the prompt object; EndLogicalDriveOperation clears this again.
  block->extra = Main() != nullptr ? Main()->Find(prompt.c_str()) : nullptr;
}

// Kept apart from FollowLogicalDrive because an initialization may be aborted before a window
// opens, and may need one later if that abort fails.
void OpenLogicalDriveMonitor(const DriveFlow& flow, int32_t drive, RequestBlock* block) {
  ProgressWindow* window = NewProgressWindow(REBUILD_PROGRESS_SCREEN, drive, true, false);
  block->owner = window;
  MonitorOpenStep(flow.monitor, window);
  Queue(block, flow.progressCode, drive, flow.progress);
}

// The operation is over (ended, failed or aborted): the button told, the icon's word cleared,
// the prompts emptied, the monitor closed. The caller logs and frees.
void EndLogicalDriveOperation(const DriveFlow& flow, int32_t drive, RequestBlock* block, LogicalDriveActionButton* button) {
  TellLogicalDriveButton(button, flow.finished, drive);
  if (LogicalDriveButton* icon = IconOf(drive)) icon->*flow.runningWord = 0;
  // The status line is shared by all drives, so it is emptied only when no icon has the word set.
  // The word of this drive must be cleared first: with drives 0 and 2 running, the end of 0 keeps
  // the line and the end of 2 empties it.
  if (!AnyIcon(flow.runningWord)) SetPrompt(flow.statusPrompt, " ");
  SetPrompt(ValuePrompt(flow, drive), " ");
  // Looked up before the owner is cleared; afterwards the window could not be found and its
  // monitor would stay open.
  ProgressWindow* window = WindowOf(block);
  block->owner = nullptr;
  block->extra = nullptr;
  if (window != nullptr) MonitorCloseStep(flow.monitor, window);
}

// A progress answer with status 0: the value shown; an abort wish (the icon's, from the menu,
// or the window's) becomes the abort request, otherwise the progress is asked again. The
// window keeps its wish, so that an abort that failed is tried again.
void ContinueLogicalDrive(const DriveFlow& flow, int32_t drive, RequestBlock* block) {
  SetPrompt(ValuePrompt(flow, drive), Percent(ReadDataWord(block)));
  LogicalDriveButton* icon = IconOf(drive);
  ProgressWindow* window = WindowOf(block);
  if ((icon != nullptr && icon->abortRequested) || (window != nullptr && window->abortRequested)) {
    // The icon's wish is used up here, so that it does not ask for an abort a second time.
    if (icon != nullptr) icon->abortRequested = 0;
    Queue(block, flow.abortCode, drive, flow.aborted);
  } else {
    Queue(block, flow.progressCode, drive, flow.progress);
  }
}

const DriveFlow& InitializeFlow() {
  // Built at the first call and shared from then on; the two tables are the only place where the
  // flows' codes, texts and callbacks are tied together.
  static const DriveFlow flow{MonitorKind::Initialize, "LSTATUS1", "Initialize:", "LDISP_%d",
                              &LogicalDriveButton::initializeWord, EV_INITIALIZE_FINISHED,
                              REQ_INITIALIZE_PROGRESS, OnInitializeProgress,
                              REQ_ABORT_INITIALIZE, OnInitializeAborted};
  return flow;
}

const DriveFlow& CheckFlow() {
  static const DriveFlow flow{MonitorKind::CheckConsistency, "LSTATUS2", "Chk Consistency:", "LDISP1_%d",
                              &LogicalDriveButton::checkWord, EV_CHECK_FINISHED,
                              REQ_CHECK_CONSISTENCY_PROGRESS, OnCheckConsistencyProgress,
                              REQ_ABORT_CHECK_CONSISTENCY, OnCheckConsistencyAborted};
  return flow;
}

}  // namespace

int OnInitializeStarted(int32_t status, int32_t drive, RequestBlock* block) {
  if (block == nullptr) return 0;
  Store(status, block);
  const DriveFlow& flow = InitializeFlow();
  LogicalDriveButton* icon = IconOf(drive);
  if (status != 0) {
    LogLogicalDrive("Failed to INITIALIZE Logical Drive %d", drive);
    TellLogicalDriveButton(InitializeButton(), flow.finished, drive);
    Post(EV_ERR_INITIALIZE, drive);
    // The word is cleared on failure as well, or the drive would go on counting as initializing.
    if (icon != nullptr) icon->initializeWord = 0;
    EndFlow(block);
    return 0;
  }
  LogLogicalDrive("INITIALIZATION started on Logical Drive %d", drive);
  FollowLogicalDrive(flow, drive, block);
  if (icon != nullptr && icon->abortRequested) {
    // Aborted from the menu before it had started: no monitor opens.
    icon->abortRequested = 0;
    // The main window as owner marks a flow without a monitor: WindowOf gives null for it, and
    // OnInitializeAborted tells by that whether a window still has to be opened.
    block->owner = Main();
    Queue(block, REQ_ABORT_INITIALIZE, drive, OnInitializeAborted);
    return 0;
  }
  OpenLogicalDriveMonitor(flow, drive, block);
  return 0;
}

int OnInitializeProgress(int32_t status, int32_t drive, RequestBlock* block) {
  if (block == nullptr) return 0;
  Store(status, block);
  const DriveFlow& flow = InitializeFlow();
  // The window gets the value here, the main window's prompt in ContinueLogicalDrive.
  if (ProgressWindow* window = WindowOf(block)) window->SetValue(ReadDataWord(block));
  if (status == 0) {
    ContinueLogicalDrive(flow, drive, block);
    return 0;
  }
  // Runs before EndFlow because it still needs the block to find the window. An ended and a failed
  // initialization are cleaned up alike; only the log line and the posted error differ.
  EndLogicalDriveOperation(flow, drive, block, InitializeButton());
  if (status == 3) {
    LogLogicalDrive("Initilized successfully Logical Drive %d", drive);
  } else {
    LogLogicalDrive("Initilized failed on Logical Drive %d", drive);
    Post(EV_ERR_INITIALIZE, drive);
  }
  EndFlow(block);
  return 0;
}

int OnInitializeAborted(int32_t status, int32_t drive, RequestBlock* block) {
  if (block == nullptr) return 0;
  Store(status, block);
  const DriveFlow& flow = InitializeFlow();
  if (ProgressWindow* window = WindowOf(block)) window->SetValue(ReadDataWord(block));
  if (status != 0) {
    LogLogicalDrive("Aborted INITIALIZATION successfully on Logical Drive %d", drive);
    // An initialization aborted before it started has no monitor: the close step then only
    // leaves the slot as it is.
    EndLogicalDriveOperation(flow, drive, block, InitializeButton());
    EndFlow(block);
    return 0;
  }
  LogLogicalDrive("Error on Abort INITIALIZATION on Logical Drive %d", drive);
  SetPrompt(ValuePrompt(flow, drive), Percent(ReadDataWord(block)));
  if (WindowOf(block) == nullptr) {
    // The abort asked before the start failed: follow the initialization after all.
    OpenLogicalDriveMonitor(flow, drive, block);
    return 0;
  }
  // The window is already open, so only the polling is taken up again.
  Queue(block, REQ_INITIALIZE_PROGRESS, drive, OnInitializeProgress);
  return 0;
}

int OnCheckConsistencyStarted(int32_t status, int32_t drive, RequestBlock* block) {
  if (block == nullptr) return 0;
  Store(status, block);
  const DriveFlow& flow = CheckFlow();
  if (status != 0) {
    LogLogicalDrive("Failed to Start Check Consistency on Logical Drive %d", drive);
    TellLogicalDriveButton(CheckButton(), flow.finished, drive);
    Post(EV_ERR_CHECK_CONSISTENCY, drive);
    // Without this, the drive would go on counting as being checked although nothing runs.
    if (LogicalDriveButton* icon = IconOf(drive)) icon->checkWord = 0;
    EndFlow(block);
    return 0;
  }
  LogLogicalDrive("Check Consistency Started on Logical Drive %d", drive);
  FollowLogicalDrive(flow, drive, block);
  // An abort wish set on the icon before this point is not looked at here; ContinueLogicalDrive
  // finds it at the first progress answer with status 0.
  OpenLogicalDriveMonitor(flow, drive, block);
  return 0;
}

int OnCheckConsistencyProgress(int32_t status, int32_t drive, RequestBlock* block) {
  if (block == nullptr) return 0;
  Store(status, block);
  const DriveFlow& flow = CheckFlow();
  // Taken out of the buffer now, because it is needed to tell the outcomes apart once the
  // operation is closed.
  const int32_t value = ReadDataWord(block);
  if (ProgressWindow* window = WindowOf(block)) window->SetValue(value);
  if (status == 0) {
    ContinueLogicalDrive(flow, drive, block);
    return 0;
  }
  EndLogicalDriveOperation(flow, drive, block, CheckButton());
  // Status 3 is a check that finished. With another nonzero status the value decides: at 100 the
  // check ran through and cured what it found, while at 40, for instance, it stopped early and has
  // failed.
  if (status == 3) {
    LogLogicalDrive("Check Consistency Finished on Logical Drive %d", drive);
  } else if (value == 100) {
    LogLogicalDrive("Inconsistencies cured on Logical Drive %d", drive);
    Post(EV_INCONSISTENCIES_CURED, drive);
  } else {
    LogLogicalDrive("Check Consistency Failed on Logical Drive %d", drive);
    Post(EV_ERR_CHECK_CONSISTENCY, drive);
  }
  EndFlow(block);
  return 0;
}

int OnCheckConsistencyAborted(int32_t status, int32_t drive, RequestBlock* block) {
  if (block == nullptr) return 0;
  Store(status, block);
  const DriveFlow& flow = CheckFlow();
  // After a successful abort the same cleanup runs as at a normal end. Otherwise the check is
  // still running and its polling resumes below.
  if (status == 0) {
    LogLogicalDrive("Aborted Check Consistency successfully on Logical Drive %d", drive);
    EndLogicalDriveOperation(flow, drive, block, CheckButton());
    EndFlow(block);
    return 0;
  }
  LogLogicalDrive("Error on Abort Check Consistency on Logical Drive %d", drive);
  SetPrompt(ValuePrompt(flow, drive), Percent(ReadDataWord(block)));
  Queue(block, REQ_CHECK_CONSISTENCY_PROGRESS, drive, OnCheckConsistencyProgress);
  return 0;
}

// ---- Diagnostics ----

namespace {

constexpr int32_t kDiagnosticFailed = 0xFF;

// The common end of a diagnostic: the item is released and its caption restored first, then the
// block is freed. A monitor window, if there is one, must have been closed before, as it is found
// through the block.
void EndDiagnostic(int32_t arg, RequestBlock* block) {
  if (DeviceItem* item = ItemOf(arg)) {
    item->diagnosticsRunning = 0;
    if (item->progressRequest == block) item->progressRequest = nullptr;
    RestoreCaption(item, arg, "-Diag");
  }
  EndFlow(block);
}

void CloseDiagnosticMonitor(RequestBlock* block) {
  ProgressWindow* window = WindowOf(block);
  block->owner = nullptr;
  MonitorCloseStep(MonitorKind::Diagnostics, window);
}

}  // namespace

int OnDiagnosticsStarted(int32_t status, int32_t arg, RequestBlock* block) {
  if (block == nullptr) return 0;
  Store(status, block);
  if (status != 0) {
    // No window has been opened yet, so only the item and the block have to be put right.
    EndDiagnostic(arg, block);
    return 0;
  }
  ProgressWindow* window = NewProgressWindow(DIAG_PROGRESS_SCREEN, arg, false, false);
  block->owner = window;
  MonitorOpenStep(MonitorKind::Diagnostics, window);
  Queue(block, REQ_DIAG_PROGRESS, arg, OnDiagnosticsProgress);
  return 0;
}

int OnDiagnosticsProgress(int32_t status, int32_t arg, RequestBlock* block) {
  if (block == nullptr) return 0;
  Store(status, block);
  // Read once and kept, since the last test on it comes after the buffer has been freed.
  const int32_t value = ReadDataWord(block);
  ProgressWindow* window = WindowOf(block);
  if (window != nullptr) window->SetValue(value);
  // The mark and the suffix are set at the first answer that finds the item unmarked. Later
  // answers skip this, so the row is not redrawn at each poll.
  if (DeviceItem* item = ItemOf(arg); item != nullptr && !item->diagnosticsRunning) {
    item->diagnosticsRunning = 1;
    SetRowSuffix(arg, "-Diag");
  }
  // 100 is done; the worker marks a diagnostic that found an error with 0xFF, which ends it
  // too (the bar would otherwise stand full and be polled for ever).
  if (value >= 100) {
    CloseDiagnosticMonitor(block);
    EndDiagnostic(arg, block);
    if (value == kDiagnosticFailed) Post(EV_ERR_DIAGNOSTICS, arg);
    return 0;
  }
  if (window != nullptr && window->abortRequested) {
    // Used up on sending, as with a rebuild: after a failed abort the test goes on until the user
    // asks once more.
    window->abortRequested = 0;
    Queue(block, REQ_ABORT_DIAGNOSTICS, arg, OnDiagnosticsAborted);
  } else {
    Queue(block, REQ_DIAG_PROGRESS, arg, OnDiagnosticsProgress);
  }
  return 0;
}

int OnDiagnosticsAborted(int32_t status, int32_t arg, RequestBlock* block) {
  if (block == nullptr) return 0;
  Store(status, block);
  // The abort did not take effect, so the diagnostic is followed further in the window it already
  // has.
  if (status != 0) {
    Queue(block, REQ_DIAG_PROGRESS, arg, OnDiagnosticsProgress);
    return 0;
  }
  CloseDiagnosticMonitor(block);
  EndDiagnostic(arg, block);
  Post(EV_DIAGNOSTICS_ABORTED, arg / 16, arg % 16);
  return 0;
}

// A timed test is not polled and opens no window, so its single answer leads straight to the
// common end.
int OnTimedTestDone(int32_t status, int32_t arg, RequestBlock* block) {
  if (block == nullptr) return 0;
  Store(status, block);
  EndDiagnostic(arg, block);
  if (status != 0) Post(EV_ERR_DIAGNOSTICS, arg);
  return 0;
}

// ---- Reconstruction ----

int OnReconstructionStarted(int32_t status, int32_t drive, RequestBlock* block) {
  if (block == nullptr) return 0;
  Store(status, block);
  // May be null when the panel has no such icon; the flow then runs on without marking or reading
  // one.
  LogicalDriveButton* icon = IconOf(drive);
  if (status != 0) {
    if (icon != nullptr) icon->reconstructionWord = 0;
    // Freed before the message is shown; what follows needs only the drive number, which was
    // passed by value.
    EndFlow(block);
    const std::string text = Text("Failed to start reconstruction on Logical drive %d", drive + 1);
    ShowMessage(nullptr, nullptr, MSGKIND_HAND, EV_OK, 0, 1, "cancel.wav", text.c_str());
    WriteLogLine(text);
    RemovePendingDrives(drive);
    return 0;
  }
  LogLogicalDrive("Reconstruction Started on Logical Drive %d", drive);
  // The shared request still describes the operation: either what was asked for or, when coming
  // from OnReconstructionQueried, what the adapter reported.
  const ReconstructionRequest& request = Dispatcher().SharedReconstructionRequest;
  const int current = icon != nullptr && icon->entry != nullptr ? icon->entry->raidLevel : 0;
  if (request.raidLevel != RECONSTRUCT_LEVEL_UNCHANGED)
    AppendLogFile(Text("\tMigrating from RAID %d to RAID %d", current, request.raidLevel), 0);
  else
    AppendLogFile(Text("\tExisting and Target RAID %d", current), 0);
  // Limits the loop below to the size of the drive array, whatever count the request carries.
  const int count = std::min<int>(request.driveCount, RECONSTRUCTION_MAX_DRIVES);
  // A removal concerns a single drive, the first in the list, so the list must not be empty.
  if (request.operation == RECONSTRUCT_REMOVE_DRIVE && count > 0) {
    AppendLogFile(Text("\tDeleting drive CHNL %d TARG %d", request.drives[0] >> 4, request.drives[0] & 15), 0);
  } else if (request.operation == RECONSTRUCT_ADD_DRIVES) {
    AppendLogFile("\tAdding Drive(s)", 0);
    for (int i = 0; i < count; ++i) {
      // One byte holds both numbers, the channel in the upper four bits and the target in the
      // lower four: 0x23 is channel 2, target 3.
      const uint8_t packed = request.drives[static_cast<size_t>(i)];
      AppendLogFile(Text("\t\tCHNL %d TARG %d", packed >> 4, packed & 15), 0);
    }
  }
  ProgressWindow* window = NewProgressWindow(REBUILD_PROGRESS_SCREEN, drive, true, true);
  block->owner = window;
  MonitorOpenStep(MonitorKind::Reconstruction, window);
  Queue(block, REQ_RECONSTRUCTION_PROGRESS, drive, OnReconstructionProgress);
  return 0;
}

int OnReconstructionProgress(int32_t status, int32_t drive, RequestBlock* block) {
  if (block == nullptr) return 0;
  Store(status, block);
  const uint8_t* data = RequestBlockView(block).Bytes();
  // Only the first byte counts here, and it is signed: 0x64 is 100, while 0xFF becomes -1 and so
  // does not pass for a finished run. Without a buffer the value is 0.
  const int32_t value = data != nullptr ? static_cast<int8_t>(data[0]) : 0;
  ProgressWindow* window = WindowOf(block);
  if (window != nullptr) window->SetValue(value);
  // A run that reports 100 while its status is still 0 is taken as finished; otherwise it would be
  // polled again.
  if (status == 0 && value >= 100) status = 3;
  if (status == 0) {
    Queue(block, REQ_RECONSTRUCTION_PROGRESS, drive, OnReconstructionProgress);
    return 0;
  }
  if (LogicalDriveButton* icon = IconOf(drive)) icon->reconstructionWord = 0;
  block->owner = nullptr;
  // The block is no longer needed: the window pointer was fetched above and is closed below
  // without it.
  EndFlow(block);
  if (status == 3) {
    LogLogicalDrive("Reconstruction finished on Logical Drive %d", drive);
  } else {
    LogLogicalDrive("Reconstruction failed on Logical Drive %d", drive);
    // Status 1 blames the source; any other failure is posted as one of the target.
    Post(status == 1 ? EV_ERR_RECONSTRUCT_SOURCE : EV_ERR_RECONSTRUCT_TARGET, drive);
  }
  MonitorCloseStep(MonitorKind::Reconstruction, window);
  // Done after success and failure alike, because the arrays on the adapter may no longer match
  // what the panel shows.
  if (AdapterWindow* panel = Panel()) panel->Reread(REREAD_FULL);
  RemovePendingDrives(drive);
  return 0;
}

int OnReconstructionQueried(int32_t status, int32_t, RequestBlock* block) {
  if (block == nullptr) return 0;
  Store(status, block);
  // Copied, so that the values checked are the same ones used below even if the shared request
  // changes in between.
  const ReconstructionRequest answer = Dispatcher().SharedReconstructionRequest;
  // A failed query or an answer that makes no sense ends quietly: there is then no reconstruction
  // to follow.
  if (status != 0 || !PlausibleAnswer(answer)) {
    EndFlow(block);
    return 0;
  }
  const int32_t drive = answer.logicalDrive;
  LogicalDriveButton* icon = IconOf(drive);
  block->item = icon;
  // Marked here because this operation was found running, not started from the icon;
  // OnReconstructionProgress clears the word at the end.
  if (icon != nullptr) icon->reconstructionWord = 1;
  if (answer.operation == RECONSTRUCT_ADD_DRIVES || answer.operation == RECONSTRUCT_REMOVE_DRIVE) {
    for (int i = 0; i < answer.driveCount; ++i) {
      const uint8_t packed = answer.drives[static_cast<size_t>(i)];
      // Unpacks the byte into the usual index: 0x23 gives 2 * 16 + 3 = 35. RemovePendingDrives
      // takes the drives out again when the flow ends.
      AddPendingDrive(drive, (packed >> 4) * 16 + (packed & 15));
    }
  }
  // The query's buffer is exchanged for a small one that the progress answers will fill.
  FreeRequestBuffer(block->data);
  block->data = NewRequestBuffer(2);
  // Joins the normal path as if the start had just succeeded, so the log lines, the window and the
  // polling come from one place.
  return OnReconstructionStarted(0, drive, block);
}

// ---- Short flows ----

int OnFlushCacheDone(int32_t status, int32_t, RequestBlock* block) {
  if (block == nullptr) return 0;
  Store(status, block);
  if (status != 0) Post(EV_ERR_FLUSH_CACHE, 0);
  // Cleared on failure too, as the request is over either way.
  if (MainWindow* main = Main()) main->pendingRequest = 0;
  EndFlow(block);
  return 0;
}

int OnLogFileRead(int32_t status, int32_t, RequestBlock* block) {
  if (block == nullptr) return 0;
  Store(status, block);
  if (status == 0) {
    // The log window takes the buffer with the event and frees it.
    EventManager* events = EventManager::Current();
    // Put gives 0 when the event was queued. Only then has the buffer changed hands; otherwise it
    // is still the block's and goes with EndFlow below.
    if (events != nullptr && events->Put(UI_EVENT(EV_LOGFILE_READY, 0, 0, block->data), Q_END) == 0) {
      // The buffer now belongs to the event, so just the block is freed; EndFlow would free the
      // buffer before the log window reads it.
      block->data = nullptr;
      FreeRequestBlock(block);
      return 0;
    }
  }
  Post(EV_ERR_READ_LOGFILE, 0);
  if (MainWindow* main = Main()) main->pendingRequest = 0;
  EndFlow(block);
  return 0;
}

int OnLogFileCleared(int32_t status, int32_t, RequestBlock* block) {
  if (block == nullptr) return 0;
  Store(status, block);
  if (status == 0) {
    // Opening for writing empties the local log file. It happens only after the clear request has
    // succeeded, so a failure leaves the file's contents in place.
    if (std::FILE* log = std::fopen(LogFilePath(kLogFileName).c_str(), "w")) std::fclose(log);
  } else {
    Post(EV_ERR_CLEAR_LOGFILE, 0);
  }
  if (MainWindow* main = Main()) main->pendingRequest = 0;
  EndFlow(block);
  return 0;
}
