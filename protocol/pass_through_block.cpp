/*
 * Converts a PassThroughBlock to and from its 60 wire bytes, one field at a time, so the struct's
 * own padding and byte order never reach the wire. Both directions use the same offset table,
 * which keeps them mirror images; a moved field is changed there once. Neither function allocates
 * or keeps state.
 */
#include "protocol/pass_through_block.h"

#include <cstring>

#include "platform/base/byte_order.h"

namespace {
constexpr uint32_t OFF_FLAGS = 0;
constexpr uint32_t OFF_LOGICAL_DRIVE = 1;
constexpr uint32_t OFF_CHANNEL = 2;
constexpr uint32_t OFF_TARGET = 3;
constexpr uint32_t OFF_RESERVED = 4;
constexpr uint32_t OFF_CDB = 6;
constexpr uint32_t OFF_CDB_LENGTH = 16;
constexpr uint32_t OFF_SENSE_LENGTH = 17;
constexpr uint32_t OFF_SENSE = 18;
constexpr uint32_t OFF_SG_COUNT = 50;
constexpr uint32_t OFF_SCSI_STATUS = 51;
constexpr uint32_t OFF_DATA_ADDRESS = 52;
constexpr uint32_t OFF_DATA_LENGTH = 56;
// These checks tie the offsets to the array sizes: 6 + 10 = 16, 18 + 32 = 50 and 56 + 4 = 60.
// Resizing the CDB or sense field without moving what follows stops the build.
static_assert(OFF_CDB + PT_CDB_SIZE == OFF_CDB_LENGTH);
static_assert(OFF_SENSE + PT_SENSE_SIZE == OFF_SG_COUNT);
static_assert(OFF_DATA_LENGTH + 4 == PT_BLOCK_SIZE);
}  // namespace

void EncodePassThroughBlock(const PassThroughBlock& block, uint8_t out[PT_BLOCK_SIZE]) {
  out[OFF_FLAGS] = block.flags;
  out[OFF_LOGICAL_DRIVE] = block.logicalDrive;
  out[OFF_CHANNEL] = block.channel;
  out[OFF_TARGET] = block.target;
  // Written explicitly so that old contents of the buffer do not go out in the reserved bytes; the
  // decoder skips them.
  out[OFF_RESERVED] = 0;
  out[OFF_RESERVED + 1] = 0;
  std::memcpy(out + OFF_CDB, block.cdb, PT_CDB_SIZE);
  out[OFF_CDB_LENGTH] = block.cdbLength;
  out[OFF_SENSE_LENGTH] = block.senseLength;
  std::memcpy(out + OFF_SENSE, block.sense, PT_SENSE_SIZE);
  out[OFF_SG_COUNT] = block.scatterGatherCount;
  out[OFF_SCSI_STATUS] = block.scsiStatus;
  le::Put32(out + OFF_DATA_ADDRESS, block.dataAddress);
  le::Put32(out + OFF_DATA_LENGTH, block.dataLength);
}

PassThroughDecodeStatus DecodePassThroughBlock(const uint8_t* in, size_t size, PassThroughBlock* block) {
  if (size < PT_BLOCK_SIZE) return PassThroughDecodeStatus::TooShort;
  block->flags = in[OFF_FLAGS];
  block->logicalDrive = in[OFF_LOGICAL_DRIVE];
  block->channel = in[OFF_CHANNEL];
  block->target = in[OFF_TARGET];
  std::memcpy(block->cdb, in + OFF_CDB, PT_CDB_SIZE);
  block->cdbLength = in[OFF_CDB_LENGTH];
  block->senseLength = in[OFF_SENSE_LENGTH];
  std::memcpy(block->sense, in + OFF_SENSE, PT_SENSE_SIZE);
  block->scatterGatherCount = in[OFF_SG_COUNT];
  block->scsiStatus = in[OFF_SCSI_STATUS];
  block->dataAddress = le::Get32(in + OFF_DATA_ADDRESS);
  block->dataLength = le::Get32(in + OFF_DATA_LENGTH);
  // Checked after the copies, which use the fixed field sizes and so do not depend on these
  // lengths. If both are too large, the CDB length is the one reported.
  if (block->cdbLength > PT_CDB_SIZE) return PassThroughDecodeStatus::BadCdbLength;
  if (block->senseLength > PT_SENSE_SIZE) return PassThroughDecodeStatus::BadSenseLength;
  return PassThroughDecodeStatus::Ok;
}
