// Logical drives laid out on a three-disk array in the creation window, and the deletion of
// the last one not yet saved.
#include "windows/logical_drives/logical_drive_creation_window.h"

#include "tests/windows/logical_drives/config_window_fixture.h"

namespace cfgwintest {
namespace {

// Drives the creation window from an array in the panel's edit table to the result it posts, and
// in two tests on to the adapter. A test fills the table with MakeArray, opens the window through
// OpenCreation and creates logical drives with Apply, which the window collects in its own work
// image. EV_OK ends the window, and Pump keeps the posted result in results; the panel's display
// image has the new drives only from then on. Writing them to the adapter is a separate step,
// CommitAndWrite. Since results and host messages accumulate over a test, they are cleared before
// a later step is judged on its own.
class LogicalDriveCreationTest : public ConfigWindowTest {
protected:
  void SetUp() override {
    ConfigWindowTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(StartMachine({Disk(0, 0), Disk(0, 1), Disk(0, 2)}));
  }
  // An array of the first `members` disks in the edit array table, no logical drive.
  void MakeArray(int members) {
    ArrayTable& edit = panel->EditArrays();
    edit.count = 1;
    edit.arrays[0].memberCount = static_cast<uint32_t>(members);
    for (int m = 0; m < members; ++m) {
      edit.arrays[0].channel[static_cast<size_t>(m)] = 0;
      edit.arrays[0].target[static_cast<size_t>(m)] = static_cast<uint32_t>(m);
    }
    // The disks are of equal size, so the first stands for all. This is the raw total; no parity
    // has been taken off.
    edit.arrays[0].size = static_cast<uint64_t>(members) * panel->DisplayImage().devices[0].size;
  }
  // What the main window does on EV_CREATE_LD: the trial proposal, then the window.
  LogicalDriveCreationWindow* OpenCreation() {
    // Every choice is left at its default for AddLogicalDrive to propose. It works on local copies
    // of the image and the arrays, so the trial leaves the panel's tables alone. The check is an
    // EXPECT because a fatal assertion cannot be used in a function that returns a value.
    LogicalDriveParams trial{kParamDefault, kParamDefault, kParamDefault, kParamDefault, kParamDefault, 0, 0};
    ConfigImage image = panel->DisplayImage();
    ArrayTable arrays = panel->EditArrays();
    EXPECT_EQ(AddLogicalDrive(trial, image, arrays), kLogicalDriveAdded);
    return Open(new LogicalDriveCreationWindow("raidscrn.dat~LOGICAL_CREATION", panel.get(), trial, LD_WINDOW_CREATION));
  }
  // Send runs the queue before it returns, so the caller sees the window after everything the
  // command has posted.
  void Apply(LogicalDriveCreationWindow* window, long sizeMB) {
    SetNumberField(window, "DRIVE_SIZE", sizeMB);
    Send(window, EV_APPLY, EV_APPLY);
  }
  static void SetNumberField(UI_WINDOW_OBJECT* window, const char* name, long value) {
    auto* field = dynamic_cast<UIW_BIGNUM*>(window->Find(name));
    ASSERT_NE(field, nullptr);
    field->SetText(std::to_string(value).c_str());
  }
  static long Field(UI_WINDOW_OBJECT* window) { return dynamic_cast<UIW_BIGNUM*>(window->Find("DRIVE_SIZE"))->Value(); }
};

TEST_F(LogicalDriveCreationTest, TwoLogicalDrivesOnTheArrayReachTheAdapterWithTheirPolicies) {
  MakeArray(3);
  LogicalDriveCreationWindow* window = OpenCreation();
  ASSERT_EQ(window->woStatus & WOS_READ_ERROR, 0);
  // Each disk has 65536 - 2048 = 63488 usable sectors, or 31 MB. RAID 5 on three of them keeps two
  // disks' worth of data: 62 MB.
  EXPECT_EQ(window->Params().sizeMB, 62) << "the whole array as RAID 5";
  EXPECT_EQ(GetListSelection(window, "RAID_TYPE_LIST", 1), 3);

  // A row's position is not always the stored value: row 0 here ends up as write policy 1 on the
  // adapter, while row 2 of the read list is stored as 2.
  SelectListItem(window, "WRITE_POLICY_LIST", 0, 3);  // Write Back
  SelectListItem(window, "READ_POLICY_LIST", 2, 3);   // Adaptive
  Apply(window, 20);
  EXPECT_EQ(window->LogicalDrives(), 1);
  EXPECT_EQ(window->Params().sizeMB, 42) << "the rest proposed next";
  EXPECT_EQ(Field(window), 42);
  SelectListItem(window, "CACHE_POLICY_LIST", 1, 3);
  // 62 - 20 = 42, so this takes exactly what is left, and the window then disables its input.
  Apply(window, 42);
  EXPECT_EQ(window->LogicalDrives(), 2);
  EXPECT_TRUE(window->InputDisabled()) << "no space left";

  Send(window, EV_OK);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].type, EV_LDS_CREATED);
  EXPECT_EQ(results[0].raw, EV_OK);
  EXPECT_EQ(panel->LogicalDriveCount(), 2);
  // Only now do the drives leave the panel. The full re-read that follows the write makes
  // AdapterImage show what the adapter holds.
  ASSERT_NO_FATAL_FAILURE(CommitAndWrite());
  const ConfigImage& adapterImage = panel->AdapterImage();
  ASSERT_EQ(adapterImage.logicalDriveCount, 2);
  EXPECT_EQ(LogicalDriveSizeMB(adapterImage.logicalDrives[0]), 20u);
  EXPECT_EQ(adapterImage.logicalDrives[0].writePolicy, 1);
  EXPECT_EQ(adapterImage.logicalDrives[0].readPolicy, 2);
  EXPECT_EQ(LogicalDriveSizeMB(adapterImage.logicalDrives[1]), 42u);
  EXPECT_EQ(adapterImage.logicalDrives[1].cachePolicy, 1);
  EXPECT_EQ(adapterImage.logicalDrives[1].raidLevel, 5);
}

TEST_F(LogicalDriveCreationTest, SizesAreCorrectedOrRefusedBeforeAnythingIsCreated) {
  MakeArray(3);
  LogicalDriveCreationWindow* window = OpenCreation();
  struct Case {
    long asked;
    long shown;
    std::vector<int> messages;
  };
  // 5 is brought down to 4 and 1 up to 2, while 0 stands for the whole 62 MB. 63 is more than the
  // array has, so it is refused with message 19, and its shown value is not checked.
  for (const Case& c : std::vector<Case>{{5, 4, {}}, {1, 2, {}}, {63, 63, {19}}, {0, 62, {}}}) {
    SCOPED_TRACE(c.asked);
    host->messages.clear();
    if (c.asked == 1) SetNumberField(window, "DRIVE_SIZE", 1);
    Apply(window, c.asked);
    // A corrected size creates nothing either: the window only shows the new value, and it takes
    // another Apply to accept it.
    EXPECT_EQ(window->LogicalDrives(), 0);
    EXPECT_EQ(MessageRows(), c.messages);
    if (c.messages.empty()) {
      EXPECT_EQ(Field(window), c.shown);
    }
    // Without this the next case would start from the size the previous one left in the field.
    window->Event(UI_EVENT(EV_RAID_TYPE_CHANGED));  // back to the whole array
    Pump();
  }
}

TEST_F(LogicalDriveCreationTest, OnTwoMembersRaid5IsRefused) {
  MakeArray(2);
  LogicalDriveCreationWindow* window = OpenCreation();
  // Two members are too few for RAID 5, so RAID 1 is proposed.
  EXPECT_EQ(window->Params().raidLevel, 1);
  // Rows 0, 1 and 3 of this list stand for RAID 0, 1 and 5. After the refusal the window puts the
  // selection back on row 1, so the list and the parameters stay in agreement.
  SelectListItem(window, "RAID_TYPE_LIST", 3, 3);
  Send(window, EV_RAID_TYPE_CHANGED);
  EXPECT_EQ(window->Params().raidLevel, 1);
  EXPECT_EQ(GetListSelection(window, "RAID_TYPE_LIST", 1), 1);
  SelectListItem(window, "RAID_TYPE_LIST", 0, 3);
  Send(window, EV_RAID_TYPE_CHANGED);
  EXPECT_EQ(window->Params().raidLevel, 0);
  // RAID 0 spends nothing on redundancy: 2 x 31 MB.
  EXPECT_EQ(Field(window), 62);
}

TEST_F(LogicalDriveCreationTest, UndoTakesBackOnlyTheLastCreation) {
  MakeArray(3);
  LogicalDriveCreationWindow* window = OpenCreation();
  Apply(window, 20);
  Apply(window, 20);
  ASSERT_EQ(window->LogicalDrives(), 2);
  // 27001 is the undo command. It reaches back one step only: it removes the second drive, and the
  // first can no longer be undone.
  Send(window, 27001);
  EXPECT_EQ(window->LogicalDrives(), 1);
  Send(window, 27001);
  EXPECT_EQ(window->LogicalDrives(), 1) << "a second undo does nothing";
  Send(window, EV_OK);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].raw, EV_OK);
  // Space is still free on the array, yet no question is asked, because one logical drive on it is
  // enough.
  EXPECT_TRUE(MessageRows().empty()) << "the array has a logical drive";
  EXPECT_EQ(panel->DisplayImage().logicalDriveCount, 1);
  EXPECT_EQ(LogicalDriveSizeMB(panel->DisplayImage().logicalDrives[0]), 20u);
}

TEST_F(LogicalDriveCreationTest, UndoingTheOnlyCreationReportsCancel) {
  MakeArray(3);
  LogicalDriveCreationWindow* window = OpenCreation();
  // Takes the whole array, which disables the input that the undo then has to enable again.
  Apply(window, 62);
  Send(window, 27001);
  EXPECT_FALSE(window->InputDisabled()) << "undo enables the fields again";
  // The answer is set before EV_OK is sent, because the window asks its question while that event
  // is handled.
  host->answers = {EV_OK};  // "You have unconfigured array space." OK keeps the window
  Send(window, EV_OK);
  EXPECT_TRUE(results.empty());
  host->answers = {EV_CANCEL};  // Cancel goes on
  Send(window, EV_OK);
  // Message 66 appears twice, once for each EV_OK. With no logical drive left to hand over, the
  // window reports EV_CANCEL although it was closed with EV_OK.
  EXPECT_EQ(MessageRows(), (std::vector<int>{66, 66}));
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].raw, EV_CANCEL);
  EXPECT_EQ(panel->DisplayImage().logicalDriveCount, 0);
}

TEST_F(LogicalDriveCreationTest, AConfigurationChangeNeverHandsTheWorkOver) {
  MakeArray(3);
  LogicalDriveCreationWindow* window = OpenCreation();
  Apply(window, 20);
  // A copy taken before the notice. The 20 MB drive exists only in the window's work at this
  // point, so an unchanged image afterwards proves that it was dropped.
  const ConfigImage reread = panel->DisplayImage();
  Send(window, EV_CONFIG_CHANGED_NOTICE);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].raw, EV_CANCEL);
  EXPECT_EQ(MessageRows(), std::vector<int>{81});
  EXPECT_EQ(panel->DisplayImage(), reread);
}

TEST_F(LogicalDriveCreationTest, DeletionTakesTheLastUnsavedDriveOnly) {
  MakeArray(3);
  LogicalDriveCreationWindow* window = OpenCreation();
  Apply(window, 20);
  Send(window, EV_OK);
  // Puts the first drive into the adapter's image, which makes it a saved one; the second, created
  // below, stays in the panel only.
  ASSERT_NO_FATAL_FAILURE(CommitAndWrite());  // logical drive 1 saved
  // A second one, not saved.
  MakeArray(3);
  results.clear();
  window = OpenCreation();
  Apply(window, 42);
  host->answers = {EV_OK};
  Send(window, EV_OK);
  ASSERT_EQ(panel->DisplayImage().logicalDriveCount, 2);

  // The count serves as the number of the last logical drive, here the unsaved second one of 42
  // MB.
  ShowLogicalDriveDeletion(panel.get(), panel->LogicalDriveCount());
  auto* deletion = dynamic_cast<LogicalDriveCreationWindow*>(windows->First());
  ASSERT_NE(deletion, nullptr);
  Pump();
  EXPECT_EQ(deletion->Mode(), LD_WINDOW_DELETION);
  EXPECT_EQ(dynamic_cast<UIW_BUTTON*>(deletion->Find("ON_OFF_BUTTON"))->bitmapName, "off");
  EXPECT_EQ(Field(deletion), 42);
  EXPECT_FALSE(deletion->Find("DRIVE_SIZE")->IsSelectable());
  // Cancel ends it as Quit: the unsaved drive stays.
  results.clear();
  Send(deletion, EV_CANCEL);
  ASSERT_EQ(results.size(), 1u);
  // 14008 is the code of Quit, so the main window gets the same result from either way out.
  EXPECT_EQ(results[0].raw, 14008);
  EXPECT_EQ(panel->DisplayImage().logicalDriveCount, 2);

  ShowLogicalDriveDeletion(panel.get(), panel->LogicalDriveCount());
  // The first deletion window has already reported its end, so the pointer is fetched again for
  // the new one.
  deletion = dynamic_cast<LogicalDriveCreationWindow*>(windows->First());
  ASSERT_NE(deletion, nullptr);
  Pump();
  results.clear();
  host->answers = {EV_OK};
  // 14007 carries out the deletion and comes back as the raw code of the result.
  Send(deletion, 14007);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].raw, 14007);
  EXPECT_EQ(panel->DisplayImage().logicalDriveCount, 1);
  EXPECT_EQ(panel->LogicalDriveCount(), 1);
  EXPECT_EQ(panel->DisplayImage().logicalDrives[0], panel->AdapterImage().logicalDrives[0]) << "the saved one stays";
  // The freed slot is reset to an empty entry as well as dropped from the count, so no stale drive
  // remains behind the last valid one.
  EXPECT_EQ(panel->DisplayImage().logicalDrives[1], LogicalDriveEntry{});
}

}  // namespace
}  // namespace cfgwintest

namespace cfgwintest {
namespace {

TEST_F(LogicalDriveCreationTest, TheMultiArraySwitch) {
  MakeArray(3);
  LogicalDriveCreationWindow* window = OpenCreation();
  auto* button = dynamic_cast<UIW_BUTTON*>(window->Find("ON_OFF_BUTTON"));
  ASSERT_NE(button, nullptr);
  EXPECT_FALSE(window->MultiArray()) << "the first toggle only shows the switch";
  EXPECT_EQ(button->bitmapName, "off");
  EXPECT_STREQ(window->Find("ON_OFF_PROMPT")->Text(), "OFF");
  // 20070 flips the switch; the flag, the bitmap and the prompt have to change together.
  Send(window, 20070);
  EXPECT_TRUE(window->MultiArray());
  EXPECT_EQ(button->bitmapName, "on");
  EXPECT_STREQ(window->Find("ON_OFF_PROMPT")->Text(), "ON");
  EXPECT_EQ(window->Params().spanArrays, 1) << "the recomputation took the switch";
  // Shown again: the work and the switch stay.
  Apply(window, 20);
  // The panel's image has no logical drive yet, because EV_OK was not sent. If a second S_SHOW
  // copied it again, the count below would fall to 0 and the 20 MB drive would be lost.
  window->Event(UI_EVENT(S_SHOW));
  Pump();
  EXPECT_EQ(window->LogicalDrives(), 1);
  EXPECT_EQ(window->WorkImage().logicalDriveCount, 1) << "the work is not copied again";
  EXPECT_TRUE(window->MultiArray());
}

}  // namespace
}  // namespace cfgwintest
