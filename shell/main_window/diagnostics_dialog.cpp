// The diagnostics dialog of one drive: where it is, what it is and how big, the test category
// (the second, the timed test, has no test types) and the test type.
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/requests/adapter_queries.h"
#include "engine/requests/completion_callbacks.h"
#include "engine/requests/event_loop/run_request_sync.h"
#include "platform/kit/event_manager.h"
#include "platform/kit/window_manager.h"
#include "platform/win32/winhelp.h"
#include "shell/adapter_panel/adapter_window.h"
#include "shell/dialogs/dialog_layer.h"
#include "shell/event_codes.h"
#include "shell/main_window/main_window.h"

namespace {

constexpr int kTestCategories = 3;
constexpr int kTestTypes = 2;
constexpr ULONG_PTR kDiagnosticsHelpContext = 29;

// Inquiry names are blank padded to their field's width.
std::string Trimmed(const char* text) {
  // `text` must not be null, because std::string cannot be built from a null pointer. Leading
  // blanks stay.
  std::string s = text;
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

void Show(UI_WINDOW_OBJECT* window, const char* name, const std::string& text) {
  if (UI_WINDOW_OBJECT* prompt = window->Find(name)) {
    prompt->SetText(text.c_str());
    SetPromptStyle(prompt, 2);
  }
}

// Returns the lowest marked index, or -1 when nothing is marked; the caller then keeps the 0 it
// wrote at the start.
int FirstMarked(const uint8_t* marks, int count) {
  for (int i = 0; i < count; ++i)
    if (marks[i]) return i;
  return -1;
}

}  // namespace

// Fills the dialog from the display image and a device inquiry, then runs it in a loop until it is
// confirmed, cancelled or gone. The show, hide and help codes keep the loop going. Returns EV_OK
// or EV_CANCEL; either output pointer may be null.
EVENT_TYPE MainWindow::RunDiagnosticsDialog(int channel, int target, int* category, int* type) {
  // Written in every case, so that no caller reads what was there before.
  if (category != nullptr) *category = 0;
  if (type != nullptr) *type = 0;
  EventManager* events = EventManager::Current();
  if (events) events->SetDeviceMode(DEVTYPE_MOUSE, CURSOR_WAIT);
  auto* window = new UIW_WINDOW("raidscrn.dat~DIAGNOSTICS");
  // A close only takes it off the screen: it is deleted here.
  window->woAdvancedFlags |= WOAF_NO_DESTROY;

  char address[48];
  // The channel is shown counting from 1 and the target from 0: channel 0, target 3 reads "Channel
  // 1, Target 3".
  std::snprintf(address, sizeof address, "Channel %d, Target %d", channel + 1, target);
  Show(window, "DEVICE_ADDRESS", address);

  AdapterWindow* panel = Panel();
  // Guards both uses of DeviceIndex below: the lookup in the display image and the inquiry. An
  // unknown position sends no request and leaves the identity empty.
  const bool known = channel >= 0 && channel < kMaxChannels && target >= 0 && target < kTargetsPerChannel;
  DeviceEntry* entry =
      panel != nullptr && known ? &panel->DisplayImage().devices[static_cast<size_t>(DeviceIndex(channel, target))] : nullptr;
  // The request block points at this stack buffer, so the request has to be over when
  // RunRequestSync returns.
  uint8_t answer[DEVICE_INFO_SIZE] = {};
  RequestBlock* block = NewRequestBlock();
  block->data = answer;
  block->owner = WindowManager::Current();
  block->status = REQUEST_PENDING;
  block->item = entry;
  const bool answered =
      known && RunRequestSync(block, REQ_DEVICE_INFO, requestQueue_.get(), DeviceIndex(channel, target), StoreRequestStatus) == 0;
  FreeRequestBlock(block);
  DeviceInfo info;
  std::string identity;
  if (answered && DecodeDeviceInfo(answer, sizeof answer, &info)) identity = Trimmed(info.vendor) + " " + Trimmed(info.product);
  Show(window, "DRIVE_ID", identity);
  char size[32];
  // Dividing by 2048 gives MB from 512-byte blocks and drops the remainder: 2,048,000 shows "1000
  // MB.", and a missing entry shows "0 MB.".
  std::snprintf(size, sizeof size, "%ld MB.", static_cast<long>(entry != nullptr ? entry->size / 2048 : 0));
  Show(window, "SIZE", size);

  // The pointer is kept because the window cannot find the list again once it has been subtracted.
  // `typeShown` records whether the window holds the list at the moment.
  UI_WINDOW_OBJECT* testType = window->Find("TEST_TYPE");
  bool typeShown = testType != nullptr;
  WindowManager* windows = WindowManager::Current();
  if (windows) windows->Center(window);
  StyleHelpPrompts(window);
  if (windows) windows->Attach(window);
  if (events) events->SetDeviceMode(DEVTYPE_MOUSE, CURSOR_ARROW);

  static constexpr EVENT_TYPE kCodes[] = {EV_OK, EV_CANCEL, EV_DIAG_SHOW_TYPE, EV_DIAG_HIDE_TYPE, KE_HELP};
  // Starting from EV_CANCEL makes a window that vanished under the modal loop count as cancelled.
  EVENT_TYPE result = EV_CANCEL;
  for (;;) {
    EVENT_TYPE code = RunModal(window, kCodes, static_cast<int>(sizeof kCodes / sizeof kCodes[0]));
    if (code == EV_DIAG_HIDE_TYPE) {
      if (typeShown) {
        window->Subtract(testType);
        typeShown = false;
        window->Redisplay();
      }
      continue;
    }
    if (code == EV_DIAG_SHOW_TYPE) {
      if (!typeShown && testType != nullptr) {
        window->Add(testType);
        typeShown = true;
        window->Redisplay();
      }
      continue;
    }
    if (code == KE_HELP) {
      WinHelpA(window->hwnd, "RAID.HLP", HELP_CONTEXT, kDiagnosticsHelpContext);
      continue;
    }
    if (code == EV_OK) {
      uint8_t categories[kTestCategories] = {};
      uint8_t types[kTestTypes] = {};
      ReadListMarks(window, "TEST_CATEGORY", categories, kTestCategories);
      // The marks are read through the list itself rather than the window, so this also works
      // while the list is hidden.
      if (testType != nullptr) ReadListMarks(testType, "TEST_TYPE", types, kTestTypes);
      int chosenCategory = FirstMarked(categories, kTestCategories);
      int chosenType = FirstMarked(types, kTestTypes);
      if (category != nullptr && chosenCategory >= 0) *category = chosenCategory;
      if (type != nullptr && chosenType >= 0) *type = chosenType;
      result = EV_OK;
    }
    break;  // EV_OK, EV_CANCEL, or the window gone (-1)
  }
  if (windows) windows->Remove(window);
  // A hidden list is no longer among the window's children, so deleting the window would not reach
  // it. A shown one is left to the window, since deleting it here too would free it twice.
  if (!typeShown) delete testType;
  delete window;
  return result;
}
