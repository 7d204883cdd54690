// The command engine's own paths, run end to end: engine -> DeviceIoControl -> port ->
// arraydrv -> mailbox -> the simulated firmware, and back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/engine_state.h"
#include "engine/transport/command_word.h"
#include "engine/transport/execute_command.h"
#include "protocol/opcodes.h"
#include "engine/pass_through/pass_through.h"
#include "engine/sessions/port_scan.h"
#include "engine/sessions/session_state.h"
#include "engine/sessions/sessions.h"
#include "platform/base/byte_order.h"
#include "platform/win32/kernel.h"
#include "tests/driver/driver_fixture.h"

namespace {

// The firmware string is what tells two such adapters apart in an inquiry answer. Both carry the
// same devices: a disk at channel 0, target 0 and a tape at channel 2, target 2.
adapter::AdapterDescription OneAdapter(uint32_t slot, const std::string& firmware) {
  return driver_test::Adapter(0, slot, firmware,
                              {driver_test::Disk(0, 0), driver_test::Device(adapter::KIND_TAPE, 2, 2, "TESTTAPE")});
}

class EngineEndToEndTest : public driver_test::DriverTest {
protected:
  // The machine is started before the engine state is cleared, and the password flag is set after
  // the clearing, which would otherwise wipe it. OpenSession is called directly, so no password
  // command is sent.
  void SetUp() override {
    DriverTest::SetUp();
    adapter::MachineDescription m;
    m.adapters = {OneAdapter(3, "FW-A"), OneAdapter(5, "FW-B")};
    ASSERT_NO_FATAL_FAILURE(Start(m));
    ASSERT_EQ(machine_->AdapterCount(), 2u);
    ResetEngineStateForTest();
    // The login's password check is the session layer's own business, tested there; the
    // all-access semaphore lives in this test's own name space.
    win32::SetRuntimeDirectoryForTest(Subdirectory("run"));
    Sessions().AllAccessPasswordAccepted = true;
    uint32_t session = 0;
    ASSERT_EQ(OpenSession(SESSION_MODE_ALL_ACCESS, &session), CMD_OK);
  }
  // The engine lets go of its state while the machine and the run directory are still in place;
  // only then are those taken away.
  void TearDown() override {
    ResetEngineStateForTest();
    win32::SetRuntimeDirectoryForTest("");
    DriverTest::TearDown();
  }
};

TEST_F(EngineEndToEndTest, TheScanKeepsEveryAdapterAndAnswersComeFromItsFirmware) {
  std::vector<uint8_t> info(152);
  uint32_t length = 0;
  ASSERT_EQ(ExecuteCommand(MakeCommandWord(OP_ADAPTER_INQUIRY, 1), 0, 0, 0, &length, info.data()), CMD_OK);
  // No line of this test scans for adapters, yet by the time the first command has returned both
  // ports are on record.
  EXPECT_EQ(Sessions().AdapterPorts.count, 2u);
  EXPECT_EQ(length, 152u);
  // Bytes 4 to 7 hold the firmware version. Index 1 answers FW-B, so indexes follow the order of
  // the description: slot 3 first, slot 5 second.
  EXPECT_EQ(std::string(info.begin() + 4, info.begin() + 8), "FW-B");
  ASSERT_EQ(ExecuteCommand(MakeCommandWord(OP_ADAPTER_INQUIRY, 0), 0, 0, 0, &length, info.data()), CMD_OK);
  EXPECT_EQ(std::string(info.begin() + 4, info.begin() + 8), "FW-A");
  // With two adapters the valid indexes are 0 and 1, so 2 is the first one out of range.
  EXPECT_EQ(ExecuteCommand(MakeCommandWord(OP_ADAPTER_INQUIRY, 2), 0, 0, 0, &length, info.data()), CMD_FAILED);
}

TEST_F(EngineEndToEndTest, OutAndInCommandsRoundTripThroughTheFirmware) {
  uint8_t rate = 55;
  // The length goes both ways: on entry it counts the bytes sent with the command, on return the
  // bytes answered. The write sends 1; the read below enters with 0 and comes back with 1.
  uint32_t length = 1;
  ASSERT_EQ(ExecuteCommand(MakeCommandWord(OP_SET_REBUILD_RATE, 1), 0, 0, 0, &length, &rate), CMD_OK);
  uint8_t back = 0;
  length = 0;
  ASSERT_EQ(ExecuteCommand(MakeCommandWord(OP_GET_REBUILD_RATE, 1), 0, 0, 0, &length, &back), CMD_OK);
  EXPECT_EQ(length, 1u);
  EXPECT_EQ(back, 55);
  length = 0;
  ASSERT_EQ(ExecuteCommand(MakeCommandWord(OP_GET_REBUILD_RATE, 0), 0, 0, 0, &length, &back), CMD_OK);
  EXPECT_NE(back, 55) << "the other adapter keeps its own rate";

  rate = 101;
  length = 1;
  EXPECT_GE(ExecuteCommand(MakeCommandWord(OP_SET_REBUILD_RATE, 1), 0, 0, 0, &length, &rate), 16u)
      << "the firmware's refusal reaches the caller";
  EXPECT_EQ(length, 0u);
}

TEST_F(EngineEndToEndTest, TheDriverAnswersStatisticsAndRefusesTheStartUpSizeQuery) {
  // The value is a sentinel: finding 0x11 again afterwards proves that the caller's buffer was not
  // written.
  uint8_t answer = 0x11;
  uint32_t length = 1;
  EXPECT_EQ(ExecuteCommand(MakeCommandWord(OP_CMD_56, 0), 1, 0, 0, &length, &answer), CMD_NO_ANSWER);
  EXPECT_EQ(length, 0u);
  EXPECT_EQ(answer, 0x11);

  // Filled with 0xEE so that the zeros compared below must have been written by the answer, over
  // all 192 bytes.
  std::vector<uint8_t> stats(192, 0xEE);
  length = 0;
  EXPECT_EQ(ExecuteCommand(MakeCommandWord(PCMD_DRIVER_STATISTICS, 0), 0, 0, 0, &length, stats.data()), CMD_OK);
  EXPECT_EQ(length, 192u);
  EXPECT_EQ(stats, std::vector<uint8_t>(192, 0)) << "answered by the driver: nothing read or written yet";

}

TEST_F(EngineEndToEndTest, AConfigurationWriteSetsTheExitCodeBitOnlyWhenItSucceeds) {
  std::vector<uint8_t> config(1436);
  uint32_t length = 0;
  // The block just read serves as the base for both writes, so the drive count in byte 0 is the
  // only thing that differs between the refused and the accepted one.
  ASSERT_EQ(ExecuteCommand(MakeCommandWord(OP_READ_CONFIG, 0), 0, 0, 0, &length, config.data()), CMD_OK);
  ASSERT_EQ(length, 1436u);
  config[0] = 9;  // nine logical drives: refused
  length = 1436;
  EXPECT_GE(SendAdapterCommand(MakeCommandWord(OP_WRITE_CONFIG, 0), 0, 0, 0, &length, config.data()), 16u);
  EXPECT_EQ(Sessions().ProcessExitCode & 2u, 0u);
  config[0] = 0;
  // Set again because a refused command can leave the length at 0, as the rebuild rate test shows.
  length = 1436;
  EXPECT_EQ(SendAdapterCommand(MakeCommandWord(OP_WRITE_CONFIG, 0), 0, 0, 0, &length, config.data()), CMD_OK);
  // Masked with 2 so that other bits of the exit code cannot decide the outcome.
  EXPECT_EQ(Sessions().ProcessExitCode & 2u, 2u);
}

TEST_F(EngineEndToEndTest, DeviceInquiryByPassThroughReachesTheTape) {
  // RunPassThrough is called here without ExecuteCommand around it, so the test makes sure itself
  // that the ports are known.
  ScanAdapters();
  PacketPtr packet = IoctlPacket::Allocate(38, true);
  uint32_t length = 0;
  ASSERT_EQ(RunPassThrough(1, 0, 0, 2, 2, PCMD_DEVICE_INQUIRY, 0, &length, packet), CMD_OK);
  ASSERT_EQ(length, 38u);
  EXPECT_EQ(packet->data()[0], 0x01);
  // Bytes 8 to 15 of an inquiry are the vendor and the product starts at 16, so the range joins
  // ARRAYSIM and TESTTAPE.
  EXPECT_EQ(std::string(packet->data() + 8, packet->data() + 24), "ARRAYSIMTESTTAPE");
  EXPECT_EQ(RunPassThrough(1, 0, 0, 2, 9, PCMD_DEVICE_INQUIRY, 0, &length, packet), 0x16u)
      << "nobody at target 9: the firmware's status";
}

}  // namespace
