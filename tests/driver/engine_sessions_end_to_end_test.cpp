// Access sessions, the password check and the event poll, end to end through arraydrv and the
// simulated firmware: what a view-only run may and may not do, and a disk state change seen by
// the next poll.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "engine/engine_state.h"
#include "engine/transport/command_word.h"
#include "engine/events/event_poll.h"
#include "engine/transport/execute_command.h"
#include "protocol/opcodes.h"
#include "engine/sessions/password_check.h"
#include "engine/sessions/port_scan.h"
#include "engine/sessions/sessions.h"
#include "platform/base/byte_order.h"
#include "platform/win32/kernel.h"
#include "tests/driver/driver_fixture.h"

namespace {

constexpr const char* PASSWORD = "open-sesame";

// No session is opened in SetUp: each test starts with no access at all and works its way up
// through the commands below.
class SessionsEndToEndTest : public driver_test::DriverTest {
protected:
  void SetUp() override {
    DriverTest::SetUp();
    adapter::MachineDescription m;
    m.adapters = {driver_test::Adapter(0, 4, "3.10", {driver_test::Disk(0, 0), driver_test::Disk(0, 1)})};
    ASSERT_NO_FATAL_FAILURE(Start(m));

    // The system directory is process-wide, so the present one is kept for TearDown to put back.
    char previous[MAX_PATH] = {};
    GetSystemDirectoryA(previous, sizeof previous);
    previousSystemDir_ = previous;
    // The directories are made first, since a file stream creates none. The password path is asked
    // for only after the system directory has been switched, so that the file lands in the test's
    // own tree.
    Subdirectory("system/drivers/etc");
    win32::SetSystemDirectoryForTest(Subdirectory("system"));
    win32::SetRuntimeDirectoryForTest(Subdirectory("run"));
    {
      // The inner block closes the stream, which flushes the password to disk before the mode is
      // changed or a command reads it.
      std::ofstream file(PasswordFilePath(), std::ios::binary);
      file << PASSWORD;
    }
    chmod(PasswordFilePath().c_str(), 0600);
    ResetEngineStateForTest();
  }
  void TearDown() override {
    ResetEngineStateForTest();
    win32::SetRuntimeDirectoryForTest("");
    win32::SetSystemDirectoryForTest(previousSystemDir_);
    DriverTest::TearDown();
  }

  // The typed text goes into a zeroed block of 128 bytes, so a shorter text is followed by zeros.
  // It must fit between the field's offset and the end of the block, as the copy does not check.
  CommandResult CheckPasswordCommand(const std::string& typed) {
    std::vector<uint8_t> data(128, 0);
    std::memcpy(data.data() + PASSWORD_FIELD_OFFSET, typed.data(), typed.size());
    uint32_t length = 128;
    return ExecuteCommand(MakeCommandWord(PCMD_CHECK_PASSWORD, 0), 0, 0, 0, &length, data.data());
  }
  // The session number comes back as four little-endian bytes. On a failure the caller gets 0,
  // which is also the number of the all-access session, so the result has to be checked before the
  // number is used.
  CommandResult Open(int32_t mode, uint32_t* session) {
    uint8_t answer[4] = {};
    uint32_t length = 0;
    CommandResult result = ExecuteCommand(MakeCommandWord(PCMD_OPEN_SESSION, 0), mode, 0, 0, &length, answer);
    *session = length == 4 ? le::Get32(answer) : 0;
    return result;
  }
  // The event is filled in only on CMD_OK; after CMD_NO_EVENT it still holds the one before.
  CommandResult Poll(uint32_t session, AdapterEvent* event) {
    uint8_t bytes[ADAPTER_EVENT_SIZE] = {};
    uint32_t length = 0;
    CommandResult result =
        ExecuteCommand(MakeCommandWord(PCMD_POLL_EVENT, 0), static_cast<int32_t>(session), 0, 0, &length, bytes);
    if (result == CMD_OK) *event = DecodeAdapterEvent(bytes);
    return result;
  }
  // The address and the new state travel as the three parameters, with no data block. State 4
  // marks the disk as failed.
  CommandResult SetDeviceState(int32_t channel, int32_t target, int32_t state) {
    uint32_t length = 0;
    return ExecuteCommand(MakeCommandWord(OP_SET_DEVICE_STATE, 0), channel, target, state, &length, nullptr);
  }

  std::string previousSystemDir_;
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
  // Only the case of the last letter differs, so the check has to compare the whole password and
  // respect case.
  EXPECT_EQ(CheckPasswordCommand("open-sesamE"), CMD_PASSWORD_MISMATCH);
  EXPECT_EQ(Open(SESSION_MODE_ALL_ACCESS, &admin), CMD_FAILED);
  EXPECT_EQ(CheckPasswordCommand(PASSWORD), CMD_OK);
  ASSERT_EQ(Open(SESSION_MODE_ALL_ACCESS, &admin), CMD_OK);
  EXPECT_EQ(admin, 0u);
  // There is one all-access session at a time, and even the process that holds it is told so
  // instead of getting a second.
  EXPECT_EQ(Open(SESSION_MODE_ALL_ACCESS, &admin), CMD_ALL_ACCESS_HELD);
  EXPECT_EQ(SetDeviceState(0, 1, 4), CMD_OK) << "all access: the firmware fails the disk";
}

TEST_F(SessionsEndToEndTest, TheNextPollReportsADiskTheFirmwareFailed) {
  ASSERT_EQ(CheckPasswordCommand(PASSWORD), CMD_OK);
  uint32_t session = 99;
  ASSERT_EQ(Open(SESSION_MODE_ALL_ACCESS, &session), CMD_OK);
  AdapterEvent event;
  EXPECT_EQ(Poll(session, &event), CMD_NO_EVENT) << "the first poll takes the baseline";
  // A second quiet poll shows that an unchanged machine yields no event once the baseline exists.
  EXPECT_EQ(Poll(session, &event), CMD_NO_EVENT);

  ASSERT_EQ(SetDeviceState(0, 1, 4), CMD_OK);
  ASSERT_EQ(Poll(session, &event), CMD_OK);
  EXPECT_EQ(event.type, AEV_DEVICE_STATE_CHANGED);
  EXPECT_EQ(event.a, 0) << "channel";
  EXPECT_EQ(event.b, 1) << "slot of target 1";
  EXPECT_EQ(Poll(session, &event), CMD_NO_EVENT) << "reported once";
}

}  // namespace
