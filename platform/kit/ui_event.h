// The window kit's event record and its codes.
//
// Every event the kit carries is one UI_EVENT: program commands (the program's own codes in the
// type field, arguments in rawCode, modifiers and data), the kit's logical and system codes
// (KE_*), keyboard events (E_KEY, rawCode = the virtual key with the modifier bits below) and
// native messages of the window system (E_MSWINDOWS, the message in `message`).
#pragma once

#include <cstdint>

#include "platform/win32/user.h"

using EVENT_TYPE = int32_t;
using RAW_CODE = int32_t;
using INFO_REQUEST = int32_t;
using DEVICE_TYPE = int32_t;
using DEVICE_STATE = int32_t;

struct UI_POSITION {
  int column = 0;  // pixels of the desktop for mouse events
  int line = 0;
};

struct UI_EVENT {
  EVENT_TYPE type = 0;
  RAW_CODE rawCode = 0;   // key code, or a program event's first argument
  int32_t modifiers = 0;  // S_SHIFT..., or a program event's second argument
  void* data = nullptr;   // a program event's pointer
  UI_POSITION position;
  MSG message{};  // the native message of E_MSWINDOWS and E_KEY events; message.message is a
                  // free third word of program events

  UI_EVENT() = default;
  explicit UI_EVENT(EVENT_TYPE eventType, RAW_CODE raw = 0, int32_t mods = 0, void* pointer = nullptr)
      : type(eventType), rawCode(raw), modifiers(mods), data(pointer) {}
};
using EventRecord = UI_EVENT;

// The program's own event codes start here; the kit's codes are all below.
constexpr EVENT_TYPE E_PROGRAM_FIRST = 10000;

// ---- Event types of input ----
constexpr EVENT_TYPE E_MSWINDOWS = 1;  // a native message of the window system
constexpr EVENT_TYPE E_KEY = 10;       // a key pressed (WM_KEYDOWN / WM_SYSKEYDOWN)
constexpr EVENT_TYPE E_MOUSE = 20;     // reserved for mouse devices of other displays

// Modifier bits of raw key codes (rawCode = virtual key | these) and of `modifiers`.
constexpr RAW_CODE KEY_SHIFT = 0x0100;
constexpr RAW_CODE KEY_CONTROL = 0x0200;
constexpr RAW_CODE KEY_ALT = 0x0800;

// ---- The kit's logical codes (what a user function is called with) ----
constexpr EVENT_TYPE KE_EXIT = 1000;           // ends the program's loop
constexpr EVENT_TYPE KE_CLOSE_REQUEST = 1001;  // the application is asked to close: exit function
constexpr EVENT_TYPE KE_SELECT = 1002;         // the object was chosen (click, Enter, Space)
constexpr EVENT_TYPE KE_HELP = 1009;           // F1
constexpr EVENT_TYPE KE_DOUBLE_CLICK = 1012;   // the object was double-clicked
constexpr EVENT_TYPE KE_NEXT_FIELD = 1055;     // the front window moves its focus to the next field
constexpr EVENT_TYPE KE_PREVIOUS_FIELD = 1056;

// ---- The kit's system codes ----
constexpr EVENT_TYPE KE_NO_EVENT = 0;
constexpr EVENT_TYPE S_ERROR = -1;
constexpr EVENT_TYPE S_UNKNOWN = -2;       // the object did not handle the event
constexpr EVENT_TYPE S_NO_OBJECT = -3;     // the window manager holds no window
constexpr EVENT_TYPE S_CONTINUE = -4;      // handled; nothing to report
constexpr EVENT_TYPE S_MOVE = -5;          // the object's native window moved
constexpr EVENT_TYPE KE_WAKE = -7;         // does nothing; ends a wait of the event manager
constexpr EVENT_TYPE S_RESELECT_CURRENT = -9;  // a window chooses its current child again
constexpr EVENT_TYPE S_SHOW = -10;         // the window has been put on screen
constexpr EVENT_TYPE KE_CLOSE = -11;       // the front window closes
constexpr EVENT_TYPE S_SIZE = -13;         // the object's native window changed size
constexpr EVENT_TYPE KE_REDISPLAY = -17;   // redraw the object
constexpr EVENT_TYPE KE_CLOSE_TEMPORARY = -18;  // the front window closes if it is temporary
constexpr EVENT_TYPE S_NATIVE_DESTROYED = -20;  // the object's native window is gone
constexpr EVENT_TYPE KE_RESTORE = -25;     // a minimized or maximized window is restored
constexpr EVENT_TYPE KE_MINIMIZE = -26;
constexpr EVENT_TYPE KE_MAXIMIZE = -27;
constexpr EVENT_TYPE S_REGION_CHANGED = -200;
constexpr EVENT_TYPE S_SHOW_CHILD = -202;  // an MDI frame shows a new child (data: its UI_REGION)
constexpr EVENT_TYPE S_ACTIVATED = -204;   // the window became the active window
constexpr EVENT_TYPE S_SET_HSCROLL = -303; // data: a UI_SCROLL_INFORMATION for a scroll bar
constexpr EVENT_TYPE S_SET_VSCROLL = -304;
constexpr EVENT_TYPE S_DESTROYING = 2;     // sent to a window when it is taken down

// ---- Placement of Put and flags of Get ----
constexpr int Q_BEGIN = 1;   // the event becomes the head of the queue
constexpr int Q_END = 2;     // the event goes to the tail
constexpr int Q_WAIT = 0;        // Get waits until an event arrives
constexpr int Q_NO_BLOCK = 0x10; // Get returns at once when nothing is there
constexpr int Q_NO_POLL = 0x20;  // Get takes only what is already queued (no devices, no messages)

// ---- Devices ----
constexpr DEVICE_TYPE DEVTYPE_KEYBOARD = 10;
constexpr DEVICE_TYPE DEVTYPE_MOUSE = 20;
constexpr DEVICE_TYPE DEVTYPE_CARET = 30;
constexpr DEVICE_TYPE DEVTYPE_POLL = 80;  // the program's poll device

constexpr DEVICE_STATE DEVICE_ACTIVE = -1001;
constexpr DEVICE_STATE DEVICE_INACTIVE = -1002;
// Mouse states (the pointer's image).
constexpr DEVICE_STATE CURSOR_ARROW = -1101;
constexpr DEVICE_STATE CURSOR_WAIT = -1102;
constexpr DEVICE_STATE CURSOR_IBEAM = -1103;
constexpr DEVICE_STATE CURSOR_CROSS = -1104;
constexpr DEVICE_STATE CURSOR_HAND = -1105;
// Caret states.
constexpr DEVICE_STATE CARET_INSERT = -1201;
constexpr DEVICE_STATE CARET_OVERSTRIKE = -1202;
constexpr DEVICE_STATE CARET_OFF = -1203;
