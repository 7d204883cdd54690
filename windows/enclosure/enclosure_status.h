// What the enclosure view knows of one channel's enclosure processor: its target and the
// fan, power-supply and temperature states of its last successful page read, and the list
// windows that show them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class EnclosureWindow;

class EnclosureStatus {
public:
  // Finds the channel's first processor target in the panel's display image and, with one,
  // reads its pages at once.
  EnclosureStatus(int channel, EnclosureWindow* owner);

  // Reads the pages again; a failed read keeps what the last successful one gave. 0 read,
  // 1 failed or no processor.
  int Refresh();
  // Refresh, then the list window "Fan", "Power Supply" or "Sensor". Return 1.
  int ShowFans();
  int ShowPowerSupplies();
  int ShowTemperatures();

  int32_t target = -1;  // the processor's target, -1 when the channel has none
  int32_t channel = 0;
  EnclosureWindow* owner = nullptr;
  int32_t fanCount = 0;
  int32_t supplyCount = 0;
  int32_t sensorCount = 0;
  std::vector<uint8_t> fanStates;     // text indexes 0-3
  std::vector<uint8_t> supplyStates;  // text indexes 0-7
  std::vector<uint8_t> temperatures;  // raw bytes
};

// The records of the open enclosure view, one per channel; filled when the view is built,
// emptied (and the records deleted) when it is destroyed.
using EnclosureStatusTableType = std::array<EnclosureStatus*, 3>;  // EnclosureState::StatusTable
EnclosureStatusTableType& EnclosureStatusTable();

// The rows of a property list: `count` rows "<name> <i>: <text>" of texts[values[i]] (an
// index past the `textCount` texts reads "Unknown"), or without texts "<name> <i>:Temp.
// <byte - 10> F"; the one row "Nothing to display" when count is 0.
std::vector<std::string> SafteRows(const char* name, const uint8_t* values, int count, const char* const* texts,
                                   int textCount);
// The list window "raidscrn.dat~SAFTE_PROPERTY" with those rows under PROMPT_TYPE `name`.
// Modal until OK.
void ShowSafteProperty(const char* name, const uint8_t* values, int count, const char* const* texts, int textCount);
