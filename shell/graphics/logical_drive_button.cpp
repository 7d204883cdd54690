/*
 * Runs a logical drive's icon: its picture, its hint, its menu and its drag onto INIT_BUTTON or
 * PARITY_BUTTON. A left press starts the drag, moves switch the cursor, and the release calls
 * Drop, which asks the drop rules and sends the chosen target its event. Drop sets initializeWord
 * or checkWord before sending, and the icon refuses further drops until the word is cleared. The
 * bullseye flag is shared by the whole program, so it is reset when a drag starts and when it
 * ends.
 */
#include "shell/graphics/logical_drive_button.h"

#include <cstdio>
#include <cstring>

#include "engine/requests/dispatcher_state.h"
#include "platform/kit/event_manager.h"
#include "shell/adapter_panel/adapter_window.h"
#include "shell/dialogs/dialog_layer.h"
#include "shell/dialogs/message_table.h"
#include "shell/event_codes.h"
#include "shell/graphics/drag_drop.h"
#include "shell/graphics/drop_rules.h"
#include "shell/graphics/drop_targets.h"
#include "shell/graphics/graphics_state.h"
#include "shell/graphics/hint_buttons.h"
#include "shell/main_window/main_window.h"
#include "shell/main_window/screen_lock.h"
#include "shell/shell_state.h"

LogicalDriveButton::LogicalDriveButton(int slot, int left, int top, const char* bitmap, AdapterWindow* panel)
    : UIW_BUTTON(left, top, LOGICAL_DRIVE_ICON_WIDTH, "", 0x11, WOF_MINICELL | WOF_NON_SELECTABLE | WOF_JUSTIFY_CENTER,
                 nullptr, EV_LD_BUTTON, bitmap),
      index(slot),
      owner(panel) {
  std::strncpy(shownBitmap, bitmap != nullptr ? bitmap : "", sizeof shownBitmap - 1);
}

bool LogicalDriveButton::Show(const char* name, bool selectable) {
  // The same name returns before `selectable` is looked at, so that argument takes effect only
  // together with a new picture.
  if (name == nullptr || std::strncmp(shownBitmap, name, sizeof shownBitmap) == 0) return false;
  // The second argument of ChangeFlags names the flags to clear and the first those to set.
  if (selectable)
    ChangeFlags(0, WOF_NON_SELECTABLE);
  else
    ChangeFlags(WOF_NON_SELECTABLE, 0);
  LoadBitmap(name);
  Redisplay();
  std::strncpy(shownBitmap, name, sizeof shownBitmap - 1);
  // strncpy writes no terminator when the name fills the space, and the comparison above needs
  // one.
  shownBitmap[sizeof shownBitmap - 1] = '\0';
  return true;
}

bool LogicalDriveIconBusy(const LogicalDriveButton* icon) {
  // Only 1 counts in the initialize word, while any value but 0 counts in the other two. No icon
  // means not busy.
  return icon != nullptr && (icon->initializeWord == 1 || icon->checkWord != 0 || icon->reconstructionWord != 0);
}

namespace {

// "Drive already Saved. Initialize ?" and "Is not OPTIMAL and  REDUNDANT  !!!".
constexpr int kAlreadySavedRow = 70;
constexpr int kNotRedundantRow = 71;

// Prefers the window that hosts the panel and falls back to the program's main window when there
// is no panel, no host or a window of another class. The result can still be null, which Drop
// checks.
MainWindow* MainOf(AdapterWindow* panel) {
  if (panel != nullptr)
    if (auto* main = dynamic_cast<MainWindow*>(panel->Host() != nullptr ? panel->Host()->Window() : nullptr)) return main;
  return Shell().MainWindowInstance;
}

// For an anchor with left 200 and bottom 80, characters 8 wide and a text 100 wide, the hint runs
// from x 152 to 302 and from y 86 to 106.
RECT BelowLeft(const RECT& anchor, int w, MainWindow* main) {
  const int left = anchor.left - 6 * HintCharWidth(main);
  return RECT{left, anchor.bottom + 6, left + w + 50, anchor.bottom + 6 + HINT_HEIGHT};
}

}  // namespace

void LogicalDriveButton::ShowHint() {
  if (entry == nullptr || owner == nullptr) return;
  char text[HINT_TEXT_SIZE];
  // Slots count from 0 and the user sees them from 1: slot 0 reads "Logical Drive 1". A slot at or
  // above the panel's count has no logical drive yet, so no RAID level is printed.
  if (index < owner->LogicalDriveCount())
    std::snprintf(text, sizeof text, "Logical Drive %d, RAID %d", index + 1, entry->raidLevel);
  else
    std::snprintf(text, sizeof text, "Unconfigured Logical Drive %d", index + 1);
  // Read again for each hint, since the icon may have moved with its window.
  if (hwnd != nullptr) GetWindowRect(hwnd, &windowRect);
  ::ShowHint(MainOf(owner), text, BelowLeft, windowRect);
}

void LogicalDriveButton::Drop(POINT cursor) {
  MainWindow* main = MainOf(owner);
  if (main != nullptr && owner != nullptr) {
    char title[32];
    std::snprintf(title, sizeof title, "LOGICAL DRIVE %d", index + 1);
    // This is the count saved on the adapter, while owner->LogicalDriveCount() below is the
    // panel's own. A slot between the two was made but not saved, and the rule lets it start
    // without a question.
    const int adapterCount = owner->AdapterImage().logicalDriveCount;
    if (OverTarget(main, "INIT_BUTTON", cursor)) {
      const InitializeDrop rule =
          InitializeDropRule(index, LogicalDriveIconBusy(this), adapterCount, owner->LogicalDriveCount());
      bool go = rule == InitializeDrop::kAtOnce;
      // Any answer but EV_OK leaves `go` false: no word is set and the target hears nothing.
      if (rule == InitializeDrop::kAskFirst) go = ShowMessageRow(kAlreadySavedRow, EV_CANCEL) == EV_OK;
      if (go)
        if (auto* target = dynamic_cast<UIW_BUTTON*>(main->Find("INIT_BUTTON"))) {
          // The word is set before the event goes out, so the icon already counts as busy when the
          // queued command is handled.
          initializeWord = 1;
          target->Event(UI_EVENT(EV_LD_DROP_INITIALIZE, index));
        }
    } else if (OverTarget(main, "PARITY_BUTTON", cursor)) {
      // The check is judged on the adapter image, not on what the panel shows, so a logical drive
      // not saved yet falls under kNothing and gets no message.
      switch (CheckDropRule(owner->AdapterImage(), adapterCount, index, initializeWord, checkWord, reconstructionWord)) {
        case CheckDrop::kNotRedundant:
          ShowMessage(nullptr, nullptr, MessageTable[kNotRedundantRow].kind, EV_OK, 0, 1, nullptr, title,
                      MessageTable[kNotRedundantRow].text);
          break;
        case CheckDrop::kAccepted:
          if (auto* target = dynamic_cast<UIW_BUTTON*>(main->Find("PARITY_BUTTON"))) {
            checkWord = 1;
            target->Event(UI_EVENT(EV_LD_DROP_CHECK, index));
          }
          break;
        case CheckDrop::kNothing:
          break;
      }
    }
  }
  // Reached on every path, also when the icon was let go over no target, so the drag state and its
  // cursor are always cleared.
  dragging = 0;
  GraphicsValues().LogicalDriveBullseyeShown = false;
  EndDragCursor();
}

EVENT_TYPE LogicalDriveButton::Event(const UI_EVENT& event) {
  // A locked screen opens no menu and starts no drag.
  const bool locked = ScreenLocked(MainOf(owner));
  // EV_LD_BUTTON is the value the constructor gave the kit button. It becomes a queued EV_LD_MENU
  // with the slot, the same event a right press queues.
  if (event.type == EV_LD_BUTTON) {
    if (!locked)
      if (EventManager* events = EventManager::Current()) events->Put(UI_EVENT(EV_LD_MENU, index, 0, this), Q_END);
    return event.type;
  }
  if (event.type != E_MSWINDOWS) return UIW_BUTTON::Event(event);
  POINT cursor;
  // The targets are compared in screen coordinates, but the mouse message carries client ones, so
  // the position is asked for here.
  GetCursorPos(&cursor);
  switch (event.message.message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      // An icon without a logical drive, with its slot at or above the count, cannot be dragged;
      // neither can any icon in view-only mode.
      if (Dispatcher().ViewOnlyMode == 0 && !locked && owner != nullptr && index < owner->LogicalDriveCount()) {
        dragging = 1;
        // The flag has to match the no-drop cursor set next, because the move code changes the
        // cursor only when the two states differ.
        GraphicsValues().LogicalDriveBullseyeShown = false;
        ShowDragCursor(DragCursor::kNoDrop);
      }
      break;
    case WM_MOUSEMOVE:
      if (dragging) {
        MainWindow* main = MainOf(owner);
        const bool over = OverTarget(main, "INIT_BUTTON", cursor) || OverTarget(main, "PARITY_BUTTON", cursor);
        bool& shown = GraphicsValues().LogicalDriveBullseyeShown;
        // The cursor is set only on entering or leaving a target, not on every move.
        if (over != shown) {
          ShowDragCursor(over ? DragCursor::kBullseye : DragCursor::kNoDrop);
          shown = over;
        }
        // Moves during a drag stop here: the kit button does not see them and no hint appears.
        return 0;
      }
      if (Shell().ObjectIdentificationOn) ShowHint();
      break;
    case WM_LBUTTONUP:
      if (dragging) {
        // The button lets the mouse go first: a question the drop asks must get the clicks.
        EVENT_TYPE answer = UIW_BUTTON::Event(event);
        Drop(cursor);
        return answer;
      }
      break;
    case WM_RBUTTONDOWN:
      if (!locked)
        if (EventManager* events = EventManager::Current()) events->Put(UI_EVENT(EV_LD_MENU, index, 0, this), Q_END);
      // The right press ends here even with the screen locked, so the kit button never gets it.
      return 0;
    default:
      break;
  }
  return UIW_BUTTON::Event(event);
}
