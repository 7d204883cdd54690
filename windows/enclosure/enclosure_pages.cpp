#include "windows/enclosure/enclosure_pages.h"

bool ReadEnclosurePages(const uint8_t* /*bytes*/, std::size_t /*size*/, EnclosurePages* /*pages*/) { return false; }

int FanStateIndex(uint8_t /*status*/) { return 3; }
int SupplyStateIndex(uint8_t /*status*/) { return 7; }
const char* FanStateText(int /*index*/) { return "Unknown"; }
const char* SupplyStateText(int /*index*/) { return "Unknown"; }
