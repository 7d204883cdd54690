// Tapes, CD-ROMs, disk formats and the three enclosure kinds; the arraysim tool on a running
// machine and between runs.
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "platform/adapter/control.h"
#include "platform/adapter/enclosure.h"
#include "platform/adapter/removable_device.h"
#include "platform/base/byte_order.h"
#include "tests/platform/adapter/adapter_fixture.h"

namespace adapter_test {
namespace {

// The tape's address is set by SmallMachine and must match it. The others are chosen here, clear
// of the four disks at channel 0 targets 0-3.
constexpr MemberRef kTape{2, 2};
constexpr MemberRef kCdrom{2, 4};
constexpr MemberRef kSafte{0, 6};
constexpr MemberRef kPaged{1, 6};
constexpr MemberRef kSimple{2, 5};

// Extends the small machine with a CD-ROM and one enclosure of each kind, on three different
// channels.
MachineDescription WithDevices() {
  MachineDescription m = SmallMachine(4, 4096);
  auto add = [&](uint8_t kind, MemberRef at, InquiryIdentity id, EnclosureKind enclosure = EnclosureKind::kSimple) {
    DeviceDescription d;
    d.kind = kind;
    d.channel = at.channel;
    d.target = at.target;
    d.identity = id;
    d.enclosure = enclosure;
    // Two fans, three power supplies, two temperature sensors and four slots with SCSI ids 0-3.
    // The page offsets checked below follow from these counts.
    d.layout = {2, 3, 2, {0, 1, 2, 3}};
    m.adapters[0].devices.push_back(d);
  };
  add(KIND_CDROM, kCdrom, {"ARRAYSIM", "TESTCD", "0001"});
  add(KIND_PROCESSOR, kSafte, {"ARRAYSIM", "TESTSAFTE", "0001"}, EnclosureKind::kSafte);
  add(KIND_PROCESSOR, kPaged, {"CONNER  ", "TESTPAGED", "0001"}, EnclosureKind::kPaged);
  add(KIND_PROCESSOR, kSimple, {"ARRAYSIM", "TESTSIMPLE", "0001"});
  return m;
}

// Opens the machine with operations paused, so a timed command stays pending until the test
// releases it. No logical drive is configured, which leaves the disks free for formatting and
// direct writes.
class Devices : public AdapterTest {
protected:
  void SetUp() override { Open(WithDevices(), Paused()); }
  Firmware& F() { return Hw().firmware(); }

  // Submits a CDB straight to the firmware, so the test sees the command before it ends.
  struct Pending {
    // Guards done and status, which the completion callback sets while the test may be waiting.
    std::mutex lock;
    std::condition_variable changed;
    bool done = false;
    uint8_t status = 0;
    bool Wait() {
      std::unique_lock<std::mutex> hold(lock);
      // The predicate covers a command that ended before the wait began. After 20 seconds the
      // result is false, so a lost completion fails the test and does not hang it.
      return changed.wait_for(hold, std::chrono::seconds(20), [&] { return done; });
    }
  };
  // Goes around the register client, whose Run returns only with a status. The io buffer and p
  // must both outlive the command, because the firmware uses the first and the callback refers to
  // the second.
  void Submit(MemberRef at, std::vector<uint8_t> cdb, DmaBuffer& io, Pending& p) {
    PassThroughBlock b;
    b.flags = PT_FLAG_RETURN_SENSE;
    b.channel = at.channel;
    b.target = at.target;
    std::copy(cdb.begin(), cdb.end(), b.cdb.begin());
    b.cdbLength = static_cast<uint8_t>(cdb.size());
    b.senseLength = 32;
    b.dataAddress = io.Physical(kPassThroughSize);
    EncodePassThrough(b, io.data());
    Mailbox m;
    m.opcode = OP_PASS_THROUGH;
    m.address = io.Physical();
    F().Submit(m, [&p](uint8_t status) {
      std::lock_guard<std::mutex> hold(p.lock);
      p.status = status;
      p.done = true;
      // Notifying with the lock held keeps the waiter from returning, and p from being destroyed,
      // while the condition variable is still in use.
      p.changed.notify_all();
    });
  }
  // Sense key and ASC of a CDB that answered CHECK CONDITION, else -1.
  int SenseOf(MemberRef at, std::vector<uint8_t> cdb, uint32_t dataLength = 0) {
    DmaBuffer io(Dma(), kPassThroughSize + 512);
    PassThroughBlock back;
    uint16_t status = SendCdb(at, cdb, io, dataLength, &back);
    // Success gives 0 and any other failure -1, so neither can be taken for sense data. Key 2 with
    // ASC 0x3A would give 0x23A.
    if (status != ST_CHECK_CONDITION) return status == ST_OK ? 0 : -1;
    return (back.sense[2] & 0x0F) << 8 | back.sense[12];
  }
  // WRITE(10) and READ(10) of a few blocks of a disk through the pass-through.
  uint16_t WriteDisk(MemberRef disk, uint8_t lba, const std::vector<uint8_t>& data) {
    DmaBuffer io(Dma(), kPassThroughSize + data.size());
    std::memcpy(io.data() + kPassThroughSize, data.data(), data.size());
    // The count has to fit one CDB byte, as does lba, so this reaches blocks 0-255 as a start and
    // transfers at most 255; the data should be whole blocks.
    const auto blocks = static_cast<uint8_t>(data.size() / kBlockSize);
    return SendCdb(disk, {0x2A, 0, 0, 0, 0, lba, 0, 0, blocks, 0}, io, static_cast<uint32_t>(data.size()));
  }
  std::vector<uint8_t> ReadDisk(MemberRef disk, uint8_t lba, uint8_t blocks) {
    DmaBuffer io(Dma(), kPassThroughSize + blocks * kBlockSize);
    // Prefilled so that bytes the disk did not deliver are not mistaken for zeroed blocks, which
    // the format test looks for.
    std::memset(io.data(), 0xAB, io.size());
    EXPECT_EQ(SendCdb(disk, {0x28, 0, 0, 0, 0, lba, 0, 0, blocks, 0}, io, blocks * kBlockSize), ST_OK);
    return {io.data() + kPassThroughSize, io.data() + io.size()};
  }
  std::vector<uint8_t> Page(MemberRef at, std::vector<uint8_t> cdb, uint32_t length) {
    DmaBuffer io(Dma(), kPassThroughSize + length);
    // The result has the requested length even if the device answers with less; the rest reads as
    // zero.
    std::memset(io.data(), 0, io.size());
    EXPECT_EQ(SendCdb(at, cdb, io, length), ST_OK);
    return {io.data() + kPassThroughSize, io.data() + kPassThroughSize + length};
  }
};

// Each case checks a command while it is pending, releases it, and then checks the device again.
// The same tape and CD-ROM are used throughout.
TEST_F(Devices, TimedDeviceCommandsAnswerWhenTheirTimeHasPassed) {
  F().SetTimeFactor(1000);
  struct Case {
    const char* what;
    MemberRef at;
    std::vector<uint8_t> cdb;
    uint8_t stateDuring;
    int senseAfter;  // TEST UNIT READY afterwards: 0 ready, else key << 8 | ASC
  };
  // Order matters: unload takes the tape out and load puts it back. The last case leaves the
  // CD-ROM without its disc, which the end of the test loads again.
  const Case cases[] = {
      {"tape rewind", kTape, {0x01, 0, 0, 0, 0, 0}, DEVSTATE_REWINDING, 0},
      {"tape erase", kTape, {0x19, 0, 0, 0, 0, 0}, DEVSTATE_READY, 0},
      {"tape unload", kTape, {0x1B, 0, 0, 0, 0, 0}, DEVSTATE_EJECTING, SENSE_NOT_READY << 8 | ASC_MEDIUM_NOT_PRESENT},
      {"tape load", kTape, {0x1B, 0, 0, 0, 1, 0}, DEVSTATE_READY, 0},
      {"disc eject", kCdrom, {0x1B, 0, 0, 0, 0, 0}, DEVSTATE_EJECTING, SENSE_NOT_READY << 8 | ASC_MEDIUM_NOT_PRESENT},
  };
  for (const Case& c : cases) {
    DmaBuffer io(Dma(), kPassThroughSize);
    Pending p;
    Submit(c.at, c.cdb, io, p);
    EXPECT_FALSE(p.done) << c.what << ": answered when its time has passed";
    // Erase and load have no state of their own and show as ready, so the TEST UNIT READY below is
    // what proves the device busy.
    EXPECT_EQ(F().DeviceState(c.at.channel, c.at.target), c.stateDuring) << c.what;
    EXPECT_EQ(SenseOf(c.at, {0, 0, 0, 0, 0, 0}), SENSE_NOT_READY << 8 | ASC_NOT_READY) << c.what << ": busy meanwhile";
    // Runs through the registers while the first command is pending, which shows that a timed
    // command does not hold up the mailbox.
    uint32_t rate = 0;
    EXPECT_EQ(Query(OP_GET_REBUILD_RATE, {0, 0, 0}, &rate, 1), ST_OK) << c.what << ": other commands go on";
    F().PauseOperations(false);
    ASSERT_TRUE(p.Wait()) << c.what;
    // Paused again so that the next case's command cannot finish before it has been looked at.
    F().PauseOperations(true);
    EXPECT_EQ(p.status, ST_OK) << c.what;
    // The state is ready even after an unload; the missing medium shows only in the sense data.
    EXPECT_EQ(F().DeviceState(c.at.channel, c.at.target), DEVSTATE_READY) << c.what;
    EXPECT_EQ(SenseOf(c.at, {0, 0, 0, 0, 0, 0}), c.senseAfter) << c.what;
  }
  // Through the registers the command simply takes its time.
  F().PauseOperations(false);
  DmaBuffer io(Dma(), kPassThroughSize);
  // Byte 4 set to 1 loads, 0 ejects. SendCdb returns when the command has ended, so the disc is in
  // for the next line.
  EXPECT_EQ(SendCdb(kCdrom, {0x1B, 0, 0, 0, 1, 0}, io, 0), ST_OK);
  EXPECT_EQ(SenseOf(kCdrom, {0, 0, 0, 0, 0, 0}), 0);
}

TEST_F(Devices, FormatUnitZeroesTheDiskAndReassignsItsBadBlocks) {
  MemberRef disk = DiskAt(3);
  // Fills blocks 16-23; the bad blocks added below, 20 and 21, lie inside that range.
  ASSERT_EQ(WriteDisk(disk, 16, Pattern(8 * kBlockSize, 4)), ST_OK);
  std::string error;
  MachineControl control(*machine_);
  ASSERT_TRUE(control.AddBadBlocks(0, disk.channel, disk.target, 20, 2, &error)) << error;
  EXPECT_EQ(SenseOf(disk, {0x28, 0, 0, 0, 0, 20, 0, 0, 1, 0}, kBlockSize),
            SENSE_MEDIUM_ERROR << 8 | ASC_UNRECOVERED_READ_ERROR);
  uint32_t counts = 0;
  ASSERT_EQ(Query(OP_GET_ERROR_COUNTS, {disk.channel, disk.target, 0}, &counts), ST_OK);
  // The lowest byte of the answer counts media errors, and the one failed read above accounts for
  // the 1.
  EXPECT_EQ(counts & 0xFF, 1u) << "one media error";

  F().SetTimeFactor(1000);
  Pending p;
  DmaBuffer block(Dma(), kPassThroughSize);
  Submit(disk, {0x04, 0, 0, 0, 0, 0}, block, p);
  // The format is still pending here, so the disk turns other commands away as not ready.
  EXPECT_EQ(SenseOf(disk, {0, 0, 0, 0, 0, 0}), SENSE_NOT_READY << 8 | ASC_NOT_READY);
  F().PauseOperations(false);
  ASSERT_TRUE(p.Wait());
  EXPECT_EQ(p.status, ST_OK);
  // The range includes 20 and 21, so this read would fail if the format had left them bad.
  EXPECT_EQ(ReadDisk(disk, 16, 8), std::vector<uint8_t>(8 * kBlockSize, 0));
  EXPECT_EQ(SenseOf(disk, {0x28, 0, 0, 0, 0, 20, 0, 0, 1, 0}, kBlockSize), 0) << "the bad blocks are reassigned";

  // A disk that serves a logical drive is not formatted.
  ConfigBlock c;
  c.logicalDrives = 1;
  // A mirror on disks 0 and 1. The refusal depends on it being accepted first; disk 3 was
  // formatted while no logical drive existed.
  c.drive[0] = Drive(1, 2, 2048, 16);
  ASSERT_EQ(WriteConfig(c), ST_OK);
  EXPECT_EQ(SendCdb(DiskAt(0), {0x04, 0, 0, 0, 0, 0}, block, 0), ST_STATE_REFUSED);
}

// Asks the three enclosures for their pages and then changes their parts through SCSI commands and
// through the control interface. Later checks rely on earlier changes, so the order matters.
TEST_F(Devices, EachEnclosureKindAnswersItsOwnPages) {
  // The answers the management program classifies them by.
  std::vector<uint8_t> inquiry = Page(kSafte, {0x12, 0, 0, 0, 0x32, 0}, 50);
  EXPECT_EQ(inquiry[0] & 0x1F, 3) << "a processor";
  // Bytes 44-46 of the inquiry set a SAF-TE processor apart, so 50 bytes are requested to include
  // them.
  EXPECT_EQ(std::string(inquiry.begin() + 44, inquiry.begin() + 47), "SAF");
  inquiry = Page(kPaged, {0x12, 0, 0, 0, 0x32, 0}, 50);
  EXPECT_EQ(std::string(inquiry.begin() + 8, inquiry.begin() + 16), "CONNER  ");
  EXPECT_NE(std::string(inquiry.begin() + 44, inquiry.begin() + 47), "SAF");

  // SAF-TE: configuration and status through READ BUFFER, commands through WRITE BUFFER.
  std::vector<uint8_t> config = Page(kSafte, {0x3C, 1, 0, 0, 0, 0, 0, 0, 0x40, 0}, 64);
  // The layout comes back as counts: two fans, three power supplies, four slots and, in the fifth
  // byte, two sensors.
  EXPECT_EQ(std::vector<uint8_t>(config.begin(), config.begin() + 5), (std::vector<uint8_t>{2, 3, 4, 0, 2}));
  std::vector<uint8_t> status = Page(kSafte, {0x3C, 1, 1, 0, 0, 0, 0, 0, 0x64, 0}, 100);
  // Two fan bytes and three power supply bytes come first, so the four slot ids start at 5 and end
  // at 8. The speaker byte is 10 and the first temperature 11.
  EXPECT_EQ(std::vector<uint8_t>(status.begin() + 5, status.begin() + 9), (std::vector<uint8_t>{0, 1, 2, 3}))
      << "the SCSI id of each slot";
  EXPECT_EQ(status[9 + 2], Enclosure::kDefaultTemperatureF + 10) << "temperatures are read as the byte minus 10";
  std::vector<uint8_t> insertions = Page(kSafte, {0x3C, 1, 3, 0, 0, 0, 0, 0, 0x20, 0}, 32);
  EXPECT_EQ(be::Get16(insertions.data()), 0);
  DmaBuffer io(Dma(), kPassThroughSize + 64);
  std::memset(io.data() + kPassThroughSize, 0, 64);
  io.data()[kPassThroughSize] = 0x15;
  io.data()[kPassThroughSize + 1] = 0x01;  // alarm on
  // Transfers 16 bytes, of which the first is the operation and the second its argument.
  ASSERT_EQ(SendCdb(kSafte, {0x3B, 1, 0, 0, 0, 0, 0, 0, 0x10, 0}, io, 16), ST_OK);
  EXPECT_EQ(Page(kSafte, {0x3C, 1, 1, 0, 0, 0, 0, 0, 0x64, 0}, 100)[10], 1) << "the speaker byte";
  std::memset(io.data() + kPassThroughSize, 0, 64);
  io.data()[kPassThroughSize] = 0x12;
  // Slot 2, followed by the flags for it.
  io.data()[kPassThroughSize + 1] = 2;
  io.data()[kPassThroughSize + 2] = 0x04;
  ASSERT_EQ(SendCdb(kSafte, {0x3B, 1, 0, 0, 0, 0, 0, 0, 0x40, 0}, io, 64), ST_OK);
  // Looks into the device object, since the check is on what the enclosure recorded. The cast
  // holds because WithDevices puts an enclosure at this address.
  EXPECT_EQ(static_cast<Enclosure*>(F().Device(kSafte.channel, kSafte.target))->SlotOperations()[2], 0x04);

  // The paged kind: RECEIVE with the page in CDB byte 5; temperatures in plain degrees.
  config = Page(kPaged, {0x08, 0, 0, 0, 0x64, 0x00}, 100);
  EXPECT_EQ(std::vector<uint8_t>(config.begin(), config.begin() + 5), (std::vector<uint8_t>{2, 3, 4, 0, 2}));
  status = Page(kPaged, {0x08, 0, 0, 0, 0x64, 0x01}, 100);
  // The same offset as in the SAF-TE page, but without the 10 added there.
  EXPECT_EQ(status[9 + 2], Enclosure::kDefaultTemperatureF);
  std::vector<uint8_t> usage = Page(kPaged, {0x08, 0, 0, 0, 0x10, 0x02}, 16);
  // Holds while the machine has been started once; a Reopen before this point would add to it.
  EXPECT_EQ(be::Get16(usage.data() + 3), 1) << "one power cycle: this start";

  // The simple kind: two fans and three power supplies as failure bits.
  std::string error;
  MachineControl control(*machine_);
  ASSERT_TRUE(control.Run({"fan", "2", "5", "1", "failed"}, &error)) << error;
  ASSERT_TRUE(control.Run({"power-supply", "2", "5", "2", "failed-off"}, &error)) << error;
  std::vector<uint8_t> second = Page(kSimple, {0x08, 0, 0, 0, 0x10, 0x00}, 16);
  // One bit per part, counted from 0: fan 1 gives 0x02, and power supply 2 in the next byte gives
  // 0x04.
  EXPECT_EQ(second[7], 0x02);
  EXPECT_EQ(second[8], 0x04);
  // Bits 2 and 4 make 0x14. This kind's slots follow the targets of its own channel.
  EXPECT_EQ(second[10], 0x14) << "its slots 2 and 4 hold the tape and the CD-ROM";
  EXPECT_EQ(SenseOf(kSimple, {0x1D, 0, 0, 0, 0, 0}), SENSE_HARDWARE_ERROR << 8 | ASC_DIAGNOSTIC_FAILURE)
      << "the self-test fails while a fan is broken";
  EXPECT_EQ(SenseOf(kPaged, {0x1D, 0, 0, 0, 0, 0}), 0);

  // Pulling a disk and putting it back counts an insertion in its slot.
  ASSERT_TRUE(control.PullDevice(0, 0, 2, &error)) << error;
  // Four bytes describe each slot, so the last one of slot 2 is at 2 * 4 + 3 = 11.
  EXPECT_EQ(Page(kSafte, {0x3C, 1, 4, 0, 0, 0, 0, 0, 0x10, 0}, 16)[2 * 4 + 3], 0) << "slot 2 is empty";
  ASSERT_TRUE(control.InsertDevice(0, 0, 2, false, 0, &error)) << error;
  insertions = Page(kSafte, {0x3C, 1, 3, 0, 0, 0, 0, 0, 0x20, 0}, 32);
  // Two bytes per slot put slot 2 at offset 4. The first reading of this page, before the pull,
  // gave 0 for slot 0.
  EXPECT_EQ(be::Get16(insertions.data() + 4), 1);
}

// Runs the tool as a separate process while the machine lives in this one, and follows its effect
// through the SAF-TE status page.
TEST_F(Devices, ArraysimChangesTheEnclosurePagesOfARunningMachine) {
  std::string dir = "--dir " + dir_.path();
  auto statusPage = [&] { return Page(kSafte, {0x3C, 1, 1, 0, 0, 0, 0, 0, 0x64, 0}, 100); };
  std::vector<uint8_t> before = statusPage();
  int code = 0;
  std::string out = RunArraysim(dir + " fan 0 6 1 failed", &code);
  EXPECT_EQ(code, 0) << out;
  out = RunArraysim(dir + " temperature 0 6 1 130", &code);
  EXPECT_EQ(code, 0) << out;
  std::vector<uint8_t> after = statusPage();
  EXPECT_EQ(after[0], before[0]);
  EXPECT_EQ(after[1], 1) << "fan 1 malfunctioning";
  // Sensor 1 follows sensor 0 at byte 12, with the same offset of 10: 130 is reported as 140.
  EXPECT_EQ(after[9 + 3], 130 + 10);
  // The two warning bytes come after the two temperatures, at 13. Bit 1 stands for sensor 1.
  EXPECT_EQ(be::Get16(after.data() + 9 + 2 + 2), 0x0002) << "sensor 1 out of range";

  // Refused by the machine: 1; not a command at all: 2.
  struct Refused {
    const char* arguments;
    int code;
    const char* says;
  };
  // Arguments begin with a space because they are appended to the directory option. Fan 5 does not
  // exist with two fans, channel 0 target 1 already holds a disk, and 4090 + 10 = 4100 passes the
  // disk's 4096 blocks.
  const Refused refused[] = {
      {" fan 0 6 5 failed", 1, "no fan 5"},
      {" fan 0 6 0 broken", 2, "usage: fan"},
      {" temperature 0 6 0 900", 2, "usage: temperature"},
      {" fan 0 1 0 failed", 1, "no enclosure processor"},
      {" fail 0 9", 1, "no disk"},
      {" insert 0 1", 1, "is taken"},
      {" bad-blocks 0 1 4090 10", 1, "inside the disk"},
      {" check-condition 0 9 3 0x11", 1, "no device at channel 0 target 9"},
      {" frobnicate", 2, "unknown command"},
      {" fail 0", 2, "usage: fail CH TG"},
      {" show extra", 2, "usage: show"},
      {" --adapter 3 show", 1, "no adapter 3"},
  };
  for (const Refused& r : refused) {
    out = RunArraysim(dir + r.arguments, &code);
    EXPECT_EQ(code, r.code) << r.arguments;
    EXPECT_NE(out.find(r.says), std::string::npos) << r.arguments << ": " << out;
  }
  // Compares with the page taken after the two accepted commands, so a refusal that undid those
  // would show as well.
  EXPECT_EQ(statusPage(), after) << "refused commands change nothing";
  out = RunArraysim(dir + " show", &code);
  EXPECT_EQ(code, 0);
  EXPECT_NE(out.find("safte enclosure: fans 0,1"), std::string::npos) << out;

  out = RunArraysim("--help", &code);
  EXPECT_EQ(code, 0);
  // Two spaces before the name and one after it match an entry of the command list and not a word
  // within a longer one.
  for (const char* command : {"create", "show", "fail", "pull", "insert", "bad-blocks", "corrupt", "predict", "fan",
                              "power-supply", "temperature", "slot", "battery", "check-condition", "time-factor"})
    EXPECT_NE(out.find(std::string("  ") + command + " "), std::string::npos) << command;
}

// corrupt changes exactly the one block of the disk, behind the firmware's back (no error is
// counted), and refuses what is no block of a disk.
TEST_F(Devices, ArraysimCorruptChangesOneBlockOfADiskAndNothingElse) {
  MemberRef disk = DiskAt(3);
  const std::vector<uint8_t> data = Pattern(3 * kBlockSize, 9);
  // Three blocks, 40-42, so the neighbours on both sides of the corrupted one can be checked.
  ASSERT_EQ(WriteDisk(disk, 40, data), ST_OK);
  std::string dir = "--dir " + dir_.path();
  const std::string where = " " + std::to_string(disk.channel) + " " + std::to_string(disk.target);
  int code = 0;
  std::string out = RunArraysim(dir + " corrupt" + where + " 41", &code);
  EXPECT_EQ(code, 0) << out;
  auto blocks = [&] { return ReadDisk(disk, 40, 3); };
  std::vector<uint8_t> expected = data;
  // Inverts the middle block. The complement is computed as an int and has to be cut back to a
  // byte.
  for (size_t i = kBlockSize; i < 2 * kBlockSize; ++i) expected[i] = static_cast<uint8_t>(~expected[i]);
  EXPECT_EQ(blocks(), expected) << "block 41 flipped, 40 and 42 as written";
  uint32_t counts = 0;
  ASSERT_EQ(Query(OP_GET_ERROR_COUNTS, {disk.channel, disk.target, 0}, &counts), ST_OK);
  // The low two bytes hold both counts, so this also catches an error filed as something other
  // than a media error.
  EXPECT_EQ(counts & 0xFFFF, 0u) << "the disk counts no error for it (media, other)";

  MachineControl control(*machine_);
  std::string error;
  // Blocks 100-103 turn bad only now, after the first count check; the refusal below aims at 102,
  // in the middle of them.
  ASSERT_TRUE(control.AddBadBlocks(0, disk.channel, disk.target, 100, 4, &error)) << error;
  struct Refused {
    std::string arguments;
    int code;
    const char* says;
  };
  // 4096 is the first block past the end, the last being 4095. The rest separate devices that are
  // no disk from an empty address, and bad values from a bad command line.
  const Refused refused[] = {
      {" corrupt" + where + " 4096", 1, "past the disk's 4096 blocks"},
      {" corrupt" + where + " 102", 1, "a bad block"},
      {" corrupt 2 4 0", 1, "no disk at channel 2 target 4"},  // the CD-ROM
      {" corrupt 0 6 0", 1, "no disk at channel 0 target 6"},  // an enclosure processor
      {" corrupt 0 9 0", 1, "no disk at channel 0 target 9"},  // an empty slot
      {" corrupt" + where, 2, "usage: corrupt CH TG BLOCK"},
      {" corrupt" + where + " -1", 2, "usage: corrupt CH TG BLOCK"},
  };
  for (const Refused& r : refused) {
    out = RunArraysim(dir + r.arguments, &code);
    EXPECT_EQ(code, r.code) << r.arguments;
    EXPECT_NE(out.find(r.says), std::string::npos) << r.arguments << ": " << out;
  }
  EXPECT_EQ(blocks(), expected) << "refused commands change nothing";
  ASSERT_EQ(Query(OP_GET_ERROR_COUNTS, {disk.channel, disk.target, 0}, &counts), ST_OK);
  EXPECT_EQ(counts & 0xFFFF, 0u) << "not even the bad block's refusal counts a media error";
}

// A client that hangs up before its answer arrives must not take the machine down with it.
TEST_F(Devices, ControlSocketOutlivesAClientThatHangsUpEarly) {
  std::string path = dir_.path() + "/control.sock";
  sockaddr_un address{};
  // The path and its closing zero must both fit into sun_path, hence less than and not equal.
  ASSERT_LT(path.size(), sizeof address.sun_path);
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  for (int i = 0; i < 3; ++i) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const char line[] = "show\n";
    // Sends a complete command and closes without reading, so the answer meets a closed
    // connection. The machine runs in this process, and an unhandled SIGPIPE would end the test
    // program.
    ASSERT_EQ(::write(fd, line, sizeof line - 1), static_cast<ssize_t>(sizeof line - 1));
    ::close(fd);
  }
  std::string reply;
  bool reached = false;
  // An ordinary client afterwards proves that the server still accepts and answers.
  EXPECT_TRUE(SendControlCommand(dir_.path(), {"show"}, &reply, &reached)) << reply;
  EXPECT_TRUE(reached);
  EXPECT_NE(reply.find("machine "), std::string::npos) << reply;
}

// Calls within this unnamed namespace find this function and not the fixture's, because lookup
// stops at the inner name.
void Spit(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Returns a connected socket that the caller must close, or -1. The directory has to be short
// enough for the socket path and its closing zero to fit into sun_path.
int ConnectControl(const std::string& directory) {
  std::string path = directory + "/control.sock";
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Slow clients, each with half a command, hold up nobody: another client is answered at once,
// and each slow one is told off when its own deadline has passed.
TEST_F(Devices, SlowClientsDelayNoOtherClient) {
  std::vector<int> slow;
  for (int i = 0; i < 5; ++i) {
    int fd = ConnectControl(dir_.path());
    ASSERT_GE(fd, 0);
    // Half of "show" and no newline, so the server has to go on waiting for the rest.
    ASSERT_EQ(::write(fd, "sh", 2), 2);
    slow.push_back(fd);
  }
  std::string reply;
  bool reached = false;
  EXPECT_EQ(SendControl(dir_.path(), {"show"}, &reply, &reached), CommandResult::kDone) << reply;
  EXPECT_NE(reply.find("machine "), std::string::npos) << reply;
  for (int fd : slow) {
    pollfd p{fd, POLLIN, 0};
    // A zero timeout only looks: neither an answer nor a hang-up has arrived, so the other client
    // was served before these ran out of time.
    EXPECT_EQ(::poll(&p, 1, 0), 0) << "a slow client still has its time";
  }
  for (int fd : slow) {
    pollfd p{fd, POLLIN, 0};
    // Allows four times the deadline for a loaded host; poll returns as soon as the answer is
    // there.
    ASSERT_EQ(::poll(&p, 1, 4 * ControlServer::kConnectionDeadlineMs), 1);
    char answer[256] = {};
    // Reads one byte less than the zeroed array holds, so the text stays terminated.
    ASSERT_GT(::read(fd, answer, sizeof answer - 1), 0);
    EXPECT_EQ(std::string(answer), "error\nthe command did not arrive whole in time\n");
    ::close(fd);
  }
}

// Numbers are decimal unless they start with 0x; create takes a bounded regular file.
TEST_F(Devices, ArraysimReadsNumbersAndFilesAsItsHelpSays) {
  std::string dir = "--dir " + dir_.path();
  int code = 0;
  // Read as octal, 010 would be target 8; the message has to name 10.
  std::string out = RunArraysim(dir + " fail 0 010", &code);
  EXPECT_EQ(code, 1);
  EXPECT_NE(out.find("no disk at channel 0 target 10"), std::string::npos) << "not target 8: " << out;
  out = RunArraysim(dir + " fail 0 0x3", &code);
  EXPECT_EQ(code, 0) << out;
  EXPECT_EQ(F().DeviceState(0, 3), DEVSTATE_FAILED);

  ScratchDirectory scratch;
  Spit(scratch.path() + "/empty.txt", "");
  Spit(scratch.path() + "/comments.txt", "# no adapter\n");
  // The sources fail for different reasons: an endless device and a directory are not regular
  // files, one file is missing, and two can be read but describe nothing.
  const std::pair<std::string, const char*> froms[] = {
      {"/dev/zero", "is not a regular file"},
      {scratch.path(), "is not a regular file"},
      {scratch.path() + "/none.txt", "cannot read"},
      {scratch.path() + "/empty.txt", "describes no adapter"},
      {scratch.path() + "/comments.txt", "describes no adapter"},
  };
  for (const auto& [from, says] : froms) {
    out = RunArraysim("--dir " + scratch.path() + "/m create --from " + from, &code);
    EXPECT_EQ(code, 1) << from;
    EXPECT_NE(out.find(says), std::string::npos) << from << ": " << out;
    // Checked after each attempt in the same directory, so a refused create that left a
    // description behind is caught at once.
    EXPECT_FALSE(std::filesystem::exists(scratch.path() + "/m/machine.txt"));
  }
}

TEST_F(Devices, ArraysimChangesAMachineBetweenRuns) {
  // The machine is shut down first, so the tool has to work on the stored directory and not on a
  // running process.
  client_.reset();
  machine_.reset();
  std::string dir = "--dir " + dir_.path();
  int code = 0;
  std::string out = RunArraysim(dir + " fail 0 1", &code);
  EXPECT_EQ(code, 0) << out;
  out = RunArraysim(dir + " pull 2 4", &code);
  EXPECT_EQ(code, 0) << out;
  out = RunArraysim(dir + " fan 1 6 0 failed", &code);
  EXPECT_EQ(code, 0) << out;
  out = RunArraysim(dir + " time-factor 50", &code);
  EXPECT_EQ(code, 0) << out;
  // Loads what the tool stored; the pointers are already empty, which its resets allow.
  Reopen();
  EXPECT_EQ(F().DeviceState(0, 1), DEVSTATE_FAILED);
  EXPECT_EQ(F().Device(kCdrom.channel, kCdrom.target), nullptr) << "still pulled";
  // Fan 0 of the enclosure at channel 1 target 6, where 1 is the failed state set above.
  EXPECT_EQ(static_cast<Enclosure*>(F().Device(kPaged.channel, kPaged.target))->State().fans[0], 1);
  EXPECT_EQ(F().TimeFactor(), 50);

  client_.reset();
  machine_.reset();
  ScratchDirectory empty;
  out = RunArraysim("--dir " + empty.path() + "/none show", &code);
  EXPECT_EQ(code, 1);
  // Matches the end of a quoted hint that tells the user to create a machine first.
  EXPECT_NE(out.find("create'"), std::string::npos) << out;
  out = RunArraysim("--dir " + empty.path() + "/new create", &code);
  EXPECT_EQ(code, 0) << out;
  out = RunArraysim("--dir " + empty.path() + "/new show", &code);
  EXPECT_EQ(code, 0) << out;
  // Without --from the tool builds a machine of its own, with a SAF-TE enclosure where this file's
  // description has the paged kind.
  EXPECT_NE(out.find("channel 1 target 6: processor, ready, safte enclosure"), std::string::npos) << out;
}

}  // namespace
}  // namespace adapter_test
