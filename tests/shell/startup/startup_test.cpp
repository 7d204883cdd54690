// arraymgr from its first start to its end on the headless display: the server selection,
// the login, the main window and its timer, the notifications of the main loop, the close.
#include "platform/win32/kernel.h"
#include "tests/shell/startup/startup_fixture.h"

namespace {

using namespace shelltest;

bool NameIsFree(const char* name) {
  HANDLE h = OpenSemaphoreA(SEMAPHORE_ALL_ACCESS, FALSE, name);
  if (h) CloseHandle(h);
  return h == nullptr;
}

TEST_F(StartupTest, AFirstRunWithThePasswordOpensTheMainWindowOnAnAllAccessSession) {
  ASSERT_EQ(SetPassword("secret"), 0);
  WriteServers("2\nLocal_Serv 00 LOCAL\nSecond 1 LOCAL\n");
  std::string title;
  int viewOnly = -1, allAccessMode = -1;
  bool loggedIn = false, pollAttached = true;
  LogInThroughTheSelection("secret");
  WhenTheMainWindowRuns([&](MainWindow* main) {
    title = main->Text();
    viewOnly = ViewOnlyMode;
    loggedIn = LoggedIn;
    allAccessMode = main->allAccessMode;
    pollAttached = EventManager::Current()->HasDevice(main->Poll());
  });
  CloseTheMainWindow();
  char before[4096];
  GetCurrentDirectoryA(sizeof before, before);

  EXPECT_EQ(Run(), 0);
  EXPECT_TRUE(user.Done());
  EXPECT_EQ(selectionPrompt, "Select a Server");
  EXPECT_EQ(serverItems, (std::vector<std::string>{"Local_Serv+picture", "Second+picture"}));
  EXPECT_EQ(typedShown, "******");
  EXPECT_EQ(title, "Trevalon Keystage(TM) 3.05b");
  EXPECT_EQ(viewOnly, 0);
  EXPECT_EQ(allAccessMode, 1);
  EXPECT_TRUE(loggedIn);
  EXPECT_FALSE(pollAttached);
  EXPECT_GT(mainTimerTicks, 0);
  EXPECT_TRUE(boxes.empty());
  // The end logged out and took everything down.
  EXPECT_FALSE(LoggedIn);
  EXPECT_TRUE(NameIsFree("RAID_ALL_ACCESS"));
  EXPECT_TRUE(NameIsFree("TrevalonKS"));
  char after[4096];
  GetCurrentDirectoryA(sizeof after, after);
  EXPECT_STREQ(after, before);
}

TEST_F(StartupTest, AWrongPasswordIsToldAndTheRunHasViewOnlyAccess) {
  ASSERT_EQ(SetPassword("secret"), 0);
  WriteServers("1\nLocal_Serv 00 LOCAL\n");
  int viewOnly = -1, allAccessMode = -1;
  LogInThroughTheSelection("guess");
  PressOkOn("Incorrect or Illegal Password !!!");
  WhenTheMainWindowRuns([&](MainWindow* main) {
    viewOnly = ViewOnlyMode;
    allAccessMode = main->allAccessMode;
  });
  CloseTheMainWindow();
  EXPECT_EQ(Run(), 0);
  EXPECT_TRUE(user.Done());
  EXPECT_EQ(viewOnly, 1);
  EXPECT_EQ(allAccessMode, 0);
}

}  // namespace
