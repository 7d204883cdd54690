// The three request waits against an event manager whose native side the test scripts: a
// request already answered takes no event and never blocks, events queued before the wait
// keep their order (the one taken on the last turn goes back to the head), a request answered
// by later passes is waited for with the wake event and the poll devices' nudge each form
// asks for, and a request the full queue refuses ends the wait as a failure.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/engine_state.h"
#include "engine/requests/completion_callbacks.h"
#include "engine/requests/dispatcher_state.h"
#include "engine/requests/request_queue.h"
#include "platform/kit/display.h"
#include "platform/kit/event_manager.h"
#include "platform/kit/window_manager.h"
#include "shell/commands/command_steps.h"
#include "tests/shell/adapter_panel/scripted_adapter.h"

namespace {

// No native messages; a wait for one counts as blocking (and the test gives up on it).
class NoMessages : public MessageSource {
public:
  explicit NoMessages(int* blocked) : blocked_(blocked) {}
  bool Peek(MSG&) override { return false; }
  void Wait(int timeoutMs) override {
    if (timeoutMs < 0) ++*blocked_;
  }
  void Dispatch(const MSG&) override {}

private:
  int* blocked_;
};

// A poll device: its poll runs a dispatcher pass, as the program's does; nudges are counted.
class PassDevice : public InputDevice {
public:
  explicit PassDevice(RequestQueue* queue) : InputDevice(DEVTYPE_POLL, DEVICE_ACTIVE), queue_(queue) {}
  void Poll() override {
    ++polls;
    if (running) queue_->RunRequests();
  }
  EVENT_TYPE Event(const UI_EVENT& event) override {
    if (event.type == EV_POLL_NOW) ++nudges;
    return event.type;
  }
  int polls = 0;
  int nudges = 0;
  bool running = true;

private:
  RequestQueue* queue_;
};

// The window in front records what the waits hand on.
class Recorder : public UIW_WINDOW {
public:
  Recorder() : UIW_WINDOW(0, 0, 10, 5) {}
  EVENT_TYPE Event(const UI_EVENT& event) override {
    if (event.type >= E_PROGRAM_FIRST) seen.push_back(event.type);
    return event.type;
  }
  std::vector<EVENT_TYPE> seen;
};

class RequestWaitTest : public ::testing::Test {
protected:
  void SetUp() override {
    ResetEngineStateForTest();
    Dispatcher().LoggedIn = true;
    display = std::make_unique<WindowsDisplay>();
    events = std::make_unique<EventManager>(display.get(), 8, std::make_unique<NoMessages>(&blocked));
    windows = std::make_unique<WindowManager>(display.get(), events.get());
    front = new Recorder;
    windows->Attach(front);
    queue = std::make_unique<RequestQueue>(adapter.Sender());
  }
  void TearDown() override {
    if (device) events->Subtract(device.get());
    windows.reset();
    events.reset();
    display.reset();
    ResetEngineStateForTest();
  }
  std::vector<EVENT_TYPE> Queued() {
    std::vector<EVENT_TYPE> all;
    UI_EVENT e;
    while (events->Get(e, Q_NO_POLL) == 0) all.push_back(e.type);
    return all;
  }

  int blocked = 0;
  paneltest::ScriptedAdapter adapter;
  std::unique_ptr<WindowsDisplay> display;
  std::unique_ptr<EventManager> events;
  std::unique_ptr<WindowManager> windows;
  Recorder* front = nullptr;  // owned by the window manager
  std::unique_ptr<RequestQueue> queue;
  std::unique_ptr<PassDevice> device;
};

constexpr RequestWait kForms[] = {RequestWait::A, RequestWait::B, RequestWait::C};

TEST_F(RequestWaitTest, AnAnsweredRequestTakesNoEventAndTheQueueKeepsItsOrder) {
  for (RequestWait form : kForms) {
    SCOPED_TRACE(static_cast<int>(form));
    for (EVENT_TYPE e : {30101, 30102, 30103}) events->Put(UI_EVENT(e));
    RequestBlock block;
    block.status = REQUEST_PENDING;
    // Run within Enqueue: answered before the first turn.
    EXPECT_EQ(WaitForRequest(form, queue.get(), REQ_FLUSH_CACHE, 0, StoreRequestStatus, &block), 0);
    EXPECT_EQ(blocked, 0);
    EXPECT_TRUE(front->seen.empty());
    EXPECT_EQ(Queued(), (std::vector<EVENT_TYPE>{30101, 30102, 30103}));
  }
}

TEST_F(RequestWaitTest, ALaterAnswerIsWaitedForAndTheLastEventGoesBackToTheHead) {
  device = std::make_unique<PassDevice>(queue.get());
  events->Add(device.get());
  struct Case {
    RequestWait form;
    bool wakes;
    bool nudges;
  } cases[] = {{RequestWait::A, true, false}, {RequestWait::B, true, true}, {RequestWait::C, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.form));
    device->nudges = 0;
    front->seen.clear();
    for (EVENT_TYPE e : {30101, 30102, 30103, 30104, 30105, 30106}) events->Put(UI_EVENT(e));
    RequestBlock block;
    block.status = REQUEST_PENDING;
    // Answered on the tenth pass: the one of Enqueue and nine the device's polls run.
    EXPECT_EQ(WaitForRequest(c.form, queue.get(), REQ_WAIT_PASSES, 0, StoreRequestStatus, &block), 0);
    EXPECT_EQ(blocked, 0);
    // Each turn but the last handed one event on, in order; the last one's is next in line.
    const std::vector<EVENT_TYPE> rest = Queued();
    std::vector<EVENT_TYPE> all = front->seen;
    all.insert(all.end(), rest.begin(), rest.end());
    std::vector<EVENT_TYPE> expected = {30101, 30102, 30103, 30104, 30105, 30106};
    if (c.wakes) {
      // Wake events of the turns ran behind the queued ones; none is handed on or left queued.
      for (EVENT_TYPE e : all) EXPECT_NE(e, KE_WAKE);
    }
    EXPECT_EQ(all, expected);
    EXPECT_EQ(device->nudges > 0, c.nudges);
  }
}

TEST_F(RequestWaitTest, AFullQueueOrADroppedRequestEndsTheWaitAsAFailure) {
  std::vector<RequestBlock> filler(REQUEST_SLOTS);
  // Deferred requests hold every slot until a pass.
  for (RequestBlock& b : filler) ASSERT_GE(queue->Enqueue(REQ_INITIALIZE_PROGRESS, 0, StoreRequestStatus, &b), 0);
  for (RequestWait form : kForms) {
    RequestBlock block;
    block.status = REQUEST_PENDING;
    EXPECT_EQ(WaitForRequest(form, queue.get(), REQ_FLUSH_CACHE, 0, StoreRequestStatus, &block),
              static_cast<int32_t>(CMD_FAILED));
    EXPECT_EQ(blocked, 0);
  }
  // A request whose slot was emptied without its answer (a logout empties the queue) ends
  // its wait too: the fresh queue holds nothing in the slot.
  RequestBlock waiting;
  waiting.status = REQUEST_PENDING;
  RequestQueue emptied(adapter.Sender());
  for (RequestWait form : kForms)
    EXPECT_EQ(TurnUntilAnswered(form, &emptied, 0, &waiting, events.get(), windows.get()),
              static_cast<int32_t>(CMD_FAILED));
  EXPECT_EQ(blocked, 0);
}

}  // namespace
