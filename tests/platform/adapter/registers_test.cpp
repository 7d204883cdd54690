// The adapter seen from the bus: configuration space, doorbells, batches and interrupts.
#include <algorithm>
#include <map>
#include <numeric>
#include <random>
#include <set>

#include "platform/base/byte_order.h"
#include "tests/platform/adapter/adapter_fixture.h"

namespace adapter_test {
namespace {

class Registers : public AdapterTest {
protected:
  void SetUp() override { Open(SmallMachine(3, 4096)); }
};

TEST_F(Registers, ConfigurationSpaceNamesTheAdapterAndItsResources) {
  uint8_t config[256];
  Hw().ReadConfig(0, config, sizeof config);
  EXPECT_EQ(le::Get16(config + 0), 0x8086);
  EXPECT_EQ(le::Get16(config + 2), 0x1960);
  uint32_t bar = le::Get32(config + 0x10);
  // The low four bits of a memory BAR are type flags, not address; all zero means 32-bit and not
  // prefetchable, so the whole value can be compared with the base below.
  EXPECT_EQ(bar & 0xF, 0u) << "a 32-bit memory BAR";
  EXPECT_EQ(bar, Hw().Bar0Base());
  // PCI places a BAR at a multiple of its size, here the 0x2000 bytes checked at the end.
  EXPECT_EQ(bar % 0x2000, 0u);
  EXPECT_EQ(config[0x3C], 11) << "the interrupt line of the description";
  EXPECT_EQ(Hw().Bar0Length(), 0x2000u);
}

TEST_F(Registers, SingleCommandTakesTheMailboxCompletesAndAcknowledges) {
  DmaBuffer info(Dma(), kAdapterInfoSize);
  Mailbox m;
  m.opcode = OP_ADAPTER_INQUIRY;
  m.id = 77;
  m.address = info.Physical();
  ASSERT_TRUE(client_->Post(m));
  Batch batch;
  ASSERT_TRUE(client_->WaitBatch(&batch));
  EXPECT_EQ(batch.status, ST_OK);
  EXPECT_EQ(batch.ids, std::vector<uint8_t>{77});
  // The mailbox lies at 0x10 of the shared area, and its last byte, 15, is the busy flag.
  EXPECT_EQ(client_->Shared().data()[0x10 + 15], 0) << "busy byte cleared when taken";
  EXPECT_FALSE(Hw().InterruptAsserted()) << "the line drops with the acknowledge";
  EXPECT_EQ(Hw().ReadRegister(kOutboundDoorbell), 0u);
  EXPECT_EQ(Hw().ReadRegister(kInboundDoorbell), 0u);

  EXPECT_EQ(info.data()[1], kDefaultRebuildRate);
  EXPECT_EQ(info.data()[3], 3) << "channels";
  // The length is given because the version is compared as four bare characters, with no reliance
  // on a terminator.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(info.data() + 4), 4), "3.10");
  EXPECT_EQ(info.data()[24], 0) << "no logical drive yet";
}

TEST_F(Registers, ManyIdsComeBackInBatchesOfOneStatusAtMostFifty) {
  // 120 commands in shuffled id order: every fifth an unknown opcode. Completions are held
  // until all are finished, so the batching is deterministic.
  std::vector<uint8_t> ids(120);
  // Ids run from 3 to 122, all distinct and within a byte, so each can serve as a map key.
  std::iota(ids.begin(), ids.end(), 3);
  std::shuffle(ids.begin(), ids.end(), std::mt19937(7));
  // Keeps every answer buffer alive until the test ends, as the commands are still outstanding
  // when the posting loop is done.
  std::vector<std::unique_ptr<DmaBuffer>> answers;
  std::map<uint8_t, uint8_t> expected;
  Hw().HoldCompletions(true);
  for (size_t i = 0; i < ids.size(); ++i) {
    answers.push_back(std::make_unique<DmaBuffer>(Dma(), kEnquirySize));
    Mailbox m;
    m.opcode = i % 5 == 4 ? 0x3E : OP_ENQUIRY;
    m.id = ids[i];
    m.address = answers.back()->Physical();
    expected[ids[i]] = i % 5 == 4 ? ST_INVALID_OPCODE : ST_OK;
    ASSERT_TRUE(client_->Post(m));
  }
  // Releasing the completions any earlier would let batches form from whatever had finished, and
  // the sizes checked below would vary.
  ASSERT_TRUE(Hw().WaitFinished(ids.size(), 10000));
  Hw().HoldCompletions(false);
  std::map<uint8_t, uint8_t> seen;
  std::vector<size_t> sizes;
  while (seen.size() < ids.size()) {
    Batch batch;
    ASSERT_TRUE(client_->WaitBatch(&batch)) << "after " << seen.size() << " ids";
    ASSERT_FALSE(batch.ids.empty());
    sizes.push_back(batch.ids.size());
    // emplace reports false for an id already in the map, which catches a completion delivered
    // twice.
    for (uint8_t id : batch.ids) EXPECT_TRUE(seen.emplace(id, batch.status).second) << "id " << int(id) << " twice";
  }
  EXPECT_EQ(seen, expected);
  // The oldest waiting command sets each batch's status: 50 successes, then the 24 failures
  // (the first failure is older than the remaining successes), then the other 46.
  EXPECT_EQ(sizes, (std::vector<size_t>{50, 24, 46}));
  EXPECT_NE(ST_INVALID_OPCODE, 0xAA);
  EXPECT_GE(ST_INVALID_OPCODE, 16);
}

TEST_F(Registers, PostRacingAnAcknowledgeIsNotLost) {
  DmaBuffer answer(Dma(), kEnquirySize);
  Mailbox first;
  first.opcode = OP_ENQUIRY;
  first.id = 1;
  first.address = answer.Physical();
  ASSERT_TRUE(client_->Post(first));
  for (int round = 0; round < 200; ++round) {
    // Wait for the batch, then acknowledge and post the next command back to back, without
    // waiting for the inbound doorbell to clear.
    uint32_t seen = 0;
    // The spin is bounded, so a completion that never arrives fails the assertion below instead of
    // hanging the test.
    for (int spin = 0; spin < 5000000 && (seen = Hw().ReadRegister(kOutboundDoorbell)) != kOutboundCompletions; ++spin)
      std::this_thread::yield();
    ASSERT_EQ(seen, kOutboundCompletions) << "round " << round;
    // Round 0 sees id 1 and posts 2, round 99 sees 100 and posts 1 again. The id is read before
    // the acknowledge gives the batch back.
    EXPECT_EQ(client_->Shared().data()[0x22], static_cast<uint8_t>(round % 100 + 1));
    Hw().WriteRegister(kOutboundDoorbell, kOutboundCompletions);
    // Written straight into the shared mailbox, with the busy flag set by the final 1.
    EncodeMailbox({OP_ENQUIRY, static_cast<uint8_t>((round + 1) % 100 + 1), 0, 0, answer.Physical(), 0, 0, 0, 1},
                  client_->Shared().data() + 0x10);
    Hw().WriteRegister(kInboundDoorbell, kInboundAcknowledge);
    // Both writes go to the same doorbell register, so the post can arrive before the acknowledge
    // has been consumed; neither may overwrite the other. The post bit shares the value with the
    // mailbox address.
    Hw().WriteRegister(kInboundDoorbell, client_->MailboxPhysical() | kInboundPostBit);
  }
  // Round 199 posted one more command, whose completion is still to be collected.
  Batch last;
  ASSERT_TRUE(client_->WaitBatch(&last));
  EXPECT_EQ(Hw().LostPosts(), 0u);
}

TEST_F(Registers, FirmwareThatDoesNotAnswerLeavesThePostPending) {
  Hw().SetAnswering(false);
  DmaBuffer answer(Dma(), kEnquirySize);
  Mailbox m;
  m.opcode = OP_ENQUIRY;
  m.id = 9;
  m.address = answer.Physical();
  ASSERT_TRUE(client_->Post(m));
  Batch batch;
  // The short timeout is expected to run out, as nothing takes the post while answering is off.
  EXPECT_FALSE(client_->WaitBatch(&batch, 50));
  EXPECT_EQ(client_->Shared().data()[0x10 + 15], 1) << "the mailbox was never taken";
  EXPECT_NE(Hw().ReadRegister(kInboundDoorbell), 0u);
  Hw().SetAnswering(true);
  // Nothing is posted again: the command left in the mailbox is the one that completes, which the
  // id confirms.
  ASSERT_TRUE(client_->WaitBatch(&batch));
  EXPECT_EQ(batch.ids, std::vector<uint8_t>{9});
}

TEST_F(Registers, MailboxOutsideEveryRegionIsDroppedAndCounted) {
  Hw().WriteRegister(kInboundDoorbell, 0x00000010u | kInboundPostBit);  // nothing mapped there
  DmaBuffer answer(Dma(), kEnquirySize);
  Mailbox m;
  m.opcode = OP_ENQUIRY;
  m.id = 4;
  m.address = answer.Physical();
  EXPECT_EQ(Run(m), ST_OK) << "the adapter keeps working";
  // Exactly one, so the valid command that followed was not counted as lost.
  EXPECT_EQ(Hw().LostPosts(), 1u);
}

}  // namespace
}  // namespace adapter_test
