#include "engine/requests/engine_user_interface.h"

namespace {
EngineUserInterface* registered = nullptr;
}

EngineUserInterface* EngineUi() { return registered; }

void SetEngineUserInterface(EngineUserInterface* ui) { registered = ui; }
