/*
 * Converts the driver's records to and from little-endian bytes, field by field at fixed offsets,
 * so struct padding and host byte order never show in them. No buffer length is checked: the
 * caller provides the full record size.
 */
#include "driver/driver_records.h"

#include <cstring>

#include "platform/base/byte_order.h"

void EncodeMBox(const MBox& m, PUCHAR out) {
  out[0] = m.opcode;
  out[1] = m.commandId;
  le::Put16(out + 2, m.blockCount);
  le::Put32(out + 4, m.startBlock);
  le::Put32(out + 8, m.address);
  out[12] = m.logicalDrive;
  out[13] = m.scatterGatherCount;
  out[14] = m.reserved;
  out[MBOX_BUSY] = m.busy;
}

MBox DecodeMBox(const UCHAR* in) {
  MBox m;
  m.opcode = in[0];
  m.commandId = in[1];
  m.blockCount = le::Get16(in + 2);
  m.startBlock = le::Get32(in + 4);
  m.address = le::Get32(in + 8);
  m.logicalDrive = in[12];
  m.scatterGatherCount = in[13];
  m.reserved = in[14];
  m.busy = in[MBOX_BUSY];
  return m;
}

// The parameters land unchanged in mailbox bytes 2-7, since EncodeMBox reverses these reads: 01 02
// 03 04 05 06 gives blockCount 0x0201 and startBlock 0x06050403.
void SetMBoxParameters(MBox* m, const UCHAR params[6]) {
  m->blockCount = le::Get16(params);
  m->startBlock = le::Get32(params + 2);
}

// The index must stay below SRBX_SG_MAX_ELEMENTS: element 15 ends at byte 127, and element 16
// would overwrite the pass-through block at 0x80.
void PutScatterGatherElement(PUCHAR list, ULONG index, ULONG physical, ULONG length) {
  le::Put32(list + index * SG_ELEMENT_SIZE, physical);
  le::Put32(list + index * SG_ELEMENT_SIZE + 4, length);
}

namespace {

// Zero-fills the rest of the field; text as long as the field gets no terminator.
void PutText(PUCHAR out, const char* text, size_t size) {
  std::memset(out, 0, size);
  size_t n = strnlen(text, size);
  std::memcpy(out, text, n);
}

}  // namespace

void EncodeDriveStatistics(const DriveStatistics& s, PUCHAR out) {
  // This order is the byte layout, so DecodeDriveStatistics must list the tables identically.
  const ULONG* tables[6] = {s.readCommands, s.writeCommands, s.blocksRead,
                            s.blocksWritten, s.readErrors, s.writeErrors};
  // Each table takes 32 bytes: readErrors[3] is t = 4, d = 3, at offset 140.
  for (int t = 0; t < 6; ++t)
    for (int d = 0; d < 8; ++d) le::Put32(out + 32 * t + 4 * d, tables[t][d]);
}

void DecodeDriveStatistics(const UCHAR* in, DriveStatistics* s) {
  ULONG* tables[6] = {s->readCommands, s->writeCommands, s->blocksRead,
                      s->blocksWritten, s->readErrors, s->writeErrors};
  for (int t = 0; t < 6; ++t)
    for (int d = 0; d < 8; ++d) tables[t][d] = le::Get32(in + 32 * t + 4 * d);
}

// Each offset is the sum of the field sizes before it, ending at 60 + 20 = 80.
void EncodeDriverInfo(const DriverInfoBlock& d, PUCHAR out) {
  PutText(out + 0, d.signature, sizeof d.signature);
  PutText(out + 10, d.operatingSystem, sizeof d.operatingSystem);
  PutText(out + 25, d.operatingSystemVersions, sizeof d.operatingSystemVersions);
  PutText(out + 35, d.fileName, sizeof d.fileName);
  PutText(out + 55, d.version, sizeof d.version);
  PutText(out + 60, d.buildDate, sizeof d.buildDate);
}

const DriverInfoBlock DriverData = {
    "trevalon$", "Windows NT ", "3.5X/4.0 ", "arraydrv.sys", "1.0G", "Oct 16, 1996  ",
};
