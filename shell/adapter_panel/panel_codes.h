// The program event codes the adapter panel and its channel views post, send and handle, and
// the message-table rows they show. (They join the shell's one list of codes once it exists.)
#pragma once

#include "platform/kit/ui_event.h"

constexpr EVENT_TYPE EV_LD_BUTTON = 12105;      // a logical-drive icon's value
constexpr EVENT_TYPE EV_DEVICE_MENU = 12108;    // rawCode channel, modifiers row, data the list
constexpr EVENT_TYPE EV_CHANNEL_BUTTON = 16201; // + channel: a channel header's value
constexpr EVENT_TYPE EV_DEVICE_SCAN = 25000;    // the panel's device scan
constexpr EVENT_TYPE EV_DEVICE_REFRESH = 25001; // the panel's refresh of its items
constexpr EVENT_TYPE EV_ADAPTER_CHOSEN = 25130;       // an adapter item was chosen
constexpr EVENT_TYPE EV_ITEM_CLICKED = 30001;        // a row that can be chosen

// Rows of the program's message table the panel shows.
enum PanelMessageRow : int {
  PANEL_MSG_ERROR_IN_SYSTEM = 14,        // " !!! Error in System !!!"
  PANEL_MSG_FAILED_TO_CONFIGURE = 15,    // "   Failed to Configure. "
  PANEL_MSG_FAILED_TO_READ = 16,         // "   Failed to Read.      "
  PANEL_MSG_FAILED_DEVICE_SIZE = 18,     // "Failed to Get Device Size."
  PANEL_MSG_WORK_PENDING = 45,           // "Some works are still pending."
  PANEL_MSG_NOT_INITIALIZED_EXIT = 77,   // "Some Drives are not initialized. Exit ?"
  PANEL_MSG_CHANGE_ADAPTER = 80,         // "Do you want to change Adapter ?"
};

// Dialog buttons.
constexpr EVENT_TYPE EV_OK = 14001;
constexpr EVENT_TYPE EV_CANCEL = 14002;
