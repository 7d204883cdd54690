// The automatic configuration's preview and the batch window over the embedded machine.
#include "windows/preview/batch_operation_window.h"
#include "windows/preview/configuration_preview_window.h"

#include "shell/adapter_panel/device_item.h"
#include "shell/graphics/logical_drive_button.h"
#include "shell/main_window/pending_drives.h"
#include "tests/windows/logical_drives/config_window_fixture.h"
#include "windows/config/array_table_edits.h"
#include "windows/config/configuration_text.h"

namespace cfgwintest {
namespace {

// One gigabyte in 512 byte sectors: 2097152 * 512 = 2^30.
constexpr uint32_t kGB = 2097152;

class PreviewTest : public ConfigWindowTest {
protected:
  void SetUp() override {
    ConfigWindowTest::SetUp();
    std::vector<adapter::DeviceDescription> disks;
    // Five 1 GB disks on channel 0 and two 4 GB disks on channel 1 give the automatic
    // configuration two groups, from which it proposes two logical drives.
    for (int t = 0; t < 5; ++t) disks.push_back(Disk(0, t, kGB));
    disks.push_back(Disk(1, 0, 4 * kGB));
    disks.push_back(Disk(1, 1, 4 * kGB));
    ASSERT_NO_FATAL_FAILURE(StartMachine(disks));
  }
  // The automatic configuration's proposal, made as the main window makes it.
  ConfigurationPreviewWindow* OpenPreview() {
    // The proposal is built on copies of the panel's image and arrays, so a cancelled preview
    // leaves the panel untouched. The window takes ownership of both copies.
    auto image = std::make_unique<ConfigImage>(panel->DisplayImage());
    auto arrays = std::make_unique<ArrayTable>(panel->ShownArrays());
    AdapterWindow* p = panel.get();
    // A position without an item counts as empty, which also keeps a null item from being read.
    BuildAutomaticArrays(*image, *arrays, 0, Dispatcher().ChannelCount, [p](int c, int t) {
      DeviceItem* item = p->Item(c, t);
      return item ? item->kind : DEV_KIND_EMPTY;
    });
    (void)AddDefaultLogicalDrives(*image, *arrays);
    return Open(new ConfigurationPreviewWindow("raidscrn.dat~AUTO_CREATION", std::move(image), std::move(arrays), panel.get()));
  }
};

TEST_F(PreviewTest, TheProposalShownDrawnAcceptedAndWritten) {
  ConfigurationPreviewWindow* window = OpenPreview();
  ASSERT_EQ(window->woStatus & WOS_READ_ERROR, 0);
  ASSERT_EQ(window->ProposedImage().logicalDriveCount, 2);
  const std::string text = window->Find("RAIDINFO")->Text();
  // Searching backwards from position 0 can match only at the start, so this tests the prefix.
  EXPECT_EQ(text.rfind("\nNumber Of Logical Drives: 2. ", 0), 0u) << text;
  EXPECT_EQ(text, ConfigurationText(window->ProposedImage()));

  RECT client{0, 0, 700, 400};
  const DiagramGeometry g = ComputeDiagram(window->Diagram(client), kPreviewDiagram);
  ASSERT_EQ(g.bands.size(), 2u);
  // The bands lie between 150 and 50 pixels from the right edge. They are stacked from 30 down
  // without gaps and share about 320 pixels; the tolerance of 2 allows for rounding in the two
  // bands.
  EXPECT_EQ(g.bands[0].left, 700 - 150);
  EXPECT_EQ(g.bands[0].right, 700 - 50);
  EXPECT_EQ(g.bands[0].top, 30);
  EXPECT_EQ(g.bands[1].top, g.bands[0].bottom);
  EXPECT_NEAR(g.bands[1].bottom - g.bands[0].top, 320, 2);
  ASSERT_EQ(g.boxes.size(), 2u);
  // RAID 5 gives one of the five disks to parity, leaving four, and each disk contributes 1023 MB
  // rather than the full 1024.
  EXPECT_EQ(g.boxes[0].sizeMB, 4u * 1023) << "RAID 5 over five 1 GB disks";

  // A copy, not a reference, so it still holds the old state after OK. Accepting changes the
  // display image and the edited arrays; the adapter image follows with CommitAndWrite.
  const ConfigImage adapterBefore = panel->AdapterImage();
  Send(window, EV_OK);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].type, EV_PREVIEW_ACCEPT);
  EXPECT_EQ(panel->DisplayImage().logicalDriveCount, 2);
  EXPECT_EQ(panel->LogicalDriveCount(), 2);
  EXPECT_EQ(panel->EditArrays().count, 2u);
  EXPECT_EQ(panel->AdapterImage(), adapterBefore) << "the adapter image waits for the write";
  ASSERT_NO_FATAL_FAILURE(CommitAndWrite());
  EXPECT_EQ(panel->AdapterImage().logicalDriveCount, 2);
  EXPECT_GT(Capacity(1), 0u);
}

TEST_F(PreviewTest, TheCloseBoxAndAConfigurationChangeActAsCancel) {
  const ConfigImage display = panel->DisplayImage();
  ConfigurationPreviewWindow* window = OpenPreview();
  Send(window, KE_CLOSE);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].type, EV_PREVIEW_CANCEL);
  // The close box arrives as EV_CANCEL, so the receiver need not know KE_CLOSE.
  EXPECT_EQ(results[0].raw, EV_CANCEL);
  EXPECT_EQ(panel->DisplayImage(), display);

  // Emptied so that the count of 1 below speaks for the second window alone.
  results.clear();
  window = OpenPreview();
  Send(window, EV_CONFIG_CHANGED_NOTICE);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].type, EV_PREVIEW_CANCEL);
  EXPECT_EQ(panel->DisplayImage(), display);
}

TEST(DiagramTest, EmptyAndTinyConfigurationsDivideByNothing) {
  ArrayFreeSpaceTable space{};
  DiagramInput input;
  input.space = &space;
  input.right = 500;
  // No array, a member count of 0, and fewer than 320 sectors in all.
  for (int arrays : {0, 1}) {
    // With 0 arrays there is nothing to sum; with 1 the entry exists but has no members. Both
    // totals are 0, and the scale must still be 1 because sizes are divided by it.
    input.arrayCount = arrays;
    const DiagramGeometry g = ComputeDiagram(input, kPreviewDiagram);
    EXPECT_EQ(g.sectorsPerPixel, 1u);
  }
  // Two members of 100 sectors make 200 sectors. Divided over 320 pixels that is 0, raised to 1,
  // so the band is 200 pixels high instead of filling the diagram.
  space[0].memberCount = 2;
  space[0].sectorsPerMember = 100;
  space[0].usedSpans = 1;
  space[0].raidLevel[0] = 1;
  space[0].sectors[0] = 100;
  input.arrayCount = 1;
  DiagramGeometry g = ComputeDiagram(input, kCreationDiagram);
  EXPECT_EQ(g.sectorsPerPixel, 1u);
  EXPECT_EQ(g.bands[0].bottom - g.bands[0].top, 200);
  // Eight arrays of eight 2 TB members: the sums stay in 64 bits.
  for (auto& s : space) {
    // Clears the span left in entry 0 by the case above, so all eight arrays are equal and wholly
    // free.
    s = ArrayFreeSpace{};
    s.memberCount = 8;
    // 64 members of nearly 2^32 sectors add up to almost 2^38. A 32-bit sum would wrap and spoil
    // the scale; the tolerance of 8 allows one pixel of rounding for each band.
    s.sectorsPerMember = 0xFFFFFFFFu;
  }
  input.arrayCount = 8;
  g = ComputeDiagram(input, kCreationDiagram);
  EXPECT_EQ(g.bands.size(), 8u);
  EXPECT_NEAR(g.bands.back().bottom - g.bands.front().top, 320, 8);
}

class BatchTest : public ConfigWindowTest {
protected:
  void SetUp() override {
    ConfigWindowTest::SetUp();
    // A device that is not a disk, at target 4 behind the four disks, to show that it cannot be
    // chosen.
    adapter::DeviceDescription tape;
    tape.kind = adapter::KIND_TAPE;
    tape.channel = 0;
    tape.target = 4;
    tape.identity = {"ARRAYSIM", "TESTTAPE", "0001"};
    ASSERT_NO_FATAL_FAILURE(StartMachine({Disk(0, 0), Disk(0, 1), Disk(0, 2), Disk(0, 3), tape}));
  }
  BatchOperationWindow* OpenBatch(int mode) {
    ShowFormatDriveWindow(panel.get(), mode);
    // The window is picked up as the first in the window list. The cast gives null if another kind
    // of window stands there.
    auto* window = dynamic_cast<BatchOperationWindow*>(windows->First());
    Pump();
    return window;
  }
  void Click(BatchOperationWindow* window, int channel, int target) {
    Send(window, EV_ITEM_CLICKED, 0, RowOf(window, channel, target));
  }
};

TEST_F(BatchTest, ChoosingAndTakingBackDrives) {
  BatchOperationWindow* window = OpenBatch(EV_BATCH_FORMAT);
  ASSERT_NE(window, nullptr);
  EXPECT_STREQ(window->Text(), "Batch Format");
  Click(window, 0, 0);
  Click(window, 0, 1);
  Click(window, 0, 2);
  EXPECT_EQ(RowOf(window, 0, 1)->bitmapName, "choosed");
  // Removal fills the gap with the last entry instead of shifting: targets 0, 1, 2 become 2, 1.
  // The order of choosing is therefore not kept.
  Click(window, 0, 0);  // taken back: the last chosen moves into its place
  EXPECT_EQ(window->chosenCount, 2);
  EXPECT_EQ(window->chosenTargets[0], 2);
  EXPECT_EQ(window->chosenTargets[1], 1);
  EXPECT_EQ(RowOf(window, 0, 0)->bitmapName, "batchdrv");
  Click(window, 0, 4);  // a tape
  EXPECT_EQ(window->chosenCount, 2);

  // The answer for the confirmation, message 61, has to be in place before the close is sent.
  // Declining it keeps the window open with both choices.
  host->answers = {EV_CANCEL};
  Send(window, KE_CLOSE);
  EXPECT_EQ(MessageRows(), std::vector<int>{61});
  EXPECT_TRUE(results.empty());
  EXPECT_EQ(window->chosenCount, 2);

  Send(window, EV_OK);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].type, EV_BATCH_START);
  EXPECT_EQ(results[0].raw, EV_OK);
  EXPECT_EQ(results[0].data, window);
  // The window has left the list but still exists, because the receiver of the result reads the
  // chosen drives from it. The test stands in for that receiver and deletes it.
  EXPECT_FALSE(windows->IsAttached(window));
  EXPECT_EQ(window->chosenCount, 2) << "kept for the main window, which deletes it";
  delete window;
}

TEST_F(BatchTest, RebuildModeAndAConfirmedCancel) {
  BatchOperationWindow* window = OpenBatch(EV_BATCH_REBUILD);
  EXPECT_STREQ(window->Text(), "Batch Rebuild");
  Click(window, 0, 3);
  // Confirming the question clears the choice, where declining it kept the drives.
  host->answers = {EV_OK};
  Send(window, EV_CANCEL);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].raw, EV_CANCEL);
  EXPECT_EQ(window->chosenCount, 0);
  delete window;
}

TEST_F(BatchTest, TheListsStandByTheChannelCount) {
  // One row for each channel count, holding the left edge of each channel's list.
  const std::vector<std::vector<int>> lefts = {{325}, {200, 425}, {100, 325, 554}};
  for (int count = 1; count <= 3; ++count) {
    // Set before the window is built, since its constructor places the lists by this count.
    Dispatcher().ChannelCount = static_cast<int8_t>(count);
    auto* window = new BatchOperationWindow("raidscrn.dat~FORMAT_DRIVE", panel.get(), EV_BATCH_FORMAT);
    for (int c = 0; c < 3; ++c) {
      UIW_VT_LIST* list = ListOf(window, c);
      if (c >= count) {
        EXPECT_EQ(list, nullptr);
        continue;
      }
      ASSERT_NE(list, nullptr);
      EXPECT_EQ(list->relative.left, lefts[static_cast<size_t>(count - 1)][static_cast<size_t>(c)]);
      EXPECT_EQ(list->relative.top, 35);
    }
    delete window;
  }
}

}  // namespace
}  // namespace cfgwintest

namespace cfgwintest {
namespace {

TEST_F(BatchTest, DrivesKeptBusyAreNotChosen) {
  // Logical drive 1 over target 0, being initialized; target 1 taken into a reconstruction.
  ConfigImage& display = panel->DisplayImage();
  // Written straight into the panel's display image, so the window sees target 0 as a member of
  // logical drive 1.
  display.logicalDriveCount = 1;
  display.logicalDrives[0].columns = 1;
  display.logicalDrives[0].spans[0].spanLevels = 1;
  display.logicalDrives[0].spans[0].drives[0] = {0, 0, 0, 1000};
  panel->SetLogicalDriveCount(1);
  panel->Icon(0)->initializeWord = 1;
  // The pending drives are shared state: cleared here so that none are left from before, and again
  // at the end for the tests that follow.
  ResetPendingDrives();
  AddPendingDrive(2, DeviceIndex(0, 1));
  BatchOperationWindow* window = OpenBatch(EV_BATCH_FORMAT);
  Click(window, 0, 0);
  EXPECT_EQ(window->chosenCount, 0);
  EXPECT_TRUE(MessageRows().empty()) << "a busy logical drive's member says nothing";
  Click(window, 0, 1);
  EXPECT_EQ(window->chosenCount, 0);
  // Unlike the initializing drive, the one held for reconstruction is refused with a message,
  // number 90.
  EXPECT_EQ(MessageRows(), std::vector<int>{90});
  ResetPendingDrives();
  panel->Icon(0)->initializeWord = 0;
  // The window was not answered and is still attached, so it is taken off the list before it is
  // deleted.
  windows->Remove(window);
  delete window;
}

}  // namespace
}  // namespace cfgwintest
