/*
 * Runs a modal window that shows one array of the panel's edit table at a time. The entry point
 * builds the window, then loops: it reads the table, has the array's texts, member rows and
 * picture filled in, and waits for a button. Previous and Next only move the shown index, which
 * the next turn draws; OK or an answer of -1 leaves the loop. Nothing here writes to the table.
 */
#include "windows/arrays/array_properties_step.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/requests/adapter_queries.h"
#include "engine/requests/request_queue.h"
#include "platform/kit/controls.h"
#include "platform/kit/event_manager.h"
#include "platform/kit/window_manager.h"
#include "platform/win32/winhelp.h"
#include "shell/adapter_panel/adapter_window.h"
#include "shell/dialogs/dialog_layer.h"
#include "shell/event_codes.h"

namespace {

constexpr ULONG_PTR kHelpContext = 33;
constexpr size_t kVendorOffset = 13;
constexpr size_t kVendorLength = 8;
constexpr size_t kInquiryBuffer = 44;

void ShowPrompt(UI_WINDOW_OBJECT* window, const char* name, const char* text) {
  if (UI_WINDOW_OBJECT* prompt = window->Find(name)) {
    prompt->SetText(text);
    prompt->Redisplay();
  }
}

void ShowArray(UI_WINDOW_OBJECT* window, const ArrayRecord& record, int array, const AdapterCommandSender& send) {
  char text[96];
  std::snprintf(text, sizeof text, "Array %d", array + 1);
  ShowPrompt(window, "ARRAY_NO", text);
  std::snprintf(text, sizeof text, "%llu MB", static_cast<unsigned long long>(record.size / 2048));
  ShowPrompt(window, "ARRAY_SIZE", text);
  // Capped because the count indexes the record's channel and target columns below; a larger
  // stored count would read past them.
  const uint32_t members = std::min<uint32_t>(record.memberCount, kMaxColumns);
  std::snprintf(text, sizeof text, "%u", members);
  ShowPrompt(window, "STRIPE_NO", text);

  if (auto* list = Child<UIW_VT_LIST>(window, "ARRAY_LIST")) {
    // The same window is filled again on every turn, so the rows of the array shown before must go
    // first.
    list->QueryInfo(INFO_CLEAR_LIST, nullptr);
    // An array without members has no member size (and nothing to divide it by).
    const uint64_t memberMB = members != 0 ? record.size / members / 2048 : 0;
    // Every row shows the same size, the array's size shared evenly: 12288000 blocks over 3
    // members is 4096000 each, and 2048 blocks to the MB gives 2000MB.
    for (uint32_t m = 0; m < members; ++m) {
      const int channel = static_cast<int>(record.channel[m]);
      const int target = static_cast<int>(record.target[m]);
      uint8_t inquiry[std::max(kInquiryBuffer, DEVICE_INQUIRY_TEXT_SIZE)] = {};
      char vendor[kVendorLength + 1] = {};
      // A member with its channel or target out of range is not queried; its row still appears,
      // with the zero-filled vendor text left empty.
      if (channel >= 0 && channel < kMaxChannels && target >= 0 && target < kTargetsPerChannel) {
        ReadDeviceInquiryText(channel, target, inquiry, send);
        std::memcpy(vendor, inquiry + kVendorOffset, kVendorLength);
      }
      std::snprintf(text, sizeof text, " Channel - %d Target - %d Size - %lluMB Vendor - %s", channel + 1, target,
                    static_cast<unsigned long long>(memberMB), vendor);
      list->Add(new UIW_BUTTON(0, 0, static_cast<int>(std::strlen(text)), text));
    }
    list->Event(UI_EVENT(KE_REDISPLAY));
  }
  // The picture is named by the zero-based array and the members less one: the third array with 4
  // members loads "array_2_3".
  if (members != 0) {
    std::snprintf(text, sizeof text, "array_%d_%u", array, members - 1);
  } else {
    std::snprintf(text, sizeof text, "array0");
  }
  if (auto* picture = Child<UIW_BUTTON>(window, "ARRAYNUM")) {
    picture->LoadBitmap(text);
    picture->Redisplay();
  }
}

}  // namespace

void ShowArrayPropertiesStep(AdapterWindow* panel, int array) {
  WindowManager* windows = WindowManager::Current();
  if (panel == nullptr || windows == nullptr) return;
  if (EventManager* events = EventManager::Current()) events->SetDeviceMode(DEVTYPE_MOUSE, CURSOR_ARROW);
  auto* window = new UIW_WINDOW("RAIDSCRN.DAT~ARRAY_PROPERTIES");
  window->woAdvancedFlags |= WOAF_NO_DESTROY;
  StyleHelpPrompts(window);
  windows->Center(window);
  windows->Attach(window);
  for (const char* name : {"ARRAY_NO", "ARRAY_SIZE", "STRIPE_NO"}) SetPromptStyle(window->Find(name), 2);

  // The commands go the way the panel's requests go.
  RequestQueue* queue = panel->Host() != nullptr ? panel->Host()->Queue() : nullptr;
  // Without a host or a queue the commands go directly through SendAdapterCommand.
  const AdapterCommandSender send = queue != nullptr ? queue->sender() : AdapterCommandSender(SendAdapterCommand);
  static constexpr EVENT_TYPE kCodes[] = {EV_OK, EV_PREVIOUS, EV_NEXT, KE_HELP};
  int shown = array;
  for (;;) {
    // The table may change under the window (a re-read): every turn reads it afresh.
    const ArrayTable& table = panel->EditArrays();
    const int count = static_cast<int>(std::min<uint32_t>(table.count, kMaxArrays));
    shown = std::clamp(shown, 0, kMaxArrays - 1);
    ShowArray(window, table.arrays[static_cast<size_t>(shown)], shown, send);
    const EVENT_TYPE answer = RunModal(window, kCodes, 4);
    if (answer == EV_OK) {
      windows->Remove(window);
      break;
    }
    if (answer == -1) break;
    if (answer == EV_PREVIOUS && shown > 0) --shown;
    // With 3 arrays Next stops at index 2; with none the bound is -1 and the index stays.
    if (answer == EV_NEXT && shown < count - 1) ++shown;
    if (answer == KE_HELP) WinHelpA(window->hwnd, "RAID.HLP", HELP_CONTEXT, kHelpContext);
  }
  // The window is flagged WOAF_NO_DESTROY, and both ways out of the loop end in this one delete.
  delete window;
}
