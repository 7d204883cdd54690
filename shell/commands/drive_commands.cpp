// The drive, channel and enclosure-processor commands of the main window: each marks the
// drive's item and row busy, queues the adapter request with the callback of the flow that
// carries the operation on, and, for the short commands, waits for the answer.
#include <cstdio>
#include <string>

#include "engine/config/config_image.h"
#include "engine/requests/completion_callbacks.h"
#include "engine/requests/dispatcher_state.h"
#include "engine/requests/request_codes.h"
#include "engine/requests/request_queue.h"
#include "platform/kit/controls.h"
#include "platform/kit/window_manager.h"
#include "shell/adapter_panel/adapter_panel_state.h"
#include "shell/adapter_panel/adapter_window.h"
#include "shell/adapter_panel/device_item.h"
#include "shell/commands/command_routes.h"
#include "shell/commands/command_steps.h"
#include "shell/dialogs/dialog_layer.h"
#include "shell/dialogs/wait_window.h"
#include "shell/event_codes.h"
#include "shell/graphics/drop_targets.h"
#include "shell/main_window/main_window.h"
#include "shell/main_window/menu_items.h"
#include "shell/main_window/pending_drives.h"
#include "windows/enclosure/enclosure_properties.h"
#include "windows/preview/batch_operation_window.h"
#include "windows/progress/logical_drive_operations.h"
#include "windows/progress/operation_flows.h"
#include "windows/progress/progress_state.h"
#include "windows/progress/progress_window.h"
#include "windows/properties/adapter_properties.h"
#include "windows/properties/physical_drive_properties.h"

namespace {

// Numbers handed to ShowCommandMessage. MakeOnline and FailDrive both report a failed request with
// this first one.
constexpr int kMessageFailedToFail = 63;
constexpr int kMessageUnderConstruction = 90;
constexpr int kMessageSelfTestPassed = 93;
constexpr int kMessageSelfTestFailed = 94;

// The targets of one channel, and the channels of the adapter.
bool ValidAddress(int channel, int target) {
  // Two limits hold for the channel: below 3, and below the adapter's own count. With a
  // ChannelCount of 2, channel 2 is refused although it is under 3. Targets run from 0 to 15.
  return channel >= 0 && channel < 3 && channel < Dispatcher().ChannelCount && target >= 0 && target < 16;
}

// Formats with one or two numbers. A format with a single conversion, such as "PD_PROG_%d", leaves
// b unused, and a result longer than 63 characters is cut off.
std::string Title(const char* format, int a, int b = 0) {
  char text[64];
  std::snprintf(text, sizeof text, format, a, b);
  return text;
}

// Gives null without a panel, for an address out of range or for a channel without a device list.
// The commands take null as a reason to stop, so this is also their address check.
DeviceItem* ItemAt(MainWindow& main, int channel, int target) {
  AdapterWindow* panel = main.Panel();
  if (panel == nullptr || !ValidAddress(channel, target)) return nullptr;
  DeviceItemList* list = panel->DeviceList(channel);
  return list != nullptr ? list->Item(target) : nullptr;
}

// Finds the list button of a drive. The lists are named by their place in the view and not by
// channel: with FirstChannel() at 1, channel 2 is looked up as CHANNELVT_1. A channel before the
// first one shown gives null. The target isn't checked here, so callers go through ItemAt first.
UIW_BUTTON* RowAt(MainWindow& main, int channel, int target) {
  const int view = channel - main.FirstChannel();
  if (view < 0) return nullptr;
  auto* list = dynamic_cast<UIW_VT_LIST*>(main.Find(("CHANNELVT_" + std::to_string(view)).c_str()));
  return list != nullptr ? dynamic_cast<UIW_BUTTON*>(list->Item(static_cast<size_t>(target))) : nullptr;
}

void SetRowSuffix(UIW_BUTTON* row, const char* suffix) {
  // A drive may have no row in the view. The commands still change its item and queue the request;
  // just the caption is left out.
  if (row == nullptr) return;
  char caption[DEVICE_CAPTION_SIZE];
  char text[DEVICE_CAPTION_SIZE];
  // The old caption is copied out first, because ReplaceStateSuffix builds the new text from it in
  // a second buffer before the row's own text is replaced.
  std::snprintf(caption, sizeof caption, "%s", row->Text());
  ReplaceStateSuffix(text, sizeof text, caption, suffix);
  row->SetText(text);
  row->Event(UI_EVENT(KE_REDISPLAY));
}

// An item without an entry counts as DEV_EMPTY, so the state tests in Format and Spin turn it away
// without a null check of their own.
uint8_t EntryState(const DeviceItem* item) { return item->entry != nullptr ? item->entry->state : DEV_EMPTY; }

// A block the flow or the callback frees; its buffer of `dataSize` bytes when not 0.
RequestBlock* NewBlock(MainWindow& main, DeviceItem* item, UIW_BUTTON* row, size_t dataSize = 0) {
  RequestBlock* block = NewRequestBlock();
  // The usual owner and context. StartRebuild and FollowRebuild put their window in as owner
  // afterwards, and Format replaces both fields, so a callback must match the command that filled
  // the block.
  block->owner = &main;
  block->context = main.Queue();
  block->item = item;
  block->extra = row;
  if (dataSize != 0) block->data = NewRequestBuffer(dataSize);
  return block;
}

// The buffer goes first, since the pointer to it is held in the block.
void FreeBlock(RequestBlock* block) {
  FreeRequestBuffer(block->data);
  FreeRequestBlock(block);
}

// Queues a request whose callback frees the block; a refused request frees it here.
void QueueOwned(MainWindow& main, int32_t code, int32_t arg, RequestCallback callback, RequestBlock* block,
                int32_t extra1 = 0, int32_t extra2 = 0) {
  // A missing queue and a negative slot are treated alike. On either path the block is given away
  // here, so the caller must not touch it after this call.
  if (main.Queue() == nullptr || main.Queue()->Enqueue(code, arg, callback, block, extra1, extra2) < 0) FreeBlock(block);
}

// Passes an event to a drop-target button, but only when the button has this drive marked busy.
// Drives whose operation came from elsewhere are left out.
void TellButton(DriveActionButton* button, EVENT_TYPE code, int channel, int target) {
  // The index is checked against the size of the busy array before it is used, so an address
  // without a slot there sends nothing.
  const int index = DeviceIndex(channel, target);
  if (button != nullptr && index >= 0 && index < kImageDeviceCount && button->busy[static_cast<size_t>(index)])
    button->Event(UI_EVENT(code, channel, target));
}

void ShowStatusBlank(MainWindow& main) {
  if (UI_WINDOW_OBJECT* line = main.Find("DEVICE_STATUSLINE")) {
    line->SetText(" ");
    SetPromptStyle(line, 4);
    line->Redisplay();
  }
}

// ---- Rebuild ----

EVENT_TYPE StartRebuild(MainWindow& main, int channel, int target) {
  // Only the front window starts a rebuild. The -1 tells the caller that the event was not taken;
  // no flag or block has been touched yet.
  if (WindowManager* windows = WindowManager::Current(); windows == nullptr || windows->First() != &main) return -1;
  DeviceItem* item = ItemAt(main, channel, target);
  if (item == nullptr || main.Queue() == nullptr) {
    EndForwardedOperation(&main, UI_EVENT(EV_REBUILD, channel, target));
    return EV_REBUILD;
  }
  // With the running flag set, monitorPending clear and progressRequest filled below, a
  // FollowRebuild that comes while the drive is starting opens no progress window and queues no
  // second request.
  item->rebuildRunning = 1;
  item->monitorPending = 0;
  auto* wait = new WaitWindow("RAIDSCRN.DAT~START_WINDOW");
  if (UI_WINDOW_OBJECT* message = wait->Find("MESSAGE")) {
    SetPromptStyle(message, 4);
    message->SetText("Starting device. Please Wait ...");
  }
  if (WindowManager* windows = WindowManager::Current()) {
    windows->Center(wait);
    windows->Attach(wait);
  }
  RequestBlock* block = NewBlock(main, item, RowAt(main, channel, target), 4);
  // The wait window replaces the main window as owner, so the callback reaches it through the
  // block.
  block->owner = wait;
  // Stored before Enqueue, because the request may already run inside that call.
  item->progressRequest = block;
  // The icon update is given the channel counted from one: channel 0 is passed as 1.
  main.UpdateChannelIcons(&main, channel + 1);
  // A refused request is played through the same callback as a failed start, so the flow has one
  // place to end in. The block belongs to the callback from here on.
  if (main.Queue()->Enqueue(REQ_START_DEVICE, DeviceIndex(channel, target), OnStartDeviceDone, block) < 0)
    OnStartDeviceDone(CMD_FAILED, DeviceIndex(channel, target), block);
  return EV_REBUILD;
}

// Shows a drive as rebuilding without queueing anything. The progress request comes later, when
// FollowRebuild finds the monitorPending mark left here.
void MarkRebuilding(MainWindow& main, int channel, int target) {
  DeviceItem* item = ItemAt(main, channel, target);
  if (item == nullptr) return;
  item->rebuildRunning = 1;
  // The state must be saved before the entry is overwritten, or DEV_REBUILD itself would be kept
  // as the state to go back to.
  item->SaveState(EntryState(item));
  if (item->entry != nullptr) item->entry->state = DEV_REBUILD;
  SetRowSuffix(RowAt(main, channel, target), "-Rebuild");
  main.UpdateChannelIcons(&main, channel + 1);
  item->monitorPending = 1;
  AdapterPanel().RebuildSeen = true;
}

// Brings the rebuild monitor to the user and, for a rebuild that has no progress request yet, adds
// a progress window and queues the first request for it.
void FollowRebuild(MainWindow& main, int channel, int target) {
  DeviceItem* item = ItemAt(main, channel, target);
  if (item == nullptr || main.Queue() == nullptr) return;
  if (MdiMonitorWindow* frame = MonitorSlot(MonitorKind::Rebuild)) {
    if (frame->woStatus & WOS_MINIMIZED) {
      frame->Event(UI_EVENT(KE_RESTORE));
      frame->Event(UI_EVENT(KE_RESTORE));
    } else if (frame->hwnd) {
      SetFocus(frame->hwnd);
    }
    // With the monitor already open, only a drive still marked as pending gets a new window. For
    // the others, showing the monitor was all there was to do.
    if (!item->monitorPending) return;
  } else if (!item->monitorPending && (!item->rebuildRunning || item->progressRequest != nullptr)) {
    return;  // nothing rebuilding there to follow
  }
  // Cleared before the request is queued, so that a repeated command for the same drive doesn't
  // open a second window.
  item->monitorPending = 0;
  const int index = DeviceIndex(channel, target);
  RequestBlock* block = NewBlock(main, item, RowAt(main, channel, target), 4);
  item->progressRequest = block;
  auto* window = new ProgressWindow(REBUILD_PROGRESS_SCREEN, index, &main, false, false);
  // AbortRebuild finds the progress window through this owner field. It is set, and the window
  // opened, before Enqueue, which may run the request at once.
  block->owner = window;
  MonitorOpenStep(MonitorKind::Rebuild, window);
  if (main.Queue()->Enqueue(REQ_REBUILD_PROGRESS, index, OnRebuildProgress, block) < 0)
    OnRebuildProgress(1, index, block);
  AdapterPanel().RebuildSeen = true;
}

// Sends no request to the adapter itself. It finds the drive's progress window and sets a flag
// there, for the progress flow to act on.
void AbortRebuild(MainWindow& main, int channel, int target) {
  DeviceItem* item = ItemAt(main, channel, target);
  if (item == nullptr) return;
  if (ConfirmAction(&main, "Abort Rebuild", Title("Channel %d Target %d", channel, target).c_str()) != EV_OK) return;
  // A pending rebuild has no progress window yet to carry the flag. This event is the one
  // RunDriveCommand turns into FollowRebuild, which opens it.
  if (item->monitorPending) main.Event(UI_EVENT(EV_REBUILD_PROGRESS, channel, target));
  ProgressWindow* window = nullptr;
  // The request's owner is tried first. If there is no request, or its owner is another type of
  // window, the window is looked up in the monitor by its name, built from the device index.
  if (item->progressRequest != nullptr)
    window = dynamic_cast<ProgressWindow*>(static_cast<UI_WINDOW_OBJECT*>(item->progressRequest->owner));
  if (window == nullptr) {
    MdiMonitorWindow* frame = MonitorSlot(MonitorKind::Rebuild);
    if (frame == nullptr) return;
    window = dynamic_cast<ProgressWindow*>(frame->Find(Title("PD_PROG_%d", DeviceIndex(channel, target)).c_str()));
  }
  if (window == nullptr) return;
  window->abortRequested = 1;
  TellButton(main.rebuildTarget, EV_REBUILD_FINISHED, channel, target);
}

// ---- Format ----

void Format(MainWindow& main, int channel, int target, bool batch) {
  // A pending logical-drive operation stops the format before the drive is even looked at. This
  // refusal, the one on the drive's state and a declined prompt each send EV_FORMAT_FINISHED, so a
  // drive dropped on the button does not stay waiting there.
  if (LogicalDriveOperationPending(1, 1, 1)) {
    ShowMessage(nullptr, "Format aborted", MSGKIND_HAND, EV_OK, 0, 1, nullptr, "Logical Drive busy.", "Please try later.");
    TellButton(main.formatTarget, EV_FORMAT_FINISHED, channel, target);
    return;
  }
  DeviceItem* item = ItemAt(main, channel, target);
  if (item == nullptr || main.Queue() == nullptr) return;
  // Only a drive that holds no data of a logical drive: a stale menu, a drop or a batch must
  // not format a member.
  const uint8_t state = EntryState(item);
  // Tested again here whatever the menu or batch window offered, as the state may have changed
  // since. A hot spare, for example, is refused although it is a disk, and so is a ready disk
  // whose item is busy.
  if (item->kind != DEV_KIND_DISK || (state != DEV_READY && state != DEV_FAILED) || item->Busy()) {
    // In a batch a refused drive is passed over without a message, so the remaining drives go on
    // without waiting for the user.
    if (!batch)
      ShowMessage(nullptr, "Format refused", MSGKIND_HAND, EV_OK, 0, 1, nullptr,
                  "Only a ready or failed drive can be formatted.");
    TellButton(main.formatTarget, EV_FORMAT_FINISHED, channel, target);
    return;
  }
  // A batch skips the prompt for each drive. The channel is shown counted from one, so channel 0
  // reads "Channel 1".
  if (!batch && ConfirmAction(&main, "Format", Title("Channel %d Target %d", channel + 1, target).c_str()) != EV_OK) {
    TellButton(main.formatTarget, EV_FORMAT_FINISHED, channel, target);
    return;
  }
  item->formatRunning = 1;
  // Saves the state read above, before the entry is overwritten with DEV_FORMAT.
  item->SaveState(state);
  if (item->entry != nullptr) item->entry->state = DEV_FORMAT;
  UIW_BUTTON* row = RowAt(main, channel, target);
  SetRowSuffix(row, "-Format");
  RequestBlock* block = NewBlock(main, item, row);
  block->owner = nullptr;
  block->context = &main;  // the format's callback finds the main window here
  // On refusal the callback is called directly with CMD_FAILED. It gets the block and the marked
  // item, so nothing is undone here.
  if (main.Queue()->Enqueue(REQ_FORMAT_DEVICE, DeviceIndex(channel, target), OnFormatDone, block) < 0)
    OnFormatDone(CMD_FAILED, DeviceIndex(channel, target), block);
}

// Opens the choice window only if at least one disk is in a state Format accepts, ready or failed.
// The formats themselves start later, from BatchStart.
void BatchFormat(MainWindow& main) {
  AdapterWindow* panel = main.Panel();
  if (panel == nullptr) return;
  const ConfigImage& image = panel->DisplayImage();
  bool any = false;
  for (const DeviceEntry& entry : image.devices)
    if (entry.kind == DEV_KIND_DISK && (entry.state == DEV_READY || entry.state == DEV_FAILED)) any = true;
  if (any) ShowFormatDriveWindow(panel, EV_BATCH_FORMAT);
  else ShowMessage(nullptr, nullptr, MSGKIND_ASTERISK, EV_OK, 0, 1, nullptr, "There is no Hard Disk available for Format.");
}

// Takes over the batch window carried in the event: copies the choice, destroys the window, then
// sends one format event for each chosen drive.
void BatchStart(MainWindow& main, const UI_EVENT& event) {
  auto* window = static_cast<BatchOperationWindow*>(event.data);
  if (window == nullptr) return;
  const int32_t result = event.rawCode;
  const int32_t mode = window->mode;
  // Keeps the count inside the arrays: -1 becomes 0 and sends nothing, and a count above
  // kImageDeviceCount is cut to it.
  const int count = std::clamp<int>(window->chosenCount, 0, kImageDeviceCount);
  // Copies, not references, because the window that holds the arrays is deleted before the loop
  // reads them.
  std::array<int32_t, kImageDeviceCount> channels = window->chosenChannels;
  std::array<int32_t, kImageDeviceCount> targets = window->chosenTargets;
  // The window leaves the manager before it is deleted, so the manager is not left with a pointer
  // to freed memory. This happens on cancel too.
  if (WindowManager* windows = WindowManager::Current()) windows->Remove(window);
  delete window;
  if (result == EV_CANCEL || mode != EV_BATCH_FORMAT) return;
  for (int i = 0; i < count; ++i) {
    UI_EVENT format(EV_FORMAT, channels[static_cast<size_t>(i)], targets[static_cast<size_t>(i)]);
    // This mark is what RunDriveCommand tests to call Format with batch set, which drops the
    // prompt and the refusal message on the drive's state.
    format.message.message = EV_BATCH_FORMAT;
    main.Event(format);
  }
}

// ---- Diagnostics ----

void Diagnostics(MainWindow& main, int channel, int target) {
  main.HidePromptHelp();
  DeviceItem* item = ItemAt(main, channel, target);
  // A second command for a drive already under test is ignored before the dialog opens.
  if (item == nullptr || item->diagnosticsRunning || main.Queue() == nullptr) return;
  int category = 0;
  int type = 0;
  if (main.RunDiagnosticsDialog(channel, target, &category, &type) != EV_OK) return;
  item->diagnosticsRunning = 1;
  // The state is saved, but the entry keeps its value: unlike a rebuild or format, a test shows
  // only in the row's suffix and the running flag.
  item->SaveState(EntryState(item));
  UIW_BUTTON* row = RowAt(main, channel, target);
  SetRowSuffix(row, "-Diag");
  RequestBlock* block = NewBlock(main, item, row, 4);
  item->progressRequest = block;
  const int index = DeviceIndex(channel, target);
  int slot;
  // Category 2 goes to the waiting request and its own callback, without the category and type.
  // The other categories start a test on the device and pass both along.
  if (category == 2) slot = main.Queue()->Enqueue(REQ_WAIT_PASSES, index, OnTimedTestDone, block);
  else slot = main.Queue()->Enqueue(REQ_START_DIAGNOSTICS, index, OnDiagnosticsStarted, block, category, type);
  if (slot < 0) OnDiagnosticsStarted(CMD_FAILED, index, block);
}

// ---- Device states ----

void MakeOnline(MainWindow& main, int channel, int target) {
  DeviceItem* item = ItemAt(main, channel, target);
  if (item == nullptr || main.Queue() == nullptr) return;
  AdapterPanel().RebuildSeen = true;
  ShowHourGlass();
  // The hourglass is already on at this point, so the way out on refusal has to restore the arrow,
  // just as the normal path does after the wait.
  if (RunConfirmationWindow("RAIDSCRN.DAT~ONLINE_CONFIRM_WINDOW") != EV_OK) {
    ShowArrow();
    return;
  }
  RequestBlock* block = NewBlock(main, item, nullptr);
  block->status = REQUEST_PENDING;
  const int32_t status =
      WaitForRequest(RequestWait::A, main.Queue(), REQ_MAKE_ONLINE, DeviceIndex(channel, target), StoreRequestStatus, block);
  // The command waits for the answer and its callback only stores the status, so the block is
  // freed here. In the commands that use QueueOwned the callback frees it.
  FreeBlock(block);
  ShowArrow();
  if (status != 0) {
    ShowCommandMessage(kMessageFailedToFail);
    return;
  }
  // Cleared only after success, and before the reread is asked for.
  AdapterPanel().RebuildSeen = false;
  if (AdapterWindow* panel = main.Panel()) panel->Reread(REREAD_QUICK);
}

void MakeHotspare(MainWindow& main, int channel, int target) {
  DeviceItem* item = ItemAt(main, channel, target);
  if (item == nullptr) return;
  // The drive's size travels with the request as its first extra value. A drive without an entry
  // sends 0.
  const uint32_t size = item->entry != nullptr ? item->entry->size : 0;
  QueueOwned(main, REQ_MAKE_HOTSPARE, DeviceIndex(channel, target), FinishMakeHotspare, NewBlock(main, item, nullptr),
             static_cast<int32_t>(size));
  if (AdapterWindow* panel = main.Panel()) panel->Reread(REREAD_QUICK);
}

void FailDrive(MainWindow& main, int channel, int target) {
  DeviceItem* item = ItemAt(main, channel, target);
  AdapterWindow* panel = main.Panel();
  if (item == nullptr || panel == nullptr || main.Queue() == nullptr) return;
  // Only a drive that belongs to a logical drive needs a confirmation; -1 means it belongs to
  // none. A hot spare or a ready drive outside an array is failed without asking.
  if (panel->FindLogicalDriveOfDrive(channel, target) != -1) {
    ShowHourGlass();
    if (RunConfirmationWindow("RAIDSCRN.DAT~OFFLINE_CONFIRM_WINDOW") != EV_OK) {
      ShowArrow();
      return;
    }
  }
  // Read before the request, which may change the state. The kind of reread below depends on what
  // the drive was, not on what it has become.
  const bool spare = EntryState(item) == DEV_HOTSPARE;
  RequestBlock* block = NewBlock(main, item, nullptr);
  block->status = REQUEST_PENDING;
  const int32_t status =
      WaitForRequest(RequestWait::A, main.Queue(), REQ_FAIL_DRIVE, DeviceIndex(channel, target), FinishFailDrive, block);
  FreeBlock(block);
  if (status != 0) {
    ShowArrow();
    ShowCommandMessage(kMessageFailedToFail);
    return;
  }
  // The panel is asked for again after the wait, in place of the pointer taken at the start. A
  // former hot spare gets REREAD_NOTIFIED, other drives REREAD_QUICK.
  if (AdapterWindow* now = main.Panel()) now->Reread(spare ? REREAD_NOTIFIED : REREAD_QUICK);
  ShowArrow();
}

void Spin(MainWindow& main, int channel, int target, int32_t code) {
  DeviceItem* item = ItemAt(main, channel, target);
  if (item == nullptr) return;
  // Spinning a drive down takes it from under whatever uses it: only drives out of use.
  const uint8_t state = EntryState(item);
  if (state != DEV_FAILED && state != DEV_HOTSPARE) return;
  // Nobody waits for the result. A missing queue needs no test here, because QueueOwned frees the
  // block in that case.
  QueueOwned(main, code, DeviceIndex(channel, target), FreeRequestRecord, NewBlock(main, item, nullptr));
}

// ---- Tapes ----

void TapeOperation(MainWindow& main, int channel, int target, EVENT_TYPE code) {
  DeviceItem* item = ItemAt(main, channel, target);
  if (item == nullptr || main.Queue() == nullptr) return;
  // Of the three tape commands only erasing asks first, since it destroys what is on the tape.
  if (code == EV_ERASE && ConfirmAction(&main, "Erase", Title("Channel %d Target %d", channel, target).c_str()) != EV_OK)
    return;
  // Rewind is the default. Eject and erase replace state, suffix, request and callback together; a
  // new operation must set all four, or it would finish through the rewind callback.
  uint8_t state = DEV_REWIND;
  const char* suffix = "-Rwnd";
  int32_t request = REQ_REWIND;
  RequestCallback callback = FinishRewind;
  if (code == EV_EJECT) {
    state = DEV_EJECT;
    suffix = "-Eject";
    request = REQ_EJECT;
    callback = FinishEject;
  } else if (code == EV_ERASE) {
    state = DEV_ERASE;
    suffix = "-Erase";
    request = REQ_ERASE;
    callback = FinishErase;
  }
  // Comes before the entry's state is overwritten below, so the earlier state is the one kept.
  item->SaveState(EntryState(item));
  item->tapeOperationRunning = 1;
  UIW_BUTTON* row = RowAt(main, channel, target);
  RequestBlock* block = NewBlock(main, item, row);
  if (item->entry != nullptr) item->entry->state = state;
  SetRowSuffix(row, suffix);
  // The chosen callback also handles a refused request, so the item marked above is ended by the
  // same code as after a failed operation.
  if (main.Queue()->Enqueue(request, DeviceIndex(channel, target), callback, block) < 0) callback(CMD_FAILED, DeviceIndex(channel, target), block);
}

// ---- Enclosure processor ----

void ProcessorSelfTest(MainWindow& main, int channel, int target) {
  // No item is looked up for a processor, so the address check that ItemAt makes elsewhere is made
  // here.
  if (main.Queue() == nullptr || !ValidAddress(channel, target)) return;
  RequestBlock* block = NewBlock(main, nullptr, nullptr, 4);
  block->status = REQUEST_PENDING;
  const int32_t status = WaitForRequest(RequestWait::C, main.Queue(), REQ_DEVICE_SELF_TEST, DeviceIndex(channel, target),
                                        StoreRequestStatus, block);
  const uint8_t* sense = RequestBlockView(block).Bytes();
  // The three texts are built before the block is freed, because the sense bytes lie in its
  // buffer. A first byte of 5 reads "Sense Key 05".
  const std::string key = Title("Sense Key %02x", sense[0]);
  const std::string asc = Title("ASC       %02x", sense[1]);
  const std::string ascq = Title("ASCQ      %02x", sense[2]);
  FreeBlock(block);
  // Status 0 is a pass and 2 brings sense bytes worth showing. Any other status gives the plain
  // failure message.
  if (status == 0) ShowCommandMessage(kMessageSelfTestPassed);
  else if (status == 2) ShowMessage(nullptr, nullptr, MSGKIND_ASTERISK, EV_OK, 0, 1, nullptr, key.c_str(), asc.c_str(), ascq.c_str());
  else ShowCommandMessage(kMessageSelfTestFailed);
}

void Speaker(MainWindow& main, int channel, int target, int32_t code) {
  if (!ValidAddress(channel, target)) return;
  // The request may run inside Enqueue or later: its callback frees the block.
  RequestBlock* block = NewBlock(main, nullptr, nullptr);
  block->status = REQUEST_PENDING;
  QueueOwned(main, code, DeviceIndex(channel, target), FreeRequestRecord, block);
}

// ---- Channels ----

void ChannelActivation(MainWindow& main, int channel, bool activate) {
  if (channel < 0 || channel >= 3) return;
  if (ConfirmAction(&main, activate ? "Activate" : "Deactivate", Title("Channel %d ", channel).c_str()) != EV_OK) return;
  // The request takes the bare channel number and not a device index. The block carries no owner
  // or item, as the callback does nothing but free it.
  QueueOwned(main, activate ? REQ_ACTIVATE_CHANNEL : REQ_DEACTIVATE_CHANNEL, channel, FreeRequestRecord, NewRequestBlock());
}

// Sends the termination value in the request's buffer. RunDriveCommand passes 2 for narrow, 3 for
// wide and 0 for disabled.
void Termination(MainWindow& main, int channel, uint8_t termination) {
  if (channel < 0 || channel >= 3) return;
  RequestBlock* block = NewRequestBlock();
  block->data = NewRequestBuffer(4);
  static_cast<uint8_t*>(block->data)[0] = termination;
  // This block has a buffer, so it needs the callback that frees both. FreeRequestRecord serves
  // the commands whose blocks have none.
  QueueOwned(main, REQ_SET_TERMINATION, channel, FreeRequestRecordAndBuffer, block);
}

// ---- Device rows ----

void DeviceProperty(MainWindow& main, int channel, int target) {
  // Target 7 is left out: the command returns without a window or a message.
  if (target == 7 || !ValidAddress(channel, target)) return;
  // A drive already picked for an array being put together gets a message in place of its
  // properties.
  if (FindPendingDrive(channel, target)) {
    ShowCommandMessage(kMessageUnderConstruction);
    return;
  }
  ShowStatusBlank(main);
  ShowPhysicalDriveProperties(main.Panel(), channel, target);
}

}  // namespace

// Reads the channel from rawCode and the target from modifiers; channel commands use just the
// first. Returns the event's type even when a command refused or the type is unknown. Only
// StartRebuild can answer otherwise, with -1.
EVENT_TYPE RunDriveCommand(MainWindow& main, const UI_EVENT& event) {
  const int first = event.rawCode;
  const int second = event.modifiers;
  switch (event.type) {
    case EV_REBUILD: return StartRebuild(main, first, second);
    case EV_MARK_REBUILDING: MarkRebuilding(main, first, second); break;
    case EV_REBUILD_PROGRESS: FollowRebuild(main, first, second); break;
    case EV_CLEAR_REBUILD_MARK:
      // Drops both marks so that FollowRebuild no longer starts anything for the drive. The saved
      // state, the row's suffix and any progress request are left as they are.
      if (DeviceItem* item = ItemAt(main, first, second)) {
        item->rebuildRunning = 0;
        item->monitorPending = 0;
      }
      break;
    case EV_ABORT_REBUILD: AbortRebuild(main, first, second); break;
    case EV_FORMAT: Format(main, first, second, event.message.message == static_cast<UINT>(EV_BATCH_FORMAT)); break;
    case EV_BATCH_FORMAT: BatchFormat(main); break;
    // Gets the whole event, since here rawCode is the window's result and data the window itself,
    // not an address.
    case EV_BATCH_START: BatchStart(main, event); break;
    case EV_DIAGNOSTICS: Diagnostics(main, first, second); break;
    case EV_MAKE_ONLINE: MakeOnline(main, first, second); break;
    case EV_MAKE_HOTSPARE: MakeHotspare(main, first, second); break;
    case EV_FAIL_DRIVE: FailDrive(main, first, second); break;
    case EV_SPIN_DOWN: Spin(main, first, second, REQ_SPIN_DOWN); break;
    case EV_SPIN_UP: Spin(main, first, second, REQ_SPIN_UP); break;
    case EV_REWIND:
    case EV_EJECT:
    case EV_ERASE: TapeOperation(main, first, second, event.type); break;
    case EV_PROC_DIAGNOSTICS: ProcessorSelfTest(main, first, second); break;
    case EV_PROC_PROPERTY: ShowEnclosureProperties(main.Panel(), first, second); break;
    case EV_SPEAKER_TEST: Speaker(main, first, second, REQ_ENCLOSURE_ALARM_TEST); break;
    case EV_SPEAKER_SILENCE: Speaker(main, first, second, REQ_ENCLOSURE_ALARM_SILENCE); break;
    case EV_CHANNEL_DEACTIVATE: ChannelActivation(main, first, false); break;
    case EV_CHANNEL_ACTIVATE: ChannelActivation(main, first, true); break;
    case EV_TERMINATE_NARROW: Termination(main, first, 2); break;
    case EV_TERMINATE_WIDE: Termination(main, first, 3); break;
    case EV_TERMINATE_DISABLE: Termination(main, first, 0); break;
    case EV_CHANNEL_INFO: ShowChannelInfo(main.Panel(), first); break;
    case EV_DEVICE_PROPERTY: DeviceProperty(main, first, second); break;
    // Unlike EV_DEVICE_PROPERTY, this ignores the event's address and opens on channel 0, target
    // 0.
    case EV_DEVICE_PROPERTIES: ShowPhysicalDriveProperties(main.Panel(), 0, 0); break;
    default: break;
  }
  return event.type;
}
