// The two modal windows that set up a reconstruction of a logical drive on the adapter and
// start it with REQ_RECONSTRUCT (OnReconstructionStarted carries the flow on):
//   ADVANCE_LOGICAL  a change of RAID level or stripe size in place; a degraded redundant
//                    logical drive may only become RAID 0 without its failed member;
//   RAIDTYPE_INPUT   after a drive was dropped on a logical drive (mode 0, it is added) or on
//                    the trash (mode 1, it is taken out): the RAID level to reach.
// Neither changes an image. Before queueing, the logical drive's icon gets its reconstruction
// word 1 and the drive taken in or out is listed as pending; a start the adapter refuses
// clears both inside the queueing call.
#pragma once

#include <cstdint>

class AdapterWindow;

constexpr int RAIDTYPE_ADD_DRIVE = 0;
constexpr int RAIDTYPE_REMOVE_DRIVE = 1;

// EV_LD_CHANGE_CONFIG for logical drive `logicalDrive` (0-7).
void ShowAdvancedLogicalDriveWindow(AdapterWindow* panel, int logicalDrive);
// `logicalDrive` -1: the logical drive that holds (channel, target).
void ShowRaidTypeInputWindow(AdapterWindow* panel, int channel, int target, int logicalDrive, int mode);
// Device index (channel*16 + target) of the logical drive's first DEV_FAILED member in the
// display image; -1 when none.
int32_t FindFailedDriveOfLogicalDrive(AdapterWindow* panel, int logicalDrive);
