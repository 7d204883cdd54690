// The RAID level migration windows over the embedded machine: the windows are run modally with
// a scripted user, and what they start is checked on the adapter.
#include "windows/migration/migration_windows.h"

#include "platform/adapter/firmware.h"
#include "shell/graphics/logical_drive_button.h"
#include "shell/main_window/pending_drives.h"
#include "tests/windows/logical_drives/config_window_fixture.h"

namespace cfgwintest {
namespace {

// Runs the windows that change a logical drive's RAID level, stripe or members, and checks what
// reaches the adapter. WriteDrive builds a drive in the display image and Save sends it to the
// adapter. Because the windows are modal, a test queues the user's steps first and then calls the
// Show function, which returns once those steps have closed the window. A started reconstruction
// shows in three places: the firmware's running operations, the icon's reconstruction word and the
// list of pending drives. RunOperationsToTheEnd then completes the work, so that the configuration
// and the data can be read back.
class MigrationTest : public ConfigWindowTest {
protected:
  void SetUp() override {
    ConfigWindowTest::SetUp();
    // The pending drives are kept outside the panel, so they are emptied before and after each
    // test to keep one test's entries out of the next.
    ResetPendingDrives();
    ASSERT_NO_FATAL_FAILURE(StartMachine({Disk(0, 0), Disk(0, 1), Disk(0, 2), Disk(0, 3)}));
  }
  void TearDown() override {
    ResetPendingDrives();
    ConfigWindowTest::TearDown();
  }
  adapter::Firmware& Firmware() { return machine->Hardware().Adapter(0).firmware(); }

  // Logical drive `d` of `level` over channel 0 `targets`, written to the adapter.
  void WriteDrive(int d, int level, std::vector<int> targets, uint8_t stripeCode = 8, uint32_t sectors = 63488) {
    ConfigImage& display = panel->DisplayImage();
    LogicalDriveEntry& drive = display.logicalDrives[static_cast<size_t>(d)];
    // Clears what an earlier call left in this slot, such as spans beyond the new column count.
    drive = LogicalDriveEntry{};
    drive.raidLevel = static_cast<uint8_t>(level);
    drive.stripeCode = stripeCode;
    drive.columns = static_cast<uint8_t>(targets.size());
    drive.state = LD_OPTIMAL;
    uint32_t start = 0;
    // Each lower-numbered drive that begins on the same first target pushes the start up by 16384
    // sectors. Drive 1 over targets 0 and 1, after drive 0 on the same two, therefore starts at
    // 16384. This fits only if the lower drives were written first and use 16384 sectors per disk.
    for (int e = 0; e < d; ++e)
      if (display.logicalDrives[static_cast<size_t>(e)].spans[0].drives[0].target == targets[0]) start += 16384;
    for (size_t c = 0; c < targets.size(); ++c) {
      drive.spans[c].spanLevels = 1;
      drive.spans[c].drives[0] = {0, static_cast<uint8_t>(targets[c]), start, sectors};
      display.devices[DeviceIndex(0, targets[c])].state = DEV_ONLINE;
    }
    // Taking the larger value keeps the count from falling when a lower drive is written again
    // after a higher one.
    display.logicalDriveCount = static_cast<uint8_t>(std::max<int>(display.logicalDriveCount, d + 1));
  }
  // The inner ASSERT leaves Save alone, which is why callers wrap the call in
  // ASSERT_NO_FATAL_FAILURE once more.
  void Save() { ASSERT_NO_FATAL_FAILURE(CommitAndWrite()); }
  // The user marks one of the RAID buttons and applies.
  void ChooseLevelAndApply(const char* window, const char* button) {
    user.Then(std::string(window) + " in front", [window] { return shelltest::FrontIs(window); },
              [this, button] {
                UI_WINDOW_OBJECT* front = shelltest::Front();
                for (const char* name : {"RAID_ZERO", "RAID_ONE", "RAID_THREE", "RAID_FIVE"})
                  if (UI_WINDOW_OBJECT* b = front->Find(name)) b->woStatus &= static_cast<uint16_t>(~WOS_SELECTED);
                if (UI_WINDOW_OBJECT* b = front->Find(button)) b->woStatus |= WOS_SELECTED;
                events->Put(UI_EVENT(EV_APPLY));
              });
  }
  // Applies whatever the window has preselected. It must be called before the window is shown,
  // since the step waits for that window to come to the front.
  void Apply(const char* window) {
    user.Then(std::string(window) + " in front", [window] { return shelltest::FrontIs(window); },
              [this] { events->Put(UI_EVENT(EV_APPLY)); });
  }
  bool ReconstructionRuns() { return Firmware().OperationsRunning(); }
  void RunOperationsToTheEnd() {
    Firmware().PauseOperations(true);
    // The loop stops when a step reports nothing more to do, or after 100000 steps if an operation
    // never ends.
    for (int i = 0; i < 100000 && Firmware().StepOperations(4096); ++i) {
    }
    Firmware().PauseOperations(false);
  }
  // Reads 1 once a reconstruction has been started on the drive and 0 when none was.
  int Word(int d) { return panel->Icon(d)->reconstructionWord; }
};

TEST_F(MigrationTest, Raid0OverTwoDisksBecomesRaid5WithTheDroppedDrive) {
  WriteDrive(0, 0, {0, 1});
  ASSERT_NO_FATAL_FAILURE(Save());
  const uint64_t capacity = Capacity(0);
  // Two RAID 0 columns of 63488 sectors each. RAID 5 over three columns also has two columns'
  // worth of data, so the same figure is expected at the end.
  ASSERT_EQ(capacity, 126976u);
  const std::vector<uint8_t> pattern = Pattern(64 * 512, 11);
  ASSERT_TRUE(Write10(0, 5000, pattern));

  bool raidOneGreyed = false;
  // The step captures local variables by reference, which works because it runs inside the Show
  // call below, while they still exist.
  user.Then("RAIDTYPE_INPUT in front", [] { return shelltest::FrontIs("RAIDTYPE_INPUT"); }, [&] {
    UI_WINDOW_OBJECT* front = shelltest::Front();
    raidOneGreyed = !front->Find("RAID_ONE")->IsSelectable();
    // The marks are set directly in the status words, so the old one has to be cleared by hand or
    // two levels would be marked.
    front->Find("RAID_ZERO")->woStatus &= static_cast<uint16_t>(~WOS_SELECTED);
    front->Find("RAID_FIVE")->woStatus |= WOS_SELECTED;
    events->Put(UI_EVENT(EV_APPLY));
  });
  // The arguments are channel 0, target 2 and logical drive 0; the disk is not yet a member.
  ShowRaidTypeInputWindow(panel.get(), 0, 2, 0, RAIDTYPE_ADD_DRIVE);
  EXPECT_TRUE(user.Done());
  EXPECT_TRUE(raidOneGreyed) << "two columns: RAID 0, 3 and 5";
  EXPECT_TRUE(host->messages.empty());
  EXPECT_EQ(FindPendingDrive(0, 2), 1);
  EXPECT_TRUE(ReconstructionRuns());

  EXPECT_EQ(Word(0), 1);
  // This completes the work on the adapter, but the log line and the release of the pending drive
  // come from the program's own requests, which the loop below runs.
  RunOperationsToTheEnd();
  // The progress requests run at the dispatcher's passes (the main window's timer).
  for (int pass = 0; pass < 50 && Log().find("Reconstruction finished") == std::string::npos; ++pass) {
    queue->RunRequests();
    Pump();
  }
  const std::string log = Log();
  for (const char* line : {"Reconstruction Started on Logical Drive 1", "\tMigrating from RAID 0 to RAID 5",
                           "\tAdding Drive(s)", "\t\tCHNL 0 TARG 2", "Reconstruction finished on Logical Drive 1"})
    EXPECT_NE(log.find(line), std::string::npos) << line << " in\n" << log;
  // The disk stays listed as pending until the program has seen the end of the reconstruction.
  EXPECT_EQ(FindPendingDrive(0, 2), 0);
  ConfigImage back;
  ASSERT_EQ(Run(REQ_READ_CONFIG, &back), 0);
  EXPECT_EQ(back.logicalDrives[0].raidLevel, 5);
  EXPECT_EQ(back.logicalDrives[0].columns, 3);
  EXPECT_EQ(Capacity(0), capacity);
  EXPECT_EQ(Read10(0, 5000, 64), pattern);
}

TEST_F(MigrationTest, RefusalsStartNothing) {
  WriteDrive(0, 0, {0});
  WriteDrive(1, 3, {1, 2, 3}, 7);  // RAID 3 at 32 KB
  ASSERT_NO_FATAL_FAILURE(Save());

  // An optimal RAID 0 offers nothing; APPLY with nothing chosen closes the window.
  std::string offered;
  bool raidListGreyed = false;
  user.Then("ADVANCE_LOGICAL in front", [] { return shelltest::FrontIs("ADVANCE_LOGICAL"); }, [&] {
    UI_WINDOW_OBJECT* front = shelltest::Front();
    auto* combo = dynamic_cast<UIW_COMBO_BOX*>(front->Find("RAID_LIST_COMBO"));
    offered = combo && combo->list.children.First() ? static_cast<UI_WINDOW_OBJECT*>(combo->list.children.First())->Text() : "";
    raidListGreyed = !combo->IsSelectable() && !front->Find("CHANGE_RAID")->IsSelectable();
    // With both the list and its button greyed there is no level to apply, so the window just
    // closes.
    events->Put(UI_EVENT(EV_APPLY));
  });
  ShowAdvancedLogicalDriveWindow(panel.get(), 0);
  EXPECT_EQ(offered, "Not Possible");
  EXPECT_TRUE(raidListGreyed);

  // RAID 3 at 32 KB: rows 117 and 118 before either window shows.
  ShowAdvancedLogicalDriveWindow(panel.get(), 1);
  // No user step is queued for these two calls, because both must return with their message before
  // a modal window opens.
  ShowRaidTypeInputWindow(panel.get(), 0, 1, 1, RAIDTYPE_REMOVE_DRIVE);
  EXPECT_EQ(host->messages, (std::vector<std::pair<int, int>>{{117, 118}, {117, 118}}));
  EXPECT_TRUE(user.Done());
  EXPECT_FALSE(ReconstructionRuns());
  EXPECT_EQ(Word(0), 0);
  EXPECT_EQ(Word(1), 0);
  EXPECT_EQ(FindPendingDrive(0, 1), 0);
}

TEST_F(MigrationTest, Raid3WithAStripeOtherThan64KBKeepsTheWindow) {
  WriteDrive(0, 0, {0, 1});
  ASSERT_NO_FATAL_FAILURE(Save());
  user.Then("RAIDTYPE_INPUT in front", [] { return shelltest::FrontIs("RAIDTYPE_INPUT"); }, [&] {
    UI_WINDOW_OBJECT* front = shelltest::Front();
    front->Find("RAID_ZERO")->woStatus &= static_cast<uint16_t>(~WOS_SELECTED);
    front->Find("RAID_THREE")->woStatus |= WOS_SELECTED;
    // Index 6 is stripe code 7, or 32 KB, which RAID 3 does not accept.
    SelectListItem(front, "STRIPE_SIZE_LIST", 6, 3);
    events->Put(UI_EVENT(EV_APPLY));
  });
  // Waiting for the message as well as the window matters: the window is already in front when
  // this step comes up, so without the second condition EV_CANCEL could be posted before APPLY was
  // handled.
  user.Then("still in front after row 108", [this] { return shelltest::FrontIs("RAIDTYPE_INPUT") && !host->messages.empty(); },
            [this] { events->Put(UI_EVENT(EV_CANCEL)); });
  ShowRaidTypeInputWindow(panel.get(), 0, 2, 0, RAIDTYPE_ADD_DRIVE);
  EXPECT_TRUE(user.Done());
  EXPECT_EQ(MessageRows(), std::vector<int>{108});
  EXPECT_FALSE(ReconstructionRuns());
  EXPECT_EQ(Word(0), 0);
  EXPECT_EQ(FindPendingDrive(0, 2), 0);
}

TEST_F(MigrationTest, ADriveSharedWithAnotherLogicalDriveCannotBeReconstructed) {
  WriteDrive(0, 0, {0, 1}, 8, 16384);
  // Both drives take 16384 sectors of the same two disks, the first from 0 and this one from
  // 16384.
  WriteDrive(1, 0, {0, 1}, 8, 16384);
  ASSERT_NO_FATAL_FAILURE(Save());
  ShowRaidTypeInputWindow(panel.get(), 0, 2, 0, RAIDTYPE_ADD_DRIVE);
  EXPECT_EQ(MessageRows(), std::vector<int>{111});
  EXPECT_FALSE(ReconstructionRuns());
}

TEST_F(MigrationTest, TheOffersOfTheAdvancedWindow) {
  struct Case {
    int level;
    uint8_t stripeCode;
    int state;
    bool failedMember;
    std::vector<std::string> offered;
  };
  // A healthy RAID 5 is offered RAID 3 at code 8 but not at code 7. A degraded one is offered RAID
  // 0 alone, and that only while a member is marked failed.
  const std::vector<Case> cases = {
      {1, 8, LD_OPTIMAL, false, {"Raid 0"}},
      {5, 7, LD_OPTIMAL, false, {"Raid 0"}},
      {5, 8, LD_OPTIMAL, false, {"Raid 0", "Raid 3"}},
      {3, 8, LD_OPTIMAL, false, {"Raid 0", "Raid 5"}},
      {5, 8, LD_DEGRADED, true, {"Raid 0"}},
      {5, 8, LD_DEGRADED, false, {"Not Possible"}},  // no failed member to take out
      {5, 8, LD_FAILED, true, {"Not Possible"}},
      {0, 8, LD_DEGRADED, false, {"Not Possible"}},
  };
  for (const Case& c : cases) {
    // The cast prints the stripe code as a number; a uint8_t would be streamed as a character.
    SCOPED_TRACE(testing::Message() << "RAID " << c.level << " code " << int(c.stripeCode) << " state " << c.state);
    ConfigImage& display = panel->DisplayImage();
    // Copying the adapter's image back drops the failed disk and the drive of the case before. No
    // case is saved, so that image stays as it was at the start.
    display = panel->AdapterImage();
    WriteDrive(0, c.level, {0, 1, 2}, c.stripeCode);
    // The state and the failed disk are set after WriteDrive, which would otherwise overwrite them
    // with optimal and online.
    display.logicalDrives[0].state = static_cast<uint8_t>(c.state);
    if (c.failedMember) display.devices[DeviceIndex(0, 1)].state = DEV_FAILED;
    std::vector<std::string> offered;
    user.Then("ADVANCE_LOGICAL in front", [] { return shelltest::FrontIs("ADVANCE_LOGICAL"); }, [&] {
      auto* combo = dynamic_cast<UIW_COMBO_BOX*>(shelltest::Front()->Find("RAID_LIST_COMBO"));
      for (ListElement* e = combo->list.children.First(); e; e = e->Next())
        offered.push_back(static_cast<UI_WINDOW_OBJECT*>(e)->Text());
      // Cancelling reads the offers without starting anything, which the last check confirms.
      events->Put(UI_EVENT(EV_CANCEL));
    });
    ShowAdvancedLogicalDriveWindow(panel.get(), 0);
    EXPECT_EQ(offered, c.offered);
  }
  EXPECT_TRUE(user.Done());
  EXPECT_FALSE(ReconstructionRuns());
}

TEST_F(MigrationTest, ADegradedRaid5BecomesRaid0WithoutItsFailedMember) {
  WriteDrive(0, 5, {0, 1, 2});
  ASSERT_NO_FATAL_FAILURE(Save());
  const std::vector<uint8_t> pattern = Pattern(64 * 512, 3);
  ASSERT_TRUE(Write10(0, 300, pattern));
  std::string error;
  ASSERT_TRUE(adapter::MachineControl(machine->Hardware()).FailDisk(0, 0, 1, &error)) << error;
  // The panel learns of the failure only by reading the adapter again; until then its image would
  // still show the drive as it was saved.
  panel->Reread(REREAD_NOTIFIED);
  ASSERT_EQ(panel->DisplayImage().logicalDrives[0].state, LD_DEGRADED);
  EXPECT_EQ(FindFailedDriveOfLogicalDrive(panel.get(), 0), DeviceIndex(0, 1));

  // No level is marked by the step: RAID 0 is the single offer for a degraded RAID 5, and the
  // window applies it as it stands.
  Apply("ADVANCE_LOGICAL");
  ShowAdvancedLogicalDriveWindow(panel.get(), 0);
  EXPECT_TRUE(user.Done());
  EXPECT_EQ(Word(0), 1);
  EXPECT_EQ(FindPendingDrive(0, 1), 1);
  RunOperationsToTheEnd();
  ConfigImage back;
  ASSERT_EQ(Run(REQ_READ_CONFIG, &back), 0);
  EXPECT_EQ(back.logicalDrives[0].raidLevel, 0);
  EXPECT_EQ(back.logicalDrives[0].columns, 2);
  // The pattern was written before the disk failed, so what lay on target 1 has to be recovered
  // from the two remaining members.
  EXPECT_EQ(Read10(0, 300, 64), pattern);
}

}  // namespace
}  // namespace cfgwintest

namespace cfgwintest {
namespace {

TEST_F(MigrationTest, TakingADriveOutAllowsRaid0OnlyAndShrinksTheDrive) {
  WriteDrive(0, 5, {0, 1, 2});
  ASSERT_NO_FATAL_FAILURE(Save());
  const std::vector<uint8_t> pattern = Pattern(64 * 512, 9);
  ASSERT_TRUE(Write10(0, 700, pattern));
  std::vector<bool> selectable;
  bool zeroMarked = false;
  user.Then("RAIDTYPE_INPUT in front", [] { return shelltest::FrontIs("RAIDTYPE_INPUT"); }, [&] {
    UI_WINDOW_OBJECT* front = shelltest::Front();
    // Read in a fixed order, so the four flags can be compared below as one list: RAID 0
    // selectable, the other three not.
    for (const char* name : {"RAID_ZERO", "RAID_ONE", "RAID_THREE", "RAID_FIVE"})
      selectable.push_back(front->Find(name)->IsSelectable());
    zeroMarked = front->Find("RAID_ZERO")->woStatus & WOS_SELECTED;
    events->Put(UI_EVENT(EV_APPLY));
  });
  // The logical drive is passed as -1 here, and the checks on drive 0 show that the drive holding
  // target 2 is the one changed.
  ShowRaidTypeInputWindow(panel.get(), 0, 2, -1, RAIDTYPE_REMOVE_DRIVE);
  EXPECT_TRUE(user.Done());
  EXPECT_EQ(selectable, (std::vector<bool>{true, false, false, false}));
  EXPECT_TRUE(zeroMarked);
  EXPECT_EQ(FindPendingDrive(0, 2), 1);
  EXPECT_EQ(Word(0), 1);
  RunOperationsToTheEnd();
  ConfigImage back;
  ASSERT_EQ(Run(REQ_READ_CONFIG, &back), 0);
  EXPECT_EQ(back.logicalDrives[0].raidLevel, 0);
  // Three columns less the one taken out. RAID 0 over two holds 2 * 63488 sectors, as much as the
  // RAID 5 did, so the data still fits.
  EXPECT_EQ(back.logicalDrives[0].columns, 2);
  EXPECT_EQ(Read10(0, 700, 64), pattern);
}

TEST_F(MigrationTest, AStripeChangeIsSentOnlyWhenChosenAndNew) {
  WriteDrive(0, 5, {0, 1, 2});
  ASSERT_NO_FATAL_FAILURE(Save());
  // The same stripe: the window closes and nothing is sent.
  user.Then("ADVANCE_LOGICAL in front", [] { return shelltest::FrontIs("ADVANCE_LOGICAL"); }, [this] {
    UI_WINDOW_OBJECT* front = shelltest::Front();
    // Unmarking the level change leaves the stripe as the one thing applied. The list is not
    // touched in this step, so the stripe equals the current one.
    front->Find("CHANGE_RAID")->woStatus &= static_cast<uint16_t>(~WOS_SELECTED);
    front->Find("CHANGE_STRIPE")->woStatus |= WOS_SELECTED;
    events->Put(UI_EVENT(EV_APPLY));
  });
  ShowAdvancedLogicalDriveWindow(panel.get(), 0);
  EXPECT_FALSE(ReconstructionRuns());
  EXPECT_EQ(Word(0), 0);
  // 32 KB: a stripe change of the RAID 5.
  user.Then("ADVANCE_LOGICAL again", [] { return shelltest::FrontIs("ADVANCE_LOGICAL"); }, [this] {
    UI_WINDOW_OBJECT* front = shelltest::Front();
    front->Find("CHANGE_RAID")->woStatus &= static_cast<uint16_t>(~WOS_SELECTED);
    front->Find("CHANGE_STRIPE")->woStatus |= WOS_SELECTED;
    // Index 6 stands for stripe code 7, against the drive's code 8, so this time there is a change
    // to send.
    SelectListItem(front, "STRIPE_SIZE_LIST", 6, 3);
    events->Put(UI_EVENT(EV_APPLY));
  });
  ShowAdvancedLogicalDriveWindow(panel.get(), 0);
  EXPECT_TRUE(user.Done());
  EXPECT_EQ(Word(0), 1);
  EXPECT_EQ(FindPendingDrive(0, 0), 0) << "a stripe change lists no drive";
  RunOperationsToTheEnd();
  ConfigImage back;
  ASSERT_EQ(Run(REQ_READ_CONFIG, &back), 0);
  // Only the low seven bits are compared, so the top bit of the code may take either value.
  EXPECT_EQ(back.logicalDrives[0].stripeCode & 0x7F, 7);
  EXPECT_EQ(back.logicalDrives[0].raidLevel, 5);
}

}  // namespace
}  // namespace cfgwintest
