// The main window's command switch over a scripted adapter: every handled code reaches its
// family's handler (recording handlers stand in for them), the codes without action and those
// not handled, the native messages (timer, menu choices, activation, colours, close), the
// refusals of a locked screen, menu choices turned into events and the repeated initialize.
#include <algorithm>
#include <functional>
#include <set>

#include "engine/logs/log_state.h"
#include "engine/requests/completion_callbacks.h"
#include "shell/commands/command_routes.h"
#include "shell/commands/command_steps.h"
#include "shell/adapter_panel/device_item.h"
#include "shell/event_codes.h"
#include "shell/graphics/logical_drive_button.h"
#include "shell/main_window/pending_work.h"
#include "shell/main_window/screen_lock.h"
#include "tests/shell/main_window/main_window_fixture.h"

namespace shelltest {
namespace {

// One call of a recording handler, with the parts of the event that the tests compare.
struct Call {
  CommandFamily family;
  EVENT_TYPE code;
  RAW_CODE raw;
  int32_t modifiers;
};
// Global because the handlers are plain functions without an object to write to. SetUp empties it,
// and tests clear it again between steps.
std::vector<Call> gCalls;

// One function is made for each family, so a call shows which route it came through. It returns
// the event's type, the answer for a handled code.
template <CommandFamily F>
EVENT_TYPE Record(MainWindow&, const UI_EVENT& event) {
  gCalls.push_back({F, event.type, event.rawCode, event.modifiers});
  return event.type;
}

// Every code the switch handles, with its family (the kit's codes 2 and 1009 among them).
struct Handled {
  EVENT_TYPE code;
  CommandFamily family;
};
// The expected table, written out by hand so that it checks CommandFamilyOf independently. A
// family may appear in several groups; the order has no meaning, but each code may be listed only
// once.
std::vector<Handled> HandledCodes() {
  using F = CommandFamily;
  std::vector<Handled> all;
  auto add = [&](F family, std::initializer_list<EVENT_TYPE> codes) {
    for (EVENT_TYPE c : codes) all.push_back({c, family});
  };
  add(F::Configuration, {12003, 12004, 12005, 12010, 12011, 12012, 12020, 12021, 12103});
  add(F::MainWindow, {12106, 12107, 12108, 16201, 16202, 16203});
  add(F::NoAction, {14003, 14004, 15111, 15512, 16010, 16020, 27602});
  add(F::Toggle, {14010});
  add(F::Configuration, {15011, 15012, 15013, 15014, 15015, 15016, 15017, 15018, 15060, 15511});
  add(F::Toggle, {15020, 15070, 15080, 15090, 15092, 15093, 15100, 15105});
  add(F::SmallDialog, {15030, 15031, 15050, 21070, 19051, 20050, 25210, 25220});
  add(F::Enclosure, {15110, 15112});
  add(F::DriveOperation, {16030, 16070, 26640});
  add(F::Toggle, {16041, 16042, 16043, 16044, 16045, 16046, 16050, 16060});
  add(F::Configuration, {16065, 17010, 17020, 17030, 18010, 18020, 18030, 18031, 18040, 18041, 18050, 18502, 18503,
                         25002, 25003});
  add(F::Toggle, {19010, 19020, 19025, 19030, 19040});
  add(F::Toggle, {19501, 19502, 19503, 19506, 19507, 19508});
  add(F::Toggle, {1009, 20010, 20020, 20025});
  add(F::Lock, {20051, 20052});
  add(F::DriveOperation, {20510, 20515, 20520, 20525, 20530, 20535});
  add(F::DriveOperation, {21010, 21013, 21014, 21015, 21020, 21030, 21041, 21042, 21043, 21044, 21045, 21046, 21047,
                          21048, 21060, 21080});
  add(F::MainWindow, {21082, 21083});
  add(F::Toggle, {25121, 26502, 28001});
  add(F::DriveOperation, {27601, 27603, 27604, 27605});
  return all;
}

class CommandSwitchTest : public MainWindowTest {
protected:
  // The lock state outlives a single test, so it is reset both before and after to keep tests from
  // affecting one another.
  void SetUp() override {
    MainWindowTest::SetUp();
    gCalls.clear();
    ResetScreenLockState();
  }
  void TearDown() override {
    ResetScreenLockState();
    MainWindowTest::TearDown();
  }
  // Opens the window first, as the routes belong to it, then replaces the six that lead to
  // handlers. MainWindow and NoAction codes have no route here. Disks and logical drives must be
  // added to the adapter before this call if the panel is to show them.
  void OpenRecorded() {
    Open();
    main->routes.configuration = Record<CommandFamily::Configuration>;
    main->routes.driveOperation = Record<CommandFamily::DriveOperation>;
    main->routes.lock = Record<CommandFamily::Lock>;
    main->routes.enclosure = Record<CommandFamily::Enclosure>;
    main->routes.smallDialog = Record<CommandFamily::SmallDialog>;
    main->routes.toggle = Record<CommandFamily::Toggle>;
  }
  // Wraps a Windows message as the kit delivers it: the message number stands in the raw code as
  // well as in the MSG, and the main window is the target.
  UI_EVENT Native(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
    UI_EVENT event;
    event.type = E_MSWINDOWS;
    event.rawCode = static_cast<RAW_CODE>(message);
    event.message = MSG{main->hwnd, message, wParam, lParam, 0, POINT{0, 0}};
    return event;
  }
};

TEST_F(CommandSwitchTest, EveryHandledCodeReachesItsFamilyAndNoOtherCodeIsTaken) {
  OpenRecorded();
  const std::vector<Handled> handled = HandledCodes();
  ASSERT_EQ(handled.size(), 125u);  // with kit code 2 below: the 126 of the switch
  std::set<EVENT_TYPE> seen;
  for (const Handled& h : handled) {
    SCOPED_TRACE(h.code);
    // insert reports false for a code that is already in the set.
    EXPECT_TRUE(seen.insert(h.code).second) << "listed twice";
    EXPECT_EQ(CommandFamilyOf(h.code), h.family);
    if (h.family == CommandFamily::MainWindow) continue;  // the switch's own: their own tests
    gCalls.clear();
    // The raw code and modifiers differ, so a handler given them in the wrong order would be
    // noticed.
    const EVENT_TYPE answer = main->Event(UI_EVENT(h.code, 1, 2));
    EXPECT_EQ(answer, h.code);
    // Such a code is still answered with its own type. That sets it apart from an unhandled one,
    // which gives S_UNKNOWN although no handler runs in either case.
    if (h.family == CommandFamily::NoAction) {
      EXPECT_TRUE(gCalls.empty());
    } else {
      ASSERT_EQ(gCalls.size(), 1u);
      EXPECT_EQ(gCalls[0].family, h.family);
      EXPECT_EQ(gCalls[0].code, h.code);
      EXPECT_EQ(gCalls[0].raw, 1);
      EXPECT_EQ(gCalls[0].modifiers, 2);
    }
  }
  // Codes beside them, and the other families' codes the main window is not sent, go to the
  // base window, which does not take them.
  gCalls.clear();
  // Most are gaps next to handled codes, such as 15019 and 15021 around 15020, or 16040 and 16047
  // around 16041 to 16046. A switch that took whole ranges would fail here.
  for (EVENT_TYPE code : {12001, 12002, 12006, 14001, 14002, 15019, 15021, 16040, 16047, 19504, 19505, 20053, 21011,
                          21040, 21049, 25004, 25122, 27606, 30001, 35000}) {
    SCOPED_TRACE(code);
    EXPECT_EQ(CommandFamilyOf(code), CommandFamily::NotHandled);
    EXPECT_EQ(main->Event(UI_EVENT(code)), S_UNKNOWN);
  }
  EXPECT_TRUE(gCalls.empty());
}

TEST_F(CommandSwitchTest, TheTimerOfAnyIdRunsOnePassAndQueuesOneSampleWhileTheMonitorIsOn) {
  adapter.AddDisk(0, 0);
  adapter.AddLogicalDrive(0, {{0, 0}});
  OpenRecorded();
  // Static so that the callback below, which captures nothing, can count in it.
  static int passes;
  passes = 0;
  RequestBlock block;
  auto count = [](int32_t, int32_t, RequestBlock*) {
    ++passes;
    return 0;
  };
  for (bool monitor : {false, true}) {
    main->performanceMonitorOn = monitor ? 1 : 0;
    // The main timer's own id, another one and 0 must all behave alike, since the window does not
    // look at the id.
    for (WPARAM id : {MAIN_TIMER_ID, WPARAM{7}, WPARAM{0}}) {
      SCOPED_TRACE(testing::Message() << "monitor " << monitor << " timer " << id);
      passes = 0;
      // A deferred request runs at the next pass only, and is queued again by nobody.
      ASSERT_GE(main->Queue()->Enqueue(REQ_INITIALIZE_PROGRESS, 0, count, &block), 0);
      // Queueing alone runs nothing; the request waits for the timer.
      EXPECT_EQ(passes, 0);
      // The adapter's count keeps growing over the six rounds, so only the difference made by this
      // tick is compared.
      const int samples = adapter.Count(PCMD_DRIVER_STATISTICS);
      main->Event(Native(WM_TIMER, id));
      EXPECT_EQ(passes, 1);
      // The sample has reached the adapter by the time Event returns, so one tick is enough to see
      // it.
      EXPECT_EQ(adapter.Count(PCMD_DRIVER_STATISTICS) - samples, monitor ? 1 : 0);
    }
  }
  main->performanceMonitorOn = 0;
}

TEST_F(CommandSwitchTest, AStatisticsSampleTheFullQueueRefusesIsFreedAndNotRetried) {
  OpenRecorded();
  // One block for each slot, so the queue is exactly full and the next request has to be refused.
  std::vector<RequestBlock> filler(REQUEST_SLOTS);
  for (RequestBlock& b : filler)
    ASSERT_GE(main->Queue()->Enqueue(REQ_INITIALIZE_PROGRESS, 0, StoreRequestStatus, &b), 0);
  // The address sanitizer's leak check sees a block or count byte the refusal left behind.
  EXPECT_EQ(QueueStatisticsSample(*main, 0), -1);
  main->performanceMonitorOn = 1;
  const int samples = adapter.Count(PCMD_DRIVER_STATISTICS);
  // This call gives no status back, so the unchanged count of adapter commands is the evidence
  // that nothing was sent or tried again.
  main->QueueStatisticsSample();
  EXPECT_EQ(adapter.Count(PCMD_DRIVER_STATISTICS), samples);
  main->performanceMonitorOn = 0;
}

TEST_F(CommandSwitchTest, WorkPendingAndUnwrittenLogicalDrives) {
  for (int t = 0; t < 3; ++t) adapter.AddDisk(0, t);
  adapter.AddLogicalDrive(5, {{0, 0}, {0, 1}, {0, 2}});
  OpenRecorded();
  AdapterWindow* panel = Panel();
  // This disk is a member of logical drive 0, so the state words set on that drive's icon decide
  // whether it counts as busy.
  DeviceItem* item = panel->Item(0, 1);
  LogicalDriveButton* icon = panel->Icon(0);
  ASSERT_NE(item, nullptr);
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(HasPendingWork(main), 0);
  // `set` turns one condition on or off. The table separates two levels: flags on the disk make
  // work pending without making the logical drive busy, while words on the icon do both. Two
  // states count as neither: a rebuild whose monitor is still to be opened, and an initialize word
  // of -1, where 1 means running.
  struct Case {
    const char* what;
    std::function<void(bool)> set;
    int pending;
    int driveBusy;
  } cases[] = {
      {"rebuild", [&](bool on) { item->rebuildRunning = on; }, 1, 0},
      {"rebuild found running, monitor not open", [&](bool on) { item->rebuildRunning = item->monitorPending = on; }, 0, 0},
      {"format", [&](bool on) { item->formatRunning = on; }, 1, 0},
      {"diagnostics", [&](bool on) { item->diagnosticsRunning = on; }, 1, 0},
      {"tape operation", [&](bool on) { item->tapeOperationRunning = on; }, 1, 0},
      {"initialization", [&](bool on) { icon->initializeWord = on ? 1 : 0; }, 1, 1},
      {"made and never initialized", [&](bool on) { icon->initializeWord = on ? -1 : 0; }, 0, 0},
      {"check", [&](bool on) { icon->checkWord = on; }, 1, 1},
      {"reconstruction", [&](bool on) { icon->reconstructionWord = on; }, 1, 1},
  };
  for (const Case& c : cases) {
    c.set(true);
    EXPECT_EQ(HasPendingWork(main), c.pending) << c.what;
    EXPECT_EQ(IsLogicalDriveBusy(panel, item), c.driveBusy) << c.what;
    // Each condition is cleared before the next, so no case can pass on the strength of an earlier
    // one.
    c.set(false);
  }
  // No item is a valid argument and means not busy.
  EXPECT_EQ(IsLogicalDriveBusy(panel, nullptr), 0);
  // The pending-request word counts where the handler asks for it.
  main->pendingRequest = 14;
  // A single answer is scripted, because only the second of the two calls below may show the
  // message.
  user.Then("the message", [] { return MessageShown("Some works are still pending."); },
            [] { ClickAt(ButtonWithText(Front(), "~OK")); });
  // With false the pending-request word is ignored, and no other work is running at this point.
  EXPECT_FALSE(RefuseWhileWorkPending(*main, false));
  EXPECT_TRUE(RefuseWhileWorkPending(*main, true));
  EXPECT_TRUE(user.Done());
  // Cleared so that the checks and the teardown that follow find no pending work.
  main->pendingRequest = 0;

  EXPECT_EQ(ConfigurationChanged(main), 0);
  // One logical drive more in the displayed image than was read from the adapter is enough to
  // count as an unwritten change.
  panel->DisplayImage().logicalDriveCount = 2;
  EXPECT_EQ(ConfigurationChanged(main), 1);
  panel->DisplayImage().logicalDriveCount = 1;
}

TEST_F(CommandSwitchTest, TheTimerShowsTheLogChangeOnceOnTheViewLogButton) {
  OpenRecorded();
  Logs().LogChangedState = 1;
  main->Event(Native(WM_TIMER, MAIN_TIMER_ID));
  // The state moves from 1 to 2 once the change has been shown on the button.
  EXPECT_EQ(Logs().LogChangedState, 2);
  UI_IMAGE marked, plain;
  ASSERT_EQ(screens.storage()->ReadImage("~UI_BITMAP", "lens_x", marked), 0);
  ASSERT_EQ(screens.storage()->ReadImage("~UI_BITMAP", "lens", plain), 0);
  // Guards the last check: if the two pictures were equal, it would pass without the button having
  // changed.
  ASSERT_NE(marked.pixels, plain.pixels);
  EXPECT_EQ(Object<UIW_BUTTON>("VIEW_LOG")->Image().pixels, marked.pixels);
}

TEST_F(CommandSwitchTest, AMenuChoiceBecomesItsEventAndOtherIdsKeepTheSelection) {
  OpenRecorded();
  // Two ways of unpacking the selection are covered. Ids from 16065 and from the 21000 and 27000
  // groups split it by 16: 2 * 16 + 5 = 37 gives raw code 2 and modifiers 5. The 12000, 18000 and
  // 20000 groups pass it on whole, so 7 gives 7 and 0. The ids marked false queue nothing. One of
  // them has 21010 in its low word, but a non-zero high word, where WM_COMMAND holds the
  // notification code.
  struct Case {
    uint32_t id;
    int32_t selection;
    bool queued;
    RAW_CODE raw;
    int32_t modifiers;
  } cases[] = {
      {21010, 2 * 16 + 5, true, 2, 5},  {21014, 17, true, 1, 1},   {16065, 3, true, 0, 3},
      {21040, 4, true, 0, 4},           {21049, 4, true, 0, 4},    {21060, 33, true, 2, 1},
      {21070, 33, true, 2, 1},          {21080, 6, true, 0, 6},    {27601, 22, true, 1, 6},
      {27606, 22, true, 1, 6},          {12003, 3, true, 3, 0},    {12021, 5, true, 5, 0},
      {18010, 1, true, 1, 0},           {18050, 7, true, 7, 0},    {20510, 2, true, 2, 0},
      {20535, 0, true, 0, 0},           {21050, 9, false, 0, 0},   {12005, 9, false, 0, 0},
      {15011, 9, false, 0, 0},          {0, 9, false, 0, 0},       {0x10000 + 21010, 9, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    // Leftovers from the case before would spoil the count of one.
    events->ClearQueue();
    main->menuSelection = c.selection;
    main->Event(Native(WM_COMMAND, c.id));
    std::vector<UI_EVENT> queued = Queued();
    if (!c.queued) {
      EXPECT_TRUE(queued.empty());
      // An id that is not a menu choice must not use up the selection, which may belong to a
      // choice still to come.
      EXPECT_EQ(main->menuSelection, c.selection);
      continue;
    }
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].type, static_cast<EVENT_TYPE>(c.id));
    EXPECT_EQ(queued[0].rawCode, c.raw);
    EXPECT_EQ(queued[0].modifiers, c.modifiers);
    // Back to -1 after use, so the same selection cannot be applied to a later command.
    EXPECT_EQ(main->menuSelection, -1);
  }
}

TEST_F(CommandSwitchTest, RepeatedInitializeGoesToTheDrivesFromTheFirstNewOne) {
  for (int t = 0; t < 3; ++t) adapter.AddDisk(0, t);
  for (int t = 0; t < 3; ++t) adapter.AddLogicalDrive(0, {{0, t}});
  OpenRecorded();
  ASSERT_EQ(Panel()->LogicalDriveCount(), 3);
  // Covers the first drive, one in the middle, the first index past the end and one well beyond
  // it. With three drives, 1 gives drives 1 and 2, while 3 and 5 give none.
  for (int first : {0, 1, 3, 5}) {
    gCalls.clear();
    // The handler is called before this returns, without going through the queue, so no pumping is
    // needed. The second argument arrives as the modifiers of each event.
    main->RepeatForLogicalDrives(first, 1);
    std::vector<int> drives;
    for (const Call& c : gCalls) {
      EXPECT_EQ(c.code, EV_LD_INITIALIZE);
      EXPECT_EQ(c.modifiers, 1);
      drives.push_back(c.raw);
    }
    std::vector<int> expected;
    for (int d = first; d < 3; ++d) expected.push_back(d);
    EXPECT_EQ(drives, expected) << first;
  }
}

TEST_F(CommandSwitchTest, ActivationRestoresTheMinimizedWindowAndTheCloseBoxIsRefusedWhileLocked) {
  OpenRecorded();
  main->Event(UI_EVENT(KE_MINIMIZE));
  ASSERT_TRUE(main->woStatus & WOS_MINIMIZED);
  // A wParam of 0 says that the application is losing activation, which must not restore the
  // window.
  main->Event(Native(WM_ACTIVATEAPP, 0));
  EXPECT_TRUE(main->woStatus & WOS_MINIMIZED);
  main->Event(Native(WM_ACTIVATEAPP, 1));
  EXPECT_FALSE(main->woStatus & WOS_MINIMIZED);

  // Removes whatever minimizing and restoring queued, so that only the close is looked at.
  events->ClearQueue();
  main->locked = 1;
  main->Event(Native(WM_CLOSE));
  EXPECT_TRUE(Queued().empty());
  main->locked = 0;
  // Closing is not done on the spot: the message becomes a KE_CLOSE in the queue, and the window
  // handles that later.
  main->Event(Native(WM_CLOSE));
  std::vector<UI_EVENT> queued = Queued();
  ASSERT_EQ(queued.size(), 1u);
  EXPECT_EQ(queued[0].type, KE_CLOSE);
}

TEST_F(CommandSwitchTest, ThePromptHelpGetsTheHatchedBrushAndOtherStaticsTheBase) {
  OpenRecorded();
  HDC dc = GetDC(main->hwnd);
  // For this message the answer is the brush handle that Windows paints the control's background
  // with; wParam carries the device context and lParam the control.
  const EVENT_TYPE prompt = main->Event(Native(WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                                               reinterpret_cast<LPARAM>(main->PromptHelpWindow())));
  const EVENT_TYPE again = main->Event(Native(WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                                              reinterpret_cast<LPARAM>(main->PromptHelpWindow())));
  EXPECT_NE(prompt, 0);
  EXPECT_EQ(prompt, again);  // one brush for the window's life
  // Without transparent mode the text would be drawn on solid boxes that cover the hatching.
  EXPECT_EQ(GetBkMode(dc), TRANSPARENT);
  // A control handle of 0 matches no prompt window, so this takes the path of any other static.
  const EVENT_TYPE other = main->Event(Native(WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), 0));
  EXPECT_NE(other, prompt);
  ReleaseDC(main->hwnd, dc);
}

// The codes a locked screen refuses silently, and those it keeps taking.
TEST_F(CommandSwitchTest, ALockedScreenRefusesWhatChangesTheAdapterAndKeepsTheRest) {
  OpenRecorded();
  main->locked = 1;
  // These keep reaching their handlers. Among the drive operations this list makes the exceptions,
  // since that family is otherwise refused.
  const std::set<EVENT_TYPE> kept = {
      EV_MARK_REBUILDING, EV_CLEAR_REBUILD_MARK, EV_REBUILD_PROGRESS,  // rebuilds go on being followed
      EV_LOCK,          EV_UNLOCK,       EV_TOGGLE_SOUND, EV_TOGGLE_OBJECT_ID, EV_HELP_INDEX, EV_ABOUT,
      EV_ABOUT_CLOSED,  EV_FOCUS_REBUILD, EV_NOTIFY_ENCLOSURE, EV_FORGET_WINDOW, EV_LOGFILE_READY,
      EV_RATE_CANCEL,   EV_SWITCH_SERVER, EV_TOGGLE_PERFORMANCE, EV_TOGGLE_TOOLBOX};
  // Refused codes that the family alone does not decide, because their families also contain codes
  // that stay allowed.
  const std::set<EVENT_TYPE> refusedToo = {EV_ENCLOSURE_MANAGE, EV_ALERT_CLICKED, EV_FLUSH_CACHE, EV_TOGGLE_ALARM,
                                           EV_ALARM_COMMAND, EV_SELECT_FIRMWARE_FILE, EV_SELECT_FIRMWARE_FILE_2,
                                           EV_VIEW_LOG, EV_REBUILD_RATE, EV_RATE_APPLY, EV_EXIT};
  for (const Handled& h : HandledCodes()) {
    if (h.family == CommandFamily::MainWindow || h.family == CommandFamily::NoAction) continue;
    SCOPED_TRACE(h.code);
    // Three rules in one: configuration codes are refused without exception, drive operations
    // unless they are in `kept`, and the rest only when named in `refusedToo`.
    const bool refused = h.family == CommandFamily::Configuration ||
                         (h.family == CommandFamily::DriveOperation && !kept.count(h.code)) || refusedToo.count(h.code);
    if (!refused && !kept.count(h.code)) continue;  // neither list: not asserted
    gCalls.clear();
    // A refused code is answered as if it had been handled, so the caller sees no difference.
    EXPECT_EQ(main->Event(UI_EVENT(h.code, 0, 0)), h.code);
    EXPECT_EQ(gCalls.empty(), refused);
    // The question and the actual refusal must agree, so both are checked against the same
    // expectation.
    EXPECT_EQ(RefusedWhileLocked(h.code), refused);
  }
  // The pop-ups are refused too: nothing opens.
  for (EVENT_TYPE menu : {EV_LD_MENU, EV_DEVICE_MENU, EV_ARRAY_MENU, EV_CHANNEL_BUTTON_1}) {
    EXPECT_TRUE(RefusedWhileLocked(menu)) << menu;
    EXPECT_EQ(main->Event(UI_EVENT(menu, 0, 0)), menu);
    // The answer is the same whether or not a menu opens, so the missing pop-up is the real
    // evidence.
    EXPECT_EQ(main->popupMenu, nullptr);
  }
  main->locked = 0;
  gCalls.clear();
  // Once the lock is off, a code goes through again, which shows that the refusals came from the
  // lock and not from the routes.
  main->Event(UI_EVENT(EV_RESCAN));
  EXPECT_EQ(gCalls.size(), 1u);
}

}  // namespace
}  // namespace shelltest
