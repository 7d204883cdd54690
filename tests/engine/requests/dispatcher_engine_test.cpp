// The dispatcher on the engine's real command path: sessions, the pseudo-commands and the
// event poll, down to a recording fake SCSI port.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <set>

#include "engine/engine_state.h"
#include "engine/pass_through/device_op_tables.h"
#include "engine/requests/adapter_queries.h"
#include "protocol/pass_through_block.h"
#include "engine/requests/completion_callbacks.h"
#include "engine/requests/request_codes.h"
#include "tests/engine/requests/dispatcher_fixture.h"
#include "tests/engine/engine_fixture.h"
#include "platform/win32/message_box.h"

using namespace testing_support;

namespace {

class DispatcherEngineTest : public DispatcherTest {
protected:
  void SetUp() override {
    DispatcherTest::SetUp();
    Dispatcher().LoggedIn = false;
    config.logicalDriveCount = 1;
    auto& ld = config.logicalDrives[0];
    ld.spanLevels = 1;
    ld.columns = 2;
    ld.raidLevel = 1;
    ld.stripeSectors = 128;
    ld.spans[0].sectors = 20000;
    ld.spans[0].drives[0] = {0, 1};
    ld.spans[0].drives[1] = {0, 2};
    config.devices[1] = {1, 3, 0, 0, 40000};
    config.devices[2] = {1, 3, 0, 0, 40000};
    world.ports[0].SetHandler([this](const IoctlHeader& h, uint8_t* data, uint32_t n) -> uint8_t {
      if (h.opcode == OP_ENQUIRY && n >= ENQUIRY_BLOCK_SIZE) EncodeEnquiryBlock(enquiry, data);
      if (h.opcode == OP_READ_CONFIG && n >= kAdapterConfigBlockSize) {
        AdapterConfigBytes bytes = EncodeAdapterConfigBlock(config);
        std::memcpy(data, bytes.data(), bytes.size());
      }
      return 0;
    });
  }
  std::vector<uint8_t> PortOpcodes() {
    std::vector<uint8_t> out;
    for (const auto& p : world.ports[0].Packets()) {
      IoctlHeader h;
      if (DecodeIoctlHeader(p.data(), static_cast<uint32_t>(p.size()), &h) == IoctlDecodeStatus::Ok)
        out.push_back(h.opcode);
    }
    return out;
  }

  EngineWorld world{1};
  RequestQueue engineQueue;  // SendAdapterCommand
  EnquiryBlock enquiry;
  AdapterConfigBlock config;
};

TEST_F(DispatcherEngineTest, LoginReadConfigurationNotifyAndLogout) {
  ASSERT_EQ(world.SendPassword(TEST_PASSWORD), CMD_OK);
  RequestBlock block;
  block.status = REQUEST_PENDING;
  engineQueue.Enqueue(REQ_LOGIN, 0, StoreRequestStatus, &block);
  ASSERT_EQ(block.status, 0);
  EXPECT_TRUE(Dispatcher().LoggedIn);
  EXPECT_TRUE(AllAccessSessionOpen());
  EXPECT_EQ(Dispatcher().CurrentSession, 0u);

  ConfigImage image;
  RequestBlock read;
  read.data = &image;
  read.status = REQUEST_PENDING;
  world.ports[0].ClearPackets();
  engineQueue.Enqueue(REQ_READ_CONFIG, 0, StoreReadConfigStatus, &read);
  EXPECT_EQ(read.status, 0);
  EXPECT_EQ(image.logicalDriveCount, 1);
  EXPECT_EQ(image.logicalDrives[0].spans[1].drives[0].target, 2);
  EXPECT_EQ(image.devices[1].state, DEV_ONLINE);
  auto opcodes = PortOpcodes();
  ASSERT_FALSE(opcodes.empty());
  EXPECT_EQ(opcodes.front(), OP_READ_CONFIG);
  EXPECT_EQ(opcodes.back(), OP_ENQUIRY) << "the pass ends with the event poll";

  // A drive changes state on the adapter: the next pass's poll notifies the main loop.
  enquiry.deviceStates[2] = 0x40;
  engineQueue.RunRequests();
  PendingEvent record;
  ASSERT_EQ(pending.Pop(&record), EV_NOTIFY_CONFIG_CHANGED);
  EXPECT_EQ(record.rereadFlag, 1);
  EXPECT_EQ(Dispatcher().PollGuard, 1);

  RequestBlock out;
  out.status = REQUEST_PENDING;
  engineQueue.Enqueue(REQ_LOGOUT, 0, StoreRequestStatus, &out);
  EXPECT_EQ(out.status, 0);
  EXPECT_FALSE(Dispatcher().LoggedIn);
  EXPECT_FALSE(AllAccessSessionOpen());
}

}  // namespace

namespace {

// ---- Sessions as the dispatcher holds them ----

RequestBlock PendingBlock(void* data = nullptr) {
  RequestBlock block;
  block.data = data;
  block.status = REQUEST_PENDING;
  return block;
}

int32_t RunRequest(RequestQueue& queue, int32_t code, int32_t arg = 0, void* data = nullptr) {
  RequestBlock block = PendingBlock(data);
  queue.Enqueue(code, arg, StoreRequestStatus, &block);
  return block.status;
}

// A login the engine refuses leaves no session: the pass polls nothing, and no later pass
// ends the program for a poll that could only fail.
TEST_F(DispatcherEngineTest, ARefusedLoginPollsNothingAndEndsNothing) {
  // Run apart: a pass that ended the program would end this test program too.
  auto logins = [this] {
        struct Case {
          const char* what;
          std::function<void()> arrange;
          uint8_t viewOnly;
          int answer;  // to the question whether to go on in view-only mode
          int32_t status;
        };
        HANDLE heldElsewhere = nullptr;
        const Case cases[] = {
            {"no password checked", [] {}, 0, IDNO, CMD_FAILED},
            {"all access held, view only declined",
             [&, this] {
               heldElsewhere = CreateSemaphoreA(nullptr, 0, 1, ALL_ACCESS_SEMAPHORE_NAME);
               (void)world.SendPassword(TEST_PASSWORD);
             },
             0, IDNO, CMD_ALL_ACCESS_HELD},
            {"every view-only session taken",
             [this] {
               for (int i = 0; i < SESSION_SLOTS - 1; ++i) world.Open(SESSION_MODE_VIEW_ONLY);
             },
             1, IDNO, CMD_NO_FREE_SESSION},
            {"all access held, view only taken but none free",
             [&, this] {
               heldElsewhere = CreateSemaphoreA(nullptr, 0, 1, ALL_ACCESS_SEMAPHORE_NAME);
               for (int i = 0; i < SESSION_SLOTS - 1; ++i) world.Open(SESSION_MODE_VIEW_ONLY);
               (void)world.SendPassword(TEST_PASSWORD);
             },
             0, IDYES, CMD_NO_FREE_SESSION},
        };
        int failure = 10;
        for (const Case& c : cases) {
          ++failure;
          ResetEngineStateForTest();
          Dispatcher().LoggedIn = false;
          Dispatcher().ViewOnlyMode = c.viewOnly;
          c.arrange();
          win32::SetMessageBoxPresenter([&c](HWND, const char*, const char*, UINT) { return c.answer; });
          world.ports[0].ClearPackets();
          RequestQueue queue;
          if (RunRequest(queue, REQ_LOGIN) != c.status || Dispatcher().LoggedIn) std::_Exit(failure);
          for (int pass = 0; pass < 3; ++pass) queue.RunRequests();
          if (Dispatcher().EventPollFailures != 0 || Dispatcher().ExitInProgress) std::_Exit(failure + 20);
          for (uint8_t opcode : PortOpcodes())
            if (opcode == OP_ENQUIRY) std::_Exit(failure + 40);
          if (heldElsewhere != nullptr) CloseHandle(heldElsewhere);
          heldElsewhere = nullptr;
        }
        win32::SetMessageBoxPresenter(nullptr);
        std::_Exit(42);
  };
  EXPECT_EXIT(logins(), ::testing::ExitedWithCode(42), "");
}

// While a notification waits for the main loop (a window left open after a device change),
// no event is polled, for as long as it takes; the session stays alive meanwhile, and what
// changed meanwhile is still reported once polling goes on.
TEST_F(DispatcherEngineTest, ASessionOutlivesANotificationHeldPastTheIdleLimit) {
  Dispatcher().ViewOnlyMode = 1;
  ASSERT_EQ(RunRequest(engineQueue, REQ_LOGIN), 0);
  ASSERT_TRUE(Dispatcher().LoggedIn);
  enquiry.deviceStates[2] = 0x40;
  engineQueue.RunRequests();
  ASSERT_EQ(Dispatcher().PollGuard, 1) << "the notification waits";
  enquiry.deviceStates[5] = 0x40;  // a second change while it waits
  for (int tick = 0; tick < 90; ++tick) {  // three minutes of the 2-second timer
    world.now += 2000;
    engineQueue.RunRequests();
  }
  PendingEvent record;
  ASSERT_EQ(pending.Pop(&record), EV_NOTIFY_CONFIG_CHANGED);
  Dispatcher().PollGuard = 0;  // as the main loop does when it takes the record
  engineQueue.RunRequests();
  EXPECT_EQ(Dispatcher().EventPollFailures, 0) << "the session was still there to poll";
  EXPECT_NE(FindSession(static_cast<int32_t>(Dispatcher().CurrentSession)), nullptr);
  ASSERT_EQ(pending.Pop(&record), EV_NOTIFY_CONFIG_CHANGED) << "the change made while it waited";
}

// Spinning a disk up changes it: a view-only session may start a disk before a rebuild (the
// device scan does so before it reads a size) but neither spin it up nor down.
TEST_F(DispatcherEngineTest, ViewOnlyMayStartADiskButNotSpinItUpOrDown) {
  Dispatcher().ViewOnlyMode = 1;
  ASSERT_EQ(RunRequest(engineQueue, REQ_LOGIN), 0);
  struct Case {
    int32_t code;
    int32_t status;
    bool sent;
  } cases[] = {
      {REQ_START_DEVICE, 0, true},
      {REQ_SPIN_UP, CMD_FAILED, false},
      {REQ_SPIN_DOWN, CMD_FAILED, false},
  };
  for (const Case& c : cases) {
    world.ports[0].ClearPackets();
    EXPECT_EQ(RunRequest(engineQueue, c.code, 0x12), c.status) << c.code;
    auto opcodes = PortOpcodes();
    bool sent = std::count(opcodes.begin(), opcodes.end(), OP_START_DEVICE) +
                    std::count(opcodes.begin(), opcodes.end(), OP_STOP_DEVICE) !=
                0;
    EXPECT_EQ(sent, c.sent) << c.code;
  }
}

// The server switch logs out and straight in again in the access mode it had, without a
// password check when its window gave no answer: that open still gets all access. A run in
// view-only mode in between, or a wrong password, does not carry it on.
TEST_F(DispatcherEngineTest, TheServerSwitchLogsBackInWithTheAccessItHad) {
  ASSERT_EQ(world.SendPassword(TEST_PASSWORD), CMD_OK);
  ASSERT_EQ(RunRequest(engineQueue, REQ_LOGIN), 0);
  ASSERT_TRUE(AllAccessSessionOpen());
  ASSERT_EQ(RunRequest(engineQueue, REQ_LOGOUT), 0);
  ASSERT_EQ(RunRequest(engineQueue, REQ_LOGIN), 0);
  EXPECT_TRUE(AllAccessSessionOpen()) << "logged back in with all access";

  ASSERT_EQ(RunRequest(engineQueue, REQ_LOGOUT), 0);
  Dispatcher().ViewOnlyMode = 1;
  ASSERT_EQ(RunRequest(engineQueue, REQ_LOGIN), 0);
  ASSERT_EQ(RunRequest(engineQueue, REQ_LOGOUT), 0);
  Dispatcher().ViewOnlyMode = 0;
  EXPECT_EQ(RunRequest(engineQueue, REQ_LOGIN), CMD_FAILED) << "all access again needs a check";

  ASSERT_EQ(world.SendPassword(TEST_PASSWORD), CMD_OK);
  ASSERT_EQ(RunRequest(engineQueue, REQ_LOGIN), 0);
  ASSERT_EQ(world.SendPassword("not it"), CMD_PASSWORD_MISMATCH);  // the switch window's check
  ASSERT_EQ(RunRequest(engineQueue, REQ_LOGOUT), 0);
  EXPECT_EQ(RunRequest(engineQueue, REQ_LOGIN), CMD_FAILED) << "the wrong password decides";
}

// A failed adapter inquiry reports nothing of the battery (its byte is stale), and the first
// inquiry that succeeds reports it once.
TEST_F(DispatcherEngineTest, OnlyAnAnsweredInquiryReportsTheBattery) {
  Dispatcher().ViewOnlyMode = 1;
  ASSERT_EQ(RunRequest(engineQueue, REQ_LOGIN), 0);
  bool answering = false;
  world.ports[0].SetHandler([&](const IoctlHeader& h, uint8_t* data, uint32_t n) -> uint8_t {
    if (h.opcode == OP_ENQUIRY && n >= ENQUIRY_BLOCK_SIZE) EncodeEnquiryBlock(enquiry, data);
    if (h.opcode != OP_ADAPTER_INQUIRY) return 0;
    if (!answering) return 0x20;
    AdapterInfo info;
    info.batteryStatus = 0x01;  // module missing
    EncodeAdapterInfo(info, data);
    return 0;
  });
  auto batteryLines = [this] {
    std::string log = Log();
    int lines = 0;
    for (size_t at = log.find("Battery backup"); at != std::string::npos; at = log.find("Battery backup", at + 1))
      ++lines;
    return lines;
  };
  AdapterInquiryRecord record;
  EXPECT_NE(RunRequest(engineQueue, REQ_ADAPTER_INQUIRY, 0, &record), 0) << "a failed inquiry says so";
  EXPECT_EQ(std::string(record.firmwareVersion, 3), "ERR");
  EXPECT_EQ(batteryLines(), 0) << "nothing from a failed read";
  EXPECT_EQ(Dispatcher().LastBatteryAdapter, 255);

  answering = true;
  EXPECT_EQ(RunRequest(engineQueue, REQ_ADAPTER_INQUIRY, 0, &record), 0);
  EXPECT_EQ(RunRequest(engineQueue, REQ_ADAPTER_INQUIRY, 0, &record), 0);
  EXPECT_EQ(batteryLines(), 1);
  EXPECT_NE(Log().find("Battery backup:Module missing"), std::string::npos);
}

}  // namespace

namespace {

// Holds the FORMAT UNIT of each target until the test lets it finish.
class FormatGate {
public:
  uint8_t Format(uint8_t target) {
    std::unique_lock<std::mutex> hold(lock_);
    started_.insert(target);
    changed_.notify_all();
    changed_.wait(hold, [&] { return released_.count(target) != 0; });
    return 0;
  }
  bool WaitStarted(uint8_t target) {
    std::unique_lock<std::mutex> hold(lock_);
    return changed_.wait_for(hold, std::chrono::seconds(30), [&] { return started_.count(target) != 0; });
  }
  void Release(uint8_t target) {
    std::lock_guard<std::mutex> hold(lock_);
    released_.insert(target);
    changed_.notify_all();
  }
  ~FormatGate() {
    for (uint8_t t = 0; t < 16; ++t) Release(t);
  }

private:
  std::mutex lock_;
  std::condition_variable changed_;
  std::set<uint8_t> started_, released_;
};

bool WaitFinishedOperations(int count) {
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (Sessions().DeviceOps.finished[0].load(std::memory_order_acquire) < count)
    if (std::chrono::steady_clock::now() > until) return false;
  return true;
}

// Every fourth use of a slot repeats a worker tag: a format in slot 0, a logout, a login, one
// request and a new format in slot 0 would both carry the same tag. The old format's
// completion must end nothing but itself.
TEST_F(DispatcherEngineTest, AWorkerCompletionAfterALogoutEndsOnlyItsOwnRequest) {
  FormatGate gate;
  world.ports[0].SetHandler([&](const IoctlHeader& h, uint8_t* data, uint32_t n) -> uint8_t {
    if (h.opcode == OP_ENQUIRY && n >= ENQUIRY_BLOCK_SIZE) EncodeEnquiryBlock(enquiry, data);
    if (h.opcode == OP_READ_CONFIG) std::memset(data, 0, n);  // every slot ready: formats may run
    if (h.opcode == OP_PASS_THROUGH) {
      PassThroughBlock block;
      if (DecodePassThroughBlock(data, n, &block) == PassThroughDecodeStatus::Ok && block.cdb[0] == 0x04)
        return gate.Format(block.target);
    }
    return 0;
  });
  std::vector<std::pair<int32_t, int32_t>> formatsEnded;  // arg, status
  static std::vector<std::pair<int32_t, int32_t>>* ended;
  ended = &formatsEnded;
  RequestCallback formatDone = +[](int32_t status, int32_t arg, RequestBlock*) {
    ended->push_back({arg, status});
    return 0;
  };

  ASSERT_EQ(world.SendPassword(TEST_PASSWORD), CMD_OK);
  ASSERT_EQ(RunRequest(engineQueue, REQ_LOGIN), 0);
  RequestBlock first = PendingBlock();
  ASSERT_EQ(engineQueue.Enqueue(REQ_FORMAT_DEVICE, 0x01, formatDone, &first), 0);
  ASSERT_TRUE(gate.WaitStarted(1));
  ASSERT_EQ(RunRequest(engineQueue, REQ_LOGOUT), 0);
  ASSERT_EQ(world.SendPassword(TEST_PASSWORD), CMD_OK);
  ASSERT_EQ(RunRequest(engineQueue, REQ_LOGIN), 0);
  uint8_t rate[4] = {};
  ASSERT_EQ(RunRequest(engineQueue, REQ_GET_REBUILD_RATE, 0, rate), 0);
  RequestBlock second = PendingBlock();
  engineQueue.Enqueue(REQ_FORMAT_DEVICE, 0x02, formatDone, &second);
  ASSERT_TRUE(gate.WaitStarted(2));

  gate.Release(1);
  ASSERT_TRUE(WaitFinishedOperations(1));
  engineQueue.RunRequests();  // the poll reports the first format's end
  EXPECT_TRUE(formatsEnded.empty()) << "the second format still runs";
  EXPECT_EQ(Sessions().DeviceOps.finished[0].load(), 0) << "the completion was taken";

  gate.Release(2);
  ASSERT_TRUE(WaitFinishedOperations(1));
  engineQueue.RunRequests();
  ASSERT_EQ(formatsEnded.size(), 1u);
  EXPECT_EQ(formatsEnded[0], (std::pair<int32_t, int32_t>{0x02, 0}));
  for (int i = 0; i < REQUEST_SLOTS; ++i) EXPECT_EQ(engineQueue.Slot(i).code, 0) << "slot " << i;
}

}  // namespace
