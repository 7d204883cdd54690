/*
 * Turns battery and enclosure status bits into readable text and sends each text both to the log
 * file and to the event log. The battery report remembers the last charge state in Logs(), so what
 * a battery event says depends on the call before it; the enclosure report keeps no state.
 */
#include "engine/events/adapter_alerts.h"

#include <string>

#include "engine/logs/log_file.h"
#include "engine/logs/log_state.h"

uint32_t ReportBatteryStatus(uint8_t status, int mode, uint8_t adapter, const EventLogSource& eventLog) {
  std::string text = "Battery backup";
  bool warning = false;
  const uint8_t charge = status & kBatteryChargeMask;
  // A missing module hides every other condition, and a missing pack hides all but that: status
  // 0x09 reports only the module.
  if (status & kBatteryModuleMissing) {
    text += ":Module missing";
    warning = true;
  } else if (status & kBatteryPackMissing) {
    text += ":Battery pack missing";
    warning = true;
  } else {
    if (status & kBatteryVoltageLow) {
      text += ":Voltage low ";
      warning = true;
    }
    if (status & kBatteryTemperatureOut) {
      text += ":Temparature out of range ";
      warning = true;
    }
    if (status & kBatteryLifeLow) {
      text += ":Battery life low ";
      warning = true;
    }
    // The first inquiry names the charge state whatever was remembered. If the last state was
    // 0x00, an event with status 0x22 reports low voltage and failed charging; the same status
    // again reports only the low voltage.
    if (mode == kBatteryFirstInquiry) {
      if (charge == 0x00) text += ":Trickle charge on ";
      if (charge == 0x10) text += ":Boost Charging in progress ";
      if (charge == 0x20) {
        text += ":Boost Charging failed ";
        warning = true;
      }
    } else if (Logs().LastChargeState == 0x30 || Logs().LastChargeState != charge) {
      // A battery event names the charge only when it changed.
      if (charge == 0x00) text += ":Trickle charge on ";
      if (charge == 0x20) {
        text += ":Boost Charging failed ";
        warning = true;
      }
    }
  }
  // Stored on every path, even with the module or pack missing, so the next event compares with
  // this reading.
  Logs().LastChargeState = charge;
  const uint32_t id = warning ? kEventBatteryWarning : kEventBatteryInformation;
  WriteLogLine(text);
  eventLog.Report(id, adapter, text);
  return id;
}

namespace {

// Each number brings its own leading space, so the result can follow a label directly: mask 0x5
// gives " 0 2". The shift limits bits to 32.
std::string BitNumbers(uint32_t mask, int bits) {
  std::string text;
  for (int bit = 0; bit < bits; ++bit) {
    if (mask & (1u << bit)) text += " " + std::to_string(bit);
  }
  return text;
}

void LogAndReport(const std::string& text, uint8_t channel, const EventLogSource& eventLog) {
  AppendLogFile(text, 0);
  eventLog.Report(kEventEnclosureAlert, channel, text);
}

}  // namespace

void ReportEnclosureAlert(uint8_t channel, uint32_t fanMask, uint32_t powerSupplyMask, uint16_t temperature,
                          const EventLogSource& eventLog) {
  WriteLogLine("Enclosure Alert on Channel " + std::to_string(channel));
  if (fanMask != 0) LogAndReport("\tStatus changed for FAN" + BitNumbers(fanMask, 32), channel, eventLog);
  if (powerSupplyMask != 0) {
    LogAndReport("\tStatus changed for POWER SUPPLY" + BitNumbers(powerSupplyMask, 32), channel, eventLog);
  }
  if (temperature != 0) {
    // The top bit selects the general text and hides the sensor bits: 0x8003 names no sensor,
    // while 0x0003 names sensors 0 and 1.
    std::string text = (temperature & 0x8000) ? "\tTemparature out of range"
                                              : "\tTemparature out of range for sensor" + BitNumbers(temperature, 15);
    LogAndReport(text, channel, eventLog);
  }
}
