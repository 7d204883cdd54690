#include "engine/logs/log_state.h"

LogState& Logs() {
  // Never destroyed: nothing that writes a line at exit finds it gone.
  static auto* state = new LogState;
  return *state;
}
