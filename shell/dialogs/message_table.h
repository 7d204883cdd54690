// The program's fixed messages. Each use names its rows by number and passes the fields to
// ShowMessage itself; the rows the shell names are given names below. Texts holding "%02x",
// "%d" or "%d.%02d" are formats that their user fills before showing them.
#pragma once

#include <cstdint>

#include "engine/logs/message_dialog.h"

struct MessageEntry {
  const char* text;
  uint8_t kind;       // MSGKIND_EXCLAMATION, _QUESTION, _HAND or _ASTERISK
  const char* sound;  // a wave file, or "" (never null) for rows without one
};

constexpr int MESSAGE_TABLE_ROWS = 119;
extern const MessageEntry MessageTable[MESSAGE_TABLE_ROWS];

enum MessageRow : int {
  MSG_END_SESSION = 1,          // "This will end this session !"
  MSG_ERROR_IN_SYSTEM = 14,     // " !!! Error in System !!!"
  MSG_FAILED_TO_CONFIGURE = 15, // "   Failed to Configure. "
  MSG_FAILED_TO_READ = 16,      // "   Failed to Read.      "
  MSG_FAILED_DEVICE_SIZE = 18,  // "Failed to Get Device Size."
  MSG_WORK_PENDING_EXIT = 34,   // "Some works are still pending. Exit Aborted."
  MSG_BAD_PASSWORD = 42,        // "Incorrect or Illegal Password !!!"
  MSG_WORK_PENDING = 45,        // "Some works are still pending."
  MSG_SERVER_NOT_FOUND = 53,    // "Server not found,Program aborted!!!"
  MSG_OPEN_SERVER_FAILED = 54,  // "Failed to Open Server, Program aborted."
  MSG_CHANGING_SERVER = 55,     // "Changing Server..."
  MSG_NOT_INITIALIZED_EXIT = 77,  // "Some Drives are not initialized. Exit ?"
  MSG_CHANGE_ADAPTER = 80,      // "Do you want to change Adapter ?"
  MSG_NO_ADAPTER = 86,          // "No Trevalon Adapter available."
  MSG_CANNOT_CONNECT = 96,      // "Cannot connect server"
};
