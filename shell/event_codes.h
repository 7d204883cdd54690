// The program's event codes that the shell's windows post, send and handle. They travel in the
// type field of the kit's UI_EVENT; the first argument rides in rawCode, the second in
// modifiers, a pointer in data. The engine's own codes (notifications, EV_POLL_NOW, the outcome
// notices) are in engine/requests/request_codes.h and engine/logs/operation_notices.h.
#pragma once

#include "engine/requests/request_codes.h"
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

// ---- The main window's command switch: every program code it handles ----
// (codes already named above are not repeated: EV_DEVICE_MENU, EV_CHANNEL_BUTTON,
// EV_ALERT_CLICKED, EV_DEVICE_HOVER, EV_DEVICE_LEAVE, EV_ABOUT, EV_ABOUT_CLOSED,
// EV_MARK_REBUILDING, EV_SWITCH_SERVER, EV_REMOTE_SERVER_LIST, EV_CONNECT_REMOTE.)

// Logical drives and arrays.
constexpr EVENT_TYPE EV_LD_INITIALIZE = 12003;
constexpr EVENT_TYPE EV_LD_CHECK_CONSISTENCY = 12004;
constexpr EVENT_TYPE EV_LD_PROPERTIES_ITEM = 12005;
constexpr EVENT_TYPE EV_LD_CHANGE_POLICY = 12010;
constexpr EVENT_TYPE EV_LD_CHANGE_CONFIG = 12011;
constexpr EVENT_TYPE EV_LD_ADD_DRIVE = 12012;
constexpr EVENT_TYPE EV_LD_ABORT_INITIALIZE = 12020;
constexpr EVENT_TYPE EV_LD_ABORT_CHECK = 12021;
constexpr EVENT_TYPE EV_ARRAY_MENU_CREATE = 12101;
constexpr EVENT_TYPE EV_ARRAY_MENU_DELETE = 12102;
constexpr EVENT_TYPE EV_ARRAY_MENU_PROPERTY = 12103;
constexpr EVENT_TYPE EV_ARRAY_MENU = 12106;
constexpr EVENT_TYPE EV_LD_MENU = 12107;
constexpr EVENT_TYPE EV_CHANNEL_BUTTON_1 = 16201;
constexpr EVENT_TYPE EV_CHANNEL_BUTTON_2 = 16202;
constexpr EVENT_TYPE EV_CHANNEL_BUTTON_3 = 16203;

// Dialog buttons.
constexpr EVENT_TYPE EV_PREVIOUS = 14003;
constexpr EVENT_TYPE EV_NEXT = 14004;
constexpr EVENT_TYPE EV_RECONSTRUCT_DETAILS = 14010;

// The configuration toolbar and menu.
constexpr EVENT_TYPE EV_AUTO_CONFIG = 15011;
constexpr EVENT_TYPE EV_CUSTOM_CONFIG = 15012;
constexpr EVENT_TYPE EV_DISPLAY_CONFIG = 15013;
constexpr EVENT_TYPE EV_PRINT_CONFIG = 15014;
constexpr EVENT_TYPE EV_RESET_CONFIG = 15015;
constexpr EVENT_TYPE EV_SAVE_CONFIG = 15016;
constexpr EVENT_TYPE EV_EASY_CONFIG = 15017;
constexpr EVENT_TYPE EV_RESCAN = 15018;
constexpr EVENT_TYPE EV_ADAPTER_PROPERTIES = 15060;
constexpr EVENT_TYPE EV_PREVIEW_ACCEPT = 15511;
constexpr EVENT_TYPE EV_PREVIEW_CANCEL = 15512;

// Other toolbar and menu commands.
constexpr EVENT_TYPE EV_FLUSH_CACHE = 15020;
constexpr EVENT_TYPE EV_VIEW_LOG = 15030;
constexpr EVENT_TYPE EV_LOGFILE_READY = 15031;
constexpr EVENT_TYPE EV_SELECT_FIRMWARE_FILE = 15050;
constexpr EVENT_TYPE EV_SELECT_FIRMWARE_FILE_2 = 21070;
constexpr EVENT_TYPE EV_TOGGLE_TOOLBOX = 15070;
constexpr EVENT_TYPE EV_EXIT = 15080;
constexpr EVENT_TYPE EV_TOGGLE_SOUND = 15090;
constexpr EVENT_TYPE EV_TOGGLE_ALARM = 15092;
constexpr EVENT_TYPE EV_ALARM_COMMAND = 15093;
constexpr EVENT_TYPE EV_TOGGLE_PERFORMANCE = 15100;
constexpr EVENT_TYPE EV_TOGGLE_OBJECT_ID = 15105;
constexpr EVENT_TYPE EV_ENCLOSURE_MANAGE = 15110;
constexpr EVENT_TYPE EV_ENCLOSURE_DONE = 15111;

// Batch operations, menus and drives.
constexpr EVENT_TYPE EV_BATCH_REBUILD = 16010;
constexpr EVENT_TYPE EV_BATCH_16020 = 16020;
constexpr EVENT_TYPE EV_BATCH_FORMAT = 16030;
constexpr EVENT_TYPE EV_NOT_IMPLEMENTED_FIRST = 16041;
constexpr EVENT_TYPE EV_NOT_IMPLEMENTED_LAST = 16046;
constexpr EVENT_TYPE EV_NOT_IMPLEMENTED_16050 = 16050;
constexpr EVENT_TYPE EV_NOT_IMPLEMENTED_16060 = 16060;
constexpr EVENT_TYPE EV_REMOVE_DRIVE = 16065;
constexpr EVENT_TYPE EV_DEVICE_PROPERTIES = 16070;
constexpr EVENT_TYPE EV_BATCH_START = 26640;

// Arrays and the logical-drive windows.
constexpr EVENT_TYPE EV_CREATE_ARRAY = 17010;
constexpr EVENT_TYPE EV_DELETE_ARRAY = 17020;
constexpr EVENT_TYPE EV_ARRAY_PROPERTIES = 17030;
constexpr EVENT_TYPE EV_CREATE_LD = 18010;
constexpr EVENT_TYPE EV_DELETE_LD = 18020;
constexpr EVENT_TYPE EV_INITIALIZE_WINDOW = 18030;
constexpr EVENT_TYPE EV_LD_SELECTION_DONE = 18031;
constexpr EVENT_TYPE EV_CHECK_WINDOW = 18040;
constexpr EVENT_TYPE EV_SAVE_WIZARD = 18041;
constexpr EVENT_TYPE EV_LD_PROPERTIES = 18050;
constexpr EVENT_TYPE EV_LD_DEFINED = 18502;
constexpr EVENT_TYPE EV_DRIVE_DROPPED_ON_LD = 18503;
constexpr EVENT_TYPE EV_ARRAYS_CREATED = 25002;
constexpr EVENT_TYPE EV_LDS_CREATED = 25003;

// The remote line.
constexpr EVENT_TYPE EV_REMOTE_WINDOW = 19020;
constexpr EVENT_TYPE EV_HANGUP = 19030;
constexpr EVENT_TYPE EV_CONNECTOR_INFO = 19040;
constexpr EVENT_TYPE EV_FIRMWARE_NOT_IMPLEMENTED = 19051;

// The monitor windows brought to the front (EV_FOCUS_CHILD): 19501-19503, 19506-19508.
constexpr EVENT_TYPE EV_FOCUS_REBUILD = 19501;
constexpr EVENT_TYPE EV_FOCUS_INITIALIZE = 19502;
constexpr EVENT_TYPE EV_FOCUS_CHECK = 19503;
constexpr EVENT_TYPE EV_FOCUS_PERFORMANCE = 19506;
constexpr EVENT_TYPE EV_FOCUS_DIAGNOSTICS = 19507;
constexpr EVENT_TYPE EV_FOCUS_RECONSTRUCTION = 19508;

// Help, about, rate, lock.
constexpr EVENT_TYPE EV_HELP_INDEX = 20010;
constexpr EVENT_TYPE EV_REBUILD_RATE = 20050;
constexpr EVENT_TYPE EV_LOCK = 20051;
constexpr EVENT_TYPE EV_UNLOCK = 20052;

// Channels.
constexpr EVENT_TYPE EV_CHANNEL_DEACTIVATE = 20510;
constexpr EVENT_TYPE EV_CHANNEL_ACTIVATE = 20515;
constexpr EVENT_TYPE EV_TERMINATE_NARROW = 20520;
constexpr EVENT_TYPE EV_TERMINATE_WIDE = 20525;
constexpr EVENT_TYPE EV_TERMINATE_DISABLE = 20530;
constexpr EVENT_TYPE EV_CHANNEL_INFO = 20535;

// Drive operations.
constexpr EVENT_TYPE EV_REBUILD = 21010;
constexpr EVENT_TYPE EV_REBUILD_FINISHED = 21012;
constexpr EVENT_TYPE EV_REBUILD_PROGRESS = 21014;
constexpr EVENT_TYPE EV_CLEAR_REBUILD_MARK = 21015;
constexpr EVENT_TYPE EV_ABORT_REBUILD = 21020;
constexpr EVENT_TYPE EV_FORMAT = 21030;
constexpr EVENT_TYPE EV_FORMAT_FINISHED = 21032;
constexpr EVENT_TYPE EV_MAKE_ONLINE = 21041;
constexpr EVENT_TYPE EV_MAKE_HOTSPARE = 21042;
constexpr EVENT_TYPE EV_FAIL_DRIVE = 21043;
constexpr EVENT_TYPE EV_SPIN_DOWN = 21044;
constexpr EVENT_TYPE EV_SPIN_UP = 21045;
constexpr EVENT_TYPE EV_REWIND = 21046;
constexpr EVENT_TYPE EV_EJECT = 21047;
constexpr EVENT_TYPE EV_ERASE = 21048;
constexpr EVENT_TYPE EV_DIAGNOSTICS = 21060;
constexpr EVENT_TYPE EV_DEVICE_PROPERTY = 21080;

// The drop targets of the tool box: what a drop sends them, and what the operations' flows
// send them when an operation they started ends.
constexpr EVENT_TYPE EV_LD_DROP_INITIALIZE = 12006;
constexpr EVENT_TYPE EV_INITIALIZE_FINISHED = 12007;
constexpr EVENT_TYPE EV_LD_DROP_CHECK = 12008;
constexpr EVENT_TYPE EV_CHECK_FINISHED = 12009;
constexpr EVENT_TYPE EV_DROP_REBUILD = 21011;
constexpr EVENT_TYPE EV_DROP_FORMAT = 21031;

// Server and rate window results.
constexpr EVENT_TYPE EV_RATE_APPLY = 25210;
constexpr EVENT_TYPE EV_RATE_CANCEL = 25220;

// Notifications: EV_NOTIFY_ENCLOSURE (26502) and the others the tail poll leaves are the
// engine's (engine/requests/request_codes.h).

// The enclosure processor's menu.
constexpr EVENT_TYPE EV_PROC_DIAGNOSTICS = 27601;
constexpr EVENT_TYPE EV_PROC_FIRMWARE = 27602;
constexpr EVENT_TYPE EV_PROC_PROPERTY = 27603;
constexpr EVENT_TYPE EV_SPEAKER_TEST = 27604;
constexpr EVENT_TYPE EV_SPEAKER_SILENCE = 27605;

// A window tells the main window it is gone (data: the window).
constexpr EVENT_TYPE EV_FORGET_WINDOW = 28001;

// Monitor frames.
constexpr EVENT_TYPE EV_MDI_TILE = 26610;
constexpr EVENT_TYPE EV_MDI_CASCADE = 26620;
constexpr EVENT_TYPE EV_MDI_ARRANGE_ICONS = 26630;
// The performance graph's menu: bars (the I/O rate) or lines (the byte rate).
constexpr EVENT_TYPE EV_GRAPH_IO_RATE = 26650;
constexpr EVENT_TYPE EV_GRAPH_BYTE_RATE = 26660;
constexpr EVENT_TYPE EV_GRAPH_CREATE = 26670;

// Put at the tail and taken back by the device-menu drain.
constexpr EVENT_TYPE EV_DRAIN_MARK = 35001;
