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
// An adapter item of the adapter panel was chosen.
constexpr EVENT_TYPE EV_ADAPTER_CHOSEN = 25130;

// Taken without effect (the about box's fourth press).
constexpr EVENT_TYPE EV_ITEM_CLICKED = 30001;
// Sent straight to the front window after a configuration-change notification.
constexpr EVENT_TYPE EV_CONFIG_CHANGED_NOTICE = 30003;
