// The configuration and logical-drive commands of the main window over a scripted adapter:
// their refusals as a table, initialize and check consistency, the policy change read back
// from the adapter, the results of the logical-drive windows and the save wizard.
#include "protocol/opcodes.h"
#include "shell/adapter_panel/adapter_window.h"
#include "shell/dialogs/dialog_layer.h"
#include "shell/event_codes.h"
#include "tests/windows/config/config_image_builder.h"
#include "tests/windows/config/config_window_fixture.h"

namespace windows_test {
namespace {

using shelltest::ClickAt;
using shelltest::Front;
using shelltest::FrontIs;

// The command tests share this fixture. Expected dialogs are registered before a command is sent,
// because the dialogs open and are answered inside the send.
class ConfigurationCommandsTest : public ConfigurationWindowTest {
protected:
  // Calls the main window's event handler directly instead of queueing the event, so the command
  // has run by the time this returns and the checks can follow at once.
  void Send(EVENT_TYPE code, int first = 0, int second = 0) { main->Event(UI_EVENT(code, first, second)); }
  // Returns a reference into the display image. Assigning through it changes what the panel works
  // on, but neither the panel's adapter image nor the configuration the scripted adapter holds.
  LogicalDriveEntry& Drive(int d) { return Panel()->DisplayImage().logicalDrives[static_cast<size_t>(d)]; }
};

// One refusal: how the panel is set up, the command, the message it shows.
struct Refusal {
  // Labels failures and also becomes the test's name, so two rows must still differ after
  // punctuation and spaces turn into underscores.
  const char* what;
  // Runs after the panel is open and before the display image is copied, so its own edits do not
  // count as changes made by the command.
  std::function<void(ConfigurationCommandsTest&, AdapterWindow*, MainWindow*)> arrange;
  EVENT_TYPE code;
  int first, second;
  const char* message;
};

class RefusalTest : public ConfigurationCommandsTest, public ::testing::WithParamInterface<Refusal> {};

// Arranges the state, copies the display image, registers the expected message, then sends the
// command. A refusal must show that message, return to the main window and leave the image equal
// to the copy.
TEST_P(RefusalTest, RefusesWithItsMessageAndChangesNothing) {
  const Refusal& r = GetParam();
  Open();
  r.arrange(*this, Panel(), main);
  // A copy by value, not a reference; with a reference the later comparison would set the image
  // against itself and could not fail.
  const ConfigImage display = Panel()->DisplayImage();
  const size_t sent = adapter.sent.size();
  Answer(r.message);
  Send(r.code, r.first, r.second);
  EXPECT_TRUE(user.Done()) << r.what;
  EXPECT_TRUE(FrontIs("MAIN_RAID_WINDOW")) << r.what << ": " << shelltest::DescribeFront();
  EXPECT_EQ(Panel()->DisplayImage(), display) << r.what;
  // Only the three commands that act on drives or the stored configuration are counted, so a
  // refusal may still read from the adapter. The counts start with the adapter, so opening the
  // panel must not send them either.
  EXPECT_EQ(adapter.Count(OP_INITIALIZE) + adapter.Count(OP_CHECK_CONSISTENCY) + adapter.Count(OP_WRITE_CONFIG), 0)
      << r.what;
  (void)sent;
}

// For the row where the state after opening is already enough: logical drive 0 is then a saved
// one.
void Nothing(ConfigurationCommandsTest&, AdapterWindow*, MainWindow*) {}
// Only the count is raised; no eight arrays are laid out, because the refusal depends on the
// number alone.
void EightArrays(ConfigurationCommandsTest&, AdapterWindow* panel, MainWindow*) { panel->SetArrayCount(8); }
void EightDrives(ConfigurationCommandsTest&, AdapterWindow* panel, MainWindow*) { panel->SetLogicalDriveCount(8); }
void NoArrays(ConfigurationCommandsTest&, AdapterWindow* panel, MainWindow*) { panel->SetArrayCount(0); }
// A nonzero check word on the first drive's icon is enough to count as pending work; no check is
// started on the adapter.
void Busy(ConfigurationCommandsTest&, AdapterWindow* panel, MainWindow*) { panel->Icon(0)->checkWord = 1; }
void Waiting(ConfigurationCommandsTest&, AdapterWindow*, MainWindow* main) { main->pendingRequest = 14; }
// The formatting disk is target 3, which is outside logical drive 0 (targets 0 to 2). A format on
// an unrelated disk must still block reconstruction.
void Formatting(ConfigurationCommandsTest&, AdapterWindow* panel, MainWindow*) { panel->Item(0, 3)->formatRunning = 1; }
// Keeps the redundant level and spoils only the state, while the RAID 0 case does the reverse.
// Together they show that a check needs both conditions.
void Degraded(ConfigurationCommandsTest&, AdapterWindow* panel, MainWindow*) {
  panel->DisplayImage().logicalDrives[0].state = LD_DEGRADED;
}
void Raid0(ConfigurationCommandsTest&, AdapterWindow* panel, MainWindow*) { panel->DisplayImage().logicalDrives[0].raidLevel = 0; }
void Raid3Stripe(ConfigurationCommandsTest&, AdapterWindow* panel, MainWindow*) {
  panel->DisplayImage().logicalDrives[0].raidLevel = 3;
  // The byte is 0x87. The list index of 6 comes from the low part, 7, so the top bit has to be
  // left out when the size is looked up. Code 8, which is 64K, is accepted in a test of its own.
  panel->DisplayImage().logicalDrives[0].stripeCode = 0x80 | 7;  // 32K: list index 6
}
void Shared(ConfigurationCommandsTest&, AdapterWindow* panel, MainWindow*) {
  // A second logical drive on the same first drive.
  ConfigImage& image = panel->DisplayImage();
  // The copied entry names the same disks in its spans. The count must also become 2, or the
  // second entry would lie beyond the drives in use.
  image.logicalDrives[1] = image.logicalDrives[0];
  image.logicalDriveCount = 2;
}
void Full(ConfigurationCommandsTest&, AdapterWindow* panel, MainWindow*) {
  // The logical drive takes all of its array.
  ConfigImage& image = panel->DisplayImage();
  // Free space is the disk's size less the sectors used, so making them equal on all three columns
  // leaves 0 for another drive.
  for (int c = 0; c < 3; ++c) image.logicalDrives[0].spans[c].drives[0].sectors = image.devices[c].size;
}
void SmallDisk(ConfigurationCommandsTest&, AdapterWindow* panel, MainWindow*) {
  // Device 3 is the disk the drop row passes as its first value. Its size is in sectors, so 100 is
  // far below what a member has to supply.
  panel->DisplayImage().devices[3].size = 100;
}
void NoLogicalDrives(ConfigurationCommandsTest&, AdapterWindow* panel, MainWindow*) {
  // Only the adapter image is emptied. The display image still has its drive, so the refusal shows
  // that the initialize window goes by the saved configuration.
  panel->AdapterImage().logicalDriveCount = 0;
}
void Unmodified(ConfigurationCommandsTest&, AdapterWindow*, MainWindow* main) { main->configurationModified = 0; }

// Shared by several rows, since a busy drive icon and a waiting request are refused with the same
// words.
const char* const kWorkPending = "Some works are still pending.";

// Every row gets a fresh fixture, so an arrangement cannot leak into the next row. The last
// argument builds the test names.
INSTANTIATE_TEST_SUITE_P(
    Commands, RefusalTest,
    ::testing::Values(
        Refusal{"create array at 8 arrays", EightArrays, EV_CREATE_ARRAY, 0, 0, "Maximum ARRAY number reached !"},
        Refusal{"create ld without arrays", NoArrays, EV_CREATE_LD, 0, 0, "Nothing has been configured !"},
        Refusal{"create ld at 8 drives", EightDrives, EV_CREATE_LD, 0, 0, "Maximum LOGICAL_DRIVE number reached !"},
        Refusal{"create ld with work pending", Busy, EV_CREATE_LD, 0, 0, kWorkPending},
        Refusal{"create ld without space", Full, EV_CREATE_LD, 0, 0, "No space to create a Logical Drive !"},
        Refusal{"easy configuration at 8 drives", EightDrives, EV_EASY_CONFIG, 0, 0, "Maximum ARRAY number reached !"},
        Refusal{"auto configuration with work pending", Busy, EV_AUTO_CONFIG, 0, 0, kWorkPending},
        Refusal{"custom configuration while a request waits", Waiting, EV_CUSTOM_CONFIG, 0, 0, kWorkPending},
        Refusal{"rescan while a request waits", Waiting, EV_RESCAN, 0, 0, kWorkPending},
        Refusal{"save while a request waits", Waiting, EV_SAVE_CONFIG, 0, 0, kWorkPending},
        Refusal{"save with nothing modified", Unmodified, EV_SAVE_CONFIG, 0, 0, "Nothing to Save."},
        Refusal{"delete array with work pending", Busy, EV_DELETE_ARRAY, 0, 0, kWorkPending},
        Refusal{"delete a saved logical drive", Nothing, EV_DELETE_LD, 0, 0, "You can't delete a saved Logical Drive !!!"},
        Refusal{"initialize window without drives", NoLogicalDrives, EV_INITIALIZE_WINDOW, 0, 0, "No logical drive is present"},
        Refusal{"check on RAID 0", Raid0, EV_LD_CHECK_CONSISTENCY, 0, 0, "Is not OPTIMAL and  REDUNDANT  !!!"},
        Refusal{"check on a degraded drive", Degraded, EV_LD_CHECK_CONSISTENCY, 0, 0, "Is not OPTIMAL and  REDUNDANT  !!!"},
        Refusal{"add drive to RAID 3 of 32K", Raid3Stripe, EV_LD_ADD_DRIVE, 0, 0,
                "Logical Drive with RAID 3 and Stripe size other than"},
        Refusal{"reconstruct while formatting", Formatting, EV_LD_CHANGE_CONFIG, 0, 0,
                "Formatting in progress.Recontruction cannot start."},
        Refusal{"reconstruct a drive sharing its disks", Shared, EV_LD_CHANGE_CONFIG, 0, 0,
                "This Logical Drive cannot be re-constructed"},
        Refusal{"drop a drive while formatting", Formatting, EV_DRIVE_DROPPED_ON_LD, 3, 0,
                "Formatting in progress.Recontruction cannot start."},
        Refusal{"drop a drive too small", SmallDisk, EV_DRIVE_DROPPED_ON_LD, 3, 0,
                "Physical Drive size less than Logical Drive size"},
        Refusal{"remove a drive while formatting", Formatting, EV_REMOVE_DRIVE, 0, 1,
                "Formatting in progress.Recontruction cannot start."}),
    [](const ::testing::TestParamInfo<Refusal>& info) {
      std::string name = info.param.what;
      // Test names may hold only letters, digits and underscores: "check on RAID 0" becomes
      // "check_on_RAID_0". The cast matters because isalnum is undefined for negative char values.
      for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      return name;
    });

TEST_F(ConfigurationCommandsTest, TheRefusalsTextsAndSounds) {
  Open();
  main->soundSwitch = 1;
  Panel()->SetLogicalDriveCount(8);
  Answer("Maximum ARRAY number reached !");
  Send(EV_EASY_CONFIG);
  Drive(0).raidLevel = 0;
  std::vector<std::string> lines;
  // The texts are read before the click on OK, while the refusal window still exists; after Send
  // returns it is gone.
  user.Then("the check refusal", [] { return shelltest::MessageShown("Is not OPTIMAL and  REDUNDANT  !!!"); }, [&] {
    lines = shelltest::PromptTexts(Front());
    ClickAt(shelltest::ButtonWithText(Front(), "~OK"));
  });
  Send(EV_LD_CHECK_CONSISTENCY, 0);
  EXPECT_TRUE(user.Done());
  // Two refusals were shown with sound switched on, yet just one sound is expected.
  EXPECT_EQ(sounds, (std::vector<std::string>{"cc1.wav"}));
  // This message numbers drives from one, so index 0 reads as 1. The abort windows number them
  // from zero.
  EXPECT_EQ(lines, (std::vector<std::string>{"LOGICAL DRIVE 1", "Is not OPTIMAL and  REDUNDANT  !!!"}));
}

TEST_F(ConfigurationCommandsTest, AddingToARaid3DriveOf64KOpensTheDefinitionWindow) {
  Open();
  Drive(0).raidLevel = 3;
  Drive(0).stripeCode = 8;
  Send(EV_LD_ADD_DRIVE, 0);
  EXPECT_FALSE(FrontIs("MAIN_RAID_WINDOW"));
  EXPECT_TRUE(answered.empty());
  UI_WINDOW_OBJECT* window = Front();
  // The definition window is left open by the command, so the test disposes of it. It must leave
  // the window manager before it is deleted, or the manager would keep a dangling pointer.
  windows->Remove(window);
  delete window;
}

TEST_F(ConfigurationCommandsTest, InitializeAsksForASavedDriveUnlessFlagged) {
  Open();
  Answer("Drive already Saved. Initialize ?", "~Cancel");
  Send(EV_LD_INITIALIZE, 0, 0);
  EXPECT_EQ(adapter.Count(OP_INITIALIZE), 0);
  // Cancelling must also leave the icon's word at 0, or the drive would look as if an initialize
  // were under way.
  EXPECT_EQ(Icon(0)->initializeWord, 0);

  Answer("Drive already Saved. Initialize ?");
  Send(EV_LD_INITIALIZE, 0, 0);
  EXPECT_EQ(adapter.Count(OP_INITIALIZE), 1);

  // Flag 1 (the repeat after a write, a selection window): no question.
  Send(EV_LD_INITIALIZE, 0, 1);
  // The count runs on from the start of the test: 0 after the cancel, 1 after the confirmed
  // request, 2 after the flagged one.
  EXPECT_EQ(adapter.Count(OP_INITIALIZE), 2);
  EXPECT_TRUE(user.Done());
  // Three requests but two answered questions, which shows that the flagged one asked nothing.
  EXPECT_EQ(answered.size(), 2u);
}

TEST_F(ConfigurationCommandsTest, CheckConsistencyStartsOnAnOptimalRedundantDrive) {
  Open();
  Send(EV_LD_CHECK_CONSISTENCY, 0);
  EXPECT_EQ(adapter.Count(OP_CHECK_CONSISTENCY), 1);
  EXPECT_TRUE(answered.empty());
}

TEST_F(ConfigurationCommandsTest, AbortConfirmationsCountDrivesFromZero) {
  Open();
  std::string title;
  user.Then("the abort", [] { return shelltest::MessageShown("Going to Abort Initialization..."); }, [&] {
    title = Front()->Text();
    ClickAt(shelltest::ButtonWithText(Front(), "~OK"));
  });
  Send(EV_LD_ABORT_INITIALIZE, 0);
  EXPECT_TRUE(user.Done());
  EXPECT_EQ(title, "Logical Drive 0");
  EXPECT_EQ(Icon(0)->abortRequested, 1);
  // Cleared by hand, because a 1 left over from the confirmed abort would hide whether Cancel
  // keeps the flag at 0.
  Icon(0)->abortRequested = 0;
  user.Then("the abort", [] { return shelltest::MessageShown("Going to Abort Check Consistency..."); },
            [] { ClickAt(shelltest::ButtonWithText(Front(), "~Cancel")); });
  Send(EV_LD_ABORT_CHECK, 0);
  EXPECT_EQ(Icon(0)->abortRequested, 0);
}

TEST_F(ConfigurationCommandsTest, APolicyChangeIsReadBackFromTheAdapter) {
  Open();
  std::vector<int> preselected;
  // The script has two steps: this one picks the entry, and the next waits until the list reports
  // it before pressing OK. Pressing OK at once could submit the old choice.
  user.Then("the policies", [] { return FrontIs("POLICY_SCREEN"); }, [&] {
    for (const char* list : {"WRITE_POLICY_LIST", "READ_POLICY_LIST", "CACHE_POLICY_LIST"})
      preselected.push_back(GetListSelection(Front(), list, 1));
    ClickAt(Child<UIW_VT_LIST>(Front(), "READ_POLICY_LIST")->Item(2));
  });
  user.Then("adaptive chosen", [] { return GetListSelection(Front(), "READ_POLICY_LIST", 1) == 2; },
            [] { ClickAt(shelltest::ButtonWithText(Front(), "~OK")); });
  // Taken as a baseline so that only the writes caused by the policy commands are measured.
  const int writes = adapter.Count(OP_WRITE_CONFIG);
  Send(EV_LD_CHANGE_POLICY, 0);
  EXPECT_TRUE(user.Done());
  EXPECT_EQ(preselected, (std::vector<int>{1, 0, 0}));
  EXPECT_EQ(adapter.Count(OP_WRITE_CONFIG), writes + 1);
  EXPECT_EQ(Panel()->DisplayImage().logicalDrives[0].readPolicy, kAdaptiveReadAhead);
  EXPECT_EQ(Panel()->AdapterImage().logicalDrives[0].readPolicy, kAdaptiveReadAhead);
  // The scripted adapter stores what it decodes from the written block, so this proves that the
  // policy survived encoding and not just that the panel remembers it.
  EXPECT_EQ(adapter.config.logicalDrives[0].readPolicy, kAdaptiveReadAhead);
  // The write list stood at index 1 and was not touched, yet the stored value is 0: list position
  // and stored code differ for this policy.
  EXPECT_EQ(adapter.config.logicalDrives[0].writePolicy, 0);
  EXPECT_TRUE(FrontIs("MAIN_RAID_WINDOW"));

  // Nothing changed: still sent.
  user.Then("the policies again", [] { return FrontIs("POLICY_SCREEN"); },
            [] { ClickAt(shelltest::ButtonWithText(Front(), "~OK")); });
  Send(EV_LD_CHANGE_POLICY, 0);
  EXPECT_EQ(adapter.Count(OP_WRITE_CONFIG), writes + 2);
  EXPECT_EQ(adapter.config.logicalDrives[0].readPolicy, kAdaptiveReadAhead);
}

TEST_F(ConfigurationCommandsTest, AFailedPolicyChangeLeavesNoImageWithPoliciesTheAdapterLacks) {
  Open();
  // Set after opening. The scripted adapter returns this result before it looks at the data, so
  // its configuration stays as it was.
  adapter.failing[OP_WRITE_CONFIG] = CMD_FAILED;
  user.Then("the policies", [] { return FrontIs("POLICY_SCREEN"); },
            [] { ClickAt(Child<UIW_VT_LIST>(Front(), "CACHE_POLICY_LIST")->Item(1)); });
  user.Then("caching chosen", [] { return GetListSelection(Front(), "CACHE_POLICY_LIST", 1) == 1; },
            [] { ClickAt(shelltest::ButtonWithText(Front(), "~OK")); });
  Answer("   Failed to Configure. ");
  Send(EV_LD_CHANGE_POLICY, 0);
  EXPECT_TRUE(user.Done());
  // Index 1 was chosen in the window, but both images must read direct I/O again, matching what
  // the adapter still holds.
  EXPECT_EQ(Panel()->DisplayImage().logicalDrives[0].cachePolicy, kDirectIo);
  EXPECT_EQ(Panel()->AdapterImage().logicalDrives[0].cachePolicy, kDirectIo);
}

// ---- The results of the logical-drive windows ----

// A second logical drive laid out as the creation window leaves it: RAID 0 on disk 3.
void AddUnwrittenDrive(AdapterWindow* panel) {
  ConfigImage& image = panel->DisplayImage();
  image.logicalDrives[1] = LogicalDrive(0, 5, {{{0, 3}}}, 0x100000);
  // Slots and counts are set to fixed values instead of being appended, so calling this twice
  // gives the same two drives.
  image.logicalDriveCount = 2;
  image.devices[3].state = DEV_ONLINE;
  // The array spans the whole disk, while the logical drive on it takes only 0x100000 sectors.
  panel->EditArrays().arrays[1] = ArrayOf({{0, 3}}, image.devices[3].size);
  panel->EditArrays().count = 2;
  // The panel keeps its own counts beside those in the image and the edit arrays. All must say 2,
  // or the new drive would be half present.
  panel->SetArrayCount(2);
  panel->SetLogicalDriveCount(2);
}

TEST_F(ConfigurationCommandsTest, ADeletionInTheCreationWindowAsksNothing) {
  Open();
  // Setting the flag directly puts the test in the middle of the custom chain without going
  // through the array window.
  ConfigurationCommands().CustomConfigPending = true;
  Send(EV_LDS_CREATED, 14007);
  EXPECT_TRUE(answered.empty());
  EXPECT_FALSE(CustomConfigPending());
  EXPECT_EQ(main->configurationModified, 1);
}

TEST_F(ConfigurationCommandsTest, WithoutTheCustomChainTheNewDriveWaitsUnwritten) {
  Open();
  AddUnwrittenDrive(Panel());
  Send(EV_LDS_CREATED, EV_OK);
  EXPECT_TRUE(answered.empty());
  EXPECT_EQ(main->configurationModified, 1);
  // On the new drive's icon, -1 marks a drive that still waits to be written; cancelling the save
  // puts it back to 0.
  EXPECT_EQ(Icon(1)->initializeWord, -1);
  EXPECT_EQ(adapter.config.logicalDriveCount, 1);
}

TEST_F(ConfigurationCommandsTest, CancellingTheSaveOfTheCustomChainRestoresTheCount) {
  Open();
  ConfigurationCommands().CustomConfigPending = true;
  AddUnwrittenDrive(Panel());
  Answer("Save Configuration ?", "~Cancel");
  Send(EV_LDS_CREATED, EV_OK);
  EXPECT_TRUE(user.Done());
  EXPECT_FALSE(CustomConfigPending());
  // The panel's count and the image's count must fall from 2 to 1 together, back to what the
  // adapter holds.
  EXPECT_EQ(Panel()->LogicalDriveCount(), 1);
  EXPECT_EQ(Panel()->DisplayImage().logicalDriveCount, 1);
  // The array of the dropped drive goes; the one still used stays.
  EXPECT_EQ(Panel()->ArrayCount(), 1);
  EXPECT_EQ(Panel()->EditArrays().count, 1u);
  EXPECT_EQ(Icon(1)->initializeWord, 0);
  EXPECT_EQ(adapter.config.logicalDriveCount, 1);
}

TEST_F(ConfigurationCommandsTest, AFailedWriteInTheCustomChainEndsItWithoutTheInitializeQuestion) {
  Open();
  ConfigurationCommands().CustomConfigPending = true;
  AddUnwrittenDrive(Panel());
  adapter.failing[OP_WRITE_CONFIG] = CMD_FAILED;
  Answer("Save Configuration ?");
  Answer("   Failed to Configure. ");
  Send(EV_LDS_CREATED, EV_OK);
  EXPECT_TRUE(user.Done());
  EXPECT_EQ(answered.size(), 2u);
  // The change stays marked as unsaved, so a later save is not turned away with "Nothing to Save."
  EXPECT_EQ(main->configurationModified, 1);
  EXPECT_FALSE(CustomConfigPending());
}

TEST_F(ConfigurationCommandsTest, TheSaveWizardInitializesOnlyAfterAWrite) {
  Open();
  AddUnwrittenDrive(Panel());
  adapter.failing[OP_WRITE_CONFIG] = CMD_FAILED;
  Answer("Save Configuration ?");
  Answer("   Failed to Configure. ");
  Send(EV_SAVE_WIZARD, EV_OK);
  EXPECT_TRUE(user.Done());
  EXPECT_EQ(main->configurationModified, 1);
  EXPECT_EQ(answered.size(), 2u);

  adapter.failing.clear();
  answered.clear();
  // Laid out afresh so that the second half starts from the same unwritten drive, whatever the
  // failed save left behind.
  AddUnwrittenDrive(Panel());
  Answer("Save Configuration ?");
  Answer("Would you like to Initialize ?");
  Send(EV_SAVE_WIZARD, EV_OK);
  EXPECT_TRUE(user.Done());
  EXPECT_EQ(main->configurationModified, 0);
  EXPECT_EQ(adapter.config.logicalDriveCount, 2);
  // Only the drive just written.
  EXPECT_EQ(adapter.Count(OP_INITIALIZE), 1);
}

TEST_F(ConfigurationCommandsTest, CustomConfigurationStartsTheChain) {
  Open();
  Send(EV_CUSTOM_CONFIG);
  EXPECT_TRUE(CustomConfigPending());
  UI_EVENT event;
  // The command queues the array step instead of running it inside Send. The loop below empties
  // the whole queue and remembers whether that event was among the entries, wherever it stood.
  bool queued = false;
  while (events->Get(event, Q_NO_POLL) == 0) queued = queued || event.type == EV_CREATE_ARRAY;
  EXPECT_TRUE(queued);
  // A cancelled array window ends it.
  Send(EV_ARRAYS_CREATED, EV_CANCEL);
  EXPECT_FALSE(CustomConfigPending());
}

}  // namespace
}  // namespace windows_test
