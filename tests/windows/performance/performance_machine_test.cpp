// The performance graphs fed from the driver's own statistics on the embedded machine: writes
// through the operating system's side of the port show up as I/O and bytes per second.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <vector>

#include "engine/config/config_image.h"
#include "engine/engine_state.h"
#include "engine/requests/completion_callbacks.h"
#include "engine/requests/dispatcher_state.h"
#include "engine/requests/request_codes.h"
#include "engine/requests/request_queue.h"
#include "engine/sessions/session_state.h"
#include "machine/embedded_machine.h"
#include "platform/base/byte_order.h"
#include "platform/scsiport/port.h"
#include "platform/win32/kernel.h"
#include "tests/support/scratch_directory.h"
#include "windows/performance/performance_graph.h"

namespace {

// Sends one request and returns its status. The block lives on this stack frame and is read right
// after Enqueue, so the request has to be completed before Enqueue returns; otherwise the caller
// gets REQUEST_PENDING back.
int32_t Request(RequestQueue& queue, int32_t code, void* data) {
  RequestBlock block;
  block.data = data;
  block.status = REQUEST_PENDING;
  queue.Enqueue(code, 0, StoreRequestStatus, &block);
  return block.status;
}

class PerformanceMachineTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The engine state is shared by the whole process, so it is reset both before and after a
    // test.
    ResetEngineStateForTest();
    std::string error;
    machine = StartEmbeddedMachine(scratch.Subdirectory("machine"), &error);
    ASSERT_TRUE(machine) << error;
    // The all-access semaphore of this test alone: other test processes hold theirs.
    win32::SetRuntimeDirectoryForTest(scratch.Subdirectory("run"));
    // Has to be set before the login request that follows it.
    Sessions().AllAccessPasswordAccepted = true;
    ASSERT_EQ(Request(queue, REQ_LOGIN, nullptr), 0);
    uint8_t channels[2] = {};
    ASSERT_EQ(Request(queue, REQ_GET_CHANNEL_COUNT, channels), 0);
    Dispatcher().ChannelCount = static_cast<int8_t>(channels[0]);
    // Two logical drives, one disk each.
    ConfigImage image;
    // The configuration is read, changed and written back as a whole, so fields not touched below
    // keep what the adapter reported.
    ASSERT_EQ(Request(queue, REQ_READ_CONFIG, &image), 0);
    for (int ld = 0; ld < 2; ++ld) {
      // Logical drive ld has one column on the disk at target ld. Its span and its device entry
      // both give the size 0x100000 sectors, so the drive fills the disk.
      LogicalDriveEntry& drive = image.logicalDrives[ld];
      drive.raidLevel = 0;
      drive.stripeCode = 8;
      drive.columns = 1;
      drive.spans[0].spanLevels = 1;
      drive.spans[0].drives[0] = {0, static_cast<uint8_t>(ld), 0, 0x100000};
      image.devices[ld] = {DEV_KIND_DISK, 0, DEV_ONLINE, 0, 0, 0x100000};
    }
    image.logicalDriveCount = 2;
    ASSERT_EQ(Request(queue, REQ_WRITE_CONFIG, &image), 0);
  }
  void TearDown() override {
    // Logging out needs the running machine, so it comes before the machine is destroyed; the
    // shared state is cleared last.
    Request(queue, REQ_LOGOUT, nullptr);
    machine.reset();
    ResetEngineStateForTest();
    win32::SetRuntimeDirectoryForTest("");
  }
  // Fetches the statistics in the driver's byte layout and decodes them into the table the graphs
  // take. A failed request returns from this helper alone and leaves the caller's table as it was.
  void Sample(CounterTable table) {
    uint8_t bytes[DRIVE_STATISTICS_SIZE] = {};
    ASSERT_EQ(Request(queue, REQ_DRIVER_STATISTICS, bytes), 0);
    DecodeDriveStatistics(bytes, table);
  }
  void Write(uint8_t target, uint16_t blocks, uint32_t lba) {
    scsiport::ScsiRequest r;
    r.targetId = target;
    r.cdb.assign(10, 0);
    // 0x2A is the SCSI WRITE(10) command. It carries the block address big-endian in bytes 2 to 5
    // and the block count in bytes 7 and 8; the data below must be exactly that many 512 byte
    // blocks.
    r.cdb[0] = 0x2A;
    be::Put32(&r.cdb[2], lba);
    be::Put16(&r.cdb[7], blocks);
    r.srbFlags = SRB_FLAGS_DATA_OUT;
    r.data.assign(static_cast<size_t>(blocks) * 512, 0x5A);
    ASSERT_EQ(machine->Port().Execute(0, r).srbStatus, SRB_STATUS_SUCCESS);
  }

  // Members are destroyed in reverse order, so the scratch directory outlives the machine that
  // keeps its files there.
  testing_support::ScratchDirectory scratch{"performance-machine"};
  std::unique_ptr<EmbeddedMachine> machine;
  RequestQueue queue;
};

TEST_F(PerformanceMachineTest, WritesBetweenTwoSamplesPlotAsTheirRatesOnTheirDrive) {
  PerformanceGraph io(GRAPH_IO_RATE, "", nullptr);
  PerformanceGraph bytes(GRAPH_BYTE_RATE, "", nullptr);
  CounterTable before = {}, after = {};
  // Taken after the set-up, so whatever the driver counted until then belongs to the baseline and
  // not to the plotted rates.
  Sample(before);
  io.Update(before, 2);
  bytes.Update(before, 2);
  EXPECT_EQ(io.series.history[5][0], 0u) << "the first sample is the baseline";

  constexpr int kWrites = 10;
  constexpr uint16_t kBlocks = 8;
  // The writes follow one another without overlap, at blocks 0, 8, 16 and so on up to 72.
  for (int i = 0; i < kWrites; ++i) Write(0, kBlocks, static_cast<uint32_t>(i * kBlocks));
  Sample(after);
  io.Update(after, 2);
  bytes.Update(after, 2);

  // The raw counters are checked before the graphs, so a failure tells a driver that miscounts
  // from a graph that computes wrongly.
  EXPECT_EQ(after[1][0] - before[1][0], static_cast<uint32_t>(kWrites)) << "the driver counted the writes";
  EXPECT_EQ(after[3][0] - before[3][0], static_cast<uint32_t>(kWrites * kBlocks));
  // 10 writes over two seconds are 5 per second, and their 80 blocks make 80 * 512 / 2 = 20480
  // bytes per second.
  EXPECT_EQ(io.series.history[5][0], static_cast<uint64_t>(kWrites / 2));
  EXPECT_EQ(bytes.series.history[5][0], static_cast<uint64_t>(kWrites) * kBlocks * 512 / 2);
  // Drive 1 was sampled too but not written, so a mix-up of the drives' columns would show here.
  EXPECT_EQ(io.series.history[5][1], 0u);
  EXPECT_EQ(bytes.series.history[5][1], 0u);
}

}  // namespace
