// The description of one target that the device status line shows while the mouse is over
// its row: what is there, who made it and how big it is.
#pragma once

#include <cstdint>
#include <string>

#include "engine/requests/adapter_queries.h"

class TargetInfo {
public:
  // `index` is channel*16+target; `info` is the target's own inquiry answer (null, or one
  // that failed, gives blank vendor and product texts).
  //   empty target    "Device not present in this target."
  //   disk            "<vendor> - <product>, Capacity - <sizeMb> MB"
  //   the adapter     "This target is occupied by ADAPTER CARD."
  //   other kinds     "<vendor> - <product>, <kind caption>"
  // The inquiry's names are shown without their padding blanks.
  TargetInfo(int index, int kind, long sizeMb, const DeviceInfo* info);

  const char* Text() const { return text_.c_str(); }
  int Index() const { return index_; }

private:
  int index_;
  std::string text_;
};

// The description from the 72-byte inquiry buffer of a device scan: the vendor and product
// fields are read bounded to their 8 and 16 characters.
TargetInfo* MakeTargetInfo(int index, int kind, uint32_t sizeSectors, const uint8_t* inquiry, std::size_t inquirySize);
