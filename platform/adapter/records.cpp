// Layouts: see records.h. Unlisted bytes are written as zero.
#include "platform/adapter/records.h"

#include <cstring>

#include "platform/base/byte_order.h"

namespace adapter {


// Packs the 15 usable targets of a channel into slots 0 to 14, so per-channel tables have no hole
// at the adapter's own id. Targets 0-6 and 8-14 keep their number. Channel 1, target 15 gives slot
// 7 and so device index 1*15 + 7 = 22. Check for -1 before using the result as an index.
int SlotOfTarget(int target) {
  if (target == 15) return 7;
  if (target == kAdapterTarget || target < 0 || target > 15) return -1;
  return target;
}

// Inverse of SlotOfTarget for slots 0 to 14. The argument is not range checked, so -1 comes back
// as -1.
int TargetOfSlot(int slot) { return slot == 7 ? 15 : slot; }

// Management parameters travel in the same bytes as blockCount and startBlock, so a sender has to
// pack them into those two fields. blockCount 0x0201 arrives as parameters[0] = 1 and
// parameters[1] = 2.
void EncodeMailbox(const Mailbox& m, uint8_t out[kMailboxSize]) {
  std::memset(out, 0, kMailboxSize);
  out[0] = m.opcode;
  out[1] = m.id;
  le::Put16(out + 2, m.blockCount);
  le::Put32(out + 4, m.startBlock);
  le::Put32(out + 8, m.address);
  out[12] = m.logicalDrive;
  out[13] = m.scatterGatherCount;
  out[14] = m.reserved;
  out[15] = m.busy;
}

Mailbox DecodeMailbox(const uint8_t in[kMailboxSize]) {
  Mailbox m;
  m.opcode = in[0];
  m.id = in[1];
  m.blockCount = le::Get16(in + 2);
  m.startBlock = le::Get32(in + 4);
  m.address = le::Get32(in + 8);
  m.logicalDrive = in[12];
  m.scatterGatherCount = in[13];
  m.reserved = in[14];
  m.busy = in[15];
  // A second view of bytes 2-7, already decoded above as blockCount and startBlock; the opcode
  // decides which view applies.
  std::memcpy(m.parameters.data(), in + 2, 6);
  return m;
}

// The version fields are four raw characters with no terminator, so a reader must take exactly
// four.
void EncodeAdapterInfo(const AdapterInfo& info, uint8_t out[kAdapterInfoSize]) {
  std::memset(out, 0, kAdapterInfoSize);
  out[0] = info.maximumCommands;
  out[1] = info.rebuildRate;
  out[3] = info.channels;
  std::memcpy(out + 4, info.firmwareVersion.data(), 4);
  out[11] = info.cacheMegabytes;
  std::memcpy(out + 13, info.biosVersion.data(), 4);
  out[22] = info.battery;
  out[24] = info.logicalDrives;
  // Eight sizes fill bytes 28-59 and end right where the level and state bytes begin at 60.
  for (int i = 0; i < 8; ++i) le::Put32(out + 28 + 4 * i, info.sizes[i]);
  for (int i = 0; i < 8; ++i) out[60 + i] = info.levelAndState[i];
}

void EncodeEnquiry(const EnquiryBlock& e, uint8_t out[kEnquirySize]) {
  std::memset(out, 0, kEnquirySize);
  out[0] = e.logicalDrives;
  for (int i = 0; i < 8; ++i) out[1 + i] = e.logicalDriveStates[i];
  out[18] = e.checkConditionCounter;
  out[19] = e.configChangeViewOnly;
  out[20] = e.configChange;
  out[22] = e.battery;
  out[24] = e.statusBitCount;
  out[25] = e.statusBits;
  // 45 bytes, three channels of 15 slots, at 76-120.
  std::memcpy(out + 76, e.deviceStates.data(), kDeviceStateBytes);
  out[151] = e.predictiveFailureCounter;
}

// The whole 10-byte CDB and 32-byte sense areas are copied whatever cdbLength and senseLength say.
// The two lengths are stored as given, without being limited to those areas.
void EncodePassThrough(const PassThroughBlock& b, uint8_t out[kPassThroughSize]) {
  std::memset(out, 0, kPassThroughSize);
  out[0] = b.flags;
  out[1] = b.logicalDrive;
  out[2] = b.channel;
  out[3] = b.target;
  std::memcpy(out + 6, b.cdb.data(), kPassThroughCdbSize);
  out[16] = b.cdbLength;
  out[17] = b.senseLength;
  std::memcpy(out + 18, b.sense.data(), kPassThroughSenseSize);
  out[50] = b.scatterGatherCount;
  out[51] = b.scsiStatus;
  le::Put32(out + 52, b.dataAddress);
  le::Put32(out + 56, b.dataLength);
}

// Bytes 4 and 5 have no field, so decoding a block and encoding it again turns them to zero.
// Lengths are taken over unchecked; bound them before using them to index cdb or sense.
PassThroughBlock DecodePassThrough(const uint8_t in[kPassThroughSize]) {
  PassThroughBlock b;
  b.flags = in[0];
  b.logicalDrive = in[1];
  b.channel = in[2];
  b.target = in[3];
  std::memcpy(b.cdb.data(), in + 6, kPassThroughCdbSize);
  b.cdbLength = in[16];
  b.senseLength = in[17];
  std::memcpy(b.sense.data(), in + 18, kPassThroughSenseSize);
  b.scatterGatherCount = in[50];
  b.scsiStatus = in[51];
  b.dataAddress = le::Get32(in + 52);
  b.dataLength = le::Get32(in + 56);
  return b;
}

// Writes all eight drive records and all four spans of each, whatever the counts in the block say,
// so unused entries are stored too. Offsets must stay in step with DecodeConfig.
void EncodeConfig(const ConfigBlock& c, uint8_t out[kConfigBlockSize]) {
  std::memset(out, 0, kConfigBlockSize);
  out[0] = c.logicalDrives;
  for (int i = 0; i < kMaximumLogicalDrives; ++i) {
    const LogicalDriveRecord& d = c.drive[i];
    // Drive 7 starts at 4 + 7*104 = 732 and ends at 836, where the device records begin.
    uint8_t* p = out + 4 + i * kLogicalDriveRecordSize;
    p[0] = d.spans;
    p[1] = d.raidLevel;
    p[2] = d.readPolicy;
    p[3] = d.stripeSectors;
    p[4] = d.state;
    p[5] = d.writePolicy;
    p[6] = d.cache;
    p[7] = d.columns;
    for (int s = 0; s < kMaximumSpans; ++s) {
      uint8_t* q = p + 8 + s * kSpanRecordSize;
      le::Put32(q, d.span[s].startBlock);
      le::Put32(q + 4, d.span[s].sectors);
      for (int col = 0; col < kMaximumColumns; ++col) {
        // Channel and target alternate, one pair per column. For drive 1, span 2, column 3 the
        // channel is at 4 + 104 + 8 + 48 + 8 + 6 = 178 and the target at 179.
        q[8 + 2 * col] = d.span[s].channel[col];
        q[9 + 2 * col] = d.span[s].target[col];
      }
    }
  }
  for (size_t i = 0; i < kDeviceStateBytes; ++i) {
    // Channel 2, target 15 is index 2*15 + 7 = 37, at 836 + 37*8 = 1132. The last record ends at
    // 1196; the reserved bytes from there on stay zero.
    uint8_t* p = out + kConfigDevicesOffset + i * kDeviceRecordSize;
    p[0] = c.device[i].kind;
    p[1] = c.device[i].state;
    p[2] = c.device[i].adapterByteA;
    p[3] = c.device[i].adapterByteB;
    le::Put32(p + 4, c.device[i].sectors);
  }
}

// A plain field copy with no validation: logicalDrives, spans and columns can hold any byte value,
// so check them against the array sizes before using them as loop limits. The reserved tail is not
// kept.
ConfigBlock DecodeConfig(const uint8_t in[kConfigBlockSize]) {
  ConfigBlock c;
  c.logicalDrives = in[0];
  for (int i = 0; i < kMaximumLogicalDrives; ++i) {
    LogicalDriveRecord& d = c.drive[i];
    const uint8_t* p = in + 4 + i * kLogicalDriveRecordSize;
    d.spans = p[0];
    d.raidLevel = p[1];
    d.readPolicy = p[2];
    d.stripeSectors = p[3];
    d.state = p[4];
    d.writePolicy = p[5];
    d.cache = p[6];
    d.columns = p[7];
    for (int s = 0; s < kMaximumSpans; ++s) {
      const uint8_t* q = p + 8 + s * kSpanRecordSize;
      d.span[s].startBlock = le::Get32(q);
      d.span[s].sectors = le::Get32(q + 4);
      for (int col = 0; col < kMaximumColumns; ++col) {
        d.span[s].channel[col] = q[8 + 2 * col];
        d.span[s].target[col] = q[9 + 2 * col];
      }
    }
  }
  for (size_t i = 0; i < kDeviceStateBytes; ++i) {
    const uint8_t* p = in + kConfigDevicesOffset + i * kDeviceRecordSize;
    // The values are matched to DeviceRecord by declaration order. Swapping its byte fields would
    // still compile but would load them wrongly.
    c.device[i] = {p[0], p[1], p[2], p[3], le::Get32(p + 4)};
  }
  return c;
}

// All eight drive bytes go out at 3-10, whatever driveCount is. Channel 1, target 4 is the byte
// 0x14.
void EncodeReconstructionRequest(const ReconstructionRequest& r, uint8_t out[kReconstructionRequestSize]) {
  std::memset(out, 0, kReconstructionRequestSize);
  out[0] = r.operation;
  out[1] = r.logicalDrive;
  out[2] = r.driveCount;
  std::memcpy(out + 3, r.drives.data(), 8);
  out[11] = r.stripeKilobytes;
  out[12] = r.raidLevel;
}

// driveCount is not limited to 8 here; check it before walking drives.
ReconstructionRequest DecodeReconstructionRequest(const uint8_t in[kReconstructionRequestSize]) {
  ReconstructionRequest r;
  r.operation = in[0];
  r.logicalDrive = in[1];
  r.driveCount = in[2];
  std::memcpy(r.drives.data(), in + 3, 8);
  r.stripeKilobytes = in[11];
  r.raidLevel = in[12];
  return r;
}

// Entries are written in array order, not by age. In a full ring the oldest entry is the one at
// head, since that is the next to be overwritten.
void EncodeCheckConditionRing(const CheckConditionRing& r, uint8_t out[kCheckConditionRingSize]) {
  std::memset(out, 0, kCheckConditionRingSize);
  out[0] = r.head;
  for (size_t i = 0; i < kCheckConditionEntries; ++i) {
    // Each entry takes 2 + 14 = 16 bytes after the head byte, so entry 4 fills bytes 65-80 of the
    // 81.
    uint8_t* p = out + 1 + i * (2 + kCheckConditionSenseBytes);
    p[0] = r.entry[i].channel;
    p[1] = r.entry[i].target;
    std::memcpy(p + 2, r.entry[i].sense.data(), kCheckConditionSenseBytes);
  }
}

CheckConditionRing DecodeCheckConditionRing(const uint8_t in[kCheckConditionRingSize]) {
  CheckConditionRing r;
  // Taken as it comes; a value above 4 names no entry, so check it before indexing.
  r.head = in[0];
  for (size_t i = 0; i < kCheckConditionEntries; ++i) {
    const uint8_t* p = in + 1 + i * (2 + kCheckConditionSenseBytes);
    r.entry[i].channel = p[0];
    r.entry[i].target = p[1];
    std::memcpy(r.entry[i].sense.data(), p + 2, kCheckConditionSenseBytes);
  }
  return r;
}

void EncodeChannelInfo(const ChannelInfo& c, uint8_t out[kChannelInfoSize]) {
  std::memset(out, 0, kChannelInfoSize);
  out[0] = c.wideTerminated;
  out[1] = c.narrowTerminated;
  // Three channels use bytes 2-4; bytes 5-7 stay zero.
  for (int i = 0; i < kChannels; ++i) out[2 + i] = c.active[i];
}

}  // namespace adapter
