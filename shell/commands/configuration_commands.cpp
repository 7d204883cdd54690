// The configuration and logical-drive commands of the main window: automatic, custom and easy
// configuration, save, reset, rescan and the configuration text, the array and logical-drive
// windows and the results they post back, initialize and check consistency with their aborts,
// the policy change, and the reconstruction commands.
#include <algorithm>
#include <cstdio>
#include <memory>

#include "engine/config/array_table.h"
#include "engine/config/config_arithmetic.h"
#include "engine/requests/completion_callbacks.h"
#include "engine/requests/dispatcher_state.h"
#include "engine/requests/request_block.h"
#include "engine/requests/request_codes.h"
#include "engine/requests/request_queue.h"
#include "platform/kit/event_manager.h"
#include "platform/kit/window_manager.h"
#include "shell/adapter_panel/adapter_window.h"
#include "shell/adapter_panel/channel_lists.h"
#include "shell/adapter_panel/configuration_request.h"
#include "shell/commands/command_routes.h"
#include "shell/commands/command_steps.h"
#include "shell/commands/configuration_commands_state.h"
#include "shell/dialogs/dialog_layer.h"
#include "shell/dialogs/message_table.h"
#include "shell/event_codes.h"
#include "shell/graphics/drop_targets.h"
#include "shell/graphics/logical_drive_button.h"
#include "shell/graphics/logical_drive_select_window.h"
#include "shell/main_window/main_window.h"
#include "shell/main_window/pending_drives.h"
#include "shell/main_window/pending_work.h"
#include "windows/arrays/array_creation_window.h"
#include "windows/config/array_table_edits.h"
#include "windows/config/configuration_reset.h"
#include "windows/config/configuration_window.h"
#include "windows/config/configuration_write.h"
#include "windows/config/logical_drive_checks.h"
#include "windows/logical_drives/array_logical_drive_window.h"
#include "windows/logical_drives/logical_drive_creation_window.h"
#include "windows/logical_drives/logical_drive_definition_window.h"
#include "windows/migration/migration_windows.h"
#include "windows/preview/configuration_preview_window.h"
#include "windows/progress/operation_flows.h"
#include "windows/properties/adapter_properties.h"
#include "windows/properties/array_properties.h"
#include "windows/properties/logical_drive_properties.h"

namespace {

// Rows of the message table these commands show.
constexpr int ROW_SAVE_CONFIGURATION = 0;
// The row numbers are positions in MessageTable, so they must move together with the table's rows.
constexpr int ROW_MAX_ARRAYS = 3;
constexpr int ROW_MAX_LOGICAL_DRIVES = 4;
constexpr int ROW_SURE_TO_CONFIGURE = 11;
constexpr int ROW_NOTHING_CONFIGURED = 12;
constexpr int ROW_NO_SPACE = 13;
constexpr int ROW_CANNOT_DELETE_SAVED = 26;
constexpr int ROW_NOTHING_TO_SAVE = 28;
constexpr int ROW_NO_LOGICAL_DRIVE = 62;
constexpr int ROW_UNCONFIGURED_SPACE_1 = 66;
constexpr int ROW_UNCONFIGURED_SPACE_2 = 67;
constexpr int ROW_ALREADY_SAVED_INITIALIZE = 70;
constexpr int ROW_NOT_OPTIMAL = 71;
constexpr int ROW_WOULD_INITIALIZE = 79;
constexpr int ROW_DRIVE_TOO_SMALL = 110;
constexpr int ROW_CANNOT_RECONSTRUCT = 111;
constexpr int ROW_FORMATTING = 114;
constexpr int ROW_RAID3_STRIPE_1 = 117;
constexpr int ROW_RAID3_STRIPE_2 = 118;

// A logical drive deleted in the logical-drive creation window.
constexpr EVENT_TYPE EV_LOGICAL_DRIVE_DELETED = 14007;
// The stripe-list index of 64 KB, the one RAID 3 stripe a reconstruction takes.
constexpr int kStripeIndex64K = 7;
constexpr uint8_t kKindAsterisk = 3;
constexpr uint8_t kKindExclamation = 0;

// Returns a reference, so assigning to the call writes the shared flag. It is true while a custom
// configuration runs as a chain: EV_CREATE_ARRAY, the array window, EV_ARRAYS_CREATED,
// EV_CREATE_LD, the logical-drive window, EV_LDS_CREATED, the save question. A path that ends the
// chain early must clear it, or the next ordinary array creation would go on to logical drives by
// itself.
bool& CustomPending() { return ConfigurationCommands().CustomConfigPending; }

// Held to 0..kMaxChannels, so a loop over the channels stays in range even when the dispatcher's
// count does not.
int Channels() { return std::clamp<int>(Dispatcher().ChannelCount, 0, kMaxChannels); }

// The event goes to the tail of the queue, so its handler runs only after the present one has
// returned to the event loop. Without an event manager the event is dropped.
void Post(const UI_EVENT& event) {
  if (EventManager* events = EventManager::Current()) events->Put(event, Q_END);
}

void Attach(UI_WINDOW_OBJECT* window) {
  if (WindowManager* windows = WindowManager::Current()) windows->Attach(window);
}

// A window that posted its result and is deleted by the main window, attached or not.
void Discard(UI_WINDOW_OBJECT* window) {
  if (window == nullptr) return;
  // Removal comes before the delete, so that the window manager is not left with a pointer to a
  // freed window.
  if (WindowManager* windows = WindowManager::Current()) windows->Remove(window);
  delete window;
}

void RefreshViews(AdapterWindow* panel) { RefreshChannelLists(panel, 99, nullptr, ChannelItemCallback, CHANNEL_LIST_MAIN); }

// Two rows of the table as one message, silent, with the given icon kind.
int ShowTwoRows(int first, int second, uint8_t kind, uint8_t centre = 1) {
  // The rows index the table directly, without the range test ShowCommandMessage makes, so both
  // must exist. The cancel code is 0, which leaves OK as the only button.
  return ShowMessage(nullptr, nullptr, kind, EV_OK, 0, centre, nullptr, MessageTable[first].text, MessageTable[second].text);
}

// Only EV_OK counts as yes. Cancel and the -1 of a window that was taken away both mean no.
bool AskInitialize() { return ShowCommandMessage(ROW_WOULD_INITIALIZE, EV_CANCEL) == EV_OK; }

// Tests the range of the zero-based index only. A drive that passes need not be configured, so
// callers that need that compare with a logical-drive count as well.
bool ValidDrive(int d) { return d >= 0 && d < kMaxLogicalDrives; }

// The trial layout of one more logical drive on copies of the display image and `arrays`:
// the size it would get, 0 when none fits.
LogicalDriveParams TrialLogicalDrive(const ConfigImage& display, const ArrayTable& arrays) {
  // Both copies are dropped on return, whatever AddLogicalDrive did to them, so a trial can be
  // made at any time without changing what is shown. Only the parameters come back.
  LogicalDriveParams params;
  params.spanArrays = 0;
  params.sizeMB = 0;
  auto image = std::make_unique<ConfigImage>(display);
  auto table = std::make_unique<ArrayTable>(arrays);
  AddLogicalDrive(params, *image, *table);
  return params;
}

// Walks the targets of the known channels. A position without a device item counts as not
// formatting.
bool FormatRunning(AdapterWindow* panel) {
  return AnyDriveBusy(Channels(), [panel](int channel, int target) {
           DeviceItem* item = panel->Item(channel, target);
           return item != nullptr && item->formatRunning != 0;
         }) != 0;
}

// The request block of a logical-drive operation, for the flows of the progress windows.
RequestBlock* OperationBlock(MainWindow& main, LogicalDriveButton* icon) {
  // The icon travels in `item`, so that the callback can find the drive's button again. Once the
  // queue has accepted the block, the code here leaves it alone. After a refusal no callback runs,
  // and the caller must give it to FreeOperationBlock.
  RequestBlock* block = NewRequestBlock();
  uint8_t* value = NewRequestBuffer(4);
  block->data = value;
  block->owner = &main;
  block->context = main.Queue();
  block->item = icon;
  return block;
}

void FreeOperationBlock(RequestBlock* block) {
  // The value buffer goes first, because its only pointer is inside the block.
  FreeRequestBuffer(static_cast<uint8_t*>(block->data));
  FreeRequestBlock(block);
}

// ---- Automatic, custom and easy configuration ----

void AutoConfig(MainWindow& main, AdapterWindow* panel) {
  if (RefuseWhileWorkPending(main)) return;
  main.HidePromptHelp();
  if (ShowCommandMessage(ROW_SURE_TO_CONFIGURE, EV_CANCEL) != EV_OK) return;
  // The reread must come before the copies below, or the proposal would be built on images older
  // than the adapter's configuration.
  panel->Reread(REREAD_FULL);
  ShowHourGlass();
  // Arrays and drives are laid out on copies, so the early returns below leave the panel's own
  // images as they were.
  auto image = std::make_unique<ConfigImage>(panel->DisplayImage());
  auto arrays = std::make_unique<ArrayTable>(panel->ShownArrays());
  // With all arrays in use no new one is built, but the command goes on: the existing arrays may
  // still have space for a logical drive.
  if (panel->ArrayCount() != kMaxArrays)
    BuildAutomaticArrays(*image, *arrays, panel->ArrayCount(), Channels(), [panel](int channel, int target) {
      DeviceItem* item = panel->Item(channel, target);
      return item != nullptr ? item->kind : DEV_KIND_EMPTY;
    });
  if (panel->LogicalDriveCount() >= kMaxLogicalDrives) {
    ShowCommandMessage(ROW_MAX_LOGICAL_DRIVES);
    return;
  }
  // The trial sees the arrays just built as well. A size of 0 means that not even one drive fits,
  // so there would be nothing to preview.
  if (TrialLogicalDrive(*image, *arrays).sizeMB == 0) {
    ShowCommandMessage(ROW_NO_SPACE);
    return;
  }
  AddDefaultLogicalDrives(*image, *arrays);
  // The copies now belong to the preview window. Nothing is written to the adapter until
  // EV_PREVIEW_ACCEPT arrives and PreviewAccepted runs.
  Attach(new ConfigurationPreviewWindow("raidscrn.dat~AUTO_CREATION", std::move(image), std::move(arrays), panel));
}

void CustomConfig(MainWindow& main) {
  main.HidePromptHelp();
  if (RefuseWhileWorkPending(main)) return;
  // Post only queues the event, so the flag set on the next line is already true when CreateArray
  // runs.
  Post(UI_EVENT(EV_CREATE_ARRAY));
  CustomPending() = true;
}

void EasyConfig(AdapterWindow* panel) {
  if (panel->LogicalDriveCount() >= kMaxLogicalDrives) {
    ShowCommandMessageAs(ROW_MAX_ARRAYS, MessageTable[ROW_MAX_ARRAYS].kind, "cc1.wav");
    return;
  }
  panel->Reread(REREAD_FULL);
  // A size other than 0 means the existing arrays could still take a logical drive. The easy
  // configuration opens only when no such space is left.
  if (TrialLogicalDrive(panel->DisplayImage(), panel->EditArrays()).sizeMB != 0) {
    ShowTwoRows(ROW_UNCONFIGURED_SPACE_1, ROW_UNCONFIGURED_SPACE_2, kKindExclamation);
    return;
  }
  ShowHourGlass();
  Attach(new ArrayLogicalDriveWindow("raidscrn.dat~EAZY_CONFIG", panel));
}

// ---- Results of the preview, array and logical-drive windows ----

void PreviewAccepted(MainWindow& main, AdapterWindow* panel) {
  // Taken before the commit and the write, after which the adapter's image may count the new
  // drives too. With 2 drives on the adapter and 3 new ones it stays 2, so the initialization
  // starts at index 2 and spares the old drives 0 and 1.
  const int written = panel->AdapterImage().logicalDriveCount;
  panel->CommitArrays(COMMIT_ALL);
  // After a failed write the modified mark stays as it was and no initialization is offered, since
  // the adapter has not taken the new drives.
  if (WriteConfiguration(&main) != 0) return;
  main.configurationModified = 0;
  ShowLogicalDriveIcons(panel, 0);
  RefreshViews(panel);
  if (AskInitialize()) main.RepeatForLogicalDrives(written, 1);
}

void ArraysCreated(AdapterWindow* panel, EVENT_TYPE result) {
  if (result == EV_CANCEL) {
    CustomPending() = false;
    return;
  }
  ShowLogicalDriveIcons(panel, 0);
  // Inside the chain the flag stays set, because LogicalDrivesCreated reads it to decide whether
  // to ask about saving. The label commit and the refresh are left to the later steps.
  if (CustomPending()) {
    ShowHourGlass();
    Post(UI_EVENT(EV_CREATE_LD));
    return;
  }
  panel->CommitArrays(COMMIT_LABELS);
  RefreshViews(panel);
}

void TrimArrays(AdapterWindow* panel) {
  const int kept = TrimUnusedArrays(panel->DisplayImage(), panel->EditArrays(), panel->ShownArrays());
  // kNothingTrimmed is a marker and not a count, so it must not reach SetArrayCount.
  if (kept != kNothingTrimmed) panel->SetArrayCount(kept);
}

// The logical drives the display image holds beyond `written` are dropped.
void DropUnwritten(AdapterWindow* panel, int written) {
  for (int d = written; d < kMaxLogicalDrives; ++d)
    if (LogicalDriveButton* icon = panel->Icon(d); icon != nullptr && icon->initializeWord == -1) icon->initializeWord = 0;
  // Both drive counts drop before the trim, which is given the display image. With 2 drives
  // written and 4 shown, an array used only by drives 2 and 3 can count as unused only once the
  // image says 2.
  panel->SetLogicalDriveCount(written);
  panel->DisplayImage().logicalDriveCount = static_cast<uint8_t>(written);
  TrimArrays(panel);
  // Read after TrimArrays, which may just have lowered the panel's array count.
  panel->EditArrays().count = static_cast<uint32_t>(panel->ArrayCount());
}

void LogicalDrivesCreated(MainWindow& main, AdapterWindow* panel, EVENT_TYPE result) {
  TrimArrays(panel);
  if (result == EV_CANCEL) {
    // Cancel goes back to the last known state: the edited arrays are replaced by the shown ones
    // and the display image by the adapter's, so the layouts tried in the window disappear.
    panel->EditArrays() = panel->ShownArrays();
    panel->DisplayImage() = panel->AdapterImage();
    CustomPending() = false;
    panel->CommitArrays(COMMIT_LABELS);
    RefreshViews(panel);
    return;
  }
  ShowLogicalDriveIcons(panel, 0);
  // Set before the deletion branch, because removing a drive is also a change that still has to be
  // saved.
  main.configurationModified = 1;
  if (result == EV_LOGICAL_DRIVE_DELETED) {
    CustomPending() = false;
    panel->CommitArrays(COMMIT_LABELS);
    RefreshViews(panel);
    return;
  }
  const int written = panel->AdapterImage().logicalDriveCount;
  // Every logical drive made and not written yet is one the exit asks about.
  for (int d = written; d < std::min(panel->LogicalDriveCount(), kMaxLogicalDrives); ++d)
    if (LogicalDriveButton* icon = panel->Icon(d); icon != nullptr && icon->initializeWord == 0) icon->initializeWord = -1;
  // Outside the chain nothing is asked. The new drives stay unwritten and marked until the user
  // saves them with a command of its own.
  if (!CustomPending()) {
    panel->CommitArrays(COMMIT_LABELS);
    RefreshViews(panel);
    return;
  }
  // Cleared before the question, because the message runs the event loop and other commands may be
  // handled before it returns.
  CustomPending() = false;
  if (ShowCommandMessage(ROW_SAVE_CONFIGURATION, EV_CANCEL) == EV_OK) {
    panel->CommitArrays(COMMIT_ALL);
    if (WriteConfiguration(&main) != 0) return;
    main.configurationModified = 0;
    RefreshViews(panel);
    if (AskInitialize()) main.RepeatForLogicalDrives(written, 1);
    panel->CommitArrays(COMMIT_LABELS);
    RefreshViews(panel);
    return;
  }
  // The user declined to save, so the drives from index `written` upwards are taken out of the
  // display again.
  DropUnwritten(panel, written);
  panel->CommitArrays(COMMIT_LABELS);
  ShowLogicalDriveIcons(panel, 0);
  RefreshViews(panel);
}

void SaveWizard(MainWindow& main, AdapterWindow* panel, EVENT_TYPE result) {
  if (result == EV_CANCEL) return;
  const int answer = ShowCommandMessage(ROW_SAVE_CONFIGURATION, EV_CANCEL);
  // Marked as modified before the attempt and cleared only when the write succeeds, so a failed
  // write leaves the configuration open for saving later.
  main.configurationModified = 1;
  const int written = panel->AdapterImage().logicalDriveCount;
  bool saved = false;
  if (answer == EV_OK) {
    panel->CommitArrays(COMMIT_ALL);
    // The pending word names the write for the length of the call, so that a command that tests
    // the word meanwhile is refused. The earlier value is put back instead of 0, so that a request
    // already pending is not forgotten.
    const int32_t pendingBefore = main.pendingRequest;
    main.pendingRequest = REQ_WRITE_CONFIG;
    saved = SendConfigurationRequest(panel, REQ_WRITE_CONFIG, StoreWriteConfigStatus) == 0;
    main.pendingRequest = pendingBefore;
    if (saved) main.configurationModified = 0;
  } else {
    DropUnwritten(panel, written);
  }
  ShowLogicalDriveIcons(panel, 0);
  panel->CommitArrays(COMMIT_LABELS);
  RefreshViews(panel);
  // Only drives the adapter has taken can be initialized.
  if (saved && AskInitialize()) main.RepeatForLogicalDrives(written, 1);
}

void LogicalDriveDefined(MainWindow& main, AdapterWindow* panel, const UI_EVENT& event) {
  auto* window = static_cast<LogicalDriveDefinitionWindow*>(event.data);
  if (window == nullptr) return;
  const int d = window->logicalDrive;
  // A cancelled or unusable result skips the request but still reaches Discard below, since the
  // window that posted the event is deleted here.
  if (event.rawCode != EV_CANCEL && ValidDrive(d) && main.Queue() != nullptr) {
    LogicalDriveButton* icon = panel->Icon(d);
    // Clamped because it sizes the buffer and bounds the loop over the window's pick arrays.
    const int picked = std::clamp<int>(window->picked, 0, kPickSlots);
    if (icon != nullptr) icon->reconstructionWord = 1;
    RequestBlock* block = NewRequestBlock();
    // Byte 0 holds the stripe index, byte 1 the number of drives, and the device indexes follow
    // from byte 2. Two picks give a buffer of 5 bytes, with the devices in bytes 2 and 3.
    uint8_t* drives = NewRequestBuffer(static_cast<size_t>(picked) + 3);
    drives[0] = static_cast<uint8_t>(window->stripeIndex);
    drives[1] = static_cast<uint8_t>(picked);
    for (int i = 0; i < picked; ++i) {
      const int index = DeviceIndex(window->pickedChannel[static_cast<size_t>(i)], window->pickedTarget[static_cast<size_t>(i)]);
      drives[2 + i] = static_cast<uint8_t>(index);
      // Each drive is noted as pending before the request is queued, so it already counts as taken
      // when the reconstruction starts.
      AddPendingDrive(d, index);
    }
    block->data = drives;
    block->owner = &main;
    block->context = main.Queue();
    block->item = icon;
    if (main.Queue()->Enqueue(REQ_RECONSTRUCT, d, OnReconstructionStarted, block, 3, window->raidLevel) < 0) {
      // A refused request has no callback, so everything done for it is undone here: the pending
      // drives, the icon's word, the buffer and the block.
      RemovePendingDrives(d);
      if (icon != nullptr) icon->reconstructionWord = 0;
      FreeRequestBuffer(drives);
      FreeRequestBlock(block);
    }
  }
  Discard(window);
}

void SelectionDone(MainWindow& main, const UI_EVENT& event) {
  auto* window = static_cast<LogicalDriveSelectWindow*>(event.data);
  if (window == nullptr) return;
  // `operation` is the code OpenSelectionWindow was given, sent once for each chosen drive. The
  // events are handled directly and not posted, because the loop still reads the window, which is
  // discarded only afterwards. The modifier 1 reaches Initialize as its flag and skips the
  // question about saved drives.
  if (event.rawCode != EV_CANCEL)
    for (int d = 0; d < kMaxLogicalDrives; ++d)
      if (window->chosen[static_cast<size_t>(d)] != 0) main.Event(UI_EVENT(window->operation, d, 1));
  Discard(window);
}

// ---- Saving, resetting, rescanning and showing ----

void ResetConfig(MainWindow& main) {
  if (RefuseWhileWorkPending(main)) return;
  ShowHourGlass();
  // Both windows must be answered with OK. A cancel, or a window that cannot be loaded, ends the
  // command before anything is cleared.
  if (RunConfirmationWindow("RAIDSCRN.DAT~RESET_CONFIRM_WINDOW") != EV_OK) return;
  ShowHourGlass();
  if (RunConfirmationWindow("RAIDSCRN.DAT~RESET_CONFIRM2_WINDOW") != EV_OK) return;
  ResetConfiguration(&main);
}

void SaveConfig(MainWindow& main, AdapterWindow* panel) {
  // A write, clear or configuration request still waiting: nothing is saved under it.
  if (main.pendingRequest != 0) {
    ShowCommandMessage(MSG_WORK_PENDING);
    return;
  }
  if (main.configurationModified == 0) {
    ShowCommandMessage(ROW_NOTHING_TO_SAVE);
    return;
  }
  if (!panel->HasArrays()) return;
  if (ShowCommandMessage(ROW_SAVE_CONFIGURATION, EV_CANCEL) != EV_OK) return;
  panel->CommitArrays(COMMIT_ALL);
  if (WriteConfiguration(&main) != 0) return;
  main.configurationModified = 0;
  RefreshViews(panel);
}

// ---- Arrays and logical drives ----

void CreateArray(AdapterWindow* panel) {
  ShowHourGlass();
  // A custom configuration that finds no free array ends here, so the chain flag is cleared: no
  // window follows that could post a result.
  if (panel->ArrayCount() >= kMaxArrays) {
    ShowCommandMessage(ROW_MAX_ARRAYS);
    CustomPending() = false;
    return;
  }
  panel->Reread(REREAD_FULL);
  ShowHourGlass();
  Attach(new ArrayCreationWindow("raidscrn.dat~CREATE_ARRAY", panel));
}

void CreateLogicalDrive(MainWindow& main, AdapterWindow* panel) {
  // The chain of a custom configuration ends here when no window follows.
  if (panel->ArrayCount() == 0) {
    CustomPending() = false;
    ShowCommandMessage(ROW_NOTHING_CONFIGURED);
    return;
  }
  if (panel->LogicalDriveCount() >= kMaxLogicalDrives) {
    CustomPending() = false;
    ShowCommandMessage(ROW_MAX_LOGICAL_DRIVES);
    return;
  }
  if (HasPendingWork(&main) == 1) {
    CustomPending() = false;
    ShowCommandMessage(MSG_WORK_PENDING);
    return;
  }
  // More than a test: when the trial fits, its parameters go to the creation window as the
  // starting proposal.
  LogicalDriveParams params = TrialLogicalDrive(panel->DisplayImage(), panel->EditArrays());
  if (params.sizeMB == 0) {
    CustomPending() = false;
    ShowCommandMessage(ROW_NO_SPACE);
    panel->CommitArrays(COMMIT_DEVICES);
    RefreshViews(panel);
    return;
  }
  ShowHourGlass();
  Attach(new LogicalDriveCreationWindow("raidscrn.dat~LOGICAL_CREATION", panel, params, LD_WINDOW_CREATION));
}

void DeleteLogicalDrive(MainWindow& main, AdapterWindow* panel) {
  if (HasPendingWork(&main) == 1) {
    ShowCommandMessage(MSG_WORK_PENDING);
    return;
  }
  if (panel->LogicalDriveCount() == 0) {
    ShowCommandMessage(ROW_NOTHING_CONFIGURED);
    return;
  }
  // Deletion is offered only while the configuration differs from the saved one; otherwise the
  // user is told that saved drives cannot be deleted.
  if (ConfigurationChanged(&main) == 1) {
    ShowHourGlass();
    ShowLogicalDriveDeletion(panel, panel->LogicalDriveCount());
    return;
  }
  ShowCommandMessage(ROW_CANNOT_DELETE_SAVED);
}

void OpenSelectionWindow(AdapterWindow* panel, const char* title, int operation) {
  // Counts the drives in the adapter's image and not the panel's, so drives that were made but
  // never written do not open the window.
  if (panel->AdapterImage().logicalDriveCount == 0) {
    ShowCommandMessage(ROW_NO_LOGICAL_DRIVE);
    return;
  }
  ShowHourGlass();
  Attach(new LogicalDriveSelectWindow("RAIDSCRN.DAT~LOGICAL_DRV_OPERATION", title, operation, panel));
}

// ---- Initialize and check consistency ----

// True when the initialize was queued.
bool Initialize(MainWindow& main, AdapterWindow* panel, int d, int flag) {
  LogicalDriveButton* icon = ValidDrive(d) ? panel->Icon(d) : nullptr;
  if (icon == nullptr || main.Queue() == nullptr) return false;
  // Only a drive the adapter already holds brings up the question, and flag 1 skips it. With 2
  // saved drives, index 1 with flag 0 asks, while index 2 does not.
  if (d < panel->AdapterImage().logicalDriveCount && flag != 1 &&
      ShowCommandMessage(ROW_ALREADY_SAVED_INITIALIZE, EV_CANCEL) != EV_OK)
    return false;
  // Kept because the word may be 0 or the -1 of a drive not yet written. A refused request must
  // restore that very value, or DropUnwritten would no longer recognise the drive.
  const int32_t before = icon->initializeWord;
  // An abort left from an earlier run is cleared, or the new initialization would start with its
  // abort already requested.
  icon->abortRequested = 0;
  icon->initializeWord = 1;
  RequestBlock* block = OperationBlock(main, icon);
  if (main.Queue()->Enqueue(REQ_INITIALIZE, d, OnInitializeStarted, block) < 0) {
    icon->initializeWord = before;
    FreeOperationBlock(block);
    return false;
  }
  // True says only that the request is in the queue; OnInitializeStarted receives the outcome
  // later. The caller uses false to end the mark of a dropped drive.
  return true;
}

// True when the check was queued.
bool CheckConsistency(MainWindow& main, AdapterWindow* panel, int d) {
  if (!ValidDrive(d) || main.Queue() == nullptr) return false;
  const LogicalDriveEntry& entry = panel->DisplayImage().logicalDrives[static_cast<size_t>(d)];
  // RAID 0 keeps no redundant data that could be compared, and a drive that is not optimal lacks
  // part of it, so both are turned away with the same message.
  if (entry.raidLevel == kRaid0 || entry.state != LD_OPTIMAL) {
    char line[32];
    // The index is zero-based, so drive 0 is shown as "LOGICAL DRIVE 1".
    std::snprintf(line, sizeof line, "LOGICAL DRIVE %d", d + 1);
    ShowMessage(nullptr, nullptr, kKindAsterisk, EV_OK, 0, 1, nullptr, line, MessageTable[ROW_NOT_OPTIMAL].text);
    return false;
  }
  LogicalDriveButton* icon = panel->Icon(d);
  if (icon == nullptr) return false;
  icon->abortRequested = 0;
  icon->checkWord = 1;
  RequestBlock* block = OperationBlock(main, icon);
  if (main.Queue()->Enqueue(REQ_CHECK_CONSISTENCY, d, OnCheckConsistencyStarted, block) < 0) {
    icon->checkWord = 0;
    FreeOperationBlock(block);
    return false;
  }
  return true;
}

void AskAbort(AdapterWindow* panel, int d, const char* action) {
  LogicalDriveButton* icon = ValidDrive(d) ? panel->Icon(d) : nullptr;
  if (icon == nullptr) return;
  char title[32];
  std::snprintf(title, sizeof title, "Logical Drive %d", d);
  // No request is sent from here. The wish is only recorded on the icon, and the next Initialize
  // or CheckConsistency clears it again.
  if (ConfirmAction(nullptr, action, title) == EV_OK) icon->abortRequested = 1;
}

// ---- The policy change ----

// The item of a list the user left current; a list that lost its current mark to the focus
// moving on answers with its selected item.
int ChosenItem(UI_WINDOW_OBJECT* window, const char* list) {
  // A negative result means the list has neither a current nor a selected item. ChangePolicy's
  // range tests then leave that policy unchanged.
  const int current = GetListSelection(window, list, 1);
  return current >= 0 ? current : GetListSelection(window, list, 2);
}

void ChangePolicy(MainWindow& main, AdapterWindow* panel, int d) {
  WindowManager* windows = WindowManager::Current();
  if (windows == nullptr || !ValidDrive(d) || d >= panel->LogicalDriveCount() || main.Queue() == nullptr) return;
  LogicalDriveEntry& entry = panel->DisplayImage().logicalDrives[static_cast<size_t>(d)];
  auto* window = new UIW_WINDOW("RAIDSCRN.DAT~POLICY_SCREEN");
  // The lists are read after the modal loop has ended, so the kit must not destroy the window when
  // it closes. Each path below deletes it instead.
  window->woAdvancedFlags |= WOAF_NO_DESTROY;
  StyleHelpPrompts(window);
  windows->Center(window);
  // The write list runs opposite to the stored value: row 0 is write policy 1 and row 1 is policy
  // 0. The other two lists use the stored value as the row.
  SelectListItem(window, "WRITE_POLICY_LIST", entry.writePolicy ? 0 : 1, 3);
  SelectListItem(window, "READ_POLICY_LIST", entry.readPolicy, 3);
  SelectListItem(window, "CACHE_POLICY_LIST", entry.cachePolicy, 3);
  windows->Attach(window);
  static constexpr EVENT_TYPE kCodes[] = {EV_OK, EV_CANCEL};
  EVENT_TYPE answer;
  do {
    answer = RunModal(window, kCodes, 2);
  } while (answer == KE_HELP);
  if (answer != EV_OK) {
    // With -1 the window has already been taken away, so it is only deleted and not removed a
    // second time.
    if (answer != -1) windows->Remove(window);
    delete window;
    return;
  }
  const int write = ChosenItem(window, "WRITE_POLICY_LIST");
  const int read = ChosenItem(window, "READ_POLICY_LIST");
  const int cache = ChosenItem(window, "CACHE_POLICY_LIST");
  // One bit for each policy that really changed: 1 write, 2 read, 4 cache. Changing write and
  // cache gives 1 + 4 = 5. With no change the mask stays 0, and the request is still sent.
  int32_t mask = 0;
  if (write == 0 || write == 1) {
    const uint8_t writeBack = write == 0 ? 1 : 0;
    if (writeBack != entry.writePolicy) {
      entry.writePolicy = writeBack;
      mask |= 1;
    }
  }
  if (read >= 0 && read <= kAdaptiveReadAhead && read != entry.readPolicy) {
    entry.readPolicy = static_cast<uint8_t>(read);
    mask |= 2;
  }
  if (cache >= 0 && cache <= kCachedIo && cache != entry.cachePolicy) {
    entry.cachePolicy = static_cast<uint8_t>(cache);
    mask |= 4;
  }
  // `entry` lies in the display image, while the request below is given the adapter's image, so
  // the commit has to carry the new values across first.
  panel->CommitArrays(COMMIT_ALL);
  RequestBlock* block = NewRequestBlock();
  block->data = &panel->AdapterImage();
  block->owner = WindowManager::Current();
  // Must be set before the request is queued: the wait ends as soon as the status is anything
  // other than REQUEST_PENDING.
  block->status = REQUEST_PENDING;
  const int slot = main.Queue()->Enqueue(REQ_CHANGE_POLICY, d, StoreRequestStatus, block, mask, 0);
  // A refused request has no slot to wait on and counts as failed at once. The status is copied
  // out because the block is freed on the next line.
  const int32_t status = slot < 0 ? static_cast<int32_t>(CMD_FAILED) : TurnUntilAnswered(RequestWait::B, main.Queue(), slot, block);
  FreeRequestBlock(block);
  windows->Remove(window);
  delete window;
  if (status != 0) {
    ShowTwoRows(MSG_ERROR_IN_SYSTEM, MSG_FAILED_TO_CONFIGURE, kKindExclamation);
    // The images must not keep policies the adapter does not hold.
    panel->Reread(REREAD_FULL);
  }
}

// ---- Reconstruction and drive replacement ----

bool RefuseReconstruction(AdapterWindow* panel, int d) {
  // Returns true once the reason has been shown, so callers simply stop. A running format on any
  // drive blocks the reconstruction, not just one on the drives of `d`.
  if (FormatRunning(panel)) {
    ShowCommandMessageAs(ROW_FORMATTING, kKindAsterisk, nullptr);
    return true;
  }
  if (LogicalDriveHasOwnDrives(panel->DisplayImage(), d) == 0) {
    ShowCommandMessageAs(ROW_CANNOT_RECONSTRUCT, kKindAsterisk, nullptr);
    return true;
  }
  return false;
}

void AddDrive(AdapterWindow* panel, int d) {
  // The range test comes first, because `d` is used as an index into the image's logical drives
  // further down.
  if (!ValidDrive(d) || RefuseReconstruction(panel, d)) return;
  ShowHourGlass();
  const LogicalDriveEntry& entry = panel->DisplayImage().logicalDrives[static_cast<size_t>(d)];
  // The top bit is masked off and the rest counts from 1. A code of 0x88 gives 8 and then index 7,
  // which is 64 KB. Only RAID 3 is held to that index; other levels go on with any stripe.
  const int code = entry.stripeCode & 0x7F;
  const int index = code == 1 ? 0 : code - 1;
  if (entry.raidLevel == kRaid3 && index != kStripeIndex64K) {
    ShowTwoRows(ROW_RAID3_STRIPE_1, ROW_RAID3_STRIPE_2, kKindExclamation, 0);
    return;
  }
  Attach(new LogicalDriveDefinitionWindow("raidscrn.dat~PHYSICAL_INCLUSION", panel, d));
}

void DriveDropped(MainWindow& main, AdapterWindow* panel, const UI_EVENT& event) {
  // The dropped drive is packed into one code, channel in bits 4 to 7 and target in bits 0 to 3,
  // so 0x25 is channel 2, target 5. The logical drive it fell on comes in the modifiers.
  const int channel = (event.rawCode >> 4) & 0x0F;
  const int target = event.rawCode & 0x0F;
  const int d = event.modifiers;
  main.HidePromptHelp();
  if (FormatRunning(panel)) {
    ShowCommandMessageAs(ROW_FORMATTING, kKindAsterisk, nullptr);
    return;
  }
  if (DriveFitsLogicalDrive(panel->DisplayImage(), d, channel, target) == 0) {
    ShowCommandMessageAs(ROW_DRIVE_TOO_SMALL, kKindAsterisk, nullptr);
    return;
  }
  ShowHourGlass();
  ShowRaidTypeInputWindow(panel, channel, target, d, RAIDTYPE_ADD_DRIVE);
}

}  // namespace

EVENT_TYPE RunConfigurationCommand(MainWindow& main, const UI_EVENT& event) {
  AdapterWindow* panel = main.Panel();
  // Each command needs the panel, so without one nothing happens. The return value is the event's
  // type in all cases, which tells the caller the code was taken, not that the command succeeded.
  if (panel == nullptr) return event.type;
  // What this holds depends on the code: a logical drive for most EV_LD commands, an array for
  // EV_ARRAY_PROPERTIES and a channel for EV_REMOVE_DRIVE.
  const int first = static_cast<int>(event.rawCode);
  switch (event.type) {
    case EV_AUTO_CONFIG: AutoConfig(main, panel); break;
    case EV_CUSTOM_CONFIG: CustomConfig(main); break;
    case EV_EASY_CONFIG: EasyConfig(panel); break;
    case EV_PREVIEW_ACCEPT: PreviewAccepted(main, panel); break;
    case EV_ARRAYS_CREATED: ArraysCreated(panel, event.rawCode); break;
    case EV_LDS_CREATED: LogicalDrivesCreated(main, panel, event.rawCode); break;
    case EV_LD_DEFINED: LogicalDriveDefined(main, panel, event); break;
    case EV_LD_SELECTION_DONE: SelectionDone(main, event); break;
    case EV_SAVE_WIZARD: SaveWizard(main, panel, event.rawCode); break;

    case EV_DISPLAY_CONFIG:
    case EV_PRINT_CONFIG:
      main.HidePromptHelp();
      if (panel->LogicalDriveCount() == 0)
        ShowCommandMessage(ROW_NOTHING_CONFIGURED);
      else if (event.type == EV_DISPLAY_CONFIG)
        ShowConfigurationWindow(nullptr, nullptr, nullptr);
      else
        PrintConfiguration();
      break;
    case EV_RESET_CONFIG: ResetConfig(main); break;
    case EV_SAVE_CONFIG: SaveConfig(main, panel); break;
    case EV_RESCAN:
      // A reread replaces the images that waiting work may still rely on, so the rescan is refused
      // until that work is done.
      if (RefuseWhileWorkPending(main)) break;
      ShowHourGlass();
      panel->Reread(REREAD_FULL);
      break;
    case EV_ADAPTER_PROPERTIES: ShowAdapterProperties(panel); break;

    case EV_CREATE_ARRAY: CreateArray(panel); break;
    case EV_DELETE_ARRAY:
      if (HasPendingWork(&main) == 1) {
        ShowCommandMessage(MSG_WORK_PENDING);
      } else if (ShowDeleteArrayWindow(panel) != 0) {
        ShowLogicalDriveIcons(panel, 0);
        RefreshViews(panel);
      }
      break;
    case EV_ARRAY_PROPERTIES:
      if (panel->EditArrays().count == 0)
        ShowCommandMessage(ROW_NOTHING_CONFIGURED);
      else
        ShowArrayProperties(panel, first);
      break;
    case EV_ARRAY_MENU_PROPERTY:
      // The menu item names no array, so it opens on the first one, and with no arrays it stays
      // silent where EV_ARRAY_PROPERTIES shows a message.
      if (panel->EditArrays().count != 0) ShowArrayProperties(panel, 0);
      break;
    case EV_CREATE_LD: CreateLogicalDrive(main, panel); break;
    case EV_DELETE_LD: DeleteLogicalDrive(main, panel); break;
    // The last argument is the code that SelectionDone later sends for each chosen drive, so it
    // must be one this switch handles.
    case EV_INITIALIZE_WINDOW: OpenSelectionWindow(panel, "Initialize", EV_LD_INITIALIZE); break;
    case EV_CHECK_WINDOW: OpenSelectionWindow(panel, "Check Consistency", EV_LD_CHECK_CONSISTENCY); break;
    case EV_LD_PROPERTIES:
      if (panel->LogicalDriveCount() != 0) ShowLogicalDriveProperties(panel, first);
      break;
    case EV_LD_PROPERTIES_ITEM:
      if (panel->LogicalDriveCount() != 0) ShowLogicalDriveProperties(panel, 0);
      break;

    // A drop on INIT or PARITY that starts nothing ends its mark (a menu command has none).
    case EV_LD_INITIALIZE:
      if (!Initialize(main, panel, first, event.modifiers)) EndForwardedOperation(&main, event);
      break;
    case EV_LD_CHECK_CONSISTENCY:
      if (!CheckConsistency(main, panel, first)) EndForwardedOperation(&main, event);
      break;
    case EV_LD_ABORT_INITIALIZE: AskAbort(panel, first, "Abort Initialization"); break;
    case EV_LD_ABORT_CHECK: AskAbort(panel, first, "Abort Check Consistency"); break;
    case EV_LD_CHANGE_POLICY: ChangePolicy(main, panel, first); break;

    case EV_LD_CHANGE_CONFIG:
      // The index is checked before RefuseReconstruction, which passes it on to look up the drive
      // in the display image.
      if (!ValidDrive(first) || RefuseReconstruction(panel, first)) break;
      ShowHourGlass();
      ShowAdvancedLogicalDriveWindow(panel, first);
      break;
    case EV_LD_ADD_DRIVE: AddDrive(panel, first); break;
    // Here channel and target arrive separately, in the raw code and the modifiers, unlike the
    // packed form DriveDropped takes apart. No logical drive is named, so -1 is passed for it.
    case EV_REMOVE_DRIVE:
      main.HidePromptHelp();
      if (FormatRunning(panel))
        ShowCommandMessageAs(ROW_FORMATTING, kKindAsterisk, nullptr);
      else
        ShowRaidTypeInputWindow(panel, first, event.modifiers, -1, RAIDTYPE_REMOVE_DRIVE);
      break;
    case EV_DRIVE_DROPPED_ON_LD: DriveDropped(main, panel, event); break;
    default: break;
  }
  return event.type;
}
