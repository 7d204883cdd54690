// The small adapter queries the dispatcher runs for some requests and a few windows call
// directly, and the records they fill. Every query sends through `send` (normally
// SendAdapterCommand) with CurrentAdapter in the command word.
//
// DeviceInfo byte record (72 bytes, little-endian); the query writes only the fields listed
// and leaves the other bytes of the caller's record as they were:
//   4  block size (u32), always 512
//   8  vendor (9): 8 characters and a NUL
//   17 product (17): 16 characters and a NUL
//   34 revision (5): 4 characters and a NUL
//   44 SCSI level (u32): INQUIRY byte 2 & 7
//   50 INQUIRY byte 2 & 2 (1)
//   68 media error count (1), 69 other error count (1)
//   70 predictive-failure value 0-3 (1)
//
// Device inquiry text (the creation and property windows' record, 22 bytes used):
//   1  SCSI level: INQUIRY byte 2 & 7;  12 INQUIRY byte 7 (capability flags);
//   13 vendor (8 characters) and a NUL at 21
//
// The identify answer of PCMD_IDENTIFY_DEVICE (39 bytes): the device's 36 INQUIRY bytes, the
// media and other error counts at 36 and 37, the enclosure type at 38.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/transport/command_sender.h"
#include "engine/transport/execute_command.h"
#include "engine/requests/dispatcher_state.h"
#include "engine/requests/request_block.h"

constexpr std::size_t DEVICE_INFO_SIZE = 72;
constexpr std::size_t DEVICE_INQUIRY_TEXT_SIZE = 22;
constexpr uint32_t DRIVE_STATISTICS_SIZE = 192;
constexpr int PARTITION_ENTRIES = 4;

struct DeviceInfo {
  uint32_t blockSize = 0;
  char vendor[9] = {};
  char product[17] = {};
  char revision[5] = {};
  uint32_t scsiLevel = 0;
  uint8_t inquiryBit1 = 0;  // INQUIRY byte 2 & 2, carried
  uint8_t mediaErrors = 0;
  uint8_t otherErrors = 0;
  uint8_t predictiveFailure = 0;
};

// False when fewer than DEVICE_INFO_SIZE bytes are given. Texts always end with their NUL.
bool DecodeDeviceInfo(const uint8_t* bytes, std::size_t size, DeviceInfo* info);

// The fields of the adapter panel's record that the inquiry writes.
struct AdapterInquiryRecord {
  char firmwareVersion[4] = {};  // not terminated
  char biosVersion[4] = {};      // not terminated
  uint32_t cacheSizeMb = 0;
  uint16_t rebuildRate = 0;
};

struct PartitionEntry {
  uint8_t type = 0;           // the system id of the partition-table entry
  uint8_t bootIndicator = 0;  // 0x80 = active
  uint32_t sectors = 0;
  bool operator==(const PartitionEntry&) const = default;
};

// OP_ADAPTER_INQUIRY into SharedAdapterInfo; fills the AdapterInquiryRecord at the block's
// data ("ERR" versions and zero rate and cache on failure). Reports the battery state once
// per adapter (LastBatteryAdapter). Returns the command result.
CommandResult ReadAdapterInquiry(RequestBlock* block, const AdapterCommandSender& send = SendAdapterCommand);
// Fills the DeviceInfo record at the block's data; a device that does not answer gets the fill
// texts "--------", "Not Responding  ", "    " and zero values. Returns 0.
int ReadDeviceInfo(int channel, int target, RequestBlock* block, const AdapterCommandSender& send = SendAdapterCommand);
// PCMD_DRIVER_STATISTICS: the driver's 192-byte statistics into the block's data. Returns the
// command result.
CommandResult ReadDriverStatistics(RequestBlock* block, const AdapterCommandSender& send = SendAdapterCommand);
// The enclosure type 0-3 of a processor device; -1 on any failure and for other devices.
int GetEnclosureType(int channel, int target, const AdapterCommandSender& send = SendAdapterCommand);
// Fills the device inquiry text record at `out` (DEVICE_INQUIRY_TEXT_SIZE bytes). Returns 0.
int ReadDeviceInquiryText(int channel, int target, uint8_t* out, const AdapterCommandSender& send = SendAdapterCommand);
// The four primary partitions of a logical drive's block 0; all zero when the block cannot be
// read or lacks the 0x55 0xAA mark.
std::vector<PartitionEntry> ReadPartitionTable(int logicalDrive, const AdapterCommandSender& send = SendAdapterCommand);
// The same into *entries (four rows, all zero unless kRead), telling a block that could not be
// read (kFailed) from one without the 0x55 0xAA mark (kNoMark).
enum class PartitionReadResult { kRead, kNoMark, kFailed };
PartitionReadResult ReadPartitionTable(int logicalDrive, std::vector<PartitionEntry>* entries,
                                       const AdapterCommandSender& send = SendAdapterCommand);
// Copies exactly n characters and writes a NUL after them (dst holds n + 1 bytes).
void CopyChars(std::size_t n, char* dst, const char* src);
