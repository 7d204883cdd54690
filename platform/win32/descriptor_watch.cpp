/*
 * Keeps a list of polled descriptors on the current window system, each known by an id from a
 * process-wide counter. AppendWatchedDescriptors adds them to a caller's poll set, while
 * RunWatchedDescriptors polls them itself with no wait and runs the callbacks. The list has no
 * lock, so all calls belong on one thread.
 */
#include "platform/win32/descriptor_watch.h"

#include <poll.h>

#include <algorithm>
#include <atomic>

#include "platform/win32/ws_internal.h"

namespace win32 {
namespace {

std::atomic<uint64_t> nextWatchId{1};

// The pointer leads into the vector and is good only until a watch is added or removed.
DescriptorWatch* FindWatch(WindowSystem::Impl& s, uint64_t id) {
  for (auto& w : s.watches)
    if (w.id == id) return &w;
  return nullptr;
}

void Remove(WindowSystem::Impl& s, uint64_t id) {
  s.watches.erase(std::remove_if(s.watches.begin(), s.watches.end(),
                                 [id](const DescriptorWatch& w) { return w.id == id; }),
                  s.watches.end());
}

}  // namespace

uint64_t WatchDescriptor(int fd, short events, DescriptorCallback callback) {
  WindowSystem::Impl* s = Ws();
  if (!s || fd < 0 || !callback) return 0;
  uint64_t id = nextWatchId.fetch_add(1);
  s->watches.push_back(DescriptorWatch{id, fd, events, std::move(callback)});
  return id;
}

bool SetWatchedEvents(uint64_t watch, short events) {
  WindowSystem::Impl* s = Ws();
  DescriptorWatch* w = s ? FindWatch(*s, watch) : nullptr;
  if (!w) return false;
  w->events = events;
  return true;
}

void UnwatchDescriptor(uint64_t watch) {
  if (WindowSystem::Impl* s = Ws()) Remove(*s, watch);
}

size_t WatchedDescriptorCount() {
  WindowSystem::Impl* s = Ws();
  return s ? s->watches.size() : 0;
}

void AppendWatchedDescriptors(WindowSystem::Impl& s, std::vector<pollfd>& fds) {
  for (const auto& w : s.watches) fds.push_back(pollfd{w.fd, w.events, 0});
}

void RunWatchedDescriptors(WindowSystem::Impl& s) {
  if (s.watches.empty()) return;
  std::vector<pollfd> fds;
  // Ids run parallel to fds, a snapshot that stays fixed while callbacks change the list.
  std::vector<uint64_t> ids;
  fds.reserve(s.watches.size());
  for (const auto& w : s.watches) {
    fds.push_back(pollfd{w.fd, w.events, 0});
    ids.push_back(w.id);
  }
  if (poll(fds.data(), static_cast<nfds_t>(fds.size()), 0) <= 0) return;
  for (size_t i = 0; i < fds.size(); ++i) {
    if (fds[i].revents == 0) continue;
    // A callback may end or add watches: each is found again by its id.
    DescriptorWatch* w = FindWatch(s, ids[i]);
    if (!w) continue;
    // Copied because the callback may end its own watch, which would destroy the stored function
    // while it runs.
    DescriptorCallback callback = w->callback;
    callback(fds[i].fd, fds[i].revents);
    if (fds[i].revents & (POLLHUP | POLLERR | POLLNVAL)) Remove(s, ids[i]);
  }
}

}  // namespace win32
