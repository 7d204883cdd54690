#include "windows/properties/adapter_properties.h"

void ShowAdapterProperties(AdapterWindow* /*panel*/) {}

int ShowChannelInfo(AdapterWindow* /*panel*/, int /*channel*/) { return 1; }
