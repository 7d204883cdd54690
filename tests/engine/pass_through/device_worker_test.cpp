/*
 * Exercises the work that runs on its own thread behind a command, namely long device operations
 * and the disk diagnostic, along with the diagnostic's arithmetic helpers. A test puts a fake
 * device on adapter 0, issues the command, waits on the shared device tables until the worker has
 * reported, then checks the tables and what the device received. The two kinds report differently:
 * an operation stores a result and a tag and counts up finished, while the diagnostic moves only
 * its progress byte. A packet pointer that is null after the call shows that the thread took the
 * packet over. An operation's table entry must be put back to idle before the next one is awaited.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/pass_through/device_op_tables.h"
#include "engine/pass_through/disk_diagnostic.h"
#include "protocol/opcodes.h"
#include "engine/pass_through/pass_through.h"
#include "platform/base/byte_order.h"
#include "platform/win32/kernel.h"
#include "tests/engine/pass_through/pass_through_fixture.h"

using testing_support::FakeDisk;
using testing_support::FakePorts;
using testing_support::PassThroughTest;
using testing_support::WaitUntil;

namespace {

using Captions = std::vector<std::string>;
constexpr int CH = 2;
constexpr int TG = 5;
int Index() { return DeviceOpTables::Index(0, CH, TG); }

TEST(DiagnosticHelpers, PatternStepsAndProgress) {
  std::vector<uint8_t> buffer(DIAG_GROUP_BYTES);
  // The pattern is a run of little-endian 32-bit words counting up from the start value. Word 1023
  // is 0xFFFFFFF0 + 1023, which wraps to 0x3EF, so a start value near the top of the range is
  // valid.
  FillDiagPattern(buffer.data(), 0xFFFFFFF0u);
  EXPECT_EQ(le::Get32(&buffer[0]), 0xFFFFFFF0u);
  EXPECT_EQ(le::Get32(&buffer[4 * 1023]), 0xFFFFFFF0u + 1023) << "wraps as 32-bit words";
  EXPECT_EQ(CompareDiagPattern(buffer.data(), 0xFFFFFFF0u), 0);
  // Flips one bit in byte 4095, the top byte of the last word, so a comparison that stops early
  // would miss it.
  buffer[4 * 1023 + 3] ^= 1;
  EXPECT_EQ(CompareDiagPattern(buffer.data(), 0xFFFFFFF0u), 1) << "the last word counts";

  // Every group number is a group, 255 included; only the end mark ends the run.
  int32_t group = DIAG_BLOCK_DONE;
  uint32_t step = 0;
  // Sequential mode returns the step number itself as the group and ends when the step reaches the
  // group count. The return value is wider than a byte, so group 255 and the end mark stay
  // distinct.
  for (; (group = NextDiagBlock(DIAG_MODE_SEQUENTIAL, group, step, 4096)) != DIAG_BLOCK_DONE; ++step)
    ASSERT_EQ(group, static_cast<int32_t>(step));
  EXPECT_EQ(step, 4096u);
  // The other mode picks groups by itself: the pick may repeat, but it must stay below the group
  // count, here 0 to 6.
  for (uint32_t s = 0; s < 4096; ++s) {
    int32_t g = NextDiagBlock(0, 0, s, 7);
    ASSERT_TRUE(g >= 0 && g < 7) << g;
  }
  // This mode ends by step count, not by group count: with only 7 groups it still runs 4096 steps.
  EXPECT_EQ(NextDiagBlock(0, 3, 4096, 7), DIAG_BLOCK_DONE);

  EXPECT_EQ(DiagProgressPercent(0, 4096), 0);
  // The percentage is cut, not rounded: 4095 * 100 / 4096 is 99.97 and gives 99, so 100 appears
  // only once the last group is done.
  EXPECT_EQ(DiagProgressPercent(4095, 4096), 99);
  EXPECT_EQ(DiagProgressPercent(4096, 4096), 100);
  EXPECT_EQ(DiagProgressPercent(1, 3), 33);
  EXPECT_EQ(Swap16(0x1234), 0x3412);
}

// Takes the pause between diagnostic transfers down to zero, as a full run makes 8192 of them. The
// setting lives outside the fixture, so the destructor puts the normal pause back for tests that
// run later.
class DeviceWorkerTest : public PassThroughTest {
protected:
  DeviceWorkerTest() { SetDiagTransferPause(0); }
  ~DeviceWorkerTest() override { SetDiagTransferPause(DIAG_TRANSFER_PAUSE_MS); }

  DeviceOpTables& ops = Sessions().DeviceOps;
};

// ---- Long device operations ----

TEST_F(DeviceWorkerTest, LongOperationsInlineAndOnAThread) {
  // The status is what the fake device answers; boxes lists the captions expected from that
  // answer. An inline failure returns its status to the caller and shows no box.
  struct Case {
    uint8_t opcode;
    uint8_t flags;
    uint8_t status;
    Captions boxes;
  };
  const Case cases[] = {
      {PCMD_FORMAT_DEVICE, CMDFLAG_THREAD, 0, {}},
      {PCMD_ERASE_DEVICE, CMDFLAG_THREAD, 5, {}},
      {PCMD_REWIND_DEVICE, 0, 0x20, {"Sync Thread Error"}},  // any flags but 1 start a thread
      {PCMD_EJECT_DEVICE, CMDFLAG_THREAD, 0, {}},
      {PCMD_FORMAT_DEVICE, CMDFLAG_INLINE, 7, {}},
      {PCMD_EJECT_DEVICE, CMDFLAG_INLINE, 0x20, {}},
  };
  // Each case gets a tag of its own, 0x31 for the first, so a tag left over from an earlier case
  // cannot pass the check.
  uint8_t tag = 0x30;
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.opcode));
    SCOPED_TRACE(int(c.flags));
    // Hides the fixture's recorder so that each case sees only its own captions. Its destructor
    // removes the presenter altogether, so the fixture's recorder gets nothing more after the
    // first case.
    testing_support::BoxRecorder boxes;
    buses[0].SetDevice(CH, TG, [&](PassThroughBlock& b, uint8_t*, uint32_t n) {
      EXPECT_EQ(b.flags, 12);
      EXPECT_EQ(n, 0u);
      return c.status;
    });
    PacketPtr packet = Packet(0);
    // Starts at a nonzero value so that the zero expected below proves the command wrote it.
    uint32_t length = 9;
    CommandResult result = RunPassThrough(0, ++tag, c.flags, CH, TG, c.opcode, 0, &length, packet);
    EXPECT_EQ(length, 0u);
    if (c.flags == CMDFLAG_INLINE) {
      EXPECT_EQ(result, c.status);
      EXPECT_TRUE(packet) << "an inline operation leaves the packet with its owner";
      EXPECT_EQ(ops.finished[0].load(), 0);
    } else {
      ASSERT_EQ(result, CMD_OK);
      EXPECT_FALSE(packet) << "the thread owns the packet";
      // The finished count is the signal to wait for; result and tag describe this operation only
      // once it has risen.
      ASSERT_TRUE(WaitUntil([&] { return ops.finished[0].load(std::memory_order_acquire) == 1; }));
      EXPECT_EQ(ops.result[Index()].load(), c.status);
      EXPECT_EQ(ops.tag[Index()].load(), tag);
      // As the event poll does once it reported the operation.
      ops.result[Index()] = DEVOP_RESULT_IDLE;
      ops.tag[Index()] = DEVOP_TAG_IDLE;
      // Without this the next threaded case would find the count already at 1 and read the tables
      // before its own worker had reported.
      ops.finished[0]--;
    }
    EXPECT_EQ(boxes.Captions(), c.boxes);
    EXPECT_EQ(ops.progress[Index()].load(), DEVOP_PROGRESS_IDLE) << "the diagnostic's byte is not touched";
  }
}

TEST_F(DeviceWorkerTest, AWorkerOpensThePortByItsName) {
  buses[0].SetDevice(CH, TG, [](PassThroughBlock&, uint8_t*, uint32_t) { return uint8_t{0}; });
  // The shared handle still works; a new open by the name fails.
  win32::UnregisterDevice(FakePorts::Name(0));
  PacketPtr packet = Packet(0);
  uint32_t length = 0;
  // The start itself succeeds, since the open happens on the worker. The failure therefore shows
  // up in the result table and not in the return value.
  ASSERT_EQ(RunPassThrough(0, 3, CMDFLAG_THREAD, CH, TG, PCMD_REWIND_DEVICE, 0, &length, packet), CMD_OK);
  ASSERT_TRUE(WaitUntil([&] { return ops.finished[0].load(std::memory_order_acquire) == 1; }));
  EXPECT_EQ(ops.result[Index()].load(), CMD_NO_ANSWER);
  EXPECT_EQ(boxes.Captions(), Captions{"Sync Thread Error"});
}

TEST_F(DeviceWorkerTest, AThreadThatDoesNotStartLeavesThePacketWithItsOwner) {
  buses[0].SetDevice(CH, TG, [](PassThroughBlock&, uint8_t*, uint32_t) { return uint8_t{0}; });
  // Makes just the next thread creation fail. The command must then hand the packet back and leave
  // the tables as if it had never been issued.
  win32::FailNextThreadCreations(1);
  PacketPtr packet = Packet(0);
  uint32_t length = 0;
  EXPECT_EQ(RunPassThrough(0, 3, CMDFLAG_THREAD, CH, TG, PCMD_ERASE_DEVICE, 0, &length, packet), CMD_FAILED);
  EXPECT_TRUE(packet);
  EXPECT_EQ(boxes.Captions(), Captions{"Thread Error"});
  EXPECT_EQ(ops.finished[0].load(), 0);
  EXPECT_EQ(ops.result[Index()].load(), DEVOP_RESULT_IDLE);
  EXPECT_TRUE(ports[0].Packets().empty());
}

// The target is translated to a slot of the adapter's configuration block before its state is
// read: target 15 uses slot 7, while target 8 uses slot 8. States 0, 1, 2 and 4 allow a format.
// Target 7 is refused even though slot 7 is set to ready for that case, so the refusal comes from
// the id and not from the state.
TEST_F(DeviceWorkerTest, FormatOnlyOverADiskTheAdapterReportsReadyOrFailed) {
  int formats = 0;
  buses[0].SetDevice(0, 15, [&](PassThroughBlock&, uint8_t*, uint32_t) { ++formats; return uint8_t{0}; });
  buses[0].SetDevice(0, 8, [&](PassThroughBlock&, uint8_t*, uint32_t) { ++formats; return uint8_t{0}; });
  buses[0].SetDevice(0, 7, [&](PassThroughBlock&, uint8_t*, uint32_t) { ++formats; return uint8_t{0}; });
  struct Case {
    int target;
    int slot;
    uint8_t adapterState;
    CommandResult result;
  };
  const Case cases[] = {
      {15, 7, 0, CMD_OK},      {15, 7, 1, CMD_OK},      {15, 7, 2, CMD_OK},      {15, 7, 4, CMD_OK},
      {15, 7, 3, CMD_FAILED},  {15, 7, 5, CMD_FAILED},  {15, 7, 6, CMD_FAILED},  {15, 7, 7, CMD_FAILED},
      {8, 8, 3, CMD_FAILED},   {8, 8, 4, CMD_OK},       {7, 7, 0, CMD_FAILED},  // the adapter's own id
  };
  for (const Case& c : cases) {
    buses[0].SetSlotState(0, c.slot, c.adapterState);
    PacketPtr packet = Packet(0);
    uint32_t length = 0;
    // The three devices share one counter, so the difference over a single command shows whether a
    // format reached any of them.
    int before = formats;
    EXPECT_EQ(RunPassThrough(0, 0, CMDFLAG_INLINE, 0, c.target, PCMD_FORMAT_DEVICE, 0, &length, packet), c.result)
        << "target " << c.target << " state " << int(c.adapterState);
    EXPECT_EQ(formats - before, c.result == CMD_OK ? 1 : 0);
  }
  // Makes the slot ready again so that the failing configuration read is the only reason left to
  // refuse. The refusal comes before a thread starts, so the packet is still here.
  buses[0].SetSlotState(0, 7, 0);
  buses[0].SetConfigStatus(0x10);
  PacketPtr packet = Packet(0);
  uint32_t length = 0;
  int before = formats;
  EXPECT_EQ(RunPassThrough(0, 0, CMDFLAG_THREAD, 0, 15, PCMD_FORMAT_DEVICE, 0, &length, packet), CMD_FAILED)
      << "no format when the state cannot be read";
  EXPECT_EQ(formats, before);
  EXPECT_TRUE(packet);
}

// ---- The disk diagnostic ----

class DiagnosticTest : public DeviceWorkerTest {
protected:
  // Gives each command a fresh packet in the member, with room for a whole group when starting and
  // one data byte otherwise. After a start, a null member means the thread holds the packet. Later
  // calls can replace the member while a diagnostic runs, because the thread has its own.
  CommandResult Diag(uint8_t opcode, int32_t mode = DIAG_MODE_SEQUENTIAL, uint32_t* length = nullptr) {
    uint32_t ignored = 0;
    packet = opcode == PCMD_START_DIAGNOSTICS ? Packet(DIAG_GROUP_BYTES) : IoctlPacket::Allocate(1, false);
    return RunDiagnosticCommand(MakeCommandWord(opcode, 0, 0x11), CH, TG, mode, length ? length : &ignored, packet);
  }
  uint8_t Progress() { return ops.progress[Index()].load(std::memory_order_acquire); }
  // Accepts both ways to end, so a failed run does not have to use up the timeout; the caller
  // checks which one it was. It depends on the start moving the progress off these two values
  // before it returns.
  bool WaitForEnd() {
    return WaitUntil([&] { return Progress() == DEVOP_PROGRESS_DONE || Progress() == DEVOP_PROGRESS_IDLE; });
  }
  // Turns packet recording off, since a full run would otherwise keep thousands of packets of more
  // than 4096 bytes. The device function shares the disk's state, so it stays usable after the
  // FakeDisk object is gone.
  void UseDisk(FakeDisk& disk) {
    buses[0].SetDevice(CH, TG, disk.AsDevice());
    ports[0].SetRecording(false);
  }
  PacketPtr packet;
};

TEST_F(DiagnosticTest, AFullDiagnosticVisitsEveryGroupAndReachesCompletion) {
  // 40000 * 512 bytes make 5000 groups of 4096, of which the diagnostic visits the first 4096.
  FakeDisk disk(40000, 512);  // more than the 16 MB the diagnostic covers
  UseDisk(disk);
  ASSERT_EQ(Diag(PCMD_START_DIAGNOSTICS), CMD_OK);
  EXPECT_FALSE(packet) << "the thread owns the packet";
  ASSERT_TRUE(WaitForEnd());
  EXPECT_EQ(Progress(), 100);
  EXPECT_EQ(disk.Writes(), 4096u);
  EXPECT_EQ(disk.Reads(), 4096u);
  // As many distinct groups as writes means that no group was visited twice.
  EXPECT_EQ(disk.GroupsWritten(), 4096u);
  EXPECT_EQ(disk.Violations(), 0u);
  EXPECT_TRUE(boxes.Captions().empty());
  uint32_t length = 0;
  // The progress stays readable after completion, as one data byte holding 100.
  ASSERT_EQ(Diag(PCMD_DIAG_PROGRESS, 0, &length), CMD_OK);
  EXPECT_EQ(length, 1u);
  EXPECT_EQ(packet->data()[0], 100);
  EXPECT_EQ(ops.finished[0].load(), 0) << "the diagnostic reports through its progress only";
  EXPECT_EQ(ops.result[Index()].load(), DEVOP_RESULT_IDLE);
}

TEST_F(DiagnosticTest, StaysInsideTheCapacityAndBlockLength) {
  struct Case {
    uint32_t blocks, blockLength;
    int32_t mode;
    uint32_t writes;
    // Only an upper limit, because random picks need not reach every group.
    size_t groupsAtMost;
  };
  const Case cases[] = {
      {25, 512, DIAG_MODE_SEQUENTIAL, 3, 3},  // 12800 bytes: three whole groups
      {20, 2048, 0, 4096, 10},                // random groups, two blocks each
      {3, 4096, 1, 4096, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.blockLength);
    FakeDisk disk(c.blocks, c.blockLength);
    UseDisk(disk);
    ASSERT_EQ(Diag(PCMD_START_DIAGNOSTICS, c.mode), CMD_OK);
    ASSERT_TRUE(WaitForEnd());
    EXPECT_EQ(Progress(), 100);
    EXPECT_EQ(disk.Writes(), c.writes);
    EXPECT_LE(disk.GroupsWritten(), c.groupsAtMost);
    EXPECT_EQ(disk.Violations(), 0u);
  }
  // Devices the diagnostic cannot cover refuse the start; nothing is written.
  const std::pair<uint32_t, uint32_t> refused[] = {{100, 520}, {7, 512}, {10, 0}, {4, 8192}};
  for (auto [blocks, blockLength] : refused) {
    FakeDisk disk(blocks, blockLength);
    UseDisk(disk);
    EXPECT_EQ(Diag(PCMD_START_DIAGNOSTICS), CMD_FAILED) << blocks << " x " << blockLength;
    EXPECT_TRUE(packet);
    EXPECT_EQ(Progress(), DEVOP_PROGRESS_IDLE);
    EXPECT_EQ(disk.Writes(), 0u);
  }
}

TEST_F(DiagnosticTest, TransferFaultsEndTheDiagnosticAsFailed) {
  struct Case {
    void (FakeDisk::*fault)(int64_t);
    const char* box;
    // Each group is written and then read back before the next. With the fault on group 3, a
    // failed write leaves 3 reads, while a failed or spoiled read is itself counted and makes 4.
    uint32_t reads;
  };
  const Case cases[] = {
      {&FakeDisk::FailWriteOf, "Write Error", 3},
      {&FakeDisk::FailReadOf, "Read Error", 4},
      {&FakeDisk::SpoilReadOf, "Diag Data Mismatch Detected", 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.box);
    testing_support::BoxRecorder boxes;
    FakeDisk disk(40000, 512);
    (disk.*c.fault)(3);
    UseDisk(disk);
    ASSERT_EQ(Diag(PCMD_START_DIAGNOSTICS), CMD_OK);
    ASSERT_TRUE(WaitForEnd());
    EXPECT_EQ(Progress(), DEVOP_PROGRESS_IDLE);
    EXPECT_EQ(disk.Writes(), 4u) << "group 3 is the fourth";
    EXPECT_EQ(disk.Reads(), c.reads);
    EXPECT_EQ(boxes.Captions(), Captions{c.box});
    uint32_t length = 5;
    EXPECT_EQ(Diag(PCMD_DIAG_PROGRESS, 0, &length), CMD_FAILED) << "a failed diagnostic has no progress";
    EXPECT_EQ(length, 0u);
  }
}

TEST_F(DiagnosticTest, AbortWhileRunningAndTheRefusalsAroundIt) {
  // Abort and progress need a running or completed diagnostic, and the entry is still idle here.
  EXPECT_EQ(Diag(PCMD_ABORT_DIAGNOSTICS), CMD_FAILED) << "nothing runs";
  EXPECT_EQ(Diag(PCMD_DIAG_PROGRESS), CMD_FAILED);

  FakeDisk disk(40000, 512);
  // Holds the thread inside its 300th write, so that 299 groups are complete and the progress
  // stands still at 299 * 100 / 4096 = 7 while the commands below run.
  disk.ParkAtWrite(300);
  UseDisk(disk);
  ASSERT_EQ(Diag(PCMD_START_DIAGNOSTICS), CMD_OK);
  ASSERT_TRUE(disk.WaitParked());
  uint32_t length = 0;
  ASSERT_EQ(Diag(PCMD_DIAG_PROGRESS, 0, &length), CMD_OK);
  EXPECT_EQ(length, 1u);
  EXPECT_EQ(packet->data()[0], 299 * 100 / 4096);
  EXPECT_EQ(Diag(PCMD_START_DIAGNOSTICS), CMD_FAILED) << "one runs on the device";
  EXPECT_TRUE(packet);
  // The abort only leaves a request and returns while the thread is still parked. Once released,
  // the write finishes, and the thread sees the request before it reads that group back.
  EXPECT_EQ(Diag(PCMD_ABORT_DIAGNOSTICS), CMD_OK);
  disk.Release();
  ASSERT_TRUE(WaitForEnd());
  EXPECT_EQ(Progress(), DEVOP_PROGRESS_IDLE);
  EXPECT_EQ(disk.Writes(), 300u);
  EXPECT_EQ(disk.Reads(), 299u) << "no transfer after the abort was seen";
  EXPECT_TRUE(boxes.Captions().empty());

  // After an abort, and after a completion, a new diagnostic starts.
  FakeDisk small(24, 512);
  UseDisk(small);
  ASSERT_EQ(Diag(PCMD_START_DIAGNOSTICS), CMD_OK);
  ASSERT_TRUE(WaitForEnd());
  ASSERT_EQ(Progress(), 100);
  // Starts from a progress of 100, so the start must reset it or the wait below would end at once.
  // 24 * 512 bytes are 3 groups, and two runs make 6 writes.
  ASSERT_EQ(Diag(PCMD_START_DIAGNOSTICS), CMD_OK);
  ASSERT_TRUE(WaitForEnd());
  EXPECT_EQ(Progress(), 100);
  EXPECT_EQ(small.Writes(), 6u);
}

TEST_F(DiagnosticTest, AThreadThatDoesNotStartLeavesTheDeviceIdle) {
  FakeDisk disk(24, 512);
  UseDisk(disk);
  win32::FailNextThreadCreations(1);
  EXPECT_EQ(Diag(PCMD_START_DIAGNOSTICS), CMD_FAILED);
  EXPECT_TRUE(packet) << "the packet stays with its owner";
  EXPECT_EQ(boxes.Captions(), Captions{"Sync Thread Error"});
  // The entry is claimed before the thread is created, so a failed creation has to give it back;
  // otherwise the start below would be refused as already running.
  EXPECT_EQ(Progress(), DEVOP_PROGRESS_IDLE);
  EXPECT_EQ(Diag(PCMD_ABORT_DIAGNOSTICS), CMD_FAILED) << "not running";
  ASSERT_EQ(Diag(PCMD_START_DIAGNOSTICS), CMD_OK) << "not stuck";
  ASSERT_TRUE(WaitForEnd());
  EXPECT_EQ(Progress(), 100);
}

TEST_F(DiagnosticTest, StartRefusals) {
  FakeDisk disk(24, 512);
  UseDisk(disk);
  for (uint8_t state : {3, 5, 6, 7}) {
    buses[0].SetSlotState(CH, TG, state);
    EXPECT_EQ(Diag(PCMD_START_DIAGNOSTICS), CMD_FAILED) << int(state);
  }
  // State 4 is accepted, so each refusal from here on has its own cause: a packet one byte too
  // small, an address out of range, or an absent adapter.
  buses[0].SetSlotState(CH, TG, 4);
  uint32_t length = 0;
  PacketPtr small = Packet(DIAG_GROUP_BYTES - 1);
  EXPECT_EQ(RunDiagnosticCommand(MakeCommandWord(PCMD_START_DIAGNOSTICS, 0), CH, TG, 2, &length, small), CMD_FAILED);
  // One step outside each end of the ranges: channels run from 0 to 2 and targets from 0 to 15.
  // Progress and abort check the address as well as the start does.
  for (auto [ch, tg] : {std::pair{3, 0}, std::pair{0, 16}, std::pair{-1, 0}, std::pair{0, -1}}) {
    PacketPtr p = Packet(DIAG_GROUP_BYTES);
    for (uint8_t op : {PCMD_START_DIAGNOSTICS, PCMD_DIAG_PROGRESS, PCMD_ABORT_DIAGNOSTICS})
      EXPECT_EQ(RunDiagnosticCommand(MakeCommandWord(op, 0), ch, tg, 2, &length, p), CMD_FAILED) << ch << "/" << tg;
  }
  PacketPtr p = Packet(DIAG_GROUP_BYTES);
  EXPECT_EQ(RunDiagnosticCommand(MakeCommandWord(PCMD_START_DIAGNOSTICS, 1), CH, TG, 2, &length, p), CMD_FAILED)
      << "no adapter 1";
  EXPECT_EQ(disk.Writes(), 0u);
  EXPECT_EQ(disk.Reads(), 0u);
  ASSERT_EQ(Diag(PCMD_START_DIAGNOSTICS), CMD_OK) << "a failed disk may be tested";
  // Lets the thread finish before the fixture takes down the ports it is using.
  ASSERT_TRUE(WaitForEnd());
}

}  // namespace
