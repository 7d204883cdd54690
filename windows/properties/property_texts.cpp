/*
 * Turns raw configuration, partition and device values into the texts and picture names that
 * property windows show, and works out the next or previous drive address. Most of it is stateless
 * lookup, with a fallback for values outside a table. Two pairs depend on each other: the stripe
 * and write policy texts read different bits of one byte, and the index from RaidDescriptionIndex
 * selects a piece made by SplitRaidDescriptions.
 */
#include "windows/properties/property_texts.h"

#include <cstdio>

#include "engine/config/config_image.h"

namespace {

constexpr int kAdapterTarget = 7;

struct PartitionName {
  uint8_t id;
  const char* name;
};
constexpr PartitionName kPartitionNames[] = {
    {0, "Free"}, {1, "DOS12"}, {2, "XENIX"}, {4, "DOS16"}, {5, "EXTEND"},
    {6, "BIGDOS"}, {100, "NOVELL"}, {117, "PCIX"}, {219, "CPM"}, {255, "BBT"},
};

}  // namespace

std::string StripeText(uint8_t stripeCode) {
  // Bit 7 holds the write policy, so it is masked off first: 0x88 gives code 8 and "Stripe 64K
  // Bytes", while WritePolicyText reads the same byte as "Write Back".
  const int code = stripeCode & 0x7F;
  if (code == 1) return "Stripe 512 Bytes";
  if (code < 2 || code > 9) return "Unknown";
  char text[32];
  std::snprintf(text, sizeof text, "Stripe %dK Bytes", 1 << (code - 2));
  return text;
}

std::string WritePolicyText(uint8_t stripeByte) { return (stripeByte & 0x80) ? "Write Back" : "Write Thru"; }

const char* PartitionSystemName(uint8_t systemId) {
  for (const PartitionName& row : kPartitionNames)
    if (row.id == systemId) return row.name;
  return "Unknown Partition";
}

const char* BootText(uint8_t bootIndicator) { return bootIndicator == 0x80 ? "Yes" : "No"; }

// With 2048 sectors of 512 bytes to a MB, 3071 sectors give 1 and 3072 give 2. Widening before the
// addition keeps counts near the 32-bit limit from wrapping.
int64_t PartitionSizeMb(uint32_t sectors) { return (static_cast<int64_t>(sectors) + 1024) >> 11; }

std::vector<std::string> PartitionLines(PartitionTableState state, const std::vector<PartitionEntry>& rows,
                                        int64_t sizeMb) {
  std::vector<std::string> lines;
  if (state == PartitionTableState::kReadFailed) {
    lines.emplace_back(" Partition table could not be read ");
    return lines;
  }
  // A drive not yet on the adapter skips the rows, so its whole size is reported as free.
  // Otherwise each used row takes off its rounded size: 100 MB with one row of 40960 sectors
  // leaves 80.
  int64_t free = sizeMb;
  char line[96];
  if (state == PartitionTableState::kRead) {
    for (const PartitionEntry& row : rows) {
      if (row.type == 0) {
        lines.emplace_back(" Free Entry ");
        continue;
      }
      const int64_t mb = PartitionSizeMb(row.sectors);
      std::snprintf(line, sizeof line, "System=%s, Boot=%s, Size[MB] =%lld", PartitionSystemName(row.type),
                    BootText(row.bootIndicator), static_cast<long long>(mb));
      lines.emplace_back(line);
      free -= mb;
    }
  }
  std::snprintf(line, sizeof line, "Total free area[MB] = %lld", static_cast<long long>(free));
  lines.emplace_back(line);
  return lines;
}

std::vector<std::string> SplitRaidDescriptions(const std::string& text) {
  std::vector<size_t> starts;
  // Text before the first "RAID" is dropped, and after four starts the last piece runs to the end
  // of the text.
  for (size_t at = text.find("RAID"); at != std::string::npos && starts.size() < 4; at = text.find("RAID", at + 1))
    starts.push_back(at);
  std::vector<std::string> pieces(4);
  for (size_t i = 0; i < starts.size(); ++i) {
    const size_t end = i + 1 < starts.size() ? starts[i + 1] : text.size();
    pieces[i] = text.substr(starts[i], end - starts[i]);
  }
  return pieces;
}

int RaidDescriptionIndex(uint8_t raidLevel) {
  switch (raidLevel) {
    case kRaid0: return 0;
    case kRaid1: return 1;
    case kRaid3: return 2;
    case kRaid5: return 3;
    // Callers must test for -1 before using the result as an index.
    default: return -1;
  }
}

const char* DeviceStateText(uint8_t state) {
  // The order must follow the numeric device states, since the state is the index.
  static constexpr const char* kStates[] = {"Empty",   "Ready",       "Online", "Failed", "Hot Spare", "Rebuild",
                                            "Format",  "Diagnostics", "Rewind", "Eject",  "Erase"};
  return state < sizeof kStates / sizeof kStates[0] ? kStates[state] : "Unknown";
}

const char* PredictiveFailureText(uint8_t value) {
  switch (value) {
    case 0: return "None";
    case 1: return "Failure Threshold Exceeded";
    case 2: return "Failure Threshold Exceeded (FALSE)";
    default: return "Unknown";
  }
}

const char* DriveKindPicture(uint8_t kind) {
  switch (kind) {
    case DEV_KIND_DISK: return "bigdrive";
    case DEV_KIND_TAPE: return "bigtape";
    case DEV_KIND_CDROM: return "bigcdrom";
    default: return "empdrv";
  }
}

bool PreviousTarget(int* channel, int* target) {
  if (*channel == 0 && *target == 0) return false;
  if (*target == 0) {
    --*channel;
    *target = kTargetsPerChannel - 1;
  } else {
    --*target;
  }
  // Checked after the move, so stepping down from 8 lands on 6.
  if (*target == kAdapterTarget) --*target;
  return true;
}

bool NextTarget(int* channel, int* target, int channelCount) {
  // Tested before anything changes, so a refused step leaves both values as they were.
  if (*target == kTargetsPerChannel - 1 && *channel >= channelCount - 1) return false;
  if (*target == kTargetsPerChannel - 1) {
    ++*channel;
    *target = 0;
  } else {
    ++*target;
  }
  if (*target == kAdapterTarget) ++*target;
  return true;
}
