#include "engine/requests/event_loop/poll_device.h"

#include "engine/requests/completion_callbacks.h"
#include "engine/requests/event_loop/run_request_sync.h"
#include "tests/engine/requests/dispatcher_fixture.h"
#include "platform/kit/display.h"
#include "platform/kit/event_manager.h"
#include "platform/kit/window_manager.h"
#include "platform/win32/window_system.h"

using namespace testing_support;

namespace {

// The dispatcher's world inside a kit on the headless display, with the poll device attached
// and a clock the test moves.
class EventLoopTest : public DispatcherTest {
protected:
  void SetUp() override {
    DispatcherTest::SetUp();
    kit.SetUpKit();
    device = new PollDevice(&queue, &mainWindowObject, [this] { return seconds; });
    kit.events->Add(device);
    ui.mainWindow = reinterpret_cast<HWND>(&mainWindowObject);
  }
  void TearDown() override {
    kit.TearDownKit();  // the event manager deletes the attached device
    DispatcherTest::TearDown();
  }

  struct Kit {
    void SetUpKit() {
      win32::WindowSystemOptions options;
      options.clock = [] { return uint64_t{1000}; };
      ws = std::make_unique<win32::WindowSystem>(win32::CreateHeadlessDisplay(), options);
      display = std::make_unique<WindowsDisplay>();
      events = std::make_unique<EventManager>(display.get(), 50);
      windows = std::make_unique<WindowManager>(display.get(), events.get());
    }
    void TearDownKit() {
      windows.reset();
      events.reset();
      display.reset();
      ws.reset();
    }
    std::vector<UI_EVENT> Drain() {
      std::vector<UI_EVENT> out;
      UI_EVENT event;
      while (events->Get(event, Q_NO_POLL) == 0)
        if (event.type != KE_WAKE) out.push_back(event);
      return out;
    }
    std::unique_ptr<win32::WindowSystem> ws;
    std::unique_ptr<WindowsDisplay> display;
    std::unique_ptr<EventManager> events;
    std::unique_ptr<WindowManager> windows;
  } kit;
  PollDevice* device = nullptr;
  int mainWindowObject = 0;
  int64_t seconds = 1000;
};

TEST_F(EventLoopTest, TheDevicePublishesItsQueueAndWithdrawsItWhenDeleted) {
  EXPECT_EQ(PublishedPendingEventQueue(), device->pending());
  EXPECT_EQ(device->type, DEVTYPE_POLL);
  EXPECT_EQ(device->state, DEVICE_ACTIVE);
  kit.events->Subtract(device);
  delete device;
  EXPECT_EQ(PublishedPendingEventQueue(), nullptr);
  EXPECT_EQ(PostNotification(PendingEvent{EV_NOTIFY_CONFIG_CHANGED}), 1);
}

TEST_F(EventLoopTest, EveryPollRunsAPassAndEveryTwoSecondsOneNotificationIsPosted) {
  PostNotification({EV_NOTIFY_CONFIG_CHANGED, 1, 4, 0, 1});
  PostNotification({EV_NOTIFY_PREDICTIVE_FAILURE, 0, 0, 0, 0});
  ui.monitorOn = true;
  uint8_t sample[192] = {0x5A};
  int monitor = 0;
  ui.sampleTarget = {sample, &monitor, nullptr, 3};
  adapter.Always(PCMD_DRIVER_STATISTICS, {0, std::vector<uint8_t>(192, 0x5A)});

  std::vector<int> postedAt;
  for (int64_t t : {1000, 1001, 1001, 1002, 1003}) {
    seconds = t;
    Dispatcher().PollGuard = 1;  // as the tail poll leaves it after a notification
    device->Poll();
    if (Dispatcher().PollGuard == 0) postedAt.push_back(static_cast<int>(t));
  }
  EXPECT_EQ(postedAt, (std::vector<int>{1000, 1002}));
  EXPECT_EQ(adapter.Count(PCMD_DRIVER_STATISTICS), 2) << "a sample on each 2-second step";
  ASSERT_EQ(ui.samples.size(), 2u);
  EXPECT_EQ(ui.samples[0].window, &monitor);
  EXPECT_EQ(ui.samples[0].count, 3);
  auto events = kit.Drain();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].type, EV_NOTIFY_CONFIG_CHANGED);
  EXPECT_EQ(events[0].rawCode, 1);
  EXPECT_EQ(events[0].modifiers, 4);
  EXPECT_EQ(events[0].data, &mainWindowObject);
  EXPECT_EQ(events[1].type, EV_NOTIFY_PREDICTIVE_FAILURE);

  // Every poll ran a pass: with the guard clear, each pass polls one event.
  adapter.sent.clear();
  Dispatcher().PollGuard = 0;
  for (int i = 0; i < 3; ++i) device->Poll();
  EXPECT_EQ(adapter.Count(PCMD_POLL_EVENT), 3);
}

TEST_F(EventLoopTest, TheMonitorOffQueuesNoSampleAndARemoteLineStopsEverything) {
  device->Poll();
  EXPECT_EQ(adapter.Count(PCMD_DRIVER_STATISTICS), 0);
  EXPECT_EQ(adapter.Count(PCMD_POLL_EVENT), 1);

  struct RemoteUi : RecordingUi {
    bool RemoteLineOpen() override { return true; }
  } remote;
  SetEngineUserInterface(&remote);
  PostNotification({EV_NOTIFY_CONFIG_CHANGED});
  seconds += 10;
  device->Poll();
  EXPECT_EQ(adapter.Count(PCMD_POLL_EVENT), 1);
  EXPECT_EQ(device->pending()->size(), 1u);
  SetEngineUserInterface(&ui);
}

TEST_F(EventLoopTest, PollNowReachesTheAttachedDevice) {
  kit.events->DeviceEvent(DEVTYPE_POLL, UI_EVENT(12345));
  EXPECT_EQ(adapter.Count(PCMD_POLL_EVENT), 0);
  kit.events->DeviceEvent(DEVTYPE_POLL, UI_EVENT(EV_POLL_NOW));
  EXPECT_EQ(adapter.Count(PCMD_POLL_EVENT), 1);
}

// Notifications flow from the tail poll through the pending queue into the kit's queue, and
// the poll is held until the device takes the record.
TEST_F(EventLoopTest, ATailPollNotificationReachesTheKitQueue) {
  adapter.QueueEvent({AEV_DEVICE_STATE_CHANGED, 2, 9, 0, 0});
  queue.RunRequests();
  EXPECT_EQ(Dispatcher().PollGuard, 1);
  seconds += 2;
  device->Poll();  // takes the record, clears the guard, and its pass polls again
  EXPECT_EQ(adapter.Count(PCMD_POLL_EVENT), 2);
  auto events = kit.Drain();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].type, EV_NOTIFY_CONFIG_CHANGED);
  EXPECT_EQ(events[0].rawCode, 2);
  EXPECT_EQ(events[0].modifiers, 9);
}

TEST_F(EventLoopTest, ANotificationThatFindsTheKitQueueFullStaysFirstInLine) {
  PostNotification({EV_NOTIFY_CONFIG_CHANGED, 1, 1, 0, 1});
  PostNotification({EV_NOTIFY_PREDICTIVE_FAILURE, 2, 2, 0, 0});
  while (kit.events->Put(UI_EVENT(20001)) == 0) {
  }
  device->Poll();
  EXPECT_EQ(device->pending()->size(), 2u);
  kit.Drain();

  std::vector<int32_t> posted;
  for (int step = 0; step < 2; ++step) {
    seconds += 2;
    device->Poll();
    for (const UI_EVENT& event : kit.Drain()) posted.push_back(event.type);
  }
  EXPECT_EQ(posted, (std::vector<int32_t>{EV_NOTIFY_CONFIG_CHANGED, EV_NOTIFY_PREDICTIVE_FAILURE}));
}

// ---- Waiting for one request ----

TEST_F(EventLoopTest, ADeferredRequestIsAnsweredThroughThePollDevice) {
  adapter.Once(OP_REBUILD_PROGRESS, {0, Word32(40)});
  uint8_t percent[4] = {};
  RequestBlock block;
  block.data = percent;
  block.status = REQUEST_PENDING;
  EXPECT_EQ(RunRequestSync(&block, REQ_REBUILD_PROGRESS, &queue, 0x12, StoreRequestStatus), 0);
  EXPECT_EQ(block.status, 0);
  EXPECT_EQ(percent[0], 40);
  EXPECT_EQ(queue.Slot(0).code, 0);
}

TEST_F(EventLoopTest, TheEventTakenWhenTheWaitEndsIsPutBack) {
  kit.events->Put(UI_EVENT(20001, 7, 8));  // ahead of the wait's wake event
  RequestBlock block;
  block.status = REQUEST_PENDING;
  EXPECT_EQ(RunRequestSync(&block, REQ_ABORT_CHECK_CONSISTENCY, &queue, 1, StoreRequestStatus), 0);
  auto events = kit.Drain();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events[0].type, 20001);
  EXPECT_EQ(events[0].rawCode, 7);
}

TEST_F(EventLoopTest, AFullQueueFailsTheWaitAtOnce) {
  for (int i = 0; i < REQUEST_SLOTS; ++i) queue.Enqueue(REQ_RESERVED_7, 0, RecordCompletion, nullptr);
  RequestBlock block;
  block.status = REQUEST_PENDING;
  EXPECT_EQ(RunRequestSync(&block, REQ_INITIALIZE, &queue, 0, StoreRequestStatus), 1);
  EXPECT_EQ(block.status, static_cast<int32_t>(CMD_FAILED));
}

// Without an event loop nothing could answer the wait: the request is not queued, so no later
// pass writes into a block its caller has already freed.
TEST_F(DispatcherTest, AWaitWithoutAnEventManagerQueuesNothing) {
  ASSERT_EQ(EventManager::Current(), nullptr);
  RequestBlock block;
  block.status = REQUEST_PENDING;
  EXPECT_EQ(RunRequestSync(&block, REQ_REBUILD_PROGRESS, &queue, 0x12, RecordCompletion), 1);
  EXPECT_EQ(block.status, static_cast<int32_t>(CMD_FAILED));
  for (int i = 0; i < REQUEST_SLOTS; ++i) EXPECT_EQ(queue.Slot(i).code, 0) << "slot " << i;
  queue.RunRequests();
  EXPECT_TRUE(Completions().empty());
}

// A device that logs out on its first poll, as a window might while the wait turns the loop.
class LogoutDevice : public InputDevice {
public:
  explicit LogoutDevice(RequestQueue* queue) : InputDevice(DEVTYPE_POLL + 1, DEVICE_ACTIVE), queue_(queue) {}
  void Poll() override {
    if (done_) return;
    done_ = true;
    queue_->Enqueue(REQ_LOGOUT, 0, FreeRequestRecord, NewRequestBlock());
  }

private:
  RequestQueue* queue_;
  bool done_ = false;
};

TEST_F(EventLoopTest, AWaitForARequestThatLogoutDroppedEndsWithAFailure) {
  Dispatcher().ScanFinished = false;  // the rebuild progress stays queued
  kit.events->Subtract(device);
  kit.events->Add(new LogoutDevice(&queue));
  RequestBlock block;
  block.status = REQUEST_PENDING;
  EXPECT_EQ(RunRequestSync(&block, REQ_REBUILD_PROGRESS, &queue, 0x12, StoreRequestStatus), 1);
  EXPECT_EQ(block.status, static_cast<int32_t>(CMD_FAILED));
  EXPECT_EQ(adapter.Count(PCMD_CLOSE_SESSION), 1);
  EXPECT_EQ(adapter.Count(OP_REBUILD_PROGRESS), 0);
  delete device;
}

// A callback that waits for a second request: the nested wait turns the loop, whose poll
// device runs a nested pass, and both requests end once.
TEST_F(EventLoopTest, ACallbackMayWaitForAnotherRequest) {
  static RequestQueue* shared;
  static int innerResult;
  shared = &queue;
  innerResult = -1;
  auto outer = +[](int32_t status, int32_t, RequestBlock* block) {
    RequestBlock inner;
    inner.status = REQUEST_PENDING;
    innerResult = RunRequestSync(&inner, REQ_INITIALIZE_PROGRESS, shared, 2, StoreRequestStatus);
    block->status = status;
    return 0;
  };
  adapter.Once(OP_INITIALIZE_PROGRESS, {0, Word32(100)});
  RequestBlock block;
  block.status = REQUEST_PENDING;
  EXPECT_EQ(RunRequestSync(&block, REQ_ABORT_REBUILD, &queue, 0x12, outer), 0);
  EXPECT_EQ(innerResult, 1) << "status 3: the initialization had ended";
  EXPECT_EQ(adapter.Count(OP_ABORT_REBUILD), 1);
  EXPECT_EQ(adapter.Count(OP_INITIALIZE_PROGRESS), 1);
}

}  // namespace
