/*
 * Lets the user pick drives by clicking rows and hands the choice to the main window. ClickRow
 * switches a drive in or out of chosenChannels and chosenTargets, which belong together by index
 * and count only below chosenCount. The OK, cancel and configuration change cases end in Finish,
 * the last two with the choice emptied first. finished_ keeps later clicks and notices from
 * changing a result already given.
 */
#include "windows/preview/batch_operation_window.h"

#include "platform/kit/event_manager.h"
#include "platform/kit/window_manager.h"
#include "shell/adapter_panel/adapter_window.h"
#include "shell/adapter_panel/channel_lists.h"
#include "shell/dialogs/dialog_layer.h"
#include "shell/event_codes.h"
#include "shell/main_window/pending_drives.h"
#include "shell/main_window/pending_work.h"
#include "windows/logical_drives/window_codes.h"
#include "windows/logical_drives/window_helpers.h"

namespace {
constexpr ChannelBandLayout kBand{23, 35, {{325, 0, 0}, {200, 425, 0}, {100, 325, 554}}};
constexpr int kHelpContext = 20;
}  // namespace

BatchOperationWindow::BatchOperationWindow(const char* screenName, AdapterWindow* panel, int batchMode)
    : UIW_WINDOW(screenName), mode(batchMode), panel_(panel) {
  // The main window reads the choice after the window has left the screen, then deletes it.
  woAdvancedFlags |= WOAF_NO_DESTROY;
  AddChannelBand(this, panel_, kBand);
  if (Windows()) Windows()->Center(this);
  StyleHelpPrompts(this);
  if (panel_) {
    panel_->CommitArrays(COMMIT_LABELS);
    FillChannelLists(panel_, 0, this, nullptr, CHANNEL_LIST_DEFINITION);
  }
  UpdateWindowChannelIcons(panel_, this);
  SetText(mode == EV_BATCH_REBUILD ? "Batch Rebuild" : mode == EV_BATCH_FORMAT ? "Batch Format" : "");
  chosenCount = 0;
}

BatchOperationWindow::~BatchOperationWindow() = default;

void BatchOperationWindow::ClickRow(UI_WINDOW_OBJECT* row) {
  int channel = -1, target = -1;
  DeviceItem* item = RowDeviceItem(panel_, row, &channel, &target);
  // Rows without a device, devices that are not disks and drives of a busy logical drive do
  // nothing when clicked.
  if (!item || item->kind != DEV_KIND_DISK || IsLogicalDriveBusy(panel_, item)) return;
  if (FindPendingDrive(channel, target)) {
    ShowRows(panel_, 90);
    return;
  }
  // The search comes before the limit check, so a drive can be taken back even from a full list.
  // Taking out the first of A, B, C leaves C, B: the order of choice is not kept.
  for (int i = 0; i < chosenCount; ++i) {
    if (chosenChannels[static_cast<size_t>(i)] != channel || chosenTargets[static_cast<size_t>(i)] != target) continue;
    // The last chosen drive moves into the freed place.
    --chosenCount;
    chosenChannels[static_cast<size_t>(i)] = chosenChannels[static_cast<size_t>(chosenCount)];
    chosenTargets[static_cast<size_t>(i)] = chosenTargets[static_cast<size_t>(chosenCount)];
    SetRowPicture(row, "batchdrv");
    return;
  }
  if (chosenCount >= kImageDeviceCount) return;
  chosenChannels[static_cast<size_t>(chosenCount)] = channel;
  chosenTargets[static_cast<size_t>(chosenCount)] = target;
  ++chosenCount;
  SetRowPicture(row, "choosed");
}

// finished_ goes in by address because nothing else in the class sets it, and the cases below test
// it.
void BatchOperationWindow::Finish(RAW_CODE result) { FinishOnce(&finished_, this, EV_BATCH_START, result); }

EVENT_TYPE BatchOperationWindow::Event(const UI_EVENT& event) {
  switch (event.type) {
    case EV_ITEM_CLICKED:
      if (!finished_) ClickRow(static_cast<UI_WINDOW_OBJECT*>(event.data));
      return event.type;
    case EV_CONFIG_CHANGED_NOTICE:
      if (finished_) return event.type;
      // The choice was made on the old configuration, so unlike EV_CANCEL the user is told, not
      // asked.
      ShowRows(panel_, 81, 82);
      chosenCount = 0;
      Finish(EV_CANCEL);
      return event.type;
    case EV_CANCEL:
      if (finished_) return event.type;
      if (ShowRows(panel_, 61, -1, EV_CANCEL) != EV_OK) return event.type;
      chosenCount = 0;
      Finish(EV_CANCEL);
      return event.type;
    case EV_OK:
      // An empty choice passes too; the handler then sees a chosenCount of 0.
      Finish(EV_OK);
      return event.type;
    default:
      return CloseHelpOrKitEvent(this, event, kHelpContext);
  }
}

int ShowFormatDriveWindow(AdapterWindow* panel, int mode) {
  if (EventManager* events = UI_WINDOW_OBJECT::Events()) events->SetDeviceMode(DEVTYPE_MOUSE, CURSOR_WAIT);
  auto* window = new BatchOperationWindow("raidscrn.dat~FORMAT_DRIVE", panel, mode);
  if (WindowManager* windows = UI_WINDOW_OBJECT::Windows()) windows->Attach(window);
  return 0;
}
