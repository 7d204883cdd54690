#include "windows/progress/logical_drive_operations.h"

int LogicalDriveOperationPending(int, int, int) { return 0; }
