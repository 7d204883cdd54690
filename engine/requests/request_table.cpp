/*
 * Describes every request code as one constant row and supplies the functions those rows point to.
 * For a run, FillParameters turns the slot's argument into the three command parameters, the row's
 * exchange function sends the command and stores the answer, and ApplyStatusRule turns the result
 * into the callback's status. The parameters must be filled before the exchange, which sends them
 * as they stand. Several exchanges also share state through Dispatcher(): the configuration block,
 * the adapter information, the channel answer and the alarm value. The lookups at the end index
 * the table by code, so the rows must stay in code order, which is checked at compile time.
 */
#include "engine/requests/request_table.h"

#include <algorithm>
#include <cstring>

#include "engine/config/config_image.h"
#include "engine/events/adapter_info.h"
#include "engine/logs/log_file.h"
#include "engine/pass_through/enclosure_summary.h"
#include "engine/requests/adapter_queries.h"
#include "engine/requests/dispatcher_state.h"
#include "engine/requests/request_command.h"
#include "engine/requests/request_queue.h"
#include "platform/base/byte_order.h"
#include "protocol/opcodes.h"

// May be null when the request carries no data, so the exchanges test it before they read or write
// through it.
uint8_t* RequestRun::Data() const { return RequestBlockView(slot.block).Bytes(); }

// Sends the row's own opcode with p1 to p3 as FillParameters left them. The run's tag and flags go
// into the request word beside the opcode, which SendOther does not do.
CommandResult RequestRun::Send(const void* give, uint32_t giveLength, void* answer, uint32_t answerSize,
                               uint32_t* answered) const {
  return SendRequestCommand(sender, RequestWord(row.opcode, tag, flags), p1, p2, p3, give, giveLength, answer,
                            answerSize, answered);
}

// For an additional command within the same request. Opcode and parameters come from the caller,
// and the run's tag and flags are not passed on, so they stay with the row's own command.
CommandResult RequestRun::SendOther(uint8_t opcode, int32_t o1, int32_t o2, int32_t o3, const void* give,
                                    uint32_t giveLength, void* answer, uint32_t answerSize,
                                    uint32_t* answered) const {
  return SendRequestCommand(sender, RequestWord(opcode), o1, o2, o3, give, giveLength, answer, answerSize, answered);
}

// The target decides p1 and p2, the third-parameter source decides p3. A case that assigns nothing
// leaves the run's value as it was.
void FillParameters(RequestRun& run) {
  const int32_t arg = run.slot.arg;
  switch (run.row.target) {
    case Target::kNone: break;
    case Target::kDevice:
      // A device argument packs two numbers as first * 16 + second: 35 gives p1 = 2 and p2 = 3.
      run.p1 = arg / 16;
      run.p2 = arg % 16;
      break;
    case Target::kLogicalDrive:
    case Target::kChannel: run.p1 = arg; break;
    case Target::kChannelAndDataWord:
      run.p1 = arg;
      // The second parameter comes from the block, not from the argument, so the requester has to
      // fill the data word before the request runs.
      run.p2 = ReadDataWord(run.slot.block);
      break;
  }
  switch (run.row.p3.source) {
    case ThirdParameter::kValue: run.p3 = run.row.p3.value; break;
    case ThirdParameter::kExtra1: run.p3 = run.slot.extra1; break;
    // Read from the dispatcher at this call and not kept in the slot, so the command carries the
    // session that is current now.
    case ThirdParameter::kSession: run.p3 = static_cast<int32_t>(Dispatcher().CurrentSession); break;
    // Neither the row nor the slot supplies this value here; p3 stays as the run holds it.
    case ThirdParameter::kEnclosureType: break;
  }
}

// Only the two progress rules look at percent. Under kProgress a success at 100 gives
// REQUEST_COMPLETE, a success at 40 gives the plain result, and a failure passes through unchanged
// whatever the percentage.
int32_t ApplyStatusRule(const StatusRule& rule, int32_t result, int32_t percent) {
  const bool ok = result == static_cast<int32_t>(CMD_OK);
  switch (rule.kind) {
    case StatusRule::kResult: return result;
    case StatusRule::kFixed: return rule.value;
    case StatusRule::kZeroOrOne: return ok ? 0 : 1;
    case StatusRule::kProgress: return ok && percent >= 100 ? REQUEST_COMPLETE : result;
    // Every failure code becomes 1, so the callback tells failed (1), still running (0) and done
    // (REQUEST_COMPLETE) apart, but not why it failed.
    case StatusRule::kProgressOrFailed: return !ok ? 1 : (percent >= 100 ? REQUEST_COMPLETE : 0);
    // Here 0 means the command failed, the reverse of kZeroOrOne.
    case StatusRule::kCompleteOnSuccess: return ok ? REQUEST_COMPLETE : 0;
  }
  // Reached only when kind matches none of the cases; the raw result is then the status.
  return result;
}

namespace {

int32_t AsStatus(CommandResult result) { return static_cast<int32_t>(result); }

// Null when the block has no data; both exchanges that use it test for that before converting.
ConfigImage* ImageOf(const RequestRun& run) { return RequestBlockView(run.slot.block).Data<ConfigImage>(); }

// ---- The exchanges: what a command gives and where its answer goes ----

// The configuration block into SharedConfigBlock, converted into the ConfigImage at data. A
// block the image cannot hold is a failure, whatever the adapter said.
int32_t ReadConfiguration(RequestRun& run) {
  AdapterConfigBytes bytes{};
  CommandResult result = run.Send(nullptr, 0, bytes.data(), kAdapterConfigBlockSize);
  if (result != CMD_OK) return AsStatus(result);
  AdapterConfigBlock read;
  // Decoding goes into a local, so a block that does not decode leaves SharedConfigBlock as it
  // was.
  if (DecodeAdapterConfigBlock(bytes, read) != ConfigStatus::kOk) return AsStatus(CMD_FAILED);
  Dispatcher().SharedConfigBlock = read;
  ConfigImage* image = ImageOf(run);
  // The shared block has already been replaced at this point. When the image is absent or cannot
  // take the block, the request fails but the newly read shared block stays.
  if (image == nullptr ||
      AdapterBlockToConfigImage(*image, Dispatcher().SharedConfigBlock, Dispatcher().ChannelCount) != ConfigStatus::kOk)
    return AsStatus(CMD_FAILED);
  return AsStatus(CMD_OK);
}

// Every configuration write sends SharedConfigBlock whole.
int32_t SendConfigBlock(RequestRun& run) {
  // Encodes the shared block as it is now, so a caller must store the block it wants written there
  // first. The opcode comes from the row, which is OP_WRITE_CONFIG for the write, the policy
  // change and the clear.
  AdapterConfigBytes bytes = EncodeAdapterConfigBlock(Dispatcher().SharedConfigBlock);
  return AsStatus(run.Send(bytes.data(), kAdapterConfigBlockSize));
}

// The ConfigImage at data, converted into SharedConfigBlock; an image that does not convert
// sends nothing.
int32_t WriteConfiguration(RequestRun& run) {
  ConfigImage* image = ImageOf(run);
  // The conversion fills a local so that a rejected image does not disturb the shared block.
  AdapterConfigBlock converted;
  if (image == nullptr || ConfigImageToAdapterBlock(*image, converted, Dispatcher().ChannelCount) != ConfigStatus::kOk)
    return AsStatus(CMD_FAILED);
  // Stored before the send because SendConfigBlock takes no block of its own. It is not put back
  // if the command then fails.
  Dispatcher().SharedConfigBlock = converted;
  return SendConfigBlock(run);
}

// Puts a default block in the shared state and sends it by the same path as an ordinary write. The
// requester's data is not read, so this request needs no ConfigImage.
int32_t ClearConfiguration(RequestRun& run) {
  Dispatcher().SharedConfigBlock = AdapterConfigBlock{};
  return SendConfigBlock(run);
}

// The identify answer's first byte (the INQUIRY peripheral byte), sign-extended into the data
// word; 0 on failure. An answer without its first byte is a failure, not a peripheral byte 0
// (a disk).
int32_t StorePeripheralByte(RequestRun& run) {
  uint8_t answer[IDENTIFY_ANSWER_SIZE] = {};
  uint32_t answered = 0;
  CommandResult result = run.Send(nullptr, 0, answer, sizeof answer, &answered);
  if (result == CMD_OK && answered == 0) result = CMD_FAILED;
  // The int8_t cast does the sign extension: 0x05 is stored as 5, 0xFF as -1. The 0 stored on
  // failure looks like a genuine peripheral byte 0, so only the status tells the two apart.
  WriteDataWord(run.slot.block, result == CMD_OK ? static_cast<int8_t>(answer[0]) : 0);
  return AsStatus(result);
}

// Size in sectors from READ CAPACITY's last block address: 32 sectors off the end, rounded down
// to 2048, and a further 2048 when the adapter keeps room for itself. Never below 0.
uint32_t UsableSectors(uint32_t lastBlock, bool reserved) {
  // The arithmetic is unsigned: without this test a last block below 32 would wrap to a huge size.
  if (lastBlock < 32) return 0;
  // Clearing the low 11 bits rounds down to a multiple of 2048. A last block of 10000 gives 9968,
  // then 8192, and 6144 if room is reserved.
  uint32_t size = (lastBlock - 32) & ~0x7FFu;
  // The size is a multiple of 2048 by now, so the test matters only for 0, which would wrap if
  // 2048 were taken off.
  if (reserved) size = size >= 2048 ? size - 2048 : 0;
  return size;
}

// The adapter's capacity flag first; then READ CAPACITY, whose usable size goes into the data
// word.
int32_t StoreDeviceSize(RequestRun& run) {
  uint8_t flag = 0;
  // The same byte is given as 0 and receives the answer. A failure ends the request before the
  // capacity is asked for and leaves the data word untouched.
  CommandResult result = run.SendOther(OP_GET_CAPACITY_FLAG, 1, 0, 0, &flag, 1, &flag, 1);
  if (result != CMD_OK) return AsStatus(result);
  uint8_t capacity[8] = {};
  uint32_t answered = 0;
  result = run.Send(nullptr, 0, capacity, sizeof capacity, &answered);
  if (result != CMD_OK) return AsStatus(result);
  // Only the first four of the eight bytes are used, so four are enough; with fewer, part of the
  // last block address would be the zeros the buffer started with.
  if (answered < 4) return AsStatus(CMD_FAILED);
  WriteDataWord(run.slot.block, static_cast<int32_t>(UsableSectors(be::Get32(capacity), flag != 0)));
  return AsStatus(CMD_OK);
}

// The last 8000 bytes of RAID.LOG into the caller's buffer of kLogTailBufferSize bytes.
int32_t ReadLog(RequestRun& run) {
  char* text = RequestBlockView(run.slot.block).Data<char>();
  // The log is read without any adapter command, which is why this row names no opcode. A missing
  // buffer gives status 1.
  return text != nullptr ? ReadLogTail(text, kLogTailBufferSize) : 1;
}

// A 4-byte percentage into data; the status rule reads it.
int32_t StoreProgressWord(RequestRun& run) {
  uint8_t answer[4] = {};
  uint32_t answered = 0;
  CommandResult result = run.Send(nullptr, 0, answer, sizeof answer, &answered);
  // Copies just the bytes that arrived, so after a short answer the rest of the caller's data
  // keeps its old contents. This happens whatever the result was.
  if (run.Data() != nullptr && answered != 0) std::memcpy(run.Data(), answer, answered);
  // Taken from the zero-filled local, not from data, so the percentage is known even when the
  // request has no buffer. The bytes 64 00 00 00 read as 100, which both progress rules turn into
  // REQUEST_COMPLETE if the command succeeded.
  run.percent = static_cast<int32_t>(le::Get32(answer));
  return AsStatus(result);
}

// A 1-byte answer into the data word, zero-extended, on success only.
int32_t StoreAnswerByte(RequestRun& run) {
  uint8_t value = 0;
  CommandResult result = run.Send(nullptr, 0, &value, 1);
  // On failure the word keeps what the requester left in it, unlike StorePeripheralByte, which
  // writes 0.
  if (result == CMD_OK) WriteDataWord(run.slot.block, value);
  return AsStatus(result);
}

// A 1-byte percentage into the first byte of data.
int32_t StoreProgressByte(RequestRun& run) {
  uint8_t percent = 0;
  uint32_t answered = 0;
  CommandResult result = run.Send(nullptr, 0, &percent, 1, &answered);
  // run.percent is not set here, so a row using this exchange cannot have a progress status rule:
  // the requester finds the percentage in data and gets the command's result as its status.
  if (run.Data() != nullptr && answered == 1) run.Data()[0] = percent;
  return AsStatus(result);
}

// Gives the first byte of data; no data sends nothing.
int32_t GiveFirstDataByte(RequestRun& run) {
  uint8_t* data = run.Data();
  return data != nullptr ? AsStatus(run.Send(data, 1)) : AsStatus(CMD_FAILED);
}

// The data word cleared, the adapter count into the first byte of data, then on success the
// adapter inquiry into SharedAdapterInfo.
int32_t StoreAdapterCount(RequestRun& run) {
  WriteDataWord(run.slot.block, 0);
  uint8_t count = 0;
  CommandResult result = run.Send(nullptr, 0, &count, 1);
  // Stored before the result is looked at, so a requester with data finds a count there on failure
  // too; it is 0 if no answer arrived.
  if (run.Data() != nullptr) run.Data()[0] = count;
  if (result != CMD_OK) return AsStatus(result);
  uint8_t answer[ADAPTER_INFO_SIZE] = {};
  uint32_t answered = 0;
  // This second command is sent only once the count is known. If it fails, the request reports
  // failure although the count already stored in data remains.
  result = run.SendOther(OP_ADAPTER_INQUIRY, 0, 0, 0, nullptr, 0, answer, sizeof answer, &answered);
  // The decoder gets the answered length as well as the bytes, and an answer it rejects turns a
  // successful command into a failure.
  if (result == CMD_OK && !DecodeAdapterInfo(answer, answered, &Dispatcher().SharedAdapterInfo)) result = CMD_FAILED;
  return AsStatus(result);
}

// The helper takes the slot's block and the sender directly, so the row needs neither an opcode
// nor a target.
int32_t RunDriverStatistics(RequestRun& run) { return AsStatus(ReadDriverStatistics(run.slot.block, run.sender)); }

// Uses p1 and p2 as split by FillParameters, so the row must keep kDevice as its target even
// though it names no opcode.
int32_t RunDeviceInfo(RequestRun& run) { return ReadDeviceInfo(run.p1, run.p2, run.slot.block, run.sender); }

// The record's "ERR" texts tell a failure.
// The record's "ERR" texts tell the windows nothing: the status says whether the adapter answered.
int32_t RunAdapterInquiry(RequestRun& run) { return AsStatus(ReadAdapterInquiry(run.slot.block, run.sender)); }

// The 8 bytes into SharedChannelAnswer and, as an 8-character text with its NUL, into data. A
// short answer is a failure.
int32_t StoreChannelInfo(RequestRun& run) {
  uint8_t answer[8] = {};
  uint32_t answered = 0;
  CommandResult result = run.Send(nullptr, 0, answer, sizeof answer, &answered);
  // Checked before either copy, so on failure both the shared answer and data keep their former
  // contents. The row's kZeroOrOne rule turns CMD_FAILED into status 1.
  if (result != CMD_OK || answered != sizeof answer) return AsStatus(CMD_FAILED);
  std::memcpy(Dispatcher().SharedChannelAnswer.data(), answer, sizeof answer);
  if (uint8_t* data = run.Data(); data != nullptr) {
    std::memcpy(data, answer, sizeof answer);
    // The terminator is the ninth byte, so the caller's data must have room for 9 bytes, not 8.
    data[8] = 0;
  }
  return AsStatus(CMD_OK);
}

// AlarmControlValue goes out as one byte and takes the answer; the query also stores it in the
// data word.
int32_t SendAlarmControl(RequestRun& run, uint32_t value, bool storeAnswer) {
  // Set before the command goes out; the requested value stays here if the command fails or
  // returns no byte.
  Dispatcher().AlarmControlValue = value;
  uint8_t byte = static_cast<uint8_t>(Dispatcher().AlarmControlValue);
  uint32_t answered = 0;
  // One byte serves as both input and answer, so it holds the adapter's reply only when a byte
  // actually came back, which the next test requires.
  CommandResult result = run.Send(&byte, 1, &byte, 1, &answered);
  if (result == CMD_OK && answered == 1) {
    Dispatcher().AlarmControlValue = byte;
    if (storeAnswer) WriteDataWord(run.slot.block, static_cast<int32_t>(Dispatcher().AlarmControlValue));
  }
  return AsStatus(result);
}

// Sends 3 as the control value. A successful one-byte answer then replaces the 3 in
// AlarmControlValue and goes to the requester's data word.
int32_t QueryAlarm(RequestRun& run) { return SendAlarmControl(run, 3, true); }

// The value is a template argument because an exchange receives nothing but the run. Each
// instance, such as SetAlarm<0>, is a separate function that a table row can name.
template <uint32_t kValue>
int32_t SetAlarm(RequestRun& run) {
  return SendAlarmControl(run, kValue, false);
}

// The adapter inquiry into SharedAdapterInfo; data bytes 0 and 1 both get its channel count,
// 1 to 3, or 2 when the inquiry fails.
int32_t StoreChannelCount(RequestRun& run) {
  uint8_t answer[ADAPTER_INFO_SIZE] = {};
  uint32_t answered = 0;
  CommandResult result = run.Send(nullptr, 0, answer, sizeof answer, &answered);
  // Stays 2 unless the inquiry both succeeds and decodes. A decoded count is clamped, so a
  // reported 0 becomes 1 and a reported 5 becomes 3.
  uint8_t count = 2;
  if (result == CMD_OK && DecodeAdapterInfo(answer, answered, &Dispatcher().SharedAdapterInfo))
    count = static_cast<uint8_t>(std::clamp<int>(Dispatcher().SharedAdapterInfo.channelCount, 1, 3));
  // Written on failure too, so the requester finds a count from 1 to 3 in data whatever the status
  // says.
  if (uint8_t* data = run.Data(); data != nullptr) data[0] = data[1] = count;
  return AsStatus(result);
}

// At most kSize answered bytes into data.
template <uint32_t kSize>
int32_t AnswerIntoData(RequestRun& run) {
  // The answer goes straight into the caller's buffer, which must hold kSize bytes. Without data
  // the command is still sent, with an answer size of 0, so it takes effect and yields a status
  // all the same.
  uint8_t* data = run.Data();
  return AsStatus(run.Send(nullptr, 0, data, data != nullptr ? kSize : 0));
}

// ---- Row shorthands ----

constexpr ThirdParameter P3(int32_t value) { return {ThirdParameter::kValue, value}; }
// These constants name only a source. Their value member is left at its default because
// FillParameters reads it for kValue alone.
constexpr ThirdParameter kP3Extra1{ThirdParameter::kExtra1};
constexpr ThirdParameter kP3Session{ThirdParameter::kSession};
constexpr ThirdParameter kP3EnclosureType{ThirdParameter::kEnclosureType};

// The value is the status whatever the command returned, which suits rows that send nothing and
// leave the work to the callback. REQ_NONE uses -1, the other fixed rows 0.
constexpr StatusRule Fixed(int32_t value) { return {StatusRule::kFixed, value}; }
constexpr StatusRule kZeroOrOne{StatusRule::kZeroOrOne};
constexpr StatusRule kProgress{StatusRule::kProgress};
constexpr StatusRule kProgressOrFailed{StatusRule::kProgressOrFailed};
constexpr StatusRule kCompleteOnSuccess{StatusRule::kCompleteOnSuccess};

using enum SlotRule;
using enum Timing;
using enum Target;
using enum SuppressRule;
using enum Followup;

}  // namespace

// One row per code in code order. A row names only what differs from the plain request: slot
// freed before the command, run at once, the command with no data and its result as the status.
constexpr RequestRow RequestQueue::kRequestTable[REQ_LAST + 1] = {
    {.code = REQ_NONE, .name = "REQ_NONE", .status = Fixed(-1)},
    {.code = REQ_READ_CONFIG, .name = "REQ_READ_CONFIG", .opcode = OP_READ_CONFIG, .exchange = ReadConfiguration,
     .after = kRereadPredictiveFailures},
    {.code = REQ_WRITE_CONFIG, .name = "REQ_WRITE_CONFIG", .slot = kFreeAfterCommand, .opcode = OP_WRITE_CONFIG,
     .exchange = WriteConfiguration},
    {.code = REQ_GET_DEVICE_KIND, .name = "REQ_GET_DEVICE_KIND", .opcode = PCMD_IDENTIFY_DEVICE, .target = kDevice,
     .p3 = kP3Session, .exchange = StorePeripheralByte},
    {.code = REQ_RESERVED_4, .name = "REQ_RESERVED_4", .slot = kFreeAfterCallback, .status = Fixed(0)},
    {.code = REQ_GET_DEVICE_SIZE, .name = "REQ_GET_DEVICE_SIZE", .opcode = PCMD_READ_CAPACITY, .target = kDevice,
     .exchange = StoreDeviceSize},
    {.code = REQ_WAIT_PASSES, .name = "REQ_WAIT_PASSES", .slot = kFreeAfterPasses, .status = Fixed(0)},
    {.code = REQ_RESERVED_7, .name = "REQ_RESERVED_7", .slot = kStaysQueued},
    {.code = REQ_RESERVED_8, .name = "REQ_RESERVED_8", .slot = kStaysQueued},
    {.code = REQ_RESERVED_9, .name = "REQ_RESERVED_9", .slot = kStaysQueued},
    {.code = REQ_READ_LOG, .name = "REQ_READ_LOG", .exchange = ReadLog},
    {.code = REQ_CLEAR_LOG, .name = "REQ_CLEAR_LOG", .status = Fixed(0)},  // the callback empties RAID.LOG
    {.code = REQ_RESERVED_12, .name = "REQ_RESERVED_12", .status = Fixed(0)},
    {.code = REQ_RESERVED_13, .name = "REQ_RESERVED_13", .status = Fixed(0)},
    {.code = REQ_FLUSH_CACHE, .name = "REQ_FLUSH_CACHE", .slot = kFreeAfterCallback, .opcode = OP_FLUSH_CACHE},
    {.code = REQ_RESERVED_15, .name = "REQ_RESERVED_15", .slot = kStaysQueued},
    {.code = REQ_INITIALIZE, .name = "REQ_INITIALIZE", .opcode = OP_INITIALIZE, .target = kLogicalDrive},
    {.code = REQ_INITIALIZE_PROGRESS, .name = "REQ_INITIALIZE_PROGRESS", .timing = kDeferred,
     .opcode = OP_INITIALIZE_PROGRESS, .target = kLogicalDrive, .status = kProgress, .exchange = StoreProgressWord},
    {.code = REQ_CHECK_CONSISTENCY, .name = "REQ_CHECK_CONSISTENCY", .opcode = OP_CHECK_CONSISTENCY,
     .target = kLogicalDrive},
    {.code = REQ_CHECK_CONSISTENCY_PROGRESS, .name = "REQ_CHECK_CONSISTENCY_PROGRESS", .timing = kDeferred,
     .opcode = OP_CHECK_CONSISTENCY_PROGRESS, .target = kLogicalDrive, .status = kProgress,
     .exchange = StoreProgressWord},
    {.code = REQ_START_DEVICE, .name = "REQ_START_DEVICE", .opcode = OP_START_DEVICE, .target = kDevice,
     .p3 = P3(1)},
    {.code = REQ_START_REBUILD, .name = "REQ_START_REBUILD", .timing = kDeferred, .opcode = OP_START_REBUILD,
     .target = kDevice, .suppress = kSetBefore},
    {.code = REQ_REBUILD_PROGRESS, .name = "REQ_REBUILD_PROGRESS", .timing = kDeferredScanBound,
     .opcode = OP_REBUILD_PROGRESS, .target = kDevice, .status = kProgressOrFailed, .exchange = StoreProgressWord},
    {.code = REQ_ABORT_REBUILD, .name = "REQ_ABORT_REBUILD", .timing = kDeferredScanBound,
     .opcode = OP_ABORT_REBUILD, .target = kDevice, .suppress = kClearBefore},
    {.code = REQ_FORMAT_DEVICE, .name = "REQ_FORMAT_DEVICE", .slot = kFreeOnCompletion, .timing = kAtOnceScanBound,
     .opcode = PCMD_FORMAT_DEVICE, .target = kDevice, .status = kZeroOrOne},
    {.code = REQ_RESERVED_25, .name = "REQ_RESERVED_25", .slot = kStaysQueued, .timing = kAtOnceScanBound},
    {.code = REQ_START_DIAGNOSTICS, .name = "REQ_START_DIAGNOSTICS", .opcode = PCMD_START_DIAGNOSTICS,
     .target = kDevice, .p3 = P3(2), .status = kZeroOrOne},
    {.code = REQ_DIAG_PROGRESS, .name = "REQ_DIAG_PROGRESS", .timing = kDeferredScanBound,
     .opcode = PCMD_DIAG_PROGRESS, .target = kDevice, .status = kZeroOrOne, .exchange = StoreAnswerByte},
    {.code = REQ_ABORT_DIAGNOSTICS, .name = "REQ_ABORT_DIAGNOSTICS", .slot = kFreeAfterCallback,
     .timing = kDeferredScanBound, .opcode = PCMD_ABORT_DIAGNOSTICS, .target = kDevice},
    {.code = REQ_MAKE_ONLINE, .name = "REQ_MAKE_ONLINE", .opcode = OP_SET_DEVICE_STATE, .target = kDevice,
     .p3 = P3(3), .suppress = kSetBefore},
    {.code = REQ_FAIL_DRIVE, .name = "REQ_FAIL_DRIVE", .opcode = OP_SET_DEVICE_STATE, .target = kDevice, .p3 = P3(4),
     .suppress = kSetBefore},
    {.code = REQ_MAKE_HOTSPARE, .name = "REQ_MAKE_HOTSPARE", .opcode = PCMD_MAKE_HOTSPARE, .target = kDevice,
     .p3 = kP3Extra1},
    {.code = REQ_SPIN_UP, .name = "REQ_SPIN_UP", .opcode = OP_START_DEVICE, .target = kDevice, .p3 = P3(2)},
    {.code = REQ_SPIN_DOWN, .name = "REQ_SPIN_DOWN", .opcode = OP_STOP_DEVICE, .target = kDevice},
    {.code = REQ_LOGIN, .name = "REQ_LOGIN", .special = &RequestQueue::RunLogin},
    {.code = REQ_LOGOUT, .name = "REQ_LOGOUT", .special = &RequestQueue::RunLogout, .after = kEndPass},
    {.code = REQ_DRIVER_STATISTICS, .name = "REQ_DRIVER_STATISTICS", .exchange = RunDriverStatistics},
    {.code = REQ_DEVICE_INFO, .name = "REQ_DEVICE_INFO", .target = kDevice, .exchange = RunDeviceInfo},
    {.code = REQ_RESERVED_38, .name = "REQ_RESERVED_38", .status = Fixed(0)},
    {.code = REQ_RESERVED_39, .name = "REQ_RESERVED_39", .slot = kStaysQueued},
    {.code = REQ_REWIND, .name = "REQ_REWIND", .slot = kFreeOnCompletion, .opcode = PCMD_REWIND_DEVICE,
     .target = kDevice, .status = kZeroOrOne},
    {.code = REQ_ERASE, .name = "REQ_ERASE", .slot = kFreeOnCompletion, .opcode = PCMD_ERASE_DEVICE,
     .target = kDevice, .status = kZeroOrOne},
    {.code = REQ_EJECT, .name = "REQ_EJECT", .slot = kFreeOnCompletion, .opcode = PCMD_EJECT_DEVICE,
     .target = kDevice, .status = kZeroOrOne},
    {.code = REQ_RESERVED_43, .name = "REQ_RESERVED_43", .slot = kStaysQueued},
    {.code = REQ_CLEAR_CONFIG, .name = "REQ_CLEAR_CONFIG", .opcode = OP_WRITE_CONFIG, .exchange = ClearConfiguration},
    {.code = REQ_GET_DEVICE_TABLE, .name = "REQ_GET_DEVICE_TABLE", .status = Fixed(0)},  // the callback copies it
    {.code = REQ_CHANGE_POLICY, .name = "REQ_CHANGE_POLICY", .opcode = OP_WRITE_CONFIG, .exchange = WriteConfiguration},
    {.code = REQ_GET_REBUILD_RATE, .name = "REQ_GET_REBUILD_RATE", .opcode = OP_GET_REBUILD_RATE,
     .exchange = StoreAnswerByte},
    {.code = REQ_SET_REBUILD_RATE, .name = "REQ_SET_REBUILD_RATE", .opcode = OP_SET_REBUILD_RATE,
     .exchange = GiveFirstDataByte},
    {.code = REQ_LIST_ADAPTERS, .name = "REQ_LIST_ADAPTERS", .opcode = PCMD_ADAPTER_COUNT, .status = kZeroOrOne,
     .exchange = StoreAdapterCount},
    {.code = REQ_ADAPTER_INQUIRY, .name = "REQ_ADAPTER_INQUIRY", .exchange = RunAdapterInquiry},
    {.code = REQ_DEACTIVATE_CHANNEL, .name = "REQ_DEACTIVATE_CHANNEL", .opcode = OP_DEACTIVATE_CHANNEL,
     .target = kChannel},
    {.code = REQ_ACTIVATE_CHANNEL, .name = "REQ_ACTIVATE_CHANNEL", .opcode = OP_ACTIVATE_CHANNEL, .target = kChannel},
    {.code = REQ_SET_TERMINATION, .name = "REQ_SET_TERMINATION", .opcode = OP_ACTIVATE_CHANNEL,
     .target = kChannelAndDataWord},
    {.code = REQ_GET_CHANNEL_INFO, .name = "REQ_GET_CHANNEL_INFO", .opcode = OP_GET_CHANNEL_INFO, .target = kChannel,
     .status = kZeroOrOne, .exchange = StoreChannelInfo},
    // The initialize flow reads any status but 0 as "aborted" and 0 as "the abort failed".
    {.code = REQ_ABORT_INITIALIZE, .name = "REQ_ABORT_INITIALIZE", .timing = kDeferred,
     .opcode = OP_ABORT_INITIALIZE, .target = kLogicalDrive, .status = kCompleteOnSuccess},
    {.code = REQ_ABORT_CHECK_CONSISTENCY, .name = "REQ_ABORT_CHECK_CONSISTENCY", .timing = kDeferred,
     .opcode = OP_ABORT_CHECK_CONSISTENCY, .target = kLogicalDrive},
    {.code = REQ_ALARM_QUERY, .name = "REQ_ALARM_QUERY", .opcode = OP_ALARM_CONTROL, .exchange = QueryAlarm},
    {.code = REQ_ALARM_DISABLE, .name = "REQ_ALARM_DISABLE", .opcode = OP_ALARM_CONTROL, .exchange = SetAlarm<0>},
    {.code = REQ_ALARM_ENABLE, .name = "REQ_ALARM_ENABLE", .opcode = OP_ALARM_CONTROL, .exchange = SetAlarm<1>},
    {.code = REQ_ALARM_ACTION_2, .name = "REQ_ALARM_ACTION_2", .opcode = OP_ALARM_CONTROL, .exchange = SetAlarm<2>},
    {.code = REQ_RECONSTRUCT, .name = "REQ_RECONSTRUCT", .special = &RequestQueue::RunReconstruct},
    {.code = REQ_RECONSTRUCTION_PROGRESS, .name = "REQ_RECONSTRUCTION_PROGRESS", .timing = kDeferred,
     .opcode = OP_RECONSTRUCTION_PROGRESS, .target = kLogicalDrive, .exchange = StoreProgressByte,
     .suppress = kSetAfter},
    {.code = REQ_RESERVED_63, .name = "REQ_RESERVED_63", .timing = kDeferred, .status = Fixed(0)},
    {.code = REQ_GET_CHANNEL_COUNT, .name = "REQ_GET_CHANNEL_COUNT", .opcode = OP_ADAPTER_INQUIRY,
     .exchange = StoreChannelCount, .after = kRestartCheckConditions},
    {.code = REQ_ENCLOSURE_ALARM_TEST, .name = "REQ_ENCLOSURE_ALARM_TEST", .opcode = PCMD_ENCLOSURE_ALARM_TEST,
     .target = kDevice, .p3 = kP3EnclosureType},
    {.code = REQ_ENCLOSURE_ALARM_SILENCE, .name = "REQ_ENCLOSURE_ALARM_SILENCE",
     .opcode = PCMD_ENCLOSURE_ALARM_SILENCE, .target = kDevice, .p3 = kP3EnclosureType},
    {.code = REQ_DEVICE_SELF_TEST, .name = "REQ_DEVICE_SELF_TEST", .opcode = PCMD_DEVICE_SELF_TEST,
     .target = kDevice, .p3 = kP3EnclosureType, .exchange = AnswerIntoData<4>},
    {.code = REQ_ENCLOSURE_STATUS, .name = "REQ_ENCLOSURE_STATUS", .opcode = PCMD_ENCLOSURE_STATUS,
     .target = kDevice, .p3 = kP3EnclosureType, .exchange = AnswerIntoData<ENCLOSURE_SUMMARY_SIZE>},
    {.code = REQ_RESERVED_69, .name = "REQ_RESERVED_69", .slot = kStaysQueued},
    {.code = REQ_READ_ENCLOSURE, .name = "REQ_READ_ENCLOSURE", .special = &RequestQueue::RunReadEnclosure},
    {.code = REQ_RESERVED_71, .name = "REQ_RESERVED_71", .status = Fixed(0)},
};

namespace {

// The lookup trusts a row's position, so a row out of place would make one code run another's
// command. Swapping rows 5 and 6, for example, returns false at code 5. It is constexpr so that
// the assertion below can evaluate it during compilation.
constexpr bool RowsInCodeOrder(const RequestRow (&rows)[REQ_LAST + 1]) {
  for (int32_t code = 0; code <= REQ_LAST; ++code)
    if (rows[code].code != code) return false;
  return true;
}

}  // namespace

// Null for a code outside the table, so callers test the result before using it. Otherwise the
// pointer refers to a static constant row: it stays valid for the whole run and is not to be
// freed.
const RequestRow* FindRequestRow(int32_t code) {
  // Placed inside this function because the table is private to RequestQueue and this function is
  // its friend.
  static_assert(RowsInCodeOrder(RequestQueue::kRequestTable), "one row per code, in code order");
  // The code is signed, so both ends are tested; a negative one would index in front of the table.
  if (code < 0 || code > REQ_LAST) return nullptr;
  return &RequestQueue::kRequestTable[code];
}

// True for both deferred timings, whether or not the request also waits for the scan. An unknown
// code counts as not deferred.
bool IsDeferredRequest(int32_t code) {
  const RequestRow* row = FindRequestRow(code);
  return row != nullptr && (row->timing == Timing::kDeferred || row->timing == Timing::kDeferredScanBound);
}

// Independent of deferral: REQ_FORMAT_DEVICE is scan bound but not deferred, REQ_START_REBUILD is
// deferred but not scan bound, and REQ_REBUILD_PROGRESS is both. An unknown code does not wait.
bool WaitsForScan(int32_t code) {
  const RequestRow* row = FindRequestRow(code);
  return row != nullptr && (row->timing == Timing::kAtOnceScanBound || row->timing == Timing::kDeferredScanBound);
}

// Follows from the row's slot rule instead of a separate list of codes, so a new row with
// kFreeOnCompletion counts as a worker request without a change here. At present the rows for
// format, rewind, erase and eject have that rule.
bool IsWorkerRequest(int32_t code) {
  const RequestRow* row = FindRequestRow(code);
  return row != nullptr && row->slot == SlotRule::kFreeOnCompletion;
}
