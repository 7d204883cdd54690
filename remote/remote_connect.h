// What the windows that connect to a remote server do with the line: the server selection
// window and the main window make it, the main window follows it on every WM_COMMNOTIFY.
#pragma once

#include "platform/win32/user.h"
#include "remote/modem_line.h"

class WindowManager;

inline constexpr const char* kComPortFailureText = "COM PORT Failure";
inline constexpr const char* kComPortBusyText = "COM PORT busy, Hangup connection and try again";
inline constexpr const char* kConnectCaption = "Message";

// Makes the line to `entry` for the window `owner` (its native handle; the boxes are its
// own), which gets WM_COMMNOTIFY, and `statusWindow` (may be null), which shows the line.
// Refused with a message box, and null, when `current` is a line already ("COM PORT busy,
// ..."), when the handshake settings are missing or not to be trusted (nothing is opened or
// dialled), and when the port cannot be opened or the dial fails ("COM PORT Failure"; the
// line is deleted). The caller owns the line.
ModemLine* ConnectModemLine(const NetNameRecord& entry, ModemLine* current, HWND owner,
                            LineStatusWindow* statusWindow, ModemLineOptions options = {});

// The main window's part of a WM_COMMNOTIFY: polls the line; once its server description has
// arrived, takes the connect window off `windows` and returns true (the caller then offers
// the remote servers, EV_REMOTE_SERVER_LIST); once the line is in framed mode it becomes
// ActiveModemLine.
bool PollNotifiedLine(ModemLine& line, WindowManager& windows);
