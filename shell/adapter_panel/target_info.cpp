/*
 * Composes the one-line description of a target from its kind, size and inquiry data;
 * MakeTargetInfo decodes the raw bytes and converts the size before the constructor picks the
 * wording.
 */
#include "shell/adapter_panel/target_info.h"

#include <cstdio>

#include "engine/config/config_image.h"
#include "shell/adapter_panel/device_tables.h"

namespace {

constexpr std::size_t kTextBuffer = 200;

// Inquiry texts are blank padded to their field's width.
std::string Trimmed(const char* text) {
  // Only trailing blanks go; an all-blank field becomes empty.
  std::string s = text;
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

}  // namespace

TargetInfo::TargetInfo(int index, int kind, long sizeMb, const DeviceInfo* info) : index_(index) {
  const std::string vendorText = info != nullptr ? Trimmed(info->vendor) : "";
  const std::string productText = info != nullptr ? Trimmed(info->product) : "";
  // These point into the two local strings above, which must outlive the formatting below.
  const char* vendor = vendorText.c_str();
  const char* product = productText.c_str();
  char text[kTextBuffer];
  switch (kind) {
    case DEV_KIND_EMPTY:
      std::snprintf(text, sizeof text, "Device not present in this target.");
      break;
    case DEV_KIND_DISK:
      std::snprintf(text, sizeof text, "%s - %s, Capacity - %ld MB", vendor, product, sizeMb);
      break;
    case DEV_KIND_ADAPTER:
      std::snprintf(text, sizeof text, "This target is occupied by ADAPTER CARD.");
      break;
    default:
      std::snprintf(text, sizeof text, "%s - %s, %s", vendor, product, DeviceKindCaption(kind));
      break;
  }
  text_ = text;
}

TargetInfo* MakeTargetInfo(int index, int kind, uint32_t sizeSectors, const uint8_t* inquiry, std::size_t inquirySize) {
  DeviceInfo info;
  bool decoded = inquiry != nullptr && DecodeDeviceInfo(inquiry, inquirySize, &info);
  // The caller owns the new object. Shifting by 11 divides by 2048, the number of 512-byte sectors
  // in a MB: 4194304 sectors give 2048 MB, and a remainder is dropped. If decoding fails, a disk
  // still gets its capacity, with both names blank.
  return new TargetInfo(index, kind, static_cast<long>(sizeSectors >> 11), decoded ? &info : nullptr);
}
