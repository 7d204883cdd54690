#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "engine/sessions/password_check.h"
#include "engine/sessions/sessions.h"
#include "tests/engine/engine_fixture.h"

using testing_support::EngineWorld;
using testing_support::TEST_PASSWORD;

namespace {

TEST(PasswordCheck, FileContentPermissionsAndTypedTextDecideAllAccess) {
  const std::string fifty = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMN";
  struct Case {
    const char* name;
    std::string file;  // "" with present false: no file
    bool present;
    mode_t mode;
    std::string typed;
    bool match;
  };
  const Case cases[] = {
      {"right password", "pa55word", true, 0600, "pa55word", true},
      {"wrong password", "pa55word", true, 0600, "pa55wore", false},
      {"prefix of it", "pa55word", true, 0600, "pa55", false},
      {"longer than it", "pa55word", true, 0600, "pa55word!", false},
      {"read-only file", "pa55word", true, 0400, "pa55word", true},
      {"group may write", "pa55word", true, 0620, "pa55word", false},
      {"anyone may write", "pa55word", true, 0602, "pa55word", false},
      {"missing file", "", false, 0600, "", false},
      {"empty file, empty password", "", true, 0600, "", false},
      {"file ends at its zero byte", std::string("abc\0xyz", 7), true, 0600, "abc", true},
      {"fifty characters: the first forty count", fifty, true, 0600, fifty.substr(0, 40), true},
      {"fifty characters typed in full", fifty, true, 0600, fifty, false},
  };
  for (const Case& c : cases) {
    EngineWorld world(1);
    if (c.present) {
      world.WritePasswordFile(c.file, c.mode);
    } else {
      world.RemovePasswordFile();
    }
    CommandResult checked = world.SendPassword(c.typed);
    EXPECT_EQ(checked, c.match ? CMD_OK : CMD_PASSWORD_MISMATCH) << c.name;
    EXPECT_EQ(world.Open(SESSION_MODE_ALL_ACCESS), c.match ? CMD_OK : CMD_FAILED) << c.name;
  }
}

TEST(PasswordCheck, ThePathComesFromTheSystemDirectory) {
  EngineWorld world(1);
  char dir[MAX_PATH] = {};
  GetSystemDirectoryA(dir, sizeof dir);
  EXPECT_EQ(PasswordFilePath(), std::string(dir) + "/drivers/etc/raidpass.val");
}

TEST(PasswordCheck, ATypedPasswordMustEndWithinItsSixtyFourBytes) {
  EngineWorld world(1);
  std::string sixtyFour(64, 'x');
  world.WritePasswordFile(sixtyFour.substr(0, 40));
  EXPECT_EQ(ReadPasswordFile(sixtyFour.c_str(), 64), 0) << "no terminator inside the field";
  EXPECT_EQ(ReadPasswordFile(sixtyFour.substr(0, 40).c_str(), 41), 1);
  // Through the command: all 64 bytes of the field set, nothing read past it.
  std::vector<uint8_t> data(128, 'x');
  std::copy(sixtyFour.begin(), sixtyFour.begin() + 40, data.begin() + 64);
  uint32_t length = 128;
  EXPECT_EQ(ExecuteCommand(MakeCommandWord(PCMD_CHECK_PASSWORD, 0), 0, 0, 0, &length, data.data()),
            CMD_PASSWORD_MISMATCH);
  EXPECT_FALSE(AllAccessPasswordAccepted);
}

TEST(PasswordCheck, AllAccessHeldByAnotherProcessUntilItDies) {
  EngineWorld world(1);
  int toParent[2], toChild[2];
  ASSERT_EQ(pipe(toParent), 0);
  ASSERT_EQ(pipe(toChild), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    char answer = world.OpenAllAccess() == CMD_OK ? 'y' : 'n';
    if (write(toParent[1], &answer, 1) != 1) _exit(2);
    char ignored;
    (void)!read(toChild[0], &ignored, 1);  // held until the parent kills us
    _exit(0);
  }
  char answer = 0;
  ASSERT_EQ(read(toParent[0], &answer, 1), 1);
  ASSERT_EQ(answer, 'y');

  EXPECT_EQ(world.OpenAllAccess(), CMD_ALL_ACCESS_HELD) << "the right password does not beat the holder";
  EXPECT_FALSE(AllAccessSessionOpen());
  EXPECT_EQ(AllAccessSemaphore, nullptr);
  uint32_t viewer = 0;
  EXPECT_EQ(world.Open(SESSION_MODE_VIEW_ONLY, &viewer), CMD_OK);
  EXPECT_EQ(viewer, 1u);

  ASSERT_EQ(kill(child, SIGKILL), 0);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_EQ(world.Open(SESSION_MODE_ALL_ACCESS), CMD_OK) << "released by the holder's death";
  for (int fd : {toParent[0], toParent[1], toChild[0], toChild[1]}) close(fd);
}

}  // namespace
