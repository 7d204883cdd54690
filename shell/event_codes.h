// The program's event codes that the shell's windows post, send and handle. They travel in the
// type field of the kit's UI_EVENT; the first argument rides in rawCode, the second in
// modifiers, a pointer in data. The engine's own codes (notifications, EV_POLL_NOW, the outcome
// notices) are in engine/requests/request_codes.h and engine/logs/operation_notices.h.
#pragma once

#include "platform/kit/ui_event.h"

// Access mode choices of the server selection and access windows.
constexpr EVENT_TYPE EV_ACCESS_ALL = 13001;
constexpr EVENT_TYPE EV_ACCESS_VIEW_ONLY = 13002;

// Dialog buttons.
constexpr EVENT_TYPE EV_OK = 14001;
constexpr EVENT_TYPE EV_CANCEL = 14002;
constexpr EVENT_TYPE EV_APPLY = 14005;
constexpr EVENT_TYPE EV_EXIT_NO_SAVE = 14006;

// Posted by the remote server list window with a NetNameRecord (no command opens it).
constexpr EVENT_TYPE EV_CONNECT_REMOTE = 19025;

// The adapter panel and its channel views: a logical-drive icon's value, the device menu of a
// row (rawCode channel, modifiers row, data the list), the channel headers' values (+ channel),
// the panel's device scan and refresh.
constexpr EVENT_TYPE EV_LD_BUTTON = 12105;
constexpr EVENT_TYPE EV_DEVICE_MENU = 12108;
constexpr EVENT_TYPE EV_CHANNEL_BUTTON = 16201;
constexpr EVENT_TYPE EV_DEVICE_SCAN = 25000;
constexpr EVENT_TYPE EV_DEVICE_REFRESH = 25001;

// The diagnostics dialog: the timed test hides the test types, the others show them.
constexpr EVENT_TYPE EV_DIAG_HIDE_TYPE = 27010;
constexpr EVENT_TYPE EV_DIAG_SHOW_TYPE = 27020;

// The enclosure alert button's value and its toggle.
constexpr EVENT_TYPE EV_ALERT_CLICKED = 15112;
constexpr EVENT_TYPE EV_ALERT_TOGGLE = 15113;
// The pointer over a row of a channel list (data: the row), and off the list.
constexpr EVENT_TYPE EV_DEVICE_HOVER = 21082;
constexpr EVENT_TYPE EV_DEVICE_LEAVE = 21083;

// The about box.
constexpr EVENT_TYPE EV_ABOUT = 20020;
constexpr EVENT_TYPE EV_ABOUT_CLOSED = 20025;  // data: the about box, for the main window to delete

// A drive found rebuilding at start-up is marked in the views: rawCode channel, modifiers target.
constexpr EVENT_TYPE EV_MARK_REBUILDING = 21013;

// The logical-drive definition window recomputes its RAID list.
constexpr EVENT_TYPE EV_RAID_TYPE_CHANGED = 25100;
// A server item of a server combo box was chosen; the switch of the main window's views to it
// (data: a copy of the name, freed by the receiver with delete[]).
constexpr EVENT_TYPE EV_SERVER_CHOSEN = 25120;
constexpr EVENT_TYPE EV_SWITCH_SERVER = 25121;
// Put at the tail once the remote line has brought its server description.
constexpr EVENT_TYPE EV_REMOTE_SERVER_LIST = 19010;
// An adapter item of the adapter panel was chosen.
constexpr EVENT_TYPE EV_ADAPTER_CHOSEN = 25130;

// A row of a channel list that can be chosen; taken without effect from the about box's
// fourth press.
constexpr EVENT_TYPE EV_ITEM_CLICKED = 30001;
// Sent straight to the front window after a configuration-change notification.
constexpr EVENT_TYPE EV_CONFIG_CHANGED_NOTICE = 30003;
