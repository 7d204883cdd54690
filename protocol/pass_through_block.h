// The 60-byte block that carries one SCSI command to one physical device on a channel. It lies at
// packet offset 36, ahead of the SCSI data (from offset 96), in packets of OP_PASS_THROUGH. Wire
// format shared with arraydrv and the firmware; multi-byte fields little-endian.
//
//   0  flags (1): PTFLAG_BASE, plus PTFLAG_LONG_OPERATION or PTFLAG_DIAGNOSTIC_CDB
//   1  logical drive (1): 0
//   2  channel (1): 0-2
//   3  target (1): 0-15
//   4  reserved (2): 0
//   6  CDB (10): unused bytes 0
//   16 CDB length (1): 6 or 10
//   17 sense bytes wanted (1): 32
//   18 sense data (32): fixed format, written back by the adapter on CHECK CONDITION
//   50 scatter/gather count (1): 0
//   51 SCSI status (1): sent as 0xFF, written back by the adapter
//   52 data address (4): the sender's address of the data area (low 32 bits); arraydrv puts
//      the physical address there
//   56 data length (4): bytes of SCSI data after the block
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint32_t PT_BLOCK_SIZE = 60;
constexpr uint32_t PT_CDB_SIZE = 10;
constexpr uint32_t PT_SENSE_SIZE = 32;

constexpr uint8_t PTFLAG_BASE = 8;
constexpr uint8_t PTFLAG_DIAGNOSTIC_CDB = 1;  // the processor self-test
constexpr uint8_t PTFLAG_LONG_OPERATION = 4;  // format, erase, rewind, eject
constexpr uint8_t PT_SCSI_STATUS_UNSET = 0xFF;

// A packet status of 2: the device answered CHECK CONDITION and the sense bytes are valid.
constexpr uint8_t PT_STATUS_CHECK_CONDITION = 2;

struct PassThroughBlock {
  uint8_t flags = PTFLAG_BASE;
  uint8_t logicalDrive = 0;
  uint8_t channel = 0;
  uint8_t target = 0;
  uint8_t cdb[PT_CDB_SIZE] = {};
  uint8_t cdbLength = 6;
  uint8_t senseLength = PT_SENSE_SIZE;
  uint8_t sense[PT_SENSE_SIZE] = {};
  uint8_t scatterGatherCount = 0;
  uint8_t scsiStatus = PT_SCSI_STATUS_UNSET;
  uint32_t dataAddress = 0;
  uint32_t dataLength = 0;

  // Fixed-format sense fields.
  uint8_t senseKey() const { return sense[2] & 0x0F; }
  uint8_t additionalSenseCode() const { return sense[12]; }
  uint8_t additionalSenseQualifier() const { return sense[13]; }
};

void EncodePassThroughBlock(const PassThroughBlock& block, uint8_t out[PT_BLOCK_SIZE]);

enum class PassThroughDecodeStatus { Ok, TooShort, BadCdbLength, BadSenseLength };

// Reads a block from `size` bytes. The fields are decoded whatever the status; a CDB length
// above 10 or a sense length above 32 is reported so that no reader goes past either field.
PassThroughDecodeStatus DecodePassThroughBlock(const uint8_t* in, size_t size, PassThroughBlock* block);
