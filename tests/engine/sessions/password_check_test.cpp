/*
 * Checks how all-access is granted: a typed password is compared with a password file whose type,
 * owner and mode must be acceptable, and an accepted check is then used up by the next all-access
 * open. The tests go through EngineWorld in that order, SendPassword first and Open after it,
 * because the open carries no password and depends on what the check left in the session state.
 * One test forks a child to hold the all-access session from a second process.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "engine/sessions/password_check.h"
#include "engine/sessions/sessions.h"
#include "tests/engine/engine_fixture.h"

using testing_support::EngineWorld;
using testing_support::TEST_PASSWORD;

namespace {

TEST(PasswordCheck, FileContentPermissionsAndTypedTextDecideAllAccess) {
  // Ten digits, 26 small letters and 14 capitals. The first forty characters end with "ABCD".
  const std::string fifty = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMN";
  struct Case {
    const char* name;
    std::string file;  // "" with present false: no file
    bool present;
    mode_t mode;
    std::string typed;
    bool match;
  };
  // The mode rows draw the line: the group may read (0640) but not write (0620), and others may do
  // neither (0604, 0602). An empty password does not match, even against an empty file. The row
  // with a zero byte gives its length of 7, since a plain literal would already end at "abc".
  const Case cases[] = {
      {"right password", "pa55word", true, 0600, "pa55word", true},
      {"wrong password", "pa55word", true, 0600, "pa55wore", false},
      {"prefix of it", "pa55word", true, 0600, "pa55", false},
      {"longer than it", "pa55word", true, 0600, "pa55word!", false},
      {"read-only file", "pa55word", true, 0400, "pa55word", true},
      {"group may read", "pa55word", true, 0640, "pa55word", true},
      {"group may write", "pa55word", true, 0620, "pa55word", false},
      {"anyone may write", "pa55word", true, 0602, "pa55word", false},
      {"anyone may read the clear text", "pa55word", true, 0604, "pa55word", false},
      {"written the usual way, readable by all", "pa55word", true, 0644, "pa55word", false},
      {"missing file", "", false, 0600, "", false},
      {"empty file, empty password", "", true, 0600, "", false},
      {"file ends at its zero byte", std::string("abc\0xyz", 7), true, 0600, "abc", true},
      {"fifty characters: the first forty count", fifty, true, 0600, fifty.substr(0, 40), true},
      {"fifty characters typed in full", fifty, true, 0600, fifty, false},
  };
  for (const Case& c : cases) {
    // A world per row, so that the session opened for a matching row does not make the next open
    // answer that all-access is held.
    EngineWorld world(1);
    if (c.present) {
      world.WritePasswordFile(c.file, c.mode);
    } else {
      world.RemovePasswordFile();
    }
    CommandResult checked = world.SendPassword(c.typed);
    EXPECT_EQ(checked, c.match ? CMD_OK : CMD_PASSWORD_MISMATCH) << c.name;
    // The open reports a plain failure, not a mismatch: it sees just that no accepted check is
    // waiting.
    EXPECT_EQ(world.Open(SESSION_MODE_ALL_ACCESS), c.match ? CMD_OK : CMD_FAILED) << c.name;
  }
}

// The file judged is the file opened: a link is not followed, even to a file that would
// itself be trusted, and a path that is no regular file is refused.
TEST(PasswordCheck, OnlyTheRegularFileItselfIsTrusted) {
  EngineWorld world(1);
  const std::string path = PasswordFilePath();
  const std::string elsewhere = path + ".real";
  {
    // The enclosing block closes the stream, so the text is in the file before the password is
    // checked.
    std::ofstream file(elsewhere, std::ios::binary);
    file << TEST_PASSWORD;
  }
  // The mode a new file gets depends on the umask, so it is set outright. The target then meets
  // the rule, and the link is the one thing left to refuse.
  ASSERT_EQ(chmod(elsewhere.c_str(), 0600), 0);
  // symlink fails if the path already exists.
  world.RemovePasswordFile();
  ASSERT_EQ(symlink(elsewhere.c_str(), path.c_str()), 0);
  EXPECT_EQ(world.SendPassword(TEST_PASSWORD), CMD_PASSWORD_MISMATCH) << "a link to a trusted file";
  EXPECT_EQ(world.Open(SESSION_MODE_ALL_ACCESS), CMD_FAILED);

  ASSERT_EQ(unlink(path.c_str()), 0);
  // Opening a pipe for reading normally blocks until a writer comes, and there is none here. A
  // check that opened the path in the ordinary way would wait forever.
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  EXPECT_EQ(world.SendPassword(TEST_PASSWORD), CMD_PASSWORD_MISMATCH) << "a pipe (and the check does not hang)";
  ASSERT_EQ(unlink(path.c_str()), 0);
  ASSERT_EQ(rename(elsewhere.c_str(), path.c_str()), 0);
  // The counterpart to the refusals above: with text and mode unchanged, the file is accepted once
  // it stands at the path itself.
  EXPECT_EQ(world.SendPassword(TEST_PASSWORD), CMD_OK) << "the same file in its place";
}

// Owner and mode as the open descriptor reports them. Files of another user cannot be made
// without privileges, so the rule is shown on the status it is given.
TEST(PasswordCheck, TheFileMustBelongToRootOrTheRunningUser) {
  // The user is passed in as a parameter, so the result does not depend on who runs the tests.
  const uid_t me = 1234;
  struct Case {
    const char* what;
    uid_t owner;
    mode_t mode;
    bool trusted;
  } cases[] = {
      {"the running user's", me, S_IFREG | 0600, true},
      {"root's", 0, S_IFREG | 0600, true},
      {"another user's, private to them", me + 1, S_IFREG | 0600, false},
      {"another user's, group-readable", 99, S_IFREG | 0640, false},
      {"the running user's, readable by all", me, S_IFREG | 0644, false},
      {"root's, writable by the group", 0, S_IFREG | 0660, false},
      {"a link", me, S_IFLNK | 0600, false},
      {"a directory", me, S_IFDIR | 0700, false},
  };
  for (const Case& c : cases) {
    // A zeroed status would read as owned by root, uid 0, and of no file type, so the row must
    // supply both fields.
    struct stat status = {};
    status.st_uid = c.owner;
    status.st_mode = c.mode;
    EXPECT_EQ(IsTrustedPasswordFile(status, me), c.trusted) << c.what;
  }
}

// One accepted check allows one all-access open. Closing the all-access session it opened
// allows one more, for the login that follows the logout of a server switch, unless a check
// came in between: then that check decides.
TEST(PasswordCheck, ACheckAllowsOneAllAccessOpen) {
  EngineWorld world(1);
  ASSERT_EQ(world.SendPassword(TEST_PASSWORD), CMD_OK);
  ASSERT_EQ(world.Open(SESSION_MODE_ALL_ACCESS), CMD_OK);
  // Within one process too, a second open is told that the session is held, which differs from the
  // CMD_FAILED of an open without a check.
  EXPECT_EQ(world.Open(SESSION_MODE_ALL_ACCESS), CMD_ALL_ACCESS_HELD);
  ASSERT_EQ(world.Simple(PCMD_CLOSE_SESSION, 0), CMD_OK);
  // No password was sent since the first open: the close before this line is what allows it, and
  // the close after it allows one more.
  EXPECT_EQ(world.Open(SESSION_MODE_ALL_ACCESS), CMD_OK) << "logged out and straight in again";
  ASSERT_EQ(world.Simple(PCMD_CLOSE_SESSION, 0), CMD_OK);

  uint32_t viewer = 0;
  ASSERT_EQ(world.Open(SESSION_MODE_VIEW_ONLY, &viewer), CMD_OK);
  // Opening and closing a view-only session uses up what the last all-access close had allowed.
  ASSERT_EQ(world.Simple(PCMD_CLOSE_SESSION, static_cast<int32_t>(viewer)), CMD_OK);
  EXPECT_EQ(world.Open(SESSION_MODE_ALL_ACCESS), CMD_FAILED) << "a view-only run in between: a new check";

  struct Case {
    const char* what;
    std::vector<std::string> checks;  // sent in this order before the open
    CommandResult open;
  } cases[] = {
      {"no check", {}, CMD_FAILED},
      {"a wrong password", {"wrong"}, CMD_FAILED},
      {"right, then wrong", {TEST_PASSWORD, "wrong"}, CMD_FAILED},
      {"wrong, then right", {"wrong", TEST_PASSWORD}, CMD_OK},
  };
  // The rows share one world and run in order. The first starts with nothing allowed, as the
  // failed open above has shown, and the row that opens a session ends with a refused open, so it
  // leaves nothing behind either.
  for (const Case& c : cases) {
    // The answers are ignored because the order is what counts: the last check sent decides the
    // open.
    for (const std::string& typed : c.checks) (void)world.SendPassword(typed);
    EXPECT_EQ(world.Open(SESSION_MODE_ALL_ACCESS), c.open) << c.what;
    if (c.open == CMD_OK) {
      // A check between open and close decides the next open, not the close.
      EXPECT_EQ(world.SendPassword("wrong"), CMD_PASSWORD_MISMATCH);
      ASSERT_EQ(world.Simple(PCMD_CLOSE_SESSION, 0), CMD_OK);
      EXPECT_EQ(world.Open(SESSION_MODE_ALL_ACCESS), CMD_FAILED) << c.what << ": the wrong password stands";
    }
  }
  // An expired session is not closed by its holder: it allows nothing.
  ASSERT_EQ(world.OpenAllAccess(), CMD_OK);
  // One millisecond past the limit on the world's own clock, so the test does not have to wait.
  world.now += SESSION_IDLE_LIMIT_MS + 1;
  EXPECT_EQ(world.Simple(PCMD_CLOSE_SESSION, 0), CMD_FAILED) << "already gone";
  // The check was spent on the open, and the failed close gave nothing back.
  EXPECT_EQ(world.Open(SESSION_MODE_ALL_ACCESS), CMD_FAILED);
}

TEST(PasswordCheck, ThePathComesFromTheSystemDirectory) {
  EngineWorld world(1);
  char dir[MAX_PATH] = {};
  // Asked for at run time rather than written out, so the expectation holds wherever the system
  // directory lies.
  GetSystemDirectoryA(dir, sizeof dir);
  EXPECT_EQ(PasswordFilePath(), std::string(dir) + "/drivers/etc/raidpass.val");
}

TEST(PasswordCheck, ATypedPasswordMustEndWithinItsSixtyFourBytes) {
  EngineWorld world(1);
  std::string sixtyFour(64, 'x');
  // The file holds forty of the same character, so the typed text agrees with it as far as it
  // goes. The missing terminator is what gets the first call refused.
  world.WritePasswordFile(sixtyFour.substr(0, 40));
  EXPECT_EQ(ReadPasswordFile(sixtyFour.c_str(), 64), 0) << "no terminator inside the field";
  // 41 bytes are forty characters and the zero that c_str puts after them, so the terminator lies
  // just inside the field.
  EXPECT_EQ(ReadPasswordFile(sixtyFour.substr(0, 40).c_str(), 41), 1);
  // Through the command: all 64 bytes of the field set, nothing read past it.
  std::vector<uint8_t> data(128, 'x');
  std::copy(sixtyFour.begin(), sixtyFour.begin() + 40, data.begin() + 64);
  uint32_t length = 128;
  EXPECT_EQ(ExecuteCommand(MakeCommandWord(PCMD_CHECK_PASSWORD, 0), 0, 0, 0, &length, data.data()),
            CMD_PASSWORD_MISMATCH);
  // The refusal must also leave no accepted check behind for a later open.
  EXPECT_FALSE(Sessions().AllAccessPasswordAccepted);
}

TEST(PasswordCheck, AllAccessHeldByAnotherProcessUntilItDies) {
  EngineWorld world(1);
  int toParent[2], toChild[2];
  ASSERT_EQ(pipe(toParent), 0);
  ASSERT_EQ(pipe(toChild), 0);
  // The child gets its own copy of the engine's state, so the parent can learn of its session
  // through the shared semaphore alone.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The child reports by a single byte and leaves through _exit, so it runs none of the parent's
    // remaining tests or exit handlers.
    char answer = world.OpenAllAccess() == CMD_OK ? 'y' : 'n';
    if (write(toParent[1], &answer, 1) != 1) _exit(2);
    char ignored;
    (void)!read(toChild[0], &ignored, 1);  // held until the parent kills us
    _exit(0);
  }
  char answer = 0;
  // Blocks until the child has answered, so the parent's open below cannot come first.
  ASSERT_EQ(read(toParent[0], &answer, 1), 1);
  ASSERT_EQ(answer, 'y');

  EXPECT_EQ(world.OpenAllAccess(), CMD_ALL_ACCESS_HELD) << "the right password does not beat the holder";
  EXPECT_FALSE(AllAccessSessionOpen());
  // A refused open must not keep a semaphore handle, or this process could stand in its own way
  // later.
  EXPECT_EQ(Sessions().AllAccessSemaphore, nullptr);
  uint32_t viewer = 0;
  EXPECT_EQ(world.Open(SESSION_MODE_VIEW_ONLY, &viewer), CMD_OK);
  // Session 0 is the all-access one, so the first viewer gets 1 even though this process has no
  // all-access session.
  EXPECT_EQ(viewer, 1u);

  // SIGKILL gives the child no chance to close its session, so the release has to come from its
  // death.
  ASSERT_EQ(kill(child, SIGKILL), 0);
  int status = 0;
  // Waits until the child is really gone; without this the next opens could still find the session
  // held.
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_EQ(world.Open(SESSION_MODE_ALL_ACCESS), CMD_FAILED) << "the refused open took the check";
  EXPECT_EQ(world.OpenAllAccess(), CMD_OK) << "released by the holder's death";
  for (int fd : {toParent[0], toParent[1], toChild[0], toChild[1]}) close(fd);
}

}  // namespace
