/*
 * Checks that a named semaphore exists exactly as long as some handle to it is open, within one
 * process and across two. Creation succeeds whether or not the name exists, so GetLastError is
 * read straight after it to tell the cases apart. The runtime directory is set to a scratch
 * directory for each test, which keeps the names apart from those of other runs.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/win32/kernel.h"
#include "tests/support/scratch_directory.h"

namespace {

class NamedSemaphore : public ::testing::Test {
protected:
  void SetUp() override {
    dir_ = scratch_.path();
    win32::SetRuntimeDirectoryForTest(dir_);
  }
  void TearDown() override {
    win32::SetRuntimeDirectoryForTest("");
  }
  testing_support::ScratchDirectory scratch_{"semtest"};
  std::string dir_;
};

TEST_F(NamedSemaphore, CreateReportsAnExistingNameAndCloseMakesItGo) {
  HANDLE first = CreateSemaphoreA(nullptr, 1, 1, "RAID_ALL_ACCESS");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);

  HANDLE second = CreateSemaphoreA(nullptr, 1, 1, "RAID_ALL_ACCESS");
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);

  HANDLE opened = OpenSemaphoreA(SEMAPHORE_ALL_ACCESS, FALSE, "RAID_ALL_ACCESS");
  EXPECT_NE(opened, nullptr);

  // Two of three handles go; the one from OpenSemaphoreA alone must keep the name alive.
  CloseHandle(first);
  CloseHandle(second);
  HANDLE probe = OpenSemaphoreA(SEMAPHORE_ALL_ACCESS, FALSE, "RAID_ALL_ACCESS");
  EXPECT_NE(probe, nullptr) << "one handle still holds it";
  CloseHandle(probe);
  CloseHandle(opened);
  EXPECT_EQ(OpenSemaphoreA(SEMAPHORE_ALL_ACCESS, FALSE, "RAID_ALL_ACCESS"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

  HANDLE again = CreateSemaphoreA(nullptr, 1, 1, "RAID_ALL_ACCESS");
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS) << "a closed name is created anew";
  CloseHandle(again);
}

TEST_F(NamedSemaphore, SeenFromAnotherProcessAndGoneWhenItIsKilled) {
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The child inherits the runtime directory setting through fork, so both processes look up the
    // name in the same place.
    HANDLE h = CreateSemaphoreA(nullptr, 1, 1, "TrevalonKS");
    char ok = (h != nullptr && GetLastError() == ERROR_SUCCESS) ? 'y' : 'n';
    (void)!write(ready[1], &ok, 1);
    pause();  // held until killed
    _exit(0);
  }
  close(ready[1]);
  char ok = 0;
  // Blocks until the child has made its semaphore; without this the parent could create the name
  // first.
  ASSERT_EQ(read(ready[0], &ok, 1), 1);
  ASSERT_EQ(ok, 'y');

  HANDLE mine = CreateSemaphoreA(nullptr, 1, 1, "TrevalonKS");
  ASSERT_NE(mine, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS) << "the other process holds the name";
  CloseHandle(mine);

  kill(child, SIGKILL);
  int status = 0;
  // Waits until the child is really gone, since kill returns before its handles are released.
  waitpid(child, &status, 0);
  close(ready[0]);

  EXPECT_EQ(OpenSemaphoreA(SEMAPHORE_ALL_ACCESS, FALSE, "TrevalonKS"), nullptr) << "a killed holder leaves nothing";
  HANDLE after = CreateSemaphoreA(nullptr, 1, 1, "TrevalonKS");
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  CloseHandle(after);
}

}  // namespace
