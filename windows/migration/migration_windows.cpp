#include "windows/migration/migration_windows.h"

void ShowAdvancedLogicalDriveWindow(AdapterWindow*, int) {}
void ShowRaidTypeInputWindow(AdapterWindow*, int, int, int, int) {}
int32_t FindFailedDriveOfLogicalDrive(AdapterWindow*, int) { return -1; }
