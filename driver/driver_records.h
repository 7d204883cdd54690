// The records arraydrv shares with the adapter's firmware and with arraymgr, each with one
// codec and a size constant: the shared area's fields, the mailbox, the per-request extension
// (scatter/gather list and pass-through block), the drive statistics and the driver
// information block. Little-endian throughout; no struct is ever laid over the bytes.
#pragma once

#include "platform/scsiport/miniport.h"

// ---- Registers (offsets in the 8 KB window of BAR 0) ----
constexpr ULONG TRVD_REGISTER_WINDOW = 0x2000;
constexpr ULONG TRVD_INBOUND_DOORBELL = 0x1320;
constexpr ULONG TRVD_OUTBOUND_DOORBELL = 0x132C;
constexpr ULONG TRVD_POST_BIT = 0x1;
constexpr ULONG TRVD_ACKNOWLEDGE = 0x2;
constexpr ULONG TRVD_COMPLETIONS_POSTED = 0x10001234u;

// ---- SharedArea: uncached memory shared with the firmware ----
constexpr ULONG SHARED_AREA_SIZE = 504;
constexpr ULONG SA_MBOX = 0x10;
constexpr ULONG SA_BATCH_COUNT = 0x20;
constexpr ULONG SA_BATCH_STATUS = 0x21;
constexpr ULONG SA_BATCH_IDS = 0x22;
constexpr ULONG SA_BATCH_MAX_IDS = 50;
constexpr ULONG SA_STARTUP_BLOCK_ADDRESS = 0x54;
constexpr ULONG SA_STARTUP_BLOCK = 0x58;
constexpr ULONG SA_STARTUP_INQUIRY = 0xBC;
constexpr ULONG SA_STARTUP_INQUIRY_SIZE = 48;
constexpr ULONG SA_ADAPTER_INFO = 0x15C;
constexpr ULONG SA_SIZE_OVERRIDE_ANSWER = 0x1F4;
// Behind the shared area proper: where a re-read of the adapter inquiry lands, so that the
// copy the driver translates requests with changes only under the port's serialisation.
constexpr ULONG SA_INFO_REFRESH = SHARED_AREA_SIZE;
constexpr ULONG ADAPTER_INFO_SIZE_BYTES = 152;
constexpr ULONG UNCACHED_EXTENSION_SIZE = SA_INFO_REFRESH + ADAPTER_INFO_SIZE_BYTES;

// Fields of the AdapterInfo copy, relative to its start.
constexpr ULONG AI_FIRMWARE_VERSION = 4;
constexpr ULONG AI_LOGICAL_DRIVE_COUNT = 0x18;
constexpr ULONG AI_LOGICAL_DRIVE_SIZES = 0x1C;
constexpr ULONG AI_LOGICAL_DRIVE_LEVELS = 0x3C;
constexpr ULONG TRVD_MAX_LOGICAL_DRIVES = 8;
constexpr ULONG TRVD_OVERRIDE_SECTORS = 0x0A000000u;

// ---- MBox (16 bytes) ----
constexpr ULONG MBOX_SIZE = 16;
constexpr ULONG MBOX_BUSY = 15;
struct MBox {
  UCHAR opcode = 0;
  UCHAR commandId = 0;
  USHORT blockCount = 0;  // bytes 2-3
  ULONG startBlock = 0;   // bytes 4-7
  ULONG address = 0;      // bytes 8-11
  UCHAR logicalDrive = 0;
  UCHAR scatterGatherCount = 0;
  UCHAR reserved = 0;
  UCHAR busy = 0;
};
void EncodeMBox(const MBox& m, PUCHAR out);
MBox DecodeMBox(const UCHAR* in);
// Management opcodes carry six parameter bytes where reads and writes carry their counts.
void SetMBoxParameters(MBox* m, const UCHAR params[6]);

// ---- Per-request extension (the SRB extension) ----
constexpr ULONG SRB_EXTENSION_SIZE = 226;
constexpr ULONG SRBX_SG_LIST = 0;
constexpr ULONG SRBX_SG_MAX_ELEMENTS = 16;
constexpr ULONG SG_ELEMENT_SIZE = 8;
constexpr ULONG SRBX_PASS_THROUGH = 0x80;
void PutScatterGatherElement(PUCHAR list, ULONG index, ULONG physical, ULONG length);

// ---- DriveStatistics (192 bytes) ----
constexpr ULONG DRIVE_STATISTICS_SIZE = 192;
struct DriveStatistics {
  ULONG readCommands[8];
  ULONG writeCommands[8];
  ULONG blocksRead[8];
  ULONG blocksWritten[8];
  ULONG readErrors[8];
  ULONG writeErrors[8];
};
void EncodeDriveStatistics(const DriveStatistics& s, PUCHAR out);
void DecodeDriveStatistics(const UCHAR* in, DriveStatistics* s);

// ---- DriverInfoBlock (80 bytes) ----
constexpr ULONG DRIVER_INFO_SIZE = 80;
struct DriverInfoBlock {
  char signature[10];
  char operatingSystem[15];
  char operatingSystemVersions[10];
  char fileName[20];
  char version[5];
  char buildDate[20];
};
void EncodeDriverInfo(const DriverInfoBlock& d, PUCHAR out);
extern const DriverInfoBlock DriverData;
