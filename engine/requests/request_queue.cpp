#include "engine/requests/request_queue.h"

#include <algorithm>
#include <cstring>

#include "engine/events/adapter_alerts.h"
#include "engine/requests/adapter_queries.h"
#include "engine/events/check_conditions.h"
#include "engine/pass_through/enclosure_summary.h"
#include "engine/requests/engine_user_interface.h"
#include "engine/logs/event_log_source.h"
#include "engine/logs/log_file.h"
#include "protocol/opcodes.h"
#include "engine/requests/pending_events.h"
#include "engine/requests/request_command.h"
#include "platform/base/byte_order.h"
#include "platform/win32/kernel.h"
#include "platform/win32/message_box.h"

namespace {

constexpr uint32_t PREDICTIVE_FAILURE_SIZE = 12;
constexpr uint32_t ENCLOSURE_PAGE_SIZE = 100;
constexpr uint32_t ENCLOSURE_STATUS_OFFSET = 100;
constexpr int32_t TEMPERATURE_RAISE = 10;

uint8_t* DataOf(const RequestSlot& slot) {
  return slot.block != nullptr ? static_cast<uint8_t*>(slot.block->data) : nullptr;
}

int32_t ProgressStatus(CommandResult result, int32_t percent) {
  if (result == CMD_OK && percent >= 100) return REQUEST_COMPLETE;
  return static_cast<int32_t>(result);
}

// Size in sectors from READ CAPACITY's last block address: 32 sectors off the end, rounded down
// to 2048, and a further 2048 when the adapter keeps room for itself. Never below 0.
uint32_t UsableSectors(uint32_t lastBlock, bool reserved) {
  if (lastBlock < 32) return 0;
  uint32_t size = (lastBlock - 32) & ~0x7FFu;
  if (reserved) size = size >= 2048 ? size - 2048 : 0;
  return size;
}

void ReadPredictiveFailures(const AdapterCommandSender& send) {
  PredictiveFailureTable.fill(0);
  uint8_t answer[PREDICTIVE_FAILURE_SIZE] = {};
  uint32_t answered = 0;
  SendRequestCommand(send, RequestWord(PCMD_READ_PREDICTIVE_FAILURE), 0, 0, 0, nullptr, 0, answer, sizeof answer,
                     &answered);
  if (answered < PREDICTIVE_FAILURE_SIZE) return;
  for (int c = 0; c < 3; ++c) PredictiveFailureTable[c] = le::Get32(answer + 4 * c);
}

}  // namespace

RequestQueue::RequestQueue(AdapterCommandSender send) : send_(std::move(send)) {}

bool RequestQueue::Holds(int index, uint32_t generation) const {
  if (index < 0 || index >= REQUEST_SLOTS) return false;
  return slots_[index].code != 0 && generations_[index] == generation;
}

int RequestQueue::Enqueue(int32_t code, int32_t arg, RequestCallback callback, RequestBlock* block, int32_t extra1,
                          int32_t extra2) {
  int index = -1;
  for (int i = 0; i < REQUEST_SLOTS; ++i) {
    if (slots_[i].code == 0) {
      index = i;
      break;
    }
  }
  if (index < 0) return -1;
  slots_[index] = RequestSlot{code, arg, callback, block, extra1, extra2};
  ++generations_[index];
  WaitPassCounters[index] = 0;
  if (!IsDeferredRequest(code)) RunRequests();
  return index;
}

RequestSlot RequestQueue::Take(int index) {
  RequestSlot slot = slots_[index];
  slots_[index].code = 0;
  return slot;
}

void RequestQueue::Complete(const RequestSlot& slot, int32_t status) {
  if (slot.callback != nullptr) slot.callback(status, slot.arg, slot.block);
}

void RequestQueue::FreeAll() {
  for (int i = 0; i < REQUEST_SLOTS; ++i) {
    if (slots_[i].code != 0) ++generations_[i];
    slots_[i] = RequestSlot{};
  }
  WaitPassCounters.fill(0);
}

CommandResult RequestQueue::Send(uint8_t opcode, int32_t p1, int32_t p2, int32_t p3, const void* give,
                                 uint32_t giveLength, void* answer, uint32_t answerSize, uint32_t* answered) {
  return SendRequestCommand(send_, RequestWord(opcode), p1, p2, p3, give, giveLength, answer, answerSize, answered);
}

void RequestQueue::FatalExit() {
  ExitInProgress = true;
  if (EngineUserInterface* ui = EngineUi()) ui->CloseInstanceSemaphore();
  MessageBoxA(nullptr, "No Trevalon Adapter card found!", "Trevalon Keystage(TM) : SYSTEM ERROR",
              MB_SYSTEMMODAL | MB_ICONHAND);
  ExitProcess(ProcessExitCode);
}

void RequestQueue::RunRequests() {
  if (ExitInProgress) return;
  if (EventPollFailures >= 1) FatalExit();
  int start = 0;
  if (!LoggedIn) {
    start = -1;
    for (int i = 0; i < REQUEST_SLOTS; ++i) {
      if (slots_[i].code == REQ_LOGIN) {
        start = i;
        break;
      }
    }
    if (start < 0) return;
  }
  for (int i = start; i < REQUEST_SLOTS; ++i) {
    int32_t code = slots_[i].code;
    if ((code & 0x7F) == 0) continue;
    if (code < 0 || code > REQ_LAST) continue;
    if (!ScanFinished && WaitsForScan(code)) continue;
    if (RunSlot(i) == SlotOutcome::kEndPass) return;
    if (ExitInProgress) return;
  }
  TailPoll();
}

RequestQueue::SlotOutcome RequestQueue::RunSlot(int index) {
  RequestSlot& live = slots_[index];
  const int32_t code = live.code;
  const int32_t ch = live.arg / 16;
  const int32_t tg = live.arg % 16;
  const int32_t ld = live.arg;

  switch (code) {
    // Not run: the slot stays occupied.
    case REQ_RESERVED_7:
    case REQ_RESERVED_8:
    case REQ_RESERVED_9:
    case REQ_RESERVED_15:
    case REQ_RESERVED_25:
    case REQ_RESERVED_39:
    case REQ_RESERVED_43:
    case REQ_RESERVED_69:
      return SlotOutcome::kContinue;

    case REQ_LOGIN:
      RunLogin(index);
      return SlotOutcome::kContinue;
    case REQ_LOGOUT:
      RunLogout(index);
      return SlotOutcome::kEndPass;
    case REQ_RECONSTRUCT:
      RunReconstruct(index);
      return SlotOutcome::kContinue;
    case REQ_READ_ENCLOSURE:
      RunReadEnclosure(index);
      return SlotOutcome::kContinue;
    case REQ_FORMAT_DEVICE:
      RunWorkerRequest(index, PCMD_FORMAT_DEVICE);
      return SlotOutcome::kContinue;
    case REQ_REWIND:
      RunWorkerRequest(index, PCMD_REWIND_DEVICE);
      return SlotOutcome::kContinue;
    case REQ_ERASE:
      RunWorkerRequest(index, PCMD_ERASE_DEVICE);
      return SlotOutcome::kContinue;
    case REQ_EJECT:
      RunWorkerRequest(index, PCMD_EJECT_DEVICE);
      return SlotOutcome::kContinue;

    // Marked running from before the command, so no nested pass runs them twice. The
    // configuration write frees its slot once the command is sent, before its callback;
    // the others stay marked until after their callback.
    case REQ_WRITE_CONFIG:
    case REQ_FLUSH_CACHE:
    case REQ_ABORT_DIAGNOSTICS:
    case REQ_RESERVED_4: {
      live.code += REQ_RUNNING;
      RequestSlot slot = live;
      const uint32_t generation = generations_[index];
      int32_t status = 0;
      if (code == REQ_WRITE_CONFIG) {
        auto* image = slot.block != nullptr ? static_cast<ConfigImage*>(slot.block->data) : nullptr;
        AdapterConfigBlock converted;
        if (image == nullptr || ConfigImageToAdapterBlock(*image, converted, ChannelCount) != ConfigStatus::kOk) {
          status = CMD_FAILED;
        } else {
          SharedConfigBlock = converted;
          AdapterConfigBytes bytes = EncodeAdapterConfigBlock(SharedConfigBlock);
          status = static_cast<int32_t>(Send(OP_WRITE_CONFIG, 0, 0, 0, bytes.data(), kAdapterConfigBlockSize));
        }
        if (generations_[index] == generation) slots_[index].code = 0;
      } else if (code == REQ_FLUSH_CACHE) {
        status = static_cast<int32_t>(Send(OP_FLUSH_CACHE, 0, 0, 0));
      } else if (code == REQ_ABORT_DIAGNOSTICS) {
        status = static_cast<int32_t>(Send(PCMD_ABORT_DIAGNOSTICS, ch, tg, 0));
      }
      Complete(slot, status);
      if (generations_[index] == generation) slots_[index].code = 0;
      return SlotOutcome::kContinue;
    }

    case REQ_WAIT_PASSES: {
      WaitPassCounters[index] += 10;
      if (WaitPassCounters[index] < 100) return SlotOutcome::kContinue;
      WaitPassCounters[index] = 0;
      live.code += REQ_RUNNING;
      RequestSlot slot = live;
      const uint32_t generation = generations_[index];
      Complete(slot, 0);
      if (generations_[index] == generation) slots_[index].code = 0;
      return SlotOutcome::kContinue;
    }
    default:
      break;
  }

  // Every other code: the slot is free before its command is sent.
  RequestSlot slot = Take(index);
  uint8_t* data = DataOf(slot);
  int32_t status = 0;
  switch (code) {
    case REQ_READ_CONFIG: {
      AdapterConfigBytes bytes{};
      CommandResult result = Send(OP_READ_CONFIG, 0, 0, 0, nullptr, 0, bytes.data(), kAdapterConfigBlockSize);
      status = static_cast<int32_t>(result);
      if (result == CMD_OK) {
        AdapterConfigBlock read;
        auto* image = static_cast<ConfigImage*>(slot.block != nullptr ? slot.block->data : nullptr);
        if (DecodeAdapterConfigBlock(bytes, read) != ConfigStatus::kOk) {
          status = CMD_FAILED;
        } else {
          SharedConfigBlock = read;
          if (image == nullptr || AdapterBlockToConfigImage(*image, SharedConfigBlock, ChannelCount) != ConfigStatus::kOk)
            status = CMD_FAILED;
        }
      }
      Complete(slot, status);
      ReadPredictiveFailures(send_);
      return SlotOutcome::kContinue;
    }
    case REQ_GET_DEVICE_KIND: {
      uint8_t answer[IDENTIFY_ANSWER_SIZE] = {};
      CommandResult result = Send(PCMD_IDENTIFY_DEVICE, ch, tg, static_cast<int32_t>(CurrentSession), nullptr, 0,
                                  answer, sizeof answer);
      WriteDataWord(slot.block, result == CMD_OK ? static_cast<int8_t>(answer[0]) : 0);
      status = static_cast<int32_t>(result);
      break;
    }
    case REQ_GET_DEVICE_SIZE: {
      uint8_t flag = 0;
      CommandResult result = Send(OP_GET_CAPACITY_FLAG, 1, 0, 0, &flag, 1, &flag, 1);
      if (result != CMD_OK) {
        status = static_cast<int32_t>(result);
        break;
      }
      uint8_t capacity[8] = {};
      uint32_t answered = 0;
      result = Send(PCMD_READ_CAPACITY, ch, tg, 0, nullptr, 0, capacity, sizeof capacity, &answered);
      if (result == CMD_OK && answered >= 4)
        WriteDataWord(slot.block, static_cast<int32_t>(UsableSectors(be::Get32(capacity), flag != 0)));
      else if (result == CMD_OK)
        result = CMD_FAILED;
      status = static_cast<int32_t>(result);
      break;
    }
    case REQ_READ_LOG:
      status = data != nullptr ? ReadLogTail(static_cast<char*>(slot.block->data), kLogTailBufferSize) : 1;
      break;
    case REQ_CLEAR_LOG:
    case REQ_RESERVED_12:
    case REQ_RESERVED_13:
    case REQ_RESERVED_38:
    case REQ_GET_DEVICE_TABLE:
    case REQ_RESERVED_63:
    case REQ_RESERVED_71:
      status = 0;
      break;
    case REQ_INITIALIZE:
      status = static_cast<int32_t>(Send(OP_INITIALIZE, ld, 0, 0));
      break;
    case REQ_CHECK_CONSISTENCY:
      status = static_cast<int32_t>(Send(OP_CHECK_CONSISTENCY, ld, 0, 0));
      break;
    case REQ_INITIALIZE_PROGRESS:
    case REQ_CHECK_CONSISTENCY_PROGRESS:
    case REQ_REBUILD_PROGRESS: {
      uint8_t opcode = code == REQ_INITIALIZE_PROGRESS        ? OP_INITIALIZE_PROGRESS
                       : code == REQ_CHECK_CONSISTENCY_PROGRESS ? OP_CHECK_CONSISTENCY_PROGRESS
                                                                : OP_REBUILD_PROGRESS;
      uint8_t answer[4] = {};
      uint32_t answered = 0;
      CommandResult result = code == REQ_REBUILD_PROGRESS
                                 ? Send(opcode, ch, tg, 0, nullptr, 0, answer, sizeof answer, &answered)
                                 : Send(opcode, ld, 0, 0, nullptr, 0, answer, sizeof answer, &answered);
      if (data != nullptr && answered != 0) std::memcpy(data, answer, answered);
      int32_t percent = static_cast<int32_t>(le::Get32(answer));
      if (code == REQ_REBUILD_PROGRESS)
        status = result != CMD_OK ? 1 : (percent >= 100 ? REQUEST_COMPLETE : 0);
      else
        status = ProgressStatus(result, percent);
      break;
    }
    case REQ_START_DEVICE:
      status = static_cast<int32_t>(Send(OP_START_DEVICE, ch, tg, 1));
      break;
    case REQ_START_REBUILD:
      SuppressChangeNotice = true;
      status = static_cast<int32_t>(Send(OP_START_REBUILD, ch, tg, 0));
      break;
    case REQ_ABORT_REBUILD:
      SuppressChangeNotice = false;
      status = static_cast<int32_t>(Send(OP_ABORT_REBUILD, ch, tg, 0));
      break;
    case REQ_START_DIAGNOSTICS:
      status = Send(PCMD_START_DIAGNOSTICS, ch, tg, 2) == CMD_OK ? 0 : 1;
      break;
    case REQ_DIAG_PROGRESS: {
      uint8_t percent = 0;
      CommandResult result = Send(PCMD_DIAG_PROGRESS, ch, tg, 0, nullptr, 0, &percent, 1);
      if (result == CMD_OK) WriteDataWord(slot.block, percent);
      status = result == CMD_OK ? 0 : 1;
      break;
    }
    case REQ_MAKE_ONLINE:
      SuppressChangeNotice = true;
      status = static_cast<int32_t>(Send(OP_SET_DEVICE_STATE, ch, tg, 3));
      break;
    case REQ_FAIL_DRIVE:
      SuppressChangeNotice = true;
      status = static_cast<int32_t>(Send(OP_SET_DEVICE_STATE, ch, tg, 4));
      break;
    case REQ_MAKE_HOTSPARE:
      status = static_cast<int32_t>(Send(PCMD_MAKE_HOTSPARE, ch, tg, slot.extra1));
      break;
    case REQ_SPIN_UP:
      status = static_cast<int32_t>(Send(OP_START_DEVICE, ch, tg, 2));
      break;
    case REQ_SPIN_DOWN:
      status = static_cast<int32_t>(Send(OP_STOP_DEVICE, ch, tg, 0));
      break;
    case REQ_DRIVER_STATISTICS:
      status = static_cast<int32_t>(ReadDriverStatistics(slot.block, send_));
      break;
    case REQ_DEVICE_INFO:
      status = ReadDeviceInfo(ch, tg, slot.block, send_);
      break;
    case REQ_CLEAR_CONFIG: {
      SharedConfigBlock = AdapterConfigBlock{};
      AdapterConfigBytes bytes = EncodeAdapterConfigBlock(SharedConfigBlock);
      status = static_cast<int32_t>(Send(OP_WRITE_CONFIG, 0, 0, 0, bytes.data(), kAdapterConfigBlockSize));
      break;
    }
    case REQ_CHANGE_POLICY: {
      auto* image = static_cast<ConfigImage*>(slot.block != nullptr ? slot.block->data : nullptr);
      AdapterConfigBlock converted;
      if (image == nullptr || ConfigImageToAdapterBlock(*image, converted, ChannelCount) != ConfigStatus::kOk) {
        status = CMD_FAILED;
        break;
      }
      SharedConfigBlock = converted;
      AdapterConfigBytes bytes = EncodeAdapterConfigBlock(SharedConfigBlock);
      status = static_cast<int32_t>(Send(OP_WRITE_CONFIG, 0, 0, 0, bytes.data(), kAdapterConfigBlockSize));
      break;
    }
    case REQ_GET_REBUILD_RATE: {
      uint8_t rate = 0;
      CommandResult result = Send(OP_GET_REBUILD_RATE, 0, 0, 0, nullptr, 0, &rate, 1);
      if (result == CMD_OK) WriteDataWord(slot.block, rate);
      status = static_cast<int32_t>(result);
      break;
    }
    case REQ_SET_REBUILD_RATE:
      status = data != nullptr ? static_cast<int32_t>(Send(OP_SET_REBUILD_RATE, 0, 0, 0, data, 1)) : CMD_FAILED;
      break;
    case REQ_LIST_ADAPTERS: {
      WriteDataWord(slot.block, 0);
      uint8_t count = 0;
      CommandResult result = Send(PCMD_ADAPTER_COUNT, 0, 0, 0, nullptr, 0, &count, 1);
      if (data != nullptr) data[0] = count;
      if (result == CMD_OK) {
        uint8_t answer[ADAPTER_INFO_SIZE] = {};
        uint32_t answered = 0;
        result = Send(OP_ADAPTER_INQUIRY, 0, 0, 0, nullptr, 0, answer, sizeof answer, &answered);
        if (result == CMD_OK && !DecodeAdapterInfo(answer, answered, &SharedAdapterInfo)) result = CMD_FAILED;
      }
      status = result == CMD_OK ? 0 : 1;
      break;
    }
    case REQ_ADAPTER_INQUIRY:
      ReadAdapterInquiry(slot.block, send_);
      status = 0;  // the record's "ERR" texts tell a failure
      break;
    case REQ_DEACTIVATE_CHANNEL:
      status = static_cast<int32_t>(Send(OP_DEACTIVATE_CHANNEL, slot.arg, 0, 0));
      break;
    case REQ_ACTIVATE_CHANNEL:
      status = static_cast<int32_t>(Send(OP_ACTIVATE_CHANNEL, slot.arg, 0, 0));
      break;
    case REQ_SET_TERMINATION:
      status = static_cast<int32_t>(Send(OP_ACTIVATE_CHANNEL, slot.arg, ReadDataWord(slot.block), 0));
      break;
    case REQ_GET_CHANNEL_INFO: {
      uint8_t answer[8] = {};
      uint32_t answered = 0;
      CommandResult result = Send(OP_GET_CHANNEL_INFO, slot.arg, 0, 0, nullptr, 0, answer, sizeof answer, &answered);
      if (result == CMD_OK && answered == sizeof answer) {
        std::memcpy(SharedChannelAnswer.data(), answer, sizeof answer);
        if (data != nullptr) {
          std::memcpy(data, answer, sizeof answer);
          data[8] = 0;
        }
        status = 0;
      } else {
        status = 1;
      }
      break;
    }
    case REQ_ABORT_INITIALIZE:
      // The initialize flow reads any status but 0 as "aborted" and 0 as "the abort failed".
      status = Send(OP_ABORT_INITIALIZE, ld, 0, 0) == CMD_OK ? REQUEST_COMPLETE : 0;
      break;
    case REQ_ABORT_CHECK_CONSISTENCY:
      status = static_cast<int32_t>(Send(OP_ABORT_CHECK_CONSISTENCY, ld, 0, 0));
      break;
    case REQ_ALARM_QUERY:
    case REQ_ALARM_DISABLE:
    case REQ_ALARM_ENABLE:
    case REQ_ALARM_ACTION_2: {
      AlarmControlValue = code == REQ_ALARM_QUERY ? 3u : static_cast<uint32_t>(code - REQ_ALARM_DISABLE);
      uint8_t value = static_cast<uint8_t>(AlarmControlValue);
      uint32_t answered = 0;
      CommandResult result = Send(OP_ALARM_CONTROL, 0, 0, 0, &value, 1, &value, 1, &answered);
      if (result == CMD_OK && answered == 1) {
        AlarmControlValue = value;
        if (code == REQ_ALARM_QUERY) WriteDataWord(slot.block, static_cast<int32_t>(AlarmControlValue));
      }
      status = static_cast<int32_t>(result);
      break;
    }
    case REQ_RECONSTRUCTION_PROGRESS: {
      uint8_t percent = 0;
      uint32_t answered = 0;
      CommandResult result = Send(OP_RECONSTRUCTION_PROGRESS, ld, 0, 0, nullptr, 0, &percent, 1, &answered);
      if (data != nullptr && answered == 1) data[0] = percent;
      SuppressChangeNotice = true;
      status = static_cast<int32_t>(result);
      break;
    }
    case REQ_GET_CHANNEL_COUNT: {
      uint8_t answer[ADAPTER_INFO_SIZE] = {};
      uint32_t answered = 0;
      CommandResult result = Send(OP_ADAPTER_INQUIRY, 0, 0, 0, nullptr, 0, answer, sizeof answer, &answered);
      uint8_t count = 2;
      if (result == CMD_OK && DecodeAdapterInfo(answer, answered, &SharedAdapterInfo))
        count = static_cast<uint8_t>(std::clamp<int>(SharedAdapterInfo.channelCount, 1, 3));
      if (data != nullptr) data[0] = data[1] = count;
      Complete(slot, static_cast<int32_t>(result));
      ReportCheckConditions(kCheckConditionsRestart, CurrentAdapter, send_);
      return SlotOutcome::kContinue;
    }
    case REQ_ENCLOSURE_ALARM_TEST:
    case REQ_ENCLOSURE_ALARM_SILENCE:
    case REQ_DEVICE_SELF_TEST:
    case REQ_ENCLOSURE_STATUS: {
      int type = GetEnclosureType(ch, tg, send_);
      if (type < 0) {
        status = CMD_FAILED;
        break;
      }
      if (code == REQ_ENCLOSURE_ALARM_TEST)
        status = static_cast<int32_t>(Send(PCMD_ENCLOSURE_ALARM_TEST, ch, tg, type));
      else if (code == REQ_ENCLOSURE_ALARM_SILENCE)
        status = static_cast<int32_t>(Send(PCMD_ENCLOSURE_ALARM_SILENCE, ch, tg, type));
      else if (code == REQ_DEVICE_SELF_TEST)
        status = static_cast<int32_t>(Send(PCMD_DEVICE_SELF_TEST, ch, tg, type, nullptr, 0, data, data ? 4 : 0));
      else
        status = static_cast<int32_t>(
            Send(PCMD_ENCLOSURE_STATUS, ch, tg, type, nullptr, 0, data, data ? ENCLOSURE_SUMMARY_SIZE : 0));
      break;
    }
    default:
      status = 0;
      break;
  }
  Complete(slot, status);
  return SlotOutcome::kContinue;
}

void RequestQueue::RunWorkerRequest(int index, uint8_t opcode) {
  RequestSlot& live = slots_[index];
  const int32_t code = live.code;
  live.code += REQ_RUNNING;
  RequestSlot slot = live;
  const uint32_t generation = generations_[index];
  uint8_t tag = WorkerTag(index, generation);
  uint32_t length = 0;
  uint8_t unused[1] = {};
  CommandResult result = send_ ? send_(RequestWord(opcode, tag, CMDFLAG_THREAD), slot.arg / 16, slot.arg % 16, 0,
                                       &length, unused)
                               : CMD_FAILED;
  if (result == CMD_OK) return;  // the worker's completion event ends it
  if (slots_[index].code == code + REQ_RUNNING && generations_[index] == generation) slots_[index].code = 0;
  Complete(slot, 1);
}

void RequestQueue::RunLogin(int index) {
  RequestSlot slot = Take(index);
  auto open = [this](uint8_t mode) {
    CurrentSession = 0;
    uint8_t answer[4] = {};
    uint32_t answered = 0;
    CommandResult result = Send(PCMD_OPEN_SESSION, mode, 0, 0, nullptr, 0, answer, sizeof answer, &answered);
    if (answered == 4) CurrentSession = le::Get32(answer);
    return result;
  };
  CommandResult result = open(ViewOnlyMode);
  if (result == CMD_ALL_ACCESS_HELD && ViewOnlyMode == 0) {
    int answer = MessageBoxA(nullptr, "All access denied. Want to operate in view only mode?", "Access Denied",
                             MB_YESNO | MB_ICONQUESTION);
    if (answer == IDYES) {
      ViewOnlyMode = 1;
      result = open(ViewOnlyMode);
    }
  }
  LoggedIn = result == CMD_OK;
  Complete(slot, static_cast<int32_t>(result));
}

void RequestQueue::RunLogout(int index) {
  RequestSlot slot = Take(index);
  LoggedIn = false;
  CommandResult result = Send(PCMD_CLOSE_SESSION, static_cast<int32_t>(CurrentSession), 0, 0);
  if (result == CMD_OK) {
    CurrentAdapter = 0;
    FreeAll();
  }
  Complete(slot, static_cast<int32_t>(result));
}

void RequestQueue::RunReconstruct(int index) {
  RequestSlot slot = Take(index);
  const uint8_t* d = DataOf(slot);
  const ReconstructionRequest saved = SharedReconstructionRequest;
  if (slot.block != nullptr) slot.block->extra = &SharedReconstructionRequest;

  ReconstructionRequest request{};
  bool valid = true;
  bool suppress = false;
  auto stripe = [&valid](int32_t indexValue) -> uint8_t {
    std::optional<uint8_t> kb;
    if (indexValue >= 0 && indexValue <= 0xFF) kb = StripeKbFromListIndex(static_cast<uint8_t>(indexValue));
    if (!kb) valid = false;
    return kb.value_or(0);
  };
  auto level = [&valid](int32_t value) -> uint8_t {
    if (value < 0 || value > 0xFF) valid = false;
    return static_cast<uint8_t>(value);
  };
  const int32_t kind = slot.extra1;
  if (kind >= 0 && kind <= 3) {
    if (d == nullptr || slot.arg < 0 || slot.arg > 0xFF) valid = false;
  }
  if (valid) {
    switch (kind) {
      case 0:
        request.operation = RECONSTRUCT_IN_PLACE;
        request.stripeKb = stripe(d[0]);
        request.raidLevel = RECONSTRUCT_LEVEL_UNCHANGED;
        break;
      case 1:
        request.operation = RECONSTRUCT_IN_PLACE;
        request.stripeKb = stripe(slot.extra2);
        request.raidLevel = d[0];
        break;
      case 2:
        request.operation = RECONSTRUCT_REMOVE_DRIVE;
        request.driveCount = 1;
        request.drives[0] = d[1];
        request.stripeKb = stripe(d[0]);
        request.raidLevel = level(slot.extra2);
        suppress = true;
        break;
      case 3:
        request.operation = RECONSTRUCT_ADD_DRIVES;
        if (d[1] > RECONSTRUCTION_MAX_DRIVES) {
          valid = false;
          break;
        }
        request.driveCount = d[1];
        for (int i = 0; i < d[1]; ++i) request.drives[i] = d[2 + i];
        request.stripeKb = stripe(d[0]);
        request.raidLevel = level(slot.extra2);
        suppress = true;
        break;
      case 4:
        request.operation = RECONSTRUCT_QUERY;
        break;
      default:
        break;
    }
    if (kind >= 0 && kind <= 3) request.logicalDrive = static_cast<uint8_t>(slot.arg);
  }
  if (!valid) {
    // A stripe index past the table, a drive list longer than the block or a value that does
    // not fit its byte: nothing is sent and the shared request stays as it was.
    Complete(slot, CMD_FAILED);
    return;
  }
  SharedReconstructionRequest = request;
  if (suppress) SuppressChangeNotice = true;
  ReconstructionBytes bytes = EncodeReconstructionRequest(request);
  CommandResult result = Send(OP_RECONSTRUCT, slot.arg, 0, 0, bytes.data(), RECONSTRUCTION_REQUEST_SIZE,
                              bytes.data(), RECONSTRUCTION_REQUEST_SIZE);
  if (result == CMD_OK) {
    SharedReconstructionRequest = DecodeReconstructionRequest(bytes);
  } else {
    SharedReconstructionRequest = saved;
    SuppressChangeNotice = false;
  }
  Complete(slot, static_cast<int32_t>(result));
}

void RequestQueue::RunReadEnclosure(int index) {
  RequestSlot slot = Take(index);
  const int32_t ch = slot.arg / 16;
  const int32_t tg = slot.arg % 16;
  uint8_t* data = DataOf(slot);
  int type = GetEnclosureType(ch, tg, send_);
  int32_t status = CMD_FAILED;
  if (data == nullptr) {
    status = CMD_FAILED;
  } else if (type == 1) {
    uint8_t summary[ENCLOSURE_SUMMARY_SIZE] = {};
    CommandResult result = Send(PCMD_ENCLOSURE_STATUS, ch, tg, 1, nullptr, 0, summary, sizeof summary);
    if (result == CMD_OK) {
      const uint8_t config[5] = {2, 3, 0, 0, 0};
      std::memcpy(data, config, sizeof config);
      data[ENCLOSURE_STATUS_OFFSET + 0] = summary[15] & 1u;
      data[ENCLOSURE_STATUS_OFFSET + 1] = (summary[15] >> 1) & 1u;
      for (int i = 0; i < 3; ++i) data[ENCLOSURE_STATUS_OFFSET + 2 + i] = (summary[16] >> i) & 1u ? 0x10 : 0;
    }
    status = static_cast<int32_t>(result);
  } else if (type == 2 || type == 3) {
    CommandResult result = Send(PCMD_READ_ENCL_CONFIG, ch, tg, type, nullptr, 0, data, ENCLOSURE_PAGE_SIZE);
    if (result == CMD_OK) {
      result = Send(PCMD_READ_ENCL_STATUS, ch, tg, type, nullptr, 0, data + ENCLOSURE_STATUS_OFFSET,
                    ENCLOSURE_PAGE_SIZE);
      if (result == CMD_OK && type == 3) {
        // The temperature bytes follow the fan, power-supply and slot bytes, the door lock and
        // the alarm; the counts come from the configuration page and are bounded by the page.
        uint8_t* page = data + ENCLOSURE_STATUS_OFFSET;
        uint32_t first = 2u + data[0] + data[1] + data[2];
        for (uint32_t i = 0; i < data[4] && first + i < ENCLOSURE_PAGE_SIZE; ++i)
          page[first + i] = static_cast<uint8_t>(std::min<int>(page[first + i] + TEMPERATURE_RAISE, 0xFF));
      }
    }
    status = static_cast<int32_t>(result);
  }
  Complete(slot, status);
}

void RequestQueue::TailPoll() {
  if (PollGuard) return;
  PollGuard = 1;
  uint8_t event[ADAPTER_EVENT_SIZE] = {};
  uint32_t length = 0;
  CommandResult result =
      send_ ? send_(RequestWord(PCMD_POLL_EVENT), static_cast<int32_t>(CurrentSession), 0, 0, &length, event)
            : CMD_FAILED;
  if (result != CMD_OK) {
    if (result != CMD_NO_EVENT) ++EventPollFailures;
    PollGuard = 0;
    return;
  }
  EventPollFailures = 0;
  if (length < ADAPTER_EVENT_SIZE) {
    PollGuard = 0;
    return;
  }
  LastAdapterEvent = DecodeAdapterEvent(event);
  const AdapterEvent ev = LastAdapterEvent;
  switch (ev.type) {
    case AEV_OPERATION_DONE:
      CompleteWorkerRequest(ev.a, ev.b);
      return;
    case AEV_DEVICE_STATE_CHANGED:
      PostDeviceChange(EV_NOTIFY_CONFIG_CHANGED, ev.a, ev.b);
      return;
    case AEV_STATUS_BIT_SET:
      PostDeviceChange(EV_NOTIFY_ADAPTER_CHANGED, ev.a, ev.b);
      return;
    case AEV_PREDICTIVE_FAILURE: {
      ReadPredictiveFailures(send_);
      PendingEvent record;
      record.code = EV_NOTIFY_PREDICTIVE_FAILURE;
      // A notification that cannot be queued would leave the guard set and stop the polling.
      if (PostNotification(record) != 0) PollGuard = 0;
      return;
    }
    case AEV_CHECK_CONDITION:
      ReportCheckConditions(kCheckConditionsNew, CurrentAdapter, send_);
      break;
    case AEV_ENCLOSURE_ALERT:
      ReportEnclosureAlert(static_cast<uint8_t>(ev.d), static_cast<uint32_t>(ev.a), static_cast<uint32_t>(ev.b),
                           static_cast<uint16_t>(ev.c), ProgramEventLog());
      break;
    case AEV_BATTERY:
      ReportBatteryStatus(static_cast<uint8_t>(ev.a), kBatteryEvent, static_cast<uint8_t>(CurrentAdapter),
                          ProgramEventLog());
      break;
    default:
      break;
  }
  PollGuard = 0;
}

void RequestQueue::PostDeviceChange(int32_t code, int32_t channel, int32_t index) {
  if (SuppressChangeNotice) {
    SuppressChangeNotice = false;
    PollGuard = 0;
    return;
  }
  PendingEvent record;
  record.code = code;
  record.channel = channel;
  record.index = index;
  record.rereadFlag = 1;
  if (PostNotification(record) != 0) PollGuard = 0;
}

void RequestQueue::CompleteWorkerRequest(int32_t tag, int32_t result) {
  int index = tag & 0x3F;
  bool known = tag >= 0 && tag <= 0xFF;
  if (known) {
    int32_t code = slots_[index].code - REQ_RUNNING;
    known = IsWorkerRequest(code) && WorkerTag(index, generations_[index]) == static_cast<uint8_t>(tag);
  }
  if (!known) {
    PollGuard = 0;  // a completion for no waiting request is dropped
    return;
  }
  RequestSlot slot = Take(index);
  PollGuard = 0;
  Complete(slot, result != 0 ? 1 : 0);
}
