#include "engine/sessions/session_state.h"

SessionState& Sessions() {
  // Never destroyed: a worker thread still running at exit finds its tables.
  static auto* state = new SessionState;
  return *state;
}
