/*
 * Identifies an enclosure processor in a modal window and answers slot choices from the same data.
 * ShowEnclosureProperties sends one request, decodes the answer for the three names, and keeps the
 * raw bytes for as long as the window is up. Each choice in the slot list goes back to those bytes
 * through EnclosureInsertionCount, so choosing a slot costs no further request. The modal loop
 * ends at the first code other than EV_PROPERTY_SELECT.
 */
#include "windows/enclosure/enclosure_properties.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/pass_through/enclosure_summary.h"
#include "engine/requests/request_codes.h"
#include "platform/kit/controls.h"
#include "platform/kit/event_manager.h"
#include "platform/kit/window_manager.h"
#include "shell/adapter_panel/adapter_window.h"
#include "shell/dialogs/dialog_layer.h"
#include "shell/event_codes.h"
#include "windows/properties/physical_drive_properties.h"
#include "windows/properties/property_window_frame.h"

namespace {

constexpr size_t kSummarySize = ENCLOSURE_SUMMARY_SIZE;

// The name fields have a fixed width and need not end in a zero byte, so the search for the end is
// bounded by the field: "ABC" followed by zeros gives "ABC", and a completely filled field gives
// all its characters.
std::string Field(const uint8_t* text, size_t size) {
  const char* start = reinterpret_cast<const char*>(text);
  return std::string(start, strnlen(start, size));
}

}  // namespace

int EnclosureInsertionCount(const uint8_t* answer, size_t size, int slot) {
  EnclosureSummary summary;
  // A negative slot is what the caller passes when no row is selected; it is turned away here
  // before it could index the counts.
  if (slot < 0 || !DecodeEnclosureSummary(answer, size, &summary)) return -1;
  // Only the slots the enclosure gave a count for: the bytes past them are not counts.
  if (slot >= summary.countCount) return -1;
  return summary.counts[slot];
}

void ShowEnclosureProperties(AdapterWindow* panel, int channel, int target) {
  if (panel == nullptr || channel < 0 || channel >= kMaxChannels || target < 0 || target >= kTargetsPerChannel) return;
  // Zeroed because the decode below runs even after a failed request, and must then not read
  // leftover stack bytes.
  uint8_t answer[kSummarySize] = {};
  if (EventManager* events = EventManager::Current()) events->SetDeviceMode(DEVTYPE_MOUSE, CURSOR_WAIT);
  RequestBlock* block = NewRequestBlock();
  const int failed = RunPropertyRequest(panel, block, REQ_ENCLOSURE_STATUS, DeviceIndex(channel, target), answer, true);
  FreeRequestBlock(block);
  EnclosureSummary summary;
  DecodeEnclosureSummary(answer, sizeof answer, &summary);

  UIW_WINDOW* window = BuildPropertyWindow("RAIDSCRN.DAT~CONNER_PROPERTY");
  for (const char* name : {"POWERONMINUTE", "POWERONCYCLE", "INSERT_NO", "CHANNELSTATE"})
    ShowValue(window, name, "Not Available");
  if (UI_WINDOW_OBJECT* insert = window->Find("INSERT_DRIVE")) insert->woFlags = 0x400;
  // An enclosure that did not answer is not shown with blank names.
  ShowValue(window, "PRODUCTID", failed ? "Not Available" : Field(summary.product, sizeof summary.product));
  ShowValue(window, "VENDORID", failed ? "Not Available" : Field(summary.vendor, sizeof summary.vendor));
  ShowValue(window, "FIRMWAREREVISION", failed ? "Not Available" : Field(summary.revision, sizeof summary.revision));
  if (WindowManager* windows = WindowManager::Current()) windows->Attach(window);
  if (EventManager* events = EventManager::Current()) events->SetDeviceMode(DEVTYPE_MOUSE, CURSOR_ARROW);

  static constexpr EVENT_TYPE kCodes[] = {EV_OK, EV_PROPERTY_SELECT};
  for (;;) {
    const EVENT_TYPE code = RunModal(window, kCodes, 2);
    if (code != EV_PROPERTY_SELECT) break;
    int slot = GetListSelection(window, "INSERT_DRIVE_LIST", 1);
    if (slot < 0)  // the list inside the combo box, which a search by name may not reach
      if (auto* combo = dynamic_cast<UIW_COMBO_BOX*>(window->Find("INSERT_DRIVE")))
        slot = combo->list.CurrentItem() ? combo->list.ItemIndex(combo->list.CurrentItem()) : -1;
    const int count = EnclosureInsertionCount(answer, sizeof answer, slot);
    // -1 means there is no count to show, so it is not written as a number.
    if (count >= 0) ShowValue(window, "INSERT_NO", std::to_string(count));
  }
  EndPropertyWindow(window);
}
