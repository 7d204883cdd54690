// The whole program over the embedded machine: a custom configuration by clicks, from the
// toolbar through the array creation window and the logical-drive window to the write, the
// initialize question and a restart that finds the drive; and a write the adapter refuses
// because a member was pulled while "Save Configuration ?" was up.
#include "engine/config/config_arithmetic.h"
#include "engine/logs/log_file.h"
#include "engine/transport/execute_command.h"
#include "platform/adapter/control.h"
#include "shell/adapter_panel/adapter_window.h"
#include "shell/event_codes.h"
#include "shell/graphics/logical_drive_button.h"
#include "windows/config/configuration_text.h"
#include "windows/logical_drives/logical_drive_creation_window.h"
#include "tests/shell/startup/startup_fixture.h"

namespace shelltest {
namespace {

// The same row of asterisks stands before and after the configuration text in the log. The first
// test joins row, newline, kGolden and row into one string, so a changed length here breaks that
// search.
constexpr const char* kStars = "*********************************************";
// RAID 5 over channel 1, targets 0-2 of the default machine (2 GB disks), 8K stripes.
// The disks keep 2047 MB each for the adapter's use: (3 x 2047) / 3 x 2.
const std::string kGolden =
    "\n"
    "Number Of Logical Drives: 1. \n"
    " \n"
    "Logical Drive 1\n"
    "State                : Optimal  \n"
    "RAID TYPE            : 5 \n"
    "Write Policy         : Write Thru \n"
    "Read Policy          : Read Ahead \n"
    "Cache Policy         : Direct I/O \n"
    "Stripe Size          : 8K Bytes\n"
    "No. of Stripes       : 3 \n"
    "Size                 : 4094MB \n"
    "Component Physical Drives : \n"
    " \n"
    "RANK 0 \n"
    "        CHANNEL : 1, TARGET : 0 \n"
    "        CHANNEL : 1, TARGET : 1 \n"
    "        CHANNEL : 1, TARGET : 2 \n";

// Both tests queue their clicks with user.Then before Run starts the program. A step waits until
// its condition holds, then performs its action, so the order of the calls is the order of the
// clicks. Values captured by the steps are compared after Run returns, which means that locals
// captured by reference have to live until then.
class CustomConfigurationRunTest : public StartupTest {
protected:
  // Asks the machine itself over its control connection, so the reply tells what the adapter holds
  // and not what the program's windows show. When the machine does not answer, the returned text
  // says so and appears in the output of a failing expectation.
  std::string Show() {
    std::string reply;
    bool reached = false;
    adapter::SendControlCommand(machineFolder, {"show"}, &reply, &reached);
    return reached ? reply : "(machine not reached)";
  }
  // Runs inside a click step, so the outcome is kept in a member and checked after Run. It counts
  // as done when the command succeeded and the machine was reached.
  void Control(const std::vector<std::string>& words) {
    std::string reply;
    bool reached = false;
    controlled = adapter::SendControlCommand(machineFolder, words, &reply, &reached) && reached;
  }
  // Reads the channel list of whichever window is in front, so the same helper serves while
  // windows change. Channels count from 0 here: channel 0 is the list CHANNELVT_0 and appears as
  // CHANNEL : 1 in kGolden.
  static UI_WINDOW_OBJECT* WindowRow(int channel, int row) {
    auto* list = Child<UIW_VT_LIST>(Front(), ("CHANNELVT_" + std::to_string(channel)).c_str());
    return list ? list->Item(static_cast<size_t>(row)) : nullptr;
  }
  // A missing list or row gives a text without "A1-", so a step polling this before the window is
  // ready keeps waiting.
  static std::string WindowRowText(int channel, int row) {
    UI_WINDOW_OBJECT* r = WindowRow(channel, row);
    return r ? r->Text() : "(no row)";
  }
  static AdapterWindow* Panel() { return Shell().MainWindowInstance->Panel(); }

  // The toolbar's custom configuration, three ready disks of channel 1 picked, APPLY, OK.
  void BuildTheArrayByClicks() {
    WhenTheMainWindowRuns([](MainWindow* main) { ClickAt(main->Find("BTN_CUSTOMCONFIG")); });
    // The rows are copied before the first click, so listed holds the channel as it was offered,
    // with no pick in it.
    user.Then("the array creation window", [] { return FrontIs("CREATE_ARRAY"); }, [this] {
      for (int r = 0; r < 7; ++r) listed.push_back(WindowRowText(0, r));
      ClickAt(WindowRow(0, 0));
    });
    // A pick waits until the row before it carries its array mark: target 1 is clicked once row 0
    // shows "A1-", target 2 once row 1 does. This fixes the member order. The target is captured
    // by value because the step runs after the loop has ended.
    for (int t : {1, 2})
      user.Then("pick " + std::to_string(t), [t] { return WindowRowText(0, t - 1).find("A1-") != std::string::npos; },
                [t] { ClickAt(WindowRow(0, t)); });
    user.Then("three picks", [] { return WindowRowText(0, 2).find("A1-") != std::string::npos; }, [this] {
      for (int r = 0; r < 3; ++r) picked.push_back(WindowRowText(0, r));
      // The button's picture is read before APPLY, while the three picks still belong to the array
      // being built.
      building = Child<UIW_BUTTON>(Front(), "ARRAYBUT")->bitmapName;
      ClickAt(Front()->Find("APPLY"));
    });
    // The identifier moving on to ARRAY 2 is the sign that APPLY has taken the first array, so OK
    // waits for it.
    user.Then("applied", [] { return std::string(Front()->Find("ARRAYID")->Text()) == "ARRAY 2"; },
              [] { ClickAt(ButtonWithText(Front(), "~OK")); });
    // The logical-drive creation window proposes a RAID 5 over the whole array: taken.
    user.Then("the logical-drive creation window", [] { return FrontIs("LOGICAL_CREATION"); }, [this] {
      // Read before Apply is clicked, so this is the size the window proposed by itself.
      proposedSize = Child<UIW_BIGNUM>(Front(), "DRIVE_SIZE")->Value();
      ClickAt(ButtonWithText(Front(), "~Apply"));
    });
    // The front window may be of another kind while the step polls, hence the cast and the null
    // test. OK leads on to the save question, which is left to the tests because they act
    // differently on it.
    user.Then("the drive laid out", [] {
      auto* window = dynamic_cast<LogicalDriveCreationWindow*>(Front());
      return window != nullptr && window->LogicalDrives() == 1;
    }, [] { ClickAt(ButtonWithText(Front(), "~OK")); });
  }

  // Starts as false, so a control step that did not run fails the expectation as a refused command
  // would.
  bool controlled = false;
  std::vector<std::string> listed, picked;
  std::string building;
  long proposedSize = 0;
};

TEST_F(CustomConfigurationRunTest, ACustomConfigurationByClicksIsWrittenInitializedAndFoundAgain) {
  ASSERT_EQ(SetPassword("secret"), 0);
  WriteServers("1\nLocal_Serv 00 LOCAL\n");
  LogInThroughTheSelection("secret");
  BuildTheArrayByClicks();
  PressOkOn("Save Configuration ?");
  std::string shown, raidCon;
  uint32_t exitCode = 0;
  // The file and the exit code are captured while the question is up. That shows the configuration
  // is recorded before initialization is offered, and not at the program's end.
  user.Then("the initialize question", [] { return MessageShown("Would you like to Initialize ?"); }, [&] {
    raidCon = ReadFile(programFolder + "/RAID.CON");
    exitCode = Sessions().ProcessExitCode;
    ClickAt(ButtonWithText(Front(), "~OK"));
  });
  // The initialization runs; it is aborted, so that the program may end without waiting for it.
  user.Then("the initialization", [] { return FrontIs("MDI_WINDOW"); }, [&] {
    // The machine is asked before the abort is sent, since the running initialization has to
    // appear in its reply.
    shown = Show();
    Shell().MainWindowInstance->Event(UI_EVENT(EV_LD_ABORT_INITIALIZE, 0));
  });
  PressOkOn("Going to Abort Initialization...");
  // Both conditions matter: the drive's word must have left 1 and the main window must be in front
  // again, because the closing steps that follow act on the main window.
  user.Then("the initialization over", [] { return Panel()->Icon(0)->initializeWord != 1 && FrontIs("MAIN_RAID_WINDOW"); },
            [] {});
  CloseTheMainWindow();
  ASSERT_EQ(Run(), 0);
  // Steps left over would mean that captured values still hold their initial contents, so the test
  // stops here before comparing them.
  ASSERT_TRUE(user.Done());

  EXPECT_EQ(listed, (std::vector<std::string>{"(0)READY", "(1)READY", "(2)READY", "(3)READY", "(4)EMPTY", "(5)EMPTY",
                                              "(6)PROCESSOR"}));
  EXPECT_EQ(picked, (std::vector<std::string>{"(0)A1-1", "(1)A1-2", "(2)A1-3"}));
  EXPECT_EQ(building, "array_0_2");
  EXPECT_EQ(proposedSize, 4094);
  EXPECT_NE(shown.find("logical drive 0: RAID 5, 3 columns x 1 spans, optimal"), std::string::npos) << shown;
  EXPECT_NE(shown.find("initialize of logical drive 0"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("initialize of logical drive 1"), std::string::npos) << shown;
  // Only this bit is tested, so other bits in the exit code do not disturb the check.
  EXPECT_NE(exitCode & EXIT_CONFIG_WRITTEN, 0u);
  EXPECT_EQ(raidCon, kGolden) << raidCon;
  const std::string log = Log();
  const size_t line = log.find("!!!Writing Configuration File !!! - ");
  ASSERT_NE(line, std::string::npos) << log;
  // The search starts at the heading found above, so the text has to follow it. kGolden begins and
  // ends with a newline, which gives an empty line after the first row of stars and puts the
  // closing row on a line of its own.
  EXPECT_NE(log.find(std::string(kStars) + "\n" + kGolden + kStars + "\n", line), std::string::npos) << log;

  // Machine and program again: the main window shows the drive and its members.
  ResetEngine();
  std::string icon, row;
  LogInThroughTheSelection("secret");
  WhenTheMainWindowRuns([&](MainWindow* main) {
    icon = main->Panel()->Icon(0)->ShownBitmap();
    auto* list = Child<UIW_VT_LIST>(main, "CHANNELVT_0");
    row = list->Item(2)->Text();
  });
  CloseTheMainWindow();
  ASSERT_EQ(Run(), 0);
  EXPECT_EQ(icon, "hdbig0");
  // Target 2 was the third pick, so it comes back as member 3 of array 1, now with its state
  // added.
  EXPECT_EQ(row, "(2)A1-3-Onln");
}

TEST_F(CustomConfigurationRunTest, AMemberPulledBeforeTheSaveIsRefusedAndNothingIsRecorded) {
  ASSERT_EQ(SetPassword("secret"), 0);
  WriteServers("1\nLocal_Serv 00 LOCAL\n");
  LogInThroughTheSelection("secret");
  BuildTheArrayByClicks();
  uint32_t exitCode = 1;
  user.Then("the save question", [] { return MessageShown("Save Configuration ?"); }, [&] {
    // The members are already chosen and the question is up, so the program's own picture still
    // has channel 0, target 1 as a usable disk. The adapter is the one to find it missing when the
    // write arrives.
    Control({"pull", "0", "1"});
    ClickAt(ButtonWithText(Front(), "~OK"));
  });
  PressOkOn("   Failed to Configure. ");
  std::string shown, rowAfter;
  // The state is read while the program still runs, before the exit steps can change it.
  user.Then("back in the main window", [] { return FrontIs("MAIN_RAID_WINDOW"); }, [&] {
    shown = Show();
    exitCode = Sessions().ProcessExitCode;
    rowAfter = Child<UIW_VT_LIST>(Front(), "CHANNELVT_0")->Item(1)->Text();
  });
  // The drive made and not written is asked about.
  user.Then("the main window to close", [] { return FrontIs("MAIN_RAID_WINDOW"); },
            [] { PostMessageA(Front()->hwnd, WM_SYSCOMMAND, SC_CLOSE, 0); });
  PressOkOn("Some Drives are not initialized. Exit ?");
  // Leaving without saving keeps the exit itself from writing a configuration, so the checks below
  // speak of the refused write.
  user.Then("the save and exit window", [] { return FrontIs("SAVE_AND_EXIT"); },
            [] { ClickAt(ButtonWithText(Front(), "~Exit without saving")); });
  ASSERT_EQ(Run(), 0);
  ASSERT_TRUE(user.Done());
  EXPECT_TRUE(controlled);
  EXPECT_EQ(shown.find("logical drive 0"), std::string::npos) << shown;
  EXPECT_EQ(exitCode & EXIT_CONFIG_WRITTEN, 0u);
  // A refused write must leave neither the file nor the log heading behind, as both stand for a
  // configuration the adapter accepted.
  EXPECT_FALSE(std::filesystem::exists(programFolder + "/RAID.CON"));
  EXPECT_EQ(Log().find("Writing Configuration"), std::string::npos) << Log();
  // The re-read after the refusal shows the pulled drive gone.
  EXPECT_EQ(rowAfter, "(1)EMPTY");
}

}  // namespace
}  // namespace shelltest
