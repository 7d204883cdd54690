// The data of EV_CONNECT_REMOTE, which the remote server list window puts at the tail of the
// kit's queue: the window, to be closed and deleted by the one who takes the event, and the
// entry to connect to, or none when the window was only closed. The taker deletes the request
// (and with it the entry).
#pragma once

#include <memory>

#include "remote/net_name_record.h"

class UIW_WINDOW;

struct ConnectRequest {
  UIW_WINDOW* window = nullptr;
  std::unique_ptr<NetNameRecord> entry;
};
