// The screen lock: its dialogs, what it makes unavailable and gives back, and what the switch
// refuses while it holds.
#include "shell/main_window/screen_lock.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "engine/requests/dispatcher_state.h"
#include "platform/kit/controls.h"
#include "platform/kit/event_manager.h"
#include "platform/kit/window_manager.h"
#include "shell/adapter_panel/adapter_window.h"
#include "shell/commands/command_routes.h"
#include "shell/commands/command_steps.h"
#include "shell/dialogs/dialog_layer.h"
#include "shell/dialogs/message_table.h"
#include "shell/event_codes.h"
#include "shell/graphics/logical_drive_button.h"
#include "shell/main_window/main_window.h"
#include "shell/shell_state.h"
#include "windows/progress/mdi_monitor_window.h"

namespace {

// The single lock state of the program, shared by the lock dialog, the main window's lock methods
// and RememberWhileLocked. The object pointers in it are not owned. They are compared by address,
// and other windows are touched again only after a check that they are still attached.
ScreenLockState gLock;

constexpr int kPasswordsDifferRow = 46;

bool IsHeldKind(const UI_WINDOW_OBJECT* object) {
  const int16_t id = object->ClassID();
  return id == ID_BUTTON || id == ID_COMBO_BOX || id == ID_VT_LIST || object->stringID == "TOOLBAR_1";
}

bool NonSelectable(const UI_WINDOW_OBJECT* object) { return (object->woFlags & WOF_NON_SELECTABLE) != 0; }

// Every object the lock holds, in `main`: its direct buttons, lists, combo box and first
// toolbar, and its menu bar's items; of the menu that holds UNLOCK, every item but UNLOCK
// (the way out stays open).
template <class Visit>
void ForEachHeldObject(MainWindow& main, Visit visit) {
  for (ListElement* e = main.children.First(); e != nullptr; e = e->Next()) {
    auto* object = static_cast<UI_WINDOW_OBJECT*>(e);
    if (IsHeldKind(object)) visit(object);
  }
  auto* bar = dynamic_cast<UIW_PULL_DOWN_MENU*>(main.Find("MAIN_MENU"));
  // Without a menu bar the direct children have still been visited, so the lock covers them.
  if (bar == nullptr) return;
  for (ListElement* e = bar->children.First(); e != nullptr; e = e->Next()) {
    auto* item = dynamic_cast<UIW_PULL_DOWN_ITEM*>(static_cast<UI_WINDOW_OBJECT*>(e));
    if (item == nullptr) continue;
    UI_WINDOW_OBJECT* unlock = item->Find("UNLOCK");
    // For the menu that holds UNLOCK, the item itself is not visited, only its entries: with the
    // item unavailable the user could not open the menu to reach UNLOCK.
    if (unlock == nullptr || item->menu == nullptr) {
      visit(item);
      continue;
    }
    for (ListElement* m = item->menu->children.First(); m != nullptr; m = m->Next())
      if (auto* entry = static_cast<UI_WINDOW_OBJECT*>(m); entry != unlock) visit(entry);
  }
}

// Null when the lock does not hold the object. The result points into gLock.held, so it must not
// be used after an entry is added there.
ScreenLockState::Held* FindHeld(const UI_WINDOW_OBJECT* object) {
  for (ScreenLockState::Held& h : gLock.held)
    if (h.object == object) return &h;
  return nullptr;
}

void MakeUnavailable(UI_WINDOW_OBJECT* object) {
  if (!NonSelectable(object)) object->ChangeFlags(WOF_NON_SELECTABLE, 0);
  object->Redisplay();
}

// Waits out the delay of the wrong unlocks before, keeping the program running meanwhile.
void WaitForUnlockDelay() {
  EventManager* events = EventManager::Current();
  WindowManager* windows = WindowManager::Current();
  // Events dispatched here can ask for the lock dialog again. RunLockDialog has already set
  // dialogOpen by then, so such a request ends as cancelled instead of nesting. The loop pauses
  // only when no event was taken, so a queue with work is drained without sleeping.
  while (gLock.NowMs() < gLock.unlockNotBeforeMs) {
    UI_EVENT event;
    if (events != nullptr && events->Get(event, Q_NO_BLOCK) == 0) {
      if (windows != nullptr) windows->Event(event);
      continue;
    }
    if (gLock.waitStep) gLock.waitStep();
    else std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// Null both when no object has the name and when the object is not a string field; RunLockDialog
// then ends as cancelled.
UIW_STRING* Field(UI_WINDOW_OBJECT* window, const char* name) {
  return dynamic_cast<UIW_STRING*>(window->Find(name));
}

void WipeFields(UIW_STRING* first, UIW_STRING* second) {
  for (UIW_STRING* field : {first, second})
    if (field != nullptr) {
      field->Wipe();
      field->Redisplay();
    }
}

}  // namespace

uint64_t ScreenLockState::NowMs() const {
  if (clockMs) return clockMs();
  using namespace std::chrono;
  // A steady clock, so setting the system time can neither shorten nor stretch an unlock delay.
  return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

ScreenLockState& ScreenLockValues() { return gLock; }
// Resets the test hooks along with the rest. Objects that a lock made unavailable keep their flag,
// since only SetScreenLock gives them back.
void ResetScreenLockState() {
  gLock.password.Clear();
  gLock = ScreenLockState{};
}

uint64_t UnlockDelayMs(int wrongUnlocks) {
  if (wrongUnlocks <= 0) return 0;
  // One wrong unlock gives 1000 ms, four give 1000 << 3 = 8000 ms, seven or more give 64000 ms.
  // The cap also keeps the shift inside the width of the type.
  return 1000ull << std::min(wrongUnlocks - 1, 6);
}

bool ScreenLocked(const MainWindow* main) {
  // The answer comes from the window's own field, not from gLock.applied. With no main window at
  // all the screen counts as unlocked.
  if (main == nullptr) main = Shell().MainWindowInstance;
  return main != nullptr && main->locked != 0;
}

bool RefusedWhileLocked(EVENT_TYPE code) {
  switch (code) {
    // Bookkeeping of rebuilds that run on: a locked screen keeps following them.
    case EV_MARK_REBUILDING:
    case EV_CLEAR_REBUILD_MARK:
    case EV_REBUILD_PROGRESS:
      return false;
    case EV_ARRAY_MENU:
    case EV_LD_MENU:
    case EV_DEVICE_MENU:
    case EV_CHANNEL_BUTTON_1:
    case EV_CHANNEL_BUTTON_2:
    case EV_CHANNEL_BUTTON_3:
    case EV_ENCLOSURE_MANAGE:
    case EV_ALERT_CLICKED:
    case EV_FLUSH_CACHE:
    case EV_TOGGLE_ALARM:
    case EV_ALARM_COMMAND:
    case EV_SELECT_FIRMWARE_FILE:
    case EV_SELECT_FIRMWARE_FILE_2:
    case EV_VIEW_LOG:
    case EV_REBUILD_RATE:
    case EV_RATE_APPLY:
    case EV_EXIT:
      return true;
    default:
      break;
  }
  // Codes not named above are judged by their command family. The rebuild codes have already
  // returned, so their family cannot refuse them.
  const CommandFamily family = CommandFamilyOf(code);
  return family == CommandFamily::Configuration || family == CommandFamily::DriveOperation;
}

bool RememberWhileLocked(UI_WINDOW_OBJECT* item, bool enable) {
  if (!gLock.applied || item == nullptr) return false;
  ScreenLockState::Held* held = FindHeld(item);
  if (held == nullptr) return false;
  // Only the wanted state is stored; SetScreenLock applies it at the unlock. An item disabled
  // during the lock therefore stays unavailable afterwards, even if it was available before.
  held->ownNonSelectable = !enable;
  MakeUnavailable(item);
  return true;
}

// ---- The lock on the main window ----

void MainWindow::SetScreenLock(int unlocked) {
  WindowManager* windows = WindowManager::Current();
  // The argument reads the other way round from the method's name: 0 locks, any other value
  // unlocks.
  if (!unlocked) {
    // A second lock must not record the states again. The objects are unavailable by now, so each
    // would be noted as unavailable of its own and the unlock would leave it so.
    if (!gLock.applied) {
      gLock.held.clear();
      gLock.heldWindows.clear();
      ForEachHeldObject(*this, [](UI_WINDOW_OBJECT* object) {
        // The object's state has to be read before MakeUnavailable sets the flag.
        gLock.held.push_back({object, NonSelectable(object)});
        MakeUnavailable(object);
      });
      // Windows left open (configuration, enclosure, rate) take no input meanwhile; the
      // monitors keep following their operations.
      if (windows != nullptr)
        for (UI_WINDOW_OBJECT* window : windows->Windows()) {
          // A window that is already unavailable is not recorded, or the unlock would make it
          // available.
          if (window == this || dynamic_cast<MdiMonitorWindow*>(window) != nullptr || NonSelectable(window)) continue;
          window->ChangeFlags(WOF_NON_SELECTABLE, 0);
          gLock.heldWindows.push_back(window);
        }
      gLock.applied = true;
    }
    // The performance monitor leaves the screen while locked but is not deleted; the unlock
    // attaches the same window again.
    if (performanceMonitorOn && performanceMonitorWindow != nullptr && windows != nullptr)
      windows->Remove(performanceMonitorWindow);
    if (current != nullptr && !current->IsSelectable()) Event(UI_EVENT(S_RESELECT_CURRENT));
    return;
  }
  if (gLock.applied) {
    // Cleared before anything is given back. While it is set, RememberWhileLocked makes a held
    // item unavailable again and HoldScreenLock takes back whatever has become available.
    gLock.applied = false;
    ForEachHeldObject(*this, [](UI_WINDOW_OBJECT* object) {
      const ScreenLockState::Held* held = FindHeld(object);
      // An object with no entry, such as one added during the lock, counts as available.
      const bool own = held != nullptr && held->ownNonSelectable;
      if (own != NonSelectable(object)) object->ChangeFlags(own ? WOF_NON_SELECTABLE : 0, own ? 0 : WOF_NON_SELECTABLE);
      object->Redisplay();
    });
    // A logical-drive icon is available while it holds a logical drive, whatever it was at the lock.
    if (AdapterWindow* panel = Panel())
      for (int slot = 0; slot < kMaxLogicalDrives; ++slot)
        if (LogicalDriveButton* icon = panel->Icon(slot)) {
          // With three logical drives, slots 0 to 2 become available and the later ones
          // unavailable.
          const bool empty = slot >= panel->LogicalDriveCount();
          if (empty != NonSelectable(icon))
            icon->ChangeFlags(empty ? WOF_NON_SELECTABLE : 0, empty ? 0 : WOF_NON_SELECTABLE);
        }
    // A window may have been closed during the lock, so its stored pointer is used only if the
    // window manager still has it attached.
    if (windows != nullptr)
      for (UI_WINDOW_OBJECT* window : gLock.heldWindows)
        if (windows->IsAttached(window)) window->ChangeFlags(0, WOF_NON_SELECTABLE);
    gLock.held.clear();
    gLock.heldWindows.clear();
    // The access mode comes back over the lock: view-only keeps the configuration objects out.
    SetAccessMode(Dispatcher().ViewOnlyMode == 1 ? 0 : 1);
  }
  if (performanceMonitorOn && performanceMonitorWindow != nullptr && windows != nullptr)
    windows->Attach(performanceMonitorWindow);
  if (current != nullptr && !current->IsSelectable()) Event(UI_EVENT(S_RESELECT_CURRENT));
}

void MainWindow::HoldScreenLock() {
  if (!gLock.applied) return;
  ForEachHeldObject(*this, [](UI_WINDOW_OBJECT* object) {
    // An object still unavailable needs nothing. The rest were made available or added since the
    // lock, and are recorded before being made unavailable again.
    if (NonSelectable(object)) return;
    // Made available by someone else meanwhile: that is its own state after the unlock.
    if (ScreenLockState::Held* held = FindHeld(object)) held->ownNonSelectable = false;
    else gLock.held.push_back({object, false});
    MakeUnavailable(object);
  });
}

// Mode 0 asks for a new password and locks; mode 1 checks the password and unlocks. EV_OK means
// that the lock was set or lifted. A wrong password returns EV_CANCEL, just as a cancelled dialog
// does.
EVENT_TYPE MainWindow::RunLockDialog(int mode) {
  if (gLock.dialogOpen) return EV_CANCEL;
  gLock.dialogOpen = true;
  // Clears dialogOpen on every way out, the early returns included; otherwise no later lock or
  // unlock dialog could open.
  struct Closed {
    ~Closed() { gLock.dialogOpen = false; }
  } closed;
  WindowManager* windows = WindowManager::Current();
  if (windows == nullptr) return EV_CANCEL;
  ShowHourGlass();
  // The delay is waited out before the window exists, so no password can be entered during it.
  if (mode == 1) WaitForUnlockDelay();

  auto* window = new UIW_WINDOW(mode == 0 ? "raidscrn.dat~PASSWORD_WINDOW" : "raidscrn.dat~UNLOCK_WINDOW");
  // The window is deleted explicitly below, after its fields have been read and wiped, so the kit
  // must not destroy it first.
  window->woAdvancedFlags |= WOAF_NO_DESTROY;
  windows->Center(window);
  StyleHelpPrompts(window);
  windows->Attach(window);
  UIW_STRING* password = Field(window, "PASSWORD");
  UIW_STRING* reenter = Field(window, "REENTER");

  enum class Outcome { Cancel, Success, Failure } outcome = Outcome::Cancel;
  static constexpr EVENT_TYPE kCodes[] = {EV_OK, EV_CANCEL};
  // Without both fields the dialog cannot work: it ends as cancelled.
  while (password != nullptr && reenter != nullptr) {
    if (RunModal(window, kCodes, 2) != EV_OK) break;
    std::string first = password->text;
    if (mode == 1) {
      // An entry over the length limit counts as a wrong password and is not compared.
      const bool right = first.size() <= LOCK_PASSWORD_MAX && gLock.password.Matches(first);
      WipeString(first);
      outcome = right ? Outcome::Success : Outcome::Failure;
      break;
    }
    std::string second = reenter->text;
    const int refusal = CheckNewLockPassword(first, second);
    // The password must be stored before the local copies are wiped. A refused pair leaves the
    // stored password alone and the loop asks again.
    if (refusal == 0) gLock.password.Set(first);
    WipeString(first);
    WipeString(second);
    if (refusal == 0) {
      outcome = Outcome::Success;
      break;
    }
    WipeFields(password, reenter);
    ShowCommandMessage(refusal == kPasswordsDifferRow ? kPasswordsDifferRow : MSG_BAD_PASSWORD);
  }
  WipeFields(password, reenter);
  windows->Remove(window);
  delete window;
  ShowArrow();

  if (outcome == Outcome::Cancel) return EV_CANCEL;
  if (outcome == Outcome::Failure) {
    // Counted before the delay is worked out: the third wrong unlock gives 1000 << 2 = 4000 ms
    // from now. The time is set before the message appears, so reading it uses up part of the
    // delay.
    ++gLock.wrongUnlocks;
    gLock.unlockNotBeforeMs = gLock.NowMs() + UnlockDelayMs(gLock.wrongUnlocks);
    ShowCommandMessage(MSG_BAD_PASSWORD);
    return EV_CANCEL;
  }
  // A right password ends the run of wrong ones. The stored password goes too, so the next lock
  // has to set a new one.
  if (mode == 1) {
    gLock.wrongUnlocks = 0;
    gLock.unlockNotBeforeMs = 0;
    gLock.password.Clear();
  }
  SetScreenLock(mode == 0 ? 0 : 1);
  return EV_OK;
}
