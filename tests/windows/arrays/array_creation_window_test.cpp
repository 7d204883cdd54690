// The array creation window by clicks on the main window over a scripted adapter: picks,
// different sizes, the ninth drive, APPLY, undo, OK with an unfinished array, Cancel and the
// configuration-change notice, the array icons and their properties step.
#include <memory>

#include "platform/kit/event_manager.h"
#include "shell/adapter_panel/adapter_window.h"
#include "shell/event_codes.h"
#include "windows/arrays/array_creation_window.h"
#include "windows/arrays/array_window_codes.h"
#include "tests/windows/config/config_window_fixture.h"

namespace windows_test {
namespace {

using shelltest::ClickAt;
using shelltest::Front;
using shelltest::FrontIs;

// These tests drive the array creation window by a queued script: Pick, Click, Look and Answer add
// steps that wait for their window or message, and nothing of them happens until Run turns the
// event loop. Steps go off in the order they were queued, so values read during the script are
// stored in locals and checked after Run. OpenWindow comes after the disks are set up and before
// the script. APPLY puts an array in the panel's edit table, and OK brings it to the shown arrays.
class ArrayCreationTest : public ConfigurationWindowTest {
protected:
  // The base fixture adds four disks and a RAID 5. Both are wiped here, so a test starts with no
  // disk and no array and adds what it needs before OpenWindow.
  void SetUp() override {
    ConfigurationWindowTest::SetUp();
    adapter.config = ConfigImage{};
    adapter.devices.clear();
  }
  // Ready disks on channel 0 at `targets`, every one 2 GB but those in `small` (1 GB).
  void Disks(std::vector<int> targets, std::vector<int> small = {}) {
    for (int t : targets) {
      paneltest::ScriptedDevice d;
      // 0x200000 is 2097152 sectors, 1 GB at 512 bytes a sector. Other disks keep the device's
      // default size.
      if (std::find(small.begin(), small.end(), t) != small.end()) d.lastBlock = 0x200000 + 32;
      adapter.AddDisk(0, t, d);
    }
  }
  // Null when another window is in front, so it may be used only while CREATE_ARRAY is there.
  ArrayCreationWindow* Window() { return dynamic_cast<ArrayCreationWindow*>(Front()); }
  // The row is looked up at the moment of the call, in the list of the channel in the front
  // window. For the rows used here, row and target number are the same.
  UIW_BUTTON* WindowRow(int channel, int row) {
    auto* list = Child<UIW_VT_LIST>(Front(), ("CHANNELVT_" + std::to_string(channel)).c_str());
    return list ? dynamic_cast<UIW_BUTTON*>(list->Item(static_cast<size_t>(row))) : nullptr;
  }
  // A missing row gives a text that matches no expected one, so the test fails on a comparison
  // instead of a null pointer.
  std::string WindowRowText(int channel, int row) {
    UIW_BUTTON* b = WindowRow(channel, row);
    return b ? b->text : "(no row)";
  }
  std::string Picture(const char* name) {
    auto* b = Child<UIW_BUTTON>(Front(), name);
    return b ? b->bitmapName : "(none)";
  }
  // The user clicks a row of the window and waits until it has been taken (or refused).
  void Pick(int channel, int row) {
    // Channel and row are captured by value because the step runs later, inside Run. The row
    // itself is looked up only then, when the window is surely in front.
    user.Then("pick " + std::to_string(row), [] { return FrontIs("CREATE_ARRAY"); },
              [this, channel, row] { ClickAt(WindowRow(channel, row)); });
  }
  void Click(const std::string& button) {
    user.Then("click " + button, [] { return FrontIs("CREATE_ARRAY"); }, [this, button] {
      // The button's text is tried first, as in "~OK", and then its object name, as in "ARRAY1"
      // for an icon.
      UIW_BUTTON* b = shelltest::ButtonWithText(Front(), button);
      if (!b) b = Child<UIW_BUTTON>(Front(), button.c_str());
      ClickAt(b);
    });
  }
  // Reads the window between two clicks. Locals captured by reference must outlive Run.
  void Look(std::function<void()> look) {
    user.Then("look", [] { return FrontIs("CREATE_ARRAY"); }, std::move(look));
  }
  // Turns the loop until the user is done and the window system has nothing left.
  void Run() {
    UI_EVENT event;
    // The first loop waits for events until the last step has been played. That step's own click
    // may still have events queued, so the second loop takes those without waiting.
    while (!user.Done())
      if (events->Get(event, Q_WAIT) == 0) windows->Event(event);
    while (events->Get(event, Q_NO_BLOCK) == 0) windows->Event(event);
  }
  void OpenWindow() {
    Open();
    // The event goes straight to the main window and not through the queue, so the creation window
    // is in front when the call returns. A failed ASSERT leaves only this helper, not the test
    // that called it.
    main->Event(UI_EVENT(EV_CREATE_ARRAY));
    ASSERT_TRUE(FrontIs("CREATE_ARRAY")) << shelltest::DescribeFront();
  }
  // The target serves directly as the device index, which fits channel 0 only. The size is in
  // sectors.
  uint32_t SizeOf(int target) { return Panel()->DisplayImage().devices[static_cast<size_t>(target)].size; }
};

TEST_F(ArrayCreationTest, ThreePicksAndApplyMakeAnArrayTheMainWindowCommits) {
  Disks({0, 1, 2, 3});
  OpenWindow();
  std::vector<std::string> rows, after;
  std::string building, listed;
  // Taken before the first pick: four ready disks, three empty targets and the picture of an
  // unused array slot.
  Look([&] {
    for (int r = 0; r < 7; ++r) rows.push_back(WindowRowText(0, r));
    listed = Child<UIW_BUTTON>(Front(), "ARRAY1")->bitmapName;
  });
  Pick(0, 0);
  Pick(0, 1);
  Pick(0, 2);
  Look([&] {
    for (int r = 0; r < 3; ++r) after.push_back(WindowRowText(0, r));
    building = Picture("ARRAYBUT");
  });
  Click("APPLY");
  // After APPLY the first icon takes the picture that the array had while being built, and the
  // window goes on to the next array.
  Look([&] { EXPECT_EQ(Picture("ARRAY1"), "array_0_2"); EXPECT_EQ(std::string(Front()->Find("ARRAYID")->Text()), "ARRAY 2"); });
  Click("~OK");
  Run();

  EXPECT_EQ(rows, (std::vector<std::string>{"(0)READY", "(1)READY", "(2)READY", "(3)READY", "(4)EMPTY", "(5)EMPTY",
                                            "(6)EMPTY"}));
  EXPECT_EQ(listed, "array0");
  EXPECT_EQ(after, (std::vector<std::string>{"(0)A1-1", "(1)A1-2", "(2)A1-3"}));
  EXPECT_EQ(building, "array_0_2");
  ASSERT_TRUE(FrontIs("MAIN_RAID_WINDOW"));
  const ArrayTable& shown = Panel()->ShownArrays();
  EXPECT_EQ(Panel()->ArrayCount(), 1);
  ASSERT_EQ(shown.count, 1u);
  EXPECT_EQ(shown.arrays[0].memberCount, 3u);
  // Equal disks, so the array is three times the size of one of them.
  EXPECT_EQ(shown.arrays[0].size, 3ull * SizeOf(0));
  EXPECT_EQ(RowText(0, 0), "(0)A1-1-Onln");
  // The fourth disk was not picked and stays ready in the main window.
  EXPECT_EQ(RowText(0, 3), "(3)READY");
}

TEST_F(ArrayCreationTest, ANinthDriveIsRefused) {
  // Seven disks on channel 0 and two on channel 1 make nine. The first eight picks fill the array,
  // and the ninth brings the message.
  for (int t = 0; t < 7; ++t) adapter.AddDisk(0, t);
  adapter.AddDisk(1, 0);
  adapter.AddDisk(1, 1);
  OpenWindow();
  for (int t = 0; t < 7; ++t) Pick(0, t);
  Pick(1, 0);
  Pick(1, 1);
  Answer("Maximum STRIPE number reached !");
  std::string ninth;
  Look([&] { ninth = WindowRowText(1, 1); });
  Run();
  EXPECT_EQ(ninth, "(1)READY");
  // No OK was clicked, so the window is still in front and its member count can be read.
  EXPECT_EQ(Window()->members, 8);
}

TEST_F(ArrayCreationTest, DifferentSizesAreAskedOnceEachAndTheSmallestSizesTheArray) {
  // Disk 1 has 1 GB, the others 2 GB. Disk 0 is taken silently, and disk 1 is asked about and
  // accepted. Disks 2 and 3 are asked about although they equal disk 0, so the first drive's size
  // is not the measure. Disk 2 is refused, which leaves 0, 1 and 3: three times 1 GB.
  Disks({0, 1, 2, 3}, {1});
  OpenWindow();
  Pick(0, 0);
  Pick(0, 1);
  Answer("Drive Sizes are different !");
  Pick(0, 2);
  Answer("Drive Sizes are different !", "~Cancel");
  Pick(0, 3);
  Answer("Drive Sizes are different !");
  std::string refused;
  Look([&] { refused = WindowRowText(0, 2); });
  Click("APPLY");
  Run();
  EXPECT_EQ(answered.size(), 3u);
  EXPECT_EQ(refused, "(2)READY");
  // The window is still open, so the applied array is looked for in the edit table and not among
  // the shown arrays.
  const ArrayRecord& array = Panel()->EditArrays().arrays[0];
  EXPECT_EQ(array.memberCount, 3u);
  EXPECT_EQ(array.size, 3ull * SizeOf(1));
  // Makes sure the disks really differ. With equal sizes the check above would hold whichever disk
  // sized the array.
  EXPECT_LT(SizeOf(1), SizeOf(0));
}

TEST_F(ArrayCreationTest, ApplyWithNothingPickedSaysSo) {
  Disks({0});
  OpenWindow();
  Click("APPLY");
  Answer("Nothing has been striped !");
  Run();
  EXPECT_EQ(Panel()->EditArrays().count, 0u);
  // The window stays at its first slot, since no array was made.
  EXPECT_EQ(Window()->currentArray, 0);
}

TEST_F(ArrayCreationTest, UndoTakesBackADriveThenAWholeArray) {
  // Here disk 0 is the 1 GB one. Disks 1 and 2 become the first array, then 0 and 3 are picked for
  // the second, and the two undos take back 3 and then 0.
  Disks({0, 1, 2, 3}, {0});
  OpenWindow();
  Pick(0, 1);
  Pick(0, 2);
  Click("APPLY");
  Pick(0, 0);
  Pick(0, 3);
  Answer("Drive Sizes are different !");
  std::string row0, picture;
  uint32_t smallest = 0;
  Click("~Undo");
  Click("~Undo");
  Look([&] {
    row0 = WindowRowText(0, 0);
    picture = Picture("ARRAYBUT");
  });
  // Nothing picked for the second array: the first array opens again, all its drives back.
  Click("~Undo");
  std::vector<std::string> rows;
  Look([&] {
    for (int r = 0; r < 4; ++r) rows.push_back(WindowRowText(0, r));
    EXPECT_EQ(Picture("ARRAY1"), "array0");
  });
  // The smallest member comes from the drives still picked: the 1 GB drive taken back no
  // longer sizes the array.
  Pick(0, 1);
  Pick(0, 0);
  Answer("Drive Sizes are different !");
  Click("~Undo");
  // Disk 0 was accepted at 1 GB and then taken back, so the smallest member must be the 2 GB of
  // disk 1 again.
  Look([&] { smallest = Window()->smallestMember; });
  Click("APPLY");
  Run();
  EXPECT_EQ(row0, "(0)READY");
  EXPECT_EQ(picture, "array0");
  EXPECT_EQ(rows, (std::vector<std::string>{"(0)READY", "(1)READY", "(2)READY", "(3)READY"}));
  EXPECT_EQ(smallest, SizeOf(1));
  EXPECT_EQ(Panel()->EditArrays().count, 1u);
  EXPECT_EQ(Panel()->EditArrays().arrays[0].memberCount, 1u);
  EXPECT_EQ(Panel()->EditArrays().arrays[0].size, SizeOf(1));
}

TEST_F(ArrayCreationTest, UndoNeverReopensArraysTheWindowDidNotMake) {
  Disks({0, 1, 2});
  // A RAID 0 on disk 0 gives the adapter an array before the window opens, so the window starts at
  // index 1.
  adapter.AddLogicalDrive(0, {{0, 0}});
  OpenWindow();
  // A copy, not a reference: the table itself could change under the undo.
  const ArrayTable before = Panel()->EditArrays();
  Click("~Undo");
  Run();
  EXPECT_EQ(Panel()->EditArrays(), before);
  EXPECT_EQ(Window()->currentArray, 1);
}

TEST_F(ArrayCreationTest, OkWithAnUnfinishedArraySavesItOrDropsIt) {
  for (const char* choice : {"~Save", "~Exit without saving"}) {
    SCOPED_TRACE(choice);
    // A new adapter for each choice, so the arrays the first pass committed are not there in the
    // second.
    adapter = paneltest::ScriptedAdapter{};
    Disks({0, 1, 2, 3});
    OpenWindow();
    Pick(0, 0);
    Click("APPLY");
    Pick(0, 1);
    Pick(0, 2);
    Click("~OK");
    user.Then("the unfinished array", [] { return FrontIs("SAVE_CREATE_ARRAY"); },
              [choice] { ClickAt(shelltest::ButtonWithText(Front(), choice)); });
    Run();
    const bool saved = std::string(choice) == "~Save";
    ASSERT_TRUE(FrontIs("MAIN_RAID_WINDOW")) << shelltest::DescribeFront();
    EXPECT_EQ(Panel()->ArrayCount(), saved ? 2 : 1);
    EXPECT_EQ(Panel()->ShownArrays().count, saved ? 2u : 1u);
    // When the array is dropped its record must be empty too, not merely left out of the count.
    EXPECT_EQ(Panel()->ShownArrays().arrays[1].memberCount, saved ? 2u : 0u);
    EXPECT_EQ(RowText(0, 2), saved ? "(2)A2-2-Onln" : "(2)READY");
    // The next pass opens a main window of its own, so this one is taken from the window manager
    // before it is deleted. The null pointer keeps TearDown from using it.
    windows->Remove(main);
    delete main;
    main = nullptr;
  }
}

TEST_F(ArrayCreationTest, CancelAndTheChangeNoticeRestoreTheTableExactly) {
  for (bool notice : {false, true}) {
    SCOPED_TRACE(notice);
    adapter = paneltest::ScriptedAdapter{};
    Disks({0, 1, 2, 3});
    adapter.AddLogicalDrive(0, {{0, 0}});
    OpenWindow();
    // The table holds the array of disk 0. An applied array and an unfinished pick follow, and
    // both must be gone after either way out.
    const ArrayTable before = Panel()->EditArrays();
    Pick(0, 1);
    Click("APPLY");
    Pick(0, 2);
    if (notice) {
      // Sent from a step, so that the notice reaches the creation window while it is in front.
      Look([] { shelltest::Front()->Event(UI_EVENT(EV_CONFIG_CHANGED_NOTICE)); });
      Answer("Configuration has changed !");
    } else {
      Click("~Cancel");
      Answer("You may lose newly created array");
    }
    Run();
    ASSERT_TRUE(FrontIs("MAIN_RAID_WINDOW")) << shelltest::DescribeFront();
    EXPECT_EQ(Panel()->EditArrays(), before);
    EXPECT_EQ(Panel()->ArrayCount(), 1);
    windows->Remove(main);
    delete main;
    main = nullptr;
  }
}

TEST_F(ArrayCreationTest, CancelWithoutChangesAsksNothing) {
  Disks({0});
  OpenWindow();
  Click("~Cancel");
  Run();
  EXPECT_TRUE(answered.empty());
  // A question would stand in front of the main window, so this shows that none was asked.
  EXPECT_TRUE(FrontIs("MAIN_RAID_WINDOW"));
}

TEST_F(ArrayCreationTest, AnArrayIconShowsItsPropertiesRowByRow) {
  Disks({0, 1, 2}, {2});
  OpenWindow();
  Pick(0, 0);
  Pick(0, 1);
  Pick(0, 2);
  Answer("Drive Sizes are different !");
  Click("APPLY");
  Click("ARRAY1");
  std::vector<std::string> prompts, rows;
  std::string picture;
  user.Then("the properties", [] { return FrontIs("ARRAY_PROPERTIES"); }, [&] {
    for (const char* name : {"ARRAY_NO", "ARRAY_SIZE", "STRIPE_NO"}) prompts.push_back(Front()->Find(name)->Text());
    auto* list = Child<UIW_VT_LIST>(Front(), "ARRAY_LIST");
    for (size_t i = 0; i < list->ItemCount(); ++i) rows.push_back(list->Item(i)->Text());
    picture = Child<UIW_BUTTON>(Front(), "ARRAYNUM")->bitmapName;
    ClickAt(shelltest::ButtonWithText(Front(), "~OK"));
  });
  // The icon of the slot being built shows nothing.
  Click("ARRAY2");
  Run();
  // 2048 sectors of 512 bytes make 1 MB, so 2097152 sectors would be 1024 MB and three members
  // 3072 MB.
  const uint32_t memberMB = SizeOf(2) / 2048;
  EXPECT_EQ(prompts, (std::vector<std::string>{"Array 1", std::to_string(3 * memberMB) + " MB", "3"}));
  ASSERT_EQ(rows.size(), 3u);
  // Disk 0 has 2 GB, yet its row shows the smallest member's size, the part the array uses of each
  // disk. Channels are shown from 1 and targets from 0.
  EXPECT_EQ(rows[0], " Channel - 1 Target - 0 Size - " + std::to_string(memberMB) + "MB Vendor - ARRAYSIM");
  EXPECT_EQ(rows[2], " Channel - 1 Target - 2 Size - " + std::to_string(memberMB) + "MB Vendor - ARRAYSIM");
  EXPECT_EQ(picture, "array_0_2");
  EXPECT_TRUE(FrontIs("CREATE_ARRAY"));
}

TEST_F(ArrayCreationTest, TheEighthArrayDisablesApplyAndTheRows) {
  for (int t = 0; t < 7; ++t) adapter.AddDisk(0, t);
  adapter.AddDisk(1, 0);
  adapter.AddDisk(1, 1);
  OpenWindow();
  // Seven arrays of one disk each. Disk 0 of channel 1 makes the eighth, and one ready disk is
  // left to try.
  for (int t = 0; t < 7; ++t) {
    Pick(0, t);
    Click("APPLY");
  }
  Pick(1, 0);
  Click("APPLY");
  // Nothing more can be picked.
  Pick(1, 1);
  // Starting at -1 shows that the query really wrote the 0 expected below.
  int32_t apply = -1, row = -1;
  std::string id;
  Look([&] {
    Child<UIW_BUTTON>(Front(), "APPLY")->QueryInfo(INFO_READ_VALUE, &apply);
    WindowRow(1, 1)->QueryInfo(INFO_READ_VALUE, &row);
    id = Front()->Find("ARRAYID")->Text();
  });
  Click("~OK");
  Run();
  EXPECT_EQ(apply, 0);
  EXPECT_EQ(row, 0);
  EXPECT_EQ(id, " ");
  EXPECT_EQ(Panel()->ArrayCount(), 8);
  EXPECT_EQ(Panel()->ShownArrays().count, 8u);
}

TEST_F(ArrayCreationTest, TheRowUnderThePointerIsDescribed) {
  Disks({0});
  OpenWindow();
  auto status = [] { return std::string(Front()->Find("DEVICE_STATUSLINE")->Text()); };
  // There is no script here, so the events are handled by hand after each move. The pointer goes
  // to the pixel left of the object's centre, then to the centre.
  auto moveTo = [this](UI_WINDOW_OBJECT* object) {
    RECT r = ScreenRect(object);
    for (int step : {-1, 0}) {
      ws->InjectMouseMove((r.left + r.right) / 2 + step, (r.top + r.bottom) / 2);
      UI_EVENT event;
      while (events->Get(event, Q_NO_BLOCK) == 0) windows->Event(event);
    }
  };
  moveTo(WindowRow(0, 0));
  EXPECT_EQ(status(), "ARRAYSIM - TESTDISK, Capacity - 2048 MB");
  moveTo(WindowRow(0, 1));
  // An empty target has a row of its own and a text for it.
  EXPECT_EQ(status(), "Device not present in this target.");
  moveTo(Front()->Find("APPLY"));
  EXPECT_EQ(status(), " ");
}

TEST_F(ArrayCreationTest, TheMainWindowRefusesANinthArray) {
  Open();
  Panel()->SetArrayCount(8);
  // Queued before the event, because the message is answered while the main window is still
  // handling it: the script is done when the call returns, without Run. The count of 8 is set
  // directly, with no arrays behind it.
  Answer("Maximum ARRAY number reached !");
  main->Event(UI_EVENT(EV_CREATE_ARRAY));
  EXPECT_TRUE(user.Done());
  EXPECT_TRUE(FrontIs("MAIN_RAID_WINDOW"));
}

}  // namespace
}  // namespace windows_test
