// Translation of the operating system's SCSI requests into adapter commands, the command
// slots, and completion from the firmware's batches.
#include <cstring>

#include "driver/arraydrv.h"
#include "protocol/opcodes.h"
#include "protocol/pass_through_block.h"
#include "platform/base/byte_order.h"

namespace {

constexpr ULONG kBlockSize = 512;
constexpr ULONG kMaxCdbLength = 10;
constexpr ULONG kSenseMax = 32;
constexpr ULONG kInquiryAnswerSize = 36;
constexpr ULONG kReadCapacityAnswerSize = 8;
// Flags of a pass-through block built for the operating system: the device's sense data is
// wanted back (bit 3); bits 0 and 1 as the firmware expects them.
constexpr UCHAR kOsPassThroughFlags = 0x0B;

ULONG Min(ULONG a, ULONG b) { return a < b ? a : b; }

void Finish(PSCSI_REQUEST_BLOCK srb, UCHAR srbStatus, UCHAR scsiStatus = 0) {
  srb->SrbStatus = srbStatus;
  srb->ScsiStatus = scsiStatus;
}

// CHECK CONDITION with fixed-format sense ILLEGAL REQUEST, INVALID FIELD IN CDB.
void IllegalRequest(PSCSI_REQUEST_BLOCK srb) {
  // No data goes back with a refusal. Sense bytes are delivered when the caller has not disabled
  // autosense and gave a buffer; otherwise the request ends with the same SCSI status but without
  // SRB_STATUS_AUTOSENSE_VALID, so the port does not read sense that was not written.
  srb->DataTransferLength = 0;
  if ((srb->SrbFlags & SRB_FLAGS_DISABLE_AUTOSENSE) == 0 && srb->SenseInfoBuffer != nullptr &&
      srb->SenseInfoBufferLength != 0) {
    UCHAR sense[18] = {};
    sense[0] = 0x70;
    sense[2] = 0x05;
    sense[7] = 10;
    sense[12] = 0x24;
    ULONG n = Min(sizeof sense, srb->SenseInfoBufferLength);
    std::memcpy(srb->SenseInfoBuffer, sense, n);
    srb->SenseInfoBufferLength = static_cast<UCHAR>(n);
    Finish(srb, SRB_STATUS_ERROR | SRB_STATUS_AUTOSENSE_VALID, SCSISTAT_CHECK_CONDITION);
  } else {
    srb->SenseInfoBufferLength = 0;
    Finish(srb, SRB_STATUS_ERROR, SCSISTAT_CHECK_CONDITION);
  }
}

// Path 1 continues the numbering after path 0's targets 0 to 6: target 3 on path 0 is drive 3,
// target 0 on path 1 is drive 7.
ULONG LogicalDriveOf(PSCSI_REQUEST_BLOCK srb) { return srb->TargetId + (srb->PathId == 1 ? 7u : 0u); }

ULONG AnswerInquiry(AdapterExtension* ext, PSCSI_REQUEST_BLOCK srb, ULONG drive) {
  if (srb->Cdb[1] & 0x01) {  // vital product data pages are not offered
    IllegalRequest(srb);
    return FR_DONE;
  }
  // The answer is cut to the shortest of 36 bytes, the buffer and the CDB's allocation length: a
  // request for 5 bytes gets 5. A length of 0 succeeds without touching the buffer, which may then
  // be null.
  ULONG n = Min(Min(kInquiryAnswerSize, srb->DataTransferLength), srb->Cdb[4]);
  if (n != 0 && srb->DataBuffer == nullptr) {
    Finish(srb, SRB_STATUS_INVALID_REQUEST);
    return FR_DONE;
  }
  const PUCHAR info = ext->sharedArea + SA_ADAPTER_INFO;
  UCHAR answer[kInquiryAnswerSize] = {0, 0, 2, 2, 31, 0, 0, 0};
  std::memcpy(answer + 8, "TREVALON", 8);
  std::memcpy(answer + 16, " LD X RAID X    ", 16);
  answer[20] = static_cast<UCHAR>('0' + drive);
  answer[27] = static_cast<UCHAR>('0' + (info[AI_LOGICAL_DRIVE_LEVELS + drive] & 0x0F));
  std::memcpy(answer + 32, info + AI_FIRMWARE_VERSION, 4);
  if (n != 0) std::memcpy(srb->DataBuffer, answer, n);
  srb->DataTransferLength = n;
  Finish(srb, SRB_STATUS_SUCCESS);
  return FR_DONE;
}

ULONG AnswerReadCapacity(AdapterExtension* ext, PSCSI_REQUEST_BLOCK srb, ULONG drive) {
  if (srb->DataBuffer == nullptr || srb->DataTransferLength < kReadCapacityAnswerSize) {
    Finish(srb, SRB_STATUS_INVALID_REQUEST);
    return FR_DONE;
  }
  ULONG size = le::Get32(ext->sharedArea + SA_ADAPTER_INFO + AI_LOGICAL_DRIVE_SIZES + 4 * drive);
  auto* out = static_cast<PUCHAR>(srb->DataBuffer);
  // READ CAPACITY reports the last block's address, not the count: a drive of 2048 blocks answers
  // 2047. Both fields are big-endian, while the adapter's information is little-endian.
  be::Put32(out, size - 1);
  be::Put32(out + 4, kBlockSize);
  srb->DataTransferLength = kReadCapacityAnswerSize;
  Finish(srb, SRB_STATUS_SUCCESS);
  return FR_DONE;
}

// Builds the scatter/gather list of the slot's data in the SRB extension. FALSE when the
// buffer has no physical address or needs more elements than the firmware takes.
BOOLEAN BuildScatterGather(AdapterExtension* ext, PSCSI_REQUEST_BLOCK srb, const CommandSlot& slot, ULONG* elements,
                           ULONG* firstPhysical, ULONG* listPhysical) {
  auto* list = static_cast<PUCHAR>(srb->SrbExtension) + SRBX_SG_LIST;
  PUCHAR va = slot.data;
  ULONG remaining = slot.byteCount;
  ULONG count = 0;
  // Each turn covers one physically contiguous run, cut to what is left: 12288 bytes with 4096
  // contiguous at first and 16384 from there on give elements of 4096 and 8192. The element limit
  // is tested before writing, so the list stays within SRBX_SG_MAX_ELEMENTS.
  while (remaining != 0) {
    ULONG contiguous = 0;
    ULONG physical = TrvdPhysical(ext, srb, va, &contiguous);
    if (physical == 0 || contiguous == 0 || count == SRBX_SG_MAX_ELEMENTS) return FALSE;
    ULONG length = Min(contiguous, remaining);
    if (count == 0) *firstPhysical = physical;
    PutScatterGatherElement(list, count++, physical, length);
    va += length;
    remaining -= length;
  }
  // The adapter is given one address for the list, so the list itself must lie in one physical
  // run.
  ULONG contiguous = 0;
  *listPhysical = TrvdPhysical(ext, srb, list, &contiguous);
  if (*listPhysical == 0 || contiguous < count * SG_ELEMENT_SIZE) return FALSE;
  *elements = count;
  return TRUE;
}

// Copies the sense bytes a device reported, bounded by the block's own field and the
// caller's buffer.
void CopySense(PSCSI_REQUEST_BLOCK srb, const PassThroughBlock& block) {
  ULONG n = Min(Min(block.senseLength, kSenseMax), srb->SenseInfoBufferLength);
  std::memcpy(srb->SenseInfoBuffer, block.sense, n);
  srb->SenseInfoBufferLength = static_cast<UCHAR>(n);
}

// Completes a pass-through for the operating system by the SCSI status the device gave.
UCHAR PassThroughOutcome(PSCSI_REQUEST_BLOCK srb, const PassThroughBlock& block, UCHAR slotStatus) {
  UCHAR s = block.scsiStatus;
  // While the block still holds the unset mark, the firmware's completion status decides: 0
  // becomes good status, another value becomes 0xFF, which stands for a failure without a SCSI
  // status and is reported below as ScsiStatus 0 with SRB_STATUS_ERROR.
  if (s == PT_SCSI_STATUS_UNSET) s = slotStatus == 0 ? 0 : 0xFF;
  if (s == 0 && slotStatus == 0) {
    srb->ScsiStatus = 0;
    return SRB_STATUS_SUCCESS;
  }
  if (s == SCSISTAT_CHECK_CONDITION && (srb->SrbFlags & SRB_FLAGS_DISABLE_AUTOSENSE) == 0 &&
      srb->SenseInfoBuffer != nullptr && srb->SenseInfoBufferLength != 0) {
    CopySense(srb, block);
    srb->ScsiStatus = SCSISTAT_CHECK_CONDITION;
    return SRB_STATUS_ERROR | SRB_STATUS_AUTOSENSE_VALID;
  }
  srb->ScsiStatus = s == 0xFF ? 0 : s;
  srb->SenseInfoBufferLength = 0;
  return SRB_STATUS_ERROR;
}

// Drive numbers past the table are skipped, which is how ContinueDiskRequest leaves out a
// completion it cannot assign to a drive. A failed command counts as a command and an error but
// adds no blocks.
void CountCompletion(AdapterExtension* ext, const CommandSlot& slot, ULONG drive, BOOLEAN failed, ULONG blocks) {
  if (drive >= TRVD_MAX_LOGICAL_DRIVES || (slot.command != ICMD_READ && slot.command != ICMD_WRITE)) return;
  DriveStatistics& s = ext->statistics;
  if (slot.command == ICMD_READ) {
    ++s.readCommands[drive];
    if (failed) ++s.readErrors[drive];
    else s.blocksRead[drive] += blocks;
  } else {
    ++s.writeCommands[drive];
    if (failed) ++s.writeErrors[drive];
    else s.blocksWritten[drive] += blocks;
  }
}

}  // namespace

ULONG GetM16(const UCHAR* p) { return be::Get16(p); }
ULONG GetM24(const UCHAR* p) { return be::Get24(p); }
ULONG GetM32(const UCHAR* p) { return be::Get32(p); }

ULONG TrvdLogicalDriveCount(const AdapterExtension* ext) {
  ULONG n = ext->sharedArea[SA_ADAPTER_INFO + AI_LOGICAL_DRIVE_COUNT];
  // The count comes from memory the adapter writes, and the drive numbers it admits index
  // per-drive tables, so it is held to their size.
  return n > TRVD_MAX_LOGICAL_DRIVES ? TRVD_MAX_LOGICAL_DRIVES : n;
}

ULONG TrvdPhysical(AdapterExtension* ext, PSCSI_REQUEST_BLOCK srb, PVOID va, ULONG* contiguous) {
  ULONG length = 0;
  SCSI_PHYSICAL_ADDRESS p = ScsiPortGetPhysicalAddress(ext, srb, va, &length);
  *contiguous = length;
  // Addresses are carried in 32 bits, so one at or above 4 GB is reported as 0, the value callers
  // take for failure.
  return p.u.HighPart == 0 ? p.u.LowPart : 0;
}

// Returns TRVD_COMMAND_IDS, one past the last id, when no slot is free. The search starts at
// searchStart and wraps; as TrvdReleaseSlot points searchStart at the id it frees, the next
// request can find that one at once. The slot is zeroed so that an earlier command's status cannot
// be taken for the new one's.
ULONG TrvdTakeSlot(AdapterExtension* ext, PSCSI_REQUEST_BLOCK srb) {
  if (ext->outstanding >= TRVD_COMMAND_IDS) return TRVD_COMMAND_IDS;
  ULONG id = ext->searchStart % TRVD_COMMAND_IDS;
  for (ULONG tried = 0; ext->requests[id] != nullptr; id = (id + 1) % TRVD_COMMAND_IDS)
    if (++tried > TRVD_COMMAND_IDS) return TRVD_COMMAND_IDS;
  ext->searchStart = id;
  ++ext->outstanding;
  ext->requests[id] = srb;
  std::memset(&ext->slots[id], 0, sizeof ext->slots[id]);
  return id;
}

void TrvdReleaseSlot(AdapterExtension* ext, ULONG commandId) {
  ext->requests[commandId] = nullptr;
  ext->searchStart = commandId;
  if (ext->outstanding != 0) --ext->outstanding;
}

BOOLEAN TrevalonStartIo(PVOID DeviceExtension, PSCSI_REQUEST_BLOCK Srb) {
  auto* ext = static_cast<AdapterExtension*>(DeviceExtension);
  ULONG result = FR_DONE;
  // The CDB is later copied into the pass-through block by its own length; this test is what
  // bounds that copy to 10 bytes.
  if (Srb->CdbLength > kMaxCdbLength) {
    Finish(Srb, SRB_STATUS_INVALID_REQUEST);
  } else {
    switch (Srb->Function) {
      case SRB_FUNCTION_EXECUTE_SCSI:
      case SRB_FUNCTION_IO_CONTROL:
      case SRB_FUNCTION_SHUTDOWN:
      case SRB_FUNCTION_FLUSH:
        result = FireRequest(ext, Srb);
        break;
      case SRB_FUNCTION_ABORT_COMMAND:
        Finish(Srb, SRB_STATUS_ABORT_FAILED);
        break;
      default:
        Finish(Srb, SRB_STATUS_SUCCESS);
        break;
    }
  }
  if (result == FR_NO_SLOT) {
    // Nothing is asked for: the port sends no further request until a completion frees a
    // slot and the interrupt handler restarts this one.
    ext->parked = Srb;
    return TRUE;
  }
  // A request that was sent gets just this notification for now, which lets the port hand over
  // more for the same unit; its completion comes from FireRequestDone. One that ended here, with
  // FR_DONE, is completed by the second notification.
  ScsiPortNotification(NextLuRequest, ext, Srb->PathId, Srb->TargetId, Srb->Lun);
  if (result == FR_DONE) ScsiPortNotification(RequestComplete, ext, Srb);
  return TRUE;
}

ULONG FireRequest(AdapterExtension* ext, PSCSI_REQUEST_BLOCK srb) {
  if (srb->Function == SRB_FUNCTION_IO_CONTROL) return TrvdSubmitManagement(ext, srb);
  if (srb->Lun != 0) {
    Finish(srb, SRB_STATUS_INVALID_LUN);
    return FR_DONE;
  }
  // With logical drives, paths 0 and 1 address drives and path 2 reaches the devices found at
  // start-up through targetChannel. With none, the path is itself the channel number, and target
  // 7, the initiator's own id, is left out.
  ULONG drives = TrvdLogicalDriveCount(ext);
  BOOLEAN passThrough = FALSE;
  if (drives != 0) {
    if (srb->PathId == 2) {
      if (srb->TargetId >= TRVD_TARGETS || ext->targetChannel[srb->TargetId] == TRVD_NO_CHANNEL) {
        Finish(srb, SRB_STATUS_NO_DEVICE);
        return FR_DONE;
      }
      passThrough = TRUE;
    } else if (srb->PathId > 2 || LogicalDriveOf(srb) >= drives) {
      Finish(srb, SRB_STATUS_INVALID_REQUEST);
      return FR_DONE;
    }
  } else {
    // No logical drive: the channels' devices are reached directly, unless the adapter's
    // configuration changed and the driver could not learn its new logical drives.
    if (srb->PathId >= TRVD_PROBED_CHANNELS || srb->TargetId >= TRVD_TARGETS || srb->TargetId == 7 ||
        ext->inquiryStale) {
      Finish(srb, SRB_STATUS_NO_DEVICE);
      return FR_DONE;
    }
    passThrough = TRUE;
  }

  UCHAR command;
  ULONG blocks = 0;
  ULONG start = 0;
  BOOLEAN hasBlocks = FALSE;
  if (srb->Function == SRB_FUNCTION_SHUTDOWN || srb->Function == SRB_FUNCTION_FLUSH) {
    command = ICMD_FLUSH;
  } else if (passThrough) {
    if (srb->CdbLength == 0 || srb->DataTransferLength > TRVD_MAX_TRANSFER) {
      Finish(srb, SRB_STATUS_INVALID_REQUEST);
      return FR_DONE;
    }
    command = ICMD_PASS_THROUGH;
  } else {
    ULONG drive = LogicalDriveOf(srb);
    const UCHAR* cdb = srb->Cdb;
    switch (cdb[0]) {
      case 0x00: case 0x01: case 0x0B: case 0x13: case 0x16: case 0x17: case 0x2B: case 0x2F:
        Finish(srb, SRB_STATUS_SUCCESS);
        return FR_DONE;
      case 0x08: case 0x0A:
        command = cdb[0] == 0x08 ? ICMD_READ : ICMD_WRITE;
        // A transfer length of 0: the blocks the data buffer holds (the port never hands
        // more than the maximum transfer, so no 256-block request arrives).
        blocks = cdb[4] != 0 ? cdb[4] : srb->DataTransferLength / kBlockSize;
        // The top three bits of CDB byte 1 are not part of the 21-bit block address: bytes E1 00
        // 10 give block 0x010010.
        start = GetM24(cdb + 1) & 0x1FFFFF;
        hasBlocks = TRUE;
        break;
      case 0x28: case 0x2A: case 0x2E:
        command = cdb[0] == 0x28 ? ICMD_READ : ICMD_WRITE;
        blocks = GetM16(cdb + 7);
        start = GetM32(cdb + 2);
        hasBlocks = TRUE;
        break;
      case 0x12:
        return AnswerInquiry(ext, srb, drive);
      case 0x25:
        return AnswerReadCapacity(ext, srb, drive);
      default:
        Finish(srb, SRB_STATUS_INVALID_REQUEST);
        return FR_DONE;
    }
    // The firmware moves blocks x 512 bytes: a buffer of any other size would be overrun or
    // left partly unwritten.
    if (blocks * kBlockSize != srb->DataTransferLength || (blocks != 0 && srb->DataBuffer == nullptr)) {
      Finish(srb, SRB_STATUS_INVALID_REQUEST);
      return FR_DONE;
    }
  }

  // Taken after the last of the request checks, so that no refusal above has to give a slot back.
  // With none free the request is left unmarked, and the whole of FireRequest runs again when it
  // is restarted.
  ULONG id = TrvdTakeSlot(ext, srb);
  if (id == TRVD_COMMAND_IDS) return FR_NO_SLOT;
  CommandSlot& slot = ext->slots[id];
  slot.command = command;
  slot.data = static_cast<PUCHAR>(srb->DataBuffer);
  slot.startBlock = start;
  slot.byteCount = hasBlocks ? blocks * kBlockSize : srb->DataTransferLength;
  return ContinueDiskRequest(ext, id, TRUE);
}

// Serves both halves of a command's life: with start TRUE it builds and posts the mailbox; with
// FALSE, called from the interrupt handler, it finishes the request from slot.status. The slot and
// the SRB extension carry what the second half needs.
ULONG ContinueDiskRequest(AdapterExtension* ext, ULONG commandId, BOOLEAN start) {
  CommandSlot& slot = ext->slots[commandId];
  PSCSI_REQUEST_BLOCK srb = ext->requests[commandId];
  if (!start) {
    if (srb->Function == SRB_FUNCTION_IO_CONTROL) {
      // FALSE means the channel has posted a follow-up under the same id: the slot stays taken,
      // and the follow-up's interrupt comes through here again.
      if (TrvdCompleteManagement(ext, commandId)) FireRequestDone(ext, commandId, SRB_STATUS_SUCCESS);
      return FR_DONE;
    }
    UCHAR status = slot.status;
    ULONG drives = TrvdLogicalDriveCount(ext);
    if (slot.command == ICMD_PASS_THROUGH) {
      PassThroughBlock block;
      DecodePassThroughBlock(static_cast<PUCHAR>(srb->SrbExtension) + SRBX_PASS_THROUGH, PT_BLOCK_SIZE, &block);
      FireRequestDone(ext, commandId, PassThroughOutcome(srb, block, status));
      return FR_DONE;
    }
    // The drive count can have fallen to 0 while the command was in flight, after a configuration
    // write; the out-of-range number then keeps it out of the statistics.
    ULONG drive = drives != 0 ? LogicalDriveOf(srb) : TRVD_MAX_LOGICAL_DRIVES;
    if (status != 0) {
      CountCompletion(ext, slot, drive, TRUE, 0);
      srb->ScsiStatus = 0;
      FireRequestDone(ext, commandId, SRB_STATUS_TIMEOUT);
    } else {
      CountCompletion(ext, slot, drive, FALSE, srb->DataTransferLength / kBlockSize);
      srb->ScsiStatus = 0;
      FireRequestDone(ext, commandId, SRB_STATUS_SUCCESS);
    }
    return FR_DONE;
  }

  MBox m;
  m.opcode = 0;
  m.commandId = static_cast<UCHAR>(commandId);
  ULONG elements = 0;
  ULONG firstPhysical = 0;
  ULONG listPhysical = 0;
  // Flushes carry no data, and management data was already checked to be one physical run at
  // submission, so neither needs a list.
  BOOLEAN moves = (slot.command == ICMD_READ || slot.command == ICMD_WRITE || slot.command == ICMD_PASS_THROUGH) &&
                  slot.byteCount != 0;
  if (moves && !BuildScatterGather(ext, srb, slot, &elements, &firstPhysical, &listPhysical)) {
    // From here until the post, a failure frees the slot and returns FR_DONE, leaving the
    // notification to TrevalonStartIo; calling FireRequestDone would complete the request twice.
    TrvdReleaseSlot(ext, commandId);
    Finish(srb, SRB_STATUS_INVALID_REQUEST);
    return FR_DONE;
  }
  // A single run is addressed directly with an element count of 0; three runs give the list's
  // address and a count of 3.
  ULONG dataAddress = elements > 1 ? listPhysical : firstPhysical;
  UCHAR dataElements = static_cast<UCHAR>(elements > 1 ? elements : 0);
  switch (slot.command) {
    case ICMD_READ:
    case ICMD_WRITE:
      if (slot.byteCount == 0) {
        TrvdReleaseSlot(ext, commandId);
        Finish(srb, SRB_STATUS_ERROR);
        return FR_DONE;
      }
      m.opcode = slot.command == ICMD_READ ? OP_READ_LD : OP_WRITE_LD;
      m.blockCount = static_cast<USHORT>(slot.byteCount / kBlockSize);
      m.startBlock = slot.startBlock;
      m.logicalDrive = static_cast<UCHAR>(LogicalDriveOf(srb));
      m.address = dataAddress;
      m.scatterGatherCount = dataElements;
      break;
    case ICMD_PASS_THROUGH: {
      // The block is built in the SRB extension because it must outlive this call: the firmware
      // works from it after the post, and its result is decoded from the same place.
      PUCHAR raw = static_cast<PUCHAR>(srb->SrbExtension) + SRBX_PASS_THROUGH;
      PassThroughBlock block;
      block.flags = kOsPassThroughFlags;
      block.logicalDrive = 0;
      block.target = srb->TargetId;
      block.channel = TrvdLogicalDriveCount(ext) == 0 ? srb->PathId : ext->targetChannel[srb->TargetId];
      block.senseLength = static_cast<UCHAR>(Min(srb->SenseInfoBufferLength, kSenseMax));
      block.dataLength = srb->DataTransferLength & 0xFFFF;
      block.cdbLength = srb->CdbLength;
      std::memcpy(block.cdb, srb->Cdb, srb->CdbLength);
      block.dataAddress = slot.byteCount != 0 ? dataAddress : 0;
      block.scatterGatherCount = dataElements;
      EncodePassThroughBlock(block, raw);
      ULONG contiguous = 0;
      m.opcode = OP_PASS_THROUGH;
      m.logicalDrive = 0;
      m.address = TrvdPhysical(ext, srb, raw, &contiguous);
      if (m.address == 0 || contiguous < PT_BLOCK_SIZE) {
        TrvdReleaseSlot(ext, commandId);
        Finish(srb, SRB_STATUS_ERROR);
        return FR_DONE;
      }
      break;
    }
    case ICMD_FLUSH:
      m.opcode = OP_FLUSH_CACHE;
      slot.byteCount = 0;
      break;
    default:
      TrvdBuildManagementMBox(ext, commandId, &m);
      break;
  }
  // Set before the post, so that it cannot overwrite the status of a command that has completed.
  srb->SrbStatus = SRB_STATUS_PENDING;
  if (!SendMBoxToFirmware(ext, ext->registers, m)) {
    // The firmware has not taken the previous command: fail this one rather than wait on.
    TrvdReleaseSlot(ext, commandId);
    Finish(srb, SRB_STATUS_BUSY);
    return FR_DONE;
  }
  return FR_SENT;
}

BOOLEAN FireRequestDone(AdapterExtension* ext, ULONG commandId, UCHAR srbStatus) {
  PSCSI_REQUEST_BLOCK srb = ext->requests[commandId];
  srb->SrbStatus = srbStatus;
  TrvdReleaseSlot(ext, commandId);
  ScsiPortNotification(RequestComplete, ext, srb);
  return TRUE;
}

BOOLEAN TrevalonInterrupt(PVOID DeviceExtension) {
  auto* ext = static_cast<AdapterExtension*>(DeviceExtension);
  PULONG outbound = TrvdRegister(ext->registers, TRVD_OUTBOUND_DOORBELL);
  ULONG value = ScsiPortReadRegisterUlong(outbound);
  // Another value means the interrupt is not this adapter's; FALSE lets a device sharing the line
  // be asked.
  if (value != TRVD_COMPLETIONS_POSTED) return FALSE;
  ScsiPortWriteRegisterUlong(outbound, value);
  ext->interruptReceived = 1;
  // During start-up the polled waits read the batch and acknowledge it themselves.
  if (ext->starting) return TRUE;

  PUCHAR shared = ext->sharedArea;
  ULONG count = shared[SA_BATCH_COUNT];
  if (count > SA_BATCH_MAX_IDS) count = SA_BATCH_MAX_IDS;
  UCHAR status = shared[SA_BATCH_STATUS];
  for (ULONG i = 0; i < count; ++i) {
    ULONG id = shared[SA_BATCH_IDS + i];
    if (id >= TRVD_COMMAND_IDS || ext->requests[id] == nullptr) continue;  // not a command in flight
    // This entry is the driver's own placeholder, not a request of the port, so it is freed
    // without a completion notice.
    if (ext->requests[id] == &ext->lateStartupAnswer) {
      TrvdReleaseSlot(ext, id);  // the late answer of a start-up probe
      continue;
    }
    ext->slots[id].status = status;
    ContinueDiskRequest(ext, id, FALSE);
  }
  if (ext->outstanding < TRVD_COMMAND_IDS && ext->parked != nullptr) {
    PSCSI_REQUEST_BLOCK parked = ext->parked;
    // Cleared before the restart, since TrevalonStartIo may park the request again; clearing
    // afterwards would lose it.
    ext->parked = nullptr;
    TrevalonStartIo(ext, parked);
  }
  // Acknowledged last, because the ids are read from the shared batch until the loop's final turn
  // and must not be replaced before then.
  TrvdAcknowledge(ext->registers);
  return TRUE;
}
