// Long operations on real data: rebuild (also by a hot spare), initialize, consistency
// check and reconstruction, with their progress, abort, persistence and what the enquiry
// block shows of them. The operations are paused and moved by the test, block by block.
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <thread>

#include "platform/adapter/control.h"
#include "platform/base/byte_order.h"
#include "tests/platform/adapter/adapter_fixture.h"

namespace adapter_test {
namespace {

// Twice the 2048 sectors most drives here use of each member.
constexpr uint32_t kDiskSectors = 4096;
constexpr uint32_t kCapacity = 4096;  // RAID 5 on 3 x 2048, or RAID 0 on 2 x 2048

// A change of the stripe size in place, the RAID level kept.
ReconstructionRequest StripeChange(uint8_t kilobytes) {
  // logicalDrive is not set, so the request goes to drive 0 unless the caller changes it.
  ReconstructionRequest q;
  q.operation = RECONSTRUCT_IN_PLACE;
  // Requests give the stripe in kilobytes, the configuration in sectors of 512 bytes: 8 becomes 16
  // sectors, 64 becomes 128.
  q.stripeKilobytes = kilobytes;
  q.raidLevel = RECONSTRUCT_LEVEL_UNCHANGED;
  return q;
}

class Operations : public AdapterTest {
protected:
  // Five disks leave at least two outside a RAID 5 on three, to serve as spares, as added members
  // or as disks that belong to no drive. Paused means that operations move only when a test calls
  // StepOperations.
  void SetUp() override { Open(SmallMachine(5, kDiskSectors), Paused()); }

  void Configure(LogicalDriveRecord drive) {
    ConfigBlock c;
    c.logicalDrives = 1;
    c.drive[0] = drive;
    // An ASSERT in a helper ends only the helper. The test goes on after a failure here, but is
    // already marked as failed.
    ASSERT_EQ(WriteConfig(c), ST_OK) << Hw().firmware().LastError();
  }
  Firmware& F() { return Hw().firmware(); }
  uint8_t DeviceByte(MemberRef m) {
    DmaBuffer e(Dma(), kEnquirySize);
    EXPECT_EQ(Command(OP_ENQUIRY, e), ST_OK);
    // The device bytes start at 76 with fifteen for each channel, so channel 0 target 1 is byte
    // 77. The high nibble is the present state and the low nibble the one before it.
    return e.data()[76 + m.channel * 15 + SlotOfTarget(m.target)];
  }
  std::vector<uint8_t> Enquiry() {
    DmaBuffer e(Dma(), kEnquirySize);
    EXPECT_EQ(Command(OP_ENQUIRY, e), ST_OK);
    // Copied out, because the DMA buffer ends with this call and callers compare several enquiries
    // taken at different times.
    return {e.data(), e.data() + kEnquirySize};
  }
  // Steps the paused operations until `progress` answers 100 or fails; returns the progress
  // values seen (one per step of `blocks`).
  std::vector<uint32_t> RunToEnd(uint8_t opcode, std::array<uint8_t, 3> params, uint32_t blocks,
                                 uint16_t* lastStatus, size_t answerBytes = 4) {
    std::vector<uint32_t> seen;
    // The query comes before the step, so the first value shows the progress before any work of
    // this loop. The limit of 1000 rounds ends the test when an operation never gets to 100.
    for (int i = 0; i < 1000; ++i) {
      uint32_t value = 0;
      *lastStatus = Query(opcode, params, &value, answerBytes);
      // A status other than ST_OK ends the loop before the value is stored. An operation that
      // finishes with a special status therefore leaves no 100 in the list, and the caller has to
      // look at lastStatus.
      if (*lastStatus != ST_OK) break;
      seen.push_back(value);
      if (value >= 100) break;
      F().StepOperations(blocks);
    }
    return seen;
  }
  static bool Rises(const std::vector<uint32_t>& v) {
    for (size_t i = 1; i < v.size(); ++i)
      if (v[i] < v[i - 1]) return false;
    // The size is tested first, so front and back are not reached on an empty list. Equal
    // neighbours are allowed: 0, 50, 50, 100 passes, while 0, 100 fails because no value in
    // between was seen.
    return v.size() >= 3 && v.front() < 100 && v.back() == 100;
  }
};

TEST_F(Operations, ReplacedMemberIsRebuiltAndTheDriveKeepsItsData) {
  Configure(Drive(5, 3, 2048, 16));
  FillDrive(0, kCapacity, 7);
  uint64_t before = HashDrive(0, kCapacity);
  MachineControl control(*machine_);
  std::string error;
  MemberRef lost = DiskAt(1);

  ASSERT_TRUE(control.PullDevice(0, lost.channel, lost.target, &error)) << error;
  // The shift binds tighter than the |, so this is the new state in the high nibble and the state
  // before the pull in the low one.
  EXPECT_EQ(DeviceByte(lost), DEVSTATE_EMPTY << 4 | DEVSTATE_ONLINE);
  EXPECT_EQ(F().LogicalDriveState(0), LDSTATE_DEGRADED);
  EXPECT_EQ(HashDrive(0, kCapacity), before) << "degraded, the data comes from parity";

  ASSERT_TRUE(control.InsertDevice(0, lost.channel, lost.target, true, 0, &error)) << error;
  EXPECT_EQ(DeviceByte(lost), DEVSTATE_FAILED << 4 | DEVSTATE_EMPTY) << "a new disk in a member's place waits";
  DmaBuffer none(Dma(), 16);
  EXPECT_EQ(Command(OP_START_DEVICE, none, {lost.channel, lost.target, 1}), ST_OK);
  EXPECT_EQ(Command(OP_START_REBUILD, none, {lost.channel, lost.target, 0}), ST_OK);
  // The first request is accepted but, being paused, has not moved, so the second one finds it
  // still running.
  EXPECT_EQ(Command(OP_START_REBUILD, none, {lost.channel, lost.target, 0}), ST_BUSY);
  // The low nibble is still FAILED, so starting the device did not count as a change of state;
  // only the rebuild did.
  EXPECT_EQ(DeviceByte(lost), DEVSTATE_REBUILD << 4 | DEVSTATE_FAILED);
  uint16_t status = 0;
  // A member has 2048 blocks, so steps of 256 need eight rounds, enough values for Rises to judge.
  std::vector<uint32_t> seen = RunToEnd(OP_REBUILD_PROGRESS, {lost.channel, lost.target, 0}, 256, &status);
  EXPECT_EQ(status, ST_OK);
  EXPECT_TRUE(Rises(seen)) << "progress rises to 100";
  EXPECT_EQ(DeviceByte(lost), DEVSTATE_ONLINE << 4 | DEVSTATE_REBUILD);
  EXPECT_EQ(F().LogicalDriveState(0), LDSTATE_OPTIMAL);
  EXPECT_EQ(HashDrive(0, kCapacity), before);

  // The rebuilt disk really holds its share: without another member the data still reads.
  ASSERT_TRUE(control.FailDisk(0, DiskAt(0).channel, DiskAt(0).target, &error)) << error;
  EXPECT_EQ(HashDrive(0, kCapacity), before);
}

TEST_F(Operations, HotSpareTakesTheFailedMembersPlaceAndRebuildsByItself) {
  Configure(Drive(1, 2, 2048, 16));
  FillDrive(0, 2048, 3);
  uint64_t before = HashDrive(0, 2048);
  uint8_t changes = Enquiry()[20];
  DmaBuffer value(Dma(), 4);
  le::Put32(value.data(), kDiskSectors);
  Mailbox m;
  m.opcode = OP_SET_DEVICE_STATE;
  m.id = 9;
  // Channel in the low byte and target in the high byte: channel 0 target 4 becomes 0x0400.
  m.blockCount = static_cast<uint16_t>(DiskAt(4).channel | DiskAt(4).target << 8);
  m.startBlock = DEVSTATE_HOTSPARE;
  m.address = kDiskSectors;  // the hot-spare value rides in the address field
  ASSERT_EQ(Run(m), ST_OK);

  // No rebuild command follows. The failure alone must put the spare into the drive and start the
  // copy, which stays at REBUILD because operations are paused.
  ASSERT_EQ(SetDeviceState(DiskAt(0), DEVSTATE_FAILED), ST_OK);
  EXPECT_EQ(F().DeviceState(DiskAt(4).channel, DiskAt(4).target), DEVSTATE_REBUILD);
  ConfigBlock c = ReadConfig();
  EXPECT_EQ(c.drive[0].span[0].target[0], DiskAt(4).target) << "the spare is the member now";
  EXPECT_NE(Enquiry()[20], changes) << "the configuration change shows in the enquiry";
  EXPECT_FALSE(F().StepOperations(4096));
  EXPECT_EQ(F().DeviceState(DiskAt(4).channel, DiskAt(4).target), DEVSTATE_ONLINE);
  // The other half of the mirror goes too, so the reads below can come only from the disk that was
  // the spare.
  ASSERT_EQ(SetDeviceState(DiskAt(1), DEVSTATE_FAILED), ST_OK);
  EXPECT_EQ(HashDrive(0, 2048), before) << "the spare alone holds the data";
}

TEST_F(Operations, AbortEndsARebuildAndTheDiskStaysFailed) {
  Configure(Drive(5, 3, 2048, 16));
  ASSERT_EQ(SetDeviceState(DiskAt(2), DEVSTATE_FAILED), ST_OK);
  DmaBuffer none(Dma(), 16);
  ASSERT_EQ(Command(OP_START_REBUILD, none, {0, 2, 0}), ST_OK);
  F().StepOperations(512);
  uint32_t value = 0;
  ASSERT_EQ(Query(OP_REBUILD_PROGRESS, {0, 2, 0}, &value), ST_OK);
  // 512 of the member's 2048 blocks are a quarter.
  EXPECT_EQ(value, 25u);
  EXPECT_EQ(Command(OP_ABORT_REBUILD, none, {0, 2, 0}), ST_OK);
  EXPECT_EQ(F().DeviceState(0, 2), DEVSTATE_FAILED);
  // The aborted operation is remembered for progress queries, but it can't be aborted a second
  // time, as the next line shows.
  EXPECT_EQ(Query(OP_REBUILD_PROGRESS, {0, 2, 0}, &value), ST_OPERATION_ABORTED);
  EXPECT_EQ(Command(OP_ABORT_REBUILD, none, {0, 2, 0}), ST_NO_OPERATION);
  EXPECT_FALSE(F().OperationsRunning());
}

TEST_F(Operations, StartsThatCannotRunAreRefused) {
  Configure(Drive(0, 2, 2048, 16));
  DmaBuffer none(Dma(), 16);
  struct Case {
    const char* what;
    uint8_t opcode;
    std::array<uint8_t, 3> params;
    uint8_t status;
  };
  // For drive commands the first parameter is the logical drive, for device commands the first two
  // are channel and target. The cases rely on both members being online, so they run before the
  // failure below.
  const Case cases[] = {
      {"a check of RAID 0", OP_CHECK_CONSISTENCY, {0, 0, 0}, ST_INVALID_PARAMETER},
      {"a drive that does not exist", OP_INITIALIZE, {3, 0, 0}, ST_INVALID_PARAMETER},
      {"a rebuild of a disk that is no member", OP_START_REBUILD, {DiskAt(3).channel, DiskAt(3).target, 0}, ST_STATE_REFUSED},
      {"a rebuild of an online member", OP_START_REBUILD, {0, 0, 0}, ST_STATE_REFUSED},
      {"a rebuild where there is no disk", OP_START_REBUILD, {0, 9, 0}, ST_NO_DEVICE},
      {"progress of nothing", OP_INITIALIZE_PROGRESS, {0, 0, 0}, ST_NO_OPERATION},
      {"abort of nothing", OP_ABORT_CHECK_CONSISTENCY, {0, 0, 0}, ST_NO_OPERATION},
      {"a spin down of a member", OP_STOP_DEVICE, {0, 0, 0}, ST_STATE_REFUSED},
  };
  for (const Case& c : cases) EXPECT_EQ(Command(c.opcode, none, c.params), c.status) << c.what;
  ASSERT_EQ(SetDeviceState(DiskAt(0), DEVSTATE_FAILED), ST_OK);
  EXPECT_EQ(Command(OP_START_REBUILD, none, {0, 0, 0}), ST_STATE_REFUSED) << "RAID 0 has nothing to rebuild from";
  // RAID 0 has no redundancy, so one failed member takes the whole drive offline.
  EXPECT_EQ(Command(OP_INITIALIZE, none, {0, 0, 0}), ST_DRIVE_OFFLINE);
  EXPECT_FALSE(F().OperationsRunning());
}

TEST_F(Operations, InitializeZeroesTheDriveAndAnAbortStopsIt) {
  Configure(Drive(5, 3, 2048, 16));
  FillDrive(0, kCapacity, 11);
  DmaBuffer none(Dma(), 16);
  ASSERT_EQ(Command(OP_INITIALIZE, none, {0, 0, 0}), ST_OK);
  EXPECT_EQ(Command(OP_CHECK_CONSISTENCY, none, {0, 0, 0}), ST_BUSY) << "one operation per drive";
  uint16_t status = 0;
  std::vector<uint32_t> seen = RunToEnd(OP_INITIALIZE_PROGRESS, {0, 0, 0}, 256, &status);
  EXPECT_TRUE(Rises(seen));
  // Works out what HashDrive must give for a drive full of zero bytes. A xor with 0 changes
  // nothing, so each byte only multiplies, and the unsigned product wraps by definition. The two
  // constants have to be the ones HashDrive uses.
  uint64_t zero = 1469598103934665603ull;
  for (size_t i = 0; i < kCapacity * size_t{kBlockSize}; ++i) zero = (zero ^ 0) * 1099511628211ull;
  EXPECT_EQ(HashDrive(0, kCapacity), zero);
  uint32_t value = 0;
  EXPECT_EQ(Query(OP_INITIALIZE_PROGRESS, {0, 0, 0}, &value), ST_OK);
  EXPECT_EQ(value, 100u) << "100 stays until the next start";

  // The drive holds zeros after the first run, so it needs new data; otherwise an initialize that
  // was stopped early would look the same as a finished one.
  FillDrive(0, kCapacity, 12);
  ASSERT_EQ(Command(OP_INITIALIZE, none, {0, 0, 0}), ST_OK);
  F().StepOperations(256);
  EXPECT_EQ(Command(OP_ABORT_INITIALIZE, none, {0, 0, 0}), ST_OK);
  EXPECT_EQ(Query(OP_INITIALIZE_PROGRESS, {0, 0, 0}, &value), ST_OPERATION_ABORTED);
  EXPECT_NE(HashDrive(0, kCapacity), zero) << "the rest of the drive was left alone";
}

TEST_F(Operations, ConsistencyCheckRepairsParityThatDoesNotMatchAndSaysSo) {
  Configure(Drive(5, 3, 2048, 16));
  FillDrive(0, kCapacity, 5);
  uint64_t before = HashDrive(0, kCapacity);
  // Row 0 of RAID 5 on 3 columns keeps its parity on column 2: damage it there.
  std::vector<uint8_t> junk = Pattern(4 * kBlockSize, 99);
  // Writes to the disk object itself, past the logical drive, so the firmware does not update the
  // parity along with it.
  auto* parityDisk = static_cast<Disk*>(F().Device(DiskAt(2).channel, DiskAt(2).target));
  ASSERT_TRUE(parityDisk->WriteBlocks(0, 4, junk.data()));
  DmaBuffer none(Dma(), 16);
  ASSERT_EQ(Command(OP_CHECK_CONSISTENCY, none, {0, 0, 0}), ST_OK);
  uint16_t status = 0;
  // The final answer does not have the status ST_OK, so RunToEnd leaves its 100 out of the list.
  // That is why the status is checked here and the value is queried separately below.
  std::vector<uint32_t> seen = RunToEnd(OP_CHECK_CONSISTENCY_PROGRESS, {0, 0, 0}, 256, &status);
  EXPECT_EQ(status, ST_INCONSISTENCIES_REPAIRED) << "finished, and it repaired parity";
  uint32_t value = 0;
  EXPECT_EQ(Query(OP_CHECK_CONSISTENCY_PROGRESS, {0, 0, 0}, &value), ST_INCONSISTENCIES_REPAIRED);
  EXPECT_EQ(value, 100u) << "the answer still carries 100";

  // The repaired parity is right: without a data column, row 0 still reads back.
  ASSERT_EQ(Command(OP_CHECK_CONSISTENCY, none, {0, 0, 0}), ST_OK);
  seen = RunToEnd(OP_CHECK_CONSISTENCY_PROGRESS, {0, 0, 0}, 1024, &status);
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back(), 100u);
  EXPECT_EQ(status, ST_OK) << "a second check finds nothing";
  // Disk 0 holds data of row 0, which now has to be computed from disk 1 and the repaired parity
  // on disk 2.
  ASSERT_EQ(SetDeviceState(DiskAt(0), DEVSTATE_FAILED), ST_OK);
  EXPECT_EQ(HashDrive(0, kCapacity), before);

  // Aborting a check ends it.
  ASSERT_EQ(SetDeviceState(DiskAt(0), DEVSTATE_ONLINE), ST_OK);
  // Disk 0 could go back online without a rebuild because nothing was written while it was failed,
  // so its contents still match the other members.
  ASSERT_EQ(Command(OP_CHECK_CONSISTENCY, none, {0, 0, 0}), ST_OK);
  EXPECT_EQ(Command(OP_ABORT_CHECK_CONSISTENCY, none, {0, 0, 0}), ST_OK);
  EXPECT_EQ(Query(OP_CHECK_CONSISTENCY_PROGRESS, {0, 0, 0}, &value), ST_OPERATION_ABORTED);
}

class Reconstruction : public Operations {
protected:
  // The buffer works in both directions: it carries the request in, and after a query it holds the
  // description of the running operation. The answer is decoded whatever the status is, so callers
  // check that first.
  uint16_t Reconstruct(ReconstructionRequest q, ReconstructionRequest* answer = nullptr) {
    DmaBuffer block(Dma(), kReconstructionRequestSize);
    EncodeReconstructionRequest(q, block.data());
    uint16_t status = Command(OP_RECONSTRUCT, block, {q.logicalDrive, 0, 0});
    if (answer != nullptr) *answer = DecodeReconstructionRequest(block.data());
    return status;
  }
  // Channel in the high nibble and target in the low one: channel 0 target 2 is 0x02.
  static uint8_t Packed(MemberRef m) { return static_cast<uint8_t>(m.channel << 4 | m.target); }
};

TEST_F(Reconstruction, Raid0BecomesRaid5WithAnAddedDriveAndKeepsItsData) {
  // The capacity stays the same across the change: two members of 2048 hold 4096 blocks, and so do
  // three members with one share given to parity.
  Configure(Drive(0, 2, 2048, 16));
  FillDrive(0, kCapacity, 21);
  uint64_t before = HashDrive(0, kCapacity);
  ReconstructionRequest q;
  q.operation = RECONSTRUCT_ADD;
  q.driveCount = 1;
  q.drives[0] = Packed(DiskAt(2));
  q.stripeKilobytes = 8;
  q.raidLevel = 5;
  ASSERT_EQ(Reconstruct(q), ST_OK);
  ReconstructionRequest query, running;
  query.operation = RECONSTRUCT_QUERY;
  ASSERT_EQ(Reconstruct(query, &running), ST_OK);
  EXPECT_EQ(running.operation, RECONSTRUCT_ADD);
  EXPECT_EQ(running.drives[0], Packed(DiskAt(2)));

  // Host writes while the copy runs land in the new layout too.
  F().StepOperations(1024);
  // Two different seeds, so a block that ends up in the other one's place is noticed.
  std::vector<uint8_t> early = Pattern(kBlockSize, 77), late = Pattern(kBlockSize, 78);
  DmaBuffer one(Dma(), kBlockSize);
  std::memcpy(one.data(), early.data(), kBlockSize);
  // The 1024 blocks stepped so far cover block 100 but not block 3000. The first write must
  // therefore reach the staged copy as well, while the second is picked up when the copy gets
  // there.
  ASSERT_EQ(Transfer(OP_WRITE_LD, 0, 100, 1, one), ST_OK);  // already staged
  std::memcpy(one.data(), late.data(), kBlockSize);
  ASSERT_EQ(Transfer(OP_WRITE_LD, 0, 3000, 1, one), ST_OK);  // not yet
  uint16_t status = 0;
  std::vector<uint32_t> seen = RunToEnd(OP_RECONSTRUCTION_PROGRESS, {0, 0, 0}, 512, &status, 1);
  EXPECT_EQ(status, ST_OK);
  EXPECT_TRUE(Rises(seen));
  // Once the reconstruction is complete there is nothing left to describe, so the same query that
  // worked above is refused.
  EXPECT_EQ(Reconstruct(query), ST_NO_OPERATION);

  ConfigBlock c = ReadConfig();
  EXPECT_EQ(c.drive[0].raidLevel, 5);
  EXPECT_EQ(c.drive[0].columns, 3);
  EXPECT_EQ(c.drive[0].stripeSectors, 16);
  EXPECT_EQ(F().LogicalDriveCapacity(0), kCapacity);
  ASSERT_EQ(Transfer(OP_READ_LD, 0, 100, 1, one), ST_OK);
  EXPECT_EQ(std::vector<uint8_t>(one.data(), one.data() + kBlockSize), early);
  ASSERT_EQ(Transfer(OP_READ_LD, 0, 3000, 1, one), ST_OK);
  EXPECT_EQ(std::vector<uint8_t>(one.data(), one.data() + kBlockSize), late);
  // Put the two blocks back: the rest must be what it was, also without a member.
  FillDrive(0, kCapacity, 21);
  EXPECT_EQ(HashDrive(0, kCapacity), before);
  ASSERT_EQ(SetDeviceState(DiskAt(0), DEVSTATE_FAILED), ST_OK);
  EXPECT_EQ(HashDrive(0, kCapacity), before) << "the new parity is real";
}

TEST_F(Reconstruction, StripeSizeChangeKeepsTheDataAndGoesOnAfterARestart) {
  Configure(Drive(5, 3, 2048, 16));
  FillDrive(0, kCapacity, 31);
  uint64_t before = HashDrive(0, kCapacity);
  ASSERT_EQ(Reconstruct(StripeChange(64)), ST_OK);
  // The first 4096 blocks go into the staging image and the remaining 1024 into the new layout, so
  // the restart comes while the members hold a mix of old and new stripes.
  F().StepOperations(kCapacity + 1024);  // into the second half
  uint32_t value = 0;
  ASSERT_EQ(Query(OP_RECONSTRUCTION_PROGRESS, {0, 0, 0}, &value, 1), ST_OK);
  EXPECT_GT(value, 50u);
  EXPECT_LT(value, 100u);
  Reopen();
  // The stripes on the disks fit neither layout as a whole at this point, so the right hash shows
  // that the firmware still knows after the restart where each part of the data is.
  EXPECT_EQ(HashDrive(0, kCapacity), before) << "in the middle of the copy";
  uint16_t status = 0;
  std::vector<uint32_t> seen = RunToEnd(OP_RECONSTRUCTION_PROGRESS, {0, 0, 0}, 512, &status, 1);
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back(), 100u);
  EXPECT_EQ(ReadConfig().drive[0].stripeSectors, 128);
  EXPECT_EQ(HashDrive(0, kCapacity), before);
  // Failing a member after the change makes the reads depend on parity that was computed for the
  // new stripe size.
  ASSERT_EQ(SetDeviceState(DiskAt(1), DEVSTATE_FAILED), ST_OK);
  EXPECT_EQ(HashDrive(0, kCapacity), before);
}

TEST_F(Reconstruction, RequestsThatCannotRunAreRefusedAndChangeNothing) {
  Configure(Drive(5, 3, 2048, 16));
  ConfigBlock before = ReadConfig();
  // Starts from a request that is valid for this drive and lets the case spoil it, so the refusal
  // can be put down to that change.
  auto with = [](auto change) {
    ReconstructionRequest q = StripeChange(8);
    change(q);
    return q;
  };
  struct Case {
    const char* what;
    ReconstructionRequest q;
    uint8_t status;
  };
  // The drive bytes are channel and target packed: 0x01 is a member already, 0x09 an empty slot,
  // 0x03 a disk outside the drive, and 0x02 a member whose removal would leave RAID 5 with two
  // columns.
  const Case cases[] = {
      {"RAID 1 on three drives", with([](auto& q) { q.raidLevel = 1; }), ST_INVALID_PARAMETER},
      {"an unknown level", with([](auto& q) { q.raidLevel = 4; }), ST_INVALID_PARAMETER},
      {"a stripe of 3 KB", with([](auto& q) { q.stripeKilobytes = 3; }), ST_INVALID_PARAMETER},
      {"a drive that does not exist", with([](auto& q) { q.logicalDrive = 2; }), ST_INVALID_PARAMETER},
      {"adding a member", with([](auto& q) { q.operation = 1, q.driveCount = 1, q.drives[0] = 0x01; }), ST_STATE_REFUSED},
      {"adding an empty slot", with([](auto& q) { q.operation = 1, q.driveCount = 1, q.drives[0] = 0x09; }), ST_NO_DEVICE},
      {"removing a disk that is no member", with([](auto& q) { q.operation = 2, q.driveCount = 1, q.drives[0] = 0x03; }),
       ST_INVALID_PARAMETER},
      {"RAID 5 on two drives", with([](auto& q) { q.operation = 2, q.driveCount = 1, q.drives[0] = 0x02; }),
       ST_INVALID_PARAMETER},
      {"an unknown operation", with([](auto& q) { q.operation = 9; }), ST_INVALID_PARAMETER},
  };
  for (const Case& c : cases) EXPECT_EQ(Reconstruct(c.q), c.status) << c.what;
  ConfigBlock after = ReadConfig();
  uint8_t a[kConfigBlockSize], b[kConfigBlockSize];
  EncodeConfig(before, a);
  EncodeConfig(after, b);
  EXPECT_EQ(std::memcmp(a, b, kConfigBlockSize), 0);
  EXPECT_FALSE(F().OperationsRunning());
}

TEST_F(Reconstruction, AMemberWriteFailureWhileLayingOutLeavesTheRedundantLayoutDegradedWithTheData) {
  Configure(Drive(0, 2, 2048, 16));
  FillDrive(0, kCapacity, 41);
  uint64_t before = HashDrive(0, kCapacity);
  MachineControl control(*machine_);
  std::string error;
  MemberRef added = DiskAt(2);
  // The added disk is only written once the staging image is laid out.
  ASSERT_TRUE(control.AddBadBlocks(0, added.channel, added.target, 600, 8, &error)) << error;
  // Read after the bad blocks are set and before the request, so a difference at the end comes
  // from the reconstruction itself.
  uint8_t ringCounter = Enquiry()[18];
  ReconstructionRequest q;
  q.operation = RECONSTRUCT_ADD;
  q.driveCount = 1;
  q.drives[0] = Packed(added);
  q.stripeKilobytes = 8;
  q.raidLevel = 5;
  ASSERT_EQ(Reconstruct(q), ST_OK);
  uint16_t status = 0;
  std::vector<uint32_t> seen = RunToEnd(OP_RECONSTRUCTION_PROGRESS, {0, 0, 0}, 512, &status, 1);
  // The bad blocks at 600 lie inside the 2048 the new member has to hold, so laying out must run
  // into them. RAID 5 can do without one member, so the operation still ends normally.
  EXPECT_EQ(status, ST_OK);
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back(), 100u) << "the reconstruction completes";
  EXPECT_EQ(ReadConfig().drive[0].raidLevel, 5);
  EXPECT_EQ(F().DeviceState(added.channel, added.target), DEVSTATE_FAILED);
  EXPECT_EQ(F().LogicalDriveState(0), LDSTATE_DEGRADED);
  EXPECT_EQ(HashDrive(0, kCapacity), before);
  EXPECT_NE(Enquiry()[18], ringCounter) << "the write error was logged";
  EXPECT_FALSE(F().OperationsRunning());
}

TEST_F(Reconstruction, ALayoutThatCannotHoldTheDataKeepsTheStagingImageAndReportsTheFailure) {
  Configure(Drive(0, 2, 2048, 16));
  FillDrive(0, kCapacity, 51);
  uint64_t before = HashDrive(0, kCapacity);
  ReconstructionRequest q = StripeChange(64);
  ASSERT_EQ(Reconstruct(q), ST_OK);
  // From here on the old layout is damaged, and the staging image is the only complete copy of the
  // data.
  F().StepOperations(kCapacity + 1024);  // staged, and part of the new layout written over the old
  MachineControl control(*machine_);
  std::string error;
  MemberRef broken = DiskAt(1);
  // The 1024 blocks laid out so far are 8 stripes of 128 sectors, four on each of the two members,
  // so sectors 0 to 511 are written. Sector 1500 is still ahead and will be met by the next step.
  ASSERT_TRUE(control.AddBadBlocks(0, broken.channel, broken.target, 1500, 8, &error)) << error;
  // Here false does not mean success: the operation ended because RAID 0 can't lose a member, as
  // the status of the next query tells.
  EXPECT_FALSE(F().StepOperations(4096)) << "it stops";
  uint32_t value = 0;
  EXPECT_EQ(Query(OP_RECONSTRUCTION_PROGRESS, {0, 0, 0}, &value, 1), ST_RECONSTRUCT_TARGET_FAILED);
  EXPECT_LT(value, 100u);
  EXPECT_EQ(ReadConfig().drive[0].stripeSectors, 16) << "the new layout is not adopted";
  EXPECT_EQ(F().LogicalDriveState(0), LDSTATE_DEGRADED);
  EXPECT_EQ(HashDrive(0, kCapacity), before) << "the staging image serves the drive";
  EXPECT_TRUE(std::ifstream(dir_.path() + "/reconstruct-ld0.img").good());

  // Host writes are kept, across a restart too.
  std::vector<uint8_t> block = Pattern(kBlockSize, 52);
  DmaBuffer one(Dma(), kBlockSize);
  std::memcpy(one.data(), block.data(), kBlockSize);
  // The members no longer hold a usable layout, so this write has to go to the staging image, and
  // the read after the restart shows that it was kept there.
  ASSERT_EQ(Transfer(OP_WRITE_LD, 0, 2000, 1, one), ST_OK);
  Reopen();
  EXPECT_EQ(Query(OP_RECONSTRUCTION_PROGRESS, {0, 0, 0}, &value, 1), ST_RECONSTRUCT_TARGET_FAILED);
  DmaBuffer back(Dma(), kBlockSize);
  ASSERT_EQ(Transfer(OP_READ_LD, 0, 2000, 1, back), ST_OK);
  EXPECT_EQ(std::vector<uint8_t>(back.data(), back.data() + kBlockSize), block);
  EXPECT_EQ(Reconstruct(q), ST_STATE_REFUSED) << "the failed member must come back first";

  // Repaired, the disk comes back and a new request lays the staging image out.
  MachineControl again(*machine_);
  // Reopen made a new machine, so the control created at the start of the test refers to the old
  // one and a new one is needed.
  ASSERT_TRUE(again.ClearBadBlocks(0, broken.channel, broken.target, &error)) << error;
  // Clearing the bad blocks does not bring the member back by itself. It must be set online before
  // the request that was refused above is accepted.
  ASSERT_EQ(SetDeviceState(broken, DEVSTATE_ONLINE), ST_OK);
  ASSERT_EQ(Reconstruct(q), ST_OK);
  uint16_t status = 0;
  std::vector<uint32_t> seen = RunToEnd(OP_RECONSTRUCTION_PROGRESS, {0, 0, 0}, 512, &status, 1);
  EXPECT_EQ(status, ST_OK);
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back(), 100u);
  EXPECT_EQ(ReadConfig().drive[0].stripeSectors, 128);
  EXPECT_FALSE(std::ifstream(dir_.path() + "/reconstruct-ld0.img").good()) << "given up once laid out";
  // Nothing else changed: put block 2000 back (FillDrive writes 64 blocks a seed) and compare.
  DmaBuffer original(Dma(), kBlockSize);
  // Block 2000 lies in the run that starts at 31 * 64 = 1984, whose seed is the base seed 51 plus
  // that start. Within the run it is block 16, hence the offset in the copy below.
  std::vector<uint8_t> want = Pattern(64 * size_t{kBlockSize}, 51 + 1984);
  std::memcpy(original.data(), want.data() + 16 * size_t{kBlockSize}, kBlockSize);
  ASSERT_EQ(Transfer(OP_WRITE_LD, 0, 2000, 1, original), ST_OK);
  EXPECT_EQ(HashDrive(0, kCapacity), before);
}

TEST_F(Operations, MediaErrorsMetByOperationsReachTheCheckConditionRing) {
  MachineControl control(*machine_);
  std::string error;
  MemberRef bad = DiskAt(1);
  DmaBuffer none(Dma(), 16);
  struct Case {
    const char* what;
    // Must return void, because an ASSERT inside the lambda is a plain return. A failed start ends
    // only the lambda, and the round goes on to its own checks.
    std::function<void()> start;
    uint8_t asc;
  };
  // The expected code follows from what the operation does at the bad blocks: rebuild, check and
  // reconstruction read them first, while initialize only writes. The rebuild fails disk 2 so that
  // disk 1 has to be read.
  const Case cases[] = {
      {"rebuild", [&] {
         ASSERT_EQ(SetDeviceState(DiskAt(2), DEVSTATE_FAILED), ST_OK);
         ASSERT_EQ(Command(OP_START_REBUILD, none, {DiskAt(2).channel, DiskAt(2).target, 0}), ST_OK);
       }, ASC_UNRECOVERED_READ_ERROR},
      {"check", [&] { ASSERT_EQ(Command(OP_CHECK_CONSISTENCY, none, {0, 0, 0}), ST_OK); }, ASC_UNRECOVERED_READ_ERROR},
      {"initialize", [&] { ASSERT_EQ(Command(OP_INITIALIZE, none, {0, 0, 0}), ST_OK); }, ASC_WRITE_ERROR},
      {"reconstruction", [&] {
         DmaBuffer block(Dma(), kReconstructionRequestSize);
         EncodeReconstructionRequest(StripeChange(64), block.data());
         ASSERT_EQ(Command(OP_RECONSTRUCT, block), ST_OK);
       }, ASC_UNRECOVERED_READ_ERROR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // An earlier round can leave a disk failed, so every round writes the configuration afresh.
    Configure(Drive(5, 3, 2048, 16));
    ASSERT_TRUE(control.AddBadBlocks(0, bad.channel, bad.target, 0, 8, &error)) << error;  // data of row 0
    uint8_t counter = Enquiry()[18];
    c.start();
    F().StepOperations(16384);
    EXPECT_FALSE(F().OperationsRunning());
    // The counter is one byte and may wrap. The cast takes the difference modulo 256: from 250 to
    // 2 is 8 new entries.
    int logged = static_cast<uint8_t>(Enquiry()[18] - counter);
    ASSERT_GE(logged, 1);
    // With more new entries than the ring has places, the older ones would be overwritten and the
    // search below could miss the right one.
    ASSERT_LE(logged, kCheckConditionEntries);
    DmaBuffer ring(Dma(), kCheckConditionRingSize);
    ASSERT_EQ(Command(OP_READ_CHECK_CONDITIONS, ring), ST_OK);
    CheckConditionRing r = DecodeCheckConditionRing(ring.data());
    bool found = false;
    for (int i = 1; i <= logged; ++i) {
      // head is the place of the next entry, so the newest is one before it. Adding the ring size
      // keeps the index from going negative: with head 0 and i 1 it is the last place.
      const CheckConditionEntry& e = r.entry[(r.head + kCheckConditionEntries - i) % kCheckConditionEntries];
      found = found || (e.channel == bad.channel && e.target == bad.target && e.sense[2] == SENSE_MEDIUM_ERROR &&
                        e.sense[12] == c.asc);
    }
    EXPECT_TRUE(found) << "a medium error of the disk with the bad blocks";
    ASSERT_TRUE(control.ClearBadBlocks(0, bad.channel, bad.target, &error)) << error;
  }
}

TEST_F(Operations, EnquiryShowsBatteryPredictiveFailuresAndCheckConditions) {
  Configure(Drive(5, 3, 2048, 16));
  MachineControl control(*machine_);
  std::string error;
  // The base for the comparisons below. The counters are checked for change and not for a fixed
  // value, so the test does not depend on where they start.
  std::vector<uint8_t> e0 = Enquiry();

  ASSERT_TRUE(control.SetBattery(0, 0x0A, &error));
  ASSERT_TRUE(control.SetPredictiveFailure(0, 0, 2, 3, &error)) << error;  // channel 0 target 2: value 3
  EXPECT_FALSE(control.PostCheckCondition(0, 1, 4, 0x03, 0x11, 0x00, &error)) << "no device there";
  EXPECT_NE(error.find("no device at channel 1 target 4"), std::string::npos) << error;
  ASSERT_TRUE(control.PostCheckCondition(0, 2, 2, 0x03, 0x11, 0x00, &error)) << error;  // the tape
  std::vector<uint8_t> e1 = Enquiry();
  EXPECT_EQ(e1[22], 0x0A);
  EXPECT_NE(e1[151], e0[151]);
  EXPECT_NE(e1[18], e0[18]);
  uint32_t ignored = 0;
  DmaBuffer bits(Dma(), kPredictiveFailureSize);
  ASSERT_EQ(Command(OP_READ_PREDICTIVE_FAILURE, bits, {1, 0, 0}), ST_OK);
  // Target 2 has bits 4 and 5, so the value 3 gives 48.
  EXPECT_EQ(le::Get32(bits.data()), 3u << 4) << "two bits per target";
  EXPECT_EQ(Query(OP_READ_PREDICTIVE_FAILURE, {0, 0, 0}, &ignored), ST_INVALID_PARAMETER);
  DmaBuffer ring(Dma(), kCheckConditionRingSize);
  ASSERT_EQ(Command(OP_READ_CHECK_CONDITIONS, ring), ST_OK);
  CheckConditionRing r = DecodeCheckConditionRing(ring.data());
  // Only one entry was made: the check condition for the empty target was refused and took no
  // place in the ring.
  EXPECT_EQ(r.head, 1);
  EXPECT_EQ(r.entry[0].channel, 2);
  EXPECT_EQ(r.entry[0].target, 2);
  EXPECT_EQ(r.entry[0].sense[2], 0x03) << "entry byte 4 is the sense key";

  // A media error that parity covers is logged as a check condition of that disk.
  ASSERT_TRUE(control.AddBadBlocks(0, 0, 0, 0, 8, &error)) << error;
  // The hash is thrown away. The call is there for its reads, which cover the bad sectors 0 to 7
  // of the first member.
  HashDrive(0, 64);
  std::vector<uint8_t> e2 = Enquiry();
  EXPECT_NE(e2[18], e1[18]);
  ASSERT_EQ(Command(OP_READ_CHECK_CONDITIONS, ring), ST_OK);
  r = DecodeCheckConditionRing(ring.data());
  // The second entry follows the one for the tape, so the ring keeps the order in which the errors
  // came.
  EXPECT_EQ(r.entry[1].target, 0);
  EXPECT_EQ(r.entry[1].sense[2], SENSE_MEDIUM_ERROR);
  uint32_t counts = 0;
  ASSERT_EQ(Query(OP_GET_ERROR_COUNTS, {0, 0, 0}, &counts), ST_OK);
  EXPECT_GT(counts & 0xFF, 0u) << "the media error count grew";

  // A failed member shows as a device byte with the old state in the low nibble.
  ASSERT_TRUE(control.FailDisk(0, 0, 1, &error));
  std::vector<uint8_t> e3 = Enquiry();
  // Channel 0 target 1 is byte 77. FAILED went into the high nibble and pushed the earlier ONLINE
  // into the low one.
  EXPECT_EQ(e3[76 + 1], DEVSTATE_FAILED << 4 | DEVSTATE_ONLINE);
  EXPECT_EQ(e3[25] & 1, 1) << "logical drive 0 is not optimal";
  Reopen();
  EXPECT_EQ(Enquiry()[22], 0x0A) << "the battery state survives a restart";
  EXPECT_EQ(F().PredictiveFailure(0, 2), 3);
}

TEST_F(Operations, ChannelAndAlarmCommands) {
  DmaBuffer none(Dma(), 16);
  DmaBuffer info(Dma(), kChannelInfoSize);
  ASSERT_EQ(Command(OP_GET_CHANNEL_INFO, info, {1, 0, 0}), ST_OK);
  EXPECT_EQ(info.data()[0], 0x07) << "wide termination on every channel";
  EXPECT_EQ(info.data()[3], 1) << "channel 1 active";
  // These commands count channels from 1. Channel 1 is shown in info bytes 0 (termination) and 3
  // (active), channel 2 in bytes 1 and 4.
  EXPECT_EQ(Command(OP_ACTIVATE_CHANNEL, none, {1, TERMINATION_NARROW, 0}), ST_OK);
  EXPECT_EQ(Command(OP_DEACTIVATE_CHANNEL, none, {2, 0, 0}), ST_OK);
  EXPECT_EQ(Command(OP_ACTIVATE_CHANNEL, none, {1, 7, 0}), ST_INVALID_PARAMETER);
  ASSERT_EQ(Command(OP_GET_CHANNEL_INFO, info, {0, 0, 0}), ST_OK);
  EXPECT_EQ(info.data()[0], 0x05);
  // Channel 2 was only deactivated, so its termination is still the wide one.
  EXPECT_EQ(info.data()[1], 0x07);
  EXPECT_EQ(info.data()[4], 0) << "channel 2 inactive";
  DmaBuffer io(Dma(), kPassThroughSize + 64);
  EXPECT_EQ(SendCdb({2, 2}, {0x00, 0, 0, 0, 0, 0}, io, 0), ST_NO_DEVICE) << "nothing answers on an inactive channel";

  DmaBuffer alarm(Dma(), 1);
  alarm.data()[0] = 0;
  ASSERT_EQ(Command(OP_ALARM_CONTROL, alarm), ST_OK);
  // The same byte carries the request and the answer. As 3 asks for the state, reading 0
  // afterwards proves that the firmware wrote its answer over it.
  alarm.data()[0] = 3;
  ASSERT_EQ(Command(OP_ALARM_CONTROL, alarm), ST_OK);
  EXPECT_EQ(alarm.data()[0], 0) << "the query answers disabled";
  Reopen();  // buffers of the old machine's host memory are gone with it
  DmaBuffer again(Dma(), 1);
  again.data()[0] = 3;
  ASSERT_EQ(Command(OP_ALARM_CONTROL, again), ST_OK);
  EXPECT_EQ(again.data()[0], 0);
  DmaBuffer info2(Dma(), kChannelInfoSize);
  ASSERT_EQ(Command(OP_GET_CHANNEL_INFO, info2, {0, 0, 0}), ST_OK);
  EXPECT_EQ(info2.data()[4], 0) << "channel states survive a restart";
}

}  // namespace
}  // namespace adapter_test

namespace adapter_test {
namespace {

// The background thread runs the operations by itself, at the speed the time factor gives.
TEST_F(AdapterTest, BackgroundRebuildFinishesOnItsOwnWithALargeTimeFactor) {
  // Opened without Paused, unlike the tests above, so the firmware's own thread moves the rebuild
  // and StepOperations is not called.
  Open(SmallMachine(4, 4096));
  ConfigBlock c;
  c.logicalDrives = 1;
  c.drive[0] = Drive(5, 3, 2048, 16);
  ASSERT_EQ(WriteConfig(c), ST_OK);
  FillDrive(0, 4096, 2);
  uint64_t before = HashDrive(0, 4096);
  // Set before the rebuild starts, so that the whole run goes at the higher speed.
  Hw().firmware().SetTimeFactor(1000);
  ASSERT_EQ(SetDeviceState(DiskAt(1), DEVSTATE_FAILED), ST_OK);
  DmaBuffer none(Dma(), 16);
  ASSERT_EQ(Command(OP_START_REBUILD, none, {0, 1, 0}), ST_OK);
  uint32_t value = 0;
  // The steady clock is not moved by changes of the system time. The limit keeps a stuck rebuild
  // from hanging the test run.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // The loop ends on 100, on an error status or at the deadline. The check of the value afterwards
  // tells the first from the other two.
  while (Query(OP_REBUILD_PROGRESS, {0, 1, 0}, &value) == ST_OK && value < 100 &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::yield();
  EXPECT_EQ(value, 100u);
  EXPECT_EQ(Hw().firmware().DeviceState(0, 1), DEVSTATE_ONLINE);
  // With disk 0 gone, its share is computed from disk 2 and the rebuilt disk 1, so the hash
  // matches only if the background thread wrote the right data.
  ASSERT_EQ(SetDeviceState(DiskAt(0), DEVSTATE_FAILED), ST_OK);
  EXPECT_EQ(HashDrive(0, 4096), before);
}

}  // namespace
}  // namespace adapter_test
