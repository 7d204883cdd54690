// Battery and enclosure alerts: a RAID.LOG line and an event-log report for each.
#pragma once

#include <cstdint>

#include "engine/logs/event_log_source.h"

constexpr int kBatteryFirstInquiry = 0;  // the first adapter inquiry of an adapter
constexpr int kBatteryEvent = 1;         // a battery event of the poll

// Battery status bits.
constexpr uint8_t kBatteryModuleMissing = 0x01;
constexpr uint8_t kBatteryVoltageLow = 0x02;
constexpr uint8_t kBatteryTemperatureOut = 0x04;
constexpr uint8_t kBatteryPackMissing = 0x08;
constexpr uint8_t kBatteryChargeMask = 0x30;
constexpr uint8_t kBatteryLifeLow = 0x40;

// Writes "Battery backup" and the conditions of `status` as a timed line and reports it as
// kEventBatteryWarning when any condition warns, else kEventBatteryInformation, with the
// adapter as the first string. Returns the id reported.
uint32_t ReportBatteryStatus(uint8_t status, int mode, uint8_t adapter, const EventLogSource& eventLog);

// Writes the timed line "Enclosure Alert on Channel c", then for each of the fan, power-supply
// and temperature words that is not 0 an untimed line naming the bits set, each reported as
// kEventEnclosureAlert with the channel as the first string. Lines hold every bit, however
// many are set.
void ReportEnclosureAlert(uint8_t channel, uint32_t fanMask, uint32_t powerSupplyMask, uint16_t temperature,
                          const EventLogSource& eventLog);
