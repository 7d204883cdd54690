// arraydrv: the SCSI miniport of the Trevalon adapters. It finds each adapter on the PCI
// buses, starts it with polled commands, presents its logical drives as SCSI disks, passes
// requests for the channels' other devices through, and answers arraymgr's management
// packets (IOCTL_SCSI_MINIPORT).
//
// Written as the kernel-mode code it is: it uses only the memory the port driver hands it
// (the device extension, the uncached extension, the SRB extensions), never blocks and never
// throws. The port driver serialises every call into it.
#pragma once

#include "driver/driver_records.h"
#include "platform/scsiport/miniport.h"

constexpr ULONG TRVD_COMMAND_IDS = 126;
constexpr ULONG TRVD_TARGETS = 16;
constexpr ULONG TRVD_PROBED_CHANNELS = 3;
constexpr ULONG TRVD_PROBED_TARGETS = 7;  // 0-6: the adapter itself is target 7
constexpr ULONG TRVD_MAX_TRANSFER = 0xF000;
constexpr UCHAR TRVD_NO_CHANNEL = 0xFF;

// Internal command codes of a CommandSlot.
constexpr UCHAR ICMD_READ = 1;
constexpr UCHAR ICMD_WRITE = 2;
constexpr UCHAR ICMD_PASS_THROUGH = 3;
constexpr UCHAR ICMD_FLUSH = 0x0A;
constexpr UCHAR ICMD_MANAGEMENT = 0x99;
// The re-read of the adapter inquiry that follows a configuration write, on the write's slot.
constexpr UCHAR ICMD_REFRESH_INQUIRY = 0x9A;

// Results of FireRequest and ContinueDiskRequest.
constexpr ULONG FR_SENT = 1;
constexpr ULONG FR_DONE = 3;
constexpr ULONG FR_NO_SLOT = 4;

// One command in flight; its index is the command id in the mailbox. Free while the
// request pointer of the same index is empty.
struct CommandSlot {
  PUCHAR data;
  ULONG startBlock;
  ULONG byteCount;
  UCHAR command;
  UCHAR status;
  UCHAR writeStatus;  // a configuration write's own status while its inquiry is re-read
};

// The port driver's device extension, one per adapter.
struct AdapterExtension {
  PUCHAR sharedArea;
  ULONG sharedPhysical;
  UCHAR targetChannel[TRVD_TARGETS];
  PUCHAR registers;
  ULONG searchStart;
  PSCSI_REQUEST_BLOCK parked;
  ULONG outstanding;
  PSCSI_REQUEST_BLOCK requests[TRVD_COMMAND_IDS];
  CommandSlot slots[TRVD_COMMAND_IDS];
  DriveStatistics statistics;
  // Set by the interrupt handler, polled by the start-up waits of this adapter.
  volatile UCHAR interruptReceived;
  // While TrevalonInitialize runs: the start-up waits acknowledge completions themselves.
  BOOLEAN starting;
  // From the submission of a configuration write until a re-read of the adapter inquiry
  // succeeds, the logical drives the driver knows may no longer be the adapter's: its disks
  // are not passed through, since any of them may have become a member.
  BOOLEAN inquiryStale;
  // Holds command id 0 (the id of the start-up commands) while a discovery probe that was not
  // answered in time may still be answered, so that its late completion ends no request.
  SCSI_REQUEST_BLOCK lateStartupAnswer;
};

// The port driver's HwContext, one for all adapters.
struct FindContext {
  ULONG nextSlot;
  ULONG adaptersFound;
};

// How long the driver waits for the firmware, in tries (each try stalls the given time).
struct WaitLimits {
  ULONG sizeQueryTries = 100000;        // 100 us each: 10 s
  ULONG inquiryTries = 20000;           // 100 us each: 2 s
  ULONG discoveryTries = 700000;        // 100 us each: 70 s per target
  ULONG mailboxTries = 2000000;         // 1 us each: the firmware takes the mailbox
  ULONG acknowledgeTries = 2000000;     // 1 us each: the firmware takes the acknowledge
};
// The limits in force; tests shorten them before the port runs DriverEntry.
extern WaitLimits TrvdWaitLimits;

extern const char TRVD_VENDORID[4];
extern const char TRVD_DEVICEID[4];
extern ULONG PresentBusNumber;
extern FindContext TrvdFindContext;

// ---- Entry and start-up ----
ULONG DriverEntry(PVOID DriverObject, PVOID RegistryPath);
ULONG TrevalonEntry(PVOID DriverObject, PVOID RegistryPath);
ULONG TrevalonConfiguration(PVOID DeviceExtension, PVOID Context, PVOID BusInformation, PCHAR ArgumentString,
                            PPORT_CONFIGURATION_INFORMATION ConfigInfo, PBOOLEAN Again);
BOOLEAN TrevalonInitialize(PVOID DeviceExtension);
BOOLEAN TrevalonResetBus(PVOID DeviceExtension, ULONG PathId);
// Posts one command. FALSE when the firmware did not take the previous one within the limit.
BOOLEAN SendMBoxToFirmware(AdapterExtension* ext, PUCHAR registers, const MBox& mailbox);

// ---- Requests ----
BOOLEAN TrevalonStartIo(PVOID DeviceExtension, PSCSI_REQUEST_BLOCK Srb);
BOOLEAN TrevalonInterrupt(PVOID DeviceExtension);
ULONG FireRequest(AdapterExtension* ext, PSCSI_REQUEST_BLOCK srb);
ULONG ContinueDiskRequest(AdapterExtension* ext, ULONG commandId, BOOLEAN start);
BOOLEAN FireRequestDone(AdapterExtension* ext, ULONG commandId, UCHAR srbStatus);
ULONG GetM16(const UCHAR* p);
ULONG GetM24(const UCHAR* p);
ULONG GetM32(const UCHAR* p);

// ---- Management channel ----
ULONG TrvdStatistics(AdapterExtension* ext, PSCSI_REQUEST_BLOCK srb);
ULONG TrvdDriverData(AdapterExtension* ext, PSCSI_REQUEST_BLOCK srb);

// ---- Inside the driver (shared by its files) ----
ULONG TrvdLogicalDriveCount(const AdapterExtension* ext);
// Takes a free slot for `srb`; TRVD_COMMAND_IDS when all are taken.
ULONG TrvdTakeSlot(AdapterExtension* ext, PSCSI_REQUEST_BLOCK srb);
void TrvdReleaseSlot(AdapterExtension* ext, ULONG commandId);
ULONG TrvdPhysical(AdapterExtension* ext, PSCSI_REQUEST_BLOCK srb, PVOID va, ULONG* contiguous);
PULONG TrvdRegister(PUCHAR registers, ULONG offset);
// Writes 2 to the inbound doorbell and waits, within its bound, for the firmware to take it.
BOOLEAN TrvdAcknowledge(PUCHAR registers);
ULONG TrvdSubmitManagement(AdapterExtension* ext, PSCSI_REQUEST_BLOCK srb);
void TrvdBuildManagementMBox(AdapterExtension* ext, ULONG commandId, MBox* m);
// Completes a management command; FALSE when the slot went on to re-read the inquiry.
BOOLEAN TrvdCompleteManagement(AdapterExtension* ext, ULONG commandId);
void TrvdApplySizeOverride(AdapterExtension* ext);
