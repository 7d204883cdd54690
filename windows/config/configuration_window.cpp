#include "windows/config/configuration_window.h"

// Not built yet: nothing is shown or printed.
void ShowConfigurationWindow(const ConfigImage* /*image*/, const char* /*serverName*/, const char* /*adapterName*/) {}
void PrintConfiguration() {}
