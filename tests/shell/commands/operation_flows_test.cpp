// The long-operation flows over a scripted adapter: what RAID.LOG, the notices, the monitor
// frames, the menu items, the rows and the icons hold at each step, and that each block is freed
// once (the ASan build sees a second free or a leak).
#include "engine/requests/completion_callbacks.h"
#include "engine/requests/dispatcher_state.h"
#include "shell/commands/command_routes.h"
#include "shell/graphics/logical_drive_button.h"
#include "shell/main_window/pending_drives.h"
#include "tests/shell/commands/flow_fixture.h"
#include "windows/progress/operation_flows.h"
#include "windows/progress/reconstruction_details_window.h"

namespace flowtest {
namespace {
using shelltest::Front;
using shelltest::WriteFile;

using Notice = std::vector<int>;

// Counting instead of searching lets the tests catch a line that was logged twice. The search
// resumes one character further on, so overlapping matches count as well.
int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Builds the block as a logical-drive flow expects it: the window as owner, its queue as context
// and the icon as item. The receiver takes the block over, so a caller does not free it. The
// default of 4 bytes fits a progress value, and a reconstruction needs 16.
RequestBlock* LogicalDriveBlock(MainWindow* main, LogicalDriveButton* icon, size_t size = 4) {
  RequestBlock* block = NewRequestBlock();
  block->data = NewRequestBuffer(size);
  block->owner = main;
  block->context = main->Queue();
  block->item = icon;
  return block;
}

// Each test sets up its machine first and then calls OpenScripted, as the window reads the machine
// while connecting. After that the test moves time itself, one dispatcher pass per Tick, so the
// state between two passes can be checked.
class OperationFlowTest : public FlowTest {};

TEST_F(OperationFlowTest, ARebuildRunsToItsEndInOneMonitor) {
  FailedRaid5();
  OpenScripted();
  ASSERT_EQ(RowText(0, 1), "(1)A1-2-Fail");
  ASSERT_FALSE(MenuEnabled("REBUILD_WIN"));
  // A progress request takes one answer per pass, so the rebuild is at 40 after the first and over
  // after the second.
  Script(OP_REBUILD_PROGRESS, {{CMD_OK, 40}, {CMD_OK, 100}});
  // Drops the requests made while connecting, so that Sent counts from the command on.
  opcodes.clear();

  EXPECT_EQ(main->Event(UI_EVENT(EV_REBUILD, 0, 1)), EV_REBUILD);
  EXPECT_EQ(Front(), main);  // the wait window is gone once the device answered
  // The device is started before Event returns, while the rebuild itself waits for the next pass.
  EXPECT_EQ(Sent(OP_START_DEVICE), 1);
  Tick();  // the rebuild starts
  EXPECT_EQ(Count(Log(), "Rebuild Started on  CHNL 1 TARG 1."), 1) << Log();
  // The window's name carries the device index counted from 0, while its title counts the channel
  // from 1.
  ProgressWindow* window = ProgressOf(MonitorKind::Rebuild, "PD_PROG_1");
  ASSERT_NE(window, nullptr);
  EXPECT_STREQ(window->Text(), "CHNL - 1, TRGT - 1");
  EXPECT_STREQ(Monitor(MonitorKind::Rebuild)->Text(), "REBUILD");
  EXPECT_TRUE(MenuEnabled("REBUILD_WIN"));
  EXPECT_EQ(RowText(0, 1), "(1)A1-2-Rebuild");
  Tick();
  EXPECT_EQ(window->value, 40);
  Tick();  // 100: the end
  EXPECT_EQ(Monitor(MonitorKind::Rebuild), nullptr);
  EXPECT_FALSE(MenuEnabled("REBUILD_WIN"));
  // The plain form of the line must be absent, since this entry carries a time after the text.
  EXPECT_EQ(Count(Log(), "Rebuild completed on CHNL 1 TARG 1 \n"), 0);  // timed line
  EXPECT_EQ(Count(Log(), "Rebuild completed on CHNL 1 TARG 1  - "), 1) << Log();
  EXPECT_TRUE(Notices().empty());  // success posts no notice
  EXPECT_EQ(Panel()->DeviceList(0)->Item(1)->rebuildRunning, 0);
  // The item may not go on pointing at the request block once the rebuild has ended.
  EXPECT_EQ(Panel()->DeviceList(0)->Item(1)->progressRequest, nullptr);
}

TEST_F(OperationFlowTest, StartDeviceFailureOpensNoMonitor) {
  FailedRaid5();
  OpenScripted();
  adapter.failing[OP_START_DEVICE] = CMD_FAILED;
  main->Event(UI_EVENT(EV_REBUILD, 0, 1));
  // Several passes are made, so that a rebuild left in the queue by mistake would have time to
  // start.
  Tick(3);
  EXPECT_EQ(Front(), main);
  EXPECT_EQ(Monitor(MonitorKind::Rebuild), nullptr);
  EXPECT_EQ(Sent(OP_START_REBUILD), 0);
  // The failure notice gives the target first and then the channel: 1 and 0 for channel 0, target
  // 1.
  EXPECT_EQ(Notices(), (std::vector<Notice>{{EV_ERR_START_DEVICE, 1, 0}}));
  EXPECT_EQ(Panel()->DeviceList(0)->Item(1)->rebuildRunning, 0);
}

TEST_F(OperationFlowTest, RebuildFromAnotherFrontWindowStartsNothing) {
  FailedRaid5();
  OpenScripted();
  auto* other = new UIW_WINDOW(0, 0, 10, 5);
  windows->Attach(other);
  opcodes.clear();
  // The command is taken up only with the main window in front. With another window there it
  // returns -1 in place of its own code.
  EXPECT_EQ(main->Event(UI_EVENT(EV_REBUILD, 0, 1)), -1);
  // The window manager has to let go of the window before it is deleted.
  windows->Remove(other);
  delete other;
  EXPECT_EQ(Sent(OP_START_DEVICE), 0);
}

TEST_F(OperationFlowTest, AbortsConfirmedAreQueuedWithTheNextProgressAnswer) {
  FailedRaid5();
  OpenScripted();
  main->Event(UI_EVENT(EV_REBUILD, 0, 1));
  // The first pass starts the rebuild and the second brings its first progress answer.
  Tick(2);
  ProgressWindow* window = ProgressOf(MonitorKind::Rebuild, "PD_PROG_1");
  ASSERT_NE(window, nullptr);

  // Refused first: 27503, and the bar goes on being followed.
  adapter.failing[OP_ABORT_REBUILD] = CMD_FAILED;
  // Set by hand, as a confirmed question would leave it. The flag is looked at when the next
  // progress answer comes in, so the abort goes out one pass after that.
  window->abortRequested = 1;
  Tick();  // progress answer: the abort is queued, the flag taken
  EXPECT_EQ(window->abortRequested, 0);
  Tick();  // the abort fails
  // Abort notices give the channel first and then the target, the other way round from the failure
  // notices of a start or a rebuild.
  EXPECT_EQ(Notices(), (std::vector<Notice>{{EV_ERR_ABORT_REBUILD, 0, 1}}));
  EXPECT_EQ(Count(Log(), "Error on Abort Rebuilding CHNL 1 TARG 1 "), 1) << Log();
  ASSERT_EQ(ProgressOf(MonitorKind::Rebuild, "PD_PROG_1"), window);
  // A refused abort must not stop the polling: the same window stays, and the next pass sends
  // exactly one more progress request.
  const int progressBefore = Sent(OP_REBUILD_PROGRESS);
  Tick();
  EXPECT_EQ(Sent(OP_REBUILD_PROGRESS), progressBefore + 1);

  adapter.failing.erase(OP_ABORT_REBUILD);
  window->abortRequested = 1;
  // One pass takes the flag with a progress answer and the other sends the abort, which now
  // succeeds and closes the frame.
  Tick(2);
  EXPECT_EQ(Monitor(MonitorKind::Rebuild), nullptr);
  EXPECT_EQ(Notices(), (std::vector<Notice>{{EV_REBUILD_ABORTED, 0, 1}}));
  EXPECT_EQ(Count(Log(), "Rebuilding aborted successfully on CHNL 1 TARG 1 "), 1) << Log();
}

TEST_F(OperationFlowTest, TwoRebuildsShareOneFrame) {
  FailedRaid5();
  adapter.AddLogicalDrive(1, {{1, 0}, {1, 1}});
  adapter.AddDisk(1, 0);
  adapter.AddDisk(1, 1);
  adapter.SetState(1, 1, DEV_FAILED);
  OpenScripted();
  main->Event(UI_EVENT(EV_REBUILD, 0, 1));
  main->Event(UI_EVENT(EV_REBUILD, 1, 1));
  Tick();
  MdiMonitorWindow* frame = Monitor(MonitorKind::Rebuild);
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->ChildCount(), 2);
  // Device indexes run on by 16 per channel, so channel 1, target 1 is 16 + 1 = 17.
  ProgressWindow* second = ProgressOf(MonitorKind::Rebuild, "PD_PROG_17");
  ASSERT_NE(second, nullptr);
  EXPECT_STREQ(second->Text(), "CHNL - 2, TRGT - 1");
  // The first fails; the frame stays with the second.
  Script(OP_REBUILD_PROGRESS, {{CMD_FAILED, 10}, {CMD_OK, 20}});
  Tick();
  EXPECT_EQ(Monitor(MonitorKind::Rebuild), frame);
  EXPECT_EQ(frame->ChildCount(), 1);
  EXPECT_EQ(ProgressOf(MonitorKind::Rebuild, "PD_PROG_17"), second);
  EXPECT_EQ(Count(Log(), "Error on Rebuilding CHNL 1 TARG 1 "), 1) << Log();
  EXPECT_EQ(Notices(), (std::vector<Notice>{{EV_ERR_REBUILD, 1, 0}}));
  // The menu item follows the frame and not the single rebuild, so it stays enabled while one
  // window is left.
  EXPECT_TRUE(MenuEnabled("REBUILD_WIN"));
  Script(OP_REBUILD_PROGRESS, {{CMD_OK, 100}});
  Tick();
  EXPECT_EQ(Monitor(MonitorKind::Rebuild), nullptr);
}

TEST_F(OperationFlowTest, AnInitializeAbortedBeforeItStartedOpensNoMonitor) {
  FailedRaid5();
  OpenScripted();
  LogicalDriveButton* icon = Panel()->Icon(0);
  icon->initializeWord = 1;
  // Puts the drive in the state of an abort confirmed while the initialization was still waiting
  // to start.
  icon->abortRequested = 1;
  // Enqueue makes a pass of its own, so the start has already been answered when it returns and
  // the log can be checked without a Tick.
  main->Queue()->Enqueue(REQ_INITIALIZE, 0, OnInitializeStarted, LogicalDriveBlock(main, icon));
  EXPECT_EQ(Count(Log(), "INITIALIZATION started on Logical Drive 1"), 1) << Log();
  // The start callback takes the flag and queues the abort in place of the progress polling, which
  // is why no monitor opens and the next pass sends the abort.
  EXPECT_EQ(icon->abortRequested, 0);
  EXPECT_EQ(Monitor(MonitorKind::Initialize), nullptr);
  Tick();
  EXPECT_EQ(Sent(OP_ABORT_INITIALIZE), 1);
  EXPECT_EQ(Count(Log(), "Aborted INITIALIZATION successfully on Logical Drive 1"), 1) << Log();
  EXPECT_EQ(Monitor(MonitorKind::Initialize), nullptr);
  EXPECT_FALSE(MenuEnabled("INITIALIZE_WIN"));
  EXPECT_EQ(icon->initializeWord, 0);
}

TEST_F(OperationFlowTest, InitializeFollowsTheValueInTheStatusLine) {
  FailedRaid5();
  OpenScripted();
  LogicalDriveButton* icon = Panel()->Icon(0);
  icon->initializeWord = 1;
  Script(OP_INITIALIZE_PROGRESS, {{CMD_OK, 30}, {CMD_OK, 100}});
  main->Queue()->Enqueue(REQ_INITIALIZE, 0, OnInitializeStarted, LogicalDriveBlock(main, icon));
  EXPECT_STREQ(Object("LSTATUS1")->Text(), "Initialize:");
  EXPECT_TRUE(MenuEnabled("INITIALIZE_WIN"));
  // The name counts logical drives from 0, while the title and the log count them from 1.
  ProgressWindow* window = ProgressOf(MonitorKind::Initialize, "LD_PROG_0");
  ASSERT_NE(window, nullptr);
  EXPECT_STREQ(window->Text(), "Logical Drive 1");
  Tick();
  EXPECT_STREQ(Object("LDISP_0")->Text(), "30%");
  Tick();
  EXPECT_EQ(Monitor(MonitorKind::Initialize), nullptr);
  // The status fields are cleared to a single space, not to an empty text.
  EXPECT_STREQ(Object("LDISP_0")->Text(), " ");
  EXPECT_STREQ(Object("LSTATUS1")->Text(), " ");
  EXPECT_EQ(Count(Log(), "Initilized successfully Logical Drive 1"), 1) << Log();
  EXPECT_TRUE(Notices().empty());
}

TEST_F(OperationFlowTest, ACheckEndingInFailureAtOneHundredCuredInconsistencies) {
  FailedRaid5();
  OpenScripted();
  LogicalDriveButton* icon = Panel()->Icon(0);
  icon->checkWord = 1;
  // Result 2 together with the value 100 means that the check reached its end and cured what it
  // found, so the flow reports cured inconsistencies and not an error.
  Script(OP_CHECK_CONSISTENCY_PROGRESS, {{CMD_OK, 50}, {static_cast<CommandResult>(2), 100}});
  main->Queue()->Enqueue(REQ_CHECK_CONSISTENCY, 0, OnCheckConsistencyStarted, LogicalDriveBlock(main, icon));
  EXPECT_STREQ(Object("LSTATUS2")->Text(), "Chk Consistency:");
  Tick(2);
  EXPECT_EQ(Count(Log(), "Inconsistencies cured on Logical Drive 1"), 1) << Log();
  EXPECT_EQ(Notices(), (std::vector<Notice>{{EV_INCONSISTENCIES_CURED, 0, 0}}));
  EXPECT_EQ(Monitor(MonitorKind::CheckConsistency), nullptr);
  EXPECT_EQ(icon->checkWord, 0);
}

TEST_F(OperationFlowTest, TheTimedTestEndsAfterTenPassesWithoutACommand) {
  FailedRaid5();
  OpenScripted();
  const int category = 2;
  DeviceItem* item = Panel()->DeviceList(0)->Item(3);
  item->diagnosticsRunning = 1;
  item->SaveState(DEV_READY);
  RequestBlock* block = NewRequestBlock();
  block->data = NewRequestBuffer(4);
  block->context = main->Queue();
  block->owner = main;
  block->item = item;
  // The item points at the block as it does during a running test, so its being cleared at the end
  // can be seen.
  item->progressRequest = block;
  // The wait ends at the tenth pass: Enqueue makes the first, Tick(8) brings the count to nine
  // with the test still running, and the single Tick after it is the tenth.
  main->Queue()->Enqueue(REQ_WAIT_PASSES, DeviceIndex(0, 3), OnTimedTestDone, block, category);
  opcodes.clear();
  Tick(8);  // the pass of the queueing was the first
  EXPECT_EQ(item->diagnosticsRunning, 1);
  Tick();
  EXPECT_EQ(item->diagnosticsRunning, 0);
  EXPECT_EQ(item->progressRequest, nullptr);
  // The wait is counted in the dispatcher alone, so no request reaches the adapter while it lasts.
  EXPECT_TRUE(opcodes.empty());
  EXPECT_EQ(Monitor(MonitorKind::Diagnostics), nullptr);
  EXPECT_TRUE(Notices().empty());
}

TEST_F(OperationFlowTest, ADiagnosticThatFailsEndsInsteadOfPollingForEver) {
  FailedRaid5();
  OpenScripted();
  DeviceItem* item = Panel()->DeviceList(0)->Item(3);
  item->diagnosticsRunning = 1;
  item->SaveState(DEV_READY);
  RequestBlock* block = NewRequestBlock();
  block->data = NewRequestBuffer(4);
  block->context = main->Queue();
  block->owner = main;
  block->item = item;
  // This failure comes in the data and not in the result: the command succeeds and its one
  // progress byte is 0xFF. Taken for an ordinary value it would keep the polling going, since the
  // script repeats its last answer.
  Script(PCMD_DIAG_PROGRESS, {{CMD_OK, 20}, {CMD_OK, 0xFF}});
  main->Queue()->Enqueue(REQ_START_DIAGNOSTICS, DeviceIndex(0, 3), OnDiagnosticsStarted, block, 0, 0);
  ASSERT_NE(Monitor(MonitorKind::Diagnostics), nullptr);
  EXPECT_STREQ(Monitor(MonitorKind::Diagnostics)->Text(), "DIAGNOSTICS");
  EXPECT_TRUE(MenuEnabled("DIAG_EXTERNAL"));
  Tick(2);
  EXPECT_EQ(Monitor(MonitorKind::Diagnostics), nullptr);
  EXPECT_EQ(Notices(), (std::vector<Notice>{{EV_ERR_DIAGNOSTICS, 3, 0}}));
  EXPECT_EQ(item->diagnosticsRunning, 0);
  // The count is taken after the end, and three more passes must not add to it.
  const int sent = Sent(PCMD_DIAG_PROGRESS);
  Tick(3);
  EXPECT_EQ(Sent(PCMD_DIAG_PROGRESS), sent);
}

TEST_F(OperationFlowTest, AReconstructionFailingWithStatusTwoNamesTheTarget) {
  FailedRaid5();
  OpenScripted();
  LogicalDriveButton* icon = Panel()->Icon(0);
  icon->reconstructionWord = 1;
  // Notes the disk as promised to logical drive 0, as a started reconstruction would have it, so
  // that the failure has something to release.
  AddPendingDrive(0, DeviceIndex(0, 3));
  ReconstructionRequest request;
  request.operation = RECONSTRUCT_ADD_DRIVES;
  request.logicalDrive = 0;
  request.driveCount = 1;
  request.drives[0] = PackDrive(0, 3);
  request.stripeKb = 8;
  request.raidLevel = RECONSTRUCT_LEVEL_UNCHANGED;
  // The start callback takes the details for the log from this shared request, so it has to be
  // filled in before the call. With the level unchanged, the existing and the target level are
  // written as one.
  Dispatcher().SharedReconstructionRequest = request;
  // Called directly and not through the queue, so no adapter command is needed to start this flow.
  OnReconstructionStarted(0, 0, LogicalDriveBlock(main, icon, 16));
  EXPECT_NE(Log().find("Reconstruction Started on Logical Drive 1"), std::string::npos);
  EXPECT_NE(Log().find("\tExisting and Target RAID 5\n\tAdding Drive(s)\n\t\tCHNL 0 TARG 3\n"), std::string::npos) << Log();
  ProgressWindow* window = ProgressOf(MonitorKind::Reconstruction, "LD_PROG_0");
  ASSERT_NE(window, nullptr);
  // The button that aborts other operations opens the details here.
  EXPECT_STREQ(window->Find("ABORT_BUTTON")->Text(), "&Info");
  EXPECT_TRUE(MenuEnabled("RECONST_WIN"));
  // Result 2 selects the notice about the target, and the flow must still release the pending disk
  // and clear the drive's word.
  Script(OP_RECONSTRUCTION_PROGRESS, {{static_cast<CommandResult>(2), 10}});
  Tick();
  EXPECT_EQ(Monitor(MonitorKind::Reconstruction), nullptr);
  EXPECT_EQ(Notices(), (std::vector<Notice>{{EV_ERR_RECONSTRUCT_TARGET, 0, 0}}));
  EXPECT_EQ(FindPendingDrive(0, 3), 0);
  EXPECT_EQ(icon->reconstructionWord, 0);
  EXPECT_EQ(Count(Log(), "Reconstruction failed on Logical Drive 1"), 1);
}

TEST_F(OperationFlowTest, TheStartUpQueryTakesUpARunningReconstruction) {
  FailedRaid5();
  OpenScripted();
  ReconstructionRequest answer;
  answer.operation = RECONSTRUCT_ADD_DRIVES;
  answer.logicalDrive = 0;
  answer.driveCount = 1;
  answer.drives[0] = PackDrive(0, 3);
  answer.stripeKb = 64;
  answer.raidLevel = 5;
  reconstructAnswer = answer;
  // The block has no icon, because the logical drive is not known until the answer names it.
  RequestBlock* block = LogicalDriveBlock(main, nullptr);
  // The fixture answers this request with the 16 bytes of reconstructAnswer. From them the
  // callback finds the icon, marks the drive as reconstructing and registers the disk being added.
  main->Queue()->Enqueue(REQ_RECONSTRUCT, 0, OnReconstructionQueried, block, 4);
  Tick();
  ProgressWindow* window = ProgressOf(MonitorKind::Reconstruction, "LD_PROG_0");
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(Panel()->Icon(0)->reconstructionWord, 1);
  EXPECT_EQ(FindPendingDrive(0, 3), 1);
  // "&Info" twice: one details window, brought forward the second time.
  window->Event(UI_EVENT(EV_CANCEL));
  ASSERT_NE(window->detailsWindow, nullptr);
  ReconstructionDetailsWindow* details = window->detailsWindow;
  window->Event(UI_EVENT(EV_CANCEL));
  EXPECT_EQ(window->detailsWindow, details);
  EXPECT_EQ(Front(), details);
  EXPECT_STREQ(details->Find("LDNO")->Text(), "1");
  EXPECT_STREQ(details->Find("MODE")->Text(), "Addition of Drive(s)");
  // The progress window ends with its details window open: both go.
  Script(OP_RECONSTRUCTION_PROGRESS, {{CMD_OK, 100}});
  Tick();
  EXPECT_EQ(Monitor(MonitorKind::Reconstruction), nullptr);
  // Only the address is looked up, as the details window has gone together with its progress
  // window.
  EXPECT_EQ(windows->Index(details), -1);
  EXPECT_EQ(Count(Log(), "Reconstruction finished on Logical Drive 1"), 1);
  // Pending drives are kept outside the window and would otherwise carry over into the next test.
  RemovePendingDrives(0);
}

TEST_F(OperationFlowTest, AnImplausibleReconstructionAnswerIsNotTakenUp) {
  FailedRaid5();
  OpenScripted();
  ReconstructionRequest answer;
  answer.operation = RECONSTRUCT_ADD_DRIVES;
  answer.logicalDrive = 6;  // the adapter holds one logical drive
  answer.driveCount = 1;
  answer.stripeKb = 64;
  reconstructAnswer = answer;
  main->Queue()->Enqueue(REQ_RECONSTRUCT, 0, OnReconstructionQueried, LogicalDriveBlock(main, nullptr), 4);
  Tick();
  EXPECT_EQ(Monitor(MonitorKind::Reconstruction), nullptr);
  // An icon exists for number 6 even though the adapter has no such drive, so its word is checked
  // to have stayed untouched.
  EXPECT_EQ(Panel()->Icon(6)->reconstructionWord, 0);
  answer.logicalDrive = 0;
  // The logical drive is valid this time, which leaves the stripe size as the value on trial.
  answer.stripeKb = 3;  // no such stripe
  reconstructAnswer = answer;
  main->Queue()->Enqueue(REQ_RECONSTRUCT, 0, OnReconstructionQueried, LogicalDriveBlock(main, nullptr), 4);
  Tick();
  EXPECT_EQ(Monitor(MonitorKind::Reconstruction), nullptr);
}

TEST_F(OperationFlowTest, TheShortFlowsClearThePendingWord) {
  FailedRaid5();
  OpenScripted();
  main->pendingRequest = 1;
  RequestBlock* block = NewRequestBlock();
  block->owner = main;
  // Status 1 is a failure, and the pending word has to be cleared all the same, or the window
  // would go on counting a request as outstanding.
  OnFlushCacheDone(1, 0, block);
  EXPECT_EQ(main->pendingRequest, 0);
  EXPECT_EQ(Notices(), (std::vector<Notice>{{EV_ERR_FLUSH_CACHE, 0, 0}}));

  WriteFile(scratch.PathOf("RAID.LOG"), "old lines\n");
  main->pendingRequest = 1;
  // This block has no owner set, yet the main window's word is expected to be cleared.
  OnLogFileCleared(0, 0, NewRequestBlock());
  EXPECT_EQ(Log(), "");
  EXPECT_EQ(main->pendingRequest, 0);

  // A read log hands its buffer on with the event.
  RequestBlock* read = NewRequestBlock();
  read->data = NewRequestBuffer(16);
  // The address is kept beforehand because the block belongs to the callback once it has been
  // called.
  void* buffer = read->data;
  OnLogFileRead(0, 0, read);
  UI_EVENT event;
  ASSERT_EQ(events->Get(event, Q_NO_BLOCK | Q_NO_POLL), 0);
  EXPECT_EQ(event.type, EV_LOGFILE_READY);
  EXPECT_EQ(event.data, buffer);
  // The buffer passes to whoever takes the event, so the test frees it in the receiver's place.
  FreeRequestBuffer(event.data);
}

}  // namespace
}  // namespace flowtest
