// Discovery on the PCI buses and the start-up commands, against the simulated adapters.
#include <chrono>
#include <memory>
#include <string>

#include "platform/adapter/scsi_device.h"
#include "platform/base/byte_order.h"
#include "tests/driver/driver_fixture.h"

namespace driver_test {
namespace {

using namespace adapter;

std::string FirmwareVersionOf(int port) {
  ManagementReply r = Manage(port, OP_ADAPTER_INQUIRY, {}, std::vector<uint8_t>(kAdapterInfoSize));
  if (!r.delivered || r.status != 0) return "?";
  return std::string(r.data.begin() + 4, r.data.begin() + 8);
}

std::vector<uint8_t> InquiryCdb(uint8_t length = 36, uint8_t evpd = 0) { return {0x12, evpd, 0, 0, length, 0}; }

class StartupTest : public DriverTest {};

TEST_F(StartupTest, AdaptersAreClaimedInSlotOrderBusByBus) {
  MachineDescription m;
  // Listed out of order: the driver's search, not the description, decides the numbering.
  m.adapters = {Adapter(1, 2, "C1.0", {}), Adapter(0, 9, "B1.0", {}), Adapter(0, 3, "A1.0", {})};
  Start(m);
  ASSERT_EQ(M().AdapterCount(), 3u);
  EXPECT_EQ(FirmwareVersionOf(0), "A1.0");
  EXPECT_EQ(FirmwareVersionOf(1), "B1.0");
  EXPECT_EQ(FirmwareVersionOf(2), "C1.0");
  EXPECT_FALSE(Manage(3, OP_ADAPTER_INQUIRY, {}, std::vector<uint8_t>(kAdapterInfoSize)).delivered);
}

TEST_F(StartupTest, SizeQueryAnswerReplacesTheSizesOfTheDrivesItNames) {
  MachineDescription m;
  m.adapters = {Adapter(0, 4, "3.10", {Disk(0, 0), Disk(0, 1), Disk(0, 2)})};
  m.adapters[0].identity.startupSizeMask = 0x05;  // drives 0 and 2, and drive 3 that does not exist
  Start(m);
  ASSERT_EQ(WriteConfig(Config({Drive(0, 1, 60000, 0), Drive(0, 1, 60000, 1), Drive(0, 1, 60000, 2)})), 0);
  Restart();
  ASSERT_EQ(M().AdapterCount(), 1u);
  const uint32_t expected[] = {0x0A000000u, Fw().LogicalDriveCapacity(1), 0x0A000000u};
  for (uint8_t drive = 0; drive < 3; ++drive) {
    scsiport::ScsiResult r = Scsi(0, drive, {0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 8);
    ASSERT_EQ(r.srbStatus, SRB_STATUS_SUCCESS) << "drive " << int(drive);
    ASSERT_EQ(r.data.size(), 8u);
    EXPECT_EQ(be::Get32(&r.data[0]), expected[drive] - 1) << "drive " << int(drive);
    EXPECT_EQ(be::Get32(&r.data[4]), 512u);
  }
  EXPECT_EQ(Scsi(0, 3, {0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 8).srbStatus, SRB_STATUS_INVALID_REQUEST);
}

TEST_F(StartupTest, NonDiskTargetsMapToTheFirstChannelTheyAreFoundOn) {
  MachineDescription m;
  m.adapters = {Adapter(0, 4, "3.10",
                        {Disk(0, 0), Device(KIND_TAPE, 1, 3, "TAPE-ONE"), Device(KIND_TAPE, 2, 3, "TAPE-TWO"),
                         Disk(0, 4), Disk(1, 4), Device(KIND_PROCESSOR, 2, 6, "ENCLOSURE"),
                         Device(KIND_CDROM, 0, 8, "CDROM-HIGH")})};
  Start(m);
  ASSERT_EQ(WriteConfig(Config({Drive(0, 1, 60000, 0)})), 0);
  Restart();  // the map is made at start-up, while logical drives exist bus 2 uses it

  struct Case {
    uint8_t target;
    UCHAR status;
    std::string product;
  } cases[] = {
      {3, SRB_STATUS_SUCCESS, "TAPE-ONE"},    // channel 1 wins over channel 2
      {6, SRB_STATUS_SUCCESS, "ENCLOSURE"},
      {4, SRB_STATUS_NO_DEVICE, ""},          // disks are never mapped
      {8, SRB_STATUS_NO_DEVICE, ""},          // targets 7-15 are not probed
      {0, SRB_STATUS_NO_DEVICE, ""},          // a logical drive's member
      {5, SRB_STATUS_NO_DEVICE, ""},          // nothing there
  };
  for (const Case& c : cases) {
    scsiport::ScsiResult r = Scsi(2, c.target, InquiryCdb(), 36);
    EXPECT_EQ(r.srbStatus, c.status) << "target " << int(c.target);
    if (c.status == SRB_STATUS_SUCCESS && r.data.size() == 36) {
      EXPECT_EQ(std::string(r.data.begin() + 16, r.data.begin() + 16 + c.product.size()), c.product);
    }
  }
}

TEST_F(StartupTest, FirmwareThatNeverAnswersFailsTheAdapterWithinItsBound) {
  MachineDescription m;
  m.adapters = {Adapter(0, 4, "3.10", {Disk(0, 0)}), Adapter(0, 6, "GOOD", {})};
  TrvdWaitLimits.sizeQueryTries = 2000;
  TrvdWaitLimits.mailboxTries = 20000;
  Start(m, [](Machine& hw) { hw.Adapter(0).SetAnswering(false); });
  ASSERT_EQ(M().AdapterCount(), 1u) << "the silent adapter is not used; the other one is";
  EXPECT_EQ(FirmwareVersionOf(0), "GOOD");
}

// A tape that takes its time over INQUIRY (the firmware answers it once the time has passed).
class SlowTape : public BasicDevice {
public:
  SlowTape(const std::string& product, uint32_t inquiryMs)
      : BasicDevice(KIND_TAPE, {"SLOWCORP", product, "0001"}), inquiryMs_(inquiryMs) {}
  uint32_t OperationMilliseconds(const uint8_t* cdb, uint8_t) const override { return cdb[0] == 0x12 ? inquiryMs_ : 0; }

private:
  uint32_t inquiryMs_;
};

std::string PassThroughInquiryProduct(int port, uint8_t channel, uint8_t target) {
  PassThroughBlock block;
  block.flags = 8;
  block.channel = channel;
  block.target = target;
  block.cdb = {0x12, 0, 0, 0, 36, 0};
  block.cdbLength = 6;
  block.dataLength = 36;
  std::vector<uint8_t> data(kPassThroughSize + 36, 0);
  EncodePassThrough(block, data.data());
  ManagementReply r = Manage(port, 0x03, {}, data);
  if (!r.delivered || r.status != 0 || r.data.size() < kPassThroughSize + 32) return "?";
  return std::string(r.data.begin() + kPassThroughSize + 16, r.data.begin() + kPassThroughSize + 32);
}

// A discovery probe the firmware does not answer in time ends the discovery, and its answer,
// when it comes after all, is nobody else's: the management packet in flight then, under the
// command id the probe had, still waits for its own answer.
TEST_F(StartupTest, AnUnansweredProbeEndsTheDiscoveryAndItsLateAnswerEndsNoRequest) {
  MachineDescription m;
  m.adapters = {Adapter(0, 4, "3.10", {Disk(0, 0), Device(KIND_TAPE, 1, 3, "TAPE-AFTER")})};
  TrvdWaitLimits.discoveryTries = 1000;  // 100 ms a probe
  Start(m, [](Machine& hw) {
    Firmware& fw = hw.Adapter(0).firmware();
    fw.SetTimeFactor(1.0);
    fw.AttachDevice(0, 1, std::make_unique<SlowTape>("SLOW-PROBED     ", 700));
    fw.AttachDevice(1, 8, std::make_unique<SlowTape>("SLOW-NOT-PROBED ", 1500));  // targets 7-15 are not probed
  });
  ASSERT_EQ(M().AdapterCount(), 1u) << "the adapter still starts";
  const auto asked = std::chrono::steady_clock::now();
  // Under way while the probe's answer comes, about 600 ms from now.
  EXPECT_EQ(PassThroughInquiryProduct(0, 1, 8), "SLOW-NOT-PROBED ");
  EXPECT_GE(std::chrono::steady_clock::now() - asked, std::chrono::milliseconds(1400)) << "ended by its own answer";

  struct Case {
    uint8_t target;
    UCHAR status;
  } cases[] = {
      {1, SRB_STATUS_NO_DEVICE},  // the probe that was not answered
      {3, SRB_STATUS_NO_DEVICE},  // never probed
  };
  ASSERT_EQ(WriteConfig(Config({Drive(0, 1, 60000, 0)})), 0);  // with logical drives bus 2 uses the map
  for (const Case& c : cases)
    EXPECT_EQ(Scsi(2, c.target, InquiryCdb(), 36).srbStatus, c.status) << "target " << int(c.target);
}

// An adapter the driver cannot use (here: no uncached memory for it) does not end the search:
// the adapter after it on the bus is still found.
TEST_F(StartupTest, AnAdapterWithoutUncachedMemoryLeavesTheSearchGoingOn) {
  MachineDescription m;
  m.adapters = {Adapter(0, 4, "FIRS", {}), Adapter(0, 6, "NEXT", {})};
  Start(m, [](Machine& hw) { hw.Pci().Dma().FailNextMappings(1); });
  ASSERT_EQ(M().AdapterCount(), 1u);
  EXPECT_EQ(FirmwareVersionOf(0), "NEXT");
}

}  // namespace
}  // namespace driver_test
