// arraydrv against a firmware the test scripts: unanswered discovery probes, completion
// batches with ids that are not in flight, and the request parked when every slot is taken.
#include <future>
#include <map>
#include <memory>
#include <set>
#include <thread>

#include "driver/arraydrv.h"
#include "platform/scsiport/port.h"
#include "tests/driver/scripted_adapter.h"

#include <gtest/gtest.h>

namespace driver_test {
namespace {

using Target = std::pair<int, int>;  // channel, target

// Answers the start-up commands: no size override, `drives` logical drives of 1000 sectors,
// and the discovery INQUIRY by `peripheral` (absent: no device; `silent`: never answered).
ScriptedAdapter::Answer StartupFirmware(uint8_t drives, std::map<Target, uint8_t> peripheral,
                                        std::set<Target> silent = {}) {
  return [=](const PostedMailbox& m, scsiport::DmaSpace& dma) -> std::optional<uint8_t> {
    switch (m.opcode()) {
      case 0x56: {
        uint8_t none = 0;
        dma.Write(m.address(), &none, 1);
        return 0;
      }
      case 0x05: {
        uint8_t info[152] = {};
        info[24] = drives;
        for (int i = 0; i < drives; ++i) le::Put32(info + 28 + 4 * i, 1000);
        dma.Write(m.address(), info, sizeof info);
        return 0;
      }
      case 0x03: {
        if (m.bytes[12] != 0xFF) return std::nullopt;  // the operating system's: held
        uint8_t block[60];
        dma.Read(m.address(), block, sizeof block);
        Target t{block[2], block[3]};
        if (silent.count(t)) return std::nullopt;
        auto it = peripheral.find(t);
        if (it == peripheral.end()) return 0x16;
        uint8_t inquiry[48] = {it->second};
        dma.Write(le::Get32(block + 52), inquiry, sizeof inquiry);
        return 0;
      }
      default:
        return std::nullopt;
    }
  };
}

class ScriptedFirmwareTest : public ::testing::Test {
protected:
  void SetUp() override { saved_ = TrvdWaitLimits; }
  void TearDown() override {
    if (port_) port_->Shutdown();
    for (auto& f : pending_) f.wait();
    port_.reset();
    TrvdWaitLimits = saved_;
  }
  void Start(ScriptedAdapter::Answer answer) {
    hw_ = std::make_unique<ScriptedAdapter>(pci_.Dma(), std::move(answer));
    ASSERT_TRUE(pci_.Plug(0, 3, 10, hw_.get()));
    port_ = std::make_unique<scsiport::Port>(pci_);
    port_->Attach(DriverEntry);
    ASSERT_EQ(port_->AdapterCount(), 1u);
    startupPosts_ = hw_->Posts().size();
  }
  std::shared_future<scsiport::ScsiResult> Send(uint8_t path, uint8_t target, std::vector<uint8_t> cdb,
                                                uint32_t dataIn) {
    scsiport::ScsiRequest r;
    r.pathId = path;
    r.targetId = target;
    r.cdb = std::move(cdb);
    r.srbFlags = dataIn != 0 ? SRB_FLAGS_DATA_IN : SRB_FLAGS_NO_DATA_TRANSFER;
    r.data.assign(dataIn, 0);
    r.timeoutSeconds = 30;
    auto f = std::async(std::launch::async, [this, r] { return port_->Execute(0, r); }).share();
    pending_.push_back(f);
    return f;
  }
  std::shared_future<scsiport::ScsiResult> Read(uint8_t drive) {
    return Send(0, drive, {0x28, 0, 0, 0, 0, 0, 0, 0, 1, 0}, 512);
  }
  PostedMailbox PostAt(size_t n) { return hw_->Posts().at(startupPosts_ + n); }

  scsiport::PciSystem pci_{1};
  std::unique_ptr<ScriptedAdapter> hw_;
  std::unique_ptr<scsiport::Port> port_;
  std::vector<std::shared_future<scsiport::ScsiResult>> pending_;
  size_t startupPosts_ = 0;
  WaitLimits saved_;
};

// Discovery maps answered probes of a real device type, and ends at the first probe that is
// not answered: the targets after it stay unmapped, whatever they hold.
TEST_F(ScriptedFirmwareTest, OnlyAnsweredProbesOfARealDeviceTypeMapATargetUntilOneGoesUnanswered) {
  TrvdWaitLimits.discoveryTries = 200;
  Start(StartupFirmware(1,
                        {{{1, 2}, 0x01},    // a tape
                         {{0, 3}, 0x7F},    // qualifier 3: nothing can be there
                         {{1, 3}, 0x25},    // qualifier 1: not connected now
                         {{2, 3}, 0x05},    // a CD-ROM
                         {{0, 4}, 0x00},    // a disk
                         {{1, 5}, 0x1F},    // type unknown
                         {{2, 6}, 0x01}},   // a tape behind the probe that is not answered
                        {{2, 5}}));
  // 0x56, the inquiry, channels 0 and 1 whole, channel 2 up to target 5 (target 2 is mapped).
  EXPECT_EQ(startupPosts_, 2u + 7 + 7 + 5) << "no probe after the unanswered one";
  struct Case {
    uint8_t target;
    int channel;  // -1: not mapped
  } cases[] = {{2, 1}, {3, 2}, {4, -1}, {5, -1}, {6, -1}};
  size_t posted = 0;
  for (const Case& c : cases) {
    auto result = Send(2, c.target, {0x00, 0, 0, 0, 0, 0}, 0);
    if (c.channel < 0) {
      EXPECT_EQ(result.get().srbStatus, SRB_STATUS_NO_DEVICE) << "target " << int(c.target);
      continue;
    }
    ASSERT_TRUE(hw_->WaitPosts(startupPosts_ + posted + 1));
    PostedMailbox m = PostAt(posted++);
    uint8_t block[60];
    ASSERT_TRUE(pci_.Dma().Read(m.address(), block, sizeof block));
    EXPECT_EQ(block[2], c.channel) << "target " << int(c.target);
    EXPECT_EQ(block[3], c.target);
    hw_->Post(0, {m.id()});
    EXPECT_EQ(result.get().srbStatus, SRB_STATUS_SUCCESS);
  }
}

// The probe that went unanswered carried command id 0, the start-up commands' id; its answer
// may still come, and must not end the request that runs under that id by then.
TEST_F(ScriptedFirmwareTest, ALateAnswerToAProbeEndsNoRequest) {
  TrvdWaitLimits.discoveryTries = 200;
  Start(StartupFirmware(1, {}, {{0, 1}}));
  auto a = Read(0);
  ASSERT_TRUE(hw_->WaitPosts(startupPosts_ + 1));
  const uint8_t idA = PostAt(0).id();
  EXPECT_NE(idA, 0) << "id 0 waits for the late answer";
  size_t acks = hw_->Acknowledges();
  hw_->Post(0, {0});  // the probe's answer at last
  ASSERT_TRUE(hw_->WaitAcknowledges(acks + 1));
  EXPECT_EQ(a.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout) << "a is still in flight";

  // Id 0 is free again once its answer came.
  auto b = Read(0);
  ASSERT_TRUE(hw_->WaitPosts(startupPosts_ + 2));
  EXPECT_EQ(PostAt(1).id(), 0);
  hw_->Post(0, {idA, 0});
  EXPECT_EQ(a.get().srbStatus, SRB_STATUS_SUCCESS);
  EXPECT_EQ(b.get().srbStatus, SRB_STATUS_SUCCESS);
}

TEST_F(ScriptedFirmwareTest, CompletionIdsThatAreNotInFlightAreSkipped) {
  Start(StartupFirmware(1, {}));
  auto a = Read(0);
  ASSERT_TRUE(hw_->WaitPosts(startupPosts_ + 1));
  auto b = Read(0);
  ASSERT_TRUE(hw_->WaitPosts(startupPosts_ + 2));
  uint8_t idA = PostAt(0).id(), idB = PostAt(1).id();
  ASSERT_NE(idA, idB);

  size_t acks = hw_->Acknowledges();
  hw_->Post(0, {200, idA, 125});
  EXPECT_EQ(a.get().srbStatus, SRB_STATUS_SUCCESS);
  ASSERT_TRUE(hw_->WaitAcknowledges(acks + 1));
  EXPECT_EQ(b.wait_for(std::chrono::seconds(0)), std::future_status::timeout) << "b is still in flight";

  hw_->Post(0, {idB, idA}, 200);  // a count past the batch area: only its 50 ids are read
  EXPECT_EQ(b.get().srbStatus, SRB_STATUS_SUCCESS);
  ASSERT_TRUE(hw_->WaitAcknowledges(acks + 2));

  hw_->Post(0, {idA});  // nothing is in flight any more: still acknowledged
  EXPECT_TRUE(hw_->WaitAcknowledges(acks + 3));
  EXPECT_EQ(Read(0).wait_for(std::chrono::seconds(0)), std::future_status::timeout);
  ASSERT_TRUE(hw_->WaitPosts(startupPosts_ + 3)) << "the adapter still takes commands";
  hw_->Post(0, {PostAt(2).id()});
}

TEST_F(ScriptedFirmwareTest, TheRequestPastTheLastSlotWaitsForACompletion) {
  Start(StartupFirmware(1, {}));
  std::vector<std::shared_future<scsiport::ScsiResult>> reads;
  for (int i = 0; i < 128; ++i) reads.push_back(Read(0));
  ASSERT_TRUE(hw_->WaitPosts(startupPosts_ + 126));
  EXPECT_EQ(hw_->Posts().size(), startupPosts_ + 126) << "the 127th is parked, nothing more was sent";
  std::set<uint8_t> ids;
  for (size_t i = 0; i < 126; ++i) ids.insert(PostAt(i).id());
  EXPECT_EQ(ids.size(), 126u) << "every command id in use once";

  for (size_t freed = 0; freed < 2; ++freed) {
    size_t acks = hw_->Acknowledges();
    hw_->Post(0, {PostAt(freed).id()});
    ASSERT_TRUE(hw_->WaitPosts(startupPosts_ + 127 + freed)) << "a parked request restarts on the completion";
    EXPECT_EQ(PostAt(126 + freed).id(), PostAt(freed).id()) << "in the slot just freed";
    ASSERT_TRUE(hw_->WaitAcknowledges(acks + 1));
    EXPECT_EQ(hw_->Posts().size(), startupPosts_ + 127 + freed) << "and the next one is parked again";
  }
  std::vector<uint8_t> held;
  for (size_t i = 2; i < 128; ++i) held.push_back(PostAt(i).id());
  for (size_t i = 0; i < held.size(); i += 50) {
    size_t acks = hw_->Acknowledges();
    hw_->Post(0, std::vector<uint8_t>(held.begin() + i, held.begin() + std::min(held.size(), i + 50)));
    ASSERT_TRUE(hw_->WaitAcknowledges(acks + 1));
  }
  for (auto& r : reads) EXPECT_EQ(r.get().srbStatus, SRB_STATUS_SUCCESS);
}

}  // namespace
}  // namespace driver_test
