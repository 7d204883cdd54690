// The event manager's queue and its input devices.
#include "tests/platform/kit/kit_fixture.h"

namespace {

// A polling device that records what the manager does to it and can change the queue or the device
// list from inside its own poll. Its Event answers a fixed 7, so a test can tell the device's
// answer from the manager's own S_UNKNOWN.
class CountingDevice : public InputDevice {
public:
  explicit CountingDevice(DEVICE_TYPE type = DEVTYPE_POLL, bool* deleted = nullptr)
      : InputDevice(type, DEVICE_ACTIVE), deleted_(deleted) {}
  // The flag belongs to the test and must outlive the device; null means nobody is watching.
  ~CountingDevice() override {
    if (deleted_) *deleted_ = true;
  }
  EVENT_TYPE Event(const UI_EVENT& event) override {
    lastEvent = event.type;
    return 7;
  }
  void Poll() override {
    ++polls;
    // Zero means nothing to put. The manager pointer is null while the device is detached, so a
    // direct poll then only counts.
    if (putOnPoll && eventManager) eventManager->Put(UI_EVENT(putOnPoll));
    if (removeOnPoll && eventManager) eventManager->Subtract(removeOnPoll);
  }
  int polls = 0;
  EVENT_TYPE lastEvent = 0;
  EVENT_TYPE putOnPoll = 0;
  // Not owned: Subtract only detaches, and the test still has to delete the device.
  InputDevice* removeOnPoll = nullptr;

private:
  bool* deleted_;
};

using EventManagerTest = KitTest;

TEST_F(EventManagerTest, QueueKeepsOrderHeadFirstAndRefusesBeyondItsSize) {
  EventManager small(display.get(), 3);
  EXPECT_EQ(small.Put(UI_EVENT(1)), 0);
  EXPECT_EQ(small.Put(UI_EVENT(2)), 0);
  // Q_BEGIN puts 3 ahead of the waiting 1 and 2, which gives 3, 1, 2 and fills the three places.
  EXPECT_EQ(small.Put(UI_EVENT(3), Q_BEGIN), 0);
  EXPECT_EQ(small.Put(UI_EVENT(4)), -1);  // full: nothing queued
  EXPECT_EQ(small.QueueCount(), 3u);
  std::vector<EVENT_TYPE> order;
  UI_EVENT e;
  while (small.Get(e, Q_NO_POLL) == 0) order.push_back(e.type);
  EXPECT_EQ(order, (std::vector<EVENT_TYPE>{3, 1, 2}));
  // The last successful Get left 2 here; a fresh marker shows that a failed Get writes nothing.
  e.type = 99;
  EXPECT_EQ(small.Get(e, Q_NO_POLL), -1);
  EXPECT_EQ(e.type, 99);  // untouched
}

TEST_F(EventManagerTest, ProgramEventsCarryTheirArgumentsUnchanged) {
  int payload = 5;
  UI_EVENT posted(26501, 2, 15, &payload);
  posted.message.message = 16030;
  events->Put(posted);
  UI_EVENT got;
  ASSERT_EQ(events->Get(got, Q_NO_BLOCK), 0);
  EXPECT_EQ(got.type, 26501);
  EXPECT_EQ(got.rawCode, 2);
  EXPECT_EQ(got.modifiers, 15);
  EXPECT_EQ(got.data, &payload);
  EXPECT_EQ(got.message.message, 16030u);
}

TEST_F(EventManagerTest, DevicesArePolledOnEveryGetAndTheirEventsComeOut) {
  auto* poll = new CountingDevice();
  poll->putOnPoll = KE_WAKE;
  events->Add(poll);
  UI_EVENT e;
  ASSERT_EQ(events->Get(e), 0);  // waiting: the device's own event ends the wait
  EXPECT_EQ(e.type, KE_WAKE);
  ASSERT_EQ(events->Get(e, Q_NO_BLOCK), 0);
  // One poll for the waiting Get and one for the Q_NO_BLOCK Get: not blocking still polls, unlike
  // Q_NO_POLL.
  EXPECT_EQ(poll->polls, 2);
  // Queue only: no poll.
  events->ClearQueue();
  events->Put(UI_EVENT(5));
  ASSERT_EQ(events->Get(e, Q_NO_POLL), 0);
  EXPECT_EQ(poll->polls, 2);
}

TEST_F(EventManagerTest, DevicesComeAndGoWhileTheyArePolled) {
  auto* first = new CountingDevice();
  auto* second = new CountingDevice();
  first->removeOnPoll = second;  // the first takes the second off during the same pass
  events->Add(first);
  events->Add(second);
  events->Add(second);  // twice: once
  UI_EVENT e;
  events->Get(e, Q_NO_BLOCK);
  EXPECT_EQ(first->polls, 1);
  EXPECT_EQ(second->polls, 0);
  EXPECT_FALSE(events->HasDevice(second));
  EXPECT_EQ(second->eventManager, nullptr);
  delete second;  // not attached: the manager holds nothing of it
  // The first device still points at the deleted second one, so it must come off before the next
  // Get; another poll would hand Subtract a dangling pointer.
  events->Subtract(first);
  events->Get(e, Q_NO_BLOCK);
  EXPECT_EQ(first->polls, 1);
  delete first;
}

TEST_F(EventManagerTest, DeviceEventsGoByTypeAndDevicesLeaveWhenDeleted) {
  bool pollDeleted = false;
  auto* poll = new CountingDevice(DEVTYPE_POLL, &pollDeleted);
  auto* mouse = new MouseDevice();
  events->Add(new KeyboardDevice());
  events->Add(mouse);
  events->Add(new CaretDevice());
  events->Add(poll);
  EXPECT_EQ(events->DeviceEvent(DEVTYPE_POLL, UI_EVENT(35000)), 7);
  EXPECT_EQ(poll->lastEvent, 35000);
  EXPECT_EQ(events->DeviceEvent(99, UI_EVENT(35000)), S_UNKNOWN);
  events->SetDeviceMode(DEVTYPE_MOUSE, CURSOR_WAIT);
  EXPECT_EQ(mouse->state, CURSOR_WAIT);
  EXPECT_EQ(win32::ShapeOfCursor(GetCursor()), win32::PointerShape::kWait);
  events->SetDeviceMode(DEVTYPE_MOUSE, CURSOR_ARROW);
  EXPECT_EQ(win32::ShapeOfCursor(GetCursor()), win32::PointerShape::kArrow);
  // The manager deletes its attached devices on reset, so a mouse left in its list would be
  // deleted twice.
  delete mouse;  // takes itself off
  EXPECT_EQ(events->FindDevice(DEVTYPE_MOUSE), nullptr);
  events.reset();  // deletes what is still attached
  EXPECT_TRUE(pollDeleted);
}

TEST_F(EventManagerTest, NativeKeysBecomeKeyEventsWithVirtualKeyAndModifierBits) {
  UIW_WINDOW* window = new UIW_WINDOW(2, 2, 20, 5);
  windows->Attach(window);
  ws->InjectKeyDown(VK_MENU);
  ws->InjectKey(VK_F4);
  ws->InjectKeyUp(VK_MENU);
  ws->InjectKey(VK_F1);
  std::vector<UI_EVENT> got = Drain();
  std::vector<RAW_CODE> keys;
  for (const UI_EVENT& e : got)
    if (e.type == E_KEY) keys.push_back(e.rawCode);
  // Alt+F4 and F1; Alt's own press counts too.
  ASSERT_GE(keys.size(), 2u);
  // VK_F4 is 0x73 in the low byte, and the Alt modifier adds 0x08 in the high byte: 0x0873.
  // Counting from the end skips Alt's own key event.
  EXPECT_EQ(keys[keys.size() - 2], 0x0873);
  EXPECT_EQ(keys.back(), VK_F1);
  bool sawNative = false;
  for (const UI_EVENT& e : got)
    if (e.type == E_KEY && e.rawCode == VK_F1) sawNative = e.message.message == WM_KEYDOWN;
  EXPECT_TRUE(sawNative);
}

// A timer procedure gets no pointer to the test, so the count lives outside it and is zeroed at
// the start of the test.
int gTimerCalls = 0;
void CALLBACK CountTick(HWND, UINT, UINT_PTR, DWORD) { ++gTimerCalls; }

TEST_F(EventManagerTest, AThreadTimersProcedureRunsWhenTheManagerTakesItsMessage) {
  gTimerCalls = 0;
  // With no window the system picks the timer's id, so the returned one must be kept for
  // KillTimer.
  UINT_PTR id = SetTimer(nullptr, 0, 100, CountTick);
  ASSERT_NE(id, 0u);
  // Steps the fixture's clock from 1000 to 1100, one full interval, so a single tick falls due
  // without real waiting. The procedure runs during Drain, not when the clock moves.
  now += 100;
  Drain();
  EXPECT_EQ(gTimerCalls, 1);
  now += 100;
  Drain();
  EXPECT_EQ(gTimerCalls, 2);
  KillTimer(nullptr, id);
}

}  // namespace
