// Growing a logical drive: the drives picked, the RAID levels offered for the member count,
// the refusals, and the result the main window reads.
#include "windows/logical_drives/logical_drive_definition_window.h"

#include "engine/requests/request_block.h"
#include "platform/adapter/firmware.h"
#include "tests/windows/logical_drives/config_window_fixture.h"
#include "windows/progress/operation_flows.h"

namespace cfgwintest {
namespace {

// Opens the window that adds members to an existing logical drive, over a machine of nine disks,
// and steers it with events sent straight to it. A test puts the drive into the panel's display
// image, opens the window on it, clicks disk rows, and then compares the window's fields and
// controls, the message rows the host recorded and the events gathered in results. The drive has
// to be in the image before the window is opened. Windows listed in opened are deleted at
// tear-down. The last test alone commits its drive to the adapter and runs the growth there.
class LogicalDriveDefinitionTest : public ConfigWindowTest {
protected:
  void SetUp() override {
    ConfigWindowTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(StartMachine({Disk(0, 0), Disk(0, 1), Disk(0, 2), Disk(0, 3), Disk(0, 4, 32768),
                                          Disk(1, 0), Disk(1, 1), Disk(1, 2), Disk(1, 3)}));
  }
  // Logical drive 1 in the display image over the first `columns` disks of channel 0 (then 1),
  // using `sectors` of each.
  void MakeLogicalDrive(int level, int columns, uint8_t stripeCode = 8, uint32_t sectors = 63488) {
    ConfigImage& display = panel->DisplayImage();
    LogicalDriveEntry& drive = display.logicalDrives[0];
    // Starting from an empty entry keeps the spans of an earlier, wider drive from surviving when
    // a test calls this again.
    drive = LogicalDriveEntry{};
    drive.raidLevel = static_cast<uint8_t>(level);
    drive.stripeCode = stripeCode;
    drive.columns = static_cast<uint8_t>(columns);
    drive.readPolicy = 1;
    drive.cachePolicy = 1;
    drive.writePolicy = 1;
    // Columns 0 to 3 lie on channel 0 and columns 4 to 7 on channel 1, so column 5 is channel 1
    // target 1. The smaller disk, channel 0 target 4, never becomes a member and stays free to be
    // clicked. More than eight columns would run past both tables.
    const int channels[8] = {0, 0, 0, 0, 1, 1, 1, 1};
    const int targets[8] = {0, 1, 2, 3, 0, 1, 2, 3};
    for (int c = 0; c < columns; ++c) {
      drive.spans[static_cast<size_t>(c)].spanLevels = 1;
      drive.spans[static_cast<size_t>(c)].drives[0] = {static_cast<uint8_t>(channels[c]), static_cast<uint8_t>(targets[c]), 0,
                                                       sectors};
      // A later call does not undo this state, so tests that rebuild the drive click disks that
      // were no member before.
      display.devices[DeviceIndex(channels[c], targets[c])].state = DEV_ONLINE;
    }
    display.logicalDriveCount = 1;
    panel->SetLogicalDriveCount(1);
  }
  LogicalDriveDefinitionWindow* OpenDefinition() {
    return Open(new LogicalDriveDefinitionWindow("raidscrn.dat~PHYSICAL_INCLUSION", panel.get(), 0));
  }
  void Click(LogicalDriveDefinitionWindow* window, int channel, int target) {
    UIW_BUTTON* row = RowOf(window, channel, target);
    // A null row ends Click but not the test that called it, because ASSERT returns from the
    // function it stands in.
    ASSERT_NE(row, nullptr);
    Send(window, EV_ITEM_CLICKED, 0, row);
  }
  // The texts of the RAID levels offered.
  static std::vector<std::string> Offered(LogicalDriveDefinitionWindow* window) {
    std::vector<std::string> texts;
    // If the control is not a combo box, the list stays empty and the comparison fails instead of
    // the test crashing.
    auto* combo = dynamic_cast<UIW_COMBO_BOX*>(window->Find("RAID_TYPE"));
    for (ListElement* e = combo ? combo->list.children.First() : nullptr; e; e = e->Next())
      texts.push_back(static_cast<UI_WINDOW_OBJECT*>(e)->Text());
    return texts;
  }
  // A test that deletes its window itself must keep it out of this list, or it would be deleted
  // twice.
  std::vector<LogicalDriveDefinitionWindow*> opened;
  void TearDown() override {
    // This runs before the base tear-down, while the window manager is still there to remove them
    // from. Windows a test has already taken off the screen are removed a second time here.
    for (auto* w : opened) {
      windows->Remove(w);
      delete w;
    }
    ConfigWindowTest::TearDown();
  }
};

TEST_F(LogicalDriveDefinitionTest, TheLevelsOfferedFollowTheMembersAndTheStripe) {
  struct Case {
    int level, columns;
    uint8_t stripeCode;
    int picks;
    std::vector<std::string> offered;
    // Level expected after the picks; it is not compared when picks is 0.
    int chosen;
  };
  // The levels follow columns plus picks: 1 + 1 gives two members and RAID 1 is offered, 2 + 1
  // gives three and RAID 5 takes its place. Stripe code 7 is 32 KB and code 8 is 64 KB, the one
  // that brings in RAID 3.
  const std::vector<Case> cases = {
      {0, 1, 8, 0, {"RAID 0", "RAID 1", "RAID 3", "RAID 5"}, 0},  // as loaded until the first pick
      {0, 1, 7, 1, {"RAID 0", "RAID 1"}, 0},             // RAID 0 stays chosen while offered
      {1, 1, 7, 1, {"RAID 0", "RAID 1"}, 1},
      {1, 2, 7, 1, {"RAID 0", "RAID 5"}, 5},             // RAID 1 no longer offered: RAID 5
      {5, 3, 7, 1, {"RAID 0", "RAID 5"}, 5},
      {5, 3, 7, 3, {"RAID 0", "RAID 5"}, 5},
      {5, 3, 8, 1, {"RAID 0", "RAID 3", "RAID 5"}, 5},   // 64 KB: RAID 3 offered too
      {3, 3, 8, 1, {"RAID 0", "RAID 3", "RAID 5"}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "RAID " << c.level << " of " << c.columns << ", " << c.picks << " picked");
    MakeLogicalDrive(c.level, c.columns, c.stripeCode, 32768);
    auto* window = OpenDefinition();
    opened.push_back(window);
    const int targets[3] = {0, 1, 2};
    // The picks come from channel 1, which holds no members here because the widest drive has
    // three columns.
    for (int p = 0; p < c.picks; ++p) Click(window, 1, targets[p]);
    EXPECT_EQ(window->picked, c.picks);
    EXPECT_EQ(window->members, c.columns + c.picks);
    EXPECT_EQ(Offered(window), c.offered);
    if (c.picks > 0) {
      EXPECT_EQ(window->SelectedRaidLevel(), c.chosen);
      EXPECT_EQ(window->raidLevel, c.chosen);
    }
    // Off the screen before the next case opens its own window; the memory is released at
    // tear-down.
    windows->Remove(window);
  }
}

TEST_F(LogicalDriveDefinitionTest, PickingTwiceTakesBackAndRestoresTheDrivesOwnSettings) {
  MakeLogicalDrive(5, 3);
  auto* window = OpenDefinition();
  opened.push_back(window);
  // Three columns of 63488 sectors leave two for data: 126976 sectors of 512 bytes, which is 62
  // MB.
  EXPECT_EQ(window->Find("SIZE")->Text(), std::string("62 MB"));
  EXPECT_EQ(window->Find("WRITE_POLICY")->Text(), std::string("Write Back"));
  EXPECT_EQ(window->Find("READ_POLICY")->Text(), std::string("No Read Ahead"));
  EXPECT_EQ(window->Find("CACHE_POLICY")->Text(), std::string("Cached I/O"));
  EXPECT_FALSE(window->Find("RAID_TYPE")->IsSelectable());
  Click(window, 0, 3);
  EXPECT_TRUE(window->Find("RAID_TYPE")->IsSelectable());
  EXPECT_EQ(RowOf(window, 0, 3)->bitmapName, "choosed");
  // Index 5 differs from the drive's own 7, so the check after the second click can tell a
  // restored stripe from an untouched one.
  SelectListItem(window, "STRIPE_SIZE_LIST", 5, 3);
  Click(window, 0, 3);
  EXPECT_EQ(window->picked, 0);
  EXPECT_EQ(window->members, 3);
  EXPECT_EQ(RowOf(window, 0, 3)->bitmapName, "batchdrv");
  EXPECT_FALSE(window->Find("RAID_TYPE")->IsSelectable());
  // The list index is the stripe code less one, so code 8 reads as 7.
  EXPECT_EQ(GetListSelection(window, "STRIPE_SIZE_LIST", 1), 7) << "the drive's own stripe again";
  EXPECT_EQ(window->SelectedRaidLevel(), 5);
}

TEST_F(LogicalDriveDefinitionTest, RefusalsAndADriveOfExactlyTheSizeTaken) {
  MakeLogicalDrive(0, 8, 8, 32768);
  auto* window = OpenDefinition();
  opened.push_back(window);
  Click(window, 0, 4);
  EXPECT_EQ(MessageRows(), std::vector<int>{88}) << "eight members already";
  EXPECT_EQ(window->picked, 0);
  windows->Remove(window);

  // The rows pile up in the host, so they are cleared to let each part compare its own.
  host->messages.clear();
  // Taken from the image instead of repeating the 32768 given to Disk, so that the boundary rests
  // on the size the panel holds.
  const uint32_t small = panel->DisplayImage().devices[DeviceIndex(0, 4)].size;
  MakeLogicalDrive(5, 3, 8, small + 1);  // one sector more than target 4 holds
  window = OpenDefinition();
  opened.push_back(window);
  Click(window, 0, 4);
  EXPECT_EQ(MessageRows(), std::vector<int>{110});
  EXPECT_EQ(window->picked, 0);
  windows->Remove(window);

  host->messages.clear();
  // An equal size is enough; one sector more per member was refused above.
  MakeLogicalDrive(5, 3, 8, small);
  window = OpenDefinition();
  opened.push_back(window);
  Click(window, 0, 4);
  EXPECT_TRUE(MessageRows().empty());
  EXPECT_EQ(window->picked, 1);
  EXPECT_EQ(window->pickedChannel[0], 0);
  EXPECT_EQ(window->pickedTarget[0], 4);
}

TEST_F(LogicalDriveDefinitionTest, OkReportsThePickedDrivesTheLevelShownAndTheStripeIndex) {
  MakeLogicalDrive(5, 3);
  auto* window = OpenDefinition();
  opened.push_back(window);
  Click(window, 0, 3);
  Send(window, EV_OK);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].type, EV_LD_DEFINED);
  EXPECT_EQ(results[0].raw, EV_OK);
  // The event carries the window itself, so its receiver reads the picks and the level from the
  // fields.
  EXPECT_EQ(results[0].data, window);
  EXPECT_EQ(window->raidLevel, 5);
  EXPECT_EQ(window->stripeIndex, 7);
  EXPECT_EQ(window->picked, 1);
  EXPECT_EQ(window->pickedTarget[0], 3);
  EXPECT_FALSE(windows->IsAttached(window)) << "off the screen, kept for the main window";
}

TEST_F(LogicalDriveDefinitionTest, Raid3WithAStripeOtherThan64KBKeepsTheWindow) {
  MakeLogicalDrive(3, 3);
  auto* window = OpenDefinition();
  opened.push_back(window);
  Click(window, 0, 3);
  SelectListItem(window, "STRIPE_SIZE_LIST", 6, 3);  // 32 KB, RAID 3 still chosen
  Send(window, EV_OK);
  EXPECT_EQ(MessageRows(), std::vector<int>{108});
  EXPECT_TRUE(results.empty());
  EXPECT_TRUE(windows->IsAttached(window));
}

TEST_F(LogicalDriveDefinitionTest, NothingPickedThenCancelEndsItAsCancelDoes) {
  MakeLogicalDrive(5, 3);
  auto* window = OpenDefinition();
  opened.push_back(window);
  // The answer must be set before the event is sent, because the question is asked while the event
  // is handled.
  host->answers = {EV_OK};
  Send(window, EV_OK);
  EXPECT_TRUE(results.empty()) << "OK to the question keeps the window";
  host->answers = {EV_CANCEL};
  Send(window, EV_OK);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].raw, EV_CANCEL);
  EXPECT_EQ(MessageRows(), (std::vector<int>{116, 116}));
}

TEST_F(LogicalDriveDefinitionTest, TheCloseBoxAsksBeforeDroppingThePicks) {
  MakeLogicalDrive(5, 3);
  auto* window = OpenDefinition();
  opened.push_back(window);
  Click(window, 0, 3);
  // The answers work the other way round from the question about an empty pick: EV_CANCEL keeps
  // the window and its pick, EV_OK drops the pick and reports EV_CANCEL.
  host->answers = {EV_CANCEL};
  Send(window, KE_CLOSE);
  EXPECT_TRUE(results.empty());
  EXPECT_EQ(window->picked, 1);
  host->answers = {EV_OK};
  Send(window, KE_CLOSE);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].raw, EV_CANCEL);
  EXPECT_EQ(window->picked, 0);
}

}  // namespace
}  // namespace cfgwintest


namespace cfgwintest {
namespace {

// The result handed on as the main window hands it on: REQ_RECONSTRUCT kind 3 with the
// stripe index, the drive count and the drives picked, and the level shown.
TEST_F(LogicalDriveDefinitionTest, TheResultGrowsARaid5OfThreeToFourColumnsOnTheAdapter) {
  MakeLogicalDrive(5, 3);
  // The adapter must hold the drive before data can be written to it and a column added.
  ASSERT_NO_FATAL_FAILURE(CommitAndWrite());
  const uint64_t before = Capacity(0);
  const std::vector<uint8_t> pattern = Pattern(64 * 512, 5);
  ASSERT_TRUE(Write10(0, 2000, pattern));

  // Kept out of opened, since this test deletes the window itself.
  auto* window = OpenDefinition();
  Click(window, 0, 3);
  Send(window, EV_OK);
  ASSERT_EQ(results.size(), 1u);
  ASSERT_EQ(results[0].raw, EV_OK);

  RequestBlock* block = NewRequestBlock();
  uint8_t* bytes = NewRequestBuffer(static_cast<size_t>(window->picked) + 3);
  // With one pick the bytes are 7, 1 and the device index of channel 0 target 3.
  bytes[0] = static_cast<uint8_t>(window->stripeIndex);
  bytes[1] = static_cast<uint8_t>(window->picked);
  for (int i = 0; i < window->picked; ++i)
    bytes[2 + i] = static_cast<uint8_t>(DeviceIndex(window->pickedChannel[static_cast<size_t>(i)],
                                                    window->pickedTarget[static_cast<size_t>(i)]));
  block->data = bytes;
  block->owner = main;
  block->context = queue.get();
  block->item = panel->Icon(0);
  queue->Enqueue(REQ_RECONSTRUCT, window->logicalDrive, OnReconstructionStarted, block, 3, window->raidLevel);
  delete window;  // as the main window does once it has read the result

  adapter::Firmware& firmware = machine->Hardware().Adapter(0).firmware();
  ASSERT_TRUE(firmware.OperationsRunning());
  firmware.PauseOperations(true);
  // The cap ends the loop if the growth never completes, so the checks below fail instead of the
  // test hanging.
  for (int i = 0; i < 100000 && firmware.StepOperations(4096); ++i) {
  }
  firmware.PauseOperations(false);
  ConfigImage back;
  ASSERT_EQ(Run(REQ_READ_CONFIG, &back), 0);
  EXPECT_EQ(back.logicalDrives[0].raidLevel, 5);
  EXPECT_EQ(back.logicalDrives[0].columns, 4);
  // Four columns could hold 3 * 63488 sectors against 2 * 63488 before, but the test asks only
  // that nothing shrinks.
  EXPECT_GE(Capacity(0), before);
  EXPECT_EQ(Read10(0, 2000, 64), pattern);
}

}  // namespace
}  // namespace cfgwintest
