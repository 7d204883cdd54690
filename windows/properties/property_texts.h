// The texts the property windows show for the values of the configuration image, the
// partition table and the device information, and the stepping of the physical-drive window.
// Every table read is bounded: a value outside its table gives "Unknown".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/requests/adapter_queries.h"

// "Stripe 512 Bytes" (code 1), "Stripe %dK Bytes" (codes 2-9: 1 .. 128).
std::string StripeText(uint8_t stripeCode);
// "Write Back" with bit 7 of the stripe byte, else "Write Thru".
std::string WritePolicyText(uint8_t stripeByte);
// The name of a partition's system id; "Unknown Partition" for an id the table lacks.
const char* PartitionSystemName(uint8_t systemId);
// "Yes" for the boot flag 0x80, "No" for any other value.
const char* BootText(uint8_t bootIndicator);
// A partition's size in MB, rounded to the nearest: (sectors + 1024) >> 11.
int64_t PartitionSizeMb(uint32_t sectors);

// How the partition table of a logical drive was read.
enum class PartitionTableState {
  kNotOnAdapter,  // the drive is not on the adapter yet: nothing was read
  kRead,          // read; rows as found (all zero when block 0 has no 0x55 0xAA mark)
  kReadFailed,    // the drive did not answer: its layout is not known
};
// The lines of PARTITION_INFO for a drive of `sizeMb`: one per partition row and the free
// total, or the line that says the table could not be read.
std::vector<std::string> PartitionLines(PartitionTableState state, const std::vector<PartitionEntry>& rows,
                                        int64_t sizeMb);

// The four descriptions of RAID_TYPE_DESC, each starting at one "RAID" and ending before the
// next; pieces the text lacks are empty.
std::vector<std::string> SplitRaidDescriptions(const std::string& text);
// The piece of a RAID level: 0 -> 0, 1 -> 1, 3 -> 2, 5 -> 3; -1 for another level.
int RaidDescriptionIndex(uint8_t raidLevel);

// Device states DEV_EMPTY .. DEV_ERASE: "Empty", "Ready", "Online", "Failed", ...
const char* DeviceStateText(uint8_t state);
// 0 "None", 1 "Failure Threshold Exceeded", 2 "Failure Threshold Exceeded (FALSE)".
const char* PredictiveFailureText(uint8_t value);
// The physical-drive window's picture of a device kind.
const char* DriveKindPicture(uint8_t kind);

// The target the physical-drive window steps to from (channel, target) over `channelCount`
// channels; false when the step is not taken (the first or the last target). Target 7, the
// adapter's own id, is passed over.
bool PreviousTarget(int* channel, int* target);
bool NextTarget(int* channel, int* target, int channelCount);
