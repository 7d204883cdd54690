#include "windows/enclosure/enclosure_pages.h"

#include <algorithm>

namespace {

constexpr const char* kFanTexts[] = {"Operational", "Malfunctioning", "Not present", "Not Reportable"};
constexpr const char* kSupplyTexts[] = {"Operational and On", "Malfunctioning", "Malfunctioning and On",
                                        "Malfunctioning and Off", "Not present", "Present", "Not Reportable",
                                        "Unknown"};
constexpr int kUnknownSupply = 7;

}  // namespace

bool ReadEnclosurePages(const uint8_t* bytes, std::size_t size, EnclosurePageContents* pages) {
  if (bytes == nullptr || pages == nullptr || size < ENCLOSURE_PAGES_SIZE) return false;
  *pages = EnclosurePageContents{};
  const uint8_t* status = bytes + ENCLOSURE_STATUS_PAGE;
  // The counts come from the enclosure: each is held to what is left of the status page after
  // the fields before it, so that no status byte is read past the page.
  int left = static_cast<int>(ENCLOSURE_PAGE_SIZE);
  pages->fanCount = std::min<int>(bytes[0], left);
  left -= pages->fanCount;
  pages->supplyCount = std::min<int>(bytes[1], left);
  left -= pages->supplyCount;
  pages->slotCount = std::min<int>(bytes[2], left);
  left -= pages->slotCount;
  left -= std::min(left, 2);  // door lock and speaker
  pages->sensorCount = std::min<int>(bytes[4], left);
  const int supplies = pages->fanCount;
  const int slots = supplies + pages->supplyCount;
  const int temperatures = slots + pages->slotCount + 2;
  pages->fans.assign(status, status + pages->fanCount);
  pages->supplies.assign(status + supplies, status + supplies + pages->supplyCount);
  pages->temperatures.assign(status + temperatures, status + temperatures + pages->sensorCount);
  return true;
}

int FanStateIndex(uint8_t status) { return status > 2 ? 3 : status; }

int SupplyStateIndex(uint8_t status) {
  switch (status) {
    case 0: return 0;
    case 2: return 1;
    case 16: return 2;
    case 17: return 3;
    case 32: return 4;
    case 33: return 5;
    case 128: return 6;
    // The other bytes read as an index of their own; those past the table have no text.
    default: return status < kUnknownSupply ? status : kUnknownSupply;
  }
}

const char* FanStateText(int index) {
  return index >= 0 && index < static_cast<int>(sizeof kFanTexts / sizeof kFanTexts[0]) ? kFanTexts[index] : "Unknown";
}

const char* SupplyStateText(int index) {
  return index >= 0 && index < static_cast<int>(sizeof kSupplyTexts / sizeof kSupplyTexts[0]) ? kSupplyTexts[index]
                                                                                              : "Unknown";
}

const char* const* FanStateTexts() { return kFanTexts; }
const char* const* SupplyStateTexts() { return kSupplyTexts; }
