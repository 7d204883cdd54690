#include "windows/properties/logical_drive_summary.h"

void LogicalDriveSummary(const ConfigImage& /*image*/, int /*logicalDriveCount*/, LogicalDriveSummaryTable* summary) {
  if (summary) *summary = LogicalDriveSummaryTable{};
}

const char* ReadPolicyText(uint8_t /*policy*/) { return "Unknown"; }
const char* CachePolicyText(uint8_t /*policy*/) { return "Unknown"; }
const char* LogicalDriveStateText(uint8_t /*state*/) { return "Unknown"; }
