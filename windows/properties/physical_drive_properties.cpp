/*
 * Shows one physical device at a time and reads it again on every pass of the modal loop, so
 * stepping, help and selection all refresh the window. A pass updates the display image's entry
 * where that is allowed, asks for the device information, records the result in the panel's target
 * table and then fills the fields. One request block and one answer buffer serve all passes and
 * are released after the loop.
 */
#include "windows/properties/physical_drive_properties.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "engine/requests/dispatcher_state.h"
#include "engine/requests/request_codes.h"
#include "platform/kit/event_manager.h"
#include "platform/kit/window_manager.h"
#include "platform/win32/winhelp.h"
#include "shell/adapter_panel/adapter_panel_state.h"
#include "shell/adapter_panel/adapter_window.h"
#include "shell/dialogs/dialog_layer.h"
#include "shell/event_codes.h"
#include "windows/properties/property_texts.h"
#include "windows/properties/property_window_frame.h"

namespace {

constexpr ULONG_PTR kPhysicalDriveHelpContext = 31;
constexpr int kAdapterTarget = 7;

// Holds the channel count to between 1 and kMaxChannels, so a count of 0 still leaves channel 0 to
// show.
int Channels() {
  const int count = Dispatcher().ChannelCount;
  return count < 1 ? 1 : (count > kMaxChannels ? kMaxChannels : count);
}

// A caption the screen lacks is skipped; otherwise it is redrawn at once, because only its style
// changes and not its text.
void SetCaptionStyle(UI_WINDOW_OBJECT* window, const char* name, int style) {
  if (UI_WINDOW_OBJECT* caption = window->Find(name)) {
    SetPromptStyle(caption, style);
    caption->Redisplay();
  }
}

// One pass of the window: the device read again and everything shown from what came back.
void Fill(UIW_WINDOW* window, AdapterWindow* panel, RequestBlock* block, uint8_t* answer, int channel, int target) {
  if (EventManager* events = EventManager::Current()) events->SetDeviceMode(DEVTYPE_MOUSE, CURSOR_WAIT);
  const int index = DeviceIndex(channel, target);
  DeviceEntry& entry = panel->DisplayImage().devices[static_cast<size_t>(index)];
  // Tape devices are not read again here, and neither is anything in view-only mode; the window
  // then shows kind, size and state as the display image already has them.
  if (entry.kind != DEV_KIND_TAPE && !Dispatcher().ViewOnlyMode) {
    uint8_t kindBuffer[4] = {};
    uint8_t sizeBuffer[4] = {};
    // The block is shared by all passes, so the status left by an earlier request has to be reset
    // before it is used again.
    block->status = REQUEST_PENDING;
    panel->ReadDevice(block, kindBuffer, sizeBuffer, channel, target);
  }
  // Zeroed first: a device whose inquiry does not run shows nothing of the one before it.
  std::memset(answer, 0, DEVICE_INFO_SIZE);
  block->item = &entry;
  RunPropertyRequest(panel, block, REQ_DEVICE_INFO, index, answer, false);
  DeviceInfo info;
  DecodeDeviceInfo(answer, DEVICE_INFO_SIZE, &info);

  // The size is taken after the device read, through a reference into the display image. Sectors
  // become MB by the shift: 2097152 sectors give 1024.
  const long sizeMb = static_cast<long>(entry.size >> 11);
  // The slot is replaced on each pass, so the table keeps the latest kind, size and inquiry of
  // every device shown.
  AdapterPanel().TargetInfoTable[static_cast<size_t>(index)] =
      std::make_unique<TargetInfo>(index, entry.kind, sizeMb, &info);
  if (EventManager* events = EventManager::Current()) events->SetDeviceMode(DEVTYPE_MOUSE, CURSOR_ARROW);

  if (entry.kind == DEV_KIND_DISK) {
    SetCaptionStyle(window, "DSIZE_PMT", 4);
    SetCaptionStyle(window, "DSTATE_PMT", 4);
    char size[32];
    std::snprintf(size, sizeof size, "%ld ", sizeMb);
    ShowValue(window, "DRIVE_SIZE", size);
    ShowValue(window, "DRIVE_STATE", DeviceStateText(entry.state));
  } else {
    // Size and state apply to disks only. For other kinds the captions change style and the values
    // are emptied, or those of a disk shown before would remain.
    SetCaptionStyle(window, "DSIZE_PMT", 5);
    SetCaptionStyle(window, "DSTATE_PMT", 5);
    ShowValue(window, "DRIVE_SIZE", "");
    ShowValue(window, "DRIVE_STATE", "");
  }
  char address[32];
  std::snprintf(address, sizeof address, "Ch %d : Id %d", channel + 1, target);
  ShowValue(window, "ADDRESS", address);
  ShowPicture(window, "DRIVE_TYPE", DriveKindPicture(entry.kind));
  ShowInquiryFields(window, info);
}

}  // namespace

void ShowPhysicalDriveProperties(AdapterWindow* panel, int channel, int target) {
  // Target 7 is refused on every channel, before any window or request block exists that would
  // need releasing.
  if (panel == nullptr || target == kAdapterTarget) return;
  if (channel < 0 || channel >= Channels() || target < 0 || target >= kTargetsPerChannel) return;
  UIW_WINDOW* window = BuildPropertyWindow("RAIDSCRN.DAT~PHYSICAL_PROPERTY");
  SetCaptionStyle(window, "PRM_PRED_FAIL", 4);
  // The buffer frees itself, but the request block does not: it is freed after the loop, which can
  // be left only through the break.
  auto answer = std::make_unique<uint8_t[]>(DEVICE_INFO_SIZE);
  RequestBlock* block = NewRequestBlock();
  if (WindowManager* windows = WindowManager::Current()) windows->Attach(window);

  static constexpr EVENT_TYPE kCodes[] = {EV_OK, EV_PREVIOUS, EV_NEXT, EV_PROPERTY_SELECT, KE_HELP};
  for (;;) {
    Fill(window, panel, block, answer.get(), channel, target);
    // Help and EV_PROPERTY_SELECT leave channel and target as they are, so the next pass reads the
    // same device again.
    const EVENT_TYPE code = RunModal(window, kCodes, 5);
    if (code == EV_OK || code == -1) break;
    if (code == EV_PREVIOUS) PreviousTarget(&channel, &target);
    else if (code == EV_NEXT) NextTarget(&channel, &target, Channels());
    else if (code == KE_HELP) {
      UIW_WINDOW* main = panel->Host() ? panel->Host()->Window() : nullptr;
      WinHelpA(main ? main->hwnd : window->hwnd, "RAID.HLP", HELP_CONTEXT, kPhysicalDriveHelpContext);
    }
  }
  FreeRequestBlock(block);
  EndPropertyWindow(window);
}

// Fills only the fields that come from the decoded inquiry, so any window with prompts of these
// names can use it without a panel or a device entry.
void ShowInquiryFields(UI_WINDOW_OBJECT* window, const DeviceInfo& info) {
  if (window == nullptr) return;
  ShowValue(window, "VENDOR_ID", info.vendor);
  ShowValue(window, "PRODUCT_ID", info.product);
  ShowValue(window, "REVISION_NO", info.revision);
  ShowValue(window, "SCSI_LEVEL", std::to_string(info.scsiLevel));
  ShowValue(window, "MEDIA_ERROR", std::to_string(info.mediaErrors));
  ShowValue(window, "OTHER_ERROR", std::to_string(info.otherErrors));
  ShowValue(window, "PREDICT_FAIL", PredictiveFailureText(info.predictiveFailure));
}
