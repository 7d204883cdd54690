// The request table: one row per request code, 0 to 71, saying everything the dispatcher does
// with a request of that code. A dispatcher pass (RequestQueue::RunRequests) reads the row of
// each queued request and runs it the same way for every code:
//
//   1. the slot rule claims the slot: freed before the command, or marked with REQ_RUNNING
//      added so that no nested pass runs it again;
//   2. SuppressChangeNotice is set or cleared when the row says so;
//   3. the row's command is sent: its opcode with p1 and p2 from the target and p3 as the row
//      says, its data exchanged by the row's exchange (a special request runs its own steps
//      instead);
//   4. the status rule turns the command's result into the status the callback gets;
//   5. the callback runs and the slot is freed, when the slot rule says;
//   6. the follow-up, if any, runs after the callback.
//
// The table itself is in request_table.cpp; what a row of each code says is the system's
// contract with every window that queues requests.
#pragma once

#include <cstdint>

#include "engine/requests/request_block.h"
#include "engine/requests/request_codes.h"
#include "engine/transport/command_sender.h"

class RequestQueue;

struct RequestSlot {
  int32_t code = 0;  // 0 free; REQ_RUNNING added while it runs or waits for a worker thread
  int32_t arg = 0;   // device index channel*16+target, logical drive, channel, or the caller's value
  RequestCallback callback = nullptr;
  RequestBlock* block = nullptr;
  int32_t extra1 = 0;  // REQ_MAKE_HOTSPARE: the hot-spare value; REQ_RECONSTRUCT: the kind
  int32_t extra2 = 0;  // REQ_RECONSTRUCT: the RAID level or the stripe index
};

// When a request's slot is free again.
enum class SlotRule : uint8_t {
  kFreeBefore,         // freed before the command is sent, so its callback may queue into it
  kFreeAfterCommand,   // marked running until the command has been sent, freed before the callback
  kFreeAfterCallback,  // marked running from before the command until after the callback
  kFreeAfterPasses,    // stays queued for nine passes; the tenth runs it as kFreeAfterCallback
  kFreeOnCompletion,   // marked running; a started worker's completion event ends it, a refused
                       // start is freed before its callback
  kStaysQueued,        // not run: the slot stays occupied and no callback ever runs
};

// When a pass runs the request.
enum class Timing : uint8_t {
  kAtOnce,             // Enqueue runs a pass before it returns
  kDeferred,           // waits for the next pass (the timer or the poll device)
  kAtOnceScanBound,    // as kAtOnce, but waits while the adapter panel re-scans (ScanFinished 0)
  kDeferredScanBound,  // as kDeferred, and waits while the adapter panel re-scans
};

// Where p1 and p2 come from (ch = arg / 16, tg = arg % 16).
enum class Target : uint8_t {
  kNone,                // 0, 0
  kDevice,              // ch, tg
  kLogicalDrive,        // arg, 0
  kChannel,             // arg, 0
  kChannelAndDataWord,  // arg, the data word
};

// Where p3 comes from.
struct ThirdParameter {
  enum Source : uint8_t {
    kValue,          // `value`
    kExtra1,         // the slot's extra1
    kSession,        // CurrentSession
    kEnclosureType,  // GetEnclosureType(ch, tg); a negative type sends nothing and reports 255
  };
  Source source = kValue;
  int32_t value = 0;
};

// How the command's result becomes the callback's status.
struct StatusRule {
  enum Kind : uint8_t {
    kResult,             // the result as it is
    kFixed,              // `value`, whatever the command answered
    kZeroOrOne,          // 0 on success, 1 on any other result
    kProgress,           // REQUEST_COMPLETE when the result is 0 and the percentage 100 or more,
                         // else the result
    kProgressOrFailed,   // 1 on failure, else REQUEST_COMPLETE at 100 or more, else 0
    kCompleteOnSuccess,  // REQUEST_COMPLETE on success, 0 otherwise
  };
  Kind kind = kResult;
  int32_t value = 0;
};

// What happens to SuppressChangeNotice.
enum class SuppressRule : uint8_t { kLeave, kSetBefore, kClearBefore, kSetAfter };

// What runs after the callback.
enum class Followup : uint8_t {
  kNothing,
  kRereadPredictiveFailures,  // PredictiveFailureTable zeroed and read again
  kRestartCheckConditions,    // the check-condition ring is read from its restart
  kEndPass,                   // the pass ends here, without the tail poll
};

struct RequestRow;

// What a request's command works with. Send() sends the row's own opcode with the request's
// p1-p3 (and its caller tag and flags); SendOther() sends one more command the request needs.
struct RequestRun {
  const RequestRow& row;
  const RequestSlot& slot;
  const AdapterCommandSender& sender;
  int32_t p1 = 0, p2 = 0, p3 = 0;
  uint8_t tag = 0, flags = 0;
  int32_t percent = 0;  // the progress requests leave the percentage here for the status rule

  // The block's data as bytes; null without a block or data.
  uint8_t* Data() const;
  CommandResult Send(const void* give = nullptr, uint32_t giveLength = 0, void* answer = nullptr,
                     uint32_t answerSize = 0, uint32_t* answered = nullptr) const;
  CommandResult SendOther(uint8_t opcode, int32_t o1, int32_t o2, int32_t o3, const void* give = nullptr,
                          uint32_t giveLength = 0, void* answer = nullptr, uint32_t answerSize = 0,
                          uint32_t* answered = nullptr) const;
};

// Sends the row's command and exchanges its data; returns the result the status rule reads.
// Null: the command goes out with no data.
using RequestExchange = int32_t (*)(RequestRun& run);
// A special request's own steps in place of the command; returns the status for the callback.
using SpecialRequest = int32_t (RequestQueue::*)(const RequestSlot& slot);

struct RequestRow {
  int32_t code = 0;
  const char* name = "";
  SlotRule slot = SlotRule::kFreeBefore;
  Timing timing = Timing::kAtOnce;
  uint8_t opcode = 0;  // 0: no command of its own
  Target target = Target::kNone;
  ThirdParameter p3 = {};
  StatusRule status = {};
  RequestExchange exchange = nullptr;
  SpecialRequest special = nullptr;
  SuppressRule suppress = SuppressRule::kLeave;
  Followup after = Followup::kNothing;
};

// p1 and p2 from the row's target, p3 from its source (an enclosure type is looked up only when
// the command is due).
void FillParameters(RequestRun& run);
// The callback's status from a command's result (and, for the progress rules, run.percent).
int32_t ApplyStatusRule(const StatusRule& rule, int32_t result, int32_t percent);

// The row of a code 0-71, or null for any other code.
const RequestRow* FindRequestRow(int32_t code);

// Deferred codes wait for the timer or the poll device; every other code runs inside Enqueue.
bool IsDeferredRequest(int32_t code);
// Codes that wait while the adapter panel re-reads and re-scans its channels.
bool WaitsForScan(int32_t code);
// Codes that run on a worker thread and end with its completion event.
bool IsWorkerRequest(int32_t code);
