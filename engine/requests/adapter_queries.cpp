/*
 * Sends one command per query through `send` and lays the raw answer out at the fixed offsets of
 * the caller's record. ReadDeviceInfo and ReadDeviceInquiryText go through Identify into the
 * dispatcher's SharedIdentifyAnswer, ReadPartitionTable reads into SharedBlock0 and
 * ReadAdapterInquiry decodes into SharedAdapterInfo, so a later call may replace what an earlier
 * one left there. GetEnclosureType and ReadDriverStatistics leave those three alone.
 */
#include "engine/requests/adapter_queries.h"

#include <cstring>

#include "engine/events/adapter_alerts.h"
#include "engine/requests/dispatcher_state.h"
#include "engine/logs/event_log_source.h"
#include "protocol/opcodes.h"
#include "engine/requests/request_command.h"
#include "platform/base/byte_order.h"

namespace {

constexpr uint8_t PERIPHERAL_PROCESSOR = 3;

// `answer` must hold IDENTIFY_ANSWER_SIZE bytes. No answered length is asked for, so the callers
// clear the buffer first and bytes left unfilled read as 0.
CommandResult Identify(const AdapterCommandSender& send, int channel, int target, uint8_t* answer) {
  return SendRequestCommand(send, RequestWord(PCMD_IDENTIFY_DEVICE), channel, target,
                            static_cast<int32_t>(Dispatcher().CurrentSession), nullptr, 0, answer,
                            IDENTIFY_ANSWER_SIZE);
}

void PutText(uint8_t* record, std::size_t offset, std::size_t n, const char* text) {
  CopyChars(n, reinterpret_cast<char*>(record + offset), text);
}

void TakeText(const uint8_t* bytes, std::size_t offset, std::size_t n, char* out) {
  std::memcpy(out, bytes + offset, n);
  out[n] = '\0';
}

}  // namespace

// memcpy does not stop at a NUL in src: src must hold n readable characters and must not overlap
// dst.
void CopyChars(std::size_t n, char* dst, const char* src) {
  std::memcpy(dst, src, n);
  dst[n] = '\0';
}

// Reads the layout ReadDeviceInfo writes. Vendor takes 8-15 with its NUL at 16, so product starts
// at 17 and revision, after the NUL at 33, at 34. On false *info is untouched.
bool DecodeDeviceInfo(const uint8_t* bytes, std::size_t size, DeviceInfo* info) {
  if (bytes == nullptr || size < DEVICE_INFO_SIZE) return false;
  info->blockSize = le::Get32(bytes + 4);
  TakeText(bytes, 8, 8, info->vendor);
  TakeText(bytes, 17, 16, info->product);
  TakeText(bytes, 34, 4, info->revision);
  info->scsiLevel = le::Get32(bytes + 44);
  info->inquiryBit1 = bytes[50];
  info->mediaErrors = bytes[68];
  info->otherErrors = bytes[69];
  info->predictiveFailure = bytes[70];
  return true;
}

CommandResult ReadAdapterInquiry(RequestBlock* block, const AdapterCommandSender& send) {
  uint8_t answer[ADAPTER_INFO_SIZE] = {};
  uint32_t answered = 0;
  CommandResult result =
      SendRequestCommand(send, RequestWord(OP_ADAPTER_INQUIRY), 0, 0, 0, nullptr, 0, answer, sizeof answer, &answered);
  // The decoder gets the answered length, not the buffer size; success needs both the command and
  // the decode.
  bool ok = result == CMD_OK && DecodeAdapterInfo(answer, answered, &Dispatcher().SharedAdapterInfo);
  auto* record = RequestBlockView(block).Data<AdapterInquiryRecord>();
  if (record != nullptr) {
    if (ok) {
      std::memcpy(record->firmwareVersion, Dispatcher().SharedAdapterInfo.firmwareVersion, 4);
      std::memcpy(record->biosVersion, Dispatcher().SharedAdapterInfo.biosVersion, 4);
      record->rebuildRate = Dispatcher().SharedAdapterInfo.rebuildRate;
      record->cacheSizeMb = Dispatcher().SharedAdapterInfo.cacheSizeMb;
    } else {
      // Three letters and the NUL fill the 4-byte field exactly.
      std::memcpy(record->firmwareVersion, "ERR", 4);
      std::memcpy(record->biosVersion, "ERR", 4);
      record->rebuildRate = 0;
      record->cacheSizeMb = 0;
    }
  }
  // Reported once per adapter, and only from an answer: a failed read says nothing of the
  // battery, and the next inquiry that succeeds reports it.
  DispatcherState& state = Dispatcher();
  // 255 means no adapter reported yet. Only the last one is remembered: repeated inquiries of
  // adapter 0 report once, but going to 1 and back to 0 reports 0 again.
  if (ok && (state.LastBatteryAdapter == 255 || state.LastBatteryAdapter != state.CurrentAdapter)) {
    ReportBatteryStatus(state.SharedAdapterInfo.batteryStatus, kBatteryFirstInquiry,
                        static_cast<uint8_t>(state.CurrentAdapter), ProgramEventLog());
    state.LastBatteryAdapter = static_cast<uint8_t>(state.CurrentAdapter);
  }
  // An answer that arrived but could not be decoded becomes CMD_FAILED; a failed command keeps its
  // own code.
  return ok ? CMD_OK : (result == CMD_OK ? CMD_FAILED : result);
}

int ReadDeviceInfo(int channel, int target, RequestBlock* block, const AdapterCommandSender& send) {
  uint8_t* info = RequestBlockView(block).Bytes();
  uint8_t* sharedIdentify = Dispatcher().SharedIdentifyAnswer.data();
  // Cleared before sending, so that a failed command does not leave the previous device's answer
  // here.
  std::memset(sharedIdentify, 0, IDENTIFY_ANSWER_SIZE);
  CommandResult result = Identify(send, channel, target, sharedIdentify);
  // Tested only after the command, so a block without data still refreshes the shared answer.
  if (info == nullptr) return 0;
  le::Put32(info + 4, 512);
  if (result == CMD_OK) {
    // The answer packs its texts without NULs (8, 16, 32), while the record leaves room for them
    // (8, 17, 34), hence the shifting offsets.
    PutText(info, 8, 8, reinterpret_cast<const char*>(sharedIdentify + 8));
    PutText(info, 17, 16, reinterpret_cast<const char*>(sharedIdentify + 16));
    PutText(info, 34, 4, reinterpret_cast<const char*>(sharedIdentify + 32));
    le::Put32(info + 44, sharedIdentify[2] & 7u);
    // The bit is kept in place, so the value is 0 or 2: an INQUIRY byte 2 of 6 gives level 6 above
    // and 2 here.
    info[50] = sharedIdentify[2] & 2u;
    info[68] = sharedIdentify[36];
    info[69] = sharedIdentify[37];
    // The table has 3 words of 16 two-bit values; outside that range the index or the shift would
    // be invalid.
    bool known = channel >= 0 && channel < 3 && target >= 0 && target < 16;
    // Target 5, for example, has bits 10-11 of its channel's word.
    info[70] = known ? static_cast<uint8_t>((Dispatcher().PredictiveFailureTable[channel] >> (2 * target)) & 3u) : 0;
  } else {
    PutText(info, 8, 8, "--------");
    // Padded to 16 characters because PutText copies the full width.
    PutText(info, 17, 16, "Not Responding  ");
    PutText(info, 34, 4, "    ");
    le::Put32(info + 44, 0);
    info[50] = 0;
    info[68] = 0;
    info[69] = 0;
    info[70] = 0;
  }
  return 0;
}

CommandResult ReadDriverStatistics(RequestBlock* block, const AdapterCommandSender& send) {
  uint8_t* data = RequestBlockView(block).Bytes();
  // The answer goes straight into the caller's buffer, which must hold DRIVE_STATISTICS_SIZE
  // bytes; without one the command is still sent, with length 0.
  return SendRequestCommand(send, RequestWord(PCMD_DRIVER_STATISTICS), 0, 0, 0, nullptr, 0, data,
                            data != nullptr ? DRIVE_STATISTICS_SIZE : 0);
}

int GetEnclosureType(int channel, int target, const AdapterCommandSender& send) {
  uint8_t answer[IDENTIFY_ANSWER_SIZE] = {};
  uint32_t answered = 0;
  CommandResult result = SendRequestCommand(send, RequestWord(PCMD_IDENTIFY_DEVICE), channel, target,
                                            static_cast<int32_t>(Dispatcher().CurrentSession), nullptr, 0, answer,
                                            sizeof answer, &answered);
  // The type is the last byte, 38, so a shorter answer cannot be used.
  if (result != CMD_OK || answered < IDENTIFY_ANSWER_SIZE) return -1;
  // The low five bits of INQUIRY byte 0 are the device type; the upper three are the qualifier and
  // are ignored.
  if ((answer[0] & 0x1F) != PERIPHERAL_PROCESSOR) return -1;
  return answer[38] <= 3 ? answer[38] : -1;
}

int ReadDeviceInquiryText(int channel, int target, uint8_t* out, const AdapterCommandSender& send) {
  uint8_t* sharedIdentify = Dispatcher().SharedIdentifyAnswer.data();
  std::memset(sharedIdentify, 0, IDENTIFY_ANSWER_SIZE);
  CommandResult result = Identify(send, channel, target, sharedIdentify);
  // As in ReadDeviceInfo, the shared answer is refreshed even without a record. Bytes of `out` not
  // written below keep their values.
  if (out == nullptr) return 0;
  if (result == CMD_OK) {
    PutText(out, 13, 8, reinterpret_cast<const char*>(sharedIdentify + 8));
    out[1] = sharedIdentify[2] & 7u;
    out[12] = sharedIdentify[7];
  } else {
    PutText(out, 13, 8, "--------");
    out[1] = 0;
    out[12] = 0;
  }
  return 0;
}

PartitionReadResult ReadPartitionTable(int logicalDrive, std::vector<PartitionEntry>* entries,
                                       const AdapterCommandSender& send) {
  auto& sharedBlock0 = Dispatcher().SharedBlock0;
  sharedBlock0.fill(0);
  const CommandResult result = SendRequestCommand(send, RequestWord(PCMD_READ_LD_BLOCK0), logicalDrive, 0, 0, nullptr,
                                                  0, sharedBlock0.data(), LD_BLOCK0_SIZE);
  PartitionReadResult outcome = PartitionReadResult::kRead;
  if (result != CMD_OK) {
    // Drops whatever part of the block may have arrived, so the rows below come out zero.
    sharedBlock0.fill(0);
    outcome = PartitionReadResult::kFailed;
  } else if (sharedBlock0[510] != 0x55 || sharedBlock0[511] != 0xAA) {
    sharedBlock0.fill(0);
    outcome = PartitionReadResult::kNoMark;
  }
  if (entries != nullptr) {
    entries->assign(PARTITION_ENTRIES, PartitionEntry{});
    for (int i = 0; i < PARTITION_ENTRIES; ++i) {
      // Four 16-byte entries from 446 end at 510, just before the mark; the last starts at 494 and
      // its sector count fills 506-509.
      const uint8_t* entry = sharedBlock0.data() + 446 + 16 * i;
      (*entries)[i].type = entry[4];
      (*entries)[i].bootIndicator = entry[0];
      (*entries)[i].sectors = le::Get32(entry + 12);
    }
  }
  return outcome;
}

// Drops the outcome: a failed read, a missing mark and an empty table all give four zero rows.
std::vector<PartitionEntry> ReadPartitionTable(int logicalDrive, const AdapterCommandSender& send) {
  std::vector<PartitionEntry> entries;
  ReadPartitionTable(logicalDrive, &entries, send);
  return entries;
}
