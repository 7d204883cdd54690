// SCSI requests of the operating system's side: what arraydrv answers itself, what it turns
// into reads and writes of logical drives, what it passes through, and what it refuses.
#include <string>

#include "platform/adapter/scsi_device.h"
#include "platform/base/byte_order.h"
#include "tests/driver/driver_fixture.h"

namespace driver_test {
namespace {

using namespace adapter;

// Sends SCSI requests through the port to the driver, over a simulated adapter with four disks and
// a tape, and checks the request status, data and sense bytes. Tests that need logical drives call
// TwoDrives first, which writes a configuration with a mirror and a stripe; without it, requests
// reach the bare devices. Several tests then read the driver's counters through a management
// command, to tell which requests were counted as reads and writes and which were not.
constexpr uint32_t kMemberSectors = 60000;

class RequestsTest : public DriverTest {
protected:
  void SetUp() override {
    DriverTest::SetUp();
    MachineDescription m;
    // The disks sit on channel 0 at targets 0 to 3, and the tape on channel 2 at target 2.
    m.adapters = {Adapter(0, 4, "3.10", {Disk(0, 0), Disk(0, 1), Disk(0, 2), Disk(0, 3), Device(KIND_TAPE, 2, 2, "TAPE")})};
    Start(m);
  }
  // Logical drive 0: RAID 1 over targets 0 and 1; logical drive 1: RAID 0 over 2 and 3.
  void TwoDrives() { ASSERT_EQ(WriteConfig(Config({Drive(1, 2, kMemberSectors, 0), Drive(0, 2, kMemberSectors, 2)})), 0); }
  adapter::Disk& DiskAt(int channel, int target) { return *static_cast<adapter::Disk*>(Fw().Device(channel, target)); }
  // Reads the counters as they stand at the call, so it has to come after the requests being
  // counted.
  DriveStatistics Statistics() {
    ManagementReply r = Manage(0, 0xC3, {}, std::vector<uint8_t>(DRIVE_STATISTICS_SIZE));
    EXPECT_TRUE(r.delivered);
    EXPECT_EQ(r.status, 0);
    DriveStatistics s;
    DecodeDriveStatistics(r.data.data(), &s);
    return s;
  }
};

// The length goes in CDB byte 4 as the allocation length; callers pass the buffer size to Scsi
// separately.
std::vector<uint8_t> Inquiry(uint8_t length, uint8_t evpd = 0) { return {0x12, evpd, 0, 0, length, 0}; }
std::vector<uint8_t> ReadCapacity() { return {0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0}; }

TEST_F(RequestsTest, LogicalDrivesAnswerInquiryAndReadCapacity) {
  TwoDrives();
  scsiport::ScsiResult r = Scsi(0, 0, Inquiry(36), 36);
  ASSERT_EQ(r.srbStatus, SRB_STATUS_SUCCESS);
  ASSERT_EQ(r.data.size(), 36u);
  // Byte 4 counts the bytes after itself: 36 - 5 = 31.
  EXPECT_EQ(std::vector<uint8_t>(r.data.begin(), r.data.begin() + 8), (std::vector<uint8_t>{0, 0, 2, 2, 31, 0, 0, 0}));
  // Eight characters of vendor, sixteen of product padded with blanks, and four of revision, which
  // is the adapter's firmware version.
  EXPECT_EQ(std::string(r.data.begin() + 8, r.data.end()), "TREVALON LD 0 RAID 1    3.10");
  r = Scsi(0, 1, Inquiry(36), 36);
  EXPECT_EQ(std::string(r.data.begin() + 16, r.data.begin() + 32), " LD 1 RAID 0    ");

  r = Scsi(0, 0, Inquiry(8), 8);
  EXPECT_EQ(r.srbStatus, SRB_STATUS_SUCCESS);
  EXPECT_EQ(r.data.size(), 8u) << "cut to the allocation length";

  r = Scsi(0, 1, Inquiry(36, 1), 36, {}, 18);
  EXPECT_EQ(r.srbStatus, SRB_STATUS_ERROR | SRB_STATUS_AUTOSENSE_VALID) << "vital product data is not offered";
  EXPECT_EQ(r.scsiStatus, SCSISTAT_CHECK_CONDITION);
  ASSERT_GE(r.sense.size(), 14u);
  // Sense key 5 is ILLEGAL REQUEST, and code 0x24 in byte 12 is an invalid field in the CDB.
  EXPECT_EQ(r.sense[2] & 0x0F, 0x05);
  EXPECT_EQ(r.sense[12], 0x24);
  EXPECT_TRUE(r.data.empty());

  for (uint8_t drive = 0; drive < 2; ++drive) {
    r = Scsi(0, drive, ReadCapacity(), 8);
    ASSERT_EQ(r.srbStatus, SRB_STATUS_SUCCESS);
    // READ CAPACITY returns the address of the last block, not the number of blocks, and does so
    // high byte first, unlike the mailbox.
    EXPECT_EQ(be::Get32(&r.data[0]), Fw().LogicalDriveCapacity(drive) - 1);
    EXPECT_EQ(be::Get32(&r.data[4]), 512u);
  }
  EXPECT_EQ(Scsi(0, 0, ReadCapacity(), 4).srbStatus, SRB_STATUS_INVALID_REQUEST) << "no room for the answer";
  EXPECT_EQ(Scsi(0, 2, ReadCapacity(), 8).srbStatus, SRB_STATUS_INVALID_REQUEST) << "no logical drive 2";
  // Target 0 on bus 1 therefore means drive 7, which does not exist with two drives configured.
  EXPECT_EQ(Scsi(1, 0, ReadCapacity(), 8).srbStatus, SRB_STATUS_INVALID_REQUEST) << "bus 1 starts at drive 7";
}

TEST_F(RequestsTest, ReadsAndWritesReachTheMemberDisks) {
  TwoDrives();
  std::vector<uint8_t> data = Pattern(64 * 512, 1);
  ASSERT_EQ(Write10(0, 0, 100, data).srbStatus, SRB_STATUS_SUCCESS);
  for (int target : {0, 1}) {  // a mirror: both members hold the blocks where they were written
    std::vector<uint8_t> onDisk(data.size());
    ASSERT_TRUE(DiskAt(0, target).ReadBlocks(100, 64, onDisk.data()));
    EXPECT_EQ(onDisk, data) << "target " << target;
  }
  scsiport::ScsiResult r = Read10(0, 0, 100, 64);
  ASSERT_EQ(r.srbStatus, SRB_STATUS_SUCCESS);
  EXPECT_EQ(r.data, data);

  std::vector<uint8_t> direct = Pattern(3 * 512, 2);
  // Both members get the same blocks, so the read below gives the same data whichever one serves
  // it.
  ASSERT_TRUE(DiskAt(0, 0).WriteBlocks(0x1234, 3, direct.data()));
  ASSERT_TRUE(DiskAt(0, 1).WriteBlocks(0x1234, 3, direct.data()));
  // 0xE0 masked to its low 5 bits is 0, which leaves 0x001234, the block written above.
  r = Scsi(0, 0, {0x08, 0xE0, 0x12, 0x34, 3, 0}, 3 * 512);  // READ(6): the top 3 bits are not address
  ASSERT_EQ(r.srbStatus, SRB_STATUS_SUCCESS);
  EXPECT_EQ(r.data, direct);
}

// READ(6) and WRITE(6) with a transfer length of 0 move the blocks their buffer holds.
TEST_F(RequestsTest, SixByteTransfersOfZeroBlocksMoveWhatTheBufferHolds) {
  TwoDrives();
  const std::vector<uint8_t> data = Pattern(64 * 512, 5);
  // The CDB says 0 blocks, so the count comes from the buffer: 32768 bytes / 512 = 64 blocks.
  scsiport::ScsiResult r = Scsi(0, 1, {0x0A, 0, 0x01, 0x00, 0, 0}, 0, data);  // WRITE(6) at block 256
  ASSERT_EQ(r.srbStatus, SRB_STATUS_SUCCESS);
  r = Scsi(0, 1, {0x08, 0, 0x01, 0x00, 0, 0}, static_cast<uint32_t>(data.size()));  // READ(6) of "0"
  ASSERT_EQ(r.srbStatus, SRB_STATUS_SUCCESS);
  EXPECT_EQ(r.data, data);
  r = Read10(0, 1, 256, 64);
  ASSERT_EQ(r.srbStatus, SRB_STATUS_SUCCESS);
  EXPECT_EQ(r.data, data) << "the 64 blocks landed where a READ(10) of 64 finds them";
  DriveStatistics s = Statistics();
  EXPECT_EQ(s.blocksWritten[1], 64u);
  // 64 blocks from the READ(6) and 64 from the READ(10).
  EXPECT_EQ(s.blocksRead[1], 128u);
}

TEST_F(RequestsTest, MalformedTransfersAreRefusedAndLeaveNoSlotTaken) {
  TwoDrives();
  auto read10 = [](uint16_t blocks) {
    std::vector<uint8_t> cdb = {0x28, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    // A READ(10) keeps its block count in bytes 7 and 8, high byte first.
    be::Put16(&cdb[7], blocks);
    return cdb;
  };
  // Each case pairs a CDB with a buffer length that may disagree with it. The 130-block read is
  // consistent, but its 66560 bytes exceed the 65536 that sixteen 4 KB pages cover.
  struct Case {
    const char* what;
    std::vector<uint8_t> cdb;
    uint32_t length;
    UCHAR status;
  } cases[] = {
      {"block count above the buffer", read10(4), 1024, SRB_STATUS_INVALID_REQUEST},
      {"block count below the buffer", read10(1), 1024, SRB_STATUS_INVALID_REQUEST},
      {"READ(6) of 0 blocks with a buffer that is no whole block", {0x08, 0, 0, 0, 0, 0}, 1000,
       SRB_STATUS_INVALID_REQUEST},
      {"READ(6) of 0 blocks with no buffer", {0x08, 0, 0, 0, 0, 0}, 0, SRB_STATUS_ERROR},
      {"more than 16 pieces", read10(130), 130 * 512, SRB_STATUS_INVALID_REQUEST},
      {"no blocks and no data", read10(0), 0, SRB_STATUS_ERROR},
      {"opcode not offered", {0x1B, 0, 0, 0, 1, 0}, 0, SRB_STATUS_INVALID_REQUEST},
      {"CDB longer than 10", {0x28, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0}, 512, SRB_STATUS_INVALID_REQUEST},
      {"TEST UNIT READY", {0x00, 0, 0, 0, 0, 0}, 0, SRB_STATUS_SUCCESS},
  };
  for (const Case& c : cases) EXPECT_EQ(Scsi(0, 1, c.cdb, c.length).srbStatus, c.status) << c.what;

  scsiport::ScsiRequest lun;
  lun.lun = 1;
  lun.cdb = {0x00, 0, 0, 0, 0, 0};
  EXPECT_EQ(M().Port().Execute(0, lun).srbStatus, SRB_STATUS_INVALID_LUN);

  DriveStatistics s = Statistics();
  EXPECT_EQ(s.readCommands[1], 0u) << "nothing refused reached the firmware";
  // A good read after all the refusals shows that the drive still takes commands.
  EXPECT_EQ(Read10(0, 1, 0, 8).srbStatus, SRB_STATUS_SUCCESS);
}

TEST_F(RequestsTest, StatisticsCountOnlyReadsAndWrites) {
  TwoDrives();
  ASSERT_EQ(Read10(0, 0, 0, 4).srbStatus, SRB_STATUS_SUCCESS);
  ASSERT_EQ(Read10(0, 0, 8, 4).srbStatus, SRB_STATUS_SUCCESS);
  ASSERT_EQ(Write10(0, 1, 0, Pattern(1024, 3)).srbStatus, SRB_STATUS_SUCCESS);
  // Blocks count from 0, so the capacity itself is the first address past the end.
  uint32_t end = Fw().LogicalDriveCapacity(1);
  EXPECT_EQ(Read10(0, 1, end, 1).srbStatus, SRB_STATUS_TIMEOUT) << "past the end: the firmware refuses";
  scsiport::ScsiRequest flush;
  flush.function = SRB_FUNCTION_FLUSH;
  EXPECT_EQ(M().Port().Execute(0, flush).srbStatus, SRB_STATUS_SUCCESS);
  // The same request is reused as a shutdown for drive 1, whose write count must stay at the
  // single WRITE(10) above.
  flush.function = SRB_FUNCTION_SHUTDOWN;
  flush.targetId = 1;
  EXPECT_EQ(M().Port().Execute(0, flush).srbStatus, SRB_STATUS_SUCCESS);
  EXPECT_EQ(Scsi(0, 0, Inquiry(36), 36).srbStatus, SRB_STATUS_SUCCESS);

  DriveStatistics s = Statistics();
  EXPECT_EQ(s.readCommands[0], 2u);
  // Two reads of 4 blocks each.
  EXPECT_EQ(s.blocksRead[0], 8u);
  EXPECT_EQ(s.writeCommands[0], 0u) << "a flush is not a write";
  EXPECT_EQ(s.writeCommands[1], 1u);
  EXPECT_EQ(s.blocksWritten[1], 2u);
  EXPECT_EQ(s.readCommands[1], 1u);
  EXPECT_EQ(s.readErrors[1], 1u);
  // The refused read counts as a command and as an error, but adds no blocks.
  EXPECT_EQ(s.blocksRead[1], 0u);
  EXPECT_EQ(s.writeErrors[1], 0u);
}

// TwoDrives is not called here, so targets name physical devices instead of logical drives.
TEST_F(RequestsTest, WithoutLogicalDrivesRequestsPassThroughWithTheirSense) {
  scsiport::ScsiResult r = Scsi(0, 3, Inquiry(36), 36);
  ASSERT_EQ(r.srbStatus, SRB_STATUS_SUCCESS) << "channel 0 target 3 is bus 0 target 3";
  EXPECT_EQ(std::string(r.data.begin() + 16, r.data.begin() + 24), "TESTDISK");
  r = Scsi(2, 2, Inquiry(36), 36);
  ASSERT_EQ(r.srbStatus, SRB_STATUS_SUCCESS);
  EXPECT_EQ(r.data[0], 0x01) << "the tape";

  // The sense returned is the smaller of the caller's room and 32 bytes: 40 gives 32 and 8 gives
  // 8. With no room the autosense flag is absent too, though the SCSI status still reports the
  // check condition.
  struct Case {
    uint8_t senseLength;
    UCHAR srbStatus;
    size_t senseBytes;
  } cases[] = {{40, SRB_STATUS_ERROR | SRB_STATUS_AUTOSENSE_VALID, 32},
               {32, SRB_STATUS_ERROR | SRB_STATUS_AUTOSENSE_VALID, 32},
               {8, SRB_STATUS_ERROR | SRB_STATUS_AUTOSENSE_VALID, 8},
               {0, SRB_STATUS_ERROR, 0}};
  for (const Case& c : cases) {
    r = Scsi(0, 3, Inquiry(36, 1), 36, {}, c.senseLength);
    EXPECT_EQ(r.srbStatus, c.srbStatus) << "sense length " << int(c.senseLength);
    EXPECT_EQ(r.scsiStatus, SCSISTAT_CHECK_CONDITION);
    ASSERT_EQ(r.sense.size(), c.senseBytes);
    // The code is in byte 12, so the 8-byte case has none to compare.
    if (c.senseBytes >= 13) {
      EXPECT_EQ(r.sense[2] & 0x0F, 0x05);
      EXPECT_EQ(r.sense[12], 0x24);
    }
  }
  EXPECT_EQ(Scsi(0, 5, Inquiry(36), 36).srbStatus, SRB_STATUS_ERROR) << "nothing at target 5";
  EXPECT_EQ(Scsi(0, 7, Inquiry(36), 36).srbStatus, SRB_STATUS_NO_DEVICE) << "the adapter's own id";
}

TEST_F(RequestsTest, AFirmwareThatStopsTakingMailboxesFailsTheNextCommand) {
  TwoDrives();
  // Bounds the driver's polling for a free mailbox, so the second command is refused after these
  // tries.
  TrvdWaitLimits.mailboxTries = 20000;
  M().Hardware().Adapter(0).SetAnswering(false);
  scsiport::ScsiRequest first;
  first.cdb = {0x28, 0, 0, 0, 0, 0, 0, 0, 1, 0};
  first.srbFlags = SRB_FLAGS_DATA_IN;
  first.data.assign(512, 0);
  // One second is enough, since this command is never answered and has to run into its timeout.
  first.timeoutSeconds = 1;
  EXPECT_EQ(M().Port().Execute(0, first).srbStatus, SRB_STATUS_TIMEOUT) << "posted, never taken";
  EXPECT_EQ(Read10(0, 0, 0, 1).srbStatus, SRB_STATUS_BUSY) << "the mailbox stays busy: refused, not waited on";
}

}  // namespace
}  // namespace driver_test
