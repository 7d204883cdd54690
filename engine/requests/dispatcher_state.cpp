#include "engine/requests/dispatcher_state.h"

DispatcherState& Dispatcher() {
  // Never destroyed: nothing that runs at exit finds it gone.
  static auto* state = new DispatcherState;
  return *state;
}
