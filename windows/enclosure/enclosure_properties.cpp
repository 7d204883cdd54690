#include "windows/enclosure/enclosure_properties.h"

void ShowEnclosureProperties(AdapterWindow* /*panel*/, int /*channel*/, int /*target*/) {}
