/*
 * Converts a configuration image to and from its fixed byte record and checks the counts and drive
 * references that other code uses as indexes. Encoding writes whatever image it gets, without a
 * check. Decoding fills a local image, runs it through CheckConfigImage and only then hands it to
 * the caller. Both directions derive their offsets from the same size constants, so a layout
 * change has to be made in both, field by field.
 */
#include "engine/config/config_image.h"

#include <algorithm>

#include "platform/base/byte_order.h"

namespace {

// The two masks split one byte between write policy and stripe code and must not overlap, or one
// field would change the other.
constexpr uint8_t kWriteBackBit = 0x80;
constexpr uint8_t kStripeCodeMask = 0x7F;

}  // namespace

// The switch has no default, so a compiler can warn when a new status lacks a text; a value
// outside the enumeration falls through to the last return. The texts are literals, so callers
// never free them.
const char* ConfigStatusText(ConfigStatus status) {
  switch (status) {
    case ConfigStatus::kOk: return "ok";
    case ConfigStatus::kBadLength: return "record has the wrong length";
    case ConfigStatus::kBadChannelCount: return "channel count is not 1 to 3";
    case ConfigStatus::kTooManyLogicalDrives: return "more than 8 logical drives";
    case ConfigStatus::kBadColumnCount: return "logical drive with 0 or more than 8 stripe columns";
    case ConfigStatus::kTooManySpanLevels: return "stripe column with more than 4 span levels";
    case ConfigStatus::kBadDriveReference: return "drive reference outside the channels and targets";
    case ConfigStatus::kBadStripeCode: return "stripe size not in the list of stripe sizes";
    case ConfigStatus::kBadDeviceState: return "unknown adapter device state";
    case ConfigStatus::kTooManyArrays: return "more than 8 arrays";
    case ConfigStatus::kBadArrayTable: return "array table with a bad count or member";
  }
  return "unknown status";
}

ConfigStatus CheckConfigImage(const ConfigImage& image) {
  // The count has to pass before the loop, which uses it to index the fixed array of entries.
  if (image.logicalDriveCount > kMaxLogicalDrives) return ConfigStatus::kTooManyLogicalDrives;
  for (int i = 0; i < image.logicalDriveCount; ++i) {
    const LogicalDriveEntry& ld = image.logicalDrives[i];
    if (ld.columns == 0 || ld.columns > kMaxColumns) return ConfigStatus::kBadColumnCount;
    // This value is used before its own limit check, but the first pass of the loop checks column
    // 0 itself, so no column is walked past kMaxSpanLevels.
    const int governing = ld.spans[0].spanLevels;
    for (int c = 0; c < ld.columns; ++c) {
      const SpanEntry& column = ld.spans[c];
      if (column.spanLevels > kMaxSpanLevels) return ConfigStatus::kTooManySpanLevels;
      // The array walk reads every column at column 0's levels, the size sum at the column's own.
      const int levels = std::max<int>(governing, column.spanLevels);
      for (int s = 0; s < levels; ++s) {
        const DriveReference& ref = column.drives[s];
        if (ref.channel >= kMaxChannels || ref.target >= kTargetsPerChannel)
          return ConfigStatus::kBadDriveReference;
      }
    }
  }
  return ConfigStatus::kOk;
}

ConfigImageBytes EncodeConfigImage(const ConfigImage& image) {
  ConfigImageBytes bytes{};
  uint8_t* out = bytes.data();
  out[0] = image.logicalDriveCount;
  // All 8 entries are written whatever the count says, so unused entries survive a round trip; the
  // check on decoding looks only at the used ones.
  for (int i = 0; i < kMaxLogicalDrives; ++i) {
    const LogicalDriveEntry& ld = image.logicalDrives[i];
    uint8_t* p = out + kImageLogicalDrivesOffset + i * kLogicalDriveEntrySize;
    p[0] = ld.raidLevel;
    // Any nonzero write policy sets the top bit and comes back as 1. Write policy 1 with stripe
    // code 5 gives 0x85.
    p[1] = static_cast<uint8_t>((ld.writePolicy ? kWriteBackBit : 0) | (ld.stripeCode & kStripeCodeMask));
    p[2] = ld.readPolicy;
    p[3] = ld.cachePolicy;
    p[4] = ld.state;
    p[5] = ld.columns;
    for (int c = 0; c < kMaxColumns; ++c) {
      const SpanEntry& column = ld.spans[c];
      uint8_t* q = p + 8 + c * kSpanEntrySize;
      q[0] = column.spanLevels;
      for (int s = 0; s < kMaxSpanLevels; ++s) {
        // Offsets nest: drive 1, column 2, level 1 starts at 4 + 424 + 8 + 2 * 52 + 4 + 12 = 556,
        // with its start block at 560 and its sectors at 564.
        uint8_t* r = q + 4 + s * kDriveReferenceSize;
        r[0] = column.drives[s].channel;
        r[1] = column.drives[s].target;
        le::Put32(r + 4, column.drives[s].startBlock);
        le::Put32(r + 8, column.drives[s].sectors);
      }
    }
  }
  for (int d = 0; d < kImageDeviceCount; ++d) {
    const DeviceEntry& dev = image.devices[d];
    uint8_t* p = out + kImageDevicesOffset + d * kDeviceEntrySize;
    p[0] = dev.kind;
    p[1] = dev.flag;
    p[2] = dev.state;
    // Bytes 3, 4 and 7 are skipped and stay zero from the initialization of the array.
    p[5] = dev.adapterA;
    p[6] = dev.adapterB;
    le::Put32(p + 8, dev.size);
  }
  return bytes;
}

ConfigStatus DecodeConfigImage(std::span<const uint8_t> bytes, ConfigImage& image) {
  // The exact length is tested first because the reads below have no bounds checks of their own.
  if (bytes.size() != kConfigImageSize) return ConfigStatus::kBadLength;
  const uint8_t* in = bytes.data();
  ConfigImage decoded;
  decoded.logicalDriveCount = in[0];
  for (int i = 0; i < kMaxLogicalDrives; ++i) {
    LogicalDriveEntry& ld = decoded.logicalDrives[i];
    const uint8_t* p = in + kImageLogicalDrivesOffset + i * kLogicalDriveEntrySize;
    ld.raidLevel = p[0];
    ld.writePolicy = (p[1] & kWriteBackBit) ? 1 : 0;
    ld.stripeCode = p[1] & kStripeCodeMask;
    ld.readPolicy = p[2];
    ld.cachePolicy = p[3];
    ld.state = p[4];
    ld.columns = p[5];
    for (int c = 0; c < kMaxColumns; ++c) {
      SpanEntry& column = ld.spans[c];
      const uint8_t* q = p + 8 + c * kSpanEntrySize;
      column.spanLevels = q[0];
      for (int s = 0; s < kMaxSpanLevels; ++s) {
        const uint8_t* r = q + 4 + s * kDriveReferenceSize;
        column.drives[s] = {r[0], r[1], le::Get32(r + 4), le::Get32(r + 8)};
      }
    }
  }
  for (int d = 0; d < kImageDeviceCount; ++d) {
    const uint8_t* p = in + kImageDevicesOffset + d * kDeviceEntrySize;
    decoded.devices[d] = {p[0], p[1], p[2], p[5], p[6], le::Get32(p + 8)};
  }
  const ConfigStatus status = CheckConfigImage(decoded);
  if (status != ConfigStatus::kOk) return status;
  image = decoded;
  return ConfigStatus::kOk;
}
