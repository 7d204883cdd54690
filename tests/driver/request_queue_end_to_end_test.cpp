// The request queue end to end: requests run by the dispatcher go through the engine, the port
// and arraydrv to the simulated firmware of the embedded machine, and back to their callbacks.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/engine_state.h"
#include "engine/requests/completion_callbacks.h"
#include "engine/config/config_image.h"
#include "engine/requests/dispatcher_state.h"
#include "engine/requests/pending_events.h"
#include "engine/sessions/port_scan.h"
#include "engine/requests/request_codes.h"
#include "engine/requests/request_queue.h"
#include "engine/sessions/session_state.h"
#include "engine/sessions/sessions.h"
#include "platform/adapter/scsi_device.h"
#include "platform/base/byte_order.h"
#include "platform/win32/kernel.h"
#include "tests/driver/driver_fixture.h"

namespace {

// Runs engine requests against a simulated machine with one adapter and two disks, and checks the
// status, data and notifications that come back. Run queues a request with a status block and a
// callback that fills in the status; TakeNotifications empties the event queue that SetUp
// publishes to the engine. Sessions and dispatcher state are shared by the whole process, so they
// are reset before and after each test. Both tests log in before their other requests and log out
// at the end.
class RequestQueueEndToEndTest : public driver_test::DriverTest {
protected:
  void SetUp() override {
    DriverTest::SetUp();
    adapter::MachineDescription m;
    m.adapters = {driver_test::Adapter(0, 3, "FW-Q", {driver_test::Disk(0, 1), driver_test::Disk(0, 2)})};
    ASSERT_NO_FATAL_FAILURE(Start(m));
    ResetEngineStateForTest();
    win32::SetRuntimeDirectoryForTest(Subdirectory("run"));
    Sessions().AllAccessPasswordAccepted = true;  // the password check is the session layer's, tested there
    PublishPendingEventQueue(&pending_);
  }
  void TearDown() override {
    ResetEngineStateForTest();
    win32::SetRuntimeDirectoryForTest("");
    DriverTest::TearDown();
  }

  // The status starts as REQUEST_PENDING, so getting that value back means the callback stored no
  // other status. Deferred codes need the RunRequests call here; for other codes the status must
  // already be set when Enqueue returns.
  int32_t Run(int32_t code, int32_t arg, void* data, RequestCallback callback = StoreRequestStatus) {
    RequestBlock block;
    block.data = data;
    block.status = REQUEST_PENDING;
    queue_.Enqueue(code, arg, callback, &block);
    if (IsDeferredRequest(code)) queue_.RunRequests();
    return block.status;
  }

  // What the main loop does with the tail poll's notifications: takes them, which lets the
  // next pass poll again.
  std::vector<PendingEvent> TakeNotifications() {
    std::vector<PendingEvent> taken;
    PendingEvent record;
    while (pending_.Pop(&record) != 0) taken.push_back(record);
    // An empty queue leaves the guard as it was; it is cleared only when at least one record was
    // taken.
    if (!taken.empty()) Dispatcher().PollGuard = 0;
    return taken;
  }

  RequestQueue queue_;
  PendingEventQueue pending_;
};

TEST_F(RequestQueueEndToEndTest, LoginWriteAndReadTheConfigurationThenLogout) {
  ASSERT_EQ(Run(REQ_LOGIN, 0, nullptr), 0);
  EXPECT_TRUE(Dispatcher().LoggedIn);
  EXPECT_TRUE(AllAccessSessionOpen());

  uint8_t channels[2] = {};
  ASSERT_EQ(Run(REQ_GET_CHANNEL_COUNT, 0, channels), 0);
  EXPECT_GE(channels[0], 1);
  EXPECT_LE(channels[0], 3);
  // The answer lands in the local buffer, and the test copies it into the dispatcher's state
  // itself before the configuration requests.
  Dispatcher().ChannelCount = static_cast<int8_t>(channels[0]);

  ConfigImage image;
  ASSERT_EQ(Run(REQ_READ_CONFIG, 0, &image, StoreReadConfigStatus), 0);
  EXPECT_EQ(image.logicalDriveCount, 0);

  // A mirror over the two disks, written and read back.
  image.logicalDriveCount = 1;
  LogicalDriveEntry& ld = image.logicalDrives[0];
  ld.raidLevel = kRaid1;
  ld.stripeCode = 7;
  ld.columns = 2;
  for (int column = 0; column < 2; ++column) {
    ld.spans[column].spanLevels = 1;
    // Column 0 takes target 1 and column 1 takes target 2, each with 32768 blocks from block 0.
    ld.spans[column].drives[0] = {0, static_cast<uint8_t>(column + 1), 0, 32768};
    image.devices[DeviceIndex(0, column + 1)].state = DEV_ONLINE;
  }
  ASSERT_EQ(Run(REQ_WRITE_CONFIG, 0, &image, StoreWriteConfigStatus), 0);
  // Masked, because the exit code is a set of bits and others may be set as well.
  EXPECT_EQ(Sessions().ProcessExitCode & EXIT_CONFIG_WRITTEN, EXIT_CONFIG_WRITTEN);
  ConfigImage back;
  ASSERT_EQ(Run(REQ_READ_CONFIG, 0, &back, StoreReadConfigStatus), 0);
  EXPECT_EQ(back.logicalDriveCount, 1);
  EXPECT_EQ(back.logicalDrives[0].raidLevel, kRaid1);
  EXPECT_EQ(back.logicalDrives[0].spans[1].drives[0].target, 2);
  EXPECT_EQ(back.devices[DeviceIndex(0, 2)].state, DEV_ONLINE);

  uint8_t rate[4] = {};
  EXPECT_EQ(Run(REQ_GET_REBUILD_RATE, 0, rate), 0);
  EXPECT_LE(rate[0], 100);
  EXPECT_EQ(Dispatcher().EventPollFailures, 0) << "every pass polled the adapter without a failure";

  ASSERT_EQ(Run(REQ_LOGOUT, 0, nullptr), 0);
  EXPECT_FALSE(Dispatcher().LoggedIn);
  EXPECT_FALSE(AllAccessSessionOpen());
}

TEST_F(RequestQueueEndToEndTest, ARebuildStartedThroughTheQueueIsFollowedTo100ThroughItsProgress) {
  // A mirror over targets 1 and 2, with data on it; the rebuild moves only when the test steps it.
  ASSERT_EQ(WriteConfig(driver_test::Config({driver_test::Drive(1, 2, 32768, 1)})), 0);
  // 64 blocks at block 30000 end before 30064, inside the 32768-block mirror. At 4096 blocks a
  // step they fall in the eighth and last step, so a rebuild that stops early leaves them zero.
  std::vector<uint8_t> data = driver_test::Pattern(64 * 512, 7);
  ASSERT_EQ(Write10(0, 0, 30000, data).srbStatus, SRB_STATUS_SUCCESS);
  Fw().PauseOperations(true);

  ASSERT_EQ(Run(REQ_LOGIN, 0, nullptr), 0);
  ConfigImage image;
  ASSERT_EQ(Run(REQ_READ_CONFIG, 0, &image, StoreReadConfigStatus), 0);
  ASSERT_EQ(image.logicalDriveCount, 1);
  EXPECT_EQ(image.devices[DeviceIndex(0, 2)].state, DEV_ONLINE);

  // The request argument packs a disk as channel * 16 + target, so channel 0 target 2 is 2.
  const int32_t disk = 0 * 16 + 2;
  ASSERT_EQ(Run(REQ_FAIL_DRIVE, disk, nullptr), 0);
  ASSERT_EQ(Run(REQ_READ_CONFIG, 0, &image, StoreReadConfigStatus), 0);
  EXPECT_EQ(image.devices[DeviceIndex(0, 2)].state, DEV_FAILED);
  TakeNotifications();

  // Scrub the failed disk, so that only the rebuild can bring the data back.
  adapter::Disk& member = *static_cast<adapter::Disk*>(Fw().Device(0, 2));
  std::vector<uint8_t> zeros(data.size(), 0);
  // Writing to the disk object goes around the mirror, so target 1 keeps the good copy.
  ASSERT_TRUE(member.WriteBlocks(30000, 64, zeros.data()));

  ASSERT_EQ(Run(REQ_START_REBUILD, disk, nullptr), 0);
  EXPECT_EQ(Fw().DeviceState(0, 2), adapter::DEVSTATE_REBUILD);

  std::vector<int32_t> percents;
  std::vector<PendingEvent> notices;
  int32_t status = 0;
  // Progress is asked before each step, which is why the first answer is 0. The limit of 100
  // rounds ends the test if completion never comes; eight steps cover the 32768 blocks.
  for (int round = 0; round < 100 && status != REQUEST_COMPLETE; ++round) {
    uint8_t answer[4] = {};
    status = Run(REQ_REBUILD_PROGRESS, disk, answer);
    // Status 0 means the rebuild is still going, and REQUEST_COMPLETE ends the loop after its
    // percentage is recorded.
    ASSERT_TRUE(status == 0 || status == REQUEST_COMPLETE) << status;
    percents.push_back(static_cast<int32_t>(le::Get32(answer)));
    // Taking the notices every round also clears the poll guard, so later passes can still pick up
    // the notice that the disk came online.
    for (const PendingEvent& e : TakeNotifications()) notices.push_back(e);
    Fw().StepOperations(4096);
  }
  ASSERT_EQ(status, REQUEST_COMPLETE);
  ASSERT_GE(percents.size(), 8u) << "32768 blocks, 4096 a step";
  EXPECT_EQ(percents.front(), 0);
  EXPECT_EQ(percents.back(), 100);
  // Strictly rising: a percentage reported twice fails too.
  for (size_t i = 1; i < percents.size(); ++i) EXPECT_LT(percents[i - 1], percents[i]);

  ASSERT_EQ(Run(REQ_READ_CONFIG, 0, &image, StoreReadConfigStatus), 0);
  EXPECT_EQ(image.devices[DeviceIndex(0, 2)].state, DEV_ONLINE);
  for (const PendingEvent& e : TakeNotifications()) notices.push_back(e);
  const PendingEvent online{EV_NOTIFY_CONFIG_CHANGED, 0, 2, 0, 1};
  EXPECT_NE(std::find(notices.begin(), notices.end(), online), notices.end()) << "the disk came online";
  std::vector<uint8_t> rebuilt(data.size());
  ASSERT_TRUE(member.ReadBlocks(30000, 64, rebuilt.data()));
  EXPECT_EQ(rebuilt, data) << "the mirror's data is back on the rebuilt disk";
  EXPECT_EQ(Dispatcher().EventPollFailures, 0);

  ASSERT_EQ(Run(REQ_LOGOUT, 0, nullptr), 0);
  EXPECT_FALSE(Dispatcher().LoggedIn);
  EXPECT_FALSE(AllAccessSessionOpen());
  uint8_t answer[4] = {};
  EXPECT_EQ(Run(REQ_REBUILD_PROGRESS, disk, answer), REQUEST_PENDING) << "nothing runs after the logout";
}

}  // namespace
