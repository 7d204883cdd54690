#include <gtest/gtest.h>

#include <atomic>

#include "engine/transport/execute_command.h"
#include "protocol/opcodes.h"
#include "tests/engine/engine_fixture.h"

using testing_support::EngineWorld;

namespace {

// A device that answers CHECK CONDITION (packet status 2) to every pass-through command: the
// dispatcher sends a pass-through pseudo-command a second time, the self-test never.
TEST(PassThroughRetry, CheckConditionIsRetriedOnceAndTheSelfTestNever) {
  EngineWorld world(1);
  std::atomic<int> passThroughs{0};
  std::atomic<uint8_t> status{2};
  world.ports[0].SetHandler([&](const IoctlHeader& h, uint8_t*, uint32_t) -> uint8_t {
    if (h.opcode != OP_PASS_THROUGH) return 0;
    ++passThroughs;
    return status.load();
  });
  ASSERT_EQ(world.OpenAllAccess(), CMD_OK);

  struct Case {
    uint8_t opcode;
    uint32_t answerSize;
    int sends;
  };
  const Case cases[] = {{PCMD_READ_CAPACITY, 8, 2}, {PCMD_DEVICE_INQUIRY, 38, 2}, {PCMD_DEVICE_SELF_TEST, 4, 1}};
  for (const Case& c : cases) {
    passThroughs = 0;
    uint8_t answer[64] = {};
    uint32_t length = 0;
    CommandResult result = ExecuteCommand(MakeCommandWord(c.opcode, 0), 1, 3, 0, &length, answer);
    EXPECT_EQ(result, 2u) << std::hex << int(c.opcode);
    EXPECT_EQ(passThroughs.load(), c.sends) << std::hex << int(c.opcode);
  }

  // A retry that succeeds answers the second result.
  int calls = 0;
  world.ports[0].SetHandler([&](const IoctlHeader& h, uint8_t*, uint32_t) -> uint8_t {
    if (h.opcode != OP_PASS_THROUGH) return 0;
    return ++calls == 1 ? 2 : 0;
  });
  uint8_t answer[8] = {};
  uint32_t length = 0;
  EXPECT_EQ(ExecuteCommand(MakeCommandWord(PCMD_READ_CAPACITY, 0), 1, 3, 0, &length, answer), CMD_OK);
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(length, 8u);
}

}  // namespace
