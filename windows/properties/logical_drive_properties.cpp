#include "windows/properties/logical_drive_properties.h"

void ShowLogicalDriveProperties(AdapterWindow* /*panel*/, int /*logicalDrive*/) {}
