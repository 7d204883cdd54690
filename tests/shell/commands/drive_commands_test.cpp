// The drive, channel and processor commands through the main window's switch over a scripted
// adapter: the questions asked, the request sent with its arguments, and what the views then
// show.
#include "engine/requests/completion_callbacks.h"
#include "shell/adapter_panel/device_item.h"
#include "tests/shell/commands/flow_fixture.h"
#include "windows/preview/batch_operation_window.h"
#include "windows/progress/operation_flows.h"

namespace flowtest {
namespace {

using shelltest::ButtonWithText;
using shelltest::ClickAt;
using shelltest::Front;
using shelltest::MessageShown;

// Commands go straight to the main window's Event. A question is opened and answered inside that
// call, so its Answer has to be queued first, and user.Done afterwards proves that the question
// really came up.
class DriveCommandTest : public FlowTest {
protected:
  // The machine is completed here, before a test calls OpenScripted, so that the window finds it
  // on connecting. Channel 0 then has members at targets 0 to 2 with target 1 failed, a ready disk
  // at 3 and a processor at 6.
  void SetUp() override {
    FlowTest::SetUp();
    FailedRaid5();
    adapter.AddDevice(0, 6, 3, "PROCESSOR");
    adapter.SetState(0, 3, DEV_READY);
  }
  // The line is copied into the step, but the button text is kept as a pointer, so it has to
  // outlive the step, as the string literals passed here do.
  void Answer(const std::string& line, const char* button) {
    user.Then(line, [line] { return MessageShown(line); }, [button] { ClickAt(ButtonWithText(Front(), button)); });
  }
  // Completes the format waiting in the queue for its worker, as its completion event would.
  void CompleteFormat(int32_t status, int index) {
    // A slot matches when its code without the running bit is the format request and its argument
    // is the device index, so a waiting request and a running one are both found.
    for (int i = 0; i < REQUEST_SLOTS; ++i) {
      const RequestSlot& slot = main->Queue()->Slot(i);
      if ((slot.code & ~REQ_RUNNING) == REQ_FORMAT_DEVICE && slot.arg == index && slot.block != nullptr) {
        RequestBlock* block = slot.block;
        // The block leaves the slot before the callback receives it. If the slot kept the pointer,
        // queue and callback would both hold the same block.
        const_cast<RequestSlot&>(slot).block = nullptr;
        OnFormatDone(status, index, block);
        return;
      }
    }
    // Without a matching slot the callback would not run, so the test is failed here explicitly.
    ADD_FAILURE() << "no format queued for " << index;
  }
};

struct StateCase {
  const char* what;
  EVENT_TYPE code;
  int channel, target;
  uint8_t opcode;  // 0: nothing may be sent
  int p3;          // -1: not checked
};

// The cases share one machine and run in order, so the state left by one is the start of the next:
// target 3 is made a hot spare first and failed after that.
TEST_F(DriveCommandTest, DeviceStateCommandsSendTheirRequests) {
  OpenScripted();
  // Taken before the first case changes the drive. Channel 0, target 3 is device 3, and its size
  // is the third argument expected in the hot spare request.
  const uint32_t spareSize = Panel()->DisplayImage().devices[3].size;
  const std::vector<StateCase> cases = {
      {"hot spare of a ready drive", EV_MAKE_HOTSPARE, 0, 3, PCMD_MAKE_HOTSPARE, static_cast<int>(spareSize)},
      {"fail a drive of no logical drive: no question", EV_FAIL_DRIVE, 0, 3, OP_SET_DEVICE_STATE, 4},
      {"spin down a failed drive", EV_SPIN_DOWN, 0, 1, OP_STOP_DEVICE, -1},
      {"spin up a failed drive", EV_SPIN_UP, 0, 1, OP_START_DEVICE, 2},
      {"spin down a member in use is refused", EV_SPIN_DOWN, 0, 0, 0, -1},
      {"spin up a member in use is refused", EV_SPIN_UP, 0, 2, 0, -1},
      {"narrow termination", EV_TERMINATE_NARROW, 1, 0, OP_ACTIVATE_CHANNEL, -1},
      {"properties of the adapter's own target", EV_DEVICE_PROPERTY, 0, 7, 0, -1},
  };
  for (const StateCase& c : cases) {
    // Emptied for each case, so that LastCall cannot find a request sent by an earlier one.
    calls.clear();
    EXPECT_EQ(main->Event(UI_EVENT(c.code, c.channel, c.target)), c.code) << c.what;
    // The pass also runs for the refused commands, so a request that was merely queued would show
    // up in calls too.
    Tick();
    if (c.opcode == 0) {
      // The streamed text is evaluated only when the expectation fails, and then calls has a first
      // entry to name.
      EXPECT_TRUE(calls.empty()) << c.what << " sent " << int(calls.front().opcode);
      continue;
    }
    // With no such request LastCall gives opcode 0, which the next expectation reports.
    const Call call = LastCall(c.opcode);
    EXPECT_EQ(call.opcode, c.opcode) << c.what;
    // This request does not carry the device position: for channel 1, target 0 the arguments are 1
    // and 2.
    if (c.code == EV_TERMINATE_NARROW) {
      EXPECT_EQ(call.p1, 1) << c.what;
      EXPECT_EQ(call.p2, 2) << c.what;
    } else {
      EXPECT_EQ(call.p1, c.channel) << c.what;
      EXPECT_EQ(call.p2, c.target) << c.what;
    }
    if (c.p3 >= 0) {
      EXPECT_EQ(call.p3, c.p3) << c.what;
    }
  }
  // Comes from the second case. Log lines count channels from 1 and targets from 0, so channel 0,
  // target 3 reads CHNL 1 TARG 3.
  EXPECT_NE(Log().find("DRIVE FAILED in CHNL 1 TARG 3"), std::string::npos) << Log();
}

TEST_F(DriveCommandTest, ChannelsAskFirst) {
  OpenScripted();
  Answer("Going to Deactivate...", "~Cancel");
  main->Event(UI_EVENT(EV_CHANNEL_DEACTIVATE, 1));
  // Sent counts over the whole test, so the cancelled question has to be checked before the
  // confirmed one adds its request.
  EXPECT_EQ(Sent(OP_DEACTIVATE_CHANNEL), 0);
  Answer("Going to Deactivate...", "~OK");
  main->Event(UI_EVENT(EV_CHANNEL_DEACTIVATE, 1));
  Answer("Going to Activate...", "~OK");
  main->Event(UI_EVENT(EV_CHANNEL_ACTIVATE, 1));
  EXPECT_TRUE(user.Done());
  // No Tick was made, so both requests went out before Event returned. The argument is the channel
  // as given, counted from 0.
  EXPECT_EQ(LastCall(OP_DEACTIVATE_CHANNEL).p1, 1);
  EXPECT_EQ(LastCall(OP_ACTIVATE_CHANNEL).p1, 1);
  // An erase cancelled marks nothing.
  Answer("Going to Erase...", "~Cancel");
  main->Event(UI_EVENT(EV_ERASE, 2, 2));
  EXPECT_EQ(Sent(PCMD_ERASE_DEVICE), 0);
}

TEST_F(DriveCommandTest, AFormatIsAskedShownAndItsFailureSaid) {
  OpenScripted();
  // A member is refused, with no request.
  Answer("Only a ready or failed drive can be formatted.", "~OK");
  main->Event(UI_EVENT(EV_FORMAT, 0, 0));
  EXPECT_EQ(Sent(PCMD_FORMAT_DEVICE), 0);

  Answer("Going to Format...", "~OK");
  main->Event(UI_EVENT(EV_FORMAT, 0, 3));
  EXPECT_TRUE(user.Done());
  EXPECT_EQ(Sent(PCMD_FORMAT_DEVICE), 1);
  // The same item is followed from start to failure, because the flag, the row and the display
  // image have to change together and return together.
  DeviceItem* item = Panel()->DeviceList(0)->Item(3);
  EXPECT_EQ(item->formatRunning, 1);
  EXPECT_EQ(RowText(0, 3), "(3)READY-Format");
  EXPECT_EQ(Panel()->DisplayImage().devices[3].state, DEV_FORMAT);

  Answer("Format failed on Channel 1 Target 3.", "~OK");
  // A status other than 0 is a failure. The callback opens the message itself, so the answer above
  // had to be queued before this call.
  CompleteFormat(1, DeviceIndex(0, 3));
  EXPECT_TRUE(user.Done());
  EXPECT_EQ(item->formatRunning, 0);
  EXPECT_EQ(RowText(0, 3), "(3)READY");
  // A failed format puts the drive back to ready, the state it had before, and not to failed.
  EXPECT_EQ(Panel()->DisplayImage().devices[3].state, DEV_READY);
  EXPECT_NE(Log().find("Format failed on CHNL 1 TARG 3 "), std::string::npos) << Log();
}

TEST_F(DriveCommandTest, ABatchFormatAsksNothingAndSkipsMembers) {
  OpenScripted();
  // The window is filled in by hand and handed over as the event's data, in place of a user's
  // choice. No Answer is queued, as a batch is expected to ask nothing.
  auto* batch = new BatchOperationWindow("raidscrn.dat~FORMAT_DRIVE", Panel(), EV_BATCH_FORMAT);
  batch->mode = EV_BATCH_FORMAT;
  batch->chosenCount = 2;
  batch->chosenChannels[0] = 0;
  batch->chosenTargets[0] = 0;  // a member: skipped without a word
  batch->chosenChannels[1] = 0;
  batch->chosenTargets[1] = 3;
  main->Event(UI_EVENT(EV_BATCH_START, EV_OK, 0, batch));
  // Two drives were chosen and one request went out, which is how the skipped member shows.
  EXPECT_EQ(Sent(PCMD_FORMAT_DEVICE), 1);
  EXPECT_EQ(LastCall(PCMD_FORMAT_DEVICE).p2, 3);
  CompleteFormat(0, DeviceIndex(0, 3));
  EXPECT_EQ(RowText(0, 3), "(3)READY");
}

TEST_F(DriveCommandTest, TheProcessorSelfTestTellsItsThreeOutcomes) {
  OpenScripted();
  // One answer is used per command, in this order. The second value is stored low byte first, so
  // 0x002405 arrives as 05, 24, 00: the sense key, ASC and ASCQ expected below.
  Script(PCMD_DEVICE_SELF_TEST, {{CMD_OK, 0}, {static_cast<CommandResult>(2), 0x002405}, {CMD_FAILED, 0}});
  Answer("Diagnostics has passed successfully", "~OK");
  main->Event(UI_EVENT(EV_PROC_DIAGNOSTICS, 0, 6));
  EXPECT_TRUE(user.Done());
  std::vector<std::string> lines;
  user.Then("the sense bytes", [] { return MessageShown("Sense Key 05"); }, [&lines] {
    // The texts are copied before OK is clicked, while the message window is still open.
    lines = shelltest::PromptTexts(Front());
    ClickAt(ButtonWithText(Front(), "~OK"));
  });
  main->Event(UI_EVENT(EV_PROC_DIAGNOSTICS, 0, 6));
  EXPECT_TRUE(user.Done());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "ASC       24"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "ASCQ      00"), lines.end());
  Answer("Processor Diagnostics has failed", "~OK");
  main->Event(UI_EVENT(EV_PROC_DIAGNOSTICS, 0, 6));
  EXPECT_TRUE(user.Done());
}

TEST_F(DriveCommandTest, TheSpeakerBlocksAreFreedByTheirCallback) {
  OpenScripted();
  main->Event(UI_EVENT(EV_SPEAKER_TEST, 0, 6));
  main->Event(UI_EVENT(EV_SPEAKER_SILENCE, 0, 6));
  Tick();
  // One request per command shows that the callbacks ended the work without sending it again.
  EXPECT_EQ(Sent(PCMD_ENCLOSURE_ALARM_TEST), 1);
  EXPECT_EQ(Sent(PCMD_ENCLOSURE_ALARM_SILENCE), 1);
}

TEST_F(DriveCommandTest, AnAbortFromTheMenuReachesTheRunningRebuild) {
  OpenScripted();
  main->Event(UI_EVENT(EV_REBUILD, 0, 1));
  // The progress window appears once this pass has started the rebuild. Channel 0, target 1 is
  // device 1, hence PD_PROG_1.
  Tick();
  ProgressWindow* window = ProgressOf(MonitorKind::Rebuild, "PD_PROG_1");
  ASSERT_NE(window, nullptr);
  Answer("Going to Abort Rebuild...", "~OK");
  main->Event(UI_EVENT(EV_ABORT_REBUILD, 0, 1));
  EXPECT_TRUE(user.Done());
  // Confirming the abort only sets a flag on the progress window. The first of the next two passes
  // brings a progress answer, which queues the abort, and the second sends it.
  EXPECT_EQ(window->abortRequested, 1);
  Tick(2);
  EXPECT_EQ(Monitor(MonitorKind::Rebuild), nullptr);
  EXPECT_EQ(Sent(OP_ABORT_REBUILD), 1);
}

TEST_F(DriveCommandTest, ARebuildFoundRunningIsFollowedOnRequest) {
  OpenScripted();
  // Marking changes the row and notes that a monitor is still owed. The progress command below
  // opens it and clears that note.
  main->Event(UI_EVENT(EV_MARK_REBUILDING, 0, 1));
  DeviceItem* item = Panel()->DeviceList(0)->Item(1);
  EXPECT_EQ(item->monitorPending, 1);
  EXPECT_EQ(RowText(0, 1), "(1)A1-2-Rebuild");
  main->Event(UI_EVENT(EV_REBUILD_PROGRESS, 0, 1));
  EXPECT_EQ(item->monitorPending, 0);
  ASSERT_NE(ProgressOf(MonitorKind::Rebuild, "PD_PROG_1"), nullptr);
  // Asked again with the frame open: only brought forward.
  main->Event(UI_EVENT(EV_REBUILD_PROGRESS, 0, 1));
  EXPECT_EQ(Monitor(MonitorKind::Rebuild)->ChildCount(), 1);
  // From here the progress answer is 100, so a single pass ends the rebuild, closes the frame and
  // clears the running flag.
  Script(OP_REBUILD_PROGRESS, {{CMD_OK, 100}});
  Tick();
  EXPECT_EQ(Monitor(MonitorKind::Rebuild), nullptr);
  EXPECT_EQ(item->rebuildRunning, 0);
}

}  // namespace
}  // namespace flowtest
