// arraymgr's management channel: IOCTL_SCSI_MINIPORT packets answered by the driver itself
// (statistics, driver information) or turned into one mailbox command for the firmware.
#include <cstring>

#include "driver/arraydrv.h"
#include "driver/management_packet.h"
#include "protocol/command_table.h"
#include "protocol/opcodes.h"
#include "protocol/pass_through_block.h"
#include "platform/base/byte_order.h"

namespace {

constexpr UCHAR kHotSpareState = 6;
constexpr ULONG kHotSpareDataLength = 4;
constexpr ULONG kPredictiveFailureLength = 12;

ULONG Min(ULONG a, ULONG b) { return a < b ? a : b; }

ULONG Refuse(PSCSI_REQUEST_BLOCK srb) {
  srb->SrbStatus = SRB_STATUS_INVALID_REQUEST;
  srb->ScsiStatus = 0;
  return FR_DONE;
}

ULONG Answer(PSCSI_REQUEST_BLOCK srb, PUCHAR packet) {
  SetManagementStatus(packet, 0);
  srb->SrbStatus = SRB_STATUS_SUCCESS;
  srb->ScsiStatus = 0;
  return FR_DONE;
}

// The data a packet must carry for its opcode; FALSE for an opcode the channel does not take.
// Reads and writes of logical drives belong to the operating system's requests, and the
// start-up size query to the driver's own start-up.
BOOLEAN RequiredLength(const ManagementPacketView& v, ULONG* length) {
  switch (v.opcode) {
    case OP_READ_LD:
    case OP_WRITE_LD:
    case OP_CMD_56:
      return FALSE;
    case OP_PASS_THROUGH:
      *length = PT_BLOCK_SIZE;
      return TRUE;
    case OP_READ_PREDICTIVE_FAILURE:
      *length = kPredictiveFailureLength;
      return TRUE;
    case OP_SET_DEVICE_STATE:
      *length = v.params[2] == kHotSpareState ? kHotSpareDataLength : 0;
      return TRUE;
    case PCMD_READ_LD_BLOCK0:
      break;
    default:
      if (v.opcode >= FIRST_PSEUDO_COMMAND) return FALSE;
      break;
  }
  const CommandTableRow* row = FindCommand(v.opcode);
  if (row == nullptr) return FALSE;
  *length = row->length;
  return TRUE;
}

BOOLEAN IsConfigurationWrite(UCHAR opcode) { return opcode == OP_WRITE_CONFIG || opcode == OP_WRITE_CONFIG_EXT; }

}  // namespace

ULONG TrvdStatistics(AdapterExtension* ext, PSCSI_REQUEST_BLOCK srb) {
  auto* packet = static_cast<PUCHAR>(srb->DataBuffer);
  EncodeDriveStatistics(ext->statistics, ManagementData(packet));
  return Answer(srb, packet);
}

ULONG TrvdDriverData(AdapterExtension*, PSCSI_REQUEST_BLOCK srb) {
  auto* packet = static_cast<PUCHAR>(srb->DataBuffer);
  EncodeDriverInfo(DriverData, ManagementData(packet));
  return Answer(srb, packet);
}

ULONG TrvdSubmitManagement(AdapterExtension* ext, PSCSI_REQUEST_BLOCK srb) {
  auto* packet = static_cast<PUCHAR>(srb->DataBuffer);
  ManagementPacketView v;
  if (packet == nullptr || !DecodeManagementPacket(packet, srb->DataTransferLength, &v) || !HasManagementMarker(v))
    return Refuse(srb);
  if (v.opcode == PCMD_DRIVER_STATISTICS)
    return v.dataLength >= DRIVE_STATISTICS_SIZE ? TrvdStatistics(ext, srb) : Refuse(srb);
  if (v.opcode == OP_DRIVER_INFO) return v.dataLength >= DRIVER_INFO_SIZE ? TrvdDriverData(ext, srb) : Refuse(srb);

  ULONG required = 0;
  if (!RequiredLength(v, &required) || v.dataLength < required) return Refuse(srb);
  PUCHAR data = ManagementData(packet);
  if (v.opcode == OP_PASS_THROUGH) {
    // The firmware follows the block: it must not reach past the packet nor take a list.
    PassThroughBlock block;
    PassThroughDecodeStatus decoded = DecodePassThroughBlock(data, PT_BLOCK_SIZE, &block);
    if (decoded == PassThroughDecodeStatus::BadCdbLength || block.cdbLength == 0) return Refuse(srb);
    block.senseLength = static_cast<uint8_t>(Min(block.senseLength, PT_SENSE_SIZE));
    block.scatterGatherCount = 0;
    block.dataLength = Min(block.dataLength, v.dataLength - PT_BLOCK_SIZE);
    EncodePassThroughBlock(block, data);
  }
  if (v.dataLength != 0) {
    ULONG contiguous = 0;
    if (TrvdPhysical(ext, srb, data, &contiguous) == 0 || contiguous < v.dataLength) return Refuse(srb);
  }

  ULONG id = TrvdTakeSlot(ext, srb);
  if (id == TRVD_COMMAND_IDS) return FR_NO_SLOT;
  CommandSlot& slot = ext->slots[id];
  slot.command = ICMD_MANAGEMENT;
  slot.data = packet;
  slot.byteCount = srb->DataTransferLength;
  // The firmware may change the logical drives as soon as it takes the write, long before
  // its completion: from here on, until the inquiry is read again, no disk is passed through.
  const BOOLEAN configurationWrite = IsConfigurationWrite(v.opcode);
  const BOOLEAN wasStale = ext->inquiryStale;
  if (configurationWrite) ext->inquiryStale = TRUE;
  ULONG result = ContinueDiskRequest(ext, id, TRUE);
  if (configurationWrite && result == FR_DONE) ext->inquiryStale = wasStale;  // never posted
  return result;
}

void TrvdBuildManagementMBox(AdapterExtension* ext, ULONG commandId, MBox* m) {
  PSCSI_REQUEST_BLOCK srb = ext->requests[commandId];
  PUCHAR packet = ext->slots[commandId].data;
  ManagementPacketView v;
  DecodeManagementPacket(packet, srb->DataTransferLength, &v);  // checked at submission
  PUCHAR data = ManagementData(packet);
  ULONG contiguous = 0;
  ULONG dataPhysical = v.dataLength != 0 ? TrvdPhysical(ext, srb, data, &contiguous) : 0;
  m->opcode = v.opcode;
  switch (v.opcode) {
    case OP_PASS_THROUGH: {
      PassThroughBlock block;
      DecodePassThroughBlock(data, PT_BLOCK_SIZE, &block);
      block.dataAddress = block.dataLength != 0 ? dataPhysical + PT_BLOCK_SIZE : 0;
      EncodePassThroughBlock(block, data);
      m->address = dataPhysical;
      break;
    }
    case PCMD_READ_LD_BLOCK0:
      m->opcode = OP_READ_LD;
      m->blockCount = 1;
      m->startBlock = 0;
      m->logicalDrive = v.params[0];
      m->scatterGatherCount = 0;
      m->address = dataPhysical;
      break;
    default:
      SetMBoxParameters(m, v.params);
      m->address = v.opcode == OP_SET_DEVICE_STATE && v.params[2] == kHotSpareState ? le::Get32(data) : dataPhysical;
      break;
  }
}

BOOLEAN TrvdCompleteManagement(AdapterExtension* ext, ULONG commandId) {
  PSCSI_REQUEST_BLOCK srb = ext->requests[commandId];
  CommandSlot& slot = ext->slots[commandId];
  PUCHAR packet = slot.data;
  srb->ScsiStatus = 0;
  if (slot.command == ICMD_REFRESH_INQUIRY) {
    if (slot.status == 0) {
      std::memcpy(ext->sharedArea + SA_ADAPTER_INFO, ext->sharedArea + SA_INFO_REFRESH, ADAPTER_INFO_SIZE_BYTES);
      TrvdApplySizeOverride(ext);
      ext->inquiryStale = FALSE;
    } else {
      ext->inquiryStale = TRUE;
    }
    SetManagementStatus(packet, slot.writeStatus);
    return TRUE;
  }
  ManagementPacketView v;
  DecodeManagementPacket(packet, srb->DataTransferLength, &v);
  if (IsConfigurationWrite(v.opcode)) {
    // The logical drives may be new: learn them before the write is reported done, so that
    // every later request is translated by the new configuration. A refused write is followed
    // by the re-read too: only a re-read lets the disks be passed through again.
    slot.writeStatus = slot.status;
    slot.command = ICMD_REFRESH_INQUIRY;
    MBox m;
    m.opcode = OP_ADAPTER_INQUIRY;
    m.commandId = static_cast<UCHAR>(commandId);
    m.address = ext->sharedPhysical + SA_INFO_REFRESH;
    if (SendMBoxToFirmware(ext, ext->registers, m)) return FALSE;
    ext->inquiryStale = TRUE;
  }
  SetManagementStatus(packet, slot.status);
  return TRUE;
}
