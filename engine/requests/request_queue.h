// The request queue and its dispatcher. Windows queue adapter work as requests (a REQ_ code,
// an argument, a completion callback, a caller-owned RequestBlock and two extra words); a
// dispatcher pass runs each as its code's row of the request table says (request_table.h):
// it claims the slot, sends the commands, calls the callback with the status and frees the
// slot, then polls the adapter for one event.
//
// Passes run from Enqueue (every code that is not deferred), from the main window's timer and
// from the attached poll device, all on the user-interface thread; nothing is locked. Passes
// nest (a callback may queue, wait or show a message box): a slot is freed, or marked with
// REQ_RUNNING added, before its command and callback run, so no pass runs it twice; PollGuard
// keeps a nested pass from polling a second event; ExitInProgress stops every pass once the
// fatal exit has begun.
#pragma once

#include <array>
#include <cstdint>

#include "engine/transport/command_sender.h"
#include "engine/requests/dispatcher_state.h"
#include "engine/transport/execute_command.h"
#include "engine/requests/request_block.h"
#include "engine/requests/request_codes.h"
#include "engine/requests/request_table.h"

class RequestQueue {
public:
  // Every slot free. `send` carries every command (SendAdapterCommand in the program).
  explicit RequestQueue(AdapterCommandSender send = SendAdapterCommand);
  // Requests still queued are dropped without their callbacks.
  ~RequestQueue() = default;
  RequestQueue(const RequestQueue&) = delete;
  RequestQueue& operator=(const RequestQueue&) = delete;

  // Takes the lowest free slot, fills it and, unless the code is deferred, runs a pass before
  // returning. The slot index, or -1 when every slot is taken (nothing is queued, no callback
  // will run). A request queued with code 0 leaves its slot looking free.
  int Enqueue(int32_t code, int32_t arg, RequestCallback callback, RequestBlock* block, int32_t extra1 = 0,
              int32_t extra2 = 0);
  // One pass over the slots, then the tail poll.
  void RunRequests();

  // REQUIRES: 0 <= index < REQUEST_SLOTS.
  const RequestSlot& Slot(int index) const { return slots_[index]; }
  // Counts the requests queued in a slot; a waiter keeps the count of its own.
  uint32_t Generation(int index) const { return generations_[index]; }
  // True while slot `index` still holds the request queued when its count was `generation`.
  bool Holds(int index, uint32_t generation) const;

  const AdapterCommandSender& sender() const { return send_; }

private:
  enum class SlotOutcome { kContinue, kEndPass };

  // Runs slot `index` as its code's row says.
  SlotOutcome RunRow(int index, const RequestRow& row);
  // The row's command and its SuppressChangeNotice rule, or its special steps; the result the
  // status rule reads.
  int32_t RunCommand(RequestRun& run);
  // REQ_WAIT_PASSES: true on the pass that completes the request.
  bool CountPass(int index);
  // Frees the slot unless it has been emptied and queued into again since `generation`.
  void Release(int index, uint32_t generation);

  // The special requests of the table.
  int32_t RunLogin(const RequestSlot& slot);
  int32_t RunLogout(const RequestSlot& slot);
  int32_t RunReconstruct(const RequestSlot& slot);
  int32_t RunReadEnclosure(const RequestSlot& slot);

  void TailPoll();
  void CompleteWorkerRequest(int32_t tag, int32_t result);
  void PostDeviceChange(int32_t code, int32_t channel, int32_t index);
  [[noreturn]] void FatalExit();

  void Complete(const RequestSlot& slot, int32_t status);
  void FreeAll();

  CommandResult Send(uint8_t opcode, int32_t p1, int32_t p2, int32_t p3, const void* give = nullptr,
                     uint32_t giveLength = 0, void* answer = nullptr, uint32_t answerSize = 0,
                     uint32_t* answered = nullptr);

  // The request table (request_table.cpp), one row per code 0-71.
  static const RequestRow kRequestTable[REQ_LAST + 1];
  friend const RequestRow* FindRequestRow(int32_t code);

  AdapterCommandSender send_;
  std::array<RequestSlot, REQUEST_SLOTS> slots_{};
  std::array<uint32_t, REQUEST_SLOTS> generations_{};
  // A worker request that a logout dropped keeps its slot, marked REQ_RUNNING alone, until its
  // completion event comes with the tag kept here (-1: none): the two generation bits of a tag
  // repeat, and a slot taken again could meet the same tag on a new request.
  std::array<int16_t, REQUEST_SLOTS> droppedWorkerTags_ = MakeNoDroppedTags();
  static constexpr std::array<int16_t, REQUEST_SLOTS> MakeNoDroppedTags() {
    std::array<int16_t, REQUEST_SLOTS> tags{};
    tags.fill(-1);
    return tags;
  }
};

// The caller tag a worker-thread request carries: the slot in bits 0-5 and the low two bits
// of the slot's count above them. A completion is matched to its request by the whole tag; a
// request dropped while its worker runs holds its slot until the completion comes, so no two
// requests in flight ever share a tag.
constexpr uint8_t WorkerTag(int index, uint32_t generation) {
  return static_cast<uint8_t>((index & 0x3F) | ((generation & 3u) << 6));
}

// The main window's queue, published for the replies of the remote line, which complete its
// slots by number (null withdraws it; null at start).
void PublishRequestQueue(RequestQueue* queue);
RequestQueue* PublishedRequestQueue();
