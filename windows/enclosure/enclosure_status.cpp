/*
 * Keeps the last known fan, supply and temperature states of one channel's enclosure processor and
 * lists them in modal windows. The constructor looks up the processor and Refresh reads its pages,
 * turning fan and supply bytes into text indexes. Each Show method refreshes first, then passes
 * its states to ShowSafteProperty, which fills a list with the rows SafteRows builds. The records
 * sit in a table inside the one EnclosureState object, which the enclosure window fills and
 * empties.
 */
#include "windows/enclosure/enclosure_status.h"

#include <cstdio>
#include <memory>

#include "engine/requests/completion_callbacks.h"
#include "engine/requests/event_loop/run_request_sync.h"
#include "engine/requests/request_codes.h"
#include "platform/kit/controls.h"
#include "platform/kit/window.h"
#include "platform/kit/window_manager.h"
#include "shell/adapter_panel/adapter_window.h"
#include "shell/dialogs/dialog_layer.h"
#include "shell/event_codes.h"
#include "windows/enclosure/enclosure_pages.h"
#include "windows/enclosure/enclosure_state.h"
#include "windows/enclosure/enclosure_window.h"

namespace {

constexpr int kRowWidth = 128;

AdapterWindow* PanelOf(const EnclosureWindow* owner) { return owner ? owner->Panel() : nullptr; }

}  // namespace

EnclosureStatus::EnclosureStatus(int channelNumber, EnclosureWindow* window) : channel(channelNumber), owner(window) {
  AdapterWindow* panel = PanelOf(owner);
  // Leaving here keeps target at -1, and Refresh then returns 1 without sending anything.
  if (panel == nullptr || channel < 0 || channel >= kMaxChannels) return;
  for (int t = 0; t < kTargetsPerChannel; ++t) {
    if (panel->DisplayImage().devices[static_cast<size_t>(DeviceIndex(channel, t))].kind == DEV_KIND_PROCESSOR) {
      target = t;
      break;
    }
  }
  if (target >= 0) Refresh();
}

int EnclosureStatus::Refresh() {
  AdapterWindow* panel = PanelOf(owner);
  // Checked on each call, since the Show methods call Refresh for channels without a processor
  // too.
  if (target < 0 || panel == nullptr || panel->Host() == nullptr) return 1;
  auto buffer = std::make_unique<uint8_t[]>(ENCLOSURE_PAGES_SIZE);
  std::fill(buffer.get(), buffer.get() + ENCLOSURE_PAGES_SIZE, 0);
  RequestBlock* block = NewRequestBlock();
  block->data = buffer.get();
  block->owner = WindowManager::Current();
  block->status = REQUEST_PENDING;
  // The call waits for the request to finish, which is why a buffer owned by this function can be
  // its target.
  const int failed = RunRequestSync(block, REQ_READ_ENCLOSURE, panel->Host()->Queue(), DeviceIndex(channel, target),
                                    StoreRequestStatus);
  FreeRequestBlock(block);
  EnclosurePageContents pages;
  // Nothing in the record has been changed up to this point, so a failed read leaves counts and
  // states matching each other.
  if (failed != 0 || !ReadEnclosurePages(buffer.get(), ENCLOSURE_PAGES_SIZE, &pages)) return 1;
  // A count of 0 keeps the states of the last read that had some; none of them is shown.
  fanCount = pages.fanCount;
  if (fanCount != 0) {
    fanStates.clear();
    // Stored as an index into the text table, not as the raw byte: fan byte 2 stays 2, "Not
    // present", while byte 128 becomes 3, "Not Reportable".
    for (uint8_t fan : pages.fans) fanStates.push_back(static_cast<uint8_t>(FanStateIndex(fan)));
  }
  supplyCount = pages.supplyCount;
  if (supplyCount != 0) {
    supplyStates.clear();
    // The supply bytes are sparse codes: 16 becomes index 2, "Malfunctioning and On", and a byte
    // such as 200 becomes 7, "Unknown".
    for (uint8_t supply : pages.supplies) supplyStates.push_back(static_cast<uint8_t>(SupplyStateIndex(supply)));
  }
  sensorCount = pages.sensorCount;
  if (sensorCount != 0) temperatures = pages.temperatures;
  return 0;
}

int EnclosureStatus::ShowFans() {
  // The result is not needed: after a failed read the list shows the states of the last successful
  // one, or "Nothing to display" if there was none.
  Refresh();
  ShowSafteProperty("Fan", fanStates.data(), fanCount, FanStateTexts(), FAN_STATE_TEXTS);
  return 1;
}

int EnclosureStatus::ShowPowerSupplies() {
  Refresh();
  ShowSafteProperty("Power Supply", supplyStates.data(), supplyCount, SupplyStateTexts(), SUPPLY_STATE_TEXTS);
  return 1;
}

int EnclosureStatus::ShowTemperatures() {
  Refresh();
  ShowSafteProperty("Sensor", temperatures.data(), sensorCount, nullptr, 0);
  return 1;
}

EnclosureStatusTableType& EnclosureStatusTable() { return EnclosureValues().StatusTable; }

// The object is built on the first call, so it is ready whichever file asks for it first.
EnclosureState& EnclosureValues() {
  static EnclosureState state;
  return state;
}

void ResetEnclosureState() {
  // Taken by reference so that the table's own pointer is cleared; a later delete of that entry
  // then does nothing.
  for (EnclosureStatus*& status : EnclosureValues().StatusTable) {
    delete status;
    status = nullptr;
  }
  EnclosureValues().OpenView = nullptr;
}

std::vector<std::string> SafteRows(const char* name, const uint8_t* values, int count, const char* const* texts,
                                   int textCount) {
  std::vector<std::string> rows;
  // An empty vector may give a null pointer with its count of 0; that case ends here with one
  // explanatory row.
  if (count <= 0 || values == nullptr) {
    rows.emplace_back("Nothing to display");
    return rows;
  }
  char row[96];
  for (int i = 0; i < count; ++i) {
    if (texts == nullptr) {
      // The byte carries the temperature with an offset of 10, so 82 is shown as 72 F; the
      // widening to int lets bytes below 10 come out negative. Rows are numbered from 1.
      std::snprintf(row, sizeof row, "%s %d:Temp. %d F", name, i + 1, static_cast<int>(values[i]) - 10);
    } else {
      const char* text = values[i] < textCount ? texts[values[i]] : "Unknown";
      std::snprintf(row, sizeof row, "%s %d: %s", name, i + 1, text);
    }
    rows.emplace_back(row);
  }
  return rows;
}

void ShowSafteProperty(const char* name, const uint8_t* values, int count, const char* const* texts, int textCount) {
  auto* window = new UIW_WINDOW("raidscrn.dat~SAFTE_PROPERTY");
  // This function deletes the window itself at the end, so the window manager must not do it as
  // well.
  window->woAdvancedFlags |= WOAF_NO_DESTROY;
  if (UI_WINDOW_OBJECT* prompt = window->Find("PROMPT_TYPE")) prompt->QueryInfo(INFO_WRITE_TEXT, const_cast<char*>(name));
  if (auto* list = dynamic_cast<UIW_VT_LIST*>(window->Find("PROPERTY_LIST"))) {
    for (const std::string& text : SafteRows(name, values, count, texts, textCount)) {
      auto* row = new UIW_STRING(0, 0, kRowWidth, text.c_str(), static_cast<int>(text.size()), 0,
                                 0x0804 | WOF_VIEW_ONLY);
      list->Add(row);
    }
  }
  WindowManager* windows = WindowManager::Current();
  if (windows) windows->Attach(window);
  static constexpr EVENT_TYPE kCodes[] = {EV_OK};
  const EVENT_TYPE code = RunModal(window, kCodes, 1);
  // The window is taken off the manager before it is deleted, except after code -1, where only the
  // delete follows.
  if (code != -1 && windows) windows->Remove(window);
  delete window;
}
