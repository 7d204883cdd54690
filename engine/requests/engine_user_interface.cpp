/*
 * Keeps the unowned user interface pointer in the dispatcher state; setting null unregisters it.
 */
#include "engine/requests/engine_user_interface.h"

#include "engine/requests/dispatcher_state.h"

EngineUserInterface* EngineUi() { return Dispatcher().UserInterface; }

void SetEngineUserInterface(EngineUserInterface* ui) { Dispatcher().UserInterface = ui; }
