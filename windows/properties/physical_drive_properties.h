// The physical-drive property window "RAIDSCRN.DAT~PHYSICAL_PROPERTY": one target re-read
// from the adapter and shown with its inquiry fields, stepped over every target of the
// adapter's channels with Previous and Next.
#pragma once

#include "engine/requests/adapter_queries.h"

class AdapterWindow;
class UI_WINDOW_OBJECT;

// The physical-drive window's "&Refresh" button.
constexpr int EV_PROPERTY_SELECT = 25005;

// Modal. Target 7 (the adapter's own id) opens nothing. Each pass reads the device again (its
// kind and size, then its inquiry); a tape is not re-read, and a view-only session sends no
// command that could change a device (the disk's start before its size is read).
void ShowPhysicalDriveProperties(AdapterWindow* panel, int channel, int target);
// VENDOR_ID, PRODUCT_ID, REVISION_NO, SCSI_LEVEL, MEDIA_ERROR, OTHER_ERROR and PREDICT_FAIL
// of `window` from `info`; an object the window lacks is skipped.
void ShowInquiryFields(UI_WINDOW_OBJECT* window, const DeviceInfo& info);
