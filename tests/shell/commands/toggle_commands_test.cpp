// The main window's menu switches, the performance monitor's frame, the cache flush, the
// monitors brought forward, help, about, exit and the commands that are not built, on the
// headless display over a scripted adapter.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/requests/dispatcher_state.h"
#include "platform/win32/winhelp.h"
#include "protocol/opcodes.h"
#include "remote/connect_request.h"
#include "remote/net_name_record.h"
#include "shell/commands/toggle_commands_state.h"
#include "shell/dialogs/about_window.h"
#include "shell/event_codes.h"
#include "shell/servers/server_selection_window.h"
#include "tests/shell/main_window/main_window_fixture.h"
#include "windows/performance/performance_graph.h"
#include "windows/progress/mdi_monitor_window.h"
#include "windows/progress/progress_state.h"

namespace shelltest {
namespace {

// Sends menu and toolbar commands to the main window and checks the item texts, flags, adapter
// requests and windows that result. Most tests add drives to the scripted adapter if they need
// them, open the main window and then call its Event directly. Commands that show a message do not
// return until it is answered, so ExpectMessage or another user step has to come before the event.
// Some commands only queue a follow-up event, which the test takes from the queue and either hands
// back or inspects. The toggle and progress state is shared between tests and is therefore reset
// before and after each one.
class ToggleCommandsTest : public MainWindowTest {
protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    ResetToggleCommandsState();
    ResetProgressState();
    win32::ClearHelpRequests();
    // Disks 0 to 3 on channel 0 are the ones the tests' logical drives are built from, so they are
    // there before a test adds a drive.
    for (int t : {0, 1, 2, 3}) adapter.AddDisk(0, t);
  }
  void TearDown() override {
    // The monitor is switched off through its own command first, because that deletes the frame
    // and clears the main window's pointer to it. The progress state is reset only afterwards.
    // main can be null if a test never opened it.
    if (main && main->performanceMonitorOn) main->Event(UI_EVENT(EV_TOGGLE_PERFORMANCE));
    ResetProgressState();
    ResetToggleCommandsState();
    MainWindowTest::TearDown();
  }
  std::string ItemText(const char* name) {
    UI_WINDOW_OBJECT* item = main->Find(name);
    // A missing item gives a text that matches no expected caption, so the comparison fails
    // without a crash.
    return item ? item->Text() : "(none)";
  }
  // The message window with `line` is answered with OK.
  void ExpectMessage(const std::string& line) {
    // The line is captured by value because the condition runs later, after this call has returned
    // and its argument may be gone. Call this before the event that shows the message.
    user.Then(line, [line] { return MessageShown(line); }, [] { ClickAt(ButtonWithText(Front(), "~OK")); });
  }
};

TEST_F(ToggleCommandsTest, MenuSwitchesFlipTheirItemsAndTheirState) {
  Open();
  // The item names what the next choice will do, not the present state: once the alarm is switched
  // off it reads "Enable", and object identification reads "Off" while it is on.
  main->Event(UI_EVENT(EV_TOGGLE_ALARM));
  EXPECT_EQ(ItemText("ALARM_MENU"), "Enable &Alarm");
  EXPECT_EQ(adapter.Count(OP_ALARM_CONTROL), 1);
  main->Event(UI_EVENT(EV_TOGGLE_ALARM));
  EXPECT_EQ(ItemText("ALARM_MENU"), "Disable &Alarm");
  EXPECT_EQ(adapter.Count(OP_ALARM_CONTROL), 2);
  main->Event(UI_EVENT(EV_ALARM_COMMAND));
  EXPECT_EQ(adapter.Count(OP_ALARM_CONTROL), 3);

  main->Event(UI_EVENT(EV_TOGGLE_SOUND));
  EXPECT_TRUE(main->SoundOn());
  ASSERT_EQ(sounds.size(), 1u);
  EXPECT_EQ(sounds[0], "sound.wav");
  main->Event(UI_EVENT(EV_TOGGLE_SOUND));
  EXPECT_FALSE(main->SoundOn());
  EXPECT_EQ(sounds.size(), 1u) << "switching off plays nothing";

  main->Event(UI_EVENT(EV_TOGGLE_OBJECT_ID));
  EXPECT_TRUE(Shell().ObjectIdentificationOn);
  EXPECT_EQ(ItemText("BALLOON_HELP"), "Object &Identification Off");
  main->Event(UI_EVENT(EV_TOGGLE_OBJECT_ID));
  EXPECT_FALSE(Shell().ObjectIdentificationOn);
  EXPECT_EQ(ItemText("BALLOON_HELP"), "Object &Identification On");
}

TEST_F(ToggleCommandsTest, TheToolboxGoesAndComesBackWithANewPromptHelpWindow) {
  Open();
  // The handle is kept because hiding and showing the toolbox replaces the prompt-help window, and
  // only the old handle can show that the first one was destroyed.
  HWND firstHelp = main->PromptHelpWindow();
  main->Event(UI_EVENT(EV_TOGGLE_TOOLBOX));
  EXPECT_EQ(main->Find("TOOLBAR_1"), nullptr);
  EXPECT_EQ(main->Find("VIEW_LOG"), nullptr);
  EXPECT_EQ(ItemText("HIDETOOLBOX"), "&Display Toolbox");
  EXPECT_EQ(main->toolboxShown, 0);
  main->Event(UI_EVENT(EV_TOGGLE_TOOLBOX));
  EXPECT_NE(main->Find("TOOLBAR_1"), nullptr);
  EXPECT_NE(main->Find("TOOLBAR_2"), nullptr);
  EXPECT_EQ(ItemText("HIDETOOLBOX"), "&Hide Toolbox");
  EXPECT_EQ(main->toolboxShown, 1);
  EXPECT_NE(main->PromptHelpWindow(), nullptr);
  EXPECT_FALSE(IsWindow(firstHelp)) << "the old prompt-help window was destroyed";
}

TEST_F(ToggleCommandsTest, ThePerformanceMonitorNeedsSavedLogicalDrives) {
  Open();
  ExpectMessage("No logical drive is present");
  main->Event(UI_EVENT(EV_TOGGLE_PERFORMANCE));
  EXPECT_TRUE(user.Done());
  EXPECT_EQ(main->performanceMonitorOn, 0);

  // A count of one gets past the first refusal, and since the adapter holds no logical drive the
  // command stops at the second.
  main->Panel()->DisplayImage().logicalDriveCount = 1;  // defined, not written
  ExpectMessage("Logical drive(s) are not saved.");
  main->Event(UI_EVENT(EV_TOGGLE_PERFORMANCE));
  EXPECT_TRUE(user.Done());
  EXPECT_EQ(main->performanceMonitorWindow, nullptr);
}

TEST_F(ToggleCommandsTest, SwitchingTheMonitorOnMakesTheFrameAndOffDeletesIt) {
  adapter.AddLogicalDrive(5, {{0, 0}, {0, 1}, {0, 2}});
  adapter.AddLogicalDrive(1, {{0, 3}});
  Open();
  // Repeating the switch shows that each round ends where it began: no frame, the "On" caption and
  // a disabled PERFORM_WIN. Anything left over from one round would upset the checks of the next.
  for (int cycle = 0; cycle < 10; ++cycle) {
    main->Event(UI_EVENT(EV_TOGGLE_PERFORMANCE));
    ASSERT_EQ(main->performanceMonitorOn, 1);
    auto* frame = dynamic_cast<MdiMonitorWindow*>(main->performanceMonitorWindow);
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(windows->IsAttached(frame));
    EXPECT_STREQ(frame->Text(), "PERFORMANCE MONITOR");
    EXPECT_EQ(ItemText("PERFORMANCE_MONI"), "&Performance M&onitor Off");
    EXPECT_FALSE(main->Find("PERFORM_WIN")->woFlags & WOF_NON_SELECTABLE);

    main->Event(UI_EVENT(EV_TOGGLE_PERFORMANCE));
    EXPECT_EQ(main->performanceMonitorOn, 0);
    EXPECT_EQ(main->performanceMonitorWindow, nullptr);
    EXPECT_EQ(ItemText("PERFORMANCE_MONI"), "&Performance M&onitor On");
    EXPECT_TRUE(main->Find("PERFORM_WIN")->woFlags & WOF_NON_SELECTABLE);
  }
  main->Event(UI_EVENT(EV_FOCUS_PERFORMANCE));  // no frame: nothing
}

TEST_F(ToggleCommandsTest, TheFirstSampleMakesTheFramesItemsForTheLogicalDrivesThere) {
  adapter.AddLogicalDrive(5, {{0, 0}, {0, 1}, {0, 2}});
  adapter.AddLogicalDrive(1, {{0, 3}});
  Open();
  main->Event(UI_EVENT(EV_TOGGLE_PERFORMANCE));
  auto* frame = dynamic_cast<MdiMonitorWindow*>(main->performanceMonitorWindow);
  ASSERT_NE(frame, nullptr);
  uint8_t sample[DRIVE_STATISTICS_SIZE] = {};
  // The frame's items are looked up only after the first sample, which creates them. With a count
  // of 2, items 0 and 1 are selectable and selected, while items 2 to 7 exist but are
  // non-selectable.
  frame->ApplySample(sample, 2);
  for (int i = 0; i < 8; ++i) {
    UI_WINDOW_OBJECT* item = frame->Find(("LOGICALDRIVE_" + std::to_string(i)).c_str());
    ASSERT_NE(item, nullptr);
    EXPECT_EQ((item->woFlags & WOF_NON_SELECTABLE) != 0, i >= 2) << i;
    if (i < 2) {
      EXPECT_TRUE(item->woStatus & WOS_SELECTED) << i;
    }
  }
}

TEST_F(ToggleCommandsTest, FlushIsSilentOnSuccessAndShowsTheErrorOnFailure) {
  Open();
  main->Event(UI_EVENT(EV_FLUSH_CACHE));
  EXPECT_EQ(adapter.Count(OP_FLUSH_CACHE), 1);
  // No request is pending once Event has returned, so the flush was answered within the command.
  EXPECT_EQ(main->pendingRequest, 0);
  EXPECT_EQ(ToggleCommandsValues().LastFlushStatus, 0);

  adapter.failing[OP_FLUSH_CACHE] = static_cast<CommandResult>(2);
  ExpectMessage(" !!! Error in System !!!");
  main->Event(UI_EVENT(EV_FLUSH_CACHE));
  EXPECT_TRUE(user.Done());
  EXPECT_NE(ToggleCommandsValues().LastFlushStatus, 0);
}

TEST_F(ToggleCommandsTest, HelpAboutExitAndTheCommandsNotBuilt) {
  Open();
  main->Event(UI_EVENT(EV_HELP_INDEX));
  auto help = win32::HelpRequests();
  ASSERT_EQ(help.size(), 1u);
  EXPECT_EQ(help[0].file, "RAID.HLP");
  EXPECT_EQ(help[0].command, HELP_INDEX);

  main->Event(UI_EVENT(EV_ABOUT));
  ASSERT_TRUE(FrontIs("ABOUT_WINDOW"));
  UI_WINDOW_OBJECT* about = Front();
  // OK detaches the window but does not delete it; it queues EV_ABOUT_CLOSED, and the main window
  // deletes it when that event arrives. The pointer is therefore still good for the IsAttached
  // check but must not be used after the event has been handed on.
  about->Event(UI_EVENT(EV_OK));
  EXPECT_FALSE(windows->IsAttached(about));
  UI_EVENT closed;
  // Q_NO_POLL leaves the poll devices alone, so the event taken here is one that was already
  // queued.
  ASSERT_EQ(events->Get(closed, Q_NO_BLOCK | Q_NO_POLL), 0);
  EXPECT_EQ(closed.type, EV_ABOUT_CLOSED);
  main->Event(closed);  // deletes it (ASan sees a second delete)

  for (EVENT_TYPE code : {16041, 16046, 16060, 19020, 19030, 19040}) {
    ExpectMessage("Yet to be implemented !");
    main->Event(UI_EVENT(code));
    // Checked inside the loop, because a code that showed nothing would leave its step waiting and
    // the next code's message could then hide the failure.
    EXPECT_TRUE(user.Done()) << code;
  }

  // Exit does not close anything itself; it queues the kit's close event.
  main->Event(UI_EVENT(EV_EXIT));
  UI_EVENT close;
  ASSERT_EQ(events->Get(close, Q_NO_BLOCK | Q_NO_POLL), 0);
  EXPECT_EQ(close.type, KE_CLOSE);
}

TEST_F(ToggleCommandsTest, AMonitorBroughtForwardIsRestoredWhenMinimizedElseFocused) {
  Open();
  main->Event(UI_EVENT(EV_FOCUS_REBUILD));  // no frame: nothing
  auto* frame = new MdiMonitorWindow("RAIDSCRN.DAT~PERFORM_WINDOW", "REBUILD", 0);
  // The frame is made by hand and entered in the monitor slot, which is where the focus command
  // finds it.
  MonitorSlot(MonitorKind::Rebuild) = frame;
  windows->Attach(frame);
  // Attaching the main window again puts it in front, so the frame starts out behind it.
  windows->Attach(main);
  frame->Event(UI_EVENT(KE_MINIMIZE));
  ASSERT_TRUE(frame->woStatus & WOS_MINIMIZED);
  main->Event(UI_EVENT(EV_FOCUS_REBUILD));
  EXPECT_FALSE(frame->woStatus & WOS_MINIMIZED) << "restored";
  // The frame is no longer minimized, so the same command now takes its other path and gives it
  // the focus.
  main->Event(UI_EVENT(EV_FOCUS_REBUILD));
  EXPECT_EQ(GetFocus(), frame->hwnd);
  // The manager and the slot both let go of the frame before it is deleted, so neither is left
  // with a dangling pointer when teardown runs.
  windows->Remove(frame);
  MonitorSlot(MonitorKind::Rebuild) = nullptr;
  delete frame;
}

TEST_F(ToggleCommandsTest, AServerSwitchRunsTheDispatcherFromThePollDeviceAndRebuildsTheViews) {
  adapter.AddLogicalDrive(5, {{0, 0}, {0, 1}, {0, 2}});
  Open();
  // The rate and the modified mark get values that the switch has to replace; with their defaults
  // the later checks could pass without any work being done.
  main->rebuildRate = 70;
  main->configurationModified = 1;
  main->Event(UI_EVENT(EV_TOGGLE_PERFORMANCE));
  auto* frame = dynamic_cast<MdiMonitorWindow*>(main->performanceMonitorWindow);
  ASSERT_NE(frame, nullptr);
  std::unique_ptr<PerformanceGraph> own;  // while the frame makes none of its own
  if (frame->firstGraph == nullptr) {
    // The frame only borrows this graph. It is unhooked at the end of the test, before the
    // unique_ptr frees it and before teardown deletes the frame.
    own = std::make_unique<PerformanceGraph>(GRAPH_IO_RATE, "", frame);
    frame->firstGraph = own.get();
  }
  uint8_t sample[DRIVE_STATISTICS_SIZE] = {};
  frame->ApplySample(sample, 1);
  // The baseline has to be set beforehand, or the check that the switch clears it would prove
  // nothing.
  ASSERT_TRUE(frame->firstGraph->series.baselineSet);
  int pendingSeen = -1;
  bool pollAttached = false;
  // The callback runs while the adapter reads the configuration, which is the only moment to see
  // the switch in progress: afterwards the pending mark is back to 0 and the poll device is
  // detached again.
  adapter.during[OP_READ_CONFIG] = [&] {
    pendingSeen = main->pendingRequest;
    pollAttached = events->HasDevice(main->Poll());
  };
  const char* name = "Local_Serv";
  // The name goes along as a new[] array that the command takes over, so the test does not free
  // it.
  char* copy = new char[std::strlen(name) + 1];
  std::strcpy(copy, name);
  RunToggleCommand(*main, UI_EVENT(EV_SWITCH_SERVER, 0, 0, copy));
  EXPECT_EQ(pendingSeen, 1) << "configuration commands are refused meanwhile";
  EXPECT_TRUE(pollAttached);
  EXPECT_FALSE(events->HasDevice(main->Poll()));
  EXPECT_EQ(main->pendingRequest, 0);
  EXPECT_EQ(main->configurationModified, 0);
  EXPECT_EQ(main->rebuildRate, 1);
  EXPECT_NE(main->Find("CHANNELVT_0"), nullptr);
  EXPECT_NE(main->PromptHelpWindow(), nullptr);
  for (PerformanceGraph* graph : {frame->firstGraph, frame->secondGraph})
    if (graph != nullptr) {
      EXPECT_FALSE(graph->series.baselineSet) << "the other server's counters start a new baseline";
    }
  if (own) frame->firstGraph = nullptr;
}

TEST_F(ToggleCommandsTest, AConnectRequestClosesItsWindowAndStaysLocalWhenNoLineIsMade) {
  Open();
  // The counter is static so that the lambda can reach it without a capture. It is set back to 0
  // on each run, since a static keeps its value when the test is repeated in one process.
  static int made = 0;
  made = 0;
  ToggleCommandsValues().MakeRemoteLine = [](const NetNameRecord&, ModemLine*, HWND, LineStatusWindow*) -> ModemLine* {
    ++made;
    return nullptr;  // "COM PORT Failure" was said
  };
  auto* request = new ConnectRequest;
  request->window = new UIW_WINDOW("RAIDSCRN.DAT~ABOUT_WINDOW");
  windows->Attach(request->window);
  request->entry = std::make_unique<NetNameRecord>();
  // The third argument tells the two cases apart: 1 asks for the connection, and the 0 sent
  // further down only reports a closed list, so the counter stays at 1. The request is handed over
  // with the event and not deleted here.
  main->Event(UI_EVENT(EV_CONNECT_REMOTE, 0, 1, request));
  EXPECT_EQ(made, 1);
  EXPECT_EQ(main->RemoteLine(), nullptr);
  EXPECT_FALSE(FrontIs("ABOUT_WINDOW"));

  auto* closedOnly = new ConnectRequest;  // the list window was only closed
  main->Event(UI_EVENT(EV_CONNECT_REMOTE, 0, 0, closedOnly));
  EXPECT_EQ(made, 1);
}

TEST_F(ToggleCommandsTest, TheRemoteServerListOffersItsServersAndSwitchesToTheOneChosen) {
  Open();
  const std::filesystem::path before = std::filesystem::current_path();
  // REMOTE.DES is looked up by its bare name, so the scratch directory has to be current while the
  // command runs.
  std::filesystem::current_path(scratch.path());
  WriteFile(scratch.PathOf("REMOTE.DES"), "2\nUnix_One 1 LOCAL\nUnix_Two 2 LOCAL\n");
  user.Then("the remote servers", [] { return FrontIs("SERVER_SELECTION_1"); }, [] {
    auto* window = dynamic_cast<ServerSelectionWindow*>(Front());
    ASSERT_NE(window, nullptr);
    // Items count from 0, so Item(1) is the second server, Unix_Two.
    window->Combo()->Choose(window->Combo()->list.Item(1));
    // The access choice is queued ahead of OK because OK ends the dialog, and a choice behind it
    // would come too late.
    EventManager::Current()->Put(UI_EVENT(EV_ACCESS_VIEW_ONLY));
    EventManager::Current()->Put(UI_EVENT(EV_OK));
  });
  main->Event(UI_EVENT(EV_REMOTE_SERVER_LIST));
  std::filesystem::current_path(before);
  EXPECT_TRUE(user.Done());
  EXPECT_FALSE(FrontIs("SERVER_SELECTION_1"));
  UI_EVENT next;
  bool switched = false;
  // The switch is only queued by the dialog. Taking the event here keeps it from being carried
  // out, and the unique_ptr frees the name that the main window would otherwise have taken over.
  while (events->Get(next, Q_NO_BLOCK | Q_NO_POLL) == 0) {
    if (next.type != EV_SWITCH_SERVER) continue;
    std::unique_ptr<char[]> name(static_cast<char*>(next.data));
    EXPECT_STREQ(name.get(), "Unix_Two");
    switched = true;
  }
  EXPECT_TRUE(switched);
}

}  // namespace
}  // namespace shelltest
