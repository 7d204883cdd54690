/*
 * Puts the three state objects back to their start values in place, after releasing the handles
 * that would otherwise be lost with them.
 */
#include "engine/engine_state.h"

#include <memory>
#include <utility>

#include "engine/logs/log_state.h"
#include "engine/requests/dispatcher_state.h"
#include "engine/sessions/session_state.h"
#include "engine/sessions/sessions.h"
#include "platform/win32/kernel.h"

namespace {

// Back to the start values of the object's own declaration, at the same address.
template <typename State>
void Renew(State& state) {
  std::destroy_at(&state);
  std::construct_at(&state);
}

}  // namespace

void ResetEngineStateForTest() {
  SessionState& sessions = Sessions();
  // Sessions and ports are closed before Renew, which clears the tables that list them.
  for (int slot = 0; slot < SESSION_SLOTS; ++slot)
    if (sessions.SessionTable[slot]) CloseSession(slot);
  for (uint32_t i = 0; i < sessions.AdapterPorts.count; ++i) CloseHandle(sessions.AdapterPorts.handles[i]);
  Renew(sessions);

  Renew(Dispatcher());

  LogState& logs = Logs();
  std::string directory;
  LogClock clock;
  {
    // The lock must be released before Renew destroys the mutex it holds.
    std::lock_guard<std::mutex> hold(logs.PlaceLock);
    directory = std::move(logs.LogDirectory);
    clock = std::move(logs.LineClock);
  }
  Renew(logs);
  logs.LogDirectory = std::move(directory);
  logs.LineClock = std::move(clock);
}
