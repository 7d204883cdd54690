// arraymgr's management packets as arraydrv takes, answers, forwards and refuses them.
#include <chrono>
#include <string>
#include <thread>

#include "platform/base/byte_order.h"
#include "tests/driver/driver_fixture.h"

namespace driver_test {
namespace {

using namespace adapter;

// One adapter with three disks on channel 0. They belong to no logical drive until a test writes a
// configuration.
class ManagementTest : public DriverTest {
protected:
  void SetUp() override {
    DriverTest::SetUp();
    MachineDescription m;
    m.adapters = {Adapter(0, 4, "3.10", {Disk(0, 0), Disk(0, 1), Disk(0, 2)})};
    Start(m);
  }
  // Returns the vendor and the first half of the product, bytes 8 to 23 of the inquiry. A failure
  // comes back as the text "status" with the SRB status, so one string comparison covers both
  // outcomes and prints the reason.
  std::string InquiryProduct(uint8_t path, uint8_t target) {
    scsiport::ScsiResult r = Scsi(path, target, {0x12, 0, 0, 0, 36, 0}, 36);
    if (r.srbStatus != SRB_STATUS_SUCCESS || r.data.size() < 32) return "status " + std::to_string(r.srbStatus);
    return std::string(r.data.begin() + 8, r.data.begin() + 24);
  }
};

TEST_F(ManagementTest, OnlyPacketsWithTheMarkerAreTaken) {
  // The two packets differ only in the byte at 29. The untouched 0x77 shows that the first was not
  // answered at all.
  ManagementReply r = Manage(0, OP_GET_REBUILD_RATE, {}, {0x77}, 0x00);
  EXPECT_FALSE(r.delivered);
  EXPECT_EQ(r.status, 0x00);
  EXPECT_EQ(r.data[0], 0x77);
  r = Manage(0, OP_GET_REBUILD_RATE, {}, {0x77}, 0xAA);
  EXPECT_TRUE(r.delivered);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.data[0], kDefaultRebuildRate);
}

TEST_F(ManagementTest, PacketsTheChannelDoesNotTakeComeBackUnanswered) {
  // The lengths are the point of several rows. A pass-through block takes 60 bytes, so 40 cannot
  // hold one, and a hot spare (state 6) needs four bytes of value but gets none.
  struct Case {
    const char* what;
    uint8_t opcode;
    std::array<uint8_t, 6> params;
    size_t dataLength;
  } cases[] = {
      {"logical-drive read", 0x01, {}, 512},
      {"logical-drive write", 0x02, {}, 512},
      {"start-up size query", 0x56, {1}, 1},
      {"an opcode of no row", 0x99, {}, 16},
      {"a pseudo-command", 0xC0, {}, 1},
      {"enquiry shorter than its block", OP_ENQUIRY, {}, 100},
      {"hot spare without its value", OP_SET_DEVICE_STATE, {0, 1, 6}, 0},
      {"statistics shorter than the table", 0xC3, {}, 100},
      {"pass-through without a whole block", 0x03, {}, 40},
  };
  for (const Case& c : cases) {
    ManagementReply r = Manage(0, c.opcode, c.params, std::vector<uint8_t>(c.dataLength));
    EXPECT_FALSE(r.delivered) << c.what;
    // The status byte was sent as 0xAA, so finding it again means that no one wrote a status, not
    // that the firmware reported an error.
    EXPECT_EQ(r.status, 0xAA) << c.what;
  }
  EXPECT_EQ(Manage(0, OP_ENQUIRY, {}, std::vector<uint8_t>(kEnquirySize)).status, 0) << "the channel still works";
}

TEST_F(ManagementTest, StatisticsAndDriverInformationNeverReachTheFirmware) {
  // With the firmware silent, a status of 0 can only have come from the driver itself.
  M().Hardware().Adapter(0).SetAnswering(false);
  ManagementReply r = Manage(0, 0xC3, {}, std::vector<uint8_t>(DRIVE_STATISTICS_SIZE, 0xEE));
  EXPECT_TRUE(r.delivered);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.data, std::vector<uint8_t>(DRIVE_STATISTICS_SIZE, 0));

  r = Manage(0, 0x81, {}, std::vector<uint8_t>(DRIVER_INFO_SIZE, 0xEE));
  EXPECT_EQ(r.status, 0);
  std::vector<uint8_t> expected(DRIVER_INFO_SIZE, 0);
  // Puts a text at its offset and leaves the gaps zero. The packet went out filled with 0xEE, so
  // the comparison also proves that the driver cleared the gaps.
  auto put = [&](size_t at, const std::string& s) { std::copy(s.begin(), s.end(), expected.begin() + at); };
  put(0, "trevalon$");
  put(10, "Windows NT ");
  put(25, "3.5X/4.0 ");
  put(35, "arraydrv.sys");
  put(55, "1.0G");
  put(60, "Oct 16, 1996  ");
  EXPECT_EQ(r.data, expected);
}

TEST_F(ManagementTest, DeviceStateCarriesTheHotSpareValueInTheAddressField) {
  // A drive of one column takes disk 0 and leaves disk 2 outside, free to become a hot spare.
  ASSERT_EQ(WriteConfig(Config({Drive(0, 1, 60000, 0)})), 0);
  // The four data bytes are little-endian: 78 56 34 12 reads as 0x12345678, which is the 305419896
  // looked for in the firmware's state text.
  EXPECT_EQ(Manage(0, OP_SET_DEVICE_STATE, {0, 2, 6}, {0x78, 0x56, 0x34, 0x12}).status, 0);
  EXPECT_EQ(Fw().DeviceState(0, 2), DEVSTATE_HOTSPARE);
  EXPECT_NE(Fw().StateText().find("hotspare 0 2 305419896"), std::string::npos) << Fw().StateText();
  // State 4 fails the member and state 3 brings it back. Neither carries a value, so both go
  // without data.
  EXPECT_EQ(Manage(0, OP_SET_DEVICE_STATE, {0, 0, 4}, {}).status, 0);
  EXPECT_EQ(Manage(0, OP_SET_DEVICE_STATE, {0, 0, 3}, {}).status, 0);
  EXPECT_EQ(Fw().DeviceState(0, 0), DEVSTATE_ONLINE);
}

TEST_F(ManagementTest, PassThroughIsHeldInsideThePacket) {
  PassThroughBlock block;
  block.flags = 8;
  block.channel = 0;
  block.target = 1;
  block.cdb = {0x12, 0, 0, 0, 36, 0};
  block.cdbLength = 6;
  block.senseLength = 200;
  block.scatterGatherCount = 3;  // the driver builds no list for a packet
  block.dataLength = 4096;       // more than the packet holds
  // Behind the block there is room for 36 bytes. The 4096 asked for is therefore cut to 36, the
  // sense length from 200 to 32 and the list count from 3 to 0.
  std::vector<uint8_t> data(kPassThroughSize + 36, 0);
  EncodePassThrough(block, data.data());
  ManagementReply r = Manage(0, 0x03, {}, data);
  ASSERT_TRUE(r.delivered);
  EXPECT_EQ(r.status, 0);
  PassThroughBlock back = DecodePassThrough(r.data.data());
  EXPECT_EQ(back.dataLength, 36u);
  EXPECT_EQ(back.senseLength, 32u);
  EXPECT_EQ(back.scatterGatherCount, 0u);
  EXPECT_EQ(back.scsiStatus, 0u);
  EXPECT_EQ(std::string(r.data.begin() + 60 + 8, r.data.begin() + 60 + 24), "ARRAYSIMTESTDISK");
  // A transfer run with the lengths as sent could have left the packet's memory; no bus error was
  // counted.
  EXPECT_EQ(M().Hardware().Pci().Dma().BusErrors(), 0u);

  // Manage works on a copy of the data, so this is still the request as first built, with one byte
  // changed.
  data[16] = 12;  // the block's CDB length
  EXPECT_EQ(Manage(0, 0x03, {}, data).status, 0xAA) << "a CDB longer than its field";
}

TEST_F(ManagementTest, AConfigurationWriteChangesWhatTheOperatingSystemSees) {
  EXPECT_EQ(InquiryProduct(0, 0), "ARRAYSIMTESTDISK") << "no logical drive: the disk itself";
  EXPECT_EQ(InquiryProduct(0, 1), "ARRAYSIMTESTDISK");

  // RAID 1 over two columns takes disks 0 and 1. From here on target 0 of path 0 is the logical
  // drive and no longer the disk.
  ASSERT_EQ(WriteConfig(Config({Drive(1, 2, 60000, 0)})), 0);
  EXPECT_EQ(InquiryProduct(0, 0), "TREVALON LD 0 RA");
  EXPECT_EQ(InquiryProduct(0, 1), "status " + std::to_string(SRB_STATUS_INVALID_REQUEST)) << "no drive 1";
  EXPECT_EQ(InquiryProduct(2, 1), "status " + std::to_string(SRB_STATUS_NO_DEVICE)) << "a member disk is not reachable";

  ConfigBlock bad = Config({Drive(1, 3, 60000, 0)});  // RAID 1 on three columns
  EXPECT_NE(WriteConfig(bad), 0);
  EXPECT_EQ(InquiryProduct(0, 0), "TREVALON LD 0 RA") << "a refused write changes nothing";

  ASSERT_EQ(WriteConfig(Config({})), 0);
  EXPECT_EQ(InquiryProduct(0, 0), "ARRAYSIMTESTDISK") << "the drives are gone: the disks are back";
}

// From the moment the firmware takes a configuration write until the driver has read the
// adapter inquiry again, a disk may already be a member of a new logical drive: the operating
// system's pass-through to it is refused, and no block of it changes.
TEST_F(ManagementTest, NoDiskIsPassedThroughWhileAConfigurationWriteIsUnderWay) {
  SimulatedAdapter& hw = M().Hardware().Adapter(0);
  const std::vector<uint8_t> before = Pattern(512, 3);
  auto& disk = *static_cast<adapter::Disk*>(Fw().Device(0, 1));
  // Written straight to the device, past adapter and driver, so that the block's content is known
  // before the configuration takes the disk in as a member.
  ASSERT_TRUE(disk.WriteBlocks(40, 1, before.data()));

  // The firmware still carries out commands, but the driver does not learn that they are finished.
  // This keeps the window between the write and the re-read open for as long as the test needs.
  hw.HoldCompletions(true);
  uint8_t written = 0xEE;
  // WriteConfig does not return while completions are held, so it runs on a thread of its own.
  std::thread writer([&] { written = WriteConfig(Config({Drive(5, 3, 60000, 0)})); });
  ASSERT_TRUE(hw.WaitFinished(1, 10000)) << "the firmware took the write";
  scsiport::ScsiResult raw;
  std::thread os([&] { raw = Write10(0, 1, 40, Pattern(512, 4)); });
  // The write was the first finished command; a second within half a second would be the raw write
  // getting through. The result is only stored here, because the checks must wait until both
  // threads have ended.
  const bool reachedTheFirmware = hw.WaitFinished(2, 500);
  // Released before the joins: the writer waits for its completion, so joining first would never
  // end.
  hw.HoldCompletions(false);
  os.join();
  writer.join();

  EXPECT_FALSE(reachedTheFirmware);
  EXPECT_EQ(raw.srbStatus, SRB_STATUS_NO_DEVICE);
  EXPECT_EQ(written, 0);
  std::vector<uint8_t> after(512);
  ASSERT_TRUE(disk.ReadBlocks(40, 1, after.data()));
  EXPECT_EQ(after, before) << "the member's block is as the drive's layout left it";
  EXPECT_EQ(InquiryProduct(0, 0), "TREVALON LD 0 RA") << "the re-read inquiry is in force";

  // A refused write is followed by a re-read as well, after which the disks are reachable.
  ASSERT_EQ(WriteConfig(Config({})), 0);
  EXPECT_NE(WriteConfig(Config({Drive(1, 3, 60000, 0)})), 0);
  EXPECT_EQ(InquiryProduct(0, 1), "ARRAYSIMTESTDISK");
}

TEST_F(ManagementTest, BlockZeroOfALogicalDriveIsReadIntoThePacket) {
  ASSERT_EQ(WriteConfig(Config({Drive(0, 1, 60000, 0), Drive(0, 1, 60000, 1)})), 0);
  std::vector<uint8_t> block0 = Pattern(512, 9);
  // Target 1 of path 0 is logical drive 1, the same number that the packet below carries as its
  // first parameter.
  ASSERT_EQ(Write10(0, 1, 0, block0).srbStatus, SRB_STATUS_SUCCESS);
  ManagementReply r = Manage(0, 0xCE, {1}, std::vector<uint8_t>(512));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.data, block0);
  EXPECT_EQ(Manage(0, 0xCE, {1}, std::vector<uint8_t>(100)).status, 0xAA) << "no room for the block";
}

}  // namespace
}  // namespace driver_test
