#include "windows/properties/array_properties.h"

#include "shell/adapter_panel/adapter_window.h"

void ShowArrayProperties(AdapterWindow* /*panel*/, int /*array*/) {}

int ShowDeleteArrayWindow(AdapterWindow* /*panel*/) { return 0; }

// Until it is built an array counts as used, so nothing is deleted.
int AdapterWindow::IsArrayInUse(int /*array*/) { return 1; }
