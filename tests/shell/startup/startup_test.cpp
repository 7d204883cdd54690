// arraymgr from its first start to its end on the headless display: the server selection,
// the login, the main window and its timer, the notifications of the main loop, the close.
#include <algorithm>

#include "engine/logs/operation_notices.h"
#include "engine/requests/pending_events.h"
#include "engine/requests/request_codes.h"
#include "platform/adapter/control.h"
#include "platform/win32/kernel.h"
#include "shell/event_codes.h"
#include "shell/servers/server_combo_box.h"
#include "tests/shell/startup/startup_fixture.h"

namespace {

using namespace shelltest;

// The open never creates the semaphore, so asking leaves the name as it was. The handle is closed
// at once, or the question itself would keep the object alive. A null handle counts as free.
bool NameIsFree(const char* name) {
  HANDLE h = OpenSemaphoreA(SEMAPHORE_ALL_ACCESS, FALSE, name);
  if (h) CloseHandle(h);
  return h == nullptr;
}

// The steps are queued first and played inside Run, so the locals they capture must be declared
// before it and outlive it. What exists only during the run is copied out by the steps and judged
// afterwards.
TEST_F(StartupTest, AFirstRunWithThePasswordOpensTheMainWindowOnAnAllAccessSession) {
  ASSERT_EQ(SetPassword("secret"), 0);
  WriteServers("2\nLocal_Serv 00 LOCAL\nSecond 1 LOCAL\n");
  std::string title;
  // The starting values differ from the expected ones (-1 against 0 and 1, false against true), so
  // a step that never ran cannot pass for a good result.
  int viewOnly = -1, allAccessMode = -1;
  bool loggedIn = false, pollAttached = true;
  LogInThroughTheSelection("secret");
  // The session has to be looked at here: by the time Run returns, the login has been undone and
  // LoggedIn is false again.
  WhenTheMainWindowRuns([&](MainWindow* main) {
    title = main->Text();
    viewOnly = Dispatcher().ViewOnlyMode;
    loggedIn = Dispatcher().LoggedIn;
    allAccessMode = main->allAccessMode;
    pollAttached = EventManager::Current()->HasDevice(main->Poll());
  });
  CloseTheMainWindow();
  // The run has to leave the process in the working directory it started from, which is compared
  // after Run.
  char before[4096];
  GetCurrentDirectoryA(sizeof before, before);

  EXPECT_EQ(Run(), 0);
  EXPECT_TRUE(user.Done());
  EXPECT_EQ(selectionPrompt, "Select a Server");
  // The login step adds "+picture" to an item whose image has pixels, so this checks names, order
  // and pictures at once.
  EXPECT_EQ(serverItems, (std::vector<std::string>{"Local_Serv+picture", "Second+picture"}));
  // The six characters of "secret" show as six asterisks.
  EXPECT_EQ(typedShown, "******");
  EXPECT_EQ(title, "Trevalon Keystage(TM) 3.05b");
  EXPECT_EQ(viewOnly, 0);
  EXPECT_EQ(allAccessMode, 1);
  EXPECT_TRUE(loggedIn);
  EXPECT_FALSE(pollAttached);
  EXPECT_GT(mainTimerTicks, 0);
  // Only message boxes are collected here. The question that ends the session is a window answered
  // by the script and does not count.
  EXPECT_TRUE(boxes.empty());
  // The end logged out and took everything down.
  EXPECT_FALSE(Dispatcher().LoggedIn);
  // Neither named semaphore may outlive the run, or the next one would find all access taken or an
  // instance running.
  EXPECT_TRUE(NameIsFree("RAID_ALL_ACCESS"));
  EXPECT_TRUE(NameIsFree("TrevalonKS"));
  char after[4096];
  GetCurrentDirectoryA(sizeof after, after);
  EXPECT_STREQ(after, before);
}

// The refused password does not end the run: after OK on the message the main window still opens,
// with mode 1 for view only where the right password gives 0.
TEST_F(StartupTest, AWrongPasswordIsToldAndTheRunHasViewOnlyAccess) {
  ASSERT_EQ(SetPassword("secret"), 0);
  WriteServers("1\nLocal_Serv 00 LOCAL\n");
  int viewOnly = -1, allAccessMode = -1;
  LogInThroughTheSelection("guess");
  PressOkOn("Incorrect or Illegal Password !!!");
  WhenTheMainWindowRuns([&](MainWindow* main) {
    viewOnly = Dispatcher().ViewOnlyMode;
    allAccessMode = main->allAccessMode;
  });
  CloseTheMainWindow();
  EXPECT_EQ(Run(), 0);
  EXPECT_TRUE(user.Done());
  EXPECT_EQ(viewOnly, 1);
  EXPECT_EQ(allAccessMode, 0);
}

}  // namespace

namespace {

// The search goes on one character after each hit, so overlapping hits count too: "aa" is found
// twice in "aaa".
size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// A window that only remembers the program events it is sent.
struct RecordingWindow : UIW_WINDOW {
  // The window is a local of the test, so the flag keeps the window manager from deleting it.
  RecordingWindow() : UIW_WINDOW(0, 0, 20, 4) { woAdvancedFlags |= WOAF_NO_DESTROY; }
  EVENT_TYPE Event(const UI_EVENT& event) override {
    // Types below E_PROGRAM_FIRST are left out of the list but still reach the base class, so the
    // window behaves as usual.
    if (event.type >= E_PROGRAM_FIRST) received.push_back(event.type);
    return UIW_WINDOW::Event(event);
  }
  std::vector<EVENT_TYPE> received;
};

// Each step takes its baseline and the following one looks exactly one tick later, so the effect
// of a single tick can be told apart.
TEST_F(StartupTest, TheMainLoopTakesOneNotificationATickAndShowsTheOutcomeNotices) {
  ASSERT_EQ(SetPassword("secret"), 0);
  WriteServers("1\nLocal_Serv 00 LOCAL\n");
  const std::string predictive = "Notify message : Predictive failure detected";
  LogInThroughTheSelection("secret");
  int ticks = 0;
  size_t lines = 0, pendingAfterOne = 99, pendingAfterTwo = 99, linesAfterOne = 0, linesAfterTwo = 0;
  std::string controlReply;
  bool controlled = false, reached = false;
  WhenTheMainWindowRuns([&](MainWindow*) {
    controlled = adapter::SendControlCommand(machineFolder, {"predict", "0", "1", "1"}, &controlReply, &reached);
  });
  // A predictive failure of the machine's disk: polled, queued, taken on a tick and logged.
  user.Then("the predictive failure logged", [&] { return Count(Log(), predictive) == 1; }, [&] {
    PendingEvent record;
    record.code = EV_NOTIFY_PREDICTIVE_FAILURE;
    // Two records are queued together so that one a tick can be seen: the queue goes from 2 to 1
    // to 0. The log already holds one such line, so its count goes from 1 to 2 to 3.
    PostNotification(record);
    PostNotification(record);
    Dispatcher().PollGuard = 1;
    // The baselines are taken in the same step as the posts, before the loop can take another
    // tick.
    ticks = mainTimerTicks;
    lines = Count(Log(), predictive);
  });
  PendingEventQueue* pending = nullptr;
  // The tick is compared for equality, so the queue is looked at after exactly one tick and not
  // after a later one.
  user.Then("one tick", [&] { return mainTimerTicks == ticks + 1; }, [&] {
    pending = PublishedPendingEventQueue();
    pendingAfterOne = pending->size();
    linesAfterOne = Count(Log(), predictive);
  });
  user.Then("a second tick", [&] { return mainTimerTicks == ticks + 2; }, [&] {
    pendingAfterTwo = pending->size();
    linesAfterTwo = Count(Log(), predictive);
  });
  // A configuration change writes nothing of its own and tells the front window.
  RecordingWindow front;
  std::string logBefore;
  // The condition holds at once, so this step acts as soon as its turn comes.
  user.Then("a configuration change", [] { return true; }, [&] {
    front.received.clear();
    // Attaching puts this window in front of the main window, which makes it the one to be told.
    WindowManager::Current()->Attach(&front);
    PendingEvent record;
    record.code = EV_NOTIFY_CONFIG_CHANGED;
    PostNotification(record);
    logBefore = Log();
    ticks = mainTimerTicks;
  });
  std::string logAfter;
  user.Then("its tick", [&] { return mainTimerTicks == ticks + 1; }, [&] {
    logAfter = Log();
    // The window is taken off before the notice is posted, so that the message window can be found
    // at the front and the manager keeps no pointer to a local.
    WindowManager::Current()->Remove(&front);
    // The drive number in the event counts from 0 and the title from 1: 2 here becomes "Logical
    // Drive 3".
    EventManager::Current()->Put(UI_EVENT(EV_ERR_INITIALIZE, 2));
  });
  // An outcome notice posted by a completion becomes its message window.
  std::string noticeTitle;
  user.Then("the notice", [] { return MessageShown("Failed to Initialize Logical Drive"); }, [&] {
    noticeTitle = Front()->Text();
    ClickAt(ButtonWithText(Front(), "~OK"));
  });
  CloseTheMainWindow();

  ASSERT_EQ(Run(), 0);
  EXPECT_TRUE(user.Done());
  EXPECT_TRUE(controlled && reached) << controlReply;
  EXPECT_EQ(pendingAfterOne, 1u);
  EXPECT_EQ(linesAfterOne, lines + 1);
  EXPECT_EQ(pendingAfterTwo, 0u);
  EXPECT_EQ(linesAfterTwo, lines + 2);
  EXPECT_EQ(logAfter, logBefore);
  // The record's code and the window's event are different codes. The list is searched, not
  // compared whole, because other program events may arrive as well.
  EXPECT_NE(std::find(front.received.begin(), front.received.end(), EV_CONFIG_CHANGED_NOTICE), front.received.end());
  EXPECT_EQ(noticeTitle, "Logical Drive 3");
}

}  // namespace

namespace {

TEST_F(StartupTest, ChoosingAnotherServerAsksForAccessLogsInThereAndRebuildsTheViews) {
  ASSERT_EQ(SetPassword("secret"), 0);
  WriteServers("2\nLocal_Serv 00 LOCAL\nSecond 1 LOCAL\n");
  LogInThroughTheSelection("secret");
  // Queued twice: once for the choice that is cancelled and once for the one that goes through.
  auto chooseSecond = [this] {
    WhenTheMainWindowRuns([](MainWindow* main) {
      // The hook is set before the click because the drop-down runs as a modal menu, where the
      // script's next step cannot supply the keys. It removes itself first, so it serves one menu.
      // Down twice reaches the second item.
      win32::WindowSystem::Current()->SetModalHook([](HWND) {
        win32::WindowSystem::Current()->SetModalHook(nullptr);
        for (UINT key : {VK_DOWN, VK_DOWN, VK_RETURN}) win32::WindowSystem::Current()->InjectKey(key);
      });
      ClickAt(main->ServerCombo());
    });
  };
  // Cancel in the access window changes nothing.
  chooseSecond();
  uint32_t session = 0;
  user.Then("the access window", [] { return FrontIs("SERVER_SELECTION_2"); }, [&] {
    // The session is noted while the access window is up, to be compared once Cancel has been
    // taken.
    session = Dispatcher().CurrentSession;
    ClickAt(Front()->Find("CANCEL_BUTTON"));
  });
  std::string afterCancel;
  uint32_t sessionAfterCancel = 0;
  chooseSecond();
  // Then the second server with view-only access.
  user.Then("the access window again", [] { return FrontIs("SERVER_SELECTION_2"); }, [&] {
    // The second server has been picked again by now, yet the name is still expected to be the
    // first: picking alone does not change it before the login.
    afterCancel = Shell().MainWindowInstance->ServerCombo()->CurrentName();
    sessionAfterCancel = Dispatcher().CurrentSession;
    ClickAt(Front()->Find("ACCESS_VIEW_ONLY"));
  });
  user.Then("view only chosen", [] { return Front()->Find("ACCESS_VIEW_ONLY")->woStatus & WOS_SELECTED; },
            [] { ClickAt(Front()->Find("OK_BUTTON")); });
  std::string afterSwitch;
  int currentServer = -1, viewOnly = -1, allAccessMode = -1;
  bool loggedIn = false;
  user.Then("the switch done", [] {
    MainWindow* main = Shell().MainWindowInstance;
    // The main window at the front is not enough, since a request may still be pending. Servers
    // count from 0, so 1 is "Second".
    return FrontIs("MAIN_RAID_WINDOW") && main->pendingRequest == 0 && main->currentServer == 1; }, [&] {
    MainWindow* main = Shell().MainWindowInstance;
    afterSwitch = main->ServerCombo()->CurrentName();
    currentServer = main->currentServer;
    viewOnly = Dispatcher().ViewOnlyMode;
    loggedIn = Dispatcher().LoggedIn;
    allAccessMode = main->allAccessMode;
  });
  CloseTheMainWindow();
  ASSERT_EQ(Run(), 0);
  EXPECT_TRUE(user.Done());
  EXPECT_EQ(afterCancel, "Local_Serv");
  EXPECT_EQ(sessionAfterCancel, session);
  EXPECT_EQ(afterSwitch, "Second");
  EXPECT_EQ(currentServer, 1);
  EXPECT_EQ(viewOnly, 1);
  EXPECT_TRUE(loggedIn);
  EXPECT_EQ(allAccessMode, 0);
}

}  // namespace

namespace {

TEST_F(StartupTest, ASwitchWhoseLoginIsRefusedLogsInAgainOnThePreviousServer) {
  ASSERT_EQ(SetPassword("secret"), 0);
  WriteServers("2\nLocal_Serv 00 LOCAL\nSecond 1 LOCAL\n");
  // View only leaves the all-access name for the test to take later. The empty password passes the
  // typed-length check at once, 0 against 0.
  LogInThroughTheSelection("", "ACCESS_VIEW_ONLY");
  HANDLE held = nullptr;
  WhenTheMainWindowRuns([&](MainWindow* main) {
    // Someone else takes all access while this run is on view only.
    held = CreateSemaphoreA(nullptr, 0, 1, "RAID_ALL_ACCESS");
    boxAnswer = IDNO;  // and no view-only access instead
    win32::WindowSystem::Current()->SetModalHook([](HWND) {
      win32::WindowSystem::Current()->SetModalHook(nullptr);
      for (UINT key : {VK_DOWN, VK_DOWN, VK_RETURN}) win32::WindowSystem::Current()->InjectKey(key);
    });
    ClickAt(main->ServerCombo());
  });
  // The field needs the focus before the keys are typed, because keys go to whichever window has
  // it.
  user.Then("the access window", [] { return FrontIs("SERVER_SELECTION_2"); },
            [] { ClickAt(Front()->Find("STR_PASSWD")); });
  user.Then("the password field", [] { return GetFocus() == Front()->Find("STR_PASSWD")->hwnd; },
            [] { TypeText("secret"); });
  user.Then("the password typed", [] { return Child<UIW_STRING>(Front(), "STR_PASSWD")->text.size() == 6; },
            [] { ClickAt(Front()->Find("OK_BUTTON")); });
  PressOkOn("Cannot connect server");
  std::string current;
  int viewOnly = -1;
  bool loggedIn = false;
  // LoggedIn is waited for as well, so the values are read after the login on the first server and
  // not between the two sessions.
  user.Then("back on the first server", [] { return FrontIs("MAIN_RAID_WINDOW") && Dispatcher().LoggedIn; }, [&] {
    current = Shell().MainWindowInstance->ServerCombo()->CurrentName();
    viewOnly = Dispatcher().ViewOnlyMode;
    loggedIn = Dispatcher().LoggedIn;
    CloseHandle(held);
    // Cleared so that the end of the test does not close the handle a second time.
    held = nullptr;
  });
  CloseTheMainWindow();
  ASSERT_EQ(Run(), 0);
  EXPECT_TRUE(user.Done());
  EXPECT_EQ(current, "Local_Serv");
  EXPECT_EQ(viewOnly, 1);
  EXPECT_TRUE(loggedIn);
  EXPECT_EQ(boxes.size(), 1u);  // the dispatcher's offer of view-only access, refused
  if (held) CloseHandle(held);
}

}  // namespace
