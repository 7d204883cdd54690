/*
 * Sends the engine's own commands through ExecuteCommand and checks the answer, its length and the
 * packets that reach the fake adapter ports. Some commands are answered by the engine itself, some
 * become one adapter packet, and the chunk commands keep a block between calls, so there the order
 * of calls is part of what is tested. The ports collect packets until ClearPackets, which is why a
 * step clears them before it counts. The last test repeats the exercise with a view-only session,
 * where changes must fail without a packet.
 */
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "protocol/command_table.h"
#include "protocol/opcodes.h"
#include "engine/sessions/pseudo_commands.h"
#include "engine/sessions/sessions.h"
#include "engine/sessions/transfer_cache.h"
#include "tests/engine/engine_fixture.h"

using testing_support::EngineWorld;

namespace {

// The management packets a port received after the probe, as (opcode, params, data).
struct Sent {
  uint8_t opcode;
  std::vector<uint8_t> params;
  std::vector<uint8_t> data;
};
// Takes a raw packet apart by fixed offsets: six parameter bytes at 30 to 35, then the data from
// 36 to the end. A recorded packet must therefore be at least 36 bytes long.
std::vector<Sent> SentAfterProbe(testing_support::FakePort& port) {
  std::vector<Sent> out;
  for (const auto& p : port.Packets()) {
    // Inquiries belong to the probe, which may add them at moments a test does not control, so
    // they must not count.
    if (p[IOCTL_OPCODE_OFFSET] == OP_ADAPTER_INQUIRY) continue;
    out.push_back({p[IOCTL_OPCODE_OFFSET], std::vector<uint8_t>(p.begin() + 30, p.begin() + 36),
                   std::vector<uint8_t>(p.begin() + 36, p.end())});
  }
  return out;
}

class PseudoCommands : public ::testing::Test {
protected:
  // Many of the commands below change something and would be refused without all-access.
  void SetUp() override { ASSERT_EQ(world.OpenAllAccess(), CMD_OK); }
  EngineWorld world{2};
};

TEST_F(PseudoCommands, AnswersAndPacketsOfTheEnginesOwnCommands) {
  std::array<uint8_t, 512> answer{};
  uint32_t length = 0;
  // Asked of adapter 1, yet the answer is the number of adapters in the world, 2, in a single
  // byte.
  ASSERT_EQ(ExecuteCommand(MakeCommandWord(PCMD_ADAPTER_COUNT, 1), 0, 0, 0, &length, answer.data()), CMD_OK);
  EXPECT_EQ(length, 1u);
  EXPECT_EQ(answer[0], 2);
  ASSERT_EQ(ExecuteCommand(MakeCommandWord(PCMD_GET_CONSTANT, 0), 0, 0, 0, &length, answer.data()), CMD_OK);
  EXPECT_EQ(length, 4u);
  EXPECT_EQ(le::Get32(answer.data()), 117u);

  world.ports[0].ClearPackets();
  // The first two arguments become the first two parameters, and the third travels as four data
  // bytes, lowest first: 0x01020304 arrives as 4, 3, 2, 1.
  ASSERT_EQ(ExecuteCommand(MakeCommandWord(PCMD_MAKE_HOTSPARE, 0), 1, 9, 0x01020304, &length, nullptr), CMD_OK);
  // The packed form puts channel and target into one number, 16 targets to a channel: 37 = 2 * 16
  // + 5. The other two arguments also change places, so here the second is the data and the third
  // becomes the fourth parameter.
  ASSERT_EQ(ExecuteCommand(MakeCommandWord(PCMD_MAKE_HOTSPARE_PACKED, 0), 37, 0x0A0B0C0D, 7, &length, nullptr),
            CMD_OK);
  EXPECT_EQ(ExecuteCommand(MakeCommandWord(PCMD_MAKE_HOTSPARE_PACKED, 0), 48, 0, 0, &length, nullptr), CMD_FAILED)
      << "no device 48";
  // Just the first argument reaches the adapter; the 6 and the 7 do not appear in the packet
  // checked below.
  ASSERT_EQ(ExecuteCommand(MakeCommandWord(PCMD_READ_LD_BLOCK0, 0), 5, 6, 7, &length, answer.data()), CMD_OK);
  auto sent = SentAfterProbe(world.ports[0]);
  // Four commands but three packets: the refused device 48 must not have reached the port.
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0].opcode, OP_SET_DEVICE_STATE);
  EXPECT_EQ(sent[0].params, (std::vector<uint8_t>{1, 9, 6, 0, 0, 0}));
  EXPECT_EQ(sent[0].data, (std::vector<uint8_t>{4, 3, 2, 1}));
  EXPECT_EQ(sent[1].params, (std::vector<uint8_t>{2, 5, 6, 7, 0, 0})) << "37 is channel 2, target 5";
  EXPECT_EQ(sent[1].data, (std::vector<uint8_t>{0x0D, 0x0C, 0x0B, 0x0A}));
  EXPECT_EQ(sent[2].opcode, PCMD_READ_LD_BLOCK0);
  EXPECT_EQ(sent[2].params, (std::vector<uint8_t>{5, 0, 0, 0, 0, 0}));
  EXPECT_EQ(sent[2].data.size(), 512u);
}

TEST_F(PseudoCommands, PredictiveFailureBitsComeOnlyWithStatusZero) {
  uint8_t status = 0;
  // status is captured by reference, so assigning to it later changes the adapter's answer without
  // a new handler.
  world.ports[0].SetHandler([&](const IoctlHeader& h, uint8_t* data, uint32_t n) -> uint8_t {
    if (h.opcode != OP_READ_PREDICTIVE_FAILURE) return 0;
    // A wrong parameter or size comes back as a failing status, so the handler checks the request
    // as well as answering it.
    if (h.params[0] != 1 || n != 12) return 0xF0;
    // Written whatever the status is. With status 3 the bits are therefore in the packet, and the
    // engine has to hold them back.
    le::Put32(data + 8, 0xC0000000u);
    return status;
  });
  std::array<uint8_t, 12> bits{};
  uint32_t length = 0;
  ASSERT_EQ(ExecuteCommand(MakeCommandWord(PCMD_READ_PREDICTIVE_FAILURE, 0), 0, 0, 0, &length, bits.data()), CMD_OK);
  EXPECT_EQ(length, 12u);
  EXPECT_EQ(le::Get32(bits.data() + 8), 0xC0000000u);
  status = 3;
  // The adapter's status is handed on as the result, and the length of 0 tells the caller to use
  // none of the buffer.
  EXPECT_EQ(ExecuteCommand(MakeCommandWord(PCMD_READ_PREDICTIVE_FAILURE, 0), 0, 0, 0, &length, bits.data()), 3u);
  EXPECT_EQ(length, 0u);
}

TEST_F(PseudoCommands, CodesInTheRangeThatAreNoCommandsAreRefused) {
  for (uint8_t opcode : {uint8_t{0xC1}, uint8_t{0xC2}, uint8_t{0xDF}, uint8_t{0xE4}, uint8_t{0xFF}}) {
    PacketPtr packet = IoctlPacket::Allocate(4, false);
    // Starts at 4 so that the 0 below shows the refusal cleared it.
    uint32_t length = 4;
    EXPECT_EQ(ExecutePseudoCommand(MakeCommandWord(opcode, 0), 0, 0, 0, &length, packet, nullptr), CMD_FAILED)
        << std::hex << int(opcode);
    EXPECT_EQ(length, 0u);
  }
}

// A configuration block with a recognisable byte at every offset.
std::vector<uint8_t> Pattern(size_t size, uint8_t seed) {
  std::vector<uint8_t> bytes(size);
  // Since 7 is odd, the values repeat only after 256 bytes. With seed 1, offset 0 holds 1 and
  // offset 1000 holds 7001 mod 256 = 89, so a chunk copied from the wrong place shows up. Blocks
  // with different seeds differ at every offset.
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + seed);
  return bytes;
}

TEST_F(PseudoCommands, ReadChunksAnswerOnlyFromTheBlockThatChunkZeroRead) {
  // Chunks are 1000 bytes, so 1436 splits into 1000 and 436, and 2204 into 1000, 1000 and 204.
  const auto block0 = Pattern(1436, 1), ext0 = Pattern(2204, 2), block1 = Pattern(1436, 3);
  uint8_t status = 0;
  for (int a = 0; a < 2; ++a) {
    // a is captured by value because the handler runs after the loop variable is gone; the blocks
    // and status are captured by reference.
    world.ports[a].SetHandler([&, a](const IoctlHeader& h, uint8_t* data, uint32_t n) -> uint8_t {
      if (h.opcode == OP_READ_CONFIG && n == 1436) std::copy((a ? block1 : block0).begin(), (a ? block1 : block0).end(), data);
      if (h.opcode == OP_READ_CONFIG_EXT && n == 2204) std::copy(ext0.begin(), ext0.end(), data);
      // Inquiries succeed whatever status says, so a failing read further down is not mistaken for
      // a missing adapter.
      return h.opcode == OP_ADAPTER_INQUIRY ? 0 : status;
    });
  }
  std::vector<uint8_t> answer(2204);
  auto chunk = [&](uint8_t opcode, int32_t number, uint8_t adapter, uint32_t* length) {
    *length = 0;
    return ExecuteCommand(MakeCommandWord(opcode, adapter), number, 0, 0, length, answer.data());
  };
  auto answered = [&](uint32_t n) { return std::vector<uint8_t>(answer.begin(), answer.begin() + n); };
  uint32_t length = 0;

  ASSERT_EQ(chunk(PCMD_READ_CONFIG_CHUNK, 0, 0, &length), CMD_OK);
  ASSERT_EQ(length, 1000u);
  EXPECT_EQ(answered(1000), std::vector<uint8_t>(block0.begin(), block0.begin() + 1000));
  ASSERT_EQ(chunk(PCMD_READ_CONFIG_CHUNK, 1, 0, &length), CMD_OK);
  ASSERT_EQ(length, 436u);
  EXPECT_EQ(answered(436), std::vector<uint8_t>(block0.begin() + 1000, block0.end()));

  struct Refusal {
    const char* why;
    uint8_t opcode;
    int32_t number;
    uint8_t adapter;
  };
  const Refusal refusals[] = {
      {"negative", PCMD_READ_CONFIG_CHUNK, -1, 0},
      {"the other kind", PCMD_READ_CONFIG_EXT_CHUNK, 1, 0},
      {"another adapter", PCMD_READ_CONFIG_CHUNK, 1, 1},
  };
  // The block held now is the configuration of adapter 0. Each row departs from it in one respect,
  // and a refusal must also report no data.
  for (const Refusal& r : refusals) {
    EXPECT_EQ(chunk(r.opcode, r.number, r.adapter, &length), CMD_FAILED) << r.why;
    EXPECT_EQ(length, 0u) << r.why;
  }
  // A chunk that starts at or past the block's end answers success and no data, unsent.
  world.ports[0].ClearPackets();
  // Chunk 2 would start at 2000, past the 1436 bytes. The largest number guards against overflow:
  // 0x7FFFFFFF * 1000 wraps to -1000 in 32 bits, which no longer looks like a start past the end.
  for (int32_t number : {2, 3, 0x7FFFFFFF}) {
    length = 99;
    EXPECT_EQ(chunk(PCMD_READ_CONFIG_CHUNK, number, 0, &length), CMD_OK) << number;
    EXPECT_EQ(length, 0u) << number;
  }
  length = 99;
  // Answered with success although the block held is of the other kind, where chunk 1 of this kind
  // was refused above: a start of 3000 lies past the 2204 bytes, so no block is needed to answer.
  EXPECT_EQ(chunk(PCMD_READ_CONFIG_EXT_CHUNK, 3, 0, &length), CMD_OK);
  EXPECT_EQ(length, 0u);
  EXPECT_TRUE(world.ports[0].Packets().empty());

  ASSERT_EQ(chunk(PCMD_READ_CONFIG_EXT_CHUNK, 0, 0, &length), CMD_OK);
  // Chunk 1 is skipped on purpose: chunk 0 fetched the whole block, so the later ones can be asked
  // for in any order.
  ASSERT_EQ(chunk(PCMD_READ_CONFIG_EXT_CHUNK, 2, 0, &length), CMD_OK);
  ASSERT_EQ(length, 204u);
  EXPECT_EQ(answered(204), std::vector<uint8_t>(ext0.begin() + 2000, ext0.end()));

  // A chunk 0 that fails leaves nothing for the later chunks to answer from.
  status = 4;
  EXPECT_EQ(chunk(PCMD_READ_CONFIG_CHUNK, 0, 1, &length), 4u);
  EXPECT_EQ(length, 0u);
  EXPECT_EQ(chunk(PCMD_READ_CONFIG_CHUNK, 1, 1, &length), CMD_FAILED);
}

TEST_F(PseudoCommands, WriteChunksAssembleOneBlockAndSendItWithTheLastChunk) {
  auto sendChunk = [&](uint8_t opcode, int32_t number, const std::vector<uint8_t>& block, uint8_t adapter = 0) {
    size_t size = opcode == PCMD_WRITE_CONFIG_CHUNK ? 1436 : 2204;
    // The buffer has the size of the whole block although a chunk fills at most 1000 bytes of it.
    // A filler byte that got into the assembled block would make it differ from the pattern.
    std::vector<uint8_t> data(size, 0xEE);
    // For chunk -1 the unsigned product wraps to a huge value, so the test below skips the copy
    // and the buffer stays filler.
    size_t start = static_cast<size_t>(number) * 1000;
    if (start < block.size())
      std::copy(block.begin() + start, block.begin() + std::min(block.size(), start + 1000), data.begin());
    uint32_t length = static_cast<uint32_t>(size);
    return ExecuteCommand(MakeCommandWord(opcode, adapter), number, 0, 0, &length, data.data());
  };
  const auto config = Pattern(1436, 9), ext = Pattern(2204, 11);

  world.ports[0].ClearPackets();
  ASSERT_EQ(sendChunk(PCMD_WRITE_CONFIG_CHUNK, 0, config), CMD_OK);
  EXPECT_TRUE(SentAfterProbe(world.ports[0]).empty()) << "nothing is sent before the last chunk";
  ASSERT_EQ(sendChunk(PCMD_WRITE_CONFIG_CHUNK, 1, config), CMD_OK);
  for (int32_t n = 0; n < 3; ++n) ASSERT_EQ(sendChunk(PCMD_WRITE_CONFIG_EXT_CHUNK, n, ext), CMD_OK);
  auto sent = SentAfterProbe(world.ports[0]);
  // Five chunks make two packets, one for each completed block.
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].opcode, OP_WRITE_CONFIG);
  EXPECT_EQ(sent[0].data, config);
  EXPECT_EQ(sent[1].opcode, OP_WRITE_CONFIG_EXT);
  EXPECT_EQ(sent[1].data, ext);

  // Chunks that do not make up one block of one kind for one adapter are refused, unsent.
  world.ports[0].ClearPackets();
  world.ports[1].ClearPackets();
  // The blocks above were complete and have been sent, so nothing is being assembled for this
  // chunk to join.
  EXPECT_EQ(sendChunk(PCMD_WRITE_CONFIG_CHUNK, 1, config), CMD_FAILED) << "no chunk 0 before it";
  EXPECT_EQ(sendChunk(PCMD_WRITE_CONFIG_CHUNK, 2, config), CMD_FAILED) << "past the block";
  EXPECT_EQ(sendChunk(PCMD_WRITE_CONFIG_CHUNK, -1, config), CMD_FAILED);
  ASSERT_EQ(sendChunk(PCMD_WRITE_CONFIG_EXT_CHUNK, 0, ext), CMD_OK);
  EXPECT_EQ(sendChunk(PCMD_WRITE_CONFIG_CHUNK, 1, config), CMD_FAILED) << "the other kind";
  // A chunk 0 is accepted although a block of the other kind was begun and not finished. The chunk
  // after it then differs from this one in its adapter alone.
  ASSERT_EQ(sendChunk(PCMD_WRITE_CONFIG_CHUNK, 0, config), CMD_OK);
  EXPECT_EQ(sendChunk(PCMD_WRITE_CONFIG_CHUNK, 1, config, 1), CMD_FAILED) << "another adapter";
  EXPECT_TRUE(SentAfterProbe(world.ports[0]).empty());
  EXPECT_TRUE(SentAfterProbe(world.ports[1]).empty());
}

TEST(ViewOnlyAccess, ChangesAreRefusedAndEveryQueryStillWorks) {
  EngineWorld world(1);
  ASSERT_EQ(world.Open(SESSION_MODE_VIEW_ONLY), CMD_OK);
  struct Case {
    const char* what;
    uint8_t opcode;
    uint8_t firstDataByte;  // for the commands that carry data out
    // Where this is false the command must also fail. Where it is true the result is not checked,
    // just that a packet went out.
    bool sent;
    int32_t p3 = 0;
  };
  // The opcode alone does not settle it. OP_START_DEVICE goes out with a third argument of 1 but
  // not with 2 or 0, and OP_ALARM_CONTROL and OP_RECONSTRUCT go out as queries when the first data
  // byte is 3.
  const Case cases[] = {
      {"status block", OP_ENQUIRY, 0, true},
      {"configuration read", OP_READ_CONFIG, 0, true},
      {"start before a rebuild (the device scan before it reads a size)", OP_START_DEVICE, 0, true, 1},
      {"spin up", OP_START_DEVICE, 0, false, 2},
      {"start in a mode of no use", OP_START_DEVICE, 0, false, 0},
      {"unsent opcode 0x26", OP_CMD_26, 0, false},
      {"unsent opcode 0x6A", OP_CMD_6A, 0, false},
      {"unsent opcode that only answers", OP_CMD_69, 0, true},
      {"capacity flag", OP_GET_CAPACITY_FLAG, 1, true},
      {"alarm query", OP_ALARM_CONTROL, 3, true},
      {"reconstruction query", OP_RECONSTRUCT, 3, true},
      {"rebuild progress", OP_REBUILD_PROGRESS, 0, true},
      {"configuration write", OP_WRITE_CONFIG, 0, false},
      {"device state", OP_SET_DEVICE_STATE, 0, false},
      {"rebuild", OP_START_REBUILD, 0, false},
      {"initialize", OP_INITIALIZE, 0, false},
      {"check consistency abort", OP_ABORT_CHECK_CONSISTENCY, 0, false},
      {"cache flush", OP_FLUSH_CACHE, 0, false},
      {"rebuild rate", OP_SET_REBUILD_RATE, 40, false},
      {"alarm off", OP_ALARM_CONTROL, 0, false},
      {"reconstruction", OP_RECONSTRUCT, 1, false},
      {"channel activation", OP_ACTIVATE_CHANNEL, 0, false},
      {"spin down", OP_STOP_DEVICE, 0, false},
      {"unsent opcode with data out", OP_CMD_33, 0, false},
      {"hot spare", PCMD_MAKE_HOTSPARE, 0, false},
      {"chunked write", PCMD_WRITE_CONFIG_CHUNK, 0, false},
      {"format", PCMD_FORMAT_DEVICE, 0, false},
      {"diagnostic abort", PCMD_ABORT_DIAGNOSTICS, 0, false},
  };
  for (const Case& c : cases) {
    world.ports[0].ClearPackets();
    std::vector<uint8_t> data(DataLen(c.opcode, 0), 0);
    // Some commands carry no data, and then there is no first byte to set.
    if (!data.empty()) data[0] = c.firstDataByte;
    // The length counts bytes going out, so a command that just reads starts with 0 even though
    // its buffer has the full size.
    uint32_t length = (DirectionForCmd(c.opcode, 0) & DIR_OUT) != 0 ? static_cast<uint32_t>(data.size()) : 0;
    CommandResult result = ExecuteCommand(MakeCommandWord(c.opcode, 0), 1, 2, c.p3, &length, data.data());
    EXPECT_EQ(!world.ports[0].Packets().empty(), c.sent) << c.what;
    if (!c.sent) {
      EXPECT_EQ(result, CMD_FAILED) << c.what;
    }
  }
  // With the all-access session the same changes go out.
  ASSERT_EQ(world.OpenAllAccess(), CMD_OK);
  world.ports[0].ClearPackets();
  uint32_t length = 0;
  // The same call as the "spin down" row, refused above. The session is the one thing that has
  // changed.
  EXPECT_EQ(ExecuteCommand(MakeCommandWord(OP_STOP_DEVICE, 0), 1, 2, 0, &length, nullptr), CMD_OK);
  EXPECT_EQ(world.ports[0].Packets().size(), 1u);
}

}  // namespace
