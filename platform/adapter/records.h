// The adapter's wire records: the mailbox, the shared area's completion batch, the inquiry and
// enquiry answers, the pass-through block and the configuration block. All fields are
// little-endian; each record has one encoder and one decoder and a size constant.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace adapter {

// ---- Registers (offsets in BAR 0) and doorbell values ----
constexpr uint32_t kRegisterWindowSize = 0x2000;
constexpr uint32_t kInboundDoorbell = 0x1320;
constexpr uint32_t kOutboundDoorbell = 0x132C;
constexpr uint32_t kInboundPostBit = 0x1;        // with the mailbox's physical address
constexpr uint32_t kInboundAcknowledge = 0x2;    // the completion batch has been read
constexpr uint32_t kOutboundCompletions = 0x10001234u;

// ---- The shared area, relative to the mailbox's own address ----
// The host's shared area holds the mailbox at 0x10 and the batch at 0x20; the firmware finds
// the batch 0x10 bytes after the mailbox it was last posted.
constexpr uint32_t kBatchAfterMailbox = 0x10;
constexpr size_t kBatchMaximumIds = 50;
constexpr size_t kBatchSize = 2 + kBatchMaximumIds;  // count, status, ids
constexpr size_t kMaximumCommandIds = 126;
constexpr size_t kMaximumScatterGather = 16;
constexpr size_t kScatterGatherElementSize = 8;
constexpr uint32_t kBlockSize = 512;

// ---- Opcodes this firmware executes ----
constexpr uint8_t OP_READ_LD = 0x01;
constexpr uint8_t OP_WRITE_LD = 0x02;
constexpr uint8_t OP_PASS_THROUGH = 0x03;
constexpr uint8_t OP_ENQUIRY = 0x04;
constexpr uint8_t OP_ADAPTER_INQUIRY = 0x05;
constexpr uint8_t OP_SET_DEVICE_STATE = 0x06;
constexpr uint8_t OP_READ_CONFIG = 0x07;
constexpr uint8_t OP_START_REBUILD = 0x08;
constexpr uint8_t OP_CHECK_CONSISTENCY = 0x09;
constexpr uint8_t OP_FLUSH_CACHE = 0x0A;
constexpr uint8_t OP_INITIALIZE = 0x0B;
constexpr uint8_t OP_REBUILD_PROGRESS = 0x18;
constexpr uint8_t OP_CHECK_CONSISTENCY_PROGRESS = 0x19;
constexpr uint8_t OP_INITIALIZE_PROGRESS = 0x1B;
constexpr uint8_t OP_WRITE_CONFIG = 0x20;
constexpr uint8_t OP_GET_REBUILD_RATE = 0x23;
constexpr uint8_t OP_SET_REBUILD_RATE = 0x24;
constexpr uint8_t OP_ABORT_REBUILD = 0x28;
constexpr uint8_t OP_ABORT_CHECK_CONSISTENCY = 0x29;
constexpr uint8_t OP_ABORT_INITIALIZE = 0x2B;
constexpr uint8_t OP_ALARM_CONTROL = 0x51;
constexpr uint8_t OP_READ_CHECK_CONDITIONS = 0x53;
constexpr uint8_t OP_GET_CAPACITY_FLAG = 0x55;
constexpr uint8_t OP_STARTUP_SIZE_QUERY = 0x56;
constexpr uint8_t OP_RECONSTRUCT = 0x60;
constexpr uint8_t OP_RECONSTRUCTION_PROGRESS = 0x61;
constexpr uint8_t OP_READ_PREDICTIVE_FAILURE = 0x65;
constexpr uint8_t OP_GET_CHANNEL_INFO = 0x71;
constexpr uint8_t OP_DEACTIVATE_CHANNEL = 0x73;
constexpr uint8_t OP_ACTIVATE_CHANNEL = 0x74;
constexpr uint8_t OP_START_DEVICE = 0x75;
constexpr uint8_t OP_STOP_DEVICE = 0x76;
constexpr uint8_t OP_GET_ERROR_COUNTS = 0x77;

// ---- Completion statuses (README.md gives their meaning) ----
constexpr uint8_t ST_OK = 0x00;
constexpr uint8_t ST_ERROR = 0x01;
constexpr uint8_t ST_CHECK_CONDITION = 0x02;
constexpr uint8_t ST_INVALID_OPCODE = 0x10;
constexpr uint8_t ST_INVALID_PARAMETER = 0x11;
constexpr uint8_t ST_OUT_OF_RANGE = 0x12;
constexpr uint8_t ST_BAD_SCATTER_GATHER = 0x13;
constexpr uint8_t ST_BUS_ERROR = 0x14;
constexpr uint8_t ST_CONFIG_REFUSED = 0x15;
constexpr uint8_t ST_NO_DEVICE = 0x16;
constexpr uint8_t ST_STATE_REFUSED = 0x17;
constexpr uint8_t ST_MEDIA_ERROR = 0x18;
constexpr uint8_t ST_DRIVE_OFFLINE = 0x19;
constexpr uint8_t ST_NO_OPERATION = 0x1A;
constexpr uint8_t ST_OPERATION_FAILED = 0x1B;
constexpr uint8_t ST_OPERATION_ABORTED = 0x1C;
constexpr uint8_t ST_BUSY = 0x1D;
constexpr uint8_t ST_STATE_NOT_SAVED = 0x1E;
// Answers of the progress opcodes that still carry their value (below 16, so the data goes
// back to the host): a consistency check that repaired parity on its way to 100, and a
// reconstruction that lost one of its source drives or one of its new drives.
constexpr uint8_t ST_INCONSISTENCIES_REPAIRED = 0x04;
constexpr uint8_t ST_RECONSTRUCT_SOURCE_FAILED = 0x01;
constexpr uint8_t ST_RECONSTRUCT_TARGET_FAILED = 0x02;

// ---- Device and logical-drive codings of the adapter's own blocks ----
constexpr uint8_t DEVSTATE_READY = 0;
constexpr uint8_t DEVSTATE_EJECTING = 1;
constexpr uint8_t DEVSTATE_REWINDING = 2;
constexpr uint8_t DEVSTATE_ONLINE = 3;
constexpr uint8_t DEVSTATE_FAILED = 4;
constexpr uint8_t DEVSTATE_REBUILD = 5;
constexpr uint8_t DEVSTATE_HOTSPARE = 6;
constexpr uint8_t DEVSTATE_EMPTY = 7;

constexpr uint8_t LDSTATE_OFFLINE = 0;
constexpr uint8_t LDSTATE_DEGRADED = 1;
constexpr uint8_t LDSTATE_OPTIMAL = 2;

constexpr uint8_t KIND_EMPTY = 0;
constexpr uint8_t KIND_DISK = 1;
constexpr uint8_t KIND_TAPE = 2;
constexpr uint8_t KIND_CDROM = 3;
constexpr uint8_t KIND_PROCESSOR = 5;

constexpr int kChannels = 3;
constexpr int kTargets = 16;
constexpr int kSlotsPerChannel = 15;
constexpr int kAdapterTarget = 7;  // the adapter's own SCSI id: no device, no slot
constexpr int kMaximumLogicalDrives = 8;
constexpr int kMaximumColumns = 8;
constexpr int kMaximumSpans = 4;

// Slot 7 of a channel carries target 15; target 7 has no slot (-1).
int SlotOfTarget(int target);
int TargetOfSlot(int slot);

// ---- Mailbox (16 bytes) ----
constexpr size_t kMailboxSize = 16;
struct Mailbox {
  uint8_t opcode = 0;
  uint8_t id = 0;
  uint16_t blockCount = 0;             // bytes 2-3
  uint32_t startBlock = 0;             // bytes 4-7
  uint32_t address = 0;                // bytes 8-11
  uint8_t logicalDrive = 0;            // byte 12
  uint8_t scatterGatherCount = 0;      // byte 13
  uint8_t reserved = 0;                // byte 14
  uint8_t busy = 0;                    // byte 15
  std::array<uint8_t, 6> parameters{}; // bytes 2-7 as the management commands read them
};
void EncodeMailbox(const Mailbox& m, uint8_t out[kMailboxSize]);  // parameters are ignored
Mailbox DecodeMailbox(const uint8_t in[kMailboxSize]);

// ---- AdapterInfo: answer of OP_ADAPTER_INQUIRY (152 bytes) ----
constexpr size_t kAdapterInfoSize = 152;
struct AdapterInfo {
  uint8_t maximumCommands = 0;  // byte 0
  uint8_t rebuildRate = 0;      // 1
  uint8_t channels = 0;         // 3
  std::array<char, 4> firmwareVersion{};  // 4-7
  uint8_t cacheMegabytes = 0;   // 11
  std::array<char, 4> biosVersion{};      // 13-16
  uint8_t battery = 0;          // 22
  uint8_t logicalDrives = 0;    // 24
  std::array<uint32_t, 8> sizes{};        // 28: sectors
  std::array<uint8_t, 8> levelAndState{}; // 60: low nibble RAID level, high nibble state
};
void EncodeAdapterInfo(const AdapterInfo& info, uint8_t out[kAdapterInfoSize]);

// ---- EnquiryBlock: answer of OP_ENQUIRY (188 bytes) ----
constexpr size_t kEnquirySize = 188;
constexpr size_t kDeviceStateBytes = kChannels * kSlotsPerChannel;
struct EnquiryBlock {
  uint8_t logicalDrives = 0;                       // 0
  std::array<uint8_t, 8> logicalDriveStates{};     // 1-8
  uint8_t checkConditionCounter = 0;               // 18
  uint8_t configChangeViewOnly = 0;                // 19
  uint8_t configChange = 0;                        // 20
  uint8_t battery = 0;                             // 22
  uint8_t statusBitCount = 0;                      // 24
  uint8_t statusBits = 0;                          // 25
  std::array<uint8_t, kDeviceStateBytes> deviceStates{};  // 76: high nibble now, low before
  uint8_t predictiveFailureCounter = 0;            // 151
};
void EncodeEnquiry(const EnquiryBlock& e, uint8_t out[kEnquirySize]);

// ---- PassThroughBlock (60 bytes) ----
constexpr size_t kPassThroughSize = 60;
constexpr size_t kPassThroughSenseSize = 32;
constexpr size_t kPassThroughCdbSize = 10;
struct PassThroughBlock {
  uint8_t flags = 0;        // 0
  uint8_t logicalDrive = 0; // 1
  uint8_t channel = 0;      // 2
  uint8_t target = 0;       // 3
  std::array<uint8_t, kPassThroughCdbSize> cdb{};  // 6
  uint8_t cdbLength = 0;    // 16
  uint8_t senseLength = 0;  // 17
  std::array<uint8_t, kPassThroughSenseSize> sense{};  // 18
  uint8_t scatterGatherCount = 0;  // 50
  uint8_t scsiStatus = 0;   // 51
  uint32_t dataAddress = 0; // 52
  uint32_t dataLength = 0;  // 56
};
void EncodePassThrough(const PassThroughBlock& b, uint8_t out[kPassThroughSize]);
PassThroughBlock DecodePassThrough(const uint8_t in[kPassThroughSize]);
// Pass-through flag bits this firmware acts on.
constexpr uint8_t PT_FLAG_RETURN_SENSE = 0x08;

// ---- AdapterConfigBlock (1436 bytes) ----
constexpr size_t kConfigBlockSize = 1436;
constexpr size_t kLogicalDriveRecordSize = 104;
constexpr size_t kSpanRecordSize = 24;
constexpr size_t kDeviceRecordSize = 8;
constexpr size_t kConfigDevicesOffset = 836;
constexpr size_t kConfigReservedOffset = 1196;
static_assert(4 + kMaximumLogicalDrives * kLogicalDriveRecordSize == kConfigDevicesOffset);
static_assert(kConfigDevicesOffset + kDeviceStateBytes * kDeviceRecordSize == kConfigReservedOffset);
static_assert(8 + kMaximumSpans * kSpanRecordSize == kLogicalDriveRecordSize);

struct SpanRecord {
  uint32_t startBlock = 0;
  uint32_t sectors = 0;
  std::array<uint8_t, kMaximumColumns> channel{};
  std::array<uint8_t, kMaximumColumns> target{};
};
struct LogicalDriveRecord {
  uint8_t spans = 0;          // M
  uint8_t raidLevel = 0;
  uint8_t readPolicy = 0;     // 0 no read ahead, 1 read ahead, 2 adaptive
  uint8_t stripeSectors = 0;  // 1..128, 0 = 256 (128 KB)
  uint8_t state = 0;          // LDSTATE_*
  uint8_t writePolicy = 0;    // 0 write through, 1 write back
  uint8_t cache = 0;          // 0 cached, 1 direct
  uint8_t columns = 0;        // N
  std::array<SpanRecord, kMaximumSpans> span{};
};
struct DeviceRecord {
  uint8_t kind = 0;
  uint8_t state = 0;
  uint8_t adapterByteA = 0;  // carried unchanged for the program
  uint8_t adapterByteB = 0;
  uint32_t sectors = 0;
};
struct ConfigBlock {
  uint8_t logicalDrives = 0;
  std::array<LogicalDriveRecord, kMaximumLogicalDrives> drive{};
  std::array<DeviceRecord, kDeviceStateBytes> device{};  // index channel*15 + slot
};
void EncodeConfig(const ConfigBlock& c, uint8_t out[kConfigBlockSize]);
ConfigBlock DecodeConfig(const uint8_t in[kConfigBlockSize]);

// ---- ReconstructionRequest: OP_RECONSTRUCT, sent and answered (16 bytes) ----
constexpr size_t kReconstructionRequestSize = 16;
constexpr uint8_t RECONSTRUCT_IN_PLACE = 0;   // RAID level or stripe size, same drives
constexpr uint8_t RECONSTRUCT_ADD = 1;        // add the drives listed
constexpr uint8_t RECONSTRUCT_REMOVE = 2;     // take the one drive listed out
constexpr uint8_t RECONSTRUCT_QUERY = 3;      // answer the reconstruction in progress
constexpr uint8_t RECONSTRUCT_LEVEL_UNCHANGED = 255;
struct ReconstructionRequest {
  uint8_t operation = 0;              // 0
  uint8_t logicalDrive = 0;           // 1
  uint8_t driveCount = 0;             // 2, 0 to 8
  std::array<uint8_t, 8> drives{};    // 3: channel << 4 | target
  uint8_t stripeKilobytes = 0;        // 11: 0 (512 bytes), 1, 2, 4 ... 128
  uint8_t raidLevel = 0;              // 12: 255 unchanged
};
void EncodeReconstructionRequest(const ReconstructionRequest& r, uint8_t out[kReconstructionRequestSize]);
ReconstructionRequest DecodeReconstructionRequest(const uint8_t in[kReconstructionRequestSize]);

// ---- The check-condition ring: OP_READ_CHECK_CONDITIONS (81 bytes) ----
constexpr size_t kCheckConditionEntries = 5;
constexpr size_t kCheckConditionSenseBytes = 14;
constexpr size_t kCheckConditionRingSize = 1 + kCheckConditionEntries * (2 + kCheckConditionSenseBytes);
struct CheckConditionEntry {
  uint8_t channel = 0;
  uint8_t target = 0;
  std::array<uint8_t, kCheckConditionSenseBytes> sense{};  // fixed-format sense, bytes 0-13
};
struct CheckConditionRing {
  uint8_t head = 0;  // the entry written next
  std::array<CheckConditionEntry, kCheckConditionEntries> entry{};
};
void EncodeCheckConditionRing(const CheckConditionRing& r, uint8_t out[kCheckConditionRingSize]);
CheckConditionRing DecodeCheckConditionRing(const uint8_t in[kCheckConditionRingSize]);

// ---- OP_GET_CHANNEL_INFO (8 bytes) ----
constexpr size_t kChannelInfoSize = 8;
constexpr uint8_t TERMINATION_NONE = 0;
constexpr uint8_t TERMINATION_NARROW = 2;
constexpr uint8_t TERMINATION_WIDE = 3;
struct ChannelInfo {
  uint8_t wideTerminated = 0;    // 0: bit c for channel c
  uint8_t narrowTerminated = 0;  // 1: bit c
  std::array<uint8_t, kChannels> active{};  // 2 + c: not 0 while channel c is active
};
void EncodeChannelInfo(const ChannelInfo& c, uint8_t out[kChannelInfoSize]);

// ---- Adapter opcode 0x65 with parameter 1 (12 bytes): per channel one uint32, 2 bits per target ----
constexpr size_t kPredictiveFailureSize = 12;

}  // namespace adapter
