/*
 * Converts the adapter's configuration block between raw bytes, an in-memory block and the
 * ConfigImage. On the way in, DecodeAdapterConfigBlock unpacks the bytes without judging their
 * values, and AdapterBlockToConfigImage checks them before translating; on the way out,
 * ConfigImageToAdapterBlock produces a block that EncodeAdapterConfigBlock packs. The conversions
 * share the small slot and value mappings, so a changed coding has to change in both directions.
 * Nothing is kept between calls, and decoding and converting fill a local result that reaches the
 * caller only at the end.
 */
#include "engine/config/adapter_config_block.h"

#include "platform/base/byte_order.h"

namespace {

// The adapter target that has no slot: the adapter's own SCSI id.
constexpr int kAdapterTarget = 7;
// The slot that carries target 15 in its place.
constexpr int kTarget15Slot = 7;
// DeviceStateFromAdapter has an answer for each state up to this one; raising the limit without
// adding a case there would leave the conversion dereferencing an empty optional.
constexpr uint8_t kHighestAdapterDeviceState = 7;

// Has to pass before the device loops run: three channels of 15 slots use all 45 device entries,
// so a larger count would index past the array.
bool ValidChannelCount(int channelCount) { return channelCount >= 1 && channelCount <= kMaxChannels; }

// Judges only what the conversion will read: logical drives below the count, span levels and
// columns in use, and devices of the present channels. Leftover values in unused entries therefore
// cannot make a block fail. Each count is tested before the loop it bounds.
ConfigStatus CheckAdapterBlock(const AdapterConfigBlock& block, int channelCount) {
  if (block.logicalDriveCount > kMaxLogicalDrives) return ConfigStatus::kTooManyLogicalDrives;
  for (int i = 0; i < block.logicalDriveCount; ++i) {
    const AdapterLogicalDrive& ld = block.logicalDrives[i];
    if (ld.columns == 0 || ld.columns > kMaxColumns) return ConfigStatus::kBadColumnCount;
    if (ld.spanLevels > kMaxSpanLevels) return ConfigStatus::kTooManySpanLevels;
    for (int s = 0; s < ld.spanLevels; ++s) {
      for (int c = 0; c < ld.columns; ++c) {
        const AdapterDrivePair& pair = ld.spans[s].drives[c];
        if (pair.channel >= kMaxChannels || pair.target >= kTargetsPerChannel)
          return ConfigStatus::kBadDriveReference;
      }
    }
  }
  for (int i = 0; i < channelCount * kSlotsPerChannel; ++i)
    if (block.devices[i].state > kHighestAdapterDeviceState) return ConfigStatus::kBadDeviceState;
  return ConfigStatus::kOk;
}

}  // namespace

AdapterConfigBytes EncodeAdapterConfigBlock(const AdapterConfigBlock& block) {
  AdapterConfigBytes bytes{};
  uint8_t* out = bytes.data();
  out[0] = block.logicalDriveCount;
  for (int i = 0; i < kMaxLogicalDrives; ++i) {
    const AdapterLogicalDrive& ld = block.logicalDrives[i];
    uint8_t* p = out + kBlockLogicalDrivesOffset + i * kAdapterLogicalDriveSize;
    p[0] = ld.spanLevels;
    p[1] = ld.raidLevel;
    p[2] = ld.readPolicy;
    p[3] = ld.stripeSectors;
    p[4] = ld.state;
    p[5] = ld.writePolicy;
    p[6] = ld.cachePolicy;
    p[7] = ld.columns;
    for (int s = 0; s < kMaxSpanLevels; ++s) {
      const AdapterSpanRecord& span = ld.spans[s];
      // Span records follow the eight header bytes, 24 bytes apart: logical drive 1, span 2 starts
      // at 4 + 104 + 8 + 48 = byte 164.
      uint8_t* q = p + 8 + s * kAdapterSpanRecordSize;
      le::Put32(q, span.startBlock);
      le::Put32(q + 4, span.sectors);
      for (int c = 0; c < kMaxColumns; ++c) {
        q[8 + 2 * c] = span.drives[c].channel;
        q[9 + 2 * c] = span.drives[c].target;
      }
    }
  }
  for (int d = 0; d < kAdapterDeviceCount; ++d) {
    const AdapterDeviceEntry& dev = block.devices[d];
    uint8_t* p = out + kBlockDevicesOffset + d * kAdapterDeviceEntrySize;
    p[0] = dev.kind;
    p[1] = dev.state;
    p[2] = dev.adapterA;
    p[3] = dev.adapterB;
    le::Put32(p + 4, dev.size);
  }
  return bytes;
}

ConfigStatus DecodeAdapterConfigBlock(std::span<const uint8_t> bytes, AdapterConfigBlock& block) {
  // This one length test covers every fixed offset read below, so it has to stay ahead of the
  // first access. Reserved bytes are not read, so decoding and encoding again turns them to zero.
  if (bytes.size() != kAdapterConfigBlockSize) return ConfigStatus::kBadLength;
  const uint8_t* in = bytes.data();
  AdapterConfigBlock decoded;
  decoded.logicalDriveCount = in[0];
  for (int i = 0; i < kMaxLogicalDrives; ++i) {
    AdapterLogicalDrive& ld = decoded.logicalDrives[i];
    const uint8_t* p = in + kBlockLogicalDrivesOffset + i * kAdapterLogicalDriveSize;
    ld.spanLevels = p[0];
    ld.raidLevel = p[1];
    ld.readPolicy = p[2];
    ld.stripeSectors = p[3];
    ld.state = p[4];
    ld.writePolicy = p[5];
    ld.cachePolicy = p[6];
    ld.columns = p[7];
    for (int s = 0; s < kMaxSpanLevels; ++s) {
      AdapterSpanRecord& span = ld.spans[s];
      const uint8_t* q = p + 8 + s * kAdapterSpanRecordSize;
      span.startBlock = le::Get32(q);
      span.sectors = le::Get32(q + 4);
      for (int c = 0; c < kMaxColumns; ++c) span.drives[c] = {q[8 + 2 * c], q[9 + 2 * c]};
    }
  }
  for (int d = 0; d < kAdapterDeviceCount; ++d) {
    const uint8_t* p = in + kBlockDevicesOffset + d * kAdapterDeviceEntrySize;
    decoded.devices[d] = {p[0], p[1], p[2], p[3], le::Get32(p + 4)};
  }
  block = decoded;
  return ConfigStatus::kOk;
}

// Targets 0-6 and 8-14 keep their number; 15 moves into the gap that target 7 leaves, which packs
// 16 targets into 15 slots.
std::optional<int> SlotFromTarget(int target) {
  if (target < 0 || target >= kTargetsPerChannel || target == kAdapterTarget) return std::nullopt;
  return target == kTargetsPerChannel - 1 ? kTarget15Slot : target;
}

// Inverse of SlotFromTarget for slots 0-14; the range is not checked, so the caller has to keep
// it.
int TargetFromSlot(int slot) { return slot == kTarget15Slot ? kTargetsPerChannel - 1 : slot; }

// Zero is tested first because 128 KB is 256 sectors, more than the adapter's byte can hold.
// Otherwise the code is the exponent plus one: 16 sectors is 1 << 4, code 5. A result of 0 marks a
// size with no code, which StripeSectorsFromCode refuses on the way back.
uint8_t StripeCodeFromSectors(unsigned sectors) {
  if (sectors == 0) return 9;
  for (uint8_t code = 1; code <= 8; ++code)
    if (sectors == 1u << (code - 1)) return code;
  return 0;
}

std::optional<uint8_t> StripeSectorsFromCode(unsigned code) {
  if (code >= 1 && code <= 8) return static_cast<uint8_t>(1u << (code - 1));
  if (code == 9) return 0;
  return std::nullopt;
}

uint8_t SwapReadPolicy(uint8_t policy) {
  if (policy == 0) return 1;
  if (policy == 1) return 0;
  return policy;
}

// Only 0 and 1 survive a round trip: 5 becomes 0, and converting back gives 1.
uint8_t MapCachePolicy(uint8_t policy) { return policy == 0 ? 1 : 0; }

uint8_t MapLogicalDriveState(uint8_t state) {
  if (state == 0) return 2;
  if (state == 2) return 0;
  return state;
}

// Not reversible for each state: rewind and eject go out as 2 and 1, which DeviceStateFromAdapter
// reads back as ready.
uint8_t DeviceStateToAdapter(uint8_t state) {
  switch (state) {
    case DEV_ONLINE: return 3;
    case DEV_FAILED: return 4;
    case DEV_REBUILD: return 5;
    case DEV_HOTSPARE: return 6;
    case DEV_REWIND: return 2;
    case DEV_EJECT: return 1;
    default: return 0;
  }
}

std::optional<uint8_t> DeviceStateFromAdapter(uint8_t state) {
  switch (state) {
    case 0:
    case 1:
    case 2: return DEV_READY;
    case 3: return DEV_ONLINE;
    case 4: return DEV_FAILED;
    case 5: return DEV_REBUILD;
    case 6: return DEV_HOTSPARE;
    case 7: return DEV_EMPTY;
    default: return std::nullopt;
  }
}

ConfigStatus AdapterBlockToConfigImage(ConfigImage& image, const AdapterConfigBlock& block, int channelCount) {
  if (!ValidChannelCount(channelCount)) return ConfigStatus::kBadChannelCount;
  const ConfigStatus status = CheckAdapterBlock(block, channelCount);
  if (status != ConfigStatus::kOk) return status;

  ConfigImage out;
  for (int d = 0; d < channelCount * kTargetsPerChannel; ++d) out.devices[d] = kDefaultDeviceEntry;

  out.logicalDriveCount = block.logicalDriveCount;
  for (int i = 0; i < block.logicalDriveCount; ++i) {
    const AdapterLogicalDrive& from = block.logicalDrives[i];
    LogicalDriveEntry& to = out.logicalDrives[i];
    to.raidLevel = from.raidLevel;
    to.stripeCode = StripeCodeFromSectors(from.stripeSectors);
    to.writePolicy = from.writePolicy ? 1 : 0;
    to.readPolicy = SwapReadPolicy(from.readPolicy);
    to.cachePolicy = MapCachePolicy(from.cachePolicy);
    to.state = MapLogicalDriveState(from.state);
    to.columns = from.columns;
    // The block groups drives by span level, the image by column, so the indexes trade places:
    // spans[1].drives[2] of the block becomes spans[2].drives[1] of the image, and each column
    // receives its own copy of the span's start and length.
    for (int c = 0; c < from.columns; ++c) {
      SpanEntry& column = to.spans[c];
      column.spanLevels = from.spanLevels;
      for (int s = 0; s < from.spanLevels; ++s) {
        const AdapterSpanRecord& span = from.spans[s];
        column.drives[s] = {span.drives[c].channel, span.drives[c].target, span.startBlock, span.sectors};
      }
    }
  }

  for (int channel = 0; channel < channelCount; ++channel) {
    for (int slot = 0; slot < kSlotsPerChannel; ++slot) {
      const AdapterDeviceEntry& from = block.devices[channel * kSlotsPerChannel + slot];
      // Slot 7 of channel 1, entry 22 in the block, fills target 15 of that channel.
      DeviceEntry& to = out.devices[DeviceIndex(channel, TargetFromSlot(slot))];
      const uint8_t state = *DeviceStateFromAdapter(from.state);  // checked above
      to.flag = state;
      to.state = state;
      to.adapterA = from.adapterA;
      to.adapterB = from.adapterB;
      to.size = from.size;
    }
  }
  image = out;
  return ConfigStatus::kOk;
}

ConfigStatus ConfigImageToAdapterBlock(const ConfigImage& image, AdapterConfigBlock& block, int channelCount) {
  if (!ValidChannelCount(channelCount)) return ConfigStatus::kBadChannelCount;
  const ConfigStatus status = CheckConfigImage(image);
  if (status != ConfigStatus::kOk) return status;

  AdapterConfigBlock out;
  out.logicalDriveCount = image.logicalDriveCount;
  for (int i = 0; i < image.logicalDriveCount; ++i) {
    const LogicalDriveEntry& from = image.logicalDrives[i];
    AdapterLogicalDrive& to = out.logicalDrives[i];
    // A code outside the list would reach the adapter as 0 sectors, which it reads as
    // 128 KB: refuse it rather than change the drive's stripe.
    const std::optional<uint8_t> stripe = StripeSectorsFromCode(from.stripeCode);
    if (!stripe) return ConfigStatus::kBadStripeCode;
    // The block has room for one level count per drive and one start and length per span, so
    // column 0 speaks for the rest.
    const SpanEntry& first = from.spans[0];
    to.spanLevels = first.spanLevels;
    to.raidLevel = from.raidLevel;
    to.readPolicy = SwapReadPolicy(from.readPolicy);
    to.stripeSectors = *stripe;
    to.state = MapLogicalDriveState(from.state);
    to.writePolicy = from.writePolicy ? 1 : 0;
    to.cachePolicy = MapCachePolicy(from.cachePolicy);
    to.columns = from.columns;
    for (int s = 0; s < first.spanLevels; ++s) {
      AdapterSpanRecord& span = to.spans[s];
      span.startBlock = first.drives[s].startBlock;
      span.sectors = first.drives[s].sectors;
      for (int c = 0; c < from.columns; ++c)
        span.drives[c] = {from.spans[c].drives[s].channel, from.spans[c].drives[s].target};
    }
  }

  for (int channel = 0; channel < channelCount; ++channel) {
    for (int target = 0; target < kTargetsPerChannel; ++target) {
      const std::optional<int> slot = SlotFromTarget(target);
      // Target 7 has no place in the block, so whatever the image holds for it is dropped.
      if (!slot) continue;
      const DeviceEntry& from = image.devices[DeviceIndex(channel, target)];
      // Channel 2, target 15 goes to entry 2 * 15 + 7 = 37; entries of channels beyond the count
      // stay zero.
      AdapterDeviceEntry& to = out.devices[channel * kSlotsPerChannel + *slot];
      to.kind = from.kind;
      to.state = DeviceStateToAdapter(from.state);
      to.adapterA = from.adapterA;
      to.adapterB = from.adapterB;
      to.size = from.size;
    }
  }
  block = out;
  return ConfigStatus::kOk;
}
