/*
 * Polls a fake adapter whose enquiry block the tests edit, and checks which events come out, in
 * what order and for which kind of session. A poll compares the current block with what the
 * session saw before, so a test first polls once to take a baseline, then changes the block, then
 * polls for the events. Finished device operations reach a poll by another path, through tables
 * that are not part of any session. Enclosure status pages are a third source, and their
 * comparison is also called directly with hand-made pages, without a world or a session.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/pass_through/device_op_tables.h"
#include "engine/events/enclosure_tracking.h"
#include "engine/events/event_poll.h"
#include "engine/sessions/sessions.h"
#include "platform/win32/message_box.h"
#include "tests/engine/engine_fixture.h"

using testing_support::EngineWorld;
using testing_support::EnquiryServer;

namespace {

// What a poll gave: the event, or none for CMD_NO_EVENT (any other result fails the test).
struct Polled {
  CommandResult result;
  // Meaningful when result is CMD_OK; otherwise it is decoded from whatever the poll left in a
  // zeroed buffer.
  AdapterEvent event;
};

// Gives a test two sessions on the same adapter: session 0 with all access, and a view-only one
// whose number is in viewer. The two must be polled separately, since a baseline taken by one does
// not serve the other.
class EventPoll : public ::testing::Test {
protected:
  void SetUp() override {
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs with a session
    // missing.
    ASSERT_EQ(world.OpenAllAccess(), CMD_OK);
    ASSERT_EQ(world.Open(SESSION_MODE_VIEW_ONLY, &viewer), CMD_OK);
  }
  // Passes any result on to the caller, so that tests can also expect CMD_FAILED. The length is
  // checked here for all of them: a full event with CMD_OK, and 0 with anything else.
  Polled Poll(int32_t session, uint8_t adapterIndex = 0) {
    uint8_t bytes[ADAPTER_EVENT_SIZE] = {};
    uint32_t length = 0;
    CommandResult result = world.Poll(session, bytes, &length, adapterIndex);
    EXPECT_EQ(length, result == CMD_OK ? ADAPTER_EVENT_SIZE : 0u);
    return {result, DecodeAdapterEvent(bytes)};
  }
  // The events of successive polls until the first that reports nothing.
  std::vector<AdapterEvent> Drain(int32_t session) {
    std::vector<AdapterEvent> events;
    // The bound keeps a poll that reports the same event again and again from hanging the test.
    // The longest list expected below has seven events, well under 20.
    for (int i = 0; i < 20; ++i) {
      Polled p = Poll(session);
      if (p.result != CMD_OK) {
        // The loop ends on any result but CMD_OK, so a failed poll has to be told apart from a
        // quiet one here; otherwise it would look like an empty list.
        EXPECT_EQ(p.result, CMD_NO_EVENT);
        break;
      }
      events.push_back(p.event);
    }
    return events;
  }

  EngineWorld world{2};
  // Declared after world because it is built on one of its ports; members are destroyed in reverse
  // order, so it also goes before the port does.
  EnquiryServer adapter{world.ports[0]};
  uint32_t viewer = 0;
};

// Device events carry channel and target worked out from the byte's index with 15 targets to a
// channel, then the high and low half of the byte. Index 20 is 1 * 15 + 5, so 0x31 there gives
// channel 1, target 5, states 3 and 1; index 44 is 2 * 15 + 14. A difference in several device
// bytes yields one event, for the lowest index, and the rest enter the snapshot with it.
TEST_F(EventPoll, EnquiryChangesBecomeOneEventPerPollInTheirOrder) {
  using Change = std::function<void(EnquiryBlock&)>;
  struct Case {
    const char* what;
    Change change;
    std::vector<AdapterEvent> allAccess;
    // Kept apart from allAccess because the view-only session watches more of the block: byte 19
    // and the status bits.
    std::vector<AdapterEvent> viewOnly;
  };
  // Carries no detail words, so the event for byte 19 and the one for configChange look the same.
  // That is why it stands twice in the view-only list of the last case.
  const AdapterEvent configChanged{AEV_DEVICE_STATE_CHANGED, 0, 0, 0, 0};
  const Case cases[] = {
      {"two device bytes: the lower index, the other absorbed",
       [](EnquiryBlock& b) { b.deviceStates[20] = 0x31; b.deviceStates[37] = 0x42; },
       {{AEV_DEVICE_STATE_CHANGED, 1, 5, 3, 1}},
       {{AEV_DEVICE_STATE_CHANGED, 1, 5, 3, 1}}},
      {"a settled state 3/3 is not reported", [](EnquiryBlock& b) { b.deviceStates[0] = 0x33; }, {}, {}},
      {"but 5/5 is", [](EnquiryBlock& b) { b.deviceStates[44] = 0x55; },
       {{AEV_DEVICE_STATE_CHANGED, 2, 14, 5, 5}},
       {{AEV_DEVICE_STATE_CHANGED, 2, 14, 5, 5}}},
      {"battery and predictive failure: the predictive failure first",
       [](EnquiryBlock& b) { b.batteryStatus = 0x81; b.predictiveFailureCounter = 1; },
       {{AEV_PREDICTIVE_FAILURE, 0, 0, 0, 0}, {AEV_BATTERY, 0x81, 0, 0, 0}},
       {{AEV_PREDICTIVE_FAILURE, 0, 0, 0, 0}, {AEV_BATTERY, 0x81, 0, 0, 0}}},
      {"check condition before the configuration change",
       [](EnquiryBlock& b) { b.configChange = 9; b.checkConditionCounter = 2; },
       {{AEV_CHECK_CONDITION, 0, 0, 0, 0}, configChanged},
       {{AEV_CHECK_CONDITION, 0, 0, 0, 0}, configChanged}},
      {"byte 19 is watched by view-only sessions only", [](EnquiryBlock& b) { b.viewOnlyConfigChange = 1; },
       {}, {configChanged}},
      {"status bits going to 1, in bit order, view only",
       [](EnquiryBlock& b) { b.statusBitCount = 3; b.statusBits = 0x05; },
       {}, {{AEV_STATUS_BIT_SET, 0, 0, 0, 0}, {AEV_STATUS_BIT_SET, 2, 0, 0, 0}}},
      {"bits beyond the count are not looked at", [](EnquiryBlock& b) { b.statusBitCount = 3; b.statusBits = 0x08; },
       {}, {}},
      {"a count above 8 means the 8 bits", [](EnquiryBlock& b) { b.statusBitCount = 200; b.statusBits = 0x80; },
       {}, {{AEV_STATUS_BIT_SET, 7, 0, 0, 0}}},
      {"everything at once",
       [](EnquiryBlock& b) {
         // Sets every watched source in one step, so the expected lists fix the complete order for
         // both kinds of session.
         b.deviceStates[3] = 0x21; b.viewOnlyConfigChange = 4; b.statusBitCount = 1; b.statusBits = 1;
         b.predictiveFailureCounter = 7; b.checkConditionCounter = 7; b.batteryStatus = 7; b.configChange = 7;
       },
       {{AEV_DEVICE_STATE_CHANGED, 0, 3, 2, 1}, {AEV_PREDICTIVE_FAILURE, 0, 0, 0, 0},
        {AEV_CHECK_CONDITION, 0, 0, 0, 0}, {AEV_BATTERY, 7, 0, 0, 0}, configChanged},
       {{AEV_DEVICE_STATE_CHANGED, 0, 3, 2, 1}, configChanged, {AEV_STATUS_BIT_SET, 0, 0, 0, 0},
        {AEV_PREDICTIVE_FAILURE, 0, 0, 0, 0}, {AEV_CHECK_CONDITION, 0, 0, 0, 0}, {AEV_BATTERY, 7, 0, 0, 0},
        configChanged}},
  };
  // Runs the change twice: first before the baseline poll, where it must stay unseen, then after
  // it, where it must be reported.
  for (const Case& c : cases) {
    adapter.block = EnquiryBlock{};
    // After a keep-alive the session's next poll takes a new baseline. Without this, the snapshot
    // left by the previous case would be compared with the fresh block and give events that belong
    // to no case.
    ASSERT_EQ(world.Simple(PCMD_KEEP_ALIVE, 0), CMD_OK);
    ASSERT_EQ(world.Simple(PCMD_KEEP_ALIVE, static_cast<int32_t>(viewer)), CMD_OK);
    c.change(adapter.block);
    EXPECT_EQ(Poll(0).result, CMD_NO_EVENT) << c.what << ": the first poll only takes the baseline";
    EXPECT_EQ(Poll(static_cast<int32_t>(viewer)).result, CMD_NO_EVENT) << c.what;
    c.change(adapter.block);  // the same values again: nothing new
    EXPECT_TRUE(Drain(0).empty()) << c.what;

    // Starts over from a default block, with new baselines for both sessions, so that the change
    // now falls between two polls.
    adapter.block = EnquiryBlock{};
    ASSERT_EQ(world.Simple(PCMD_KEEP_ALIVE, 0), CMD_OK);
    ASSERT_EQ(world.Simple(PCMD_KEEP_ALIVE, static_cast<int32_t>(viewer)), CMD_OK);
    ASSERT_EQ(Poll(0).result, CMD_NO_EVENT);
    ASSERT_EQ(Poll(static_cast<int32_t>(viewer)).result, CMD_NO_EVENT);
    c.change(adapter.block);
    // The all-access session is drained to the end first, and the view-only one must still get its
    // complete list: taking an event in one session does not use it up for the other.
    EXPECT_EQ(Drain(0), c.allAccess) << c.what << " (all access)";
    EXPECT_EQ(Drain(static_cast<int32_t>(viewer)), c.viewOnly) << c.what << " (view only)";
  }
}

TEST_F(EventPoll, AStatusBitGoingBackToZeroIsTakenSilently) {
  adapter.block.statusBitCount = 2;
  adapter.block.statusBits = 0x02;
  int32_t s = static_cast<int32_t>(viewer);
  ASSERT_EQ(Poll(s).result, CMD_NO_EVENT);
  // The cleared bit has to enter the snapshot even though it gives no event. If 0x02 stayed
  // stored, setting the bit again would look like no change and the last check would find nothing.
  adapter.block.statusBits = 0x00;
  EXPECT_TRUE(Drain(s).empty());
  adapter.block.statusBits = 0x02;
  EXPECT_EQ(Drain(s), (std::vector<AdapterEvent>{{AEV_STATUS_BIT_SET, 1, 0, 0, 0}}));
}

TEST_F(EventPoll, AFailedEnquiryShowsTheBoxAndFails) {
  std::vector<std::string> captions;
  // The presenter holds a reference to the local captions, so it has to be removed before the test
  // returns.
  win32::SetMessageBoxPresenter([&](HWND, const char* text, const char* caption, UINT) {
    EXPECT_STREQ(text, "");
    captions.push_back(caption);
    return IDOK;
  });
  // Here the port does answer, but with a nonzero status byte; further down it refuses the request
  // itself. Both must end in the same box and the same result.
  adapter.status = 16;
  EXPECT_EQ(Poll(0).result, CMD_FAILED) << "at the baseline";
  adapter.status = 0;
  // A successful poll in between sets the baseline, so the second failure hits an ordinary
  // comparing poll instead of a first one.
  ASSERT_EQ(Poll(0).result, CMD_NO_EVENT);
  world.ports[0].SetRefuse(true);
  EXPECT_EQ(Poll(0).result, CMD_FAILED) << "no answer at all";
  win32::SetMessageBoxPresenter(nullptr);
  EXPECT_EQ(captions, (std::vector<std::string>{"Enquiry Error", "Enquiry Error"}));
}

TEST_F(EventPoll, FinishedOperationsAreReportedToTheAllAccessSessionOfTheirOwnAdapter) {
  EnquiryServer second{world.ports[1]};
  DeviceOpTables& ops = Sessions().DeviceOps;
  // Plays the part of a worker that completes an operation. The count is raised last and with
  // release order, so a reader that acquires the new count also sees the result and the tag stored
  // before it.
  auto finish = [&](int adapterIndex, int channel, int target, uint8_t result, uint8_t tag) {
    int i = DeviceOpTables::Index(adapterIndex, channel, target);
    ops.result[i].store(result);
    ops.tag[i].store(tag);
    ops.finished[adapterIndex].fetch_add(1, std::memory_order_release);
  };
  // Both sessions take their baselines before anything finishes, so a later CMD_NO_EVENT cannot be
  // put down to a first poll.
  ASSERT_EQ(Poll(0, 0).result, CMD_NO_EVENT);
  ASSERT_EQ(Poll(static_cast<int32_t>(viewer), 0).result, CMD_NO_EVENT);
  finish(1, 0, 3, 0x02, 41);
  finish(0, 2, 15, 0x00, 24);
  finish(0, 1, 4, 0x30, 40);

  // Polled ahead of session 0 on purpose: the view-only session must neither report the finished
  // operations nor take them away from the all-access one.
  EXPECT_EQ(Poll(static_cast<int32_t>(viewer), 0).result, CMD_NO_EVENT) << "never to a view-only session";
  // Reports follow the table's order, not the order of completion: channel 2 finished before
  // channel 1 but comes second. The event carries the tag first and then the result.
  Polled first = Poll(0, 0), next = Poll(0, 0);
  EXPECT_EQ(first.event, (AdapterEvent{AEV_OPERATION_DONE, 40, 0x30, 0, 0})) << "channel 1 before channel 2";
  EXPECT_EQ(next.event, (AdapterEvent{AEV_OPERATION_DONE, 24, 0x00, 0, 0}));
  EXPECT_EQ(Poll(0, 0).result, CMD_NO_EVENT) << "adapter 1's operation is not reported on adapter 0";
  // Polling adapter 0 must leave the other adapter's count alone, or its operation would be lost.
  EXPECT_EQ(ops.finished[1].load(), 1);

  EXPECT_EQ(Poll(0, 1).result, CMD_NO_EVENT) << "switching adapters takes a new baseline";
  EXPECT_EQ(Poll(0, 1).event, (AdapterEvent{AEV_OPERATION_DONE, 41, 0x02, 0, 0}));
  // Reporting sets the slot back to its idle values, so the same operation is not reported twice.
  EXPECT_EQ(ops.result[DeviceOpTables::Index(1, 0, 3)].load(), DEVOP_RESULT_IDLE);
  EXPECT_EQ(ops.tag[DeviceOpTables::Index(1, 0, 3)].load(), DEVOP_TAG_IDLE);

  // A count with no result behind it reports nothing and is dropped.
  ops.finished[1].store(1);
  EXPECT_EQ(Poll(0, 1).result, CMD_NO_EVENT);
  EXPECT_EQ(ops.finished[1].load(), 0);
}

// Status page layout of the enclosure below: fans 0-1, power supplies 2-3, slots 4-7, door
// lock 8, speaker 9, one temperature byte 10, temperature flags 11 and 12.
EnclosureEntry SafteEntry(uint8_t type = ENCLOSURE_SAFTE, uint8_t fans = 2, uint8_t supplies = 2) {
  EnclosureEntry entry;
  entry.type = type;
  entry.present = true;
  entry.pagesRead = true;
  // The trailing parentheses zero both pages. Counts not set below are therefore 0, and any
  // nonzero byte in a new status page is a change from the stored one.
  entry.configPage.reset(new uint8_t[ENCLOSURE_PAGE_SIZE]());
  entry.statusPage.reset(new uint8_t[ENCLOSURE_PAGE_SIZE]());
  entry.configPage[0] = fans;
  entry.configPage[1] = supplies;
  // The counts give the offsets: 2 fans, 2 supplies and 4 slots take bytes 0 to 7, then come lock
  // and speaker at 8 and 9, one temperature byte at 10, and the flags at 11 and 12.
  entry.configPage[2] = 4;
  entry.configPage[4] = 1;
  return entry;
}

// Fans and supplies are reported as bit masks, so fan 1 gives 1 << 1 = 2 and supply 0 gives 1. A
// later changed fan replaces the earlier bit: fans 0 and 1 together give 2, not 3. The first
// temperature flag is taken as a signed byte times 256, so 0x80 becomes -32768, while the second
// goes in unscaled. The last word repeats the number passed to the call.
TEST(EnclosureTracking, StatusPageChangesAgainstTheEventAndTheStoredPage) {
  struct Case {
    const char* what;
    uint8_t type;
    std::vector<std::pair<int, uint8_t>> changes;  // offset, new byte
    bool reported;
    AdapterEvent event;
    bool stored;
  };
  const Case cases[] = {
      {"fan 1 and power supply 0 together", ENCLOSURE_SAFTE, {{1, 3}, {2, 1}}, true,
       {AEV_ENCLOSURE_ALERT, 2, 1, 0, 2}, true},
      {"the last changed fan wins", ENCLOSURE_SAFTE, {{0, 1}, {1, 1}}, true, {AEV_ENCLOSURE_ALERT, 2, 0, 0, 2}, true},
      {"first temperature flag", ENCLOSURE_SAFTE, {{11, 0x80}}, true,
       {AEV_ENCLOSURE_ALERT, 0, 0, -128 * 256, 2}, true},
      {"second temperature flag", ENCLOSURE_SAFTE, {{12, 3}}, true, {AEV_ENCLOSURE_ALERT, 0, 0, 3, 2}, true},
      {"a slot byte is not watched", ENCLOSURE_SAFTE, {{5, 9}}, false, {}, false},
      {"the other enclosure kind has no temperature flags", ENCLOSURE_CONNER, {{11, 0x80}}, false, {}, false},
  };
  for (const Case& c : cases) {
    EnclosureEntry entry = SafteEntry(c.type);
    uint8_t page[ENCLOSURE_PAGE_SIZE] = {};
    for (auto [offset, value] : c.changes) page[offset] = value;
    AdapterEvent event;
    EXPECT_EQ(DetectEnclosureChange(entry, page, 2, &event), c.reported) << c.what;
    if (c.reported) {
      EXPECT_EQ(event, c.event) << c.what;
    }
    // Without a watched change the old page must stay stored, so equality with the new page is
    // expected in the reported cases alone.
    EXPECT_EQ(std::memcmp(entry.statusPage.get(), page, ENCLOSURE_PAGE_SIZE) == 0, c.stored) << c.what;
  }
}

TEST(EnclosureTracking, ATemperatureFlagBackToZeroIsStoredWithoutAnEvent) {
  EnclosureEntry entry = SafteEntry();
  entry.statusPage[11] = 0x40;
  uint8_t page[ENCLOSURE_PAGE_SIZE] = {};
  page[12] = 0x05;  // not compared in this call: the page is taken at the first flag
  AdapterEvent event;
  EXPECT_FALSE(DetectEnclosureChange(entry, page, 0, &event));
  EXPECT_EQ(std::memcmp(entry.statusPage.get(), page, ENCLOSURE_PAGE_SIZE), 0);
  // The same page again: its second flag, 0x05, is already in the stored copy, so it differs from
  // nothing and gives no event.
  EXPECT_FALSE(DetectEnclosureChange(entry, page, 0, &event)) << "the second flag went in with the page";
}

TEST(EnclosureTracking, CountsFromTheDeviceStayInsideThePageAndTheEventWord) {
  // 40 fans: fan 31 is the highest that has a bit; 200 power supplies run off the page.
  EnclosureEntry entry = SafteEntry(ENCLOSURE_SAFTE, 40, 200);
  uint8_t page[ENCLOSURE_PAGE_SIZE] = {};
  page[35] = 1;  // fan 35
  AdapterEvent event;
  // Fan 35 did change, but the event word has 32 bits, so a fan above 31 is left out rather than
  // shifted past the word.
  EXPECT_FALSE(DetectEnclosureChange(entry, page, 1, &event));
  page[31] = 1;
  // Supplies start after the 40 fans, so byte 99 is supply 99 - 40 = 59.
  page[99] = 1;  // power supply 59: no bit for it
  ASSERT_TRUE(DetectEnclosureChange(entry, page, 1, &event));
  // The word is signed and bit 31 makes it negative, hence the cast before the comparison.
  EXPECT_EQ(static_cast<uint32_t>(event.a), 1u << 31);
  EXPECT_EQ(event.b, 0);

  // Temperature flags whose offsets fall off the page are not read.
  EnclosureEntry far = SafteEntry(ENCLOSURE_SAFTE, 90, 5);
  // With 90 fans, 5 supplies, 4 slots, lock, speaker and one temperature byte, the flags would lie
  // at offsets 102 and 103.
  uint8_t quiet[ENCLOSURE_PAGE_SIZE] = {};
  EXPECT_FALSE(DetectEnclosureChange(far, quiet, 1, &event));
}

TEST_F(EventPoll, AnEnclosurePageThatCannotBeReadIsReportedOnStandardOutput) {
  // The device answers no pass-through command.
  world.ports[0].SetHandler([this](const IoctlHeader& h, uint8_t* data, uint32_t n) -> uint8_t {
    // Refuses the enclosure read while the enquiry below is still answered, so the poll itself
    // goes through and just the page read fails.
    if (h.opcode == OP_PASS_THROUGH) return 0xF0;
    if (h.opcode == OP_ENQUIRY && n >= ENQUIRY_BLOCK_SIZE) EncodeEnquiryBlock(adapter.block, data);
    return 0;
  });
  RegisterEnclosure(1, 6, ENCLOSURE_SAFTE, 0);
  RegisterEnclosure(3, 6, ENCLOSURE_SAFTE, 0);   // no channel 3
  RegisterEnclosure(1, 6, ENCLOSURE_SAFTE, 50);  // no session 50
  // The table is indexed by channel. The two registrations with a bad channel or session must be
  // ignored without harm to this entry.
  ASSERT_TRUE(Sessions().SessionTable[0]->enclosures[1].present);
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(Poll(0).result, CMD_NO_EVENT);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "ReadConfig Failed \n");
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(Poll(0).result, CMD_NO_EVENT) << "an enclosure never read is passed over";
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");

  ClearEnclosureEntries(0);
  EXPECT_FALSE(Sessions().SessionTable[0]->enclosures[1].present);
}

}  // namespace
