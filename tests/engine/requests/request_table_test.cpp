// The request table as the windows rely on it, written out here code by code: when a request
// runs, whether it waits for the channel scan, and when its slot is free again. Each row is
// checked against what the dispatcher does with a request of that code.
#include <new>
#include <set>

#include "engine/engine_state.h"
#include "engine/config/config_image.h"
#include "tests/engine/requests/dispatcher_fixture.h"

using namespace testing_support;

namespace {

// Puts one request of each code through a RequestQueue that talks to a scripted adapter, and
// compares what slot 0 holds at three moments with the code's row: at the first command, at the
// callback and once the request is over. A OneRequest owns the adapter, the queue and the record
// of what was seen, and the adapter's hooks and WatchCallback write into that record. The callback
// finds it through one file-wide pointer, so a single OneRequest may exist at a time. Engine state
// is global too, so the loops reset it before they build the next request.
enum Runs { kAtOnce, kDeferred };
enum SlotUse {
  kLooksFree,           // code 0: queued, its slot still looks free and nothing runs
  kFreedBefore,         // free while its command and its callback run
  kFreedAfterCommand,   // marked running during its command, free before its callback
  kFreedAfterCallback,  // marked running until its callback has returned
  kAfterTenPasses,      // queued for nine passes, marked running during its callback on the tenth
  kUntilCompletion,     // marked running until its worker's completion event
  kNeverRun,            // occupied for good, no callback
};

// The slot column also tells the tests how to drive a row: how many passes to run, and whether the
// request ends at all. Worker requests have no column of their own, since IsWorkerRequest must be
// true exactly where slot is kUntilCompletion.
struct Expected {
  int32_t code;
  Runs runs;
  bool scanBound;
  SlotUse slot;
};

// A row's position must equal its code. The columns are independent: REQ_FORMAT_DEVICE is kAtOnce
// and scan-bound, so its pass runs inside Enqueue, yet that pass leaves it queued while a scan is
// going on.
constexpr Expected kTable[] = {
    {REQ_NONE, kAtOnce, false, kLooksFree},
    {REQ_READ_CONFIG, kAtOnce, false, kFreedBefore},
    {REQ_WRITE_CONFIG, kAtOnce, false, kFreedAfterCommand},
    {REQ_GET_DEVICE_KIND, kAtOnce, false, kFreedBefore},
    {REQ_RESERVED_4, kAtOnce, false, kFreedAfterCallback},
    {REQ_GET_DEVICE_SIZE, kAtOnce, false, kFreedBefore},
    {REQ_WAIT_PASSES, kAtOnce, false, kAfterTenPasses},
    {REQ_RESERVED_7, kAtOnce, false, kNeverRun},
    {REQ_RESERVED_8, kAtOnce, false, kNeverRun},
    {REQ_RESERVED_9, kAtOnce, false, kNeverRun},
    {REQ_READ_LOG, kAtOnce, false, kFreedBefore},
    {REQ_CLEAR_LOG, kAtOnce, false, kFreedBefore},
    {REQ_RESERVED_12, kAtOnce, false, kFreedBefore},
    {REQ_RESERVED_13, kAtOnce, false, kFreedBefore},
    {REQ_FLUSH_CACHE, kAtOnce, false, kFreedAfterCallback},
    {REQ_RESERVED_15, kAtOnce, false, kNeverRun},
    {REQ_INITIALIZE, kAtOnce, false, kFreedBefore},
    {REQ_INITIALIZE_PROGRESS, kDeferred, false, kFreedBefore},
    {REQ_CHECK_CONSISTENCY, kAtOnce, false, kFreedBefore},
    {REQ_CHECK_CONSISTENCY_PROGRESS, kDeferred, false, kFreedBefore},
    {REQ_START_DEVICE, kAtOnce, false, kFreedBefore},
    {REQ_START_REBUILD, kDeferred, false, kFreedBefore},
    {REQ_REBUILD_PROGRESS, kDeferred, true, kFreedBefore},
    {REQ_ABORT_REBUILD, kDeferred, true, kFreedBefore},
    {REQ_FORMAT_DEVICE, kAtOnce, true, kUntilCompletion},
    {REQ_RESERVED_25, kAtOnce, true, kNeverRun},
    {REQ_START_DIAGNOSTICS, kAtOnce, false, kFreedBefore},
    {REQ_DIAG_PROGRESS, kDeferred, true, kFreedBefore},
    {REQ_ABORT_DIAGNOSTICS, kDeferred, true, kFreedAfterCallback},
    {REQ_MAKE_ONLINE, kAtOnce, false, kFreedBefore},
    {REQ_FAIL_DRIVE, kAtOnce, false, kFreedBefore},
    {REQ_MAKE_HOTSPARE, kAtOnce, false, kFreedBefore},
    {REQ_SPIN_UP, kAtOnce, false, kFreedBefore},
    {REQ_SPIN_DOWN, kAtOnce, false, kFreedBefore},
    {REQ_LOGIN, kAtOnce, false, kFreedBefore},
    {REQ_LOGOUT, kAtOnce, false, kFreedBefore},
    {REQ_DRIVER_STATISTICS, kAtOnce, false, kFreedBefore},
    {REQ_DEVICE_INFO, kAtOnce, false, kFreedBefore},
    {REQ_RESERVED_38, kAtOnce, false, kFreedBefore},
    {REQ_RESERVED_39, kAtOnce, false, kNeverRun},
    {REQ_REWIND, kAtOnce, false, kUntilCompletion},
    {REQ_ERASE, kAtOnce, false, kUntilCompletion},
    {REQ_EJECT, kAtOnce, false, kUntilCompletion},
    {REQ_RESERVED_43, kAtOnce, false, kNeverRun},
    {REQ_CLEAR_CONFIG, kAtOnce, false, kFreedBefore},
    {REQ_GET_DEVICE_TABLE, kAtOnce, false, kFreedBefore},
    {REQ_CHANGE_POLICY, kAtOnce, false, kFreedBefore},
    {REQ_GET_REBUILD_RATE, kAtOnce, false, kFreedBefore},
    {REQ_SET_REBUILD_RATE, kAtOnce, false, kFreedBefore},
    {REQ_LIST_ADAPTERS, kAtOnce, false, kFreedBefore},
    {REQ_ADAPTER_INQUIRY, kAtOnce, false, kFreedBefore},
    {REQ_DEACTIVATE_CHANNEL, kAtOnce, false, kFreedBefore},
    {REQ_ACTIVATE_CHANNEL, kAtOnce, false, kFreedBefore},
    {REQ_SET_TERMINATION, kAtOnce, false, kFreedBefore},
    {REQ_GET_CHANNEL_INFO, kAtOnce, false, kFreedBefore},
    {REQ_ABORT_INITIALIZE, kDeferred, false, kFreedBefore},
    {REQ_ABORT_CHECK_CONSISTENCY, kDeferred, false, kFreedBefore},
    {REQ_ALARM_QUERY, kAtOnce, false, kFreedBefore},
    {REQ_ALARM_DISABLE, kAtOnce, false, kFreedBefore},
    {REQ_ALARM_ENABLE, kAtOnce, false, kFreedBefore},
    {REQ_ALARM_ACTION_2, kAtOnce, false, kFreedBefore},
    {REQ_RECONSTRUCT, kAtOnce, false, kFreedBefore},
    {REQ_RECONSTRUCTION_PROGRESS, kDeferred, false, kFreedBefore},
    {REQ_RESERVED_63, kDeferred, false, kFreedBefore},
    {REQ_GET_CHANNEL_COUNT, kAtOnce, false, kFreedBefore},
    {REQ_ENCLOSURE_ALARM_TEST, kAtOnce, false, kFreedBefore},
    {REQ_ENCLOSURE_ALARM_SILENCE, kAtOnce, false, kFreedBefore},
    {REQ_DEVICE_SELF_TEST, kAtOnce, false, kFreedBefore},
    {REQ_ENCLOSURE_STATUS, kAtOnce, false, kFreedBefore},
    {REQ_RESERVED_69, kAtOnce, false, kNeverRun},
    {REQ_READ_ENCLOSURE, kAtOnce, false, kFreedBefore},
    {REQ_RESERVED_71, kAtOnce, false, kFreedBefore},
};

// What slot 0 held when the first command went out and when each callback ran.
struct SlotWatch {
  const RequestQueue* queue = nullptr;
  // Empty means that no command went out, which 0 could not say, because 0 is what a free slot
  // holds.
  std::optional<int32_t> atCommand;
  // One entry per callback, so comparing with a one-element vector also proves that the callback
  // ran exactly once.
  std::vector<int32_t> atCallback;
};
// The callback signature has no room for a context of the test's own, hence a global.
// WatchCallback uses it unchecked, so it must be set whenever a queue may run a request.
SlotWatch* watch = nullptr;

int WatchCallback(int32_t status, int32_t arg, RequestBlock* block) {
  // The slot is read on entry, before the completion is recorded, so the value is the one the
  // callback itself would meet.
  watch->atCallback.push_back(watch->queue->Slot(0).code);
  return RecordCompletion(status, arg, block);
}

// A request of each code on a queue of its own, with a buffer any request can work in.
class OneRequest {
public:
  explicit OneRequest(int32_t code) : code_(code) {
    watch_.queue = &queue_;
    watch = &watch_;
    for (int op = 0; op < 256; ++op) {
      // Polls are left out, or a poll sent by a pass before the request's command would fill
      // atCommand too early.
      if (op == PCMD_POLL_EVENT) continue;
      adapter_.During(static_cast<uint8_t>(op), [this] {
        // Keeps the first value. A request that sends several commands must not overwrite what the
        // slot held at the first.
        if (!watch_.atCommand) watch_.atCommand = queue_.Slot(0).code;
      });
    }
    new (buffer_) ConfigImage{};  // the configuration requests read an image there
    block_.data = buffer_;
    block_.status = REQUEST_PENDING;
  }
  // The record dies with this object, so the pointer to it must not outlive it.
  ~OneRequest() { watch = nullptr; }

  // For a kAtOnce row the request may already have run, callback included, when this returns; a
  // kDeferred one is still queued.
  int Enqueue() { return queue_.Enqueue(code_, 0x11, WatchCallback, &block_); }
  void Pass() { queue_.RunRequests(); }
  int32_t SlotCode() const { return queue_.Slot(0).code; }
  // Counts whatever a pass sends, even when the request itself does nothing. The kNeverRun rows
  // depend on the difference: they expect this to be true and CommandSent to be false.
  bool AnythingSent() const { return !adapter_.sent.empty(); }
  bool CommandSent() const { return !adapter_.Opcodes().empty(); }
  const SlotWatch& Watched() const { return watch_; }

private:
  int32_t code_;
  ScriptedAdapter adapter_;
  // Must stay below adapter_: members are built in declaration order, and this initializer already
  // calls into the adapter.
  RequestQueue queue_{adapter_.Sender()};
  SlotWatch watch_;
  // Large enough for a log tail or an image, and aligned because the constructor builds a
  // ConfigImage at its start.
  alignas(ConfigImage) uint8_t buffer_[kLogTailBufferSize + sizeof(ConfigImage)] = {};
  RequestBlock block_;
};

using RequestTableTest = DispatcherTest;

TEST_F(RequestTableTest, TheWrittenTableNamesEveryCodeInOrder) {
  // Has to stop the test on failure, since the loop below indexes the table up to REQ_LAST.
  ASSERT_EQ(std::size(kTable), static_cast<size_t>(REQ_LAST + 1));
  for (int32_t code = 0; code <= REQ_LAST; ++code) EXPECT_EQ(kTable[code].code, code);
}

TEST_F(RequestTableTest, EachCodeRunsWhenItsRowSaysAndFreesItsSlotWhenItsRowSays) {
  for (const Expected& row : kTable) {
    SCOPED_TRACE(row.code);
    // Comes before the settings below and before the queue is built, so nothing left by the
    // previous row takes part. Scan-bound rows are expected to run here although ScanFinished is
    // not touched, so the reset state must not hold them back.
    ResetEngineStateForTest();
    Dispatcher().LoggedIn = true;
    Completions().clear();
    OneRequest request(row.code);
    // A slot tells three states apart by its code: row.code is queued, row.code + REQ_RUNNING is
    // running, and 0 is free.
    const int32_t running = row.code + REQ_RUNNING;
    ASSERT_EQ(request.Enqueue(), 0);

    EXPECT_EQ(IsDeferredRequest(row.code), row.runs == kDeferred);
    EXPECT_EQ(WaitsForScan(row.code), row.scanBound);
    EXPECT_EQ(IsWorkerRequest(row.code), row.slot == kUntilCompletion);
    // A queued code 0 reads the same as a free slot, so the checks further down could not tell the
    // two apart.
    if (row.slot == kLooksFree) {
      EXPECT_EQ(request.SlotCode(), 0);
      request.Pass();
      EXPECT_FALSE(request.CommandSent());
      EXPECT_TRUE(Completions().empty());
      continue;
    }
    if (row.runs == kDeferred) {
      EXPECT_FALSE(request.AnythingSent()) << "no pass inside Enqueue";
      EXPECT_EQ(request.SlotCode(), row.code);
      EXPECT_TRUE(Completions().empty());
      // Whichever branch was taken, exactly one pass has run from here on. The pass counts below
      // build on that.
      request.Pass();
    } else {
      EXPECT_TRUE(request.AnythingSent()) << "a pass ran inside Enqueue";
    }

    // A reference, not a copy: the passes run inside the switch add to the same record.
    const SlotWatch& seen = request.Watched();
    switch (row.slot) {
      case kFreedBefore:
        // Some requests in this group may finish without a command, and an empty record then
        // counts as agreement. The kFreedAfterCommand case has no such default, so there a missing
        // command fails.
        EXPECT_EQ(seen.atCommand.value_or(0), 0);
        EXPECT_EQ(seen.atCallback, (std::vector<int32_t>{0}));
        break;
      case kFreedAfterCommand:
        EXPECT_EQ(seen.atCommand, running);
        EXPECT_EQ(seen.atCallback, (std::vector<int32_t>{0}));
        break;
      case kFreedAfterCallback:
        EXPECT_EQ(seen.atCommand.value_or(running), running);
        EXPECT_EQ(seen.atCallback, (std::vector<int32_t>{running}));
        break;
      case kAfterTenPasses:
        // Enqueue ran pass 1 and these eight make nine. The request is still queued under its
        // plain code, and the single Pass after the checks is the tenth.
        for (int pass = 2; pass <= 9; ++pass) request.Pass();
        EXPECT_TRUE(seen.atCallback.empty()) << "nine passes";
        EXPECT_EQ(request.SlotCode(), row.code);
        request.Pass();
        EXPECT_EQ(seen.atCallback, (std::vector<int32_t>{running}));
        break;
      case kUntilCompletion:
        EXPECT_EQ(seen.atCommand, running);
        // No completion event is delivered here, so a further pass must neither call back nor free
        // the slot.
        request.Pass();
        EXPECT_TRUE(seen.atCallback.empty());
        EXPECT_EQ(request.SlotCode(), running);
        // Skips the check after the switch, because this slot is still occupied.
        continue;
      case kNeverRun:
        for (int pass = 0; pass < 3; ++pass) request.Pass();
        EXPECT_FALSE(request.CommandSent());
        EXPECT_TRUE(seen.atCallback.empty());
        // The plain code, not the running one: the request was passed over, not started.
        EXPECT_EQ(request.SlotCode(), row.code);
        continue;
      case kLooksFree:
        break;
    }
    EXPECT_EQ(request.SlotCode(), 0) << "free once its request has ended";
  }
}

TEST_F(RequestTableTest, ScanBoundCodesStayQueuedWhileTheChannelsAreScanned) {
  for (const Expected& row : kTable) {
    // These rows cannot meet the last check of the loop. After one or two passes the slot still
    // holds the row's own code, which for code 0 is the same as free.
    if (row.slot == kLooksFree || row.slot == kNeverRun || row.slot == kAfterTenPasses) continue;
    SCOPED_TRACE(row.code);
    ResetEngineStateForTest();
    Dispatcher().LoggedIn = true;
    // Set before Enqueue, because a kAtOnce request gets its first pass in there.
    Dispatcher().ScanFinished = false;
    OneRequest request(row.code);
    request.Enqueue();
    request.Pass();
    if (row.scanBound) {
      EXPECT_FALSE(request.CommandSent());
      EXPECT_TRUE(request.Watched().atCallback.empty());
      EXPECT_EQ(request.SlotCode(), row.code);
      Dispatcher().ScanFinished = true;
      request.Pass();
    }
    // Compared with the queued code rather than with 0, since a worker request has started but
    // still holds its slot as running. For rows that are not scan-bound, it shows that they ran
    // with the scan unfinished.
    EXPECT_NE(request.SlotCode(), row.code) << "ran once the scan had finished";
  }
}

}  // namespace
