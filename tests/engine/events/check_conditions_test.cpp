/*
 * Checks how an adapter's ring of check conditions is read, logged and decoded. A fake adapter
 * encodes its ring into the caller's buffer, the report function logs the entries between its
 * stored read index and the ring's head, and the tests compare RAID.LOG with text built from the
 * same entry pattern. Read indexes and history flags are kept per adapter in the shared log state,
 * so the tests set or inspect them directly.
 */
#include <vector>

#include "tests/engine/logs/log_test_support.h"

namespace {

// An adapter whose ring answers the read; every command it gets is recorded.
struct FakeRing {
  CheckConditionLog ring;
  uint32_t result = 0;
  uint32_t deliveredLength = kCheckConditionLogSize;
  int headOverride = -1;  // a head the adapter should never give
  std::vector<uint32_t> commandWords;

  FakeRing() {
    for (uint8_t i = 0; i < kCheckConditionEntryCount; ++i) {
      ring.entries[i].channel = i % 3;
      ring.entries[i].target = static_cast<uint8_t>(10 + i);
      // The high digit names the entry and the low digit the byte, so byte 3 of entry 2 is 0x23
      // and a misplaced byte can be traced from the log.
      for (uint8_t b = 0; b < kCheckConditionSenseSize; ++b) ring.entries[i].sense[b] = static_cast<uint8_t>(i * 16 + b);
    }
  }
  AdapterCommandSender Sender() {
    // The lambda holds a pointer to this object, so the FakeRing must outlive the sender.
    return [this](CommandWord word, int32_t p1, int32_t p2, int32_t p3, uint32_t* length, void* out) -> CommandResult {
      commandWords.push_back(word.value);
      auto* data = static_cast<uint8_t*>(out);
      EXPECT_EQ(p1 | p2 | p3, 0);
      EXPECT_EQ(*length, 0u) << "the read gives no data";
      uint8_t bytes[kCheckConditionLogSize];
      EncodeCheckConditionLog(ring, bytes);
      // The head is patched after encoding, so an impossible value reaches the decoder without
      // passing through the encoder.
      if (headOverride >= 0) bytes[0] = static_cast<uint8_t>(headOverride);
      // The bytes are copied even when `result` reports failure, while the length then says 0. A
      // reader that ignored the result and length would find a believable ring here.
      for (uint32_t i = 0; i < deliveredLength; ++i) data[i] = bytes[i];
      *length = result == 0 ? deliveredLength : 0;
      return result;
    };
  }
};

// The three RAID.LOG lines of entry i of FakeRing.
std::string EntryLines(int i) {
  char a[64], b[64];
  // The 14 sense bytes are printed as two rows of seven. The channel is shown counting from one
  // and the target as stored, so entry 4 reads CHNL 2 TARG 14.
  auto s = [i](int k) { return i * 16 + k; };
  std::snprintf(a, sizeof a, "\t%02x %02x %02x %02x %02x %02x %02x\n", s(0), s(1), s(2), s(3), s(4), s(5), s(6));
  std::snprintf(b, sizeof b, "\t%02x %02x %02x %02x %02x %02x %02x\n", s(7), s(8), s(9), s(10), s(11), s(12), s(13));
  return "NOTIFY:Check Condition on CHNL " + std::to_string(i % 3 + 1) + " TARG " + std::to_string(10 + i) +
         " with the following sense key - " + ProgramDirectoryTest::kTime + a + b;
}

using CheckConditions = ProgramDirectoryTest;

TEST_F(CheckConditions, NewEntriesAreReportedOnceEachChasingTheHead) {
  struct Case {
    uint8_t head, index;
    std::vector<int> entries;
  };
  // The index is the next entry to report and the head is one past the newest. Index 4 with head 1
  // wraps to give entries 4 and 0. Equal values mean nothing is new, so a ring of five can report
  // at most four.
  const Case cases[] = {
      {3, 1, {1, 2}},
      {1, 4, {4, 0}},
      {2, 2, {}},
      {0, 1, {1, 2, 3, 4}},  // the most a read can report
  };
  for (const auto& c : cases) {
    std::remove(PathOf("RAID.LOG").c_str());
    FakeRing adapter;
    adapter.ring.head = c.head;
    Logs().CheckConditionReadIndex[2] = c.index;
    EXPECT_EQ(ReportCheckConditions(kCheckConditionsNew, 2, adapter.Sender()), static_cast<int>(c.entries.size()));
    std::string expected;
    for (int e : c.entries) expected += EntryLines(e);
    EXPECT_EQ(Log(), expected) << "head " << int(c.head) << " index " << int(c.index);
    EXPECT_EQ(Logs().CheckConditionReadIndex[2], c.head);
    // This must come before the second read, which records another command word.
    EXPECT_EQ(adapter.commandWords, std::vector<uint32_t>{0x0253u}) << "opcode 0x53 for adapter 2";
    // A second read with no new entry reports nothing.
    EXPECT_EQ(ReportCheckConditions(kCheckConditionsNew, 2, adapter.Sender()), 0);
  }
}

TEST_F(CheckConditions, TheHistoryIsReportedOncePerAdapter) {
  FakeRing adapter;
  adapter.ring.head = 3;
  EXPECT_EQ(ReportCheckConditions(kCheckConditionsRestart, 0, adapter.Sender()), 3);
  EXPECT_EQ(Log(), EntryLines(0) + EntryLines(1) + EntryLines(2));
  adapter.ring.head = 4;
  // A repeated restart logs nothing but still moves the index to the head, so entry 3 is passed
  // over without a line.
  EXPECT_EQ(ReportCheckConditions(kCheckConditionsRestart, 0, adapter.Sender()), 0) << "history already reported";
  EXPECT_EQ(Logs().CheckConditionReadIndex[0], 4);

  // The last of six adapters has its own flag and its own place in its ring.
  std::remove(PathOf("RAID.LOG").c_str());
  adapter.ring.head = 2;
  EXPECT_EQ(ReportCheckConditions(kCheckConditionsRestart, 5, adapter.Sender()), 2);
  EXPECT_EQ(Log(), EntryLines(0) + EntryLines(1));
  EXPECT_EQ(Logs().CheckConditionReadIndex[5], 2);
  EXPECT_EQ(Logs().CheckConditionReadIndex[0], 4) << "adapter 0 keeps its index";
  // Adapter 3 was not read, so its history is still waiting: the flag is cleared per adapter.
  EXPECT_EQ(Logs().CheckConditionHistoryPending[3], 1);
}

TEST_F(CheckConditions, ABadAnswerResetsTheIndexAndReportsNothing) {
  struct Case {
    const char* what;
    uint32_t result;
    uint32_t length;
    int head;
  };
  // Five entries make 4 the highest valid head, so 5 is the first bad one. A head of -1 leaves the
  // encoded head in place.
  const Case cases[] = {
      {"no answer", 0xAA, kCheckConditionLogSize, -1},
      {"adapter status", 2, kCheckConditionLogSize, -1},
      {"short answer", 0, 40, -1},
      {"head past the ring", 0, kCheckConditionLogSize, 5},
      {"head far past the ring", 0, kCheckConditionLogSize, 0xFF},
  };
  for (const auto& c : cases) {
    for (int mode : {kCheckConditionsNew, kCheckConditionsRestart}) {
      FakeRing adapter;
      adapter.ring.head = 3;
      adapter.result = c.result;
      adapter.deliveredLength = c.length;
      adapter.headOverride = c.head;
      // A nonzero start makes the reset visible. With head 3, a good read for new entries would
      // have logged entry 2.
      Logs().CheckConditionReadIndex[1] = 2;
      EXPECT_EQ(ReportCheckConditions(mode, 1, adapter.Sender()), -1) << c.what;
      EXPECT_EQ(Logs().CheckConditionReadIndex[1], 0) << c.what;
      EXPECT_EQ(Logs().CheckConditionHistoryPending[1], 1) << c.what << ": the history waits for a good read";
    }
  }
  EXPECT_EQ(Log(), "");

  FakeRing adapter;
  // Valid adapters are 0 to 5. The number is refused before anything is sent, which the empty
  // command list below confirms.
  EXPECT_EQ(ReportCheckConditions(kCheckConditionsNew, 6, adapter.Sender()), -1);
  EXPECT_EQ(ReportCheckConditions(kCheckConditionsNew, -1, adapter.Sender()), -1);
  EXPECT_TRUE(adapter.commandWords.empty()) << "no command for an adapter that cannot exist";
}

TEST(CheckConditionLogCodec, DecodesTheRingLayout) {
  uint8_t bytes[kCheckConditionLogSize] = {};
  bytes[0] = 4;
  // One head byte comes first, then 16 bytes per entry: channel, target and 14 sense bytes. Entry
  // 4 thus starts at 65 and its last sense byte is at 80.
  bytes[1 + 16 * 4] = 2;           // entry 4: channel
  bytes[1 + 16 * 4 + 1] = 15;      // target
  bytes[1 + 16 * 4 + 2] = 0x70;    // first sense byte
  bytes[1 + 16 * 4 + 15] = 0xEE;   // last sense byte
  CheckConditionLog log;
  ASSERT_TRUE(DecodeCheckConditionLog(bytes, sizeof bytes, &log));
  EXPECT_EQ(log.head, 4);
  EXPECT_EQ(log.entries[4].channel, 2);
  EXPECT_EQ(log.entries[4].target, 15);
  EXPECT_EQ(log.entries[4].sense[0], 0x70);
  EXPECT_EQ(log.entries[4].sense[13], 0xEE);
  uint8_t again[kCheckConditionLogSize];
  EncodeCheckConditionLog(log, again);
  EXPECT_EQ(std::vector<uint8_t>(again, again + sizeof again), std::vector<uint8_t>(bytes, bytes + sizeof bytes));
  // One byte less than the full ring is refused, even though the head and the first entries are
  // present.
  EXPECT_FALSE(DecodeCheckConditionLog(bytes, kCheckConditionLogSize - 1, &log));
}

}  // namespace
