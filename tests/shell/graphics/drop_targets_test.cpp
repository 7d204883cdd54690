// The drop targets on their own: what they forward, their marks and their pictures.
#include "shell/graphics/drop_targets.h"

#include <gtest/gtest.h>

#include "shell/event_codes.h"
#include "tests/shell/shell_fixture.h"

namespace shelltest {
namespace {

class DropTargetsTest : public ShellTest {
protected:
  // Empties the event queue without waiting or polling and returns the events in the order they
  // were taken. A second call therefore sees only what was queued since the first.
  std::vector<UI_EVENT> Taken() {
    std::vector<UI_EVENT> out;
    UI_EVENT event;
    while (events->Get(event, Q_NO_BLOCK | Q_NO_POLL) == 0) out.push_back(event);
    return out;
  }
};

TEST_F(DropTargetsTest, TwoRebuildsAnimateUntilBothHaveFinished) {
  DriveActionButton rebuild(DROP_REBUILD, 0, 0, 84, "rebuilder", nullptr);
  EXPECT_EQ(rebuild.stringID, "REBUILD_BUTTON");
  // The drop event's channel and target travel on unchanged in rawCode and modifiers; only the
  // type becomes EV_REBUILD.
  rebuild.Event(UI_EVENT(EV_DROP_REBUILD, 0, 1));
  rebuild.Event(UI_EVENT(EV_DROP_REBUILD, 2, 15));
  std::vector<UI_EVENT> queued = Taken();
  ASSERT_EQ(queued.size(), 2u);
  EXPECT_EQ(queued[0].type, EV_REBUILD);
  EXPECT_EQ(queued[0].rawCode, 0);
  EXPECT_EQ(queued[0].modifiers, 1);
  EXPECT_EQ(queued[1].rawCode, 2);
  EXPECT_EQ(queued[1].modifiers, 15);
  EXPECT_EQ(rebuild.bitmapName, "rebuilderon");
  EXPECT_EQ(rebuild.runningCount, 2);
  // The first finish lowers the count from 2 to 1, which keeps the running picture. Only the
  // second, reaching 0, brings back the idle one.
  rebuild.Event(UI_EVENT(EV_REBUILD_FINISHED, 0, 1));
  EXPECT_EQ(rebuild.bitmapName, "rebuilderon");
  rebuild.Event(UI_EVENT(EV_REBUILD_FINISHED, 2, 15));
  EXPECT_EQ(rebuild.bitmapName, "rebuilder");
  EXPECT_EQ(rebuild.runningCount, 0);
  EXPECT_FALSE(rebuild.image.pixels.empty());
}

TEST_F(DropTargetsTest, TheMarksDecideNotTheCount) {
  DriveActionButton format(DROP_FORMAT, 0, 0, 84, "formatdisk", nullptr);
  for (uint8_t b : format.busy) EXPECT_EQ(b, 0);
  // Finished without a drop (started from the menu, or aborted): nothing changes.
  format.Event(UI_EVENT(EV_FORMAT_FINISHED, 1, 3));
  // The finish found no mark for 1/3, so the count stays at 0 instead of falling to -1.
  EXPECT_EQ(format.runningCount, 0);
  EXPECT_EQ(format.bitmapName, "formatdisk");
  format.Event(UI_EVENT(EV_DROP_FORMAT, 1, 3));
  // The same drive again while its format runs: not started twice, not counted twice.
  format.Event(UI_EVENT(EV_DROP_FORMAT, 1, 3));
  // Both drops came before this call, so a single event shows that the second one was not
  // forwarded.
  EXPECT_EQ(Taken().size(), 1u);
  EXPECT_EQ(format.runningCount, 1);
  EXPECT_EQ(format.bitmapName, "formclok");
  format.Event(UI_EVENT(EV_FORMAT_FINISHED, 1, 3));
  // The first finish cleared the mark, so this repeated one is ignored and the count ends at 0.
  format.Event(UI_EVENT(EV_FORMAT_FINISHED, 1, 3));
  EXPECT_EQ(format.runningCount, 0);
  EXPECT_EQ(format.bitmapName, "formatdisk");
  // Fields outside the device table are ignored.
  format.Event(UI_EVENT(EV_DROP_FORMAT, 3, 0));
  format.Event(UI_EVENT(EV_DROP_FORMAT, 0, -1));
  EXPECT_TRUE(Taken().empty());
  EXPECT_EQ(format.runningCount, 0);
  // A rebuild's events are not the format button's.
  format.Event(UI_EVENT(EV_DROP_REBUILD, 0, 0));
  EXPECT_TRUE(Taken().empty());
}

TEST_F(DropTargetsTest, TheTrashQueuesTheRemovalUnchanged) {
  DriveActionButton trash(DROP_TRASH, 0, 0, 74, "trash", nullptr);
  // Unlike the rebuild and format drops, this event keeps its type on the way through.
  trash.Event(UI_EVENT(EV_REMOVE_DRIVE, 1, 4));
  std::vector<UI_EVENT> queued = Taken();
  ASSERT_EQ(queued.size(), 1u);
  EXPECT_EQ(queued[0].type, EV_REMOVE_DRIVE);
  EXPECT_EQ(queued[0].rawCode, 1);
  EXPECT_EQ(queued[0].modifiers, 4);
}

TEST_F(DropTargetsTest, InitializeAndCheckForwardTheirSlotAndAnimatePerSlot) {
  LogicalDriveActionButton init(DROP_INITIALIZE, 0, 0, 84, "initlogi", nullptr);
  LogicalDriveActionButton check(DROP_CHECK, 0, 0, 84, "paritylogi", nullptr);
  EXPECT_EQ(init.stringID, "INIT_BUTTON");
  EXPECT_EQ(check.stringID, "PARITY_BUTTON");
  init.Event(UI_EVENT(EV_LD_DROP_INITIALIZE, 3));
  check.Event(UI_EVENT(EV_LD_DROP_CHECK, 0));
  // Slot 8 is outside the range and is dropped silently, which is why two events are queued and
  // not three.
  check.Event(UI_EVENT(EV_LD_DROP_CHECK, 8));
  std::vector<UI_EVENT> queued = Taken();
  ASSERT_EQ(queued.size(), 2u);
  // The drop asked about a saved drive already: the flag says so.
  EXPECT_EQ(queued[0].type, EV_LD_INITIALIZE);
  EXPECT_EQ(queued[0].rawCode, 3);
  EXPECT_EQ(queued[0].modifiers, 1);
  EXPECT_EQ(queued[1].type, EV_LD_CHECK_CONSISTENCY);
  EXPECT_EQ(queued[1].rawCode, 0);
  EXPECT_EQ(init.bitmapName, "initlogion");
  EXPECT_EQ(check.bitmapName, "paritylogion");
  // Slot 0 is marked on this button, yet the end of an initialize does not clear it: each button
  // listens only for its own kind of finish.
  check.Event(UI_EVENT(EV_INITIALIZE_FINISHED, 0));
  EXPECT_EQ(check.bitmapName, "paritylogion");
  check.Event(UI_EVENT(EV_CHECK_FINISHED, 0));
  EXPECT_EQ(check.bitmapName, "paritylogi");
  // Slot 2 was never dropped here, so the count stays at 1 until slot 3 finishes.
  init.Event(UI_EVENT(EV_INITIALIZE_FINISHED, 2));
  EXPECT_EQ(init.runningCount, 1);
  init.Event(UI_EVENT(EV_INITIALIZE_FINISHED, 3));
  EXPECT_EQ(init.runningCount, 0);
  EXPECT_EQ(init.bitmapName, "initlogi");
}

}  // namespace
}  // namespace shelltest
