// Whether a logical-drive operation is asked for or runs on the current adapter panel.
#pragma once

// 0 when all three flags are 0; else 1 when one of the 8 logical-drive icons has, for a flag
// that is set, its word set (initialize word 1, check word not 0, reconstruction word not 0).
int LogicalDriveOperationPending(int initialize, int check, int reconstruction);
