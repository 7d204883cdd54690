/*
 * Simulates a tape drive and a CD-ROM drive as SCSI devices. Execute checks the command length,
 * then the medium, then acts on the opcode, and hands opcodes it does not know to BasicDevice. No
 * contents are stored: reads return zeros, and the tape is just a head position and an end of
 * written data, guarded by lock_. OperationMilliseconds only reports a duration, and for a tape it
 * depends on the current position, so ask before Execute moves the head.
 */
#include "platform/adapter/removable_device.h"

#include <algorithm>

#include "platform/adapter/records.h"
#include "platform/base/byte_order.h"

namespace adapter {

TapeDrive::TapeDrive(InquiryIdentity identity) : BasicDevice(KIND_TAPE, std::move(identity)) {}

bool TapeDrive::Loaded() const {
  std::lock_guard<std::mutex> hold(lock_);
  return loaded_;
}

uint32_t TapeDrive::Position() const {
  std::lock_guard<std::mutex> hold(lock_);
  return position_;
}

uint32_t TapeDrive::OperationMilliseconds(const uint8_t* cdb, uint8_t cdbLength) const {
  if (cdbLength < 6) return 0;
  std::lock_guard<std::mutex> hold(lock_);
  uint32_t rewind = kRewindMsMinimum +
                    static_cast<uint32_t>(static_cast<uint64_t>(kRewindMsFullLength) * position_ / kCapacityBlocks);
  switch (cdb[0]) {
    case 0x01: return loaded_ ? rewind : 0;                                  // REWIND
    case 0x19: return loaded_ ? kEraseMs : 0;                                // ERASE
    // Unloading includes the rewind; loading costs the same wherever the head is.
    case 0x1B: return (cdb[4] & 0x01) != 0 ? kLoadMs : rewind + kUnloadMs;   // LOAD/UNLOAD
    default: return 0;
  }
}

ScsiOutcome TapeDrive::Execute(const uint8_t* cdb, uint8_t cdbLength, const uint8_t* out, uint32_t outLength,
                               std::vector<uint8_t>* in, uint32_t inLimit) {
  if (cdbLength < 6) return Check(SENSE_ILLEGAL_REQUEST, ASC_INVALID_FIELD_IN_CDB);
  uint8_t op = cdb[0];
  // LOAD/UNLOAD and READ BLOCK LIMITS are left out, so an empty drive can still be loaded and
  // queried.
  bool mediaCommand = op == 0x00 || op == 0x01 || op == 0x19 || op == 0x08 || op == 0x0A || op == 0x10;
  {
    // This scope must end before the switch: the cases take the same non-recursive mutex again.
    std::lock_guard<std::mutex> hold(lock_);
    if (mediaCommand && !loaded_) return Check(SENSE_NOT_READY, ASC_MEDIUM_NOT_PRESENT);
  }
  switch (op) {
    case 0x00:  // TEST UNIT READY
      return {};
    case 0x01: {  // REWIND
      std::lock_guard<std::mutex> hold(lock_);
      position_ = 0;
      return {};
    }
    case 0x19: {  // ERASE: from the head to the end of the tape
      std::lock_guard<std::mutex> hold(lock_);
      // With 300 blocks written and the head at 100, 100 remain.
      written_ = std::min(written_, position_);
      return {};
    }
    case 0x1B: {  // LOAD/UNLOAD
      std::lock_guard<std::mutex> hold(lock_);
      // Both directions leave the head at the start; written_ is kept, so a reload finds the same
      // tape.
      position_ = 0;
      loaded_ = (cdb[4] & 0x01) != 0;
      return {};
    }
    case 0x05: {  // READ BLOCK LIMITS
      std::vector<uint8_t> d(6, 0);
      // Maximum and minimum are equal: one block size only.
      be::Put24(d.data() + 1, kBlockBytes);
      be::Put16(d.data() + 4, kBlockBytes);
      d.resize(std::min<uint32_t>(6, inLimit));
      *in = std::move(d);
      return {};
    }
    case 0x08:    // READ(6), fixed blocks
    case 0x0A: {  // WRITE(6)
      uint32_t count = be::Get24(cdb + 2);
      uint64_t bytesNeeded = static_cast<uint64_t>(count) * kBlockBytes;
      std::lock_guard<std::mutex> hold(lock_);
      // The fixed bit must be set, because the count is in blocks, not bytes.
      if ((cdb[1] & 0x01) == 0) return Check(SENSE_ILLEGAL_REQUEST, ASC_INVALID_FIELD_IN_CDB);
      if (op == 0x08) {
        // Refused as a whole, with the head unmoved: at position 8 with 10 written, 3 blocks fail
        // and 2 succeed.
        if (static_cast<uint64_t>(position_) + count > written_) return Check(SENSE_BLANK_CHECK, 0x00, 0x05);
        if (bytesNeeded > inLimit) return Check(SENSE_ILLEGAL_REQUEST, ASC_INVALID_FIELD_IN_CDB);
        in->assign(bytesNeeded, 0);
        position_ += count;
        return {};
      }
      if (bytesNeeded > outLength) return Check(SENSE_ILLEGAL_REQUEST, ASC_PARAMETER_LIST_LENGTH);
      if (static_cast<uint64_t>(position_) + count > kCapacityBlocks) return Check(SENSE_MEDIUM_ERROR, 0x00, 0x02);
      (void)out;
      position_ += count;
      // Writing cuts off whatever lay beyond: 5 blocks written at 100 on a tape of 300 leave 105.
      written_ = position_;
      return {};
    }
    case 0x10: {  // WRITE FILEMARKS
      std::lock_guard<std::mutex> hold(lock_);
      // No mark is recorded and the head stays put; only data beyond the head is dropped.
      written_ = position_;
      return {};
    }
    default:
      return BasicDevice::Execute(cdb, cdbLength, out, outLength, in, inLimit);
  }
}

CdromDrive::CdromDrive(InquiryIdentity identity) : BasicDevice(KIND_CDROM, std::move(identity)) {}

bool CdromDrive::Loaded() const {
  std::lock_guard<std::mutex> hold(lock_);
  return loaded_;
}

uint32_t CdromDrive::OperationMilliseconds(const uint8_t* cdb, uint8_t cdbLength) const {
  return cdbLength >= 6 && cdb[0] == 0x1B ? kTrayMs : 0;
}

ScsiOutcome CdromDrive::Execute(const uint8_t* cdb, uint8_t cdbLength, const uint8_t* out, uint32_t outLength,
                                std::vector<uint8_t>* in, uint32_t inLimit) {
  if (cdbLength < 6) return Check(SENSE_ILLEGAL_REQUEST, ASC_INVALID_FIELD_IN_CDB);
  uint8_t op = cdb[0];
  if (op == 0x1B) {  // START STOP UNIT: start loads the disc, anything else ejects it
    std::lock_guard<std::mutex> hold(lock_);
    // Only bit 0 counts: 0x03 loads, 0x02 ejects.
    loaded_ = (cdb[4] & 0x01) != 0;
    return {};
  }
  // Checked before the 10-byte length tests, so an empty drive answers "not ready" even to a short
  // READ CAPACITY.
  if (op == 0x00 || op == 0x25 || op == 0x28) {
    std::lock_guard<std::mutex> hold(lock_);
    if (!loaded_) return Check(SENSE_NOT_READY, ASC_MEDIUM_NOT_PRESENT);
  }
  switch (op) {
    case 0x00:
      return {};
    case 0x25: {  // READ CAPACITY
      if (cdbLength < 10) return Check(SENSE_ILLEGAL_REQUEST, ASC_INVALID_FIELD_IN_CDB);
      std::vector<uint8_t> d(8);
      // The address of the last block, not the number of blocks.
      be::Put32(d.data(), kCapacityBlocks - 1);
      be::Put32(d.data() + 4, kBlockBytes);
      d.resize(std::min<uint32_t>(8, inLimit));
      *in = std::move(d);
      return {};
    }
    case 0x28: {  // READ(10): a blank disc
      if (cdbLength < 10) return Check(SENSE_ILLEGAL_REQUEST, ASC_INVALID_FIELD_IN_CDB);
      uint32_t lba = be::Get32(cdb + 2);
      uint32_t count = be::Get16(cdb + 7);
      // Summed in 64 bits: block 0xFFFFFFFF plus 2 would wrap to 1 and pass.
      if (static_cast<uint64_t>(lba) + count > kCapacityBlocks) return Check(SENSE_ILLEGAL_REQUEST, ASC_LBA_OUT_OF_RANGE);
      uint64_t n = static_cast<uint64_t>(count) * kBlockBytes;
      // Too much data is refused here, whereas the capacity answer is cut to inLimit.
      if (n > inLimit) return Check(SENSE_ILLEGAL_REQUEST, ASC_INVALID_FIELD_IN_CDB);
      in->assign(n, 0);
      return {};
    }
    default:
      return BasicDevice::Execute(cdb, cdbLength, out, outLength, in, inLimit);
  }
}

}  // namespace adapter
