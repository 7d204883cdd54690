#include "shell/adapter_panel/device_operations.h"

#include <string>

#include "platform/kit/controls.h"
#include "shell/adapter_panel/adapter_window.h"
#include "shell/adapter_panel/device_item.h"
#include "shell/adapter_panel/device_tables.h"

namespace {

// The item's row in the main window's list of its channel as it stands now (a re-read may
// have made the rows again since a request took its row), or null.
UI_WINDOW_OBJECT* RowOf(const DeviceItem& item) {
  AdapterPanelHost* host = item.owner != nullptr ? item.owner->Host() : nullptr;
  UIW_WINDOW* main = host != nullptr ? host->Window() : nullptr;
  const int listIndex = host != nullptr ? item.channel - host->FirstChannelShown() : -1;
  if (main == nullptr || listIndex < 0 || listIndex >= kMaxChannels) return nullptr;
  auto* list = dynamic_cast<UIW_VT_LIST*>(main->Find(("CHANNELVT_" + std::to_string(listIndex)).c_str()));
  return list != nullptr ? list->Item(static_cast<size_t>(item.target)) : nullptr;
}

void ShowCaption(const DeviceItem& item) {
  if (UI_WINDOW_OBJECT* row = RowOf(item)) {
    row->SetText(item.Caption());
    row->Redisplay();
  }
}

}  // namespace

void ShowDeviceAsHotspare(DeviceItem* item) {
  if (item == nullptr || item->entry == nullptr) return;
  item->entry->state = DEV_HOTSPARE;
  item->SetLabel(DeviceKindCaption(item->kind));
  ShowCaption(*item);
  if (AdapterPanelHost* host = item->owner != nullptr ? item->owner->Host() : nullptr) host->SetConfigurationModified();
}

void RestoreDeviceAfterOperation(DeviceItem* item, UI_WINDOW_OBJECT*) {
  if (item == nullptr) return;
  item->tapeOperationRunning = 0;
  if (item->entry != nullptr) item->entry->state = static_cast<uint8_t>(GetDeviceItemState(item));
  ShowCaption(*item);
}
