// The request queue and its dispatcher. Windows queue adapter work as requests (a REQ_ code,
// an argument, a completion callback, a caller-owned RequestBlock and two extra words); a
// dispatcher pass turns each into adapter commands, frees the slot, sends and calls the
// callback with the status, then polls the adapter for one event.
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

struct RequestSlot {
  int32_t code = 0;  // 0 free; REQ_RUNNING added while it runs or waits for a worker thread
  int32_t arg = 0;   // device index channel*16+target, logical drive, channel, or the caller's value
  RequestCallback callback = nullptr;
  RequestBlock* block = nullptr;
  int32_t extra1 = 0;  // REQ_MAKE_HOTSPARE: the hot-spare value; REQ_RECONSTRUCT: the kind
  int32_t extra2 = 0;  // REQ_RECONSTRUCT: the RAID level or the stripe index
};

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

  SlotOutcome RunSlot(int index);
  void RunLogin(int index);
  void RunLogout(int index);
  void RunReconstruct(int index);
  void RunReadEnclosure(int index);
  void RunWorkerRequest(int index, uint8_t opcode);
  void TailPoll();
  void CompleteWorkerRequest(int32_t tag, int32_t result);
  void PostDeviceChange(int32_t code, int32_t channel, int32_t index);
  [[noreturn]] void FatalExit();

  // Frees the slot and returns what it held.
  RequestSlot Take(int index);
  void Complete(const RequestSlot& slot, int32_t status);
  void FreeAll();

  CommandResult Send(uint8_t opcode, int32_t p1, int32_t p2, int32_t p3, const void* give = nullptr,
                     uint32_t giveLength = 0, void* answer = nullptr, uint32_t answerSize = 0,
                     uint32_t* answered = nullptr);

  AdapterCommandSender send_;
  std::array<RequestSlot, REQUEST_SLOTS> slots_{};
  std::array<uint32_t, REQUEST_SLOTS> generations_{};
};

// The caller tag a worker-thread request carries: the slot in bits 0-5 and the low two bits
// of the slot's count above them, so that a late completion of a dropped request does not end
// the request that has taken its slot since.
constexpr uint8_t WorkerTag(int index, uint32_t generation) {
  return static_cast<uint8_t>((index & 0x3F) | ((generation & 3u) << 6));
}
