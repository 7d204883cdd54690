// The logical drives of a configuration image condensed into one row each, as the property,
// definition and creation windows show them.
#pragma once

#include <array>
#include <cstdint>

#include "engine/config/config_image.h"

struct LogicalDriveSummaryRow {
  int64_t sizeMb = 0;       // usable size: the member MB shared over the columns, less parity
  uint8_t raidLevel = 0;    // 0, 1, 3 or 5
  uint8_t stripeByte = 0;   // bit 7 write back, bits 0-6 the stripe code
  uint8_t readPolicy = 0;   // kReadAhead, kNoReadAhead, kAdaptiveReadAhead
  uint8_t cachePolicy = 0;  // kDirectIo, kCachedIo
  uint8_t state = 0;        // LD_OPTIMAL, LD_DEGRADED, LD_FAILED
};

struct LogicalDriveSummaryTable {
  int32_t count = 0;  // rows filled
  std::array<LogicalDriveSummaryRow, kMaxLogicalDrives> rows{};
};

// Zeroes `summary`, then fills one row for each of the first `logicalDriveCount` logical
// drives of `image` (held to 0..8). RAID 0 counts every column; the other levels one less.
void LogicalDriveSummary(const ConfigImage& image, int logicalDriveCount, LogicalDriveSummaryTable* summary);

// The texts the windows show for a row's fields; "Unknown" for a value outside its table.
const char* ReadPolicyText(uint8_t policy);
const char* CachePolicyText(uint8_t policy);
const char* LogicalDriveStateText(uint8_t state);
