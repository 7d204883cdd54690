#include "windows/enclosure/enclosure_status.h"

EnclosureStatus::EnclosureStatus(int channelNumber, EnclosureWindow* window) : channel(channelNumber), owner(window) {}

void EnclosureStatus::Refresh() {}
int EnclosureStatus::ShowFans() { return 1; }
int EnclosureStatus::ShowPowerSupplies() { return 1; }
int EnclosureStatus::ShowTemperatures() { return 1; }

EnclosureStatusTableType& EnclosureStatusTable() {
  static EnclosureStatusTableType table{};
  return table;
}

void ShowSafteProperty(const char* /*name*/, const uint8_t* /*values*/, int /*count*/, const char* const* /*texts*/) {}
