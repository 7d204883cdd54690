// The logical-drive property window "RAIDSCRN.DAT~LOGICAL_PROPERTIES": one logical drive of
// the display image with the partition table the drive holds, stepped with Previous and Next.
#pragma once

class AdapterWindow;

// Modal; returns when the user closes the window. `logicalDrive` is 0-based; one outside the
// panel's logical drives opens nothing.
void ShowLogicalDriveProperties(AdapterWindow* panel, int logicalDrive);
