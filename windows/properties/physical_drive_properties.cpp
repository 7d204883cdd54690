#include "windows/properties/physical_drive_properties.h"

void ShowPhysicalDriveProperties(AdapterWindow* /*panel*/, int /*channel*/, int /*target*/) {}

void ShowInquiryFields(UI_WINDOW_OBJECT* /*window*/, const DeviceInfo& /*info*/) {}
