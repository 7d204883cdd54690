// A controlled world for the engine's tests: fake SCSI ports, a private system directory with
// the password file, a private name space for the named semaphores, a clock the test moves,
// and the session tables, password state and transfer cache reset before and after.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "engine/engine_state.h"
#include "engine/events/enquiry_block.h"
#include "engine/transport/execute_command.h"
#include "protocol/opcodes.h"
#include "engine/sessions/password_check.h"
#include "engine/sessions/session_state.h"
#include "engine/sessions/sessions.h"
#include "engine/sessions/transfer_cache.h"
#include "platform/base/byte_order.h"
#include "platform/win32/kernel.h"
#include "tests/engine/fake_port.h"
#include "tests/support/scratch_directory.h"

namespace testing_support {

inline const char* const TEST_PASSWORD = "Sesame-42";

class EngineWorld {
public:
  explicit EngineWorld(int portCount) : ports(portCount) {
    char previous[MAX_PATH] = {};
    GetSystemDirectoryA(previous, sizeof previous);
    previousSystemDir_ = previous;
    root_.Subdirectory("system/drivers/etc");
    win32::SetSystemDirectoryForTest(root_.Subdirectory("system"));
    win32::SetRuntimeDirectoryForTest(root_.Subdirectory("run"));
    win32::SetTickCountSource([this] { return now.load(); });
    ResetEngineStateForTest();
    WritePasswordFile(TEST_PASSWORD);
  }
  ~EngineWorld() {
    ResetEngineStateForTest();
    win32::SetTickCountSource(nullptr);
    win32::SetRuntimeDirectoryForTest("");
    win32::SetSystemDirectoryForTest(previousSystemDir_);
  }

  void WritePasswordFile(const std::string& content, mode_t mode = 0600) {
    std::string path = PasswordFilePath();
    {
      std::ofstream file(path, std::ios::binary | std::ios::trunc);
      file.write(content.data(), static_cast<std::streamsize>(content.size()));
    }
    chmod(path.c_str(), mode);
  }
  void RemovePasswordFile() { unlink(PasswordFilePath().c_str()); }

  // PCMD_CHECK_PASSWORD as the login sends it: 128 bytes, the password NUL-terminated at 64.
  CommandResult SendPassword(const std::string& typed) {
    std::vector<uint8_t> data(128, 0);
    std::memcpy(data.data() + PASSWORD_FIELD_OFFSET, typed.data(), std::min<size_t>(typed.size(), 64));
    uint32_t length = 128;
    return ExecuteCommand(MakeCommandWord(PCMD_CHECK_PASSWORD, 0), 0, 0, 0, &length, data.data());
  }
  CommandResult Open(int32_t mode, uint32_t* session = nullptr, uint8_t adapter = 0) {
    uint8_t answer[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    uint32_t length = 0;
    CommandResult result = ExecuteCommand(MakeCommandWord(PCMD_OPEN_SESSION, adapter), mode, 0, 0, &length, answer);
    if (session != nullptr && length == 4) *session = le::Get32(answer);
    return result;
  }
  CommandResult OpenAllAccess() {
    CommandResult checked = SendPassword(TEST_PASSWORD);
    return checked == CMD_OK ? Open(SESSION_MODE_ALL_ACCESS) : checked;
  }
  CommandResult Simple(uint8_t opcode, int32_t p1, uint8_t adapter = 0) {
    uint32_t length = 0;
    return ExecuteCommand(MakeCommandWord(opcode, adapter), p1, 0, 0, &length, nullptr);
  }
  // PCMD_POLL_EVENT of `session`; the event is decoded into *event when one comes.
  CommandResult Poll(int32_t session, uint8_t* event20, uint32_t* length, uint8_t adapter = 0) {
    *length = 0;
    return ExecuteCommand(MakeCommandWord(PCMD_POLL_EVENT, adapter), session, 0, 0, length, event20);
  }

  FakePorts ports;
  std::atomic<DWORD> now{1000};

private:
  ScratchDirectory root_{"engine-test"};
  std::string previousSystemDir_;
};

// A port that answers the probe and OP_ENQUIRY with a block the test changes.
class EnquiryServer {
public:
  explicit EnquiryServer(FakePort& port) {
    port.SetHandler([this](const IoctlHeader& h, uint8_t* data, uint32_t n) -> uint8_t {
      if (h.opcode != OP_ENQUIRY) return 0;
      if (n >= ENQUIRY_BLOCK_SIZE) EncodeEnquiryBlock(block, data);
      return status;
    });
  }
  EnquiryBlock block;
  uint8_t status = 0;
};

}  // namespace testing_support
