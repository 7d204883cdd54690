/*
 * Runs the adapter list of the main window and keeps the chosen adapter's configuration in two
 * images: adapterImage_, as read, and displayImage_, which the device items and drive icons point
 * into. Scan, Reread and ChangeAdapter read the configuration, then rebuild the items, the array
 * tables and the channel lists from the display image. Array edits gather in editArrays_ and
 * become the shown table in CommitArrays. Requests are waited for in the middle of this work, so
 * Guard counts the nested operations in busy_, and a Reread that arrives meanwhile is put off
 * until the count is back at 0.
 */
#include "shell/adapter_panel/adapter_window.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/logs/log_file.h"
#include "engine/requests/completion_callbacks.h"
#include "engine/requests/dispatcher_state.h"
#include "engine/requests/event_loop/run_request_sync.h"
#include "engine/requests/request_codes.h"
#include "engine/requests/request_queue.h"
#include "platform/kit/event_manager.h"
#include "platform/kit/window_manager.h"
#include "platform/win32/gdi.h"
#include "shell/adapter_panel/adapter_panel_state.h"
#include "shell/adapter_panel/array_bookkeeping.h"
#include "shell/adapter_panel/channel_lists.h"
#include "shell/adapter_panel/configuration_request.h"
#include "shell/adapter_panel/device_tables.h"
#include "shell/dialogs/message_table.h"
#include "shell/event_codes.h"
#include "shell/graphics/logical_drive_button.h"

namespace {

constexpr int kAdapterTarget = 7;  // the adapter's own SCSI id on every channel
constexpr const char* kHintText = "RAID Adapter";
constexpr int kHintRead = 50;
constexpr int kHintTopOffset = 44;
constexpr int kHintWidthPadding = 50;
constexpr int kHintHeight = 20;

// The clamp keeps loops over the channels inside the arrays sized by kMaxChannels, whatever the
// dispatcher's count holds.
int Channels() { return std::clamp<int>(Dispatcher().ChannelCount, 0, kMaxChannels); }

void SetCursor(DEVICE_STATE state) {
  if (EventManager* events = EventManager::Current()) events->SetDeviceMode(DEVTYPE_MOUSE, state);
}

// A request block of the panel's own, with its answer buffer, freed when it goes.
struct OwnedBlock {
  explicit OwnedBlock(size_t size = 0) : block(NewRequestBlock()), buffer(size ? NewRequestBuffer(size) : nullptr) {
    block->data = buffer;
  }
  // Frees the buffer made here, not what block->data points to by then; Scan and ReadDevice aim
  // data at memory of their own, which must outlive the request but is not released here.
  ~OwnedBlock() {
    FreeRequestBuffer(buffer);
    FreeRequestBlock(block);
  }
  // A copy would free the same block and buffer twice.
  OwnedBlock(const OwnedBlock&) = delete;
  OwnedBlock& operator=(const OwnedBlock&) = delete;
  RequestBlock* block;
  uint8_t* buffer;
};

// Width in pixels of the text in the window's device context. Without a context it is estimated at
// 8 pixels a character, so the 12 characters of "RAID Adapter" give 96.
int TextWidth(HWND window, const char* text) {
  HDC dc = GetDC(window);
  if (dc == nullptr) return static_cast<int>(std::strlen(text)) * 8;
  SIZE size{};
  GetTextExtentPoint32A(dc, text, static_cast<int>(std::strlen(text)), &size);
  ReleaseDC(window, dc);
  return size.cx;
}

}  // namespace

// Marks the panel busy for a scan, re-read or commit; the outermost one to end runs the
// re-read asked for meanwhile.
class AdapterWindow::Guard {
public:
  explicit Guard(AdapterWindow* panel) : panel_(panel) { ++panel_->busy_; }
  // Only the guard that brings busy_ to 0 runs the deferred re-read. Reread makes a guard of its
  // own, which also ends at 0; draining_ makes that one return at once, so this loop, and not a
  // deeper call, picks up whatever was asked for during the re-read.
  ~Guard() {
    if (--panel_->busy_ != 0 || panel_->draining_) return;
    panel_->draining_ = true;
    while (panel_->busy_ == 0 && panel_->deferredReread_ >= 0) {
      int mode = panel_->deferredReread_;
      // Cleared before the call, so a request that arrives during this re-read is kept for the
      // next turn of the loop.
      panel_->deferredReread_ = -1;
      panel_->Reread(mode);
    }
    panel_->draining_ = false;
  }
  Guard(const Guard&) = delete;
  Guard& operator=(const Guard&) = delete;

private:
  AdapterWindow* panel_;
};

AdapterWindow::AdapterWindow(AdapterPanelHost* host) : UIW_COMBO_BOX(41, 0, 27, 4), host_(host) {
  stringID = "ADAPTER_LIST";
  Add(new UIW_BUTTON(0, 0, 25, "", 0, 0, nullptr, 0, "dummyWhite"));
  Add(new UIW_SCROLL_BAR(0, 0, 1, 4));
  UIW_WINDOW* main = host_ != nullptr ? host_->Window() : nullptr;
  // The icons are placed in the host's main window and not in the combo box, but the panel keeps
  // the pointers and deletes them itself. Without a main window they exist with no parent.
  for (int i = 0; i < kMaxLogicalDrives; ++i) {
    auto* icon = new LogicalDriveButton(i, LOGICAL_DRIVE_ICON_LEFT + LOGICAL_DRIVE_ICON_STEP * i,
                                        LOGICAL_DRIVE_ICON_TOP, "ldbig", this);
    icons_[static_cast<size_t>(i)] = icon;
    if (main != nullptr) main->Add(icon);
  }
}

AdapterWindow::~AdapterWindow() {
  for (LogicalDriveButton*& icon : icons_) {
    if (icon == nullptr) continue;
    // Taken out of its window before the delete, so the window keeps no pointer to a deleted
    // child.
    if (auto* window = dynamic_cast<UIW_WINDOW*>(icon->parent)) window->Subtract(icon);
    delete icon;
    icon = nullptr;
  }
}

// ---- Waiting for the adapter ----

int AdapterWindow::Wait(RequestBlock* block, int32_t code, int32_t arg, RequestCallback callback, bool pollNow) {
  // Runs one request to its end: 0 when it succeeded, anything else is treated as failure by the
  // callers. The status has to be pending before the request starts, since a waiting caller goes
  // on when it leaves that value.
  block->status = REQUEST_PENDING;
  if (pollNow)
    if (EventManager* events = EventManager::Current()) events->DeviceEvent(DEVTYPE_POLL, UI_EVENT(EV_POLL_NOW));
  RequestQueue* queue = host_ != nullptr ? host_->Queue() : nullptr;
  if (queue == nullptr) {
    // Without a queue the block gets a failed status as well as the return value, so a caller that
    // looks at either one sees the failure and not a request still pending.
    block->status = CMD_FAILED;
    return 1;
  }
  return RunRequestSync(block, code, queue, arg, callback);
}

void AdapterWindow::ReadDeviceInfoInto(int index, uint8_t* buffer) {
  // Zeroed first: a target whose inquiry does not run must not show another one's answer.
  std::memset(buffer, 0, DEVICE_INFO_SIZE);
  // The block lives for this one request, while the answer stays in the caller's buffer, which
  // must hold DEVICE_INFO_SIZE bytes. The index is used unchecked and must be a valid device
  // index. The result of the wait is not passed on: a request that stores nothing leaves the
  // zeros.
  RequestBlock* block = NewRequestBlock();
  block->data = buffer;
  block->owner = WindowManager::Current();
  block->item = &displayImage_.devices[static_cast<size_t>(index)];
  Wait(block, REQ_DEVICE_INFO, index, StoreRequestStatus);
  FreeRequestBlock(block);
}

// ---- The adapter scan ----

void AdapterWindow::ClearAdapterItems() { QueryInfo(INFO_CLEAR_LIST, nullptr); }

// Empties what is known of the adapter but keeps the DeviceItemList and icon objects for the next
// read. The images are overwritten in place, so pointers into them stay valid. The rows of the
// combo box and the chosen adapter are not touched.
void AdapterWindow::ClearContents() {
  adapterImage_ = ConfigImage{};
  displayImage_ = ConfigImage{};
  shownArrays_ = ArrayTable{};
  editArrays_ = ArrayTable{};
  inquiry_ = AdapterInquiryRecord{};
  for (auto& list : deviceLists_)
    if (list) list->Destroy();
  for (LogicalDriveButton* icon : icons_)
    if (icon != nullptr) icon->SetEntry(nullptr);
  logicalDriveCount_ = 0;
  arrayCount_ = 0;
}

// First fill of the panel, for adapter 0. The steps build on each other: the rebuild rate shows
// whether the adapter answers, the configuration tells which disks belong to drives, and the
// device scan needs that before it judges a target.
void AdapterWindow::Scan(int adapterCount) {
  Guard busy(this);
  logicalDriveCount_ = 0;
  arrayCount_ = 0;
  adapterIndex_ = 0;
  // A negative count is taken as no adapters.
  adapterCount_ = std::max(0, adapterCount);
  Dispatcher().CurrentAdapter = 0;

  ClearAdapterItems();
  // Rows are named from 1 while the adapter index counts from 0: adapter 0 is "Adapter_1".
  for (int i = 1; i <= adapterCount_; ++i) {
    char text[ADAPTER_NAME_SIZE];
    std::snprintf(text, sizeof text, "Adapter_%d", i);
    Add(new UIW_BUTTON(0, 0, 25, text, 0, 0, nullptr, EV_ADAPTER_CHOSEN, "adapter"));
  }
  if (UI_WINDOW_OBJECT* first = list.Item(0)) list.SetCurrentItem(first);
  std::snprintf(adapterName_, sizeof adapterName_, "Adapter_%d", 1);
  if (host_ != nullptr) host_->PanelOpened(this);

  int32_t rate = 0;
  {
    OwnedBlock answer(4);
    // The first request to the adapter, sent after an immediate poll. If it fails, no
    // configuration is read at all.
    if (Wait(answer.block, REQ_GET_REBUILD_RATE, Dispatcher().CurrentAdapter, StoreRequestStatus, true) != 0) {
      host_->ShowMessageRows(MSG_ERROR_IN_SYSTEM, MSG_FAILED_TO_CONFIGURE, 0);
      // Nothing of the adapter is known: the panel stays empty but whole.
      ClearContents();
      return;
    }
    rate = ReadDataWord(answer.block);
  }
  host_->SetRebuildRate(rate);

  ClearContents();
  SetCursor(CURSOR_WAIT);
  {
    // No buffer of its own: the answer goes straight into adapterImage_, which stays when the
    // block is freed.
    OwnedBlock read;
    read.block->data = &adapterImage_;
    read.block->owner = WindowManager::Current();
    if (Wait(read.block, REQ_READ_CONFIG, host_->CurrentServer(), StoreReadConfigStatus) != 0) {
      host_->ShowMessageRows(MSG_ERROR_IN_SYSTEM, MSG_FAILED_TO_READ, 0);
      host_->Shutdown();
    }
  }
  // Must come before DeviceScan, which looks in the display image for the logical drive of a disk
  // and for its reported state.
  displayImage_ = adapterImage_;
  shownArrays_ = ArrayTable{};
  editArrays_ = ArrayTable{};

  DeviceScan();

  host_->ShowWaitStep("Scanning Channels. Please Wait...");
  FillChannelLists(this, 0, host_->Window(), ChannelItemCallback, CHANNEL_LIST_MAIN);
  host_->ShowWaitStep("Reading Arrays and Logical Drives. Wait ...");
  for (int i = 0; i < kMaxLogicalDrives; ++i)
    if (LogicalDriveButton* icon = icons_[static_cast<size_t>(i)])
      icon->SetEntry(&displayImage_.logicalDrives[static_cast<size_t>(i)]);

  if (auto* button = dynamic_cast<UIW_BUTTON*>(host_->Window() ? host_->Window()->Find("REBUILD_RATE") : nullptr)) {
    // The two ends of the range have bitmaps of their own; a rate between them, such as 30, gets
    // "rebuildrt".
    button->LoadBitmap(rate == 0 ? "rebuildrt0" : rate == 100 ? "rebuildrt100" : "rebuildrt");
    button->Redisplay();
  }
}

// ---- The device scan and the refresh ----

int AdapterWindow::ReadDevice(RequestBlock* block, uint8_t* kindBuffer, uint8_t* sizeBuffer, int channel, int target) {
  // Asks one target for its kind and, for a disk, starts it and asks for its size. Returns 0 for a
  // disk that answered all three requests and for a target of another kind; 1 for a position out
  // of range or a request that failed. A failed kind request leaves the kind in both images as it
  // was.
  if (block == nullptr || channel < 0 || channel >= kMaxChannels || target < 0 || target >= kTargetsPerChannel) return 1;
  const int index = DeviceIndex(channel, target);
  DeviceEntry& display = displayImage_.devices[static_cast<size_t>(index)];
  DeviceEntry& adapter = adapterImage_.devices[static_cast<size_t>(index)];

  block->data = kindBuffer;
  block->context = &displayImage_;
  if (Wait(block, REQ_GET_DEVICE_KIND, index, StoreDeviceKindResult) != 0) return 1;
  uint8_t kind = DeviceKindOfPeripheralType(ReadDataWord(block));
  display.kind = kind;
  adapter.kind = kind;
  // The word held the peripheral type; it is replaced by the device kind, so the caller's kind
  // buffer ends up with the same value as the images.
  WriteDataWord(block, kind);
  // Other kinds are neither started nor asked for a size.
  if (kind != DEV_KIND_DISK) return 0;

  // The start request returns no data, so the kind buffer is detached before the block is used
  // again.
  block->data = nullptr;
  if (Wait(block, REQ_START_DEVICE, index, StoreRequestStatus) != 0) return 1;
  block->data = sizeBuffer;
  block->context = &displayImage_;
  if (Wait(block, REQ_GET_DEVICE_SIZE, index, StoreDeviceSizeResult) != 0) {
    host_->ShowMessageRows(MSG_ERROR_IN_SYSTEM, MSG_FAILED_DEVICE_SIZE, 0);
    return 1;
  }
  return 0;
}

// Asks every target of every channel in turn, settles its kind and state in both images, and
// rebuilds its description. The items are refreshed once at the end, when all entries are settled.
void AdapterWindow::DeviceScan() {
  Guard busy(this);
  uint8_t inquiry[DEVICE_INFO_SIZE] = {};
  OwnedBlock device;
  uint8_t kindBuffer[4] = {};
  uint8_t sizeBuffer[4] = {};
  for (int c = 0; c < Channels(); ++c) {
    if (!deviceLists_[static_cast<size_t>(c)])
      deviceLists_[static_cast<size_t>(c)] = std::make_unique<DeviceItemList>(c, this);
    for (int t = 0; t < kTargetsPerChannel; ++t) {
      const int i = DeviceIndex(c, t);
      DeviceEntry& display = displayImage_.devices[static_cast<size_t>(i)];
      DeviceEntry& adapter = adapterImage_.devices[static_cast<size_t>(i)];
      // The adapter does not inquire itself. The inquiry buffer is cleared because it still holds
      // the answer of the target before, which would otherwise end up in the adapter's
      // description.
      if (t == kAdapterTarget) {
        display.kind = adapter.kind = DEV_KIND_ADAPTER;
        display.state = adapter.state = DEV_READY;
        std::memset(inquiry, 0, sizeof inquiry);
      } else {
        int result = ReadDevice(device.block, kindBuffer, sizeBuffer, c, t);
        // The leading :: is needed: the member function of the same name takes two arguments and
        // would hide the free one.
        if (::FindLogicalDriveOfDrive(displayImage_, c, t) >= 0 || display.state == DEV_HOTSPARE) {
          // The adapter's configuration knows this disk: its state stays as reported.
          display.kind = adapter.kind = DEV_KIND_DISK;
        } else {
          char step[48];
          // Channels are shown from 1 and targets from 0, so channel index 0 with target 3 reads
          // "Channel 1 Target 3".
          std::snprintf(step, sizeof step, "Reading  Channel %d Target %d", c + 1, t);
          host_->ShowWaitStep(step);
          // The result is also 1 for a disk that did not start or gave no size; outside every
          // logical drive such a disk is shown as empty.
          if (result == 1) display.kind = adapter.kind = DEV_KIND_EMPTY;
          // A disk outside every drive is ready, unless the adapter has failed it: a failed
          // disk must neither look usable nor be written back as ready by the next save.
          if (display.state != DEV_FAILED) display.state = adapter.state = DEV_READY;
        }
        ReadDeviceInfoInto(i, inquiry);
      }
      // reset deletes the description of the previous scan, so a text pointer taken from the table
      // must not be kept across a scan.
      AdapterPanel().TargetInfoTable[static_cast<size_t>(i)].reset(
          MakeTargetInfo(i, display.kind, display.size, inquiry, sizeof inquiry));
    }
  }
  RefreshItems();
}

// Brings the device items, array tables and counts in line with the display image without reading
// the configuration again. It still waits for the adapter, because CommitArrays inquires the array
// members.
void AdapterWindow::RefreshItems() {
  Guard busy(this);
  for (int c = 0; c < Channels(); ++c) {
    auto& items = deviceLists_[static_cast<size_t>(c)];
    if (!items) items = std::make_unique<DeviceItemList>(c, this);
    for (int t = 0; t < kTargetsPerChannel; ++t) {
      DeviceEntry* entry = &displayImage_.devices[static_cast<size_t>(DeviceIndex(c, t))];
      int kind = entry->kind;
      if (DeviceItem* item = items->Item(t)) {
        // An item that exists is updated in place, so its other fields, such as monitorPending,
        // are not reset by a new object.
        item->entry = entry;
        item->Refresh(kind, DeviceKindCaption(kind), DeviceKindBitmap(kind));
      } else {
        items->Add(new DeviceItem(entry, c, t, kind, DeviceKindCaption(kind), DeviceKindBitmap(kind), this));
      }
    }
  }
  shownArrays_ = ArrayTable{};
  // An image the arithmetic refuses leaves the table empty: no arrays are shown.
  (void)BuildArrayTable(shownArrays_, displayImage_);
  // CommitArrays copies editArrays_ over shownArrays_, so the new table has to be in both;
  // otherwise the commit would bring back the arrays from before. Edits that were not committed
  // are dropped here.
  editArrays_ = shownArrays_;
  CommitArrays(COMMIT_LABELS);
  UpdateCounts();
}

// ---- Array bookkeeping ----

int AdapterWindow::CommitArrays(int mode) {
  // Makes the edited array table the shown one and marks its members: kind, state, label and
  // bitmap. The inquiries below wait for the adapter, and the guard keeps a re-read from replacing
  // the tables in the middle of the walk.
  Guard busy(this);
  shownArrays_ = editArrays_;
  uint8_t inquiry[DEVICE_INFO_SIZE] = {};
  // The counts are capped at the table's dimensions, so a larger count cannot lead the loops past
  // the arrays.
  const int arrays = std::min<int>(static_cast<int>(shownArrays_.count), kMaxArrays);
  for (int a = 0; a < arrays; ++a) {
    const ArrayRecord& array = shownArrays_.arrays[static_cast<size_t>(a)];
    const int members = std::min<int>(static_cast<int>(array.memberCount), kMaxColumns);
    for (int m = 0; m < members; ++m) {
      const uint32_t channel = array.channel[static_cast<size_t>(m)];
      const uint32_t target = array.target[static_cast<size_t>(m)];
      DeviceItem* item = Item(static_cast<int>(channel), static_cast<int>(target));
      // A member on a channel the adapter does not have, or without an item, is passed over.
      if (item == nullptr || item->entry == nullptr) continue;
      const int d = DeviceIndex(static_cast<int>(channel), static_cast<int>(target));
      DeviceEntry& entry = *item->entry;
      entry.kind = static_cast<uint8_t>(item->kind);
      // A ready disk becomes online by belonging to an array; failed, rebuilding and other states
      // are kept.
      if (entry.state == DEV_READY) entry.state = DEV_ONLINE;
      char label[32];
      char bitmap[32];
      // The label counts from 1, the bitmap name counts arrays from 0. The third member of the
      // first array is "A1-3" with "RDY_0_0"; when failed it has "RDY_0_1", and when it predicts a
      // failure "*A1-3" with "RDY_0_0_E".
      std::snprintf(label, sizeof label, "A%d-%d", a + 1, m + 1);
      item->SetLabel(label);
      if (entry.state == DEV_FAILED) {
        std::snprintf(bitmap, sizeof bitmap, "%s_%d_%d", "RDY", a, 1);
      } else {
        // Failed disks are not inquired; the others are asked afresh at each commit, so the
        // warning follows what the disk reports now.
        ReadDeviceInfoInto(d, inquiry);
        DeviceInfo info;
        if (DecodeDeviceInfo(inquiry, sizeof inquiry, &info) && info.predictiveFailure != 0) {
          std::snprintf(label, sizeof label, "*A%d-%d", a + 1, m + 1);
          item->SetLabel(label);
          std::snprintf(bitmap, sizeof bitmap, "%s_%d_%d_E", "RDY", a, 0);
        } else {
          std::snprintf(bitmap, sizeof bitmap, "%s_%d_%d", "RDY", a, 0);
        }
      }
      item->SetBitmapName(bitmap);
    }
  }
  // Comes after the loop because the items' entries lie in the display image, and the kinds and
  // states set above have to be in it by then.
  CommitDisplayImage(displayImage_, adapterImage_, mode, Channels());
  return 0;
}

int AdapterWindow::UpdateCounts() {
  // The logical drives are counted from the adapter's image and the arrays from the shown table,
  // so this belongs after a commit, when both are up to date.
  logicalDriveCount_ = adapterImage_.logicalDriveCount;
  arrayCount_ = static_cast<int32_t>(std::min<uint32_t>(shownArrays_.count, kMaxArrays));
  return 0;
}

// Looks in the image on display; the next method asks the same of the image read from the adapter,
// and the two can differ while changes are being edited.
int AdapterWindow::FindLogicalDriveOfDrive(int channel, int target) const {
  return ::FindLogicalDriveOfDrive(displayImage_, channel, target);
}
int AdapterWindow::FindAdapterLogicalDriveOfDrive(int channel, int target) const {
  return ::FindLogicalDriveOfDrive(adapterImage_, channel, target);
}
int AdapterWindow::CountDriveReferences(int channel, int target) const {
  return ::CountDriveReferences(displayImage_, channel, target);
}
int AdapterWindow::FindArrayOfDrive(int channel, int target) const {
  return ::FindArrayOfDrive(shownArrays_, channel, target);
}
// Changes the display image at once; adapterImage_ is not touched by this call.
int AdapterWindow::ReplaceDriveInLogicalDrive(int logicalDrive, int channel, int target, int newChannel, int newTarget) {
  return ::ReplaceDriveInLogicalDrive(displayImage_, logicalDrive, channel, target, newChannel, newTarget);
}
// Changes the edited table only. FindArrayOfDrive looks in the shown one and finds the new drive
// after CommitArrays; a RefreshItems before that discards the change.
int AdapterWindow::ReplaceDriveInArray(int array, int channel, int target, int newChannel, int newTarget) {
  return ::ReplaceDriveInArray(editArrays_, array, channel, target, newChannel, newTarget);
}

int AdapterWindow::CopySnapshot() {
  ::CopySnapshot(adapterImage_, displayImage_, Channels());
  return 0;
}

void AdapterWindow::TerminationText(int channel, const uint8_t* bytes, char* text, size_t size) const {
  if (text == nullptr || size == 0) return;
  // Reads two bytes when there are any. The text is cut to `size`, with its NUL.
  const char* made = bytes != nullptr ? ::TerminationText(channel, bytes[0], bytes[1]) : "Not Terminated";
  std::snprintf(text, size, "%s", made);
}

// Sets the flag of a channel that has a device at target 8 or above; a device at target 9 of
// channel 1 sets flags[1]. Flags are not cleared here, so the caller must zero them first. The
// adapter itself, at target 7, does not count.
void AdapterWindow::FindWideChannels(int32_t flags[3]) const {
  for (int c = 0; c < Channels(); ++c) {
    const DeviceItemList* items = DeviceList(c);
    if (items == nullptr) continue;
    for (int t = 8; t < kTargetsPerChannel; ++t) {
      const DeviceItem* item = items->Item(t);
      if (item != nullptr && item->kind != DEV_KIND_EMPTY) {
        flags[c] = 1;
        break;
      }
    }
  }
}

DeviceItemList* AdapterWindow::DeviceList(int channel) const {
  // Tested against the present channel count: a list left over from an adapter with more channels
  // exists but is not handed out.
  if (channel < 0 || channel >= Channels()) return nullptr;
  return deviceLists_[static_cast<size_t>(channel)].get();
}

DeviceItem* AdapterWindow::Item(int channel, int target) const {
  DeviceItemList* items = DeviceList(channel);
  return items != nullptr ? items->Item(target) : nullptr;
}

LogicalDriveButton* AdapterWindow::Icon(int slot) const {
  return slot >= 0 && slot < kMaxLogicalDrives ? icons_[static_cast<size_t>(slot)] : nullptr;
}

// ---- Re-reads ----

void AdapterWindow::Reread(int mode) {
  // At most one re-read waits, whatever number of them is asked for. A waiting quick one gives way
  // to a later full or notified one, while a waiting full one stays whatever comes after it.
  if (busy_ != 0) {
    // Asked for from inside a scan, re-read or commit: it runs once that has ended. A full
    // re-read covers a quick one.
    if (deferredReread_ < 0 || (mode != REREAD_QUICK && deferredReread_ == REREAD_QUICK)) deferredReread_ = mode;
    return;
  }
  Guard busy(this);
  RereadNow(mode);
}

// Reads the configuration again, rebuilds the view from it and reports what changed. The caller
// must hold a Guard, as Reread and ChangeAdapter do, because the work waits for the adapter
// several times.
void AdapterWindow::RereadNow(int mode) {
  const bool full = mode != REREAD_QUICK;
  SetCursor(CURSOR_WAIT);
  if (full) host_->OpenWaitWindow(mode == REREAD_NOTIFIED ? "READING BY NOTIFICATION" : nullptr);
  host_->DestroyPromptHelp();

  const int devices = Channels() * kTargetsPerChannel;
  uint8_t before[kImageDeviceCount] = {};
  int32_t monitorPending[kImageDeviceCount] = {};
  for (int i = 0; i < devices; ++i) {
    // The old states are saved before the images are replaced; the rebuild check and the log lines
    // at the end compare against them.
    before[i] = displayImage_.devices[static_cast<size_t>(i)].state;
    // The item's monitorPending is kept for disks already rebuilding, so it can be put back after
    // the items are refreshed.
    if (before[i] == DEV_REBUILD)
      if (DeviceItem* item = Item(i / kTargetsPerChannel, i % kTargetsPerChannel)) monitorPending[i] = item->monitorPending;
  }

  // Read into a copy: a read that fails leaves the images as they were.
  ConfigImage read{};
  if (SendConfigurationRequest(this, REQ_READ_CONFIG, StoreReadConfigStatus, &read, false) != 0) {
    // The prompt help, the cursor and the wait window are put back here too, since this return
    // skips the normal ending.
    host_->CreatePromptHelp();
    SetCursor(CURSOR_ARROW);
    if (full) host_->CloseWaitWindow();
    return;
  }
  adapterImage_ = read;
  // Stays false while images, items and lists do not yet agree, and is set again once they are
  // rebuilt.
  Dispatcher().ScanFinished = false;

  if (full) {
    // A full re-read replaces the display image and asks every target again. The quick one below
    // takes over the snapshot and refreshes items and lists, without starting or sizing disks.
    displayImage_ = adapterImage_;
    host_->BeginFullRead();
    DeviceScan();
    host_->EndFullRead();
    host_->ShowWaitStep("Scanning Channels. Please Wait...");
    FillChannelLists(this, 0, host_->Window(), ChannelItemCallback, CHANNEL_LIST_MAIN);
  } else {
    CopySnapshot();
    RefreshItems();
    RefreshChannelLists(this, 0, host_->Window(), ChannelItemCallback, CHANNEL_LIST_MAIN);
  }
  Dispatcher().ScanFinished = true;
  if (full) host_->ShowWaitStep("Reading Arrays and Logical Drives. Wait ...");

  ShowLogicalDriveIcons(this, 1);
  host_->UpdateChannelIcons(0);
  host_->CreatePromptHelp();
  SetCursor(CURSOR_ARROW);
  if (full) host_->CloseWaitWindow();

  // Runs after the items are rebuilt, because it sets flags on them. Each search goes on at i + 1,
  // so no disk is handled twice.
  for (int i = NextRebuildingDevice(displayImage_, 0, Channels()); i >= 0;
       i = NextRebuildingDevice(displayImage_, i + 1, Channels())) {
    const int channel = i / kTargetsPerChannel;
    const int target = i % kTargetsPerChannel;
    DeviceItem* item = Item(channel, target);
    if (item == nullptr) continue;
    item->rebuildRunning = 1;
    displayImage_.devices[static_cast<size_t>(i)].state = DEV_REBUILD;
    host_->UpdateChannelIcons(channel + 1);
    // A disk that was not rebuilding before has newly started: it is logged and marked for
    // monitoring. Device index 19, with 16 targets a channel, is logged as "CHNL 2 TARG 3".
    if (before[i] != DEV_REBUILD) {
      char line[64];
      std::snprintf(line, sizeof line, "REBUILD started on CHNL %d TARG %d", channel + 1, target);
      WriteLogLine(line);
      item->monitorPending = 1;
      AdapterPanel().RebuildSeen = true;
    } else {
      item->monitorPending = monitorPending[i];
    }
  }

  // During an adapter change the saved states belong to the adapter left behind, and comparing
  // them would log changes that did not happen. The lines on started rebuilds above are written
  // all the same.
  if (AdapterPanel().SuppressStateLog) return;
  for (int i = 0; i < devices; ++i) {
    const uint8_t now = displayImage_.devices[static_cast<size_t>(i)].state;
    if (now == before[i]) continue;
    char line[96];
    std::snprintf(line, sizeof line, "Notify message : DRIVE STATE changed in CHNL %d TARG %d to %s",
                  i / kTargetsPerChannel + 1, i % kTargetsPerChannel, DeviceStateLogName(now));
    WriteLogLine(line);
  }
}

// ---- The adapter check ----

void AdapterWindow::CheckAdapter() {
  // Queries reconstruction on adapters whose firmware is recent enough. The inquiry is waited for,
  // so its answer can go into a local record; the reconstruction request is queued and not waited
  // for.
  AdapterInquiryRecord record{};
  {
    RequestBlock* block = NewRequestBlock();
    block->data = &record;
    block->owner = WindowManager::Current();
    int failed = Wait(block, REQ_ADAPTER_INQUIRY, Dispatcher().CurrentAdapter, StoreRequestStatus);
    FreeRequestBlock(block);
    if (failed) return;
  }
  const char third = record.firmwareVersion[2];
  const char fourth = record.firmwareVersion[3];
  // The cast is needed because isalpha and isdigit are undefined for negative char values.
  if (std::isalpha(static_cast<unsigned char>(third))) return;
  if (!std::isdigit(static_cast<unsigned char>(third)) || !std::isdigit(static_cast<unsigned char>(fourth))) return;
  // Two digits make the number: '6' and '5' give 65, which passes, while '6' and '4' give 64 and
  // end the check.
  const int version = (third - '0') * 10 + (fourth - '0');
  if (version < 65) return;
  RequestQueue* queue = host_ != nullptr ? host_->Queue() : nullptr;
  RequestCallback done = host_ != nullptr ? host_->ReconstructionQueried() : nullptr;
  if (queue == nullptr || done == nullptr) return;
  RequestBlock* block = NewRequestBlock();
  block->owner = host_->Window();
  block->context = queue;
  // Once queued, the block is in use by the request after this method returns, so it is freed here
  // only when the queue refused it.
  if (queue->Enqueue(REQ_RECONSTRUCT, 0, done, block, 4, 0) < 0) FreeRequestBlock(block);
}

// ---- The channel views of an adapter change ----

int AdapterWindow::BuildChannelViews() {
  // Removes the old channel views and has the host place new ones. Dispatcher().ChannelCount must
  // already be that of the new adapter, as both the number of views and their positions follow
  // from it.
  UIW_WINDOW* main = host_ != nullptr ? host_->Window() : nullptr;
  if (main == nullptr) return 0;
  // Goes through all possible channels, not the present count, because the adapter left behind may
  // have had more.
  for (int c = 0; c < kMaxChannels; ++c) {
    for (const std::string& name : {"CHANNELVT_" + std::to_string(c), "CHANNEL_" + std::to_string(c)}) {
      if (UI_WINDOW_OBJECT* view = main->Find(name.c_str())) {
        if (auto* holder = dynamic_cast<UIW_WINDOW*>(view->parent)) holder->Subtract(view);
        delete view;
      }
    }
  }
  for (int c = 0; c < Channels(); ++c) host_->PlaceChannelView(c, ChannelViewLeft(Channels(), c));
  return 0;
}

void AdapterWindow::RemoveLogicalDriveIcons() {
  // Takes the icons out of their window without deleting them; icons_ still holds them and the
  // destructor frees them.
  for (LogicalDriveButton* icon : icons_)
    if (icon != nullptr)
      if (auto* window = dynamic_cast<UIW_WINDOW*>(icon->parent)) window->Subtract(icon);
  ClearAdapterItems();
}

// ---- Events ----

void AdapterWindow::RestoreAdapterItem() {
  // adapterIndex_ changes only after the questions in ChangeAdapter are answered, so until then it
  // names the row to go back to.
  if (UI_WINDOW_OBJECT* previous = list.Item(static_cast<size_t>(adapterIndex_))) list.SetCurrentItem(previous);
  Redisplay();
}

// Asks first and changes after: each refusal returns with the adapter, its images and
// adapterIndex_ as they were. Choosing the adapter in use again skips the questions on
// uninitialized drives and pending work, and reads it afresh.
void AdapterWindow::ChangeAdapter(UI_WINDOW_OBJECT* chosen) {
  int index = chosen != nullptr ? list.ItemIndex(chosen) : -1;
  // When the event names no row of the list, the current row is taken.
  if (index < 0) index = list.ItemIndex(list.CurrentItem());
  if (index < 0 || busy_ != 0) {
    // Nothing chosen, or the adapter is being read: the adapter in use stays.
    RestoreAdapterItem();
    return;
  }
  if (host_->ShowMessageRows(MSG_CHANGE_ADAPTER, -1, EV_CANCEL) != EV_OK) {
    RestoreAdapterItem();
    return;
  }
  if (index != adapterIndex_) {
    for (LogicalDriveButton* icon : icons_) {
      // Each icon whose initializeWord is -1 asks its own question, and one answer other than OK
      // stops the change.
      if (icon == nullptr || icon->initializeWord != -1) continue;
      if (host_->ShowMessageRows(MSG_NOT_INITIALIZED_EXIT, -1, EV_CANCEL) != EV_OK) {
        RestoreAdapterItem();
        return;
      }
    }
    if (host_->WorkPending()) {
      host_->ShowMessageRows(MSG_WORK_PENDING, -1, 0);
      RestoreAdapterItem();
      return;
    }
  }

  Guard busy(this);
  // Has to be worked out before adapterIndex_ is overwritten below.
  const bool otherAdapter = index != adapterIndex_;
  UI_WINDOW_OBJECT* item = list.Item(static_cast<size_t>(index));
  std::snprintf(adapterName_, sizeof adapterName_, "%s", item != nullptr ? item->Text() : "");
  if (item != nullptr) list.SetCurrentItem(item);
  adapterIndex_ = index;
  // Set before the channel count is asked for, since that request and the later ones take the
  // adapter from here.
  Dispatcher().CurrentAdapter = index;
  WriteLogLine("Changing Adapter to Adapter " + std::to_string(index + 1));

  Dispatcher().ChannelCount = kMaxChannels;
  {
    OwnedBlock count(2);
    Wait(count.block, REQ_GET_CHANNEL_COUNT, Dispatcher().CurrentAdapter, StoreRequestStatus);
    // The dispatcher answers 1 to 3, and 2 when the inquiry failed; a request that never ran
    // counts as failed too.
    const uint8_t answer = count.buffer[0];
    // An answer of 3 is kept, while 0 or 9 gives 2. The count has to be settled before the views
    // are built and the targets scanned, as both go by Channels().
    Dispatcher().ChannelCount = static_cast<int8_t>(answer >= 1 && answer <= kMaxChannels ? answer : 2);
  }
  // The items of the adapter left behind start afresh (nothing runs on it any more).
  for (auto& items : deviceLists_)
    if (items && otherAdapter)
      for (ListElement* e = items->First(); e != nullptr; e = e->Next()) static_cast<DeviceItem*>(e)->ResetFlags();

  BuildChannelViews();
  AdapterPanel().SuppressStateLog = true;
  // Called directly because the guard above is held: Reread would see the panel busy and put the
  // work off until this method ended, after SuppressStateLog is cleared.
  RereadNow(REREAD_FULL);
  AdapterPanel().SuppressStateLog = false;
  CheckAdapter();
}

// Uses the prompt help window to name the panel under the mouse, when object identification is on.
void AdapterWindow::ShowObjectHint(const UI_EVENT& event) {
  if (host_ == nullptr || !host_->ObjectIdentificationOn()) return;
  HWND help = host_->PromptHelpWindow();
  UIW_WINDOW* main = host_->Window();
  if (help == nullptr || main == nullptr) return;
  char shown[kHintRead + 1] = {};
  GetWindowTextA(help, shown, sizeof shown);
  // The text also tells whether the window is already set up for this panel; if so, further mouse
  // moves show it without measuring or moving it again.
  if (std::strcmp(shown, kHintText) != 0) {
    ShowWindow(help, SW_HIDE);
    SetWindowTextA(help, kHintText);
    HWND hovered = event.message.hwnd != nullptr ? event.message.hwnd : hwnd;
    if (hovered != nullptr) GetWindowRect(hovered, &hoverRect);
    POINT at{hoverRect.left, hoverRect.top + kHintTopOffset};
    // GetWindowRect gives screen coordinates, while the help window is placed in the client area
    // of the main window.
    if (main->hwnd != nullptr) ScreenToClient(main->hwnd, &at);
    MoveWindow(help, at.x, at.y, TextWidth(help, kHintText) + kHintWidthPadding, kHintHeight, TRUE);
  }
  ShowWindow(help, SW_SHOW);
  host_->SetHintShown();
}

// The panel's three own events end here with their type as the result. A mouse move shows the hint
// and still goes on to the combo box, like everything else.
EVENT_TYPE AdapterWindow::Event(const UI_EVENT& event) {
  switch (event.type) {
    case EV_DEVICE_SCAN: {
      Guard busy(this);
      DeviceScan();
      return event.type;
    }
    case EV_DEVICE_REFRESH:
      RefreshItems();
      return event.type;
    case EV_ADAPTER_CHOSEN:
      ChangeAdapter(static_cast<UI_WINDOW_OBJECT*>(event.data));
      return event.type;
    default:
      break;
  }
  if (event.type == E_MSWINDOWS && event.message.message == WM_MOUSEMOVE) ShowObjectHint(event);
  return UIW_COMBO_BOX::Event(event);
}

// ---- Free functions ----

int ChannelViewLeft(int channelCount, int channel) {
  // Left positions for one, two and three channels: channel 1 of two lies at 365, channel 1 of
  // three at 245. A channel outside the count gets 24. The clamp lets a count of 0 pass as 1 and a
  // count of 5 as 3, so the tables are not read past their ends.
  static constexpr int kOne[] = {245};
  static constexpr int kTwo[] = {144, 365};
  static constexpr int kThree[] = {24, 245, 468};
  if (channel < 0 || channel >= std::clamp(channelCount, 1, kMaxChannels)) return kThree[0];
  switch (channelCount) {
    case 1:
      return kOne[channel];
    case 2:
      return kTwo[channel];
    default:
      return kThree[channel];
  }
}

// Returns the index of the first rebuilding disk at or after `index`, or -1. A negative index
// starts at 0, and the clamp keeps the search inside the image. With 16 targets a channel and two
// channels it ends before 32. To go on, callers pass the last result plus 1.
int NextRebuildingDevice(const ConfigImage& image, int index, int channelCount) {
  const int last = std::clamp(channelCount, 0, kMaxChannels) * kTargetsPerChannel;
  for (int i = std::max(index, 0); i < last; ++i)
    if (image.devices[static_cast<size_t>(i)].state == DEV_REBUILD) return i;
  return -1;
}
