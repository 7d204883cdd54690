// What the toggle and small-dialog commands keep between events: the rebuild-rate window's
// open mark, the last cache flush's result, and the seam through which EV_CONNECT_REMOTE makes
// the remote line (the remote link fills it; tests give their own).
#pragma once

#include <cstdint>

#include "platform/win32/win32_types.h"

class ModemLine;
class LineStatusWindow;
struct NetNameRecord;

// Makes the line to `entry` for the main window (native handle `owner`); null when it cannot.
using RemoteLineMaker = ModemLine* (*)(const NetNameRecord& entry, ModemLine* current, HWND owner,
                                        LineStatusWindow* statusWindow);

struct ToggleCommandsState {
  // 1 from EV_REBUILD_RATE while the rebuild-rate window is up, until EV_RATE_APPLY or
  // EV_RATE_CANCEL (or a failed read).
  int32_t RateWindowOpen = 0;
  // The status the last cache flush ended with (100 while none has answered).
  int32_t LastFlushStatus = 0;
  // Null: the remote link's ConnectModemLine.
  RemoteLineMaker MakeRemoteLine = nullptr;
};

ToggleCommandsState& ToggleCommandsValues();
void ResetToggleCommandsState();
