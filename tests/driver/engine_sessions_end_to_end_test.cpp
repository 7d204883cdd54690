// Access sessions, the password check and the event poll, end to end through arraydrv and the
// simulated firmware: what a view-only run may and may not do, and a disk state change seen by
// the next poll.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "driver/embedded_machine.h"
#include "engine/command_word.h"
#include "engine/event_poll.h"
#include "engine/execute_command.h"
#include "engine/opcodes.h"
#include "engine/password_check.h"
#include "engine/port_scan.h"
#include "engine/sessions.h"
#include "platform/win32/byte_order.h"
#include "platform/win32/kernel.h"

namespace {

constexpr const char* PASSWORD = "open-sesame";

class SessionsEndToEndTest : public ::testing::Test {
protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "arraydrv-sessions-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    adapter::MachineDescription m;
    adapter::AdapterDescription a;
    a.slot = 4;
    for (uint32_t target = 0; target < 2; ++target) {
      adapter::DeviceDescription disk;
      disk.kind = adapter::KIND_DISK;
      disk.target = target;
      disk.sectors = 65536;
      disk.identity = {"ARRAYSIM", "TESTDISK", "0001"};
      disk.image = "disks/d" + std::to_string(target) + ".img";
      a.devices.push_back(disk);
    }
    m.adapters = {a};
    std::string error;
    ASSERT_TRUE(adapter::Machine::Create(dir_ + "/machine", m, &error)) << error;
    machine_ = StartEmbeddedMachine(dir_ + "/machine", &error);
    ASSERT_TRUE(machine_) << error;

    std::filesystem::create_directories(dir_ + "/system/drivers/etc");
    std::filesystem::create_directories(dir_ + "/run");
    char previous[MAX_PATH] = {};
    GetSystemDirectoryA(previous, sizeof previous);
    previousSystemDir_ = previous;
    win32::SetSystemDirectoryForTest(dir_ + "/system");
    win32::SetRuntimeDirectoryForTest(dir_ + "/run");
    {
      std::ofstream file(PasswordFilePath(), std::ios::binary);
      file << PASSWORD;
    }
    chmod(PasswordFilePath().c_str(), 0600);
    ResetAdapterPortsForTest();
    ResetSessionsForTest();
  }
  void TearDown() override {
    ResetSessionsForTest();
    ResetAdapterPortsForTest();
    win32::SetRuntimeDirectoryForTest("");
    win32::SetSystemDirectoryForTest(previousSystemDir_);
    machine_.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  CommandResult CheckPasswordCommand(const std::string& typed) {
    std::vector<uint8_t> data(128, 0);
    std::memcpy(data.data() + PASSWORD_FIELD_OFFSET, typed.data(), typed.size());
    uint32_t length = 128;
    return ExecuteCommand(MakeCommandWord(PCMD_CHECK_PASSWORD, 0), 0, 0, 0, &length, data.data());
  }
  CommandResult Open(int32_t mode, uint32_t* session) {
    uint8_t answer[4] = {};
    uint32_t length = 0;
    CommandResult result = ExecuteCommand(MakeCommandWord(PCMD_OPEN_SESSION, 0), mode, 0, 0, &length, answer);
    *session = length == 4 ? le::Get32(answer) : 0;
    return result;
  }
  CommandResult Poll(uint32_t session, AdapterEvent* event) {
    uint8_t bytes[ADAPTER_EVENT_SIZE] = {};
    uint32_t length = 0;
    CommandResult result =
        ExecuteCommand(MakeCommandWord(PCMD_POLL_EVENT, 0), static_cast<int32_t>(session), 0, 0, &length, bytes);
    if (result == CMD_OK) *event = DecodeAdapterEvent(bytes);
    return result;
  }
  CommandResult SetDeviceState(int32_t channel, int32_t target, int32_t state) {
    uint32_t length = 0;
    return ExecuteCommand(MakeCommandWord(OP_SET_DEVICE_STATE, 0), channel, target, state, &length, nullptr);
  }

  std::string dir_;
  std::string previousSystemDir_;
  std::unique_ptr<EmbeddedMachine> machine_;
};

TEST_F(SessionsEndToEndTest, ViewOnlyReadsEverythingAndChangesNothingUntilThePasswordOpensAllAccess) {
  uint32_t viewer = 0;
  ASSERT_EQ(Open(SESSION_MODE_VIEW_ONLY, &viewer), CMD_OK);
  EXPECT_EQ(viewer, 1u);

  std::vector<uint8_t> enquiry(188);
  uint32_t length = 0;
  EXPECT_EQ(ExecuteCommand(MakeCommandWord(OP_ENQUIRY, 0), 0, 0, 0, &length, enquiry.data()), CMD_OK);
  EXPECT_EQ(length, 188u);
  EXPECT_EQ(SetDeviceState(0, 1, 4), CMD_FAILED) << "no all-access session: the disk is left alone";

  uint32_t admin = 0;
  EXPECT_EQ(Open(SESSION_MODE_ALL_ACCESS, &admin), CMD_FAILED) << "no password given yet";
  EXPECT_EQ(CheckPasswordCommand("open-sesamE"), CMD_PASSWORD_MISMATCH);
  EXPECT_EQ(Open(SESSION_MODE_ALL_ACCESS, &admin), CMD_FAILED);
  EXPECT_EQ(CheckPasswordCommand(PASSWORD), CMD_OK);
  ASSERT_EQ(Open(SESSION_MODE_ALL_ACCESS, &admin), CMD_OK);
  EXPECT_EQ(admin, 0u);
  EXPECT_EQ(Open(SESSION_MODE_ALL_ACCESS, &admin), CMD_ALL_ACCESS_HELD);
  EXPECT_EQ(SetDeviceState(0, 1, 4), CMD_OK) << "all access: the firmware fails the disk";
}

TEST_F(SessionsEndToEndTest, TheNextPollReportsADiskTheFirmwareFailed) {
  ASSERT_EQ(CheckPasswordCommand(PASSWORD), CMD_OK);
  uint32_t session = 99;
  ASSERT_EQ(Open(SESSION_MODE_ALL_ACCESS, &session), CMD_OK);
  AdapterEvent event;
  EXPECT_EQ(Poll(session, &event), CMD_NO_EVENT) << "the first poll takes the baseline";
  EXPECT_EQ(Poll(session, &event), CMD_NO_EVENT);

  ASSERT_EQ(SetDeviceState(0, 1, 4), CMD_OK);
  ASSERT_EQ(Poll(session, &event), CMD_OK);
  EXPECT_EQ(event.type, AEV_DEVICE_STATE_CHANGED);
  EXPECT_EQ(event.a, 0) << "channel";
  EXPECT_EQ(event.b, 1) << "slot of target 1";
  EXPECT_EQ(Poll(session, &event), CMD_NO_EVENT) << "reported once";
}

}  // namespace
