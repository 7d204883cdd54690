// Registration with the port driver, discovery of the adapters on PCI, and the polled
// start-up commands.
#include <cstring>

#include "driver/arraydrv.h"
#include "protocol/opcodes.h"
#include "protocol/pass_through_block.h"
#include "platform/base/byte_order.h"

const char TRVD_VENDORID[4] = {'8', '0', '8', '6'};
const char TRVD_DEVICEID[4] = {'1', '9', '6', '0'};
ULONG PresentBusNumber = 0xFFFFFFFFu;
FindContext TrvdFindContext = {0, 0};
WaitLimits TrvdWaitLimits;

namespace {

constexpr ULONG kPciSlotLimit = 255;
constexpr USHORT kVendor = 0x8086;
constexpr USHORT kDevice = 0x1960;
constexpr ULONG kStartupStallUs = 100;
constexpr UCHAR kScsiInquiry = 0x12;
constexpr UCHAR kStartupPassThroughFlags = 0x01;

enum class StartupOutcome {
  kAnswered,        // the batch status is in *status
  kNotTaken,        // the firmware did not take the mailbox: nothing will answer
  kUnanswered,      // taken, but not answered within the tries: an answer may still come
  kNotAcknowledged  // answered, but the firmware did not take the acknowledge
};

// Posts one start-up command (command id 0) and polls for its completion.
StartupOutcome RunStartupCommand(AdapterExtension* ext, const MBox& mailbox, ULONG tries, UCHAR* status) {
  ext->interruptReceived = 0;
  if (!SendMBoxToFirmware(ext, ext->registers, mailbox)) return StartupOutcome::kNotTaken;
  PULONG outbound = TrvdRegister(ext->registers, TRVD_OUTBOUND_DOORBELL);
  for (ULONG i = 0;; ++i) {
    if (ext->interruptReceived || ScsiPortReadRegisterUlong(outbound) == TRVD_COMPLETIONS_POSTED) break;
    if (i >= tries) return StartupOutcome::kUnanswered;
    ScsiPortStallExecution(kStartupStallUs);
  }
  *status = ext->sharedArea[SA_BATCH_STATUS];
  BOOLEAN acknowledged = TrvdAcknowledge(ext->registers);
  ScsiPortWriteRegisterUlong(outbound, ScsiPortReadRegisterUlong(outbound));
  return acknowledged ? StartupOutcome::kAnswered : StartupOutcome::kNotAcknowledged;
}

BOOLEAN Answered(AdapterExtension* ext, const MBox& mailbox, ULONG tries, UCHAR* status) {
  return RunStartupCommand(ext, mailbox, tries, status) == StartupOutcome::kAnswered;
}

// Command id 0 stays taken until the late answer of a start-up command arrives: the
// interrupt handler then frees it, and no request of the operating system ever gets that
// answer as its own.
void HoldIdForLateAnswer(AdapterExtension* ext) {
  if (ext->requests[0] != nullptr) return;
  std::memset(&ext->lateStartupAnswer, 0, sizeof ext->lateStartupAnswer);
  ext->requests[0] = &ext->lateStartupAnswer;
  ++ext->outstanding;
}

// Maps each target of channels 0-2 (targets 0-6) that answers INQUIRY as a device other than
// a disk to the first channel it is found on. A probe that is not answered in time ends the
// discovery: every probe after it would wait as long again with the port held, and an answer
// that comes late would be read as the next probe's. The targets not yet probed stay unmapped.
void DiscoverDevices(AdapterExtension* ext) {
  PUCHAR shared = ext->sharedArea;
  PUCHAR inquiry = shared + SA_STARTUP_INQUIRY;
  ULONG contiguous = 0;
  ULONG inquiryPhysical = TrvdPhysical(ext, nullptr, inquiry, &contiguous);
  std::memset(ext->targetChannel, TRVD_NO_CHANNEL, sizeof ext->targetChannel);
  if (inquiryPhysical == 0 || contiguous < SA_STARTUP_INQUIRY_SIZE) return;

  MBox m;
  m.opcode = OP_PASS_THROUGH;
  m.logicalDrive = 0xFF;
  m.address = le::Get32(shared + SA_STARTUP_BLOCK_ADDRESS);
  for (UCHAR channel = 0; channel < TRVD_PROBED_CHANNELS; ++channel) {
    for (UCHAR target = 0; target < TRVD_PROBED_TARGETS; ++target) {
      if (ext->targetChannel[target] != TRVD_NO_CHANNEL) continue;
      PassThroughBlock block;
      block.flags = kStartupPassThroughFlags;
      block.logicalDrive = 0;
      block.channel = channel;
      block.target = target;
      block.cdb[0] = kScsiInquiry;
      block.cdb[4] = SA_STARTUP_INQUIRY_SIZE;
      block.cdbLength = 6;
      block.senseLength = 0;
      block.dataAddress = inquiryPhysical;
      block.dataLength = SA_STARTUP_INQUIRY_SIZE;
      EncodePassThroughBlock(block, shared + SA_STARTUP_BLOCK);
      inquiry[0] = 0;
      UCHAR status = 0xFF;
      StartupOutcome outcome = RunStartupCommand(ext, m, TrvdWaitLimits.discoveryTries, &status);
      if (outcome == StartupOutcome::kUnanswered) HoldIdForLateAnswer(ext);
      if (outcome != StartupOutcome::kAnswered) return;
      if (status != 0) continue;
      // Peripheral qualifier 0 (a device is connected) and a type other than a disk or the
      // "unknown or no device" type.
      UCHAR qualifier = inquiry[0] >> 5;
      UCHAR type = inquiry[0] & 0x1F;
      if (qualifier == 0 && type != 0 && type != 0x1F) ext->targetChannel[target] = channel;
    }
  }
}

}  // namespace

ULONG DriverEntry(PVOID DriverObject, PVOID RegistryPath) { return TrevalonEntry(DriverObject, RegistryPath); }

ULONG TrevalonEntry(PVOID DriverObject, PVOID RegistryPath) {
  HW_INITIALIZATION_DATA data;
  std::memset(&data, 0, sizeof data);
  data.HwInitializationDataSize = sizeof data;
  data.AdapterInterfaceType = PCIBus;
  data.HwInitialize = TrevalonInitialize;
  data.HwStartIo = TrevalonStartIo;
  data.HwInterrupt = TrevalonInterrupt;
  data.HwFindAdapter = TrevalonConfiguration;
  data.HwResetBus = TrevalonResetBus;
  data.HwDmaStarted = nullptr;
  data.HwAdapterState = nullptr;
  data.DeviceExtensionSize = sizeof(AdapterExtension);
  data.SpecificLuExtensionSize = 0;
  data.SrbExtensionSize = SRB_EXTENSION_SIZE;
  data.NumberOfAccessRanges = 1;
  data.MapBuffers = TRUE;
  data.NeedPhysicalAddresses = TRUE;
  data.TaggedQueuing = TRUE;
  data.AutoRequestSense = TRUE;
  data.MultipleRequestPerLu = TRUE;
  data.ReceiveEvent = FALSE;
  data.VendorId = const_cast<char*>(TRVD_VENDORID);
  data.VendorIdLength = 4;
  data.DeviceId = const_cast<char*>(TRVD_DEVICEID);
  data.DeviceIdLength = 4;
  // A driver loaded again starts its search afresh.
  TrvdFindContext.nextSlot = 0;
  TrvdFindContext.adaptersFound = 0;
  PresentBusNumber = 0xFFFFFFFFu;
  return ScsiPortInitialize(DriverObject, RegistryPath, &data, &TrvdFindContext);
}

ULONG TrevalonConfiguration(PVOID DeviceExtension, PVOID Context, PVOID, PCHAR,
                            PPORT_CONFIGURATION_INFORMATION ConfigInfo, PBOOLEAN Again) {
  auto* ext = static_cast<AdapterExtension*>(DeviceExtension);
  auto* context = static_cast<FindContext*>(Context);
  if (ConfigInfo->SystemIoBusNumber != PresentBusNumber) {
    PresentBusNumber = ConfigInfo->SystemIoBusNumber;
    context->nextSlot = 0;
  }
  UCHAR config[256];
  ULONG slot = context->nextSlot;
  for (;; ++slot) {
    if (slot >= kPciSlotLimit) {
      context->nextSlot = slot;
      *Again = FALSE;
      return SP_RETURN_NOT_FOUND;
    }
    config[0] = config[1] = 0;
    ULONG got = ScsiPortGetBusData(ext, PCIConfiguration, ConfigInfo->SystemIoBusNumber, slot, config, sizeof config);
    if (got >= 0x40 && le::Get16(config) == kVendor && le::Get16(config + 2) == kDevice) break;
  }
  UCHAR interruptLine = config[0x3C];
  ULONG bar = le::Get32(config + 0x10) & ~0xFFFu;
  PUCHAR registers = static_cast<PUCHAR>(ScsiPortGetDeviceBase(
      ext, PCIBus, ConfigInfo->SystemIoBusNumber, ScsiPortConvertUlongToPhysicalAddress(bar), TRVD_REGISTER_WINDOW,
      FALSE));
  context->nextSlot = slot + 1;
  if (registers == nullptr) {
    *Again = TRUE;
    return SP_RETURN_ERROR;
  }
  ++context->adaptersFound;

  ConfigInfo->InterruptMode = LevelSensitive;
  ConfigInfo->BusInterruptLevel = interruptLine;
  ConfigInfo->MaximumTransferLength = TRVD_MAX_TRANSFER;
  ConfigInfo->NumberOfPhysicalBreaks = SRBX_SG_MAX_ELEMENTS;
  ACCESS_RANGE& range = (*ConfigInfo->AccessRanges)[0];
  range.RangeStart = ScsiPortConvertUlongToPhysicalAddress(bar);
  range.RangeLength = TRVD_REGISTER_WINDOW;
  range.RangeInMemory = TRUE;
  ConfigInfo->NumberOfBuses = 3;
  ConfigInfo->InitiatorBusId[0] = ConfigInfo->InitiatorBusId[1] = ConfigInfo->InitiatorBusId[2] = 7;
  ConfigInfo->ScatterGather = TRUE;
  ConfigInfo->Master = TRUE;
  ConfigInfo->CachesData = TRUE;
  ConfigInfo->Dma32BitAddresses = TRUE;

  PULONG outbound = TrvdRegister(registers, TRVD_OUTBOUND_DOORBELL);
  ScsiPortWriteRegisterUlong(outbound, ScsiPortReadRegisterUlong(outbound));

  // From here on the adapter is counted and the next search starts after it: a failure asks
  // the port to search on, as the unmapped register window does, so that the adapters after
  // this one on the bus are still found.
  *Again = TRUE;
  auto* shared = static_cast<PUCHAR>(ScsiPortGetUncachedExtension(ext, ConfigInfo, UNCACHED_EXTENSION_SIZE));
  if (shared == nullptr) return SP_RETURN_ERROR;
  ext->sharedArea = shared;
  ext->registers = registers;
  ULONG contiguous = 0;
  ext->sharedPhysical = TrvdPhysical(ext, nullptr, shared, &contiguous);
  if (ext->sharedPhysical == 0 || contiguous < UNCACHED_EXTENSION_SIZE) return SP_RETURN_ERROR;
  le::Put32(shared + SA_STARTUP_BLOCK_ADDRESS, ext->sharedPhysical + SA_STARTUP_BLOCK);
  std::memset(ext->targetChannel, TRVD_NO_CHANNEL, sizeof ext->targetChannel);
  return SP_RETURN_FOUND;
}

BOOLEAN TrevalonResetBus(PVOID, ULONG) { return FALSE; }

PULONG TrvdRegister(PUCHAR registers, ULONG offset) { return reinterpret_cast<PULONG>(registers + offset); }

BOOLEAN TrvdAcknowledge(PUCHAR registers) {
  ScsiPortWriteRegisterUlong(TrvdRegister(registers, TRVD_INBOUND_DOORBELL), TRVD_ACKNOWLEDGE);
  for (ULONG i = 0; i < TrvdWaitLimits.acknowledgeTries; ++i) {
    if (ScsiPortReadRegisterUlong(TrvdRegister(registers, TRVD_INBOUND_DOORBELL)) == 0) return TRUE;
    ScsiPortStallExecution(1);
  }
  return FALSE;
}

BOOLEAN SendMBoxToFirmware(AdapterExtension* ext, PUCHAR registers, const MBox& mailbox) {
  volatile UCHAR* busy = ext->sharedArea + SA_MBOX + MBOX_BUSY;
  for (ULONG i = 0; *busy != 0; ++i) {
    if (i >= TrvdWaitLimits.mailboxTries) return FALSE;
    ScsiPortStallExecution(1);
  }
  MBox posted = mailbox;
  posted.busy = 1;
  EncodeMBox(posted, ext->sharedArea + SA_MBOX);
  ScsiPortWriteRegisterUlong(TrvdRegister(registers, TRVD_INBOUND_DOORBELL), (ext->sharedPhysical + SA_MBOX) | TRVD_POST_BIT);
  return TRUE;
}

void TrvdApplySizeOverride(AdapterExtension* ext) {
  PUCHAR info = ext->sharedArea + SA_ADAPTER_INFO;
  UCHAR mask = ext->sharedArea[SA_SIZE_OVERRIDE_ANSWER];
  ULONG count = TrvdLogicalDriveCount(ext);
  for (ULONG i = 0; i < count; ++i)
    if (mask & (1u << i)) le::Put32(info + AI_LOGICAL_DRIVE_SIZES + 4 * i, TRVD_OVERRIDE_SECTORS);
}

BOOLEAN TrevalonInitialize(PVOID DeviceExtension) {
  auto* ext = static_cast<AdapterExtension*>(DeviceExtension);
  PUCHAR shared = ext->sharedArea;
  ext->starting = TRUE;
  BOOLEAN started = FALSE;
  do {
    UCHAR status = 0;
    MBox m;
    ULONG contiguous = 0;
    shared[SA_SIZE_OVERRIDE_ANSWER] = 0;
    m.opcode = OP_CMD_56;
    m.blockCount = 1;  // byte 2 = 1
    m.address = TrvdPhysical(ext, nullptr, shared + SA_SIZE_OVERRIDE_ANSWER, &contiguous);
    if (m.address == 0 || contiguous < 1) break;
    if (!Answered(ext, m, TrvdWaitLimits.sizeQueryTries, &status)) break;
    if (status != 0) shared[SA_SIZE_OVERRIDE_ANSWER] = 0;

    m = MBox();
    shared[SA_ADAPTER_INFO + AI_LOGICAL_DRIVE_COUNT] = 0;
    m.opcode = OP_ADAPTER_INQUIRY;
    m.address = TrvdPhysical(ext, nullptr, shared + SA_ADAPTER_INFO, &contiguous);
    if (m.address == 0 || contiguous < ADAPTER_INFO_SIZE_BYTES) break;
    // Without its inquiry the driver cannot tell the logical drives' disks from the others.
    if (!Answered(ext, m, TrvdWaitLimits.inquiryTries, &status) || status != 0) break;
    TrvdApplySizeOverride(ext);

    DiscoverDevices(ext);
    started = TRUE;
  } while (false);
  ext->starting = FALSE;
  return started;
}
