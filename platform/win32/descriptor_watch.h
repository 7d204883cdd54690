// Descriptors the window system's waits watch besides the display: GetMessageA and WaitMessage
// sleep in poll() on them together with the display's connection, and every GetMessageA or
// PeekMessageA first looks at them without waiting. A watch calls its callback on the
// user-interface thread, from inside those calls, when poll() reports one of its events on the
// descriptor; the callback typically posts a message.
//
// A watch asked for no events (0) still hears of a hang-up or an error. A watch whose
// descriptor reports POLLHUP, POLLERR or POLLNVAL is removed once its callback has returned,
// so a dead descriptor never keeps the loop awake.
//
// User-interface thread only. Watches belong to the current window system and end with it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace win32 {

// `revents` as poll() reported them.
using DescriptorCallback = std::function<void(int fd, short revents)>;

// Starts watching `fd` for `events` (POLLIN, POLLOUT). The watch's id, never 0 and never used
// again in the process; 0 when no window system is current, fd is negative or the callback is
// empty.
uint64_t WatchDescriptor(int fd, short events, DescriptorCallback callback);
// Changes the events a watch waits for (0 pauses it). False when the watch has ended.
bool SetWatchedEvents(uint64_t watch, short events);
// Ends a watch; an ended or unknown id does nothing. Safe inside the watch's own callback.
void UnwatchDescriptor(uint64_t watch);
// The watches of the current window system (0 without one).
size_t WatchedDescriptorCount();

}  // namespace win32
