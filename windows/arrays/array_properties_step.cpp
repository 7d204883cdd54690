#include "windows/arrays/array_properties_step.h"

// Not built yet: nothing is shown.
void ShowArrayPropertiesStep(AdapterWindow* /*panel*/, int /*array*/) {}
