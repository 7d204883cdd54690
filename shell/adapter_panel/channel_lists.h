// The channel lists "CHANNELVT_%d" of the main window and of the configuration windows, filled
// and refreshed from the adapter panel's device items; the logical-drive icons' pictures; the
// user function of the main window's rows; the channel and target of a row.
//
// A channel is wide when a device sits at one of its targets 8-15: its list shows 16 rows, else
// the 7 rows of targets 0-6. Targets 7 (the adapter) and empty targets cannot be chosen (value
// 0); in the configuration windows only ready drives can.
#pragma once

#include "platform/kit/window_object.h"

class AdapterWindow;

constexpr int CHANNEL_LIST_MAIN = 0;        // the main window's lists: rows kept and updated
constexpr int CHANNEL_LIST_CREATION = 1;    // array and logical-drive creation windows
constexpr int CHANNEL_LIST_DEFINITION = 2;  // logical-drive definition and batch windows
constexpr int NARROW_CHANNEL_ROWS = 7;

// Builds or updates the lists. CHANNEL_LIST_MAIN uses the main window (the panel's host) and
// the channel its first view shows, and ignores `firstChannel`, `targetWindow` and `callback`;
// the other modes fill the lists of `targetWindow` from `firstChannel` on, with `callback` as
// every row's user function. Lists that are not there are skipped.
void FillChannelLists(AdapterWindow* panel, int firstChannel, UI_WINDOW_OBJECT* targetWindow, USER_FUNCTION callback,
                      int mode);
// Updates the captions and bitmaps of the rows that are there and names the headers
// "CHANNEL_%d" "Channel 1", "Channel 2", ... (counted from the first channel shown).
void RefreshChannelLists(AdapterWindow* panel, int firstChannel, UI_WINDOW_OBJECT* targetWindow, USER_FUNCTION callback,
                         int mode);
// The eight logical-drive icons: "hdbig0/1/2" by the state of each logical drive of the display
// image (a state the system does not know shows as failed), selectable; "ldbig", not
// selectable, for the slots above the count. Only icons whose picture changes are touched.
void ShowLogicalDriveIcons(AdapterWindow* panel, int unused);
// The user function of the main window's rows: KE_SELECT queues EV_DEVICE_MENU {channel, row,
// list}. Returns `ccode`.
EVENT_TYPE ChannelItemCallback(UI_WINDOW_OBJECT* object, UI_EVENT& event, EVENT_TYPE ccode);
// The channel (from the list's name "CHANNELVT_%d") and row (the index in the list) of a row;
// the outputs are left as they were when the row is in no channel list.
void FindDrivePosition(UI_WINDOW_OBJECT* row, int* channel, int* rowIndex);
