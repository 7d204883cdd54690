// Mailbox commands: bad contents fail with a status and touch nothing; the configuration is
// validated; pass-through reaches the devices.
#include <cstring>

#include "platform/base/byte_order.h"
#include "tests/platform/adapter/adapter_fixture.h"

namespace adapter_test {
namespace {

// The RAID 5 drive below takes sectors 0-2047 of its members, which leaves 2048-4095 free for a
// second drive.
constexpr uint32_t kDiskSectors = 4096;

// Each test starts with disks 0-2 in one RAID 5 drive and disk 3 unassigned, so that disk can
// become a spare or be written directly without harming the drive.
class Commands : public AdapterTest {
protected:
  void SetUp() override {
    Open(SmallMachine(4, kDiskSectors));
    ConfigBlock c;
    c.logicalDrives = 1;
    // One column's worth of space holds parity: (3 - 1) * 2048 = 4096.
    c.drive[0] = Drive(5, 3, 2048, 16);  // capacity 4096 blocks
    ASSERT_EQ(WriteConfig(c), ST_OK);
  }
};

// Runs one malformed mailbox after another and checks three things: the status, the host buffer
// after each command, and at the end the drive's blocks.
TEST_F(Commands, BadMailboxContentsFailWithAStatusAndTouchNoMemory) {
  DmaBuffer data(Dma(), 4 * kBlockSize);
  std::memset(data.data(), 0x5A, data.size());
  ASSERT_EQ(Transfer(OP_WRITE_LD, 0, 100, 4, data), ST_OK);  // known content at 100-103
  DmaBuffer list(Dma(), 17 * kScatterGatherElementSize);
  for (int i = 0; i < 17; ++i) {
    // An element is a little-endian address followed by a length. They all point at the same first
    // block of data, so the list can be longer than the buffer.
    le::Put32(list.data() + 8 * i, data.Physical());
    le::Put32(list.data() + 8 * i + 4, kBlockSize);
  }
  struct Case {
    const char* what;
    Mailbox m;
    uint8_t status;
  };
  uint32_t unmapped = 0x00000200u;  // below every region the host maps
  // The braces give opcode, id, block count, start block, address, logical drive and element
  // count. 4094 + 4 = 4098 passes the end at 4096. Start 0xFFFFFFFF plus one block wraps to 0 in
  // 32 bits, so a check on the bare sum would let it through. Three one-block elements are short
  // of four blocks, and five blocks overrun the four-block buffer.
  const Case cases[] = {
      {"logical drive out of range", {OP_READ_LD, 1, 1, 100, data.Physical(), 1, 0, 0, 0}, ST_INVALID_PARAMETER},
      {"no blocks", {OP_READ_LD, 1, 0, 100, data.Physical(), 0, 0, 0, 0}, ST_INVALID_PARAMETER},
      {"range past the end", {OP_READ_LD, 1, 4, 4094, data.Physical(), 0, 0, 0, 0}, ST_OUT_OF_RANGE},
      {"start past the end", {OP_WRITE_LD, 1, 1, 0xFFFFFFFFu, data.Physical(), 0, 0, 0, 0}, ST_OUT_OF_RANGE},
      {"17 scatter/gather elements", {OP_READ_LD, 1, 17, 0, list.Physical(), 0, 17, 0, 0}, ST_BAD_SCATTER_GATHER},
      {"elements short of the count", {OP_READ_LD, 1, 4, 100, list.Physical(), 0, 3, 0, 0}, ST_BAD_SCATTER_GATHER},
      {"data outside every region", {OP_READ_LD, 1, 4, 100, unmapped, 0, 0, 0, 0}, ST_BUS_ERROR},
      {"data running past its region", {OP_READ_LD, 1, 5, 100, data.Physical(), 0, 0, 0, 0}, ST_BUS_ERROR},
      {"list outside every region", {OP_WRITE_LD, 1, 4, 100, unmapped, 0, 2, 0, 0}, ST_BUS_ERROR},
      {"answer outside every region", {OP_ENQUIRY, 1, 0, 0, unmapped, 0, 0, 0, 0}, ST_BUS_ERROR},
      {"unknown opcode", {0x3E, 1, 0, 0, data.Physical(), 0, 0, 0, 0}, ST_INVALID_OPCODE},
  };
  for (const Case& c : cases) {
    // 0xC3 differs from the 0x5A on the drive, so a refused read that copied data shows here, and
    // a refused write that reached blocks 100-103 shows in the final read.
    std::memset(data.data(), 0xC3, data.size());
    EXPECT_EQ(Run(c.m), c.status) << c.what;
    EXPECT_EQ(std::vector<uint8_t>(data.data(), data.data() + data.size()), std::vector<uint8_t>(data.size(), 0xC3))
        << c.what << ": host memory changed";
  }
  ASSERT_EQ(Transfer(OP_READ_LD, 0, 100, 4, data), ST_OK);
  EXPECT_EQ(std::vector<uint8_t>(data.data(), data.data() + data.size()), std::vector<uint8_t>(data.size(), 0x5A))
      << "the drive's data is unchanged";
  // Only a lower bound, since the number of bus errors a single refused command raises is not part
  // of this test.
  EXPECT_GT(Dma().BusErrors(), 0u);
}

TEST_F(Commands, ConfigurationTheFirmwareCannotRunIsRefusedAndNothingChanges) {
  ConfigBlock before = ReadConfig();
  // Starts from the running configuration plus a valid second drive and then applies one change,
  // so a refusal can be traced to that change.
  auto with = [&](auto change) {
    ConfigBlock c = before;
    c.logicalDrives = 2;
    // A mirror on disks 2 and 3, sectors 2048-3047. Disk 2 also serves drive 0, whose span ends at
    // 2047, so the two just fit.
    c.drive[1] = Drive(1, 2, 1000, 16, 3 - 1, 1, 2048);
    change(c);
    return c;
  };
  struct Case {
    const char* what;
    ConfigBlock block;
  };
  // The numbers follow from that mirror: start 3500 + 1000 = 4500 passes the disk's 4096 sectors,
  // and start 1000 runs into drive 0's sectors on disk 2. Three columns are wrong for RAID 1, and
  // two are too few for RAID 5.
  const Case cases[] = {
      {"nine logical drives", with([](ConfigBlock& c) { c.logicalDrives = 9; })},
      {"RAID level 2", with([](ConfigBlock& c) { c.drive[1].raidLevel = 2; })},
      {"RAID 1 on three columns", with([](ConfigBlock& c) { c.drive[1].columns = 3; })},
      {"RAID 5 on two columns", with([](ConfigBlock& c) { c.drive[1].raidLevel = 5; })},
      {"stripe of 3 sectors", with([](ConfigBlock& c) { c.drive[1].stripeSectors = 3; })},
      {"five spans", with([](ConfigBlock& c) { c.drive[1].spans = 5; })},
      {"member on the adapter's own id", with([](ConfigBlock& c) { c.drive[1].span[0].target[0] = 7; })},
      {"member without a disk", with([](ConfigBlock& c) { c.drive[1].span[0].target[0] = 9; })},
      {"member on the tape", with([](ConfigBlock& c) {
         // Channel and target both have to change to reach the tape; target 2 on channel 0 is a
         // disk.
         c.drive[1].span[0].channel[0] = 2;
         c.drive[1].span[0].target[0] = 2;
       })},
      {"span past the disk's end", with([](ConfigBlock& c) { c.drive[1].span[0].startBlock = 3500; })},
      {"spans overlapping on a disk", with([](ConfigBlock& c) { c.drive[1].span[0].startBlock = 1000; })},
      {"empty span", with([](ConfigBlock& c) { c.drive[1].span[0].sectors = 0; })},
      {"unknown device state", with([](ConfigBlock& c) { c.device[3].state = 9; })},
      {"a RAID 0 member marked rebuilding", with([](ConfigBlock& c) {
         // Level 0 has no redundancy from which a member could be rebuilt, so the level and the
         // state are changed together.
         c.drive[1].raidLevel = 0;
         c.device[2].state = DEVSTATE_REBUILD;
       })},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WriteConfig(c.block), ST_CONFIG_REFUSED) << c.what;
    ConfigBlock now = ReadConfig();
    uint8_t a[kConfigBlockSize], b[kConfigBlockSize];
    // Compares the encoded form, which is what the adapter exchanges and is free of struct
    // padding.
    EncodeConfig(before, a);
    EncodeConfig(now, b);
    EXPECT_EQ(0, std::memcmp(a, b, kConfigBlockSize)) << c.what << ": the configuration changed";
  }
  // The control case: the same drive without a change is accepted, so the refusals above were not
  // caused by the base configuration.
  EXPECT_EQ(WriteConfig(with([](ConfigBlock&) {})), ST_OK) << Hw().firmware().LastError();
  EXPECT_EQ(Hw().firmware().LogicalDriveCount(), 2);
}

TEST_F(Commands, DeviceStatesFollowTheRulesOfMembershipAndShowInTheEnquiry) {
  struct Step {
    const char* what;
    MemberRef at;
    uint8_t state;
    uint8_t status;
    uint8_t after;
  };
  // The steps run in order and share one machine. Disk 0 fails and comes back online, which leaves
  // the drive whole, and disk 3 stays a hot spare for the failure after the loop. The last column
  // is the state after the command, also when it was refused.
  const Step steps[] = {
      {"a member cannot be a hot spare", DiskAt(0), DEVSTATE_HOTSPARE, ST_STATE_REFUSED, DEVSTATE_ONLINE},
      {"a member fails", DiskAt(0), DEVSTATE_FAILED, ST_OK, DEVSTATE_FAILED},
      {"a member is forced online", DiskAt(0), DEVSTATE_ONLINE, ST_OK, DEVSTATE_ONLINE},
      {"a spare disk becomes a hot spare", DiskAt(3), DEVSTATE_HOTSPARE, ST_OK, DEVSTATE_HOTSPARE},
      {"a non-member cannot be online", DiskAt(3), DEVSTATE_ONLINE, ST_STATE_REFUSED, DEVSTATE_HOTSPARE},
      {"an unknown state", DiskAt(1), 9, ST_INVALID_PARAMETER, DEVSTATE_ONLINE},
      {"a target without a device", {0, 9}, DEVSTATE_FAILED, ST_NO_DEVICE, DEVSTATE_EMPTY},
      {"the tape is no disk", {2, 2}, DEVSTATE_FAILED, ST_NO_DEVICE, DEVSTATE_READY},
      {"a channel beyond the adapter", {3, 0}, DEVSTATE_FAILED, ST_INVALID_PARAMETER, DEVSTATE_EMPTY},
  };
  for (const Step& s : steps) {
    EXPECT_EQ(SetDeviceState(s.at, s.state), s.status) << s.what;
    EXPECT_EQ(Hw().firmware().DeviceState(s.at.channel, s.at.target), s.after) << s.what;
  }
  // Must come before the failure: with operations paused the rebuild cannot finish, so the spare
  // is still in the rebuild state when it is checked.
  Hw().firmware().PauseOperations(true);
  ASSERT_EQ(SetDeviceState(DiskAt(2), DEVSTATE_FAILED), ST_OK);
  EXPECT_EQ(Hw().firmware().DeviceState(0, 3), DEVSTATE_REBUILD) << "the hot spare took the failed member's place";
  DmaBuffer e(Dma(), kEnquirySize);
  ASSERT_EQ(Command(OP_ENQUIRY, e), ST_OK);
  // Device states start at byte 76, 15 to a channel, so channel 1 target 0 is at 76 + 15. The high
  // four bits hold the present state and the low four the one before it.
  EXPECT_EQ(e.data()[76 + 2], DEVSTATE_FAILED << 4 | DEVSTATE_ONLINE) << "now failed, online before";
  EXPECT_EQ(e.data()[76 + 0], DEVSTATE_ONLINE << 4 | DEVSTATE_FAILED);
  EXPECT_EQ(e.data()[76 + 15 + 0], DEVSTATE_EMPTY << 4 | DEVSTATE_EMPTY) << "channel 1 slot 0 is empty";
  EXPECT_EQ(e.data()[0], 1);
  EXPECT_EQ(e.data()[25], 0x01) << "logical drive 0 is degraded";
}

TEST_F(Commands, SmallAnswersAndSettings) {
  // Two bytes, because the error counts fill both; the other answers here use the first.
  DmaBuffer byte(Dma(), 2);
  // One above the highest percentage; the valid rate of 55 follows.
  byte.data()[0] = 101;
  EXPECT_EQ(Command(OP_SET_REBUILD_RATE, byte), ST_INVALID_PARAMETER);
  byte.data()[0] = 55;
  EXPECT_EQ(Command(OP_SET_REBUILD_RATE, byte), ST_OK);
  // Cleared so that the 55 read back has to come from the adapter and not from the value just
  // sent.
  byte.data()[0] = 0;
  EXPECT_EQ(Command(OP_GET_REBUILD_RATE, byte), ST_OK);
  EXPECT_EQ(byte.data()[0], 55);
  // The expected answer is 0, so the byte is preset to something else to prove that it was
  // written.
  byte.data()[0] = 0xEE;
  EXPECT_EQ(Command(OP_GET_CAPACITY_FLAG, byte, {1, 0, 0}), ST_OK);
  EXPECT_EQ(byte.data()[0], 0);
  byte.data()[0] = 0xEE;
  EXPECT_EQ(Command(OP_STARTUP_SIZE_QUERY, byte, {1, 0, 0}), ST_OK);
  EXPECT_EQ(byte.data()[0], 0);
  EXPECT_EQ(Command(OP_FLUSH_CACHE, byte), ST_OK);
  EXPECT_EQ(Command(OP_GET_ERROR_COUNTS, byte, {0, 1, 0}), ST_OK);
  EXPECT_EQ(byte.data()[0], 0);
  EXPECT_EQ(byte.data()[1], 0);
  EXPECT_EQ(Command(OP_GET_ERROR_COUNTS, byte, {0, 9, 0}), ST_NO_DEVICE);

  DmaBuffer info(Dma(), kAdapterInfoSize);
  ASSERT_EQ(Command(OP_ADAPTER_INQUIRY, info), ST_OK);
  // The rate set earlier in this test shows up in the adapter information too, so this check
  // depends on the order of the commands.
  EXPECT_EQ(info.data()[1], 55);
  EXPECT_EQ(info.data()[24], 1);
  EXPECT_EQ(le::Get32(info.data() + 28), 4096u);
  EXPECT_EQ(info.data()[60] & 0x0F, 5);
}

// Adds a sender that returns the decoded block after each command, whatever its status, so back
// must not be null. The tests write to disk 3, which is outside the RAID 5 drive.
class PassThrough : public Commands {
protected:
  // Runs a CDB on channel/target with `data` after the block; returns the status.
  uint16_t Send(MemberRef at, std::vector<uint8_t> cdb, DmaBuffer& io, uint32_t dataLength, PassThroughBlock* back) {
    PassThroughBlock b;
    b.flags = PT_FLAG_RETURN_SENSE;
    b.channel = at.channel;
    b.target = at.target;
    std::copy(cdb.begin(), cdb.end(), b.cdb.begin());
    b.cdbLength = static_cast<uint8_t>(cdb.size());
    b.senseLength = 32;
    b.scsiStatus = 0xFF;
    // The data follows the block in the same buffer, which is why the tests below find it at byte
    // 60.
    b.dataAddress = io.Physical(kPassThroughSize);
    b.dataLength = dataLength;
    EncodePassThrough(b, io.data());
    uint16_t status = Command(OP_PASS_THROUGH, io);
    *back = DecodePassThrough(io.data());
    return status;
  }
};

TEST_F(PassThrough, DevicesAnswerTheirCommandsAndReportErrorsWithSense) {
  DmaBuffer io(Dma(), kPassThroughSize + 8 * kBlockSize);
  PassThroughBlock b;
  // The CDB asks for 36 bytes while the buffer offers 48; the shorter answer is no error.
  ASSERT_EQ(Send(DiskAt(3), {0x12, 0, 0, 0, 36, 0}, io, 48, &b), ST_OK);
  EXPECT_EQ(b.scsiStatus, 0);
  EXPECT_EQ(io.data()[60], 0x00) << "direct-access disk";
  EXPECT_EQ(std::string(reinterpret_cast<char*>(io.data() + 60 + 8), 8), "ARRAYSIM");
  ASSERT_EQ(Send({2, 2}, {0x12, 0, 0, 0, 36, 0}, io, 36, &b), ST_OK);
  EXPECT_EQ(io.data()[60], 0x01) << "sequential-access tape";
  EXPECT_EQ(Send({0, 9}, {0x12, 0, 0, 0, 36, 0}, io, 36, &b), ST_NO_DEVICE);

  ASSERT_EQ(Send(DiskAt(3), {0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0}, io, 8, &b), ST_OK);
  // READ CAPACITY gives the address of the last block, not the number of blocks: 4095 for 4096.
  // SCSI numbers are big-endian, unlike those of the mailbox structures.
  EXPECT_EQ(be::Get32(io.data() + 60), kDiskSectors - 1);
  EXPECT_EQ(be::Get32(io.data() + 64), kBlockSize);

  std::vector<uint8_t> pattern = Pattern(2 * kBlockSize, 3);
  std::memcpy(io.data() + 60, pattern.data(), pattern.size());
  ASSERT_EQ(Send(DiskAt(3), {0x2A, 0, 0, 0, 0, 0x10, 0, 0, 2, 0}, io, 2 * kBlockSize, &b), ST_OK);
  // Wiped between write and read, so the match below can only come from the disk.
  std::memset(io.data() + 60, 0, pattern.size());
  ASSERT_EQ(Send(DiskAt(3), {0x28, 0, 0, 0, 0, 0x10, 0, 0, 2, 0}, io, 2 * kBlockSize, &b), ST_OK);
  EXPECT_EQ(0, std::memcmp(io.data() + 60, pattern.data(), pattern.size()));
  std::memset(io.data() + 60, 0, pattern.size());
  // The short form has its address in bytes 1-3 and its length in byte 4; it reads the same two
  // blocks from 16.
  ASSERT_EQ(Send(DiskAt(3), {0x08, 0, 0, 0x10, 2, 0}, io, 2 * kBlockSize, &b), ST_OK) << "READ(6)";
  EXPECT_EQ(0, std::memcmp(io.data() + 60, pattern.data(), pattern.size()));

  struct Bad {
    const char* what;
    std::vector<uint8_t> cdb;
    uint8_t asc;
  };
  // Keep the unknown command last: the REQUEST SENSE after the loop expects the sense that it
  // leaves behind.
  const Bad bad[] = {
      {"read past the end", {0x28, 0, 0, 0, 0x10, 0, 0, 0, 1, 0}, ASC_LBA_OUT_OF_RANGE},
      {"inquiry of a vital product page", {0x12, 1, 0x80, 0, 36, 0}, ASC_INVALID_FIELD_IN_CDB},
      {"unknown command", {0xC7, 0, 0, 0, 0, 0}, ASC_INVALID_OPCODE},
  };
  for (const Bad& c : bad) {
    std::vector<uint8_t> cdb = c.cdb;
    // Aims at the first block past the end, 4096, and keeps doing so if kDiskSectors changes.
    if (cdb[0] == 0x28) be::Put32(cdb.data() + 2, kDiskSectors);
    ASSERT_EQ(Send(DiskAt(3), cdb, io, kBlockSize, &b), ST_CHECK_CONDITION) << c.what;
    // The failure shows at three levels: the mailbox status, SCSI status 2 (CHECK CONDITION) and
    // the sense data, with the key in the low four bits of byte 2 and the ASC in byte 12.
    EXPECT_EQ(b.scsiStatus, 2) << c.what;
    EXPECT_EQ(b.sense[2] & 0x0F, SENSE_ILLEGAL_REQUEST) << c.what;
    EXPECT_EQ(b.sense[12], c.asc) << c.what;
  }
  // REQUEST SENSE returns the last sense once.
  ASSERT_EQ(Send(DiskAt(3), {0x03, 0, 0, 0, 18, 0}, io, 18, &b), ST_OK);
  EXPECT_EQ(io.data()[60 + 12], ASC_INVALID_OPCODE);
  // The first request handed the sense over and cleared it, so the same command now finds none.
  ASSERT_EQ(Send(DiskAt(3), {0x03, 0, 0, 0, 18, 0}, io, 18, &b), ST_OK);
  EXPECT_EQ(io.data()[60 + 2], SENSE_NO_SENSE);
}

}  // namespace
}  // namespace adapter_test
