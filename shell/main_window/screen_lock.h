// The screen lock as the rest of the program asks it (is the main window locked, which program
// codes the command switch refuses while it is), and what the lock keeps while it holds: the
// password, the wrong-unlock delay and the objects it made unavailable.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/kit/ui_event.h"
#include "shell/main_window/lock_password.h"

class MainWindow;
class UI_WINDOW_OBJECT;

// True while `main` is locked; with a null `main`, while the program's main window is.
bool ScreenLocked(const MainWindow* main = nullptr);
// True for the codes that change the adapter or open a window that can (configuration,
// logical-drive and drive commands, the results of configuration, batch and rate windows,
// Rescan, alert and enclosure, cache flush, alarm, firmware, the pop-up menus, the log and
// rate windows, exit): the switch takes them without effect while the screen is locked.
bool RefusedWhileLocked(EVENT_TYPE code);

// How long the next unlock waits after `wrongUnlocks` wrong ones: 0, then 1 s doubling to 64 s.
uint64_t UnlockDelayMs(int wrongUnlocks);

struct ScreenLockState {
  LockPassword password;
  int wrongUnlocks = 0;
  // The next unlock is not checked before this time (ClockMs).
  uint64_t unlockNotBeforeMs = 0;
  // Milliseconds of a steady clock (null: the system's); the step run while an unlock waits
  // for its delay (null: a short sleep). Tests give their own.
  std::function<uint64_t()> clockMs;
  std::function<void()> waitStep;
  // A lock or unlock dialog is up (a second one is not opened meanwhile).
  bool dialogOpen = false;
  // The lock holds: the objects below are unavailable.
  bool applied = false;
  // What the lock made unavailable, with whether each was unavailable of its own before.
  struct Held {
    UI_WINDOW_OBJECT* object;
    bool ownNonSelectable;
  };
  std::vector<Held> held;
  // Other windows on the screen the lock made unavailable.
  std::vector<UI_WINDOW_OBJECT*> heldWindows;

  uint64_t NowMs() const;
};
ScreenLockState& ScreenLockValues();
void ResetScreenLockState();

// For EnableMenuItemByName while the lock holds: the item's own state is remembered for the
// unlock, and the item stays unavailable. False when the lock does not hold the item.
bool RememberWhileLocked(UI_WINDOW_OBJECT* item, bool enable);
