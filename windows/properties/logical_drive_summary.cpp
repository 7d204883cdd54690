/*
 * Condenses each logical drive of an image into a row of plain values and turns the coded ones
 * into display text. The summary works on the image alone and sends no request, so it serves for
 * drives that are not yet on the adapter as well.
 */
#include "windows/properties/logical_drive_summary.h"

#include <algorithm>

void LogicalDriveSummary(const ConfigImage& image, int logicalDriveCount, LogicalDriveSummaryTable* summary) {
  if (summary == nullptr) return;
  *summary = LogicalDriveSummaryTable{};
  const int count = std::clamp(logicalDriveCount, 0, kMaxLogicalDrives);
  for (int i = 0; i < count; ++i) {
    const LogicalDriveEntry& drive = image.logicalDrives[static_cast<size_t>(i)];
    LogicalDriveSummaryRow& row = summary->rows[static_cast<size_t>(i)];
    summary->count = i + 1;
    row.raidLevel = drive.raidLevel;
    // Write policy and stripe code are packed into one byte: a nonzero policy with code 7 gives
    // 0x87, without it 0x07.
    row.stripeByte = static_cast<uint8_t>((drive.writePolicy ? 0x80 : 0) | (drive.stripeCode & 0x7F));
    row.readPolicy = drive.readPolicy;
    row.cachePolicy = drive.cachePolicy;
    row.state = drive.state;
    // Counts beyond the image's limits are held to them: nothing past a column or span is read.
    const int columns = std::min<int>(drive.columns, kMaxColumns);
    uint64_t sectors = 0;
    for (int c = 0; c < columns; ++c) {
      const SpanEntry& column = drive.spans[static_cast<size_t>(c)];
      const int levels = std::min<int>(column.spanLevels, kMaxSpanLevels);
      for (int s = 0; s < levels; ++s) sectors += column.drives[static_cast<size_t>(s)].sectors;
    }
    // Keeps the division below from dividing by zero; such a row keeps size 0 but has its other
    // fields.
    if (columns == 0) continue;
    // Three columns of 4194304 sectors each make 6144 MB, or 2048 MB a column. RAID 0 then shows
    // 6144 MB, while RAID 5 leaves one column out and shows 4096 MB. Both divisions round down.
    const int64_t perColumn = static_cast<int64_t>(sectors / 2048) / columns;
    row.sizeMb = perColumn * (drive.raidLevel == kRaid0 ? columns : columns - 1);
  }
}

const char* ReadPolicyText(uint8_t policy) {
  switch (policy) {
    case kReadAhead: return "Read Ahead";
    case kNoReadAhead: return "No Read Ahead";
    case kAdaptiveReadAhead: return "Adaptive Read Ahead";
    default: return "Unknown";
  }
}

const char* CachePolicyText(uint8_t policy) {
  switch (policy) {
    case kDirectIo: return "Direct I/O";
    case kCachedIo: return "Cached I/O";
    default: return "Unknown";
  }
}

const char* LogicalDriveStateText(uint8_t state) {
  switch (state) {
    case LD_OPTIMAL: return "Optimal";
    case LD_DEGRADED: return "Degraded";
    case LD_FAILED: return "Fail";
    default: return "Unknown";
  }
}
