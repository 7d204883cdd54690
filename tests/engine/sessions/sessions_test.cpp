/*
 * Checks how sessions are opened, numbered, kept alive and expired, by running commands through
 * ExecuteCommand against a world with one adapter port. Most tests go through the helpers of
 * EngineWorld and then read the shared session state to see what a command left behind. Time
 * passes when a test changes world.now, so two idle minutes cost no waiting. The adapter's enquiry
 * block is the source of events: a poll compares it with a baseline held for the session, and the
 * tests change it between polls.
 */
#include <gtest/gtest.h>

#include "protocol/opcodes.h"
#include "engine/sessions/sessions.h"
#include "tests/engine/engine_fixture.h"

using testing_support::EnquiryServer;
using testing_support::EngineWorld;

namespace {

// The fixture has the same name as the global function Sessions(). Inside a test the plain name
// means this class, so the engine's state has to be reached as ::Sessions().
class Sessions : public ::testing::Test {
protected:
  // Must stay above adapter: members are built in the order of declaration, and adapter is built
  // from world.ports[0].
  EngineWorld world{1};
  EnquiryServer adapter{world.ports[0]};

  // Drops the event bytes and their length; callers judge a poll by its result code alone.
  CommandResult Poll(int32_t session) {
    uint8_t event[20] = {};
    uint32_t length = 0;
    return world.Poll(session, event, &length);
  }
};

TEST_F(Sessions, OnlyOpenAndCloseWorkUntilASessionIsOpenAndAfterTheLastCloses) {
  uint8_t count = 0;
  uint32_t length = 0;
  EXPECT_EQ(ExecuteCommand(MakeCommandWord(PCMD_ADAPTER_COUNT, 0), 0, 0, 0, &length, &count), CMD_FAILED);
  EXPECT_EQ(length, 0u);
  EXPECT_EQ(world.Simple(PCMD_CLOSE_SESSION, 1), CMD_FAILED) << "reaches the close, which finds no session";

  uint32_t session = 0;
  ASSERT_EQ(world.Open(SESSION_MODE_VIEW_ONLY, &session), CMD_OK);
  EXPECT_EQ(session, 1u);
  EXPECT_TRUE(::Sessions().SessionsOpen);
  EXPECT_EQ(ExecuteCommand(MakeCommandWord(PCMD_ADAPTER_COUNT, 0), 0, 0, 0, &length, &count), CMD_OK);
  EXPECT_EQ(length, 1u);
  EXPECT_EQ(count, 1);

  EXPECT_EQ(world.Simple(PCMD_CLOSE_SESSION, 1), CMD_OK);
  EXPECT_FALSE(::Sessions().SessionsOpen);
  EXPECT_EQ(ExecuteCommand(MakeCommandWord(PCMD_ADAPTER_COUNT, 0), 0, 0, 0, &length, &count), CMD_FAILED);
}

TEST_F(Sessions, OneAllAccessAndSixtyThreeViewOnlySlots) {
  ASSERT_EQ(world.OpenAllAccess(), CMD_OK);
  EXPECT_EQ(world.Open(SESSION_MODE_ALL_ACCESS), CMD_ALL_ACCESS_HELD);
  // The all-access session holds number 0, so the view-only ones get 1 to 63, in order.
  for (uint32_t expected = 1; expected <= 63; ++expected) {
    uint32_t session = 0;
    ASSERT_EQ(world.Open(SESSION_MODE_VIEW_ONLY, &session), CMD_OK);
    ASSERT_EQ(session, expected);
  }
  uint32_t session = 0xEEEE;
  EXPECT_EQ(world.Open(SESSION_MODE_VIEW_ONLY, &session), CMD_NO_FREE_SESSION);
  EXPECT_EQ(session, 0xEEEEu) << "no session number answered";
  EXPECT_EQ(world.Open(2), CMD_FAILED) << "no such access mode";

  // A freed slot is the next one given.
  EXPECT_EQ(world.Simple(PCMD_CLOSE_SESSION, 17), CMD_OK);
  ASSERT_EQ(world.Open(SESSION_MODE_VIEW_ONLY, &session), CMD_OK);
  EXPECT_EQ(session, 17u);
}

TEST_F(Sessions, CloseAndKeepAliveRefuseSessionsThatAreNotOpen) {
  ASSERT_EQ(world.Open(SESSION_MODE_VIEW_ONLY), CMD_OK);
  // With only session 1 open, these are a negative number, the all-access slot, a free slot, the
  // first number past the last slot (63), and one far outside.
  for (int32_t bad : {-1, 0, 2, 64, 1000}) {
    EXPECT_EQ(world.Simple(PCMD_CLOSE_SESSION, bad), CMD_FAILED) << bad;
    EXPECT_EQ(world.Simple(PCMD_KEEP_ALIVE, bad), CMD_FAILED) << bad;
    EXPECT_EQ(Poll(bad), CMD_FAILED) << bad;
  }
}

TEST_F(Sessions, IdleSessionsExpireAfterTwoMinutesAcrossTheWrapOfTheTickCounter) {
  // With a limit of 120000 ms the first step takes the counter from 2^32 - 50001 to 69999. The
  // idle time is right only as an unsigned difference; comparing the two tick values directly
  // would go wrong here.
  world.now = 0xFFFFFFFFu - 50000;  // the counter wraps during the test
  ASSERT_EQ(world.OpenAllAccess(), CMD_OK);
  uint32_t viewer = 0;
  ASSERT_EQ(world.Open(SESSION_MODE_VIEW_ONLY, &viewer), CMD_OK);

  world.now += SESSION_IDLE_LIMIT_MS;  // exactly the limit: still alive
  // This poll also restarts the viewer's idle time, so the next step has to exceed the whole limit
  // again.
  EXPECT_EQ(Poll(static_cast<int32_t>(viewer)), CMD_NO_EVENT);
  world.now += SESSION_IDLE_LIMIT_MS + 1;
  EXPECT_EQ(Poll(static_cast<int32_t>(viewer)), CMD_FAILED) << "expired at its poll";
  EXPECT_EQ(FindSession(static_cast<int32_t>(viewer)), nullptr);
  // Every command ends every idle session before it runs; the all-access one gives up the
  // semaphore, and with no session left only open and close are taken.
  EXPECT_FALSE(AllAccessSessionOpen());
  EXPECT_EQ(::Sessions().AllAccessSemaphore, nullptr);
  EXPECT_FALSE(::Sessions().SessionsOpen);

  uint32_t next = 0;
  ASSERT_EQ(world.Open(SESSION_MODE_VIEW_ONLY, &next), CMD_OK);
  EXPECT_EQ(next, 1u);
  EXPECT_EQ(world.OpenAllAccess(), CMD_OK);
}

// An all-access session idle past its limit authorises no change: the command that finds it
// so ends it first, and is refused unsent, as every change is without all access.
TEST_F(Sessions, AnIdleAllAccessSessionChangesNothing) {
  ASSERT_EQ(world.OpenAllAccess(), CMD_OK);
  world.now += SESSION_IDLE_LIMIT_MS;
  world.ports[0].ClearPackets();
  uint32_t length = 0;
  EXPECT_EQ(ExecuteCommand(MakeCommandWord(OP_STOP_DEVICE, 0), 1, 2, 0, &length, nullptr), CMD_OK)
      << "at the limit it still counts";
  EXPECT_EQ(world.ports[0].Packets().size(), 1u);
  EXPECT_EQ(Poll(0), CMD_NO_EVENT) << "its activity: the poll";

  world.now += SESSION_IDLE_LIMIT_MS + 1;
  world.ports[0].ClearPackets();
  const uint8_t changes[] = {OP_STOP_DEVICE, OP_SET_DEVICE_STATE, OP_FLUSH_CACHE};
  // The first opcode meets the expired session and ends it. The other two then run with no session
  // open, which shows that the refusal lasts.
  for (uint8_t opcode : changes) {
    length = 0;
    EXPECT_EQ(ExecuteCommand(MakeCommandWord(opcode, 0), 1, 2, 4, &length, nullptr), CMD_FAILED) << int(opcode);
  }
  EXPECT_TRUE(world.ports[0].Packets().empty()) << "nothing reached the adapter";
  EXPECT_FALSE(AllAccessSessionOpen());
  EXPECT_EQ(::Sessions().AllAccessSemaphore, nullptr) << "all access is free for others again";
}

TEST_F(Sessions, KeepAliveRefreshesAndMakesThePollTakeANewBaseline) {
  uint32_t viewer = 0;
  ASSERT_EQ(world.Open(SESSION_MODE_VIEW_ONLY, &viewer), CMD_OK);
  int32_t s = static_cast<int32_t>(viewer);
  ASSERT_EQ(Poll(s), CMD_NO_EVENT) << "the first poll takes the baseline";

  adapter.block.configChange = 1;
  world.now += 100000;
  ASSERT_EQ(world.Simple(PCMD_KEEP_ALIVE, s), CMD_OK);
  EXPECT_EQ(Poll(s), CMD_NO_EVENT) << "the change went into the new baseline";
  EXPECT_EQ(Poll(s), CMD_NO_EVENT);

  adapter.block.configChange = 2;
  EXPECT_EQ(Poll(s), CMD_OK) << "without a keep-alive the change is reported";

  // Two full limits pass before the next poll. Without the keep-alive between them the session
  // would have expired.
  world.now += SESSION_IDLE_LIMIT_MS;
  ASSERT_EQ(world.Simple(PCMD_KEEP_ALIVE, s), CMD_OK);
  world.now += SESSION_IDLE_LIMIT_MS;
  EXPECT_EQ(Poll(s), CMD_NO_EVENT) << "kept alive: the idle time starts again";

  // Kept alive with its baseline: the change made meanwhile is still reported.
  adapter.block.configChange = 3;
  world.now += SESSION_IDLE_LIMIT_MS;
  uint32_t length = 0;
  // Sent directly because the flag travels in the second parameter, next to the session number.
  ASSERT_EQ(ExecuteCommand(MakeCommandWord(PCMD_KEEP_ALIVE, 0), s, KEEP_ALIVE_KEEP_BASELINE, 0, &length, nullptr),
            CMD_OK);
  world.now += SESSION_IDLE_LIMIT_MS;
  EXPECT_EQ(Poll(s), CMD_OK) << "the change since the last poll";
}

}  // namespace
