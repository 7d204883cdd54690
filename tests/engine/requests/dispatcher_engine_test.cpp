// The dispatcher on the engine's real command path: sessions, the pseudo-commands and the
// event poll, down to a recording fake SCSI port.
#include <cstring>

#include "engine/requests/completion_callbacks.h"
#include "engine/requests/request_codes.h"
#include "tests/engine/requests/dispatcher_fixture.h"
#include "tests/engine/engine_fixture.h"

using namespace testing_support;

namespace {

class DispatcherEngineTest : public DispatcherTest {
protected:
  void SetUp() override {
    DispatcherTest::SetUp();
    LoggedIn = false;
    config.logicalDriveCount = 1;
    auto& ld = config.logicalDrives[0];
    ld.spanLevels = 1;
    ld.columns = 2;
    ld.raidLevel = 1;
    ld.stripeSectors = 128;
    ld.spans[0].sectors = 20000;
    ld.spans[0].drives[0] = {0, 1};
    ld.spans[0].drives[1] = {0, 2};
    config.devices[1] = {1, 3, 0, 0, 40000};
    config.devices[2] = {1, 3, 0, 0, 40000};
    world.ports[0].SetHandler([this](const IoctlHeader& h, uint8_t* data, uint32_t n) -> uint8_t {
      if (h.opcode == OP_ENQUIRY && n >= ENQUIRY_BLOCK_SIZE) EncodeEnquiryBlock(enquiry, data);
      if (h.opcode == OP_READ_CONFIG && n >= kAdapterConfigBlockSize) {
        AdapterConfigBytes bytes = EncodeAdapterConfigBlock(config);
        std::memcpy(data, bytes.data(), bytes.size());
      }
      return 0;
    });
  }
  std::vector<uint8_t> PortOpcodes() {
    std::vector<uint8_t> out;
    for (const auto& p : world.ports[0].Packets()) {
      IoctlHeader h;
      if (DecodeIoctlHeader(p.data(), static_cast<uint32_t>(p.size()), &h) == IoctlDecodeStatus::Ok)
        out.push_back(h.opcode);
    }
    return out;
  }

  EngineWorld world{1};
  RequestQueue engineQueue;  // SendAdapterCommand
  EnquiryBlock enquiry;
  AdapterConfigBlock config;
};

TEST_F(DispatcherEngineTest, LoginReadConfigurationNotifyAndLogout) {
  ASSERT_EQ(world.SendPassword(TEST_PASSWORD), CMD_OK);
  RequestBlock block;
  block.status = REQUEST_PENDING;
  engineQueue.Enqueue(REQ_LOGIN, 0, StoreRequestStatus, &block);
  ASSERT_EQ(block.status, 0);
  EXPECT_TRUE(LoggedIn);
  EXPECT_TRUE(AllAccessSessionOpen());
  EXPECT_EQ(CurrentSession, 0u);

  ConfigImage image;
  RequestBlock read;
  read.data = &image;
  read.status = REQUEST_PENDING;
  world.ports[0].ClearPackets();
  engineQueue.Enqueue(REQ_READ_CONFIG, 0, StoreReadConfigStatus, &read);
  EXPECT_EQ(read.status, 0);
  EXPECT_EQ(image.logicalDriveCount, 1);
  EXPECT_EQ(image.logicalDrives[0].spans[1].drives[0].target, 2);
  EXPECT_EQ(image.devices[1].state, DEV_ONLINE);
  auto opcodes = PortOpcodes();
  ASSERT_FALSE(opcodes.empty());
  EXPECT_EQ(opcodes.front(), OP_READ_CONFIG);
  EXPECT_EQ(opcodes.back(), OP_ENQUIRY) << "the pass ends with the event poll";

  // A drive changes state on the adapter: the next pass's poll notifies the main loop.
  enquiry.deviceStates[2] = 0x40;
  engineQueue.RunRequests();
  PendingEvent record;
  ASSERT_EQ(pending.Pop(&record), EV_NOTIFY_CONFIG_CHANGED);
  EXPECT_EQ(record.rereadFlag, 1);
  EXPECT_EQ(PollGuard, 1);

  RequestBlock out;
  out.status = REQUEST_PENDING;
  engineQueue.Enqueue(REQ_LOGOUT, 0, StoreRequestStatus, &out);
  EXPECT_EQ(out.status, 0);
  EXPECT_FALSE(LoggedIn);
  EXPECT_FALSE(AllAccessSessionOpen());
}

TEST_F(DispatcherEngineTest, WithoutAnAdapterStartUpEndsAtTheNextPass) {
  EXPECT_EXIT(
      {
        world.ports[0].SetRefuse(true);  // the port scan keeps no adapter
        RequestBlock block;
        block.status = REQUEST_PENDING;
        engineQueue.Enqueue(REQ_LOGIN, 0, StoreRequestStatus, &block);  // refused; its poll fails
        if (block.status == 0 || EventPollFailures != 1) std::_Exit(100);
        engineQueue.RunRequests();
        std::_Exit(101);
      },
      ::testing::ExitedWithCode(0), "No Trevalon Adapter card found!");
}

}  // namespace
