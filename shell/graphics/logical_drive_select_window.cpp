/*
 * Builds one button per logical-drive slot, keeps the user's marks in `chosen` and reports the
 * outcome through the event queue. The constructor draws each slot from the owner's display image
 * and gives its button a numbered stringID. Click turns that stringID back into a slot, tests the
 * slot against the owner's icons and images, and then flips its mark. OK, Cancel and an
 * unconfirmed close all lead to Finish, whose queued close comes back to Event and is let through
 * to the base window.
 */
#include "shell/graphics/logical_drive_select_window.h"

#include <cstdio>
#include <string>

#include "platform/kit/event_manager.h"
#include "platform/kit/window_manager.h"
#include "platform/win32/winhelp.h"
#include "shell/adapter_panel/adapter_window.h"
#include "shell/dialogs/dialog_layer.h"
#include "shell/dialogs/message_table.h"
#include "shell/event_codes.h"
#include "shell/graphics/logical_drive_button.h"

namespace {

// Slot i starts at 100 + 67 * i mini-cells, so slot 7 starts at 569 and its caption, 18 further
// right, at 587.
constexpr int kSlotLeft = 100;
constexpr int kSlotStep = 67;
constexpr int kPromptOffset = 18;
constexpr int kPromptTop = 12;
constexpr int kPromptWidth = 30;
constexpr int kButtonTop = 20;
constexpr uint16_t kSlotButtonFlags = 0x201;
constexpr uint16_t kSlotObjectFlags = WOF_MINICELL | WOF_JUSTIFY_CENTER;

// "This drive is already under construction", "Drive already Saved. Initialize ?" and
// "Is not OPTIMAL and  REDUNDANT  !!!".
constexpr int kUnderConstructionRow = 47;
constexpr int kAlreadySavedRow = 70;
constexpr int kNotRedundantRow = 71;

// A state above LD_FAILED takes LD_FAILED's digit, so an unexpected byte in the image cannot name
// a bitmap outside that range. `slot` must be a valid index of the image.
std::string StateBitmap(const ConfigImage& display, int slot) {
  const uint8_t state = display.logicalDrives[static_cast<size_t>(slot)].state;
  return std::string("hdbig") + static_cast<char>('0' + (state <= LD_FAILED ? state : LD_FAILED));
}

}  // namespace

LogicalDriveSelectWindow::LogicalDriveSelectWindow(const char* screenName, const char* title, int op,
                                                   AdapterWindow* panel)
    : UIW_WINDOW(screenName), owner(panel), operation(op) {
  woAdvancedFlags |= WOAF_NO_DESTROY;
  if (WindowManager* windows = WindowManager::Current()) windows->Center(this);
  StyleHelpPrompts(this);
  QueryInfo(INFO_WRITE_TEXT, const_cast<char*>(title != nullptr ? title : ""));
  chosen.fill(0);
  // Without an owner the count is 0, so no slot is used and the display image is not read through
  // a null pointer.
  const int count = owner != nullptr ? owner->LogicalDriveCount() : 0;
  for (int i = 0; i < kMaxLogicalDrives; ++i) {
    const int x = kSlotLeft + kSlotStep * i;
    char text[8];
    std::snprintf(text, sizeof text, "D%d", i + 1);
    auto* prompt = new UIW_PROMPT(x + kPromptOffset, kPromptTop, kPromptWidth, text, WOF_MINICELL);
    SetPromptStyle(prompt, 2);
    Add(prompt);
    const bool used = i < count;
    const std::string bitmap = used ? StateBitmap(owner->DisplayImage(), i) : "ldbig";
    // A button for an unused slot carries the value 0 instead of EV_ITEM_CLICKED; Click's test
    // against the drive count turns such a slot away as well.
    auto* button = new UIW_BUTTON(x, kButtonTop, kSlotStep, "", kSlotButtonFlags, kSlotObjectFlags, nullptr,
                                  used ? EV_ITEM_CLICKED : 0, bitmap.c_str());
    button->stringID = "LBUTTON_" + std::to_string(i);
    Add(button);
  }
}

void LogicalDriveSelectWindow::Click(UI_WINDOW_OBJECT* button) {
  if (button == nullptr || owner == nullptr) return;
  int slot = -1;
  // This is a substring search, so it relies on one-digit slot numbers: "LBUTTON_1" would also be
  // found in "LBUTTON_10".
  for (int i = 0; i < kMaxLogicalDrives && slot < 0; ++i)
    if (button->stringID.find("LBUTTON_" + std::to_string(i)) != std::string::npos) slot = i;
  if (slot < 0 || slot >= owner->LogicalDriveCount()) return;
  if (LogicalDriveIconBusy(owner->Icon(slot))) {
    ShowMessageRow(kUnderConstructionRow);
    return;
  }
  const bool choosing = chosen[static_cast<size_t>(slot)] == 0;
  if (operation == EV_LD_INITIALIZE) {
    // The question concerns a drive that is already in the adapter's image, not just in the
    // display image. With 2 drives there and 3 displayed, choosing slot 0 or 1 asks and slot 2
    // does not. Un-choosing skips the question, and an answer other than EV_OK leaves the mark as
    // it was.
    if (choosing && slot < owner->AdapterImage().logicalDriveCount &&
        ShowMessageRow(kAlreadySavedRow, EV_CANCEL) != EV_OK)
      return;
  } else {
    const LogicalDriveEntry& entry = owner->DisplayImage().logicalDrives[static_cast<size_t>(slot)];
    if (entry.raidLevel == 0 || entry.state != LD_OPTIMAL) {
      char title[32];
      std::snprintf(title, sizeof title, "LOGICAL DRIVE %d", slot + 1);
      ShowMessage(nullptr, nullptr, MessageTable[kNotRedundantRow].kind, EV_OK, 0, 1, nullptr, title,
                  MessageTable[kNotRedundantRow].text);
      return;
    }
  }
  // The mark changes after the last refusal has returned, so a refused click leaves both mark and
  // picture alone.
  chosen[static_cast<size_t>(slot)] = choosing ? 1 : 0;
  if (auto* picture = dynamic_cast<UIW_BUTTON*>(button)) {
    // Un-choosing works the picture out again from the display image, so it shows the drive's
    // present state and not the one at opening.
    picture->LoadBitmap(choosing ? "hdbigTick" : StateBitmap(owner->DisplayImage(), slot));
    picture->Redisplay();
  }
}

void LogicalDriveSelectWindow::Finish(EVENT_TYPE result) {
  // OK, Cancel and the close box end the window once: a second result would have the main
  // window delete it twice.
  if (finished_) return;
  finished_ = true;
  EventManager* events = EventManager::Current();
  if (events == nullptr) return;
  // The close must be queued ahead of the result: the receiver of EV_LD_SELECTION_DONE deletes
  // this window, and the close still has to be handled by it.
  events->Put(UI_EVENT(KE_CLOSE, LD_SELECTION_CLOSE_CONFIRMED), Q_END);
  events->Put(UI_EVENT(EV_LD_SELECTION_DONE, result, result == EV_OK ? operation : 0, this), Q_END);
}

EVENT_TYPE LogicalDriveSelectWindow::Event(const UI_EVENT& event) {
  switch (event.type) {
    case EV_ITEM_CLICKED:
      Click(static_cast<UI_WINDOW_OBJECT*>(event.data));
      return event.type;
    case EV_OK:
    case EV_CANCEL:
      Finish(event.type);
      return event.type;
    case KE_HELP:
      WinHelpA(hwnd, "RAID.HLP", HELP_CONTEXT,
               operation == EV_LD_CHECK_CONSISTENCY ? LD_SELECTION_HELP_CHECK : LD_SELECTION_HELP_INITIALIZE);
      return event.type;
    case KE_CLOSE:
      // A close without the confirming code is swallowed and becomes EV_CANCEL. That event reaches
      // Finish, which queues KE_CLOSE again with the code, and the second one falls through to the
      // base window.
      if (event.rawCode != LD_SELECTION_CLOSE_CONFIRMED) {
        if (EventManager* events = EventManager::Current()) events->Put(UI_EVENT(EV_CANCEL), Q_END);
        return event.type;
      }
      break;
    default:
      break;
  }
  return UIW_WINDOW::Event(event);
}
