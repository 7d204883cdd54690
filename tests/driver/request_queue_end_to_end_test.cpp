// The request queue end to end: requests run by the dispatcher go through the engine, the port
// and arraydrv to the simulated firmware of the embedded machine, and back to their callbacks.
#include <gtest/gtest.h>

#include <string>

#include "engine/completion_callbacks.h"
#include "engine/config_image.h"
#include "engine/dispatcher_state.h"
#include "engine/pending_events.h"
#include "engine/port_scan.h"
#include "engine/request_codes.h"
#include "engine/request_queue.h"
#include "engine/sessions.h"
#include "platform/win32/kernel.h"
#include "tests/driver/driver_fixture.h"

namespace {

class RequestQueueEndToEndTest : public driver_test::DriverTest {
protected:
  void SetUp() override {
    DriverTest::SetUp();
    adapter::MachineDescription m;
    m.adapters = {driver_test::Adapter(0, 3, "FW-Q", {driver_test::Disk(0, 1), driver_test::Disk(0, 2)})};
    ASSERT_NO_FATAL_FAILURE(Start(m));
    ResetAdapterPortsForTest();
    ResetSessionsForTest();
    ResetDispatcherStateForTest();
    ProcessExitCode = 0;
    win32::SetRuntimeDirectoryForTest(Subdirectory("run"));
    AllAccessPasswordAccepted = true;  // the password check is the session layer's, tested there
    PublishPendingEventQueue(&pending_);
  }
  void TearDown() override {
    PublishPendingEventQueue(nullptr);
    ResetDispatcherStateForTest();
    ResetSessionsForTest();
    win32::SetRuntimeDirectoryForTest("");
    ResetAdapterPortsForTest();
    DriverTest::TearDown();
  }

  int32_t Run(int32_t code, int32_t arg, void* data, RequestCallback callback = StoreRequestStatus) {
    RequestBlock block;
    block.data = data;
    block.status = REQUEST_PENDING;
    queue_.Enqueue(code, arg, callback, &block);
    if (IsDeferredRequest(code)) queue_.RunRequests();
    return block.status;
  }

  RequestQueue queue_;
  PendingEventQueue pending_;
};

TEST_F(RequestQueueEndToEndTest, LoginWriteAndReadTheConfigurationThenLogout) {
  ASSERT_EQ(Run(REQ_LOGIN, 0, nullptr), 0);
  EXPECT_TRUE(LoggedIn);
  EXPECT_TRUE(AllAccessSessionOpen());

  uint8_t channels[2] = {};
  ASSERT_EQ(Run(REQ_GET_CHANNEL_COUNT, 0, channels), 0);
  EXPECT_GE(channels[0], 1);
  EXPECT_LE(channels[0], 3);
  ChannelCount = static_cast<int8_t>(channels[0]);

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
    ld.spans[column].drives[0] = {0, static_cast<uint8_t>(column + 1), 0, 32768};
    image.devices[DeviceIndex(0, column + 1)].state = DEV_ONLINE;
  }
  ASSERT_EQ(Run(REQ_WRITE_CONFIG, 0, &image, StoreWriteConfigStatus), 0);
  EXPECT_EQ(ProcessExitCode & EXIT_CONFIG_WRITTEN, EXIT_CONFIG_WRITTEN);
  ConfigImage back;
  ASSERT_EQ(Run(REQ_READ_CONFIG, 0, &back, StoreReadConfigStatus), 0);
  EXPECT_EQ(back.logicalDriveCount, 1);
  EXPECT_EQ(back.logicalDrives[0].raidLevel, kRaid1);
  EXPECT_EQ(back.logicalDrives[0].spans[1].drives[0].target, 2);
  EXPECT_EQ(back.devices[DeviceIndex(0, 2)].state, DEV_ONLINE);

  uint8_t rate[4] = {};
  EXPECT_EQ(Run(REQ_GET_REBUILD_RATE, 0, rate), 0);
  EXPECT_LE(rate[0], 100);
  EXPECT_EQ(EventPollFailures, 0) << "every pass polled the adapter without a failure";

  ASSERT_EQ(Run(REQ_LOGOUT, 0, nullptr), 0);
  EXPECT_FALSE(LoggedIn);
  EXPECT_FALSE(AllAccessSessionOpen());
}

}  // namespace
