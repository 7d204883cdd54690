/*
 * Runs request queues against scripted adapters and checks which commands leave them, which status
 * reaches the callback and what the slots and the dispatcher's global state hold afterwards. A
 * test scripts its answers first and then calls Enqueue, which runs a pass itself unless the code
 * is deferred; a deferred code needs a later RunRequests. A pass that reaches its tail polls for
 * one adapter event, and the later tests feed that poll to get worker completions, notifications,
 * log lines and the fatal exit. The Dispatcher() state is shared by the fixture's queue and the
 * local ones, so a case that depends on a field has to set or reset it first.
 */
#include <cstring>
#include <functional>
#include <set>
#include <string>

#include "engine/engine_state.h"
#include "engine/events/adapter_info.h"
#include "engine/requests/request_codes.h"
#include "platform/base/byte_order.h"
#include "platform/win32/message_box.h"
#include "tests/engine/requests/dispatcher_fixture.h"

using namespace testing_support;

namespace {

using RequestQueueTest = DispatcherTest;

// A command a case expects. Zero and empty values double as "not compared": p1 to p3 are checked
// together as soon as one of them is nonzero, and the given bytes once the list is not empty.
// {OP_INITIALIZE, 2, 0, 0} therefore checks three parameters, while {OP_FLUSH_CACHE} checks the
// opcode alone.
struct Expected {
  uint8_t opcode = 0;
  int32_t p1 = 0, p2 = 0, p3 = 0;
  std::vector<uint8_t> given = {};
};

// One request of the table: what is queued, what the adapter answers, the commands that go
// out (event polls aside) and what the callback and the data buffer get.
struct RequestCase {
  const char* name;
  int32_t code;
  // The meaning depends on the code: a packed channel and target for device requests, otherwise a
  // plain number such as the 2 that goes out as p1 of the initialize command.
  int32_t arg;
  // Passed as Enqueue's fifth argument; the hot spare case shows it arriving unchanged as p3
  // (777).
  int32_t extra1;
  // May be null; the adapter then answers each command with result 0 and no data.
  std::function<void(ScriptedAdapter&)> script;
  std::vector<Expected> commands;  // opcode and p1-p3 (and given bytes when listed)
  // What the callback receives, which need not be the adapter's result: a rebuild progress refused
  // with 7 is reported as 1, and progress that reads 100 as REQUEST_COMPLETE.
  int32_t status;
  // Looks at the data buffer after the request has ended; null when the case has nothing to check
  // there.
  std::function<void(const uint8_t* data)> check;
  // The loop grows this with zeros. A fill of {9, 9, 9, 9} reads back as 0x09090909, which tells a
  // handler that stored 0 from one that left the word alone.
  std::vector<uint8_t> data = {};  // the data buffer as the caller fills it
};

// Builds the inquiry answer with the engine's own encoder, so the cases need not know where the
// channel count lies in the bytes.
std::vector<uint8_t> AdapterInquiryWithChannels(uint8_t channels) {
  AdapterInfo info;
  info.channelCount = channels;
  // The encoder gets a bare pointer and no length, so the buffer must have the full size
  // beforehand.
  std::vector<uint8_t> bytes(ADAPTER_INFO_SIZE);
  EncodeAdapterInfo(info, bytes.data());
  return bytes;
}

// Reads the little-endian result word as signed. The device kind case relies on that: the answer
// byte 0x85 is 133 unsigned, but the word must hold it sign-extended, as -123.
int32_t Word(const uint8_t* data) { return static_cast<int32_t>(le::Get32(data)); }

// Walks one request per row through a fresh queue, from Enqueue to the callback, and compares the
// commands, the status and the data buffer with the row.
TEST_F(RequestQueueTest, EachCodeSendsItsCommandsAndReportsItsStatus) {
  // Packs the channel into the high four bits and the target into the low four, giving 18 (0x12);
  // the handlers must split it again into p1 = 1 and p2 = 2.
  const int32_t dev = 1 * 16 + 2;  // channel 1, target 2
  // The commands of a row are listed in the order they must go out. Rows that share a code cover
  // success, refusal and missing data, because a handler may treat the status and the stored word
  // differently in each.
  std::vector<RequestCase> cases = {
      {"device kind", REQ_GET_DEVICE_KIND, dev, 0,
       [](ScriptedAdapter& a) { a.Once(PCMD_IDENTIFY_DEVICE, {0, std::vector<uint8_t>(39, 0x85)}); },
       {{PCMD_IDENTIFY_DEVICE, 1, 2, 7}}, 0, [](const uint8_t* d) { EXPECT_EQ(Word(d), -123); }},
      {"device kind refused", REQ_GET_DEVICE_KIND, dev, 0,
       [](ScriptedAdapter& a) { a.Once(PCMD_IDENTIFY_DEVICE, {2, std::vector<uint8_t>(39, 0x85)}); },
       {{PCMD_IDENTIFY_DEVICE, 1, 2, 7}}, 2, [](const uint8_t* d) { EXPECT_EQ(Word(d), 0); },
       {9, 9, 9, 9}},
      {"device kind without an answer", REQ_GET_DEVICE_KIND, dev, 0,
       [](ScriptedAdapter& a) { a.Once(PCMD_IDENTIFY_DEVICE, {0, {}}); }, {{PCMD_IDENTIFY_DEVICE, 1, 2, 7}}, 255,
       [](const uint8_t* d) { EXPECT_EQ(Word(d), 0); }, {9, 9, 9, 9}},
      {"device size with the adapter's reserve", REQ_GET_DEVICE_SIZE, dev, 0,
       [](ScriptedAdapter& a) {
         // A flag of 1 makes the size request hold back the adapter's reserve of 2048 blocks. The
         // flag is asked first, and when that command fails, as two rows further down, the
         // capacity is not read at all.
         a.Once(OP_GET_CAPACITY_FLAG, {0, {1}});
         // The capacity answer is big-endian: the first four bytes are 0x00100820 and the last
         // four 512. The size must come out as 0x100800 - 0x800 = 0x100000, so the trailing 0x20
         // does not survive.
         a.Once(PCMD_READ_CAPACITY, {0, {0x00, 0x10, 0x08, 0x20, 0, 0, 2, 0}});
       },
       {{OP_GET_CAPACITY_FLAG, 1, 0, 0, {0}}, {PCMD_READ_CAPACITY, 1, 2, 0}}, 0,
       [](const uint8_t* d) { EXPECT_EQ(Word(d), 0x100800 - 2048); }},
      {"device size of a tiny device stays 0", REQ_GET_DEVICE_SIZE, dev, 0,
       [](ScriptedAdapter& a) {
         a.Once(OP_GET_CAPACITY_FLAG, {0, {1}});
         // 0x810 is 2064, just 16 above the reserve of 2048. The result must be exactly 0, neither
         // the leftover 16 nor a negative number, and it has to overwrite the 9s in the buffer.
         a.Once(PCMD_READ_CAPACITY, {0, {0, 0, 0x08, 0x10, 0, 0, 2, 0}});
       },
       {{OP_GET_CAPACITY_FLAG}, {PCMD_READ_CAPACITY, 1, 2, 0}}, 0,
       [](const uint8_t* d) { EXPECT_EQ(Word(d), 0); }, {9, 9, 9, 9}},
      {"device size without the flag", REQ_GET_DEVICE_SIZE, dev, 0,
       [](ScriptedAdapter& a) { a.Once(OP_GET_CAPACITY_FLAG, {3, {}}); }, {{OP_GET_CAPACITY_FLAG}}, 3,
       [](const uint8_t* d) { EXPECT_EQ(Word(d), 0x09090909); }, {9, 9, 9, 9}},
      {"initialize", REQ_INITIALIZE, 2, 0, nullptr, {{OP_INITIALIZE, 2, 0, 0}}, 0, nullptr},
      {"initialize progress at 100", REQ_INITIALIZE_PROGRESS, 2, 0,
       [](ScriptedAdapter& a) { a.Once(OP_INITIALIZE_PROGRESS, {0, Word32(100)}); },
       {{OP_INITIALIZE_PROGRESS, 2, 0, 0}}, REQUEST_COMPLETE,
       [](const uint8_t* d) { EXPECT_EQ(Word(d), 100); }},
      {"check progress midway", REQ_CHECK_CONSISTENCY_PROGRESS, 1, 0,
       [](ScriptedAdapter& a) { a.Once(OP_CHECK_CONSISTENCY_PROGRESS, {0, Word32(50)}); },
       {{OP_CHECK_CONSISTENCY_PROGRESS, 1, 0, 0}}, 0, [](const uint8_t* d) { EXPECT_EQ(Word(d), 50); }},
      {"check progress refused", REQ_CHECK_CONSISTENCY_PROGRESS, 1, 0,
       [](ScriptedAdapter& a) { a.Once(OP_CHECK_CONSISTENCY_PROGRESS, {2, Word32(100)}); },
       {{OP_CHECK_CONSISTENCY_PROGRESS, 1, 0, 0}}, 2, nullptr},
      {"rebuild progress refused reports 1", REQ_REBUILD_PROGRESS, dev, 0,
       [](ScriptedAdapter& a) { a.Once(OP_REBUILD_PROGRESS, {7, {}}); }, {{OP_REBUILD_PROGRESS, 1, 2, 0}},
       1, nullptr},
      {"rebuild progress done", REQ_REBUILD_PROGRESS, dev, 0,
       [](ScriptedAdapter& a) { a.Once(OP_REBUILD_PROGRESS, {0, Word32(100)}); }, {{OP_REBUILD_PROGRESS}},
       REQUEST_COMPLETE, nullptr},
      {"check consistency", REQ_CHECK_CONSISTENCY, 3, 0, nullptr, {{OP_CHECK_CONSISTENCY, 3, 0, 0}}, 0,
       nullptr},
      {"start device", REQ_START_DEVICE, dev, 0, nullptr, {{OP_START_DEVICE, 1, 2, 1}}, 0, nullptr},
      {"spin up", REQ_SPIN_UP, dev, 0, nullptr, {{OP_START_DEVICE, 1, 2, 2}}, 0, nullptr},
      {"spin down", REQ_SPIN_DOWN, dev, 0, nullptr, {{OP_STOP_DEVICE, 1, 2, 0}}, 0, nullptr},
      {"make online", REQ_MAKE_ONLINE, dev, 0, nullptr, {{OP_SET_DEVICE_STATE, 1, 2, 3}}, 0, nullptr},
      {"fail drive", REQ_FAIL_DRIVE, dev, 0, [](ScriptedAdapter& a) { a.Once(OP_SET_DEVICE_STATE, {4, {}}); },
       {{OP_SET_DEVICE_STATE, 1, 2, 4}}, 4, nullptr},
      {"make hot spare", REQ_MAKE_HOTSPARE, dev, 777, nullptr, {{PCMD_MAKE_HOTSPARE, 1, 2, 777}}, 0,
       nullptr},
      {"start rebuild", REQ_START_REBUILD, dev, 0, nullptr, {{OP_START_REBUILD, 1, 2, 0}}, 0, nullptr},
      {"abort rebuild", REQ_ABORT_REBUILD, dev, 0, nullptr, {{OP_ABORT_REBUILD, 1, 2, 0}}, 0, nullptr},
      {"start diagnostics refused", REQ_START_DIAGNOSTICS, dev, 0,
       [](ScriptedAdapter& a) { a.Once(PCMD_START_DIAGNOSTICS, {255, {}}); },
       {{PCMD_START_DIAGNOSTICS, 1, 2, 2}}, 1, nullptr},
      {"diagnostic progress", REQ_DIAG_PROGRESS, dev, 0,
       [](ScriptedAdapter& a) { a.Once(PCMD_DIAG_PROGRESS, {0, {42}}); }, {{PCMD_DIAG_PROGRESS, 1, 2, 0}},
       0, [](const uint8_t* d) { EXPECT_EQ(Word(d), 42); }},
      {"diagnostic progress refused leaves the word", REQ_DIAG_PROGRESS, dev, 0,
       [](ScriptedAdapter& a) { a.Once(PCMD_DIAG_PROGRESS, {2, {42}}); }, {{PCMD_DIAG_PROGRESS}}, 1,
       [](const uint8_t* d) { EXPECT_EQ(Word(d), 0x09090909); }, {9, 9, 9, 9}},
      {"abort diagnostics", REQ_ABORT_DIAGNOSTICS, dev, 0, nullptr, {{PCMD_ABORT_DIAGNOSTICS, 1, 2, 0}}, 0,
       nullptr},
      {"flush cache", REQ_FLUSH_CACHE, 0, 0, [](ScriptedAdapter& a) { a.Once(OP_FLUSH_CACHE, {5, {}}); },
       {{OP_FLUSH_CACHE}}, 5, nullptr},
      {"deactivate channel reports a refusal", REQ_DEACTIVATE_CHANNEL, 1, 0,
       [](ScriptedAdapter& a) { a.Once(OP_DEACTIVATE_CHANNEL, {4, {}}); },
       {{OP_DEACTIVATE_CHANNEL, 1, 0, 0}}, 4, nullptr},
      {"activate channel reports a refusal", REQ_ACTIVATE_CHANNEL, 2, 0,
       [](ScriptedAdapter& a) { a.Once(OP_ACTIVATE_CHANNEL, {255, {}}); },
       {{OP_ACTIVATE_CHANNEL, 2, 0, 0}}, 255, nullptr},
      {"termination", REQ_SET_TERMINATION, 1, 0, [](ScriptedAdapter& a) { a.Once(OP_ACTIVATE_CHANNEL, {3, {}}); },
       {{OP_ACTIVATE_CHANNEL, 1, 3, 0}}, 3, nullptr, {3, 0, 0, 0}},
      {"rebuild rate", REQ_GET_REBUILD_RATE, 0, 0,
       [](ScriptedAdapter& a) { a.Once(OP_GET_REBUILD_RATE, {0, {200}}); }, {{OP_GET_REBUILD_RATE}}, 0,
       [](const uint8_t* d) { EXPECT_EQ(Word(d), 200); }},
      {"set rebuild rate", REQ_SET_REBUILD_RATE, 0, 0, nullptr, {{OP_SET_REBUILD_RATE, 0, 0, 0, {30}}}, 0,
       nullptr, {30, 0, 0, 0}},
      {"list adapters", REQ_LIST_ADAPTERS, 0, 0,
       [](ScriptedAdapter& a) {
         // The count is asked before the inquiry. If it is refused, as in the next row, the
         // inquiry is not sent, the word becomes 0 and the status 1.
         a.Once(PCMD_ADAPTER_COUNT, {0, {2}});
         a.Once(OP_ADAPTER_INQUIRY, {0, AdapterInquiryWithChannels(2)});
       },
       {{PCMD_ADAPTER_COUNT}, {OP_ADAPTER_INQUIRY}}, 0, [](const uint8_t* d) { EXPECT_EQ(Word(d), 2); }},
      {"list adapters without a count", REQ_LIST_ADAPTERS, 0, 0,
       [](ScriptedAdapter& a) { a.Once(PCMD_ADAPTER_COUNT, {170, {}}); }, {{PCMD_ADAPTER_COUNT}}, 1,
       [](const uint8_t* d) { EXPECT_EQ(Word(d), 0); }, {9, 9, 9, 9}},
      {"channel info", REQ_GET_CHANNEL_INFO, 1, 0,
       [](ScriptedAdapter& a) { a.Once(OP_GET_CHANNEL_INFO, {0, {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'}}); },
       {{OP_GET_CHANNEL_INFO, 1, 0, 0}}, 0,
       [](const uint8_t* d) { EXPECT_STREQ(reinterpret_cast<const char*>(d), "ABCDEFGH"); },
       std::vector<uint8_t>(12, 'x')},
      {"channel info refused", REQ_GET_CHANNEL_INFO, 1, 0, [](ScriptedAdapter& a) { a.Once(OP_GET_CHANNEL_INFO, {2, {}}); },
       {{OP_GET_CHANNEL_INFO}}, 1, nullptr},
      {"abort initialize done", REQ_ABORT_INITIALIZE, 2, 0, nullptr, {{OP_ABORT_INITIALIZE, 2, 0, 0}},
       REQUEST_COMPLETE, nullptr},
      {"abort initialize refused", REQ_ABORT_INITIALIZE, 2, 0,
       [](ScriptedAdapter& a) { a.Once(OP_ABORT_INITIALIZE, {1, {}}); }, {{OP_ABORT_INITIALIZE}}, 0, nullptr},
      {"abort check consistency", REQ_ABORT_CHECK_CONSISTENCY, 2, 0,
       [](ScriptedAdapter& a) { a.Once(OP_ABORT_CHECK_CONSISTENCY, {6, {}}); },
       {{OP_ABORT_CHECK_CONSISTENCY, 2, 0, 0}}, 6, nullptr},
      {"alarm query", REQ_ALARM_QUERY, 0, 0, [](ScriptedAdapter& a) { a.Once(OP_ALARM_CONTROL, {0, {1}}); },
       {{OP_ALARM_CONTROL, 0, 0, 0, {3}}}, 0, [](const uint8_t* d) { EXPECT_EQ(Word(d), 1); }},
      {"alarm query refused stores nothing", REQ_ALARM_QUERY, 0, 0,
       [](ScriptedAdapter& a) { a.Once(OP_ALARM_CONTROL, {255, {}}); }, {{OP_ALARM_CONTROL, 0, 0, 0, {3}}},
       255, [](const uint8_t* d) { EXPECT_EQ(Word(d), 0x09090909); }, {9, 9, 9, 9}},
      {"alarm disable", REQ_ALARM_DISABLE, 0, 0, nullptr, {{OP_ALARM_CONTROL, 0, 0, 0, {0}}}, 0, nullptr},
      {"alarm enable refused", REQ_ALARM_ENABLE, 0, 0, [](ScriptedAdapter& a) { a.Once(OP_ALARM_CONTROL, {2, {}}); },
       {{OP_ALARM_CONTROL, 0, 0, 0, {1}}}, 2, nullptr},
      {"alarm action 2", REQ_ALARM_ACTION_2, 0, 0, nullptr, {{OP_ALARM_CONTROL, 0, 0, 0, {2}}}, 0, nullptr},
      {"reconstruction progress", REQ_RECONSTRUCTION_PROGRESS, 1, 0,
       [](ScriptedAdapter& a) { a.Once(OP_RECONSTRUCTION_PROGRESS, {0, {77}}); },
       {{OP_RECONSTRUCTION_PROGRESS, 1, 0, 0}}, 0, [](const uint8_t* d) { EXPECT_EQ(d[0], 77); }},
      {"channel count at most 3", REQ_GET_CHANNEL_COUNT, 0, 0,
       [](ScriptedAdapter& a) { a.Once(OP_ADAPTER_INQUIRY, {0, AdapterInquiryWithChannels(4)}); },
       {{OP_ADAPTER_INQUIRY}, {OP_READ_CHECK_CONDITIONS}}, 0,
       [](const uint8_t* d) { EXPECT_EQ((std::vector<uint8_t>{d[0], d[1]}), (std::vector<uint8_t>{3, 3})); }},
      {"channel count when the inquiry fails", REQ_GET_CHANNEL_COUNT, 0, 0,
       [](ScriptedAdapter& a) { a.Once(OP_ADAPTER_INQUIRY, {170, {}}); },
       {{OP_ADAPTER_INQUIRY}, {OP_READ_CHECK_CONDITIONS}}, 170,
       [](const uint8_t* d) { EXPECT_EQ((std::vector<uint8_t>{d[0], d[1]}), (std::vector<uint8_t>{2, 2})); }},
      {"driver statistics report their status", REQ_DRIVER_STATISTICS, 0, 0,
       [](ScriptedAdapter& a) { a.Once(PCMD_DRIVER_STATISTICS, {170, {}}); }, {{PCMD_DRIVER_STATISTICS}}, 170,
       nullptr},
      {"clear config writes a zero block", REQ_CLEAR_CONFIG, 0, 0, nullptr,
       {{OP_WRITE_CONFIG, 0, 0, 0, std::vector<uint8_t>(kAdapterConfigBlockSize, 0)}}, 0, nullptr},
      {"clear log", REQ_CLEAR_LOG, 0, 0, nullptr, {}, 0, nullptr},
      {"device table", REQ_GET_DEVICE_TABLE, 0, 0, nullptr, {}, 0, nullptr},
      {"reserved 4", REQ_RESERVED_4, 0, 0, nullptr, {}, 0, nullptr},
      {"reserved 38", REQ_RESERVED_38, 0, 0, nullptr, {}, 0, nullptr},
      {"enclosure test of no enclosure", REQ_ENCLOSURE_ALARM_TEST, dev, 0,
       [](ScriptedAdapter& a) { a.Once(PCMD_IDENTIFY_DEVICE, {0, std::vector<uint8_t>(39, 0)}); },
       {{PCMD_IDENTIFY_DEVICE}}, 255, nullptr},
  };
  for (const RequestCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Puts the global state back, since a request of the previous row may have changed it.
    ResetEngineStateForTest();
    // Must follow the reset: without a login a pass would send nothing and the callback would not
    // come.
    Dispatcher().LoggedIn = true;
    // The device kind rows expect this 7 as p3 of the identify command.
    Dispatcher().CurrentSession = 7;
    Completions().clear();
    // A new adapter for each row, so neither an unused one-time answer nor a recorded command
    // carries over.
    ScriptedAdapter scripted;
    if (c.script) c.script(scripted);
    RequestQueue local(scripted.Sender());
    std::vector<uint8_t> data = c.data;
    // Keeps the row's own bytes at the front and gives handlers that write more than a word enough
    // room. It has to come before data() is taken below, because resizing can move the buffer.
    data.resize(256, 0);
    RequestBlock block;
    block.data = data.data();
    block.status = REQUEST_PENDING;
    int slot = local.Enqueue(c.code, c.arg, RecordCompletion, &block, c.extra1, 0);
    ASSERT_EQ(slot, 0);
    // A deferred code is only stored by Enqueue, so it needs this pass. The other codes have had
    // theirs already.
    if (IsDeferredRequest(c.code)) local.RunRequests();
    // An assertion, because the lines below index the first completion. Exactly one is required,
    // so a request that calls back twice fails here too.
    ASSERT_EQ(Completions().size(), 1u);
    EXPECT_EQ(Completions()[0].status, c.status);
    EXPECT_EQ(Completions()[0].arg, c.arg);
    EXPECT_EQ(Completions()[0].block, &block);
    EXPECT_EQ(local.Slot(0).code, 0) << "the slot is free once its request has ended";
    std::vector<SentCommand> sent;
    // Opcodes() would drop the polls as well, but it returns bare opcodes, and the parameters and
    // data of each command are needed here.
    for (const auto& s : scripted.sent)
      if (s.opcode != PCMD_POLL_EVENT) sent.push_back(s);
    // Stops the test on a mismatch, since the loop uses the same index for both lists.
    ASSERT_EQ(sent.size(), c.commands.size());
    for (size_t i = 0; i < sent.size(); ++i) {
      EXPECT_EQ(sent[i].opcode, c.commands[i].opcode) << "command " << i;
      if (c.commands[i].p1 || c.commands[i].p2 || c.commands[i].p3) {
        EXPECT_EQ(sent[i].p1, c.commands[i].p1) << "command " << i;
        EXPECT_EQ(sent[i].p2, c.commands[i].p2) << "command " << i;
        EXPECT_EQ(sent[i].p3, c.commands[i].p3) << "command " << i;
      }
      if (!c.commands[i].given.empty()) {
        EXPECT_EQ(sent[i].given, c.commands[i].given) << "command " << i;
      }
      // The adapter count is expected at adapter 0 whatever adapter is selected; the other
      // commands must carry the current adapter.
      uint8_t adapterZero = sent[i].opcode == PCMD_ADAPTER_COUNT;
      EXPECT_EQ(sent[i].adapter, adapterZero ? 0 : Dispatcher().CurrentAdapter);
    }
    if (c.check) c.check(data.data());
  }
}

// A code without a handler is accepted and then holds its slot: passes skip over it without a
// callback and without freeing it, so a caller waiting for such a request would wait on.
TEST_F(RequestQueueTest, UnhandledCodesKeepTheirSlotAndNeverCallBack) {
  // Ten codes, which fill slots 0 to 9 in this order; the last one, 200, is looked up in slot 9
  // below.
  for (int32_t code : std::initializer_list<int32_t>{REQ_RESERVED_7, REQ_RESERVED_8, REQ_RESERVED_9, REQ_RESERVED_15, REQ_RESERVED_25,
                       REQ_RESERVED_39, REQ_RESERVED_43, REQ_RESERVED_69, 72, 200})
    queue.Enqueue(code, 0, RecordCompletion, nullptr);
  for (int i = 0; i < 3; ++i) queue.RunRequests();
  EXPECT_TRUE(Completions().empty());
  EXPECT_EQ(queue.Slot(9).code, 200);
  // The new request gets the first free slot. Had a pass freed one of the ten, the answer would be
  // below 10.
  EXPECT_EQ(queue.Enqueue(REQ_INITIALIZE, 0, RecordCompletion, nullptr), 10);
}

// The progress and abort requests of long operations wait for the next pass; every other
// code runs a pass before Enqueue returns.
TEST_F(RequestQueueTest, DeferredCodesWaitForThePassOthersRunInsideEnqueue) {
  // Written out as numbers and kept apart from IsDeferredRequest, so a change of that set shows up
  // here as a failure.
  const std::set<int32_t> deferred = {17, 19, 21, 22, 23, 27, 28, 55, 56, 62, 63};
  // Starts at 1 because code 0 marks a free slot.
  for (int32_t code = 1; code <= REQ_LAST; ++code) {
    SCOPED_TRACE(code);
    // Each code needs the same start. A logged-out state left by an earlier code would keep the
    // pass from sending anything and make the next code look deferred.
    ResetEngineStateForTest();
    Dispatcher().LoggedIn = true;
    ScriptedAdapter scripted;
    RequestQueue local(scripted.Sender());
    // Passes no block at all, so the handlers have to cope with a request that has nowhere to put
    // its data.
    int slot = local.Enqueue(code, 0, RecordCompletion, nullptr);
    // A logout ends its pass before the poll, but it sends its own close command and so still
    // counts as having run.
    const bool ran = !scripted.sent.empty();  // a pass sends at least its event poll
    EXPECT_EQ(ran, deferred.count(code) == 0);
    // The slot is checked for deferred codes alone, since others may rightly keep theirs, like a
    // worker request or a code without a handler.
    if (deferred.count(code) == 0) continue;
    EXPECT_EQ(local.Slot(slot).code, code);
    local.RunRequests();
    EXPECT_EQ(local.Slot(slot).code, 0) << "run by the next pass";
  }
  Completions().clear();
  adapter.sent.clear();
  queue.Enqueue(REQ_INITIALIZE, 4, RecordCompletion, nullptr);
  ASSERT_EQ(Completions().size(), 1u) << "ran before Enqueue returned";
  EXPECT_EQ(adapter.Opcodes(), (std::vector<uint8_t>{OP_INITIALIZE}));
  // One poll means one pass: Enqueue does not run a second one after the request has ended.
  EXPECT_EQ(adapter.Count(PCMD_POLL_EVENT), 1);
}

// While logged out, a pass looks for a queued login and does nothing if there is none. When it
// finds one, it starts at that slot and goes on from there, leaving the earlier slots to the next
// pass.
TEST_F(RequestQueueTest, BeforeLoginOnlyTheFirstLoginAndWhatFollowsItRun) {
  Dispatcher().LoggedIn = false;
  queue.RunRequests();
  EXPECT_TRUE(adapter.sent.empty()) << "no login queued: nothing, not even the event poll";

  // Spin-up is not deferred, so Enqueue does start a pass; the missing login is what holds the
  // request back.
  queue.Enqueue(REQ_SPIN_UP, 0x12, RecordCompletion, nullptr);  // slot 0, waits
  EXPECT_TRUE(adapter.sent.empty());
  queue.Enqueue(REQ_REBUILD_PROGRESS, 0x13, RecordCompletion, nullptr);  // slot 1, deferred
  // This answer stays unused through the next pass and is taken by the login further down.
  adapter.Once(PCMD_OPEN_SESSION, {CMD_OK, {}});
  queue.RunRequests();
  EXPECT_TRUE(adapter.sent.empty());
  // The login lands in slot 2 and runs at once, and the slots after it with it.
  queue.Enqueue(REQ_LOGIN, 0, RecordCompletion, nullptr);
  EXPECT_TRUE(Dispatcher().LoggedIn);
  EXPECT_EQ(adapter.Opcodes(), (std::vector<uint8_t>{PCMD_OPEN_SESSION}));
  EXPECT_EQ(queue.Slot(0).code, REQ_SPIN_UP) << "slots before the login wait for a later pass";
  queue.RunRequests();
  // The waiting requests then go out in slot order, 0 before 1, although the login was queued
  // after both.
  EXPECT_EQ(adapter.Opcodes(), (std::vector<uint8_t>{PCMD_OPEN_SESSION, OP_START_DEVICE, OP_REBUILD_PROGRESS}));
}

// Five codes are held back while the device scan runs. They keep their slots and do not block the
// slots behind them.
TEST_F(RequestQueueTest, ScanBoundCodesWaitUntilTheScanHasFinished) {
  Dispatcher().ScanFinished = false;
  const std::vector<int32_t> bound = {REQ_REBUILD_PROGRESS, REQ_ABORT_REBUILD, REQ_FORMAT_DEVICE,
                                      REQ_DIAG_PROGRESS, REQ_ABORT_DIAGNOSTICS};
  for (int32_t code : bound) queue.Enqueue(code, 0x10, RecordCompletion, nullptr);
  // Not bound to the scan, so from slot 5 it overtakes the five waiting requests in slots 0 to 4.
  queue.Enqueue(REQ_INITIALIZE_PROGRESS, 0, RecordCompletion, nullptr);
  queue.RunRequests();
  // Formatting is not deferred and had a pass inside its own Enqueue, yet its command must be
  // missing here as well.
  EXPECT_EQ(adapter.Opcodes(), (std::vector<uint8_t>{OP_INITIALIZE_PROGRESS}));
  for (size_t i = 0; i < bound.size(); ++i) EXPECT_EQ(queue.Slot(static_cast<int>(i)).code, bound[i]);
  Dispatcher().ScanFinished = true;
  // A single pass now runs the five in slot order, so no request has to be queued again once the
  // scan is done.
  queue.RunRequests();
  EXPECT_EQ(adapter.Opcodes(), (std::vector<uint8_t>{OP_INITIALIZE_PROGRESS, OP_REBUILD_PROGRESS, OP_ABORT_REBUILD,
                                                      PCMD_FORMAT_DEVICE, PCMD_DIAG_PROGRESS, PCMD_ABORT_DIAGNOSTICS}));
}

TEST_F(RequestQueueTest, AFullQueueRefusesTheNextRequest) {
  // Uses a deferred code because its requests stay queued. One that runs inside Enqueue would free
  // its slot again and the queue would not fill up.
  for (int i = 0; i < REQUEST_SLOTS; ++i) ASSERT_EQ(queue.Enqueue(REQ_REBUILD_PROGRESS, 0, RecordCompletion, nullptr), i);
  // A refusal shows only in the returned -1. The callback is not called and no pass runs, so the
  // caller has to check the result itself.
  EXPECT_EQ(queue.Enqueue(REQ_INITIALIZE, 0, RecordCompletion, nullptr), -1);
  EXPECT_TRUE(Completions().empty());
  EXPECT_TRUE(adapter.sent.empty());
}

TEST_F(RequestQueueTest, WaitPassesCallsBackOnItsTenthPassWithItsOwnCounter) {
  queue.Enqueue(REQ_WAIT_PASSES, 5000, RecordCompletion, nullptr);  // an index no device has
  // Passes two to nine, eight calls in all; the tenth must come from the next Enqueue.
  for (int pass = 2; pass < 10; ++pass) queue.RunRequests();  // Enqueue ran the first
  EXPECT_TRUE(Completions().empty());
  // Slot 0 is still taken when this request is stored, so it lands in slot 1. The pass then
  // started inside Enqueue is the tenth for slot 0 and the first for slot 1.
  queue.Enqueue(REQ_WAIT_PASSES, 5000, RecordCompletion, nullptr);  // the tenth pass; the same device, its own count
  ASSERT_EQ(Completions().size(), 1u);
  EXPECT_EQ(queue.Slot(0).code, 0);
  // The counters belong to slots, not to the requested index: the finished request leaves 0
  // behind, while slot 1 stands at 10 after its first pass although both requests name 5000.
  EXPECT_EQ(Dispatcher().WaitPassCounters[0], 0);
  EXPECT_EQ(Dispatcher().WaitPassCounters[1], 10);
}

// A command whose message box keeps messages flowing starts a nested pass; the request must
// not run a second time there, whether it is freed before its command or marked running.
TEST_F(RequestQueueTest, ANestedPassNeverRunsTheSameRequestTwice) {
  // Each of these codes sends one command, and the nested pass starts inside that command, at the
  // point where the slot could still look like waiting work.
  for (int32_t code : std::initializer_list<int32_t>{REQ_WRITE_CONFIG, REQ_CHANGE_POLICY, REQ_FLUSH_CACHE, REQ_ABORT_DIAGNOSTICS,
                       REQ_INITIALIZE, REQ_FORMAT_DEVICE}) {
    SCOPED_TRACE(code);
    ScriptedAdapter scripted;
    RequestQueue local(scripted.Sender());
    // The action runs after the command is recorded and before it is answered. If a nested pass
    // sent the same command again, the action would start once more, so a mistake here recurses.
    for (uint8_t op : {OP_WRITE_CONFIG, OP_FLUSH_CACHE, PCMD_ABORT_DIAGNOSTICS, OP_INITIALIZE, PCMD_FORMAT_DEVICE})
      scripted.During(op, [&local] { local.RunRequests(); });
    // Serves as the data of the configuration write; the other codes get the same block.
    ConfigImage image;
    RequestBlock block;
    block.data = &image;
    Completions().clear();
    const int slot = local.Enqueue(code, 0x11, RecordCompletion, &block);
    // Runs the deferred abort for the first time. For the other codes it is one more chance to run
    // wrongly a second time.
    local.RunRequests();
    EXPECT_EQ(scripted.Opcodes().size(), 1u);
    if (code == REQ_FORMAT_DEVICE) {  // ended by its worker's completion event
      EXPECT_TRUE(Completions().empty());
      // Takes the tag from the recorded command, because a completion is matched to its slot by
      // tag and not by opcode.
      scripted.QueueEvent({AEV_OPERATION_DONE, scripted.Last(PCMD_FORMAT_DEVICE)->tag, 0, 0, 0});
      local.RunRequests();
      local.RunRequests();
    }
    EXPECT_EQ(Completions().size(), 1u) << "called back once";
    EXPECT_EQ(local.Slot(slot).code, 0);
  }
  // Marked running also while the callback runs.
  static RequestQueue* nested;
  // The callback is a plain function pointer, and a lambda that captures could not become one, so
  // the queue is reached through a static.
  nested = &queue;
  // Starts a pass before recording anything. If the slot still held its plain code at this moment,
  // the pass would run the request again and enter this callback again.
  auto reentering = +[](int32_t status, int32_t arg, RequestBlock* block) {
    nested->RunRequests();
    return RecordCompletion(status, arg, block);
  };
  // One code that sends no command, one that sends one and one that ends after several passes, so
  // that the three ways to the callback are covered.
  for (int32_t code : std::initializer_list<int32_t>{REQ_RESERVED_4, REQ_FLUSH_CACHE, REQ_WAIT_PASSES}) {
    Completions().clear();
    queue.Enqueue(code, 0, reentering, nullptr);
    // The wait needs ten passes. Enqueue gave it the first, so ten more are enough and leave one
    // to show that nothing repeats.
    for (int i = 0; i < 10; ++i) queue.RunRequests();
    EXPECT_EQ(Completions().size(), 1u) << code;
  }
}

// A worker request goes through two phases: its command only starts the work and marks the slot as
// running, and a later completion event carrying the same tag calls back and frees the slot.
TEST_F(RequestQueueTest, WorkerRequestsEndWithTheirCompletionEvent) {
  const std::vector<std::pair<int32_t, uint8_t>> workers = {
      {REQ_FORMAT_DEVICE, PCMD_FORMAT_DEVICE}, {REQ_REWIND, PCMD_REWIND_DEVICE},
      {REQ_ERASE, PCMD_ERASE_DEVICE}, {REQ_EJECT, PCMD_EJECT_DEVICE}};
  for (auto [code, opcode] : workers) {
    SCOPED_TRACE(code);
    Completions().clear();
    int slot = queue.Enqueue(code, 0x21, RecordCompletion, nullptr);
    auto sent = adapter.Last(opcode);
    ASSERT_TRUE(sent.has_value());
    // The tag joins the slot with its generation, so a late completion can be told from one for a
    // newer request in the same slot.
    EXPECT_EQ(sent->tag, WorkerTag(slot, queue.Generation(slot)));
    EXPECT_EQ(sent->flags, CMDFLAG_THREAD);
    // 0x21 is channel 2, target 1.
    EXPECT_EQ(sent->p1, 2);
    EXPECT_EQ(sent->p2, 1);
    // Adding REQ_RUNNING keeps the original code readable while making it unequal to any waiting
    // code of the list, so passes do not start it again.
    EXPECT_EQ(queue.Slot(slot).code, code + REQ_RUNNING);
    queue.RunRequests();
    EXPECT_TRUE(Completions().empty());
    // The second field carries the worker's result. The 5 is not handed on: the callback gets 1.
    adapter.QueueEvent({AEV_OPERATION_DONE, sent->tag, 5, 0, 0});
    queue.RunRequests();
    ASSERT_EQ(Completions().size(), 1u);
    EXPECT_EQ(Completions()[0].status, 1) << "a worker result other than 0 is a failure";
    EXPECT_EQ(Completions()[0].arg, 0x21);
    EXPECT_EQ(queue.Slot(slot).code, 0);
  }
  // A refused start calls back with 1 and frees the slot.
  adapter.Once(PCMD_FORMAT_DEVICE, {255, {}});
  Completions().clear();
  // The refusal arrives inside Enqueue, so the callback has already run when it returns, and no
  // completion event will follow.
  queue.Enqueue(REQ_FORMAT_DEVICE, 0x21, RecordCompletion, nullptr);
  ASSERT_EQ(Completions().size(), 1u);
  EXPECT_EQ(Completions()[0].status, 1);
  EXPECT_EQ(queue.Slot(0).code, 0);
  // Tags naming no waiting request are dropped.
  Completions().clear();
  // No request is waiting here. The values 300 and -1 do not even fit the one-byte tag; cut to a
  // byte they would turn into 44 and 255, which could name a real request.
  for (int32_t tag : {0, 63, 300, -1}) adapter.QueueEvent({AEV_OPERATION_DONE, tag, 0, 0, 0});
  // A pass takes one event, so four events need four passes.
  for (int i = 0; i < 4; ++i) queue.RunRequests();
  EXPECT_TRUE(Completions().empty());
  // A dropped completion must leave the guard clear, or the poll would stop with no notification
  // around to release it.
  EXPECT_EQ(Dispatcher().PollGuard, 0);
}

// A logout drops every request without its callback. A worker request keeps its slot, out
// of use, until its worker reports; that completion ends nothing else and frees the slot.
TEST_F(RequestQueueTest, LogoutDropsEveryRequestAndLateCompletionsFindNothing) {
  queue.Enqueue(REQ_FORMAT_DEVICE, 0x05, RecordCompletion, nullptr);  // slot 0, waits for its worker
  // Read now, because the record of sent commands is cleared before the logout.
  uint8_t oldTag = adapter.Last(PCMD_FORMAT_DEVICE)->tag;
  // This code has no handler, so it reliably occupies slot 1 until the logout.
  queue.Enqueue(REQ_RESERVED_7, 0, RecordCompletion, nullptr);
  Dispatcher().ScanFinished = false;  // the rebuild progress waits
  queue.Enqueue(REQ_REBUILD_PROGRESS, 0x06, RecordCompletion, nullptr);
  // Nonzero values, so that the reset of the adapter and the session number sent with the close
  // command can be seen below.
  Dispatcher().CurrentAdapter = 2;
  Dispatcher().CurrentSession = 9;
  adapter.sent.clear();
  queue.Enqueue(REQ_LOGOUT, 0, RecordCompletion, nullptr);
  ASSERT_EQ(Completions().size(), 1u) << "only the logout's own callback";
  EXPECT_EQ(Completions()[0].status, 0);
  EXPECT_FALSE(Dispatcher().LoggedIn);
  EXPECT_EQ(Dispatcher().CurrentAdapter, 0);
  // The running mark with no code under it: not 0, so the slot is not handed out, and not a
  // request either, so nothing runs or calls back from it.
  EXPECT_EQ(queue.Slot(0).code, REQ_RUNNING) << "the format's worker still runs";
  EXPECT_EQ(queue.Slot(0).callback, nullptr);
  for (int i = 1; i < REQUEST_SLOTS; ++i) EXPECT_EQ(queue.Slot(i).code, 0) << i;
  ASSERT_EQ(adapter.Opcodes(), (std::vector<uint8_t>{PCMD_CLOSE_SESSION}));
  EXPECT_EQ(adapter.sent[0].p1, 9);
  // The close command goes to adapter 0, although adapter 2 was selected when the logout was
  // queued.
  EXPECT_EQ(adapter.sent[0].adapter, 0);
  EXPECT_EQ(adapter.Count(PCMD_POLL_EVENT), 0) << "a logout ends the pass";
  // Formatting is bound to the scan as well, and the next format would otherwise wait.
  Dispatcher().ScanFinished = true;

  // Logged in again, a new format takes another slot; the old worker's completion must not end it.
  Dispatcher().LoggedIn = true;
  Completions().clear();
  // Slot 1 and not 0, because the dropped format's worker has not reported yet. Reusing slot 0 now
  // would put two workers on one slot.
  EXPECT_EQ(queue.Enqueue(REQ_FORMAT_DEVICE, 0x07, RecordCompletion, nullptr), 1);
  uint8_t newTag = adapter.Last(PCMD_FORMAT_DEVICE)->tag;
  EXPECT_NE(newTag, oldTag);
  adapter.QueueEvent({AEV_OPERATION_DONE, oldTag, 0, 0, 0});
  queue.RunRequests();
  EXPECT_TRUE(Completions().empty());
  EXPECT_EQ(queue.Slot(0).code, 0) << "free once its worker reported";
  EXPECT_EQ(Dispatcher().PollGuard, 0);
  // With its own tag the new format ends normally, which shows that the late completion left it
  // untouched.
  adapter.QueueEvent({AEV_OPERATION_DONE, newTag, 0, 0, 0});
  queue.RunRequests();
  ASSERT_EQ(Completions().size(), 1u);
  EXPECT_EQ(Completions()[0].arg, 0x07);
}

// When closing the session fails, the state still becomes logged out, but the queue is kept.
// Queued requests stay in their slots and run after the next login, so their callers still get an
// answer.
TEST_F(RequestQueueTest, AFailedLogoutKeepsTheQueue) {
  // Holds the rebuild progress in its slot, so the logout's pass cannot run it first and leave
  // nothing to keep.
  Dispatcher().ScanFinished = false;
  queue.Enqueue(REQ_REBUILD_PROGRESS, 0x06, RecordCompletion, nullptr);
  adapter.Once(PCMD_CLOSE_SESSION, {255, {}});
  queue.Enqueue(REQ_LOGOUT, 0, RecordCompletion, nullptr);
  EXPECT_EQ(Completions().at(0).status, 255);
  EXPECT_FALSE(Dispatcher().LoggedIn);
  EXPECT_EQ(queue.Slot(0).code, REQ_REBUILD_PROGRESS);
}

TEST_F(RequestQueueTest, LoginAsksForViewOnlyWhenAllAccessIsHeld) {
  // The answer given to the message box and what must follow. The viewOnly value is also the p1
  // expected of the last open command: 0 asks for full access, 1 for viewing.
  struct Case {
    int answer;
    bool loggedIn;
    uint8_t viewOnly;
    int32_t status;
  };
  for (const Case c : {Case{IDYES, true, 1, 0}, Case{IDNO, false, 0, 157}}) {
    ResetEngineStateForTest();
    Completions().clear();
    ScriptedAdapter scripted;
    scripted.Once(PCMD_OPEN_SESSION, {CMD_ALL_ACCESS_HELD, {}});
    // Used only after a Yes, when the session is opened a second time; its data word 12 becomes
    // the session number. After a No it stays unread.
    scripted.Once(PCMD_OPEN_SESSION, {CMD_OK, Word32(12)});
    std::vector<std::string> boxes;
    // The presenter refers to this iteration's local variables, so it has to be taken out again
    // before they go.
    win32::SetMessageBoxPresenter([&](HWND, const char* text, const char* caption, UINT type) {
      boxes.push_back(std::string(caption) + "|" + text);
      EXPECT_EQ(type, MB_YESNO | MB_ICONQUESTION);
      return c.answer;
    });
    RequestQueue local(scripted.Sender());
    local.Enqueue(REQ_LOGIN, 0, RecordCompletion, nullptr);
    win32::SetMessageBoxPresenter(nullptr);
    EXPECT_EQ(boxes, (std::vector<std::string>{"Access Denied|All access denied. Want to operate in view only mode?"}));
    EXPECT_EQ(Dispatcher().LoggedIn, c.loggedIn);
    EXPECT_EQ(Dispatcher().ViewOnlyMode, c.viewOnly);
    EXPECT_EQ(Completions().at(0).status, c.status);
    EXPECT_EQ(Dispatcher().CurrentSession, c.loggedIn ? 12u : 0u);
    EXPECT_EQ(scripted.Count(PCMD_OPEN_SESSION), c.loggedIn ? 2 : 1);
    EXPECT_EQ(scripted.Last(PCMD_OPEN_SESSION)->p1, c.viewOnly);
    // The pass that logs in goes on to its tail and polls once; without a session it ends before
    // the poll.
    EXPECT_EQ(scripted.Count(PCMD_POLL_EVENT), c.loggedIn ? 1 : 0) << "no session, no event poll";
  }
}

// Reads an encoded block through the request and checks the places it must reach: the caller's
// image, the shared block and the predictive failure table.
TEST_F(RequestQueueTest, ReadConfigConvertsTheBlockAndRereadsPredictiveFailures) {
  // One mirrored drive over devices 1 and 2 of channel 0 with a single span, enough to be accepted
  // by the conversion.
  AdapterConfigBlock block;
  block.logicalDriveCount = 1;
  block.logicalDrives[0].spanLevels = 1;
  block.logicalDrives[0].columns = 2;
  block.logicalDrives[0].raidLevel = 1;
  block.logicalDrives[0].stripeSectors = 128;
  block.logicalDrives[0].spans[0].sectors = 1000;
  block.logicalDrives[0].spans[0].drives[0] = {0, 1};
  block.logicalDrives[0].spans[0].drives[1] = {0, 2};
  block.devices[1] = {1, 3, 0, 0, 4096};
  AdapterConfigBytes bytes = EncodeAdapterConfigBlock(block);
  adapter.Once(OP_READ_CONFIG, {0, std::vector<uint8_t>(bytes.begin(), bytes.end())});
  std::vector<uint8_t> failures = Word32(0x40);
  // The table is three 32-bit words, 12 bytes in all; the first word is 0x40 and the others 0.
  failures.resize(12, 0);
  adapter.Once(PCMD_READ_PREDICTIVE_FAILURE, {0, failures});
  ConfigImage image;
  RequestBlock request;
  request.data = &image;
  queue.Enqueue(REQ_READ_CONFIG, 0, RecordCompletion, &request);
  EXPECT_EQ(Completions().at(0).status, 0);
  EXPECT_EQ(image.logicalDriveCount, 1);
  EXPECT_EQ(image.devices[1].state, DEV_ONLINE);
  // The adapter's block is kept beside the converted image, since other code works from the raw
  // form.
  EXPECT_EQ(Dispatcher().SharedConfigBlock, block);
  EXPECT_EQ(Dispatcher().PredictiveFailureTable[0], 0x40u);
  // The order matters: the failure table is read again after the configuration, not before it.
  EXPECT_EQ(adapter.Opcodes(), (std::vector<uint8_t>{OP_READ_CONFIG, PCMD_READ_PREDICTIVE_FAILURE}));

  // A block the image cannot hold is a failure, whatever the adapter said.
  block.logicalDriveCount = 9;
  bytes = EncodeAdapterConfigBlock(block);
  adapter.Once(OP_READ_CONFIG, {0, std::vector<uint8_t>(bytes.begin(), bytes.end())});
  // A copy for comparison, because the request still points at the same image. A failed conversion
  // must not leave it half filled.
  ConfigImage untouched = image;
  queue.Enqueue(REQ_READ_CONFIG, 0, RecordCompletion, &request);
  EXPECT_EQ(Completions().at(1).status, static_cast<int32_t>(CMD_FAILED));
  EXPECT_EQ(image, untouched);
}

TEST_F(RequestQueueTest, WriteConfigSendsTheConvertedImage) {
  ConfigImage image;
  // Channel 1, target 15 is a corner of the device table, where a wrong index calculation shows
  // first.
  image.devices[DeviceIndex(1, 15)] = {DEV_KIND_DISK, 1, DEV_HOTSPARE, 0, 0, 2048};
  RequestBlock request;
  request.data = &image;
  queue.Enqueue(REQ_WRITE_CONFIG, 0, RecordCompletion, &request);
  EXPECT_EQ(Completions().at(0).status, 0);
  auto sent = adapter.Last(OP_WRITE_CONFIG);
  ASSERT_TRUE(sent.has_value());
  AdapterConfigBlock written;
  ASSERT_EQ(DecodeAdapterConfigBlock(sent->given, written), ConfigStatus::kOk);
  // The adapter's block has 15 entries per channel and puts target 15 at position 7, so this
  // device is entry 1 * 15 + 7 = 22. The state is also translated into the adapter's own
  // numbering.
  EXPECT_EQ(written.devices[1 * 15 + 7].state, DeviceStateToAdapter(DEV_HOTSPARE));
  EXPECT_EQ(Sessions().ProcessExitCode, 0u) << "the scripted sender is not the engine's entry";

  image.logicalDriveCount = 1;  // a used logical drive without columns
  queue.Enqueue(REQ_WRITE_CONFIG, 0, RecordCompletion, &request);
  EXPECT_EQ(Completions().at(1).status, static_cast<int32_t>(CMD_FAILED));
  // The count is still 1: an image that cannot be converted fails before anything reaches the
  // adapter.
  EXPECT_EQ(adapter.Count(OP_WRITE_CONFIG), 1);
}

// Each kind reads the data bytes and extra2 in its own way. The stripe index stands for a size: in
// these cases 4 gives 8 sectors, 7 gives 64 and 8 gives 128, while 0 gives 0.
TEST_F(RequestQueueTest, ReconstructionFillsTheBlockByKind) {
  struct Case {
    const char* name;
    int32_t kind, extra2;
    // Kind 0 reads a stripe index, kind 1 a level, kind 2 an index and a drive, and kind 3 an
    // index, a count and the drives.
    std::vector<uint8_t> data;
    ReconstructionRequest sent;
    bool suppress;
  };
  // From the byte 0x87: without its top bit the index is 7, hence 64 sectors. The level 255 is
  // filled in by the handler, as neither the data nor extra2 holds it.
  ReconstructionRequest k0{RECONSTRUCT_IN_PLACE, 3, 0, {}, 64, 255};
  // Here the level 5 comes from the data byte and the stripe index from extra2, the reverse of the
  // kinds that change drives.
  ReconstructionRequest k1{RECONSTRUCT_IN_PLACE, 3, 0, {}, 0, 5};
  ReconstructionRequest k2{RECONSTRUCT_REMOVE_DRIVE, 3, 1, {0x12}, 8, 0};
  ReconstructionRequest k3{RECONSTRUCT_ADD_DRIVES, 3, 8, {1, 2, 3, 4, 5, 6, 7, 8}, 128, 5};
  // The query's block stays at zero even for the drive number, which travels in p1 alone; extra2
  // is ignored.
  ReconstructionRequest k4{RECONSTRUCT_QUERY, 0, 0, {}, 0, 0};
  const Case cases[] = {
      {"stripe change, write-policy bit ignored", 0, 0, {0x87}, k0, false},
      {"level change", 1, 0, {5}, k1, false},
      {"take a drive out", 2, 0, {4, 0x12}, k2, true},
      {"add eight drives", 3, 5, {8, 8, 1, 2, 3, 4, 5, 6, 7, 8}, k3, true},
      {"query", 4, 9, {}, k4, false},
      {"unknown kind", 9, 9, {}, ReconstructionRequest{}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared before each case, so a true below must come from this request.
    Dispatcher().SuppressChangeNotice = false;
    std::vector<uint8_t> data = c.data;
    data.resize(16, 0);
    RequestBlock block;
    block.data = data.data();
    ScriptedAdapter scripted;
    RequestQueue local(scripted.Sender());
    local.Enqueue(REQ_RECONSTRUCT, 3, RecordCompletion, &block, c.kind, c.extra2);
    auto sent = scripted.Last(OP_RECONSTRUCT);
    ASSERT_TRUE(sent.has_value());
    EXPECT_EQ(sent->p1, 3);
    // Asserted before the copy, because the target array has a fixed size and more bytes would run
    // past its end.
    ASSERT_EQ(sent->given.size(), RECONSTRUCTION_REQUEST_SIZE);
    ReconstructionBytes given;
    std::copy(sent->given.begin(), sent->given.end(), given.begin());
    EXPECT_EQ(DecodeReconstructionRequest(given), c.sent);
    EXPECT_EQ(Dispatcher().SharedReconstructionRequest, c.sent);
    // The block points into the shared state and owns nothing, so the next reconstruction that
    // succeeds changes what it shows.
    EXPECT_EQ(block.extra, &Dispatcher().SharedReconstructionRequest);
    // Taking out or adding drives causes a device change of its own, and the flag makes the tail
    // poll swallow one such event.
    EXPECT_EQ(Dispatcher().SuppressChangeNotice, c.suppress);
  }
}

TEST_F(RequestQueueTest, RefusedOrMalformedReconstructionLeavesTheSharedBlock) {
  // Differs from what the cases ask for, so a partial overwrite would be noticed.
  const ReconstructionRequest before{RECONSTRUCT_ADD_DRIVES, 1, 1, {0x21}, 16, 5};
  struct Case {
    const char* name;
    int32_t kind, extra2;
    std::vector<uint8_t> data;
    CommandResult adapterResult;
    bool sent;
  };
  // Nine drives are one more than the block holds. The last two cases guard against cutting to a
  // byte: an index of 300 would become 44, and a level of 256 would become 0, which is a valid
  // level.
  const Case cases[] = {
      {"refused", 3, 5, {2, 1, 0x11}, 4, true},
      {"nine drives", 3, 5, {2, 9, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 0, false},
      {"stripe index past the table", 0, 0, {10}, 0, false},
      {"stripe index past the table in extra2", 1, 300, {5}, 0, false},
      {"level that does not fit its byte", 2, 256, {2, 0x11}, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Dispatcher().SharedReconstructionRequest = before;
    // Set beforehand, because a refusal has to clear it: no device change will follow, and a flag
    // left standing would swallow an unrelated one.
    Dispatcher().SuppressChangeNotice = true;
    std::vector<uint8_t> data = c.data;
    data.resize(16, 0);
    RequestBlock block;
    block.data = data.data();
    ScriptedAdapter scripted;
    // The adapter also writes 0xEE bytes into the command's buffer. They must not turn up in the
    // shared block, so the command cannot be sent from that block directly.
    scripted.Once(OP_RECONSTRUCT, {c.adapterResult, std::vector<uint8_t>(16, 0xEE)});
    RequestQueue local(scripted.Sender());
    Completions().clear();
    local.Enqueue(REQ_RECONSTRUCT, 1, RecordCompletion, &block, c.kind, c.extra2);
    EXPECT_EQ(scripted.Count(OP_RECONSTRUCT), c.sent ? 1 : 0);
    // A refusal hands on the adapter's own result, here 4, while a malformed request ends with
    // CMD_FAILED without a command.
    EXPECT_EQ(Completions().at(0).status, static_cast<int32_t>(c.sent ? c.adapterResult : CMD_FAILED));
    EXPECT_EQ(Dispatcher().SharedReconstructionRequest, before);
    if (c.sent) {
      EXPECT_FALSE(Dispatcher().SuppressChangeNotice);
    }
  }
}

TEST_F(RequestQueueTest, EnclosurePagesByEnclosureType) {
  // Builds an identify answer of 39 bytes whose last byte selects how the enclosure is read; type
  // 0 stands for no enclosure.
  auto identify = [](uint8_t type) {
    std::vector<uint8_t> answer(39, 0);
    answer[0] = 3;  // processor device
    answer[38] = type;
    return Answer{0, answer};
  };
  {
    SCOPED_TRACE("type 1: fans and power supplies from the summary");
    adapter.Once(PCMD_IDENTIFY_DEVICE, identify(1));
    std::vector<uint8_t> summary(84, 0);
    summary[15] = 0x02;  // fan 1 failed
    // One bit per supply: 0x05 has bits 0 and 2 set. In the same way 0x02 above is bit 1, fan 1.
    summary[16] = 0x05;  // power supplies 0 and 2
    adapter.Once(PCMD_ENCLOSURE_STATUS, {0, summary});
    // The caller gives two pages of 100 bytes, configuration first and status second. The 0xAA
    // fill makes sure that expected zeros were really written.
    std::vector<uint8_t> pages(200, 0xAA);
    RequestBlock block;
    block.data = pages.data();
    queue.Enqueue(REQ_READ_ENCLOSURE, 0x2F, RecordCompletion, &block);
    EXPECT_EQ(Completions().back().status, 0);
    // Two fans, three power supplies and zeros for the rest; the layout is the one the type 3
    // enclosure sends itself.
    EXPECT_EQ(std::vector<uint8_t>(pages.begin(), pages.begin() + 5), (std::vector<uint8_t>{2, 3, 0, 0, 0}));
    // Two fan bytes, then three supply bytes: fan 0 is good, fan 1 is 1, and supplies 0 and 2
    // carry 0x10.
    EXPECT_EQ(std::vector<uint8_t>(pages.begin() + 100, pages.begin() + 105),
              (std::vector<uint8_t>{0, 1, 0x10, 0, 0x10}));
    EXPECT_EQ(adapter.Last(PCMD_ENCLOSURE_STATUS)->p3, 1);
  }
  {
    SCOPED_TRACE("type 3: both pages, temperatures raised by 10");
    adapter.Once(PCMD_IDENTIFY_DEVICE, identify(3));
    std::vector<uint8_t> config(100, 0);
    config[0] = 1, config[1] = 1, config[2] = 2, config[4] = 2;  // 1 fan, 1 supply, 2 slots, 2 sensors
    std::vector<uint8_t> status(100, 0);
    // The sensors begin at 1 + 1 + 2 + 2 = 6, an offset that follows from the counts in the
    // configuration page.
    status[6] = 30, status[7] = 250;  // after 1 + 1 + 2 + door lock + alarm
    adapter.Once(PCMD_READ_ENCL_CONFIG, {0, config});
    adapter.Once(PCMD_READ_ENCL_STATUS, {0, status});
    std::vector<uint8_t> pages(200, 0);
    RequestBlock block;
    block.data = pages.data();
    queue.Enqueue(REQ_READ_ENCLOSURE, 0x2F, RecordCompletion, &block);
    EXPECT_EQ(Completions().back().status, 0);
    EXPECT_EQ(pages[105], 0);
    // 30 + 10 = 40. The next sensor would be 250 + 10 = 260 and has to stop at 255, not wrap round
    // to 4.
    EXPECT_EQ(pages[106], 40);
    EXPECT_EQ(pages[107], 255);
    // Two sensors means two bytes changed; the neighbours at 105 and 108 keep their 0.
    EXPECT_EQ(pages[108], 0);
  }
  {
    SCOPED_TRACE("a sensor count past the page stays inside it");
    adapter.Once(PCMD_IDENTIFY_DEVICE, identify(3));
    std::vector<uint8_t> config(100, 0);
    // The sensors start at 90 + 2 = 92, and 255 of them would reach far past the end of the
    // 100-byte page.
    config[0] = 90, config[4] = 255;
    adapter.Once(PCMD_READ_ENCL_CONFIG, {0, config});
    adapter.Once(PCMD_READ_ENCL_STATUS, {0, std::vector<uint8_t>(100, 1)});
    // Ten bytes longer than the two pages, so that a write behind them lands in memory the test
    // can look at.
    std::vector<uint8_t> pages(210, 0);
    RequestBlock block;
    block.data = pages.data();
    queue.Enqueue(REQ_READ_ENCLOSURE, 0x2F, RecordCompletion, &block);
    // The last byte of the status page is still raised, from 1 to 11, while the byte after it
    // stays as it was.
    EXPECT_EQ(pages[199], 11);
    EXPECT_EQ(pages[200], 0);
  }
  {
    SCOPED_TRACE("no enclosure");
    // Forgets the commands of the earlier blocks, since the list below must hold this request
    // alone.
    adapter.sent.clear();
    adapter.Once(PCMD_IDENTIFY_DEVICE, identify(0));
    RequestBlock block;
    std::vector<uint8_t> pages(200, 0);
    block.data = pages.data();
    queue.Enqueue(REQ_READ_ENCLOSURE, 0x2F, RecordCompletion, &block);
    EXPECT_EQ(Completions().back().status, 255);
    EXPECT_EQ(adapter.Opcodes(), (std::vector<uint8_t>{PCMD_IDENTIFY_DEVICE}));
  }
}

// ---- The tail poll ----

TEST_F(RequestQueueTest, DeviceAndAdapterChangesBecomeNotificationsThatHoldThePoll) {
  struct Case {
    int32_t type;
    int32_t code;
  };
  for (const Case c : {Case{AEV_DEVICE_STATE_CHANGED, EV_NOTIFY_CONFIG_CHANGED},
                       Case{AEV_STATUS_BIT_SET, EV_NOTIFY_ADAPTER_CHANGED}}) {
    SCOPED_TRACE(c.code);
    // The two fields after the type and the last one reach the record unchanged, but the fourth,
    // here 1, arrives as 0.
    adapter.QueueEvent({c.type, 2, 11, 1, 1});
    queue.RunRequests();
    PendingEvent record;
    ASSERT_EQ(pending.Pop(&record), c.code);
    EXPECT_EQ(record, (PendingEvent{c.code, 2, 11, 0, 1}));
    EXPECT_EQ(Dispatcher().PollGuard, 1);
    int polls = adapter.Count(PCMD_POLL_EVENT);
    // The passes themselves go on and would still run requests; just their tail poll is left out
    // while the guard is set.
    for (int i = 0; i < 5; ++i) queue.RunRequests();
    EXPECT_EQ(adapter.Count(PCMD_POLL_EVENT), polls) << "no poll while the notification waits";
    // Done by hand, as no poll device is attached here to take the record and clear the guard.
    Dispatcher().PollGuard = 0;  // the main loop took it
    queue.RunRequests();
    EXPECT_EQ(adapter.Count(PCMD_POLL_EVENT), polls + 1);
  }
}

TEST_F(RequestQueueTest, PredictiveFailureRereadsTheTableAndNotifies) {
  // Three little-endian words; the 0x80 is byte 4, so it is the low byte of the second word.
  std::vector<uint8_t> table = {0, 0, 0, 0, 0x80, 0, 0, 0, 0, 0, 0, 0};
  adapter.Once(PCMD_READ_PREDICTIVE_FAILURE, {0, table});
  // Old values that must disappear completely, including the words for which the adapter reports
  // 0.
  Dispatcher().PredictiveFailureTable = {7, 7, 7};
  adapter.QueueEvent({AEV_PREDICTIVE_FAILURE, 0, 0, 0, 0});
  queue.RunRequests();
  EXPECT_EQ(Dispatcher().PredictiveFailureTable, (std::array<uint32_t, 3>{0, 0x80, 0}));
  PendingEvent record;
  EXPECT_EQ(pending.Pop(&record), EV_NOTIFY_PREDICTIVE_FAILURE);
  EXPECT_EQ(record, (PendingEvent{EV_NOTIFY_PREDICTIVE_FAILURE, 0, 0, 0, 0}));
  EXPECT_EQ(Dispatcher().PollGuard, 1);
}

// The flag is good for one event: the first device change clears it and posts nothing, and the
// guard stays clear so that polling continues. The second change, index 3, is announced as usual.
TEST_F(RequestQueueTest, SuppressChangeNoticeEatsOneDeviceChange) {
  Dispatcher().SuppressChangeNotice = true;
  adapter.QueueEvent({AEV_DEVICE_STATE_CHANGED, 1, 2, 0, 0});
  adapter.QueueEvent({AEV_DEVICE_STATE_CHANGED, 1, 3, 0, 0});
  queue.RunRequests();
  EXPECT_TRUE(pending.empty());
  EXPECT_FALSE(Dispatcher().SuppressChangeNotice);
  EXPECT_EQ(Dispatcher().PollGuard, 0);
  queue.RunRequests();
  PendingEvent record;
  EXPECT_EQ(pending.Pop(&record), EV_NOTIFY_CONFIG_CHANGED);
  EXPECT_EQ(record.index, 3);
}

TEST_F(RequestQueueTest, ANotificationThatCannotBeQueuedReleasesThePoll) {
  // Without a published queue posting fails. A guard set all the same would stay set, because
  // nobody would take a notification and release it, and no further event would be read.
  PublishPendingEventQueue(nullptr);
  for (int32_t type : std::initializer_list<int32_t>{AEV_DEVICE_STATE_CHANGED, AEV_PREDICTIVE_FAILURE, AEV_STATUS_BIT_SET,
                                                     AEV_ENCLOSURE_ALERT}) {
    adapter.QueueEvent({type, 0, 0, 0, 0});
    queue.RunRequests();
    EXPECT_EQ(Dispatcher().PollGuard, 0) << type;
  }
}

// Events that are only logged or looked up leave no record behind, so there is nothing to wait
// for. The unknown type 99 is passed over in the same way.
TEST_F(RequestQueueTest, ReportedEventsReleaseThePollAtOnce) {
  adapter.QueueEvent({AEV_BATTERY, 0x02, 0, 0, 0});
  adapter.QueueEvent({AEV_CHECK_CONDITION, 0, 0, 0, 0});
  adapter.QueueEvent({99, 0, 0, 0, 0});
  for (int i = 0; i < 3; ++i) {
    queue.RunRequests();
    EXPECT_EQ(Dispatcher().PollGuard, 0);
  }
  // The check condition event itself carries no details; it makes the dispatcher fetch them with
  // one command.
  EXPECT_EQ(adapter.Count(OP_READ_CHECK_CONDITIONS), 1);
  EXPECT_NE(Log().find("Battery backup"), std::string::npos);
  EXPECT_TRUE(pending.empty());
}

// An enclosure alert is logged and also left for the main window's alert button.
TEST_F(RequestQueueTest, AnEnclosureAlertIsLoggedAndNotified) {
  adapter.QueueEvent({AEV_ENCLOSURE_ALERT, 0x1, 0, 0, 2});
  queue.RunRequests();
  EXPECT_NE(Log().find("Enclosure Alert on Channel 2"), std::string::npos);
  PendingEvent record;
  ASSERT_EQ(pending.Pop(&record), EV_NOTIFY_ENCLOSURE);
  // The channel is the event's last field but the first one after the code in the record.
  EXPECT_EQ(record, (PendingEvent{EV_NOTIFY_ENCLOSURE, 2, 0, 0, 0}));
  EXPECT_EQ(Dispatcher().PollGuard, 1);
}

TEST_F(RequestQueueTest, PollFailuresAreCountedButNoEventIsNot) {
  // An idle adapter gives this answer on nearly every pass. If it counted as a failure, the next
  // pass would end the program.
  adapter.QueuePollResult(CMD_NO_EVENT);
  queue.RunRequests();
  EXPECT_EQ(Dispatcher().EventPollFailures, 0);
  EXPECT_EQ(Dispatcher().PollGuard, 0);
  Dispatcher().EventPollFailures = 0;
  adapter.QueuePollResult(CMD_OK);  // an answer without its event is no event
  queue.RunRequests();
  EXPECT_EQ(Dispatcher().EventPollFailures, 0);
}

TEST_F(RequestQueueTest, APassAfterAFailedPollEndsTheProgramWithTheExitCode) {
  // The statement runs in a child process, so its exit does not stop the tests. Exit code 100
  // means that the first pass failed to count the poll or already closed the semaphore, 101 that
  // the second pass returned. The expected code keeps the flags set earlier and adds EXIT_FAILED.
  EXPECT_EXIT(
      {
        Sessions().ProcessExitCode = EXIT_INITIALIZED | EXIT_CONFIG_WRITTEN;
        adapter.QueuePollResult(CMD_NO_ANSWER);
        queue.RunRequests();
        if (Dispatcher().EventPollFailures != 1 || ui.semaphoreCloses != 0) std::_Exit(100);
        queue.RunRequests();
        std::_Exit(101);
      },
      ::testing::ExitedWithCode(EXIT_INITIALIZED | EXIT_CONFIG_WRITTEN | EXIT_FAILED), "No Trevalon Adapter card found!");
}

TEST_F(RequestQueueTest, APassDuringTheFatalExitReturnsAtOnce) {
  // With the exit under way, a pass started from within it must not begin the exit again, although
  // the failure count set below would call for it.
  Dispatcher().ExitInProgress = true;
  Dispatcher().EventPollFailures = 1;
  // Enqueue starts its pass as usual; the pass returns before the request, the poll and the check
  // of the failure count.
  queue.Enqueue(REQ_INITIALIZE, 0, RecordCompletion, nullptr);
  EXPECT_TRUE(adapter.sent.empty());
  EXPECT_TRUE(Completions().empty());
}

}  // namespace
