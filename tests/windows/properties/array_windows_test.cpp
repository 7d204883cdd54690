// The array and delete-array windows over the embedded machine: the members as the adapter
// names them, a used array that may not be deleted, and the last unused one deleted from both
// array tables and from the adapter after a save.
#include "tests/windows/properties/property_machine_fixture.h"
#include "windows/properties/array_properties.h"

namespace propertytest {
namespace {

// Checks what the array windows show and what a deletion changes, using the arrays that
// SaveLogicalDrives makes and a spare one added by hand. The delete window takes no index and
// works on the last array, so the spare has to be added after the others. Its result is 1 for a
// deletion and 0 for a refusal, a cancel or an empty table. A deletion changes the array tables
// and the display image first; the adapter follows after a commit, a write and a re-read.
class ArrayWindowsTest : public PropertyMachineTest {
protected:
  // A third array, made by the array creation window and not yet used by a logical drive:
  // channel 0 target 3 and channel 1 target 2.
  void AddUnusedArray() {
    ArrayTable& shown = Panel()->ShownArrays();
    // The slot just past the last array. It is cleared and filled before the count is raised, so
    // the count covers only complete records.
    ArrayRecord& array = shown.arrays[shown.count];
    array = ArrayRecord{};
    array.memberCount = 2;
    array.channel[0] = 0;
    array.target[0] = 3;
    array.channel[1] = 1;
    array.target[1] = 2;
    // Room of both members, taking the second to be as large as the first: at 2048 blocks to the
    // MB, 2 x 2047 MB is 8384512 blocks.
    array.size = 2ull * Panel()->DisplayImage().devices[DeviceIndex(0, 3)].size;
    ++shown.count;
    Panel()->EditArrays() = shown;
    // Put back after UpdateCounts, so the number of logical drives stays as it was whatever the
    // recount gives.
    const int logicalDrives = Panel()->LogicalDriveCount();
    Panel()->UpdateCounts();
    Panel()->SetLogicalDriveCount(logicalDrives);
    // The members must be online here, or their return to ready after the deletion would prove
    // nothing.
    for (int index : {DeviceIndex(0, 3), DeviceIndex(1, 2)}) Panel()->DisplayImage().devices[index].state = DEV_ONLINE;
  }
};

TEST_F(ArrayWindowsTest, AnArrayWithItsMembers) {
  ASSERT_NO_FATAL_FAILURE(Open());
  ASSERT_NO_FATAL_FAILURE(SaveLogicalDrives());
  // Loaded only for its read status and not attached to the display. The test has to skip before a
  // script step is queued.
  UIW_WINDOW probe("RAIDSCRN.DAT~ARRAY_PROPERTIES");
  if (probe.woStatus & WOS_READ_ERROR) GTEST_SKIP() << "the screen file has no ARRAY_PROPERTIES yet";
  std::string number, size, members, picture;
  std::vector<std::string> rows;
  user.Then("array 1", [] { return FrontIs("ARRAY_PROPERTIES"); }, [&] {
    number = Shown("ARRAY_NO");
    size = Shown("ARRAY_SIZE");
    members = Shown("STRIPE_NO");
    rows = Rows("ARRAY_LIST");
    // The cast gives null for a missing object or one of another class, and the fallback text then
    // fails the comparison instead of crashing the test.
    auto* bitmap = dynamic_cast<UIW_BUTTON*>(Front()->Find("ARRAYNUM"));
    picture = bitmap ? bitmap->bitmapName : "(no ARRAYNUM button)";
    Press("OK_BUTTON");
  });
  ShowArrayProperties(Panel(), 0);
  EXPECT_TRUE(user.Done());
  EXPECT_EQ(number, "Array 1");
  EXPECT_EQ(members, "3");
  EXPECT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0], " Channel - 1 Target - 0 Size - 2047MB Vendor - ARRAYSIM");
  EXPECT_EQ(picture, "ARRAY3");
}

TEST_F(ArrayWindowsTest, AUsedArrayIsNotDeletedAndTheLastUnusedOneIs) {
  ASSERT_NO_FATAL_FAILURE(Open());
  ASSERT_NO_FATAL_FAILURE(SaveLogicalDrives());
  ASSERT_EQ(Panel()->ArrayCount(), 2);
  EXPECT_EQ(Panel()->IsArrayInUse(0), 1);
  EXPECT_EQ(Panel()->IsArrayInUse(1), 1);
  // A copy, not a reference, since it is compared with the live table after the window has run.
  const ArrayTable before = Panel()->ShownArrays();

  // The RAID 1's array is the last one: refused with the two lines, nothing changed.
  std::vector<std::string> refusal;
  user.Then("the refusal", [] { return MessageShown("You can't delete an array which is already"); }, [&] {
    refusal = shelltest::PromptTexts(Front());
    ClickAt(shelltest::ButtonWithText(Front(), "~OK"));
  });
  EXPECT_EQ(ShowDeleteArrayWindow(Panel()), 0);
  ASSERT_TRUE(user.Done());
  EXPECT_NE(std::find(refusal.begin(), refusal.end(), "        used in Logical Drive !!!         "), refusal.end());
  EXPECT_EQ(Panel()->ShownArrays(), before);

  AddUnusedArray();
  ASSERT_EQ(Panel()->ArrayCount(), 3);
  EXPECT_EQ(Panel()->IsArrayInUse(2), 0);
  std::string number, members;
  std::vector<std::string> rows;
  // Two steps are queued for one call: OK in the delete window brings up the question, and only OK
  // there deletes. The texts are read before the press, while the delete window is still in front.
  user.Then("the delete window", [] { return FrontIs("DELETE_ARRAY"); }, [&] {
    number = Shown("ARRAY_NO");
    members = Shown("STRIPE_NO");
    rows = Rows("ARRAY_LIST");
    Press("OK_BUTTON");
  });
  user.Then("the question", [] { return MessageShown("Are you sure to delete ARRAY ?"); },
            [] { ClickAt(shelltest::ButtonWithText(Front(), "~OK")); });
  EXPECT_EQ(ShowDeleteArrayWindow(Panel()), 1);
  ASSERT_TRUE(user.Done());
  EXPECT_EQ(number, "Array 3");
  EXPECT_EQ(members, "2");
  // Channels 1-based, as everywhere else.
  EXPECT_EQ(rows, (std::vector<std::string>{" Channel - 1 Target - 3 Size - 2047MB Vendor - ARRAYSIM",
                                            " Channel - 2 Target - 2 Size - 2047MB Vendor - ARRAYSIM"}));
  EXPECT_EQ(Panel()->ArrayCount(), 2);
  EXPECT_EQ(Panel()->ShownArrays().count, 2u);
  EXPECT_EQ(Panel()->EditArrays(), Panel()->ShownArrays());
  // The freed members go from online back to ready and remain disks; the panel's picture and
  // caption for target 3 must follow.
  for (int index : {DeviceIndex(0, 3), DeviceIndex(1, 2)}) {
    EXPECT_EQ(Panel()->DisplayImage().devices[index].state, DEV_READY);
    EXPECT_EQ(Panel()->DisplayImage().devices[index].kind, DEV_KIND_DISK);
  }
  EXPECT_STREQ(Panel()->Item(0, 3)->BitmapName(), "RDY");
  EXPECT_EQ(std::string(Panel()->Item(0, 3)->Caption()), "(3)READY");

  // Saved: the adapter keeps its two logical drives, the former members are ready disks.
  Panel()->CommitArrays(COMMIT_ALL);
  ASSERT_EQ(SendConfigurationRequest(Panel(), REQ_WRITE_CONFIG, StoreWriteConfigStatus), 0);
  Panel()->Reread(REREAD_FULL);
  EXPECT_EQ(Panel()->AdapterImage().logicalDriveCount, 2);
  EXPECT_EQ(Panel()->AdapterImage().devices[DeviceIndex(0, 3)].state, DEV_READY);
  EXPECT_EQ(Panel()->ShownArrays().count, 2u);
}

TEST_F(ArrayWindowsTest, CancelAndNoArrayDeleteNothing) {
  ASSERT_NO_FATAL_FAILURE(Open());
  EXPECT_EQ(ShowDeleteArrayWindow(Panel()), 0);  // no array: no window
  EXPECT_EQ(Front(), main);
  // Without the RAID 1 there is one used array, and the spare becomes the second and last.
  ASSERT_NO_FATAL_FAILURE(SaveLogicalDrives(false));
  AddUnusedArray();
  const ArrayTable before = Panel()->ShownArrays();
  // Backs out at both places, first in the delete window and then at the question. The table is
  // compared once after both, so neither may have changed it.
  user.Then("the delete window", [] { return FrontIs("DELETE_ARRAY"); }, [] { Press("CANCEL_BUTTON"); });
  EXPECT_EQ(ShowDeleteArrayWindow(Panel()), 0);
  user.Then("the delete window again", [] { return FrontIs("DELETE_ARRAY"); }, [] { Press("OK_BUTTON"); });
  user.Then("the question", [] { return MessageShown("Are you sure to delete ARRAY ?"); },
            [] { ClickAt(shelltest::ButtonWithText(Front(), "~Cancel")); });
  EXPECT_EQ(ShowDeleteArrayWindow(Panel()), 0);
  EXPECT_TRUE(user.Done());
  EXPECT_EQ(Panel()->ShownArrays(), before);
  EXPECT_EQ(Front(), main);
}

}  // namespace
}  // namespace propertytest
