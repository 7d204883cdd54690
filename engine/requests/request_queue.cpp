/*
 * Runs queued requests slot by slot on the calling thread and ends a pass by polling the adapter
 * for one event. Enqueue fills a free slot and, unless the code is deferred, starts a pass itself;
 * RunRow then claims the slot, sends, calls back and frees. A request handed to a worker stays
 * claimed until TailPoll receives its completion event. Callbacks and message boxes can start
 * nested passes, so slots are marked before sending, and generation numbers tell a slot's present
 * request from an earlier one.
 */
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
#include "engine/sessions/session_parameters.h"
#include "engine/sessions/session_state.h"
#include "platform/base/byte_order.h"
#include "platform/win32/kernel.h"
#include "platform/win32/message_box.h"

namespace {

constexpr uint32_t PREDICTIVE_FAILURE_SIZE = 12;
constexpr uint32_t ENCLOSURE_STATUS_OFFSET = 100;
constexpr int32_t TEMPERATURE_RAISE = 10;

// Clears the table before asking, so a failed or short answer leaves zeros and not old values.
// Only a full 12-byte answer is taken, as little-endian words at offsets 0, 4 and 8.
void ReadPredictiveFailures(const AdapterCommandSender& send) {
  Dispatcher().PredictiveFailureTable.fill(0);
  uint8_t answer[PREDICTIVE_FAILURE_SIZE] = {};
  uint32_t answered = 0;
  SendRequestCommand(send, RequestWord(PCMD_READ_PREDICTIVE_FAILURE), 0, 0, 0, nullptr, 0, answer, sizeof answer,
                     &answered);
  if (answered < PREDICTIVE_FAILURE_SIZE) return;
  for (int c = 0; c < 3; ++c) Dispatcher().PredictiveFailureTable[c] = le::Get32(answer + 4 * c);
}

}  // namespace

RequestQueue::RequestQueue(AdapterCommandSender send) : send_(std::move(send)) {}

// The index alone does not identify a request, because freed slots are reused; the generation
// tells a later request in the same slot apart.
bool RequestQueue::Holds(int index, uint32_t generation) const {
  if (index < 0 || index >= REQUEST_SLOTS) return false;
  return slots_[index].code != 0 && generations_[index] == generation;
}

// Returns the slot index, or -1 when no slot is free; the callback is then not called and the
// block is untouched. A request that is not deferred may have finished and freed its slot before
// this returns.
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
  Dispatcher().WaitPassCounters[index] = 0;
  if (!IsDeferredRequest(code)) RunRequests();
  return index;
}

void RequestQueue::Complete(const RequestSlot& slot, int32_t status) {
  if (slot.callback != nullptr) slot.callback(status, slot.arg, slot.block);
}

// Empties the table without calling back, so a waiting caller has to notice by itself that its
// request is gone. A slot whose worker is still running keeps its tag in droppedWorkerTags_ and
// stays out of use until CompleteWorkerRequest sees that tag.
void RequestQueue::FreeAll() {
  for (int i = 0; i < REQUEST_SLOTS; ++i) {
    const int32_t code = slots_[i].code;
    // A bare REQ_RUNNING is a slot already held for a dropped worker, not a new one, so its
    // recorded tag is kept when FreeAll runs again.
    const bool workerRunning = code > REQ_RUNNING && IsWorkerRequest(code - REQ_RUNNING);
    if (workerRunning) droppedWorkerTags_[i] = WorkerTag(i, generations_[i]);
    // For a request still in progress, the new generation makes RunRow's later Release leave the
    // slot alone.
    if (code != 0) ++generations_[i];
    slots_[i] = RequestSlot{};
    // Out of use, without callback or block, until the dropped worker reports.
    if (workerRunning || droppedWorkerTags_[i] >= 0) slots_[i].code = REQ_RUNNING;
  }
  Dispatcher().WaitPassCounters.fill(0);
}

CommandResult RequestQueue::Send(uint8_t opcode, int32_t p1, int32_t p2, int32_t p3, const void* give,
                                 uint32_t giveLength, void* answer, uint32_t answerSize, uint32_t* answered) {
  return SendRequestCommand(send_, RequestWord(opcode), p1, p2, p3, give, giveLength, answer, answerSize, answered);
}

// The exit flag goes up before the message box, whose modal loop keeps dispatching messages: a
// pass started from there returns at once and opens no second box.
void RequestQueue::FatalExit() {
  Dispatcher().ExitInProgress = true;
  if (EngineUserInterface* ui = EngineUi()) ui->CloseInstanceSemaphore();
  MessageBoxA(nullptr, "No Trevalon Adapter card found!", "Trevalon Keystage(TM) : SYSTEM ERROR",
              MB_SYSTEMMODAL | MB_ICONHAND);
  ExitProcess(Sessions().ProcessExitCode | EXIT_FAILED);
}

// Visits the slots lowest index first. Without a login, the pass needs a queued REQ_LOGIN and
// starts at its slot: with the login in slot 3, slots 0 to 2 wait for a later pass.
void RequestQueue::RunRequests() {
  if (Dispatcher().ExitInProgress) return;
  // CMD_NO_EVENT is not counted as a failure; any other error from the last poll ends the program
  // here.
  if (Dispatcher().EventPollFailures >= 1) FatalExit();
  int start = 0;
  if (!Dispatcher().LoggedIn) {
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
    // A free slot, a running one (REQ_RUNNING added) and an unknown code have no row to run.
    const RequestRow* row = FindRequestRow(slots_[i].code);
    if (row == nullptr || row->code == REQ_NONE) continue;
    if (!Dispatcher().ScanFinished && WaitsForScan(row->code)) continue;
    if (RunRow(i, *row) == SlotOutcome::kEndPass) return;
    if (Dispatcher().ExitInProgress) return;
  }
  // A refused login leaves no session to poll: polling it would fail and end the program.
  if (Dispatcher().LoggedIn) TailPoll();
}

// The one way every request runs: claim the slot, send, call back, free, follow up.
RequestQueue::SlotOutcome RequestQueue::RunRow(int index, const RequestRow& row) {
  if (row.slot == SlotRule::kStaysQueued) return SlotOutcome::kContinue;
  if (row.slot == SlotRule::kFreeAfterPasses && !CountPass(index)) return SlotOutcome::kContinue;

  // Claimed before anything is sent, so that a nested pass never runs it again.
  const RequestSlot slot = slots_[index];
  // The command or the callback may empty the queue or reuse the slot, so the later steps work
  // from the copied slot and this generation.
  const uint32_t generation = generations_[index];
  // Code 61 becomes 189 while it runs, which matches no row; kFreeBefore gives the slot up at
  // once.
  slots_[index].code = row.slot == SlotRule::kFreeBefore ? 0 : slot.code + REQ_RUNNING;

  RequestRun run{row, slot, send_};
  FillParameters(run);
  if (row.slot == SlotRule::kFreeOnCompletion) {
    run.tag = WorkerTag(index, generation);
    run.flags = CMDFLAG_THREAD;
  }
  const int32_t result = RunCommand(run);
  // The worker has accepted: the slot stays claimed, and neither callback nor followup runs here.
  // With any other result the request is released and called back below like a direct one.
  if (row.slot == SlotRule::kFreeOnCompletion && result == static_cast<int32_t>(CMD_OK))
    return SlotOutcome::kContinue;  // the worker's completion event ends it (TailPoll)

  // Released before the callback, so that it can queue its next step into this slot;
  // kFreeAfterCallback and kFreeAfterPasses keep the slot occupied until the callback has
  // returned.
  if (row.slot == SlotRule::kFreeAfterCommand || row.slot == SlotRule::kFreeOnCompletion) Release(index, generation);
  Complete(slot, ApplyStatusRule(row.status, result, run.percent));
  if (row.slot == SlotRule::kFreeAfterCallback || row.slot == SlotRule::kFreeAfterPasses) Release(index, generation);

  switch (row.after) {
    case Followup::kNothing: break;
    case Followup::kRereadPredictiveFailures: ReadPredictiveFailures(send_); break;
    case Followup::kRestartCheckConditions:
      ReportCheckConditions(kCheckConditionsRestart, Dispatcher().CurrentAdapter, send_);
      break;
    case Followup::kEndPass: return SlotOutcome::kEndPass;
  }
  return SlotOutcome::kContinue;
}

// Special rows do their own sending and bypass the suppression rules below. For the others an
// exchange function takes precedence over the plain opcode, and a row with neither returns 0.
int32_t RequestQueue::RunCommand(RequestRun& run) {
  const RequestRow& row = run.row;
  if (row.special != nullptr) return (this->*row.special)(run.slot);
  if (row.suppress == SuppressRule::kSetBefore) Dispatcher().SuppressChangeNotice = true;
  if (row.suppress == SuppressRule::kClearBefore) Dispatcher().SuppressChangeNotice = false;
  int32_t result = 0;
  if (row.p3.source == ThirdParameter::kEnclosureType) {
    run.p3 = GetEnclosureType(run.p1, run.p2, send_);
    if (run.p3 < 0) return static_cast<int32_t>(CMD_FAILED);
  }
  if (row.exchange != nullptr)
    result = row.exchange(run);
  else if (row.opcode != 0)
    result = static_cast<int32_t>(run.Send());
  if (row.suppress == SuppressRule::kSetAfter) Dispatcher().SuppressChangeNotice = true;
  return result;
}

// Adds 10 per pass and is due at 100: nine passes leave 90, the tenth lets the request run and
// sets the counter back to 0.
bool RequestQueue::CountPass(int index) {
  Dispatcher().WaitPassCounters[index] += 10;
  if (Dispatcher().WaitPassCounters[index] < 100) return false;
  Dispatcher().WaitPassCounters[index] = 0;
  return true;
}

// Does nothing once FreeAll or a new Enqueue has moved the slot's generation on.
void RequestQueue::Release(int index, uint32_t generation) {
  if (generations_[index] == generation) slots_[index].code = 0;
}

// Opens a session and, if mode 0 is answered with CMD_ALL_ACCESS_HELD, offers a second try in
// view-only mode. After a yes ViewOnlyMode stays 1, whatever the second try returns.
int32_t RequestQueue::RunLogin(const RequestSlot&) {
  auto open = [this](uint8_t mode) {
    Dispatcher().CurrentSession = 0;
    uint8_t answer[4] = {};
    uint32_t answered = 0;
    CommandResult result = Send(PCMD_OPEN_SESSION, mode, 0, 0, nullptr, 0, answer, sizeof answer, &answered);
    // Without a full 4-byte answer the session number stays 0, so no earlier one survives.
    if (answered == 4) Dispatcher().CurrentSession = le::Get32(answer);
    return result;
  };
  CommandResult result = open(Dispatcher().ViewOnlyMode);
  if (result == CMD_ALL_ACCESS_HELD && Dispatcher().ViewOnlyMode == 0) {
    int answer = MessageBoxA(nullptr, "All access denied. Want to operate in view only mode?", "Access Denied",
                             MB_YESNO | MB_ICONQUESTION);
    if (answer == IDYES) {
      Dispatcher().ViewOnlyMode = 1;
      result = open(Dispatcher().ViewOnlyMode);
    }
  }
  Dispatcher().LoggedIn = result == CMD_OK;
  return static_cast<int32_t>(result);
}

int32_t RequestQueue::RunLogout(const RequestSlot&) {
  // Lowered before the command goes out, so that a nested pass does not poll the session being
  // closed.
  Dispatcher().LoggedIn = false;
  CommandResult result = Send(PCMD_CLOSE_SESSION, static_cast<int32_t>(Dispatcher().CurrentSession), 0, 0);
  if (result == CMD_OK) {
    Dispatcher().CurrentAdapter = 0;
    // This drops the logout's own slot too; RunRow still calls its callback from the copy.
    FreeAll();
  }
  return static_cast<int32_t>(result);
}

// Builds the request from the slot: extra1 picks the kind and arg is the logical drive. Bad values
// are caught before the shared request is replaced. The callback finds the outcome through the
// block's extra, which points at the shared request, so it must be read before another
// reconstruction request changes it.
int32_t RequestQueue::RunReconstruct(const RequestSlot& slot) {
  const uint8_t* d = RequestBlockView(slot.block).Bytes();
  const ReconstructionRequest saved = Dispatcher().SharedReconstructionRequest;
  if (slot.block != nullptr) slot.block->extra = &Dispatcher().SharedReconstructionRequest;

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
        // With data 6, 2, 0x13, 0x20, stripe index 6 gives 32 KB and two drives are listed:
        // channel 1 target 3, and channel 2 target 0.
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
    return static_cast<int32_t>(CMD_FAILED);
  }
  Dispatcher().SharedReconstructionRequest = request;
  if (suppress) Dispatcher().SuppressChangeNotice = true;
  ReconstructionBytes bytes = EncodeReconstructionRequest(request);
  CommandResult result = Send(OP_RECONSTRUCT, slot.arg, 0, 0, bytes.data(), RECONSTRUCTION_REQUEST_SIZE,
                              bytes.data(), RECONSTRUCTION_REQUEST_SIZE);
  if (result == CMD_OK) {
    // Where the answer was shorter, bytes still holds what was sent.
    Dispatcher().SharedReconstructionRequest = DecodeReconstructionRequest(bytes);
  } else {
    // Puts the earlier request back and drops the suppression, which would otherwise swallow the
    // next change notice.
    Dispatcher().SharedReconstructionRequest = saved;
    Dispatcher().SuppressChangeNotice = false;
  }
  return static_cast<int32_t>(result);
}

// Fills the caller's buffer with configuration bytes from 0 and status bytes from offset 100; arg
// 35 means channel 2, target 3. For types 2 and 3 the buffer must reach 100 + ENCLOSURE_PAGE_SIZE
// bytes. A type outside 1 to 3 or a missing buffer fails.
int32_t RequestQueue::RunReadEnclosure(const RequestSlot& slot) {
  const int32_t ch = slot.arg / 16;
  const int32_t tg = slot.arg % 16;
  uint8_t* data = RequestBlockView(slot.block).Bytes();
  int type = GetEnclosureType(ch, tg, send_);
  int32_t status = CMD_FAILED;
  if (data == nullptr) {
    status = CMD_FAILED;
  } else if (type == 1) {
    uint8_t summary[ENCLOSURE_SUMMARY_SIZE] = {};
    CommandResult result = Send(PCMD_ENCLOSURE_STATUS, ch, tg, 1, nullptr, 0, summary, sizeof summary);
    if (result == CMD_OK) {
      // The counts 2 and 3 match the status bytes written next: two from summary[15], three from
      // summary[16]. With summary[16] = 5 the last three become 0x10, 0, 0x10.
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
        // Counts of 2, 3 and 4 put the first temperature at 2 + 9 = 11; a raw 250 there is capped
        // at 255 and does not wrap round to 4.
        uint32_t first = 2u + data[0] + data[1] + data[2];
        for (uint32_t i = 0; i < data[4] && first + i < ENCLOSURE_PAGE_SIZE; ++i)
          page[first + i] = static_cast<uint8_t>(std::min<int>(page[first + i] + TEMPERATURE_RAISE, 0xFF));
      }
    }
    status = static_cast<int32_t>(result);
  }
  return status;
}

// Takes at most one event per pass. PollGuard goes up before the poll and stays up when a
// notification has been queued; the other outcomes of a poll clear it, so that the next pass can
// poll again.
void RequestQueue::TailPoll() {
  if (Dispatcher().PollGuard) {
    // No event is polled while a notification waits for the main loop, which may take longer
    // than the session's idle limit (a window left open): the session is kept alive meanwhile,
    // with the block its next poll compares against.
    Send(PCMD_KEEP_ALIVE, static_cast<int32_t>(Dispatcher().CurrentSession), KEEP_ALIVE_KEEP_BASELINE, 0);
    return;
  }
  Dispatcher().PollGuard = 1;
  uint8_t event[ADAPTER_EVENT_SIZE] = {};
  uint32_t length = 0;
  const int32_t session = static_cast<int32_t>(Dispatcher().CurrentSession);
  CommandResult result = send_ ? send_(RequestWord(PCMD_POLL_EVENT), session, 0, 0, &length, event) : CMD_FAILED;
  if (result != CMD_OK) {
    if (result != CMD_NO_EVENT) ++Dispatcher().EventPollFailures;
    Dispatcher().PollGuard = 0;
    return;
  }
  Dispatcher().EventPollFailures = 0;
  if (length < ADAPTER_EVENT_SIZE) {
    Dispatcher().PollGuard = 0;
    return;
  }
  Dispatcher().LastAdapterEvent = DecodeAdapterEvent(event);
  const AdapterEvent ev = Dispatcher().LastAdapterEvent;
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
      if (PostNotification(record) != 0) Dispatcher().PollGuard = 0;
      return;
    }
    case AEV_CHECK_CONDITION:
      ReportCheckConditions(kCheckConditionsNew, Dispatcher().CurrentAdapter, send_);
      break;
    case AEV_ENCLOSURE_ALERT: {
      ReportEnclosureAlert(static_cast<uint8_t>(ev.d), static_cast<uint32_t>(ev.a), static_cast<uint32_t>(ev.b),
                           static_cast<uint16_t>(ev.c), ProgramEventLog());
      // The tool box's alert button shows it too, until the administrator opens the view.
      PendingEvent record;
      record.code = EV_NOTIFY_ENCLOSURE;
      record.channel = ev.d;
      if (PostNotification(record) != 0) Dispatcher().PollGuard = 0;
      return;
    }
    case AEV_BATTERY:
      ReportBatteryStatus(static_cast<uint8_t>(ev.a), kBatteryEvent, static_cast<uint8_t>(Dispatcher().CurrentAdapter),
                          ProgramEventLog());
      break;
    default:
      break;
  }
  Dispatcher().PollGuard = 0;
}

void RequestQueue::PostDeviceChange(int32_t code, int32_t channel, int32_t index) {
  // The suppression is good for one event: it is used up here, and the next change is posted as
  // usual.
  if (Dispatcher().SuppressChangeNotice) {
    Dispatcher().SuppressChangeNotice = false;
    Dispatcher().PollGuard = 0;
    return;
  }
  PendingEvent record;
  record.code = code;
  record.channel = channel;
  record.index = index;
  record.rereadFlag = 1;
  if (PostNotification(record) != 0) Dispatcher().PollGuard = 0;
}

// The low six bits of the tag are the slot index: tag 0x45 belongs to slot 5. Tags of dropped
// workers are compared first, since their slots hold only REQ_RUNNING and would fail the check
// below. The whole tag must match the slot's current generation, not just its index.
void RequestQueue::CompleteWorkerRequest(int32_t tag, int32_t result) {
  int index = tag & 0x3F;
  if (tag >= 0 && tag <= 0xFF && droppedWorkerTags_[index] == tag) {
    // The worker of a request a logout dropped: its slot is free again, nobody is told.
    droppedWorkerTags_[index] = -1;
    slots_[index].code = 0;
    Dispatcher().PollGuard = 0;
    return;
  }
  bool known = tag >= 0 && tag <= 0xFF;
  if (known) {
    int32_t code = slots_[index].code - REQ_RUNNING;
    known = IsWorkerRequest(code) && WorkerTag(index, generations_[index]) == static_cast<uint8_t>(tag);
  }
  if (!known) {
    Dispatcher().PollGuard = 0;  // a completion for no waiting request is dropped
    return;
  }
  RequestSlot slot = slots_[index];
  // Slot and guard are given up before the callback: it may wait for another worker request, and
  // with the guard still set its passes would poll no events and never see that completion.
  slots_[index].code = 0;
  Dispatcher().PollGuard = 0;
  Complete(slot, result != 0 ? 1 : 0);
}

// Only the pointer is kept, so it has to be replaced before the queue is destroyed.
void PublishRequestQueue(RequestQueue* queue) { Dispatcher().PublishedRequestQueue = queue; }

RequestQueue* PublishedRequestQueue() { return Dispatcher().PublishedRequestQueue; }
