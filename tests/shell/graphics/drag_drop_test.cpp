// Drags on the main window over a scripted adapter, with injected presses, moves and releases:
// the cursor the drag shows over each target, and what a drop queues. The command switch's
// handlers are replaced by a recorder, so the operations themselves do not run here.
#include <gtest/gtest.h>

#include "engine/requests/dispatcher_state.h"
#include "shell/event_codes.h"
#include "shell/graphics/channel_device_list.h"
#include "shell/graphics/drag_drop.h"
#include "shell/graphics/drive_button.h"
#include "shell/graphics/drop_targets.h"
#include "shell/graphics/graphics_state.h"
#include "shell/graphics/logical_drive_button.h"
#include "shell/main_window/pending_drives.h"
#include "tests/shell/graphics/graphics_fixture.h"

namespace shelltest {
namespace {

// Channel 0: a degraded RAID 5 over targets 0-2 (1 failed), a failed disk in no logical drive
// at 5, a ready disk at 6. Channel 1: an optimal RAID 0 over targets 0-1, an optimal RAID 5
// over 2-4. Logical drives 0, 1 and 2 are saved on the adapter.
class DragDropTest : public GraphicsTest {
protected:
  // Logical drives get their slots in the order they are added, so the calls below fill slots 0, 1
  // and 2. The window is not opened here; each test calls OpenRecorded itself and can still change
  // the mode or the adapter before that.
  void SetUp() override {
    GraphicsTest::SetUp();
    adapter.channels = 2;
    for (int t : {0, 1, 2, 5, 6}) adapter.AddDisk(0, t);
    for (int t : {0, 1, 2, 3, 4}) adapter.AddDisk(1, t);
    adapter.AddLogicalDrive(5, {{0, 0}, {0, 1}, {0, 2}});
    adapter.AddLogicalDrive(0, {{1, 0}, {1, 1}});
    adapter.AddLogicalDrive(5, {{1, 2}, {1, 3}, {1, 4}});
    // Failing a member does not degrade its logical drive in this script, so the state of slot 0
    // is set by hand below to match.
    adapter.SetState(0, 1, DEV_FAILED);
    adapter.SetState(0, 5, DEV_FAILED);
    adapter.config.logicalDrives[0].state = LD_DEGRADED;
  }
  // Each helper pumps the messages after injecting, so the handlers have run by the time the test
  // looks at the cursor or the queue.
  void Press(POINT p) {
    ws->InjectButton(p.x, p.y, 1, true);
    Pump();
  }
  // The step from one pixel to the left makes the last move a real change of position, even when
  // the pointer was already there.
  void MoveTo(POINT p) {
    ws->InjectMouseMove(p.x - 1, p.y);
    Pump();
    ws->InjectMouseMove(p.x, p.y);
    Pump();
  }
  void Release(POINT p) {
    ws->InjectButton(p.x, p.y, 1, false);
    Pump();
  }
  // Which drag cursor is shown ("BULLSEYE", "NODROP" or "other").
  static std::string Shown() {
    HCURSOR cursor = GetCursor();
    // A null cursor must not count as a match if loading the drag cursor also gave null.
    if (cursor != nullptr && cursor == LoadDragCursor(DragCursor::kBullseye)) return "BULLSEYE";
    if (cursor != nullptr && cursor == LoadDragCursor(DragCursor::kNoDrop)) return "NODROP";
    return "other";
  }
  UI_WINDOW_OBJECT* Target(const char* name) { return main->Find(name); }

  // Kept in the fixture so that a scripted step can fill it while the message is open and the test
  // can read it afterwards.
  std::vector<std::string> refusal;
};

TEST_F(DragDropTest, AFailedMemberShowsNoDropThenBullseyeOverRebuildAndItsDropAnimatesTheTarget) {
  OpenRecorded();
  Press(Centre(Row(0, 1)));
  // The press alone starts the drag. The pointer is still over the drive's own row, which takes no
  // drop.
  EXPECT_EQ(Shown(), "NODROP");
  MoveTo(Centre(Target("TOOLBAR_1")));
  EXPECT_EQ(Shown(), "NODROP");
  MoveTo(Centre(Target("REBUILD_BUTTON")));
  EXPECT_EQ(Shown(), "BULLSEYE");
  // The trash takes a failed member of a degraded RAID 5 too; the format button a failed disk.
  MoveTo(Centre(Target("TRASH_BUTTON")));
  EXPECT_EQ(Shown(), "BULLSEYE");
  // Initializing is for logical drives, so a physical drive is refused here.
  MoveTo(Centre(Target("INIT_BUTTON")));
  EXPECT_EQ(Shown(), "NODROP");
  MoveTo(Centre(Target("REBUILD_BUTTON")));
  Release(Centre(Target("REBUILD_BUTTON")));
  ASSERT_EQ(Queued(EV_REBUILD).size(), 1u);
  // The events for a physical drive carry the channel in rawCode and the target in modifiers, here
  // 0 and 1.
  EXPECT_EQ(Queued(EV_REBUILD)[0].rawCode, 0);
  EXPECT_EQ(Queued(EV_REBUILD)[0].modifiers, 1);
  // The recorder stands in for the handler: the event arrived there once and no rebuild was begun.
  ASSERT_EQ(RoutedEvents().size(), 1u);
  EXPECT_EQ(RoutedEvents()[0].type, EV_REBUILD);
  EXPECT_EQ(main->rebuildTarget->bitmapName, "rebuilderon");
  EXPECT_EQ(main->rebuildTarget->runningCount, 1);
  // The mark is kept per drive, so the finish event below has to name the same channel and target
  // to end it.
  EXPECT_TRUE(main->rebuildTarget->Busy(0, 1));
  EXPECT_FALSE(GraphicsValues().DriveBullseyeShown);
  EXPECT_EQ(dynamic_cast<DriveButton*>(Row(0, 1))->dragging, 0);
  // A press and release that made up a drag must not count as a click on the row as well.
  EXPECT_TRUE(Queued(EV_DEVICE_MENU).empty());

  // No rebuild runs here, so its end is reported by hand. With the last mark gone the count drops
  // to 0 and the resting picture returns.
  main->rebuildTarget->Event(UI_EVENT(EV_REBUILD_FINISHED, 0, 1));
  EXPECT_EQ(main->rebuildTarget->bitmapName, "rebuilder");
  EXPECT_EQ(main->rebuildTarget->runningCount, 0);
}

TEST_F(DragDropTest, AFailedDriveInNoLogicalDriveIsNotRebuilt) {
  OpenRecorded();
  Press(Centre(Row(0, 5)));
  MoveTo(Centre(Target("REBUILD_BUTTON")));
  EXPECT_EQ(Shown(), "NODROP");
  MoveTo(Centre(Target("FORMAT_BUTTON")));
  // The same drag is accepted here, so the refusal over REBUILD_BUTTON is due to the drive having
  // no logical drive and not to a drag that never began.
  EXPECT_EQ(Shown(), "BULLSEYE");
  MoveTo(Centre(Target("REBUILD_BUTTON")));
  // Dropping on a target that showed NODROP must leave both the queue and the picture as they
  // were.
  Release(Centre(Target("REBUILD_BUTTON")));
  EXPECT_TRUE(Queued(EV_REBUILD).empty());
  EXPECT_EQ(main->rebuildTarget->bitmapName, "rebuilder");
}

TEST_F(DragDropTest, AReadyDiskOnFormatQueuesTheFormatAndOnALogicalDriveIconTheDropOnIt) {
  OpenRecorded();
  Press(Centre(Row(0, 6)));
  MoveTo(Centre(Target("FORMAT_BUTTON")));
  EXPECT_EQ(Shown(), "BULLSEYE");
  Release(Centre(Target("FORMAT_BUTTON")));
  ASSERT_EQ(Queued(EV_FORMAT).size(), 1u);
  EXPECT_EQ(Queued(EV_FORMAT)[0].rawCode, 0);
  EXPECT_EQ(Queued(EV_FORMAT)[0].modifiers, 6);
  EXPECT_EQ(main->formatTarget->bitmapName, "formclok");

  // Onto the optimal RAID 5 (slot 2); the degraded one (slot 0) and the RAID 0 take it too
  // only when optimal: slot 0 refuses.
  Press(Centre(Row(0, 6)));
  MoveTo(Centre(Panel()->Icon(0)));
  EXPECT_EQ(Shown(), "NODROP");
  MoveTo(Centre(Panel()->Icon(2)));
  EXPECT_EQ(Shown(), "BULLSEYE");
  Release(Centre(Panel()->Icon(2)));
  ASSERT_EQ(Queued(EV_DRIVE_DROPPED_ON_LD).size(), 1u);
  // This event packs the drive differently from EV_FORMAT: rawCode holds the device index made of
  // channel and target, and modifiers holds the slot of the logical drive.
  EXPECT_EQ(Queued(EV_DRIVE_DROPPED_ON_LD)[0].rawCode, DeviceIndex(0, 6));
  EXPECT_EQ(Queued(EV_DRIVE_DROPPED_ON_LD)[0].modifiers, 2);

  // A drive already taken into a reconstruction goes nowhere.
  AddPendingDrive(2, DeviceIndex(0, 6));
  Press(Centre(Row(0, 6)));
  MoveTo(Centre(Panel()->Icon(2)));
  EXPECT_EQ(Shown(), "NODROP");
  Release(Centre(Panel()->Icon(2)));
  // Reading the queued events does not remove them, so the 1 is still the earlier drop and the
  // second added nothing.
  EXPECT_EQ(Queued(EV_DRIVE_DROPPED_ON_LD).size(), 1u);
}

TEST_F(DragDropTest, TheTrashTakesAnOptimalRedundantMemberAndRefusesARaid0One) {
  OpenRecorded();
  // Target 0 on channel 1 belongs to the RAID 0 in slot 1, which has no redundancy to make up for
  // a lost member.
  Press(Centre(Row(1, 0)));
  MoveTo(Centre(Target("TRASH_BUTTON")));
  EXPECT_EQ(Shown(), "NODROP");
  Release(Centre(Target("TRASH_BUTTON")));
  EXPECT_TRUE(Queued(EV_REMOVE_DRIVE).empty());

  // Target 3 on channel 1 is a member of the optimal RAID 5 in slot 2, which can do without one
  // disk.
  Press(Centre(Row(1, 3)));
  MoveTo(Centre(Target("TRASH_BUTTON")));
  EXPECT_EQ(Shown(), "BULLSEYE");
  Release(Centre(Target("TRASH_BUTTON")));
  ASSERT_EQ(Queued(EV_REMOVE_DRIVE).size(), 1u);
  EXPECT_EQ(Queued(EV_REMOVE_DRIVE)[0].rawCode, 1);
  EXPECT_EQ(Queued(EV_REMOVE_DRIVE)[0].modifiers, 3);
}

TEST_F(DragDropTest, ADropOnATargetsEdgeIsNotADrop) {
  OpenRecorded();
  const RECT r = ScreenRect(Target("FORMAT_BUTTON"));
  Press(Centre(Row(0, 6)));
  // The point lies exactly on the left border at half height. The same drive is accepted at the
  // centre of this button, so the position alone makes the difference.
  MoveTo(POINT{r.left, (r.top + r.bottom) / 2});
  EXPECT_EQ(Shown(), "NODROP");
  Release(POINT{r.left, (r.top + r.bottom) / 2});
  EXPECT_TRUE(Queued(EV_FORMAT).empty());
}

TEST_F(DragDropTest, InViewOnlyModeNothingIsDraggedButRightClicksOpenTheMenus) {
  // Set before the window is opened, so the whole screen comes up in this mode.
  Dispatcher().ViewOnlyMode = 1;
  OpenRecorded();
  Press(Centre(Row(0, 1)));
  EXPECT_EQ(dynamic_cast<DriveButton*>(Row(0, 1))->dragging, 0);
  MoveTo(Centre(Target("REBUILD_BUTTON")));
  // Without a drag neither drag cursor has to be shown, so the test rules out just the bullseye.
  EXPECT_NE(Shown(), "BULLSEYE");
  Release(Centre(Target("REBUILD_BUTTON")));
  EXPECT_TRUE(Queued(EV_REBUILD).empty());

  const POINT row = Centre(Row(0, 6));
  // Button 3 is the right button. Menus stay available because opening one changes nothing on the
  // adapter.
  ws->InjectButton(row.x, row.y, 3, true);
  ws->InjectButton(row.x, row.y, 3, false);
  Pump();
  ASSERT_EQ(Queued(EV_DEVICE_MENU).size(), 1u);
  EXPECT_EQ(Queued(EV_DEVICE_MENU)[0].rawCode, 0);
  EXPECT_EQ(Queued(EV_DEVICE_MENU)[0].modifiers, 6);

  Press(Centre(Panel()->Icon(2)));
  EXPECT_EQ(Panel()->Icon(2)->dragging, 0);
  Release(Centre(Panel()->Icon(2)));
  const POINT icon = Centre(Panel()->Icon(2));
  ws->InjectButton(icon.x, icon.y, 3, true);
  ws->InjectButton(icon.x, icon.y, 3, false);
  Pump();
  ASSERT_FALSE(Queued(EV_LD_MENU).empty());
  // A logical drive's menu event names its slot in rawCode; the newest event is the one from this
  // click.
  EXPECT_EQ(Queued(EV_LD_MENU).back().rawCode, 2);
}

TEST_F(DragDropTest, AClickOnARowOpensItsDeviceMenu) {
  OpenRecorded();
  const POINT row = Centre(Row(0, 6));
  ws->InjectClick(row.x, row.y);
  Pump();
  ASSERT_EQ(Queued(EV_DEVICE_MENU).size(), 1u);
  EXPECT_EQ(Queued(EV_DEVICE_MENU)[0].modifiers, 6);
  // The event carries the list the row belongs to, not the row itself.
  EXPECT_EQ(Queued(EV_DEVICE_MENU)[0].data, Object("CHANNELVT_0"));
  // The click is reported once, as a device menu, and not a second time as a general item click.
  EXPECT_TRUE(Queued(EV_ITEM_CLICKED).empty());
}

TEST_F(DragDropTest, AnIconOnInitAsksOnceAndQueuesTheInitializationAlreadyAnswered) {
  OpenRecorded();
  // The answer has to be scripted before the drop, because the question opens and is answered
  // while Release pumps the messages.
  user.Then("the question", [] { return MessageShown("Drive already Saved. Initialize ?"); },
            [] { ClickAt(ButtonWithText(Front(), "~OK")); });
  Press(Centre(Panel()->Icon(2)));
  EXPECT_EQ(Shown(), "NODROP");
  MoveTo(Centre(Target("INIT_BUTTON")));
  EXPECT_EQ(Shown(), "BULLSEYE");
  // Passing over a second target that also accepts must not queue anything for it; only the place
  // of the release counts.
  MoveTo(Centre(Target("PARITY_BUTTON")));
  EXPECT_EQ(Shown(), "BULLSEYE");
  MoveTo(Centre(Target("INIT_BUTTON")));
  Release(Centre(Target("INIT_BUTTON")));
  EXPECT_TRUE(user.Done());
  ASSERT_EQ(Queued(EV_LD_INITIALIZE).size(), 1u);
  EXPECT_EQ(Queued(EV_LD_INITIALIZE)[0].rawCode, 2);
  // The 1 tells the handler that the question has been answered, so the user is not asked again.
  EXPECT_EQ(Queued(EV_LD_INITIALIZE)[0].modifiers, 1);
  // The operation is marked in two places, on the icon and on the target, and both have to be
  // cleared when it ends.
  EXPECT_EQ(Panel()->Icon(2)->initializeWord, 1);
  EXPECT_EQ(main->initializeTarget->bitmapName, "initlogion");

  // Busy now: a second drop is refused without a question.
  Press(Centre(Panel()->Icon(2)));
  MoveTo(Centre(Target("INIT_BUTTON")));
  Release(Centre(Target("INIT_BUTTON")));
  // The number of queued events stays at 1, and no further answer was scripted for a question.
  EXPECT_EQ(Queued(EV_LD_INITIALIZE).size(), 1u);

  // For logical drives the finish event names just the slot.
  main->initializeTarget->Event(UI_EVENT(EV_INITIALIZE_FINISHED, 2));
  EXPECT_EQ(main->initializeTarget->bitmapName, "initlogi");
}

TEST_F(DragDropTest, CancellingTheQuestionLeavesTheIconIdle) {
  OpenRecorded();
  user.Then("the question", [] { return MessageShown("Drive already Saved. Initialize ?"); },
            [] { ClickAt(ButtonWithText(Front(), "~Cancel")); });
  // Slot 0 is degraded, yet it still gets as far as the question.
  Press(Centre(Panel()->Icon(0)));
  MoveTo(Centre(Target("INIT_BUTTON")));
  Release(Centre(Target("INIT_BUTTON")));
  EXPECT_TRUE(user.Done());
  EXPECT_TRUE(Queued(EV_LD_INITIALIZE).empty());
  // Neither the icon nor the target may keep a mark once the user has cancelled, or the icon would
  // count as busy on the next drop.
  EXPECT_EQ(Panel()->Icon(0)->initializeWord, 0);
  EXPECT_EQ(main->initializeTarget->bitmapName, "initlogi");
}

TEST_F(DragDropTest, ARaid0IconOnParityIsNotRedundantAndARaid5OneQueuesItsCheck) {
  OpenRecorded();
  user.Then("the refusal", [] { return MessageShown("Is not OPTIMAL and  REDUNDANT  !!!"); }, [this] {
    // The texts are copied before the click, which closes the message and takes them with it.
    refusal = PromptTexts(Front());
    ClickAt(ButtonWithText(Front(), "~OK"));
  });
  Press(Centre(Panel()->Icon(1)));
  MoveTo(Centre(Target("PARITY_BUTTON")));
  Release(Centre(Target("PARITY_BUTTON")));
  EXPECT_TRUE(user.Done());
  // The message counts logical drives from 1, so slot 1 is shown as LOGICAL DRIVE 2.
  EXPECT_NE(std::find(refusal.begin(), refusal.end(), "LOGICAL DRIVE 2"), refusal.end());
  EXPECT_TRUE(Queued(EV_LD_CHECK_CONSISTENCY).empty());

  // The RAID 5 in slot 2 is both optimal and redundant, so its check is queued without a message.
  Press(Centre(Panel()->Icon(2)));
  MoveTo(Centre(Target("PARITY_BUTTON")));
  Release(Centre(Target("PARITY_BUTTON")));
  ASSERT_EQ(Queued(EV_LD_CHECK_CONSISTENCY).size(), 1u);
  EXPECT_EQ(Queued(EV_LD_CHECK_CONSISTENCY)[0].rawCode, 2);
  EXPECT_EQ(Panel()->Icon(2)->checkWord, 1);
  EXPECT_EQ(main->checkTarget->bitmapName, "paritylogion");
}

}  // namespace
}  // namespace shelltest

namespace shelltest {
namespace {

TEST_F(DragDropTest, AForwardedCommandThatDoesNotStartEndsItsMark) {
  OpenRecorded();
  user.Then("the question", [] { return MessageShown("Drive already Saved. Initialize ?"); },
            [] { ClickAt(ButtonWithText(Front(), "~OK")); });
  Press(Centre(Panel()->Icon(2)));
  MoveTo(Centre(Target("INIT_BUTTON")));
  Release(Centre(Target("INIT_BUTTON")));
  ASSERT_EQ(Queued(EV_LD_INITIALIZE).size(), 1u);
  // True means that a mark belonging to this event was found and ended, on the icon as well as on
  // the target.
  EXPECT_TRUE(EndForwardedOperation(main, Queued(EV_LD_INITIALIZE)[0]));
  EXPECT_EQ(Panel()->Icon(2)->initializeWord, 0);
  EXPECT_EQ(main->initializeTarget->bitmapName, "initlogi");
  EXPECT_EQ(main->initializeTarget->runningCount, 0);
  // The mark is gone after the first call, so the same event finds nothing the second time.
  EXPECT_FALSE(EndForwardedOperation(main, Queued(EV_LD_INITIALIZE)[0]));

  Press(Centre(Row(0, 1)));
  MoveTo(Centre(Target("REBUILD_BUTTON")));
  Release(Centre(Target("REBUILD_BUTTON")));
  ASSERT_EQ(Queued(EV_REBUILD).size(), 1u);
  // Another drive's rebuild (from a menu) was never marked.
  EXPECT_FALSE(EndForwardedOperation(main, UI_EVENT(EV_REBUILD, 0, 2)));
  EXPECT_EQ(main->rebuildTarget->bitmapName, "rebuilderon");
  // The event for target 1 does match its mark. The call for target 2 before it left the animation
  // running.
  EXPECT_TRUE(EndForwardedOperation(main, Queued(EV_REBUILD)[0]));
  EXPECT_EQ(main->rebuildTarget->bitmapName, "rebuilder");
}

// The check a PARITY drop forwarded meets a drive that is no longer optimal: the handler
// refuses it and the drop's mark ends, so the target does not go on animating.
TEST_F(DragDropTest, ACheckTheHandlerRefusesEndsTheDropsMark) {
  OpenRecorded();
  Press(Centre(Panel()->Icon(2)));
  MoveTo(Centre(Target("PARITY_BUTTON")));
  Release(Centre(Target("PARITY_BUTTON")));
  ASSERT_EQ(Queued(EV_LD_CHECK_CONSISTENCY).size(), 1u);
  ASSERT_EQ(main->checkTarget->bitmapName, "paritylogion");
  // Replaces the recorder with default routes, so that the event sent below reaches the real
  // handler.
  main->routes = CommandRoutes{};
  // The state changes only after the drop: the drop was accepted while the drive was optimal, and
  // the handler then finds it degraded.
  Panel()->DisplayImage().logicalDrives[2].state = LD_DEGRADED;
  user.Then("the refusal", [] { return MessageShown("Is not OPTIMAL and  REDUNDANT  !!!"); },
            [] { ClickAt(ButtonWithText(Front(), "~OK")); });
  // The recorder took the event when it was first dispatched, so the kept copy is delivered again
  // by hand.
  main->Event(Queued(EV_LD_CHECK_CONSISTENCY)[0]);
  EXPECT_TRUE(user.Done());
  EXPECT_EQ(Panel()->Icon(2)->checkWord, 0);
  EXPECT_EQ(main->checkTarget->runningCount, 0);
  EXPECT_EQ(main->checkTarget->bitmapName, "paritylogi");
}

}  // namespace
}  // namespace shelltest

namespace shelltest {
namespace {

TEST_F(DragDropTest, ALockedScreenStartsNoDragAndOpensNoMenu) {
  OpenRecorded();
  // The lock is set on a window that is already open, so it has to be looked at on each press and
  // not just at opening.
  main->locked = 1;
  Press(Centre(Row(0, 1)));
  EXPECT_EQ(dynamic_cast<DriveButton*>(Row(0, 1))->dragging, 0);
  Release(Centre(Row(0, 1)));
  const POINT row = Centre(Row(0, 6));
  // Both right clicks, on a row and on an icon, are injected first and handled by the one Pump
  // below.
  ws->InjectButton(row.x, row.y, 3, true);
  ws->InjectButton(row.x, row.y, 3, false);
  const POINT icon = Centre(Panel()->Icon(0));
  ws->InjectButton(icon.x, icon.y, 3, true);
  ws->InjectButton(icon.x, icon.y, 3, false);
  Pump();
  Press(Centre(Panel()->Icon(0)));
  EXPECT_EQ(Panel()->Icon(0)->dragging, 0);
  Release(Centre(Panel()->Icon(0)));
  EXPECT_TRUE(Queued(EV_DEVICE_MENU).empty());
  EXPECT_TRUE(Queued(EV_LD_MENU).empty());
  // The lock is lifted so that the window is closed in its normal state.
  main->locked = 0;
}

TEST_F(DragDropTest, TheListHoldsThePointerOverItsRowsAndLetsGoOverItsScrollBar) {
  OpenRecorded();
  auto* list = Object<ChannelDeviceList>("CHANNELVT_0");
  MoveTo(Centre(Row(0, 6)));
  // Holding the mouse capture lets the list hear of moves outside itself, and so notice when the
  // pointer leaves.
  EXPECT_EQ(GetCapture(), list->hwnd);
  // An idle status line holds a single space, not an empty string; any other text here describes
  // the drive under the pointer.
  EXPECT_STRNE(Object("DEVICE_STATUSLINE")->Text(), " ");
  MoveTo(Centre(list->scrollBar));
  // The capture has to be given up here although the bar belongs to the list, since otherwise the
  // list would keep the mouse input the bar needs.
  EXPECT_NE(GetCapture(), list->hwnd);
  EXPECT_STREQ(Object("DEVICE_STATUSLINE")->Text(), " ");
  // Going back to a row takes the capture again, so the check after the next move tests leaving
  // the list and not the earlier release.
  MoveTo(Centre(Row(0, 0)));
  EXPECT_EQ(GetCapture(), list->hwnd);
  MoveTo(Centre(Target("TOOLBAR_1")));
  EXPECT_NE(GetCapture(), list->hwnd);
  EXPECT_STREQ(Object("DEVICE_STATUSLINE")->Text(), " ");
}

}  // namespace
}  // namespace shelltest
