/*
 * Keeps what a view row shows for one target, together with the flags that protect the saved state
 * while an operation runs. Construction and Refresh both pass their text through SetLabel, which
 * reads the entry's state at that moment, so a later state change appears only once the label is
 * made again.
 */
#include "shell/adapter_panel/device_item.h"

#include <cstdio>
#include <cstring>

#include "shell/adapter_panel/device_tables.h"

DeviceItem::DeviceItem(DeviceEntry* entry, int channel, int target, int kind, const char* text, const char* bitmap,
                       AdapterWindow* owner)
    : savedState(entry != nullptr ? entry->state : DEV_EMPTY),
      owner(owner),
      entry(entry),
      channel(channel),
      target(target),
      kind(kind) {
  SetLabel(text);
  SetBitmapName(bitmap);
}

int DeviceItem::SetLabel(const char* text) {
  if (text == nullptr) text = "";
  int state = entry != nullptr ? entry->state : DEV_EMPTY;
  char made[DEVICE_CAPTION_SIZE];
  if (state == DEV_READY) {
    std::snprintf(made, sizeof made, "(%d)%s", target, text);
  } else if (state == DEV_HOTSPARE) {
    std::snprintf(made, sizeof made, "(%d)HOTSP", target);
  } else if (state == DEV_REBUILD || state == DEV_FORMAT ||
             (state == DEV_FAILED && std::strcmp(text, DISK_CAPTION) == 0)) {
    // Where the kind's caption "READY" would hide the state, the state alone: (3)-Rebuild, and
    // (3)-Fail for a failed disk outside every drive.
    std::snprintf(made, sizeof made, "(%d)%s", target, DeviceStateSuffix(state));
  } else if (std::strcmp(text, DISK_CAPTION) != 0) {
    std::snprintf(made, sizeof made, "(%d)%s%s", target, text, DeviceStateSuffix(state));
  } else {
    // Left for disk-captioned items in the remaining states: an online one at target 3 reads
    // "(3)READY".
    std::snprintf(made, sizeof made, "(%d)%s", target, text);
  }
  // Assigned only after the text is complete, so `text` may point into the old caption.
  caption = made;
  return 0;
}

int DeviceItem::SetBitmapName(const char* name) {
  bitmapName = name != nullptr ? name : "";
  return 0;
}

bool DeviceItem::OperationRunning() const {
  return rebuildRunning || formatRunning || diagnosticsRunning || tapeOperationRunning || progressRequest != nullptr;
}

// Differs from OperationRunning: a pending monitor counts here, but alone it does not stop Refresh
// from saving the state again.
bool DeviceItem::Busy() const { return rebuildRunning || monitorPending || formatRunning || diagnosticsRunning; }

void DeviceItem::Refresh(int newKind, const char* text, const char* bitmap) {
  kind = newKind;
  // RestoreDeviceAfterOperation writes savedState back into the entry, so overwriting it during an
  // operation would lose the state to return to.
  if (!OperationRunning() && entry != nullptr) savedState = entry->state;
  SetLabel(text);
  SetBitmapName(bitmap);
}

void DeviceItem::ResetFlags() {
  if (progressRequest != nullptr) return;
  rebuildRunning = formatRunning = diagnosticsRunning = tapeOperationRunning = monitorPending = 0;
}

const char* GetDeviceItemCaption(const DeviceItem* item) { return item != nullptr ? item->Caption() : ""; }

int32_t GetDeviceItemState(const DeviceItem* item) { return item != nullptr ? item->savedState : DEV_EMPTY; }

DeviceItem* DeviceItemList::Item(int target) const {
  // Checked before the cast, which would turn -1 into a huge index.
  if (target < 0 || target >= kTargetsPerChannel) return nullptr;
  return static_cast<DeviceItem*>(Get(static_cast<size_t>(target)));
}
