// The ends of a session that go wrong: an exit asked for while the adapter initializes a
// logical drive, a kill -9 while the program writes a configuration, and a disk outside every
// drive that fails under the running program. Each time the machine must stay whole (the old
// or the new configuration, the operation as the firmware runs it) and RAID.LOG readable.
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <sstream>
#include <thread>

#include "shell/graphics/device_drag_list.h"
#include "tests/integration/scenario_fixture.h"
#include "tests/support/xvfb.h"
#include "windows/config/configuration_write.h"

namespace scenario {
namespace {

using Clock = std::chrono::steady_clock;

// Where easy configuration puts the first channel's list (mini-cells of its window) and the
// height of a row of it.
constexpr int kFirstListLeft = 100, kFirstListTop = 30, kListWidth = 200, kListHeight = 79;
constexpr int kRowHeight = 18;

// The first line of RAID.LOG that is not whole, or "" when every line is: each ends with its
// newline, every line outside a configuration copy ends with its time, and every copy of the
// configuration is closed by its second asterisk line.
std::string TornLogLine(const std::string& log) {
  static const std::regex timed(R"( - [A-Z][a-z]{2} [A-Z][a-z]{2}[ \d]{2}\d \d\d:\d\d:\d\d \d{4}$)");
  const std::string asterisks(45, '*');
  if (!log.empty() && log.back() != '\n') return log.substr(log.rfind('\n') + 1);
  std::istringstream in(log);
  bool inCopy = false;
  for (std::string line; std::getline(in, line);) {
    if (line == asterisks) inCopy = !inCopy;
    else if (!inCopy && !std::regex_search(line, timed)) return line;
  }
  return inCopy ? "(a configuration copy without its closing asterisks)" : "";
}

// What the adapter holds after easy configuration of channel 1's targets 0-2 was asked for.
enum class Held { Old, New, Torn };
Held ConfigurationHeld(const std::string& show) {
  bool members = true, ready = true;
  for (int t = 0; t < 3; ++t) {
    const std::string at = "channel 0 target " + std::to_string(t) + ": disk, ";
    members = members && show.find(at + "online") != std::string::npos;
    ready = ready && show.find(at + "ready") != std::string::npos;
  }
  const bool drive = show.find("logical drive 0: RAID 5, 3 columns x 1 spans, optimal") != std::string::npos;
  const bool anyDrive = show.find("logical drive ") != std::string::npos;
  if (!anyDrive && ready) return Held::Old;
  if (drive && members && show.find("logical drive 1:") == std::string::npos) return Held::New;
  return Held::Torn;
}

bool Running(pid_t pid) {
  int status = 0;
  return pid > 0 && waitpid(pid, &status, WNOHANG) == 0;
}

class ShutdownTest : public ScenarioTest {
protected:
  // A machine of three small disks, so that long operations end within a scenario.
  void MakeSmallMachine() {
    const std::string description = scratch / "small.txt";
    shelltest::WriteFile(description,
                         "adapter bus 0 slot 4 irq 11 channels 3 firmware \"3.10\" bios \"1.41\" cache-mb 16 battery 0 "
                         "startup-mask 0 capacity-flag 0\n"
                         "  disk channel 0 target 0 sectors 131072 image \"disks/a0-c0-t0.img\"\n"
                         "  disk channel 0 target 1 sectors 131072 image \"disks/a0-c0-t1.img\"\n"
                         "  disk channel 0 target 2 sectors 131072 image \"disks/a0-c0-t2.img\"\n");
    std::string made;
    ASSERT_EQ(Sim({"create", "--from", description}, &made), 0) << made;
  }
  // Easy configuration with channel 1's targets 0-2 chosen, Apply and OK: the save's question
  // stands in front.
  void ChooseEasyRaid5(const Screen& main) {
    auto* window = new UIW_WINDOW("RAIDSCRN.DAT~EAZY_CONFIG");
    auto* list = new DeviceDragList(kFirstListLeft, kFirstListTop, kListWidth, kListHeight, "CHANNELVT_0", 0, false);
    window->Add(list);
    windows->Center(window);
    windows->Attach(window);
    RECT r{};
    GetWindowRect(list->hwnd, &r);
    std::vector<POINT> rows;
    for (int t = 0; t < 3; ++t) rows.push_back(POINT{r.left + 50, r.top + kRowHeight * t + kRowHeight / 2});
    auto centre = [&](const char* name) {
      RECT b{};
      GetWindowRect(window->Find(name)->hwnd, &b);
      return POINT{(b.left + b.right) / 2, (b.top + b.bottom) / 2};
    };
    const POINT apply = centre("APPLY"), ok = centre("OK_BUTTON");
    windows->Remove(window);
    delete window;
    Menu("CONFIGURATION_MENU", "EASY_CONFIG");
    Screen shown;
    ASSERT_TRUE(WaitFor([&](const Screen& s) { return Differing(s, main, layout.client) > 100000; }, 10000, &shown))
        << "no easy configuration window";
    Settled(shown, 2000);
    for (POINT row : rows) Click(row);
    Click(apply);
    Click(ok);
  }
  // A message in front of the main window's middle (a notice, the end of a progress): its OK.
  void AnswerMessage(const Screen& main) {
    Settled(Shot(), 3000);
    if (Differing(Shot(), main, RECT{layout.client.left, layout.client.top + 200, layout.client.right - 250,
                                     layout.client.top + 400}) > 20000)
      Click(layout.messageOk);
  }
  // The green of a logical-drive icon in the main window's strip of logical drives: none
  // while the adapter holds no logical drive.
  size_t LogicalDriveGreen(const Screen& screen) const {
    if (screen.size() != static_cast<size_t>(kWidth) * kHeight) return 0;
    size_t green = 0;
    for (int y = layout.client.top + 90; y < layout.client.top + 220; ++y)
      for (int x = layout.client.left; x < layout.client.left + 700; ++x) {
        const uint32_t c = screen[static_cast<size_t>(y) * kWidth + x];
        green += (c >> 8 & 0xFF) > 100 && (c >> 16) < 80 && (c & 0xFF) < 80;
      }
    return green;
  }
  // The caption of the main window, blue where the close box is: the main window is in front.
  bool MainWindowInFront(const Screen& screen) const {
    if (screen.size() != static_cast<size_t>(kWidth) * kHeight) return false;
    size_t blue = 0;
    for (int x = layout.caption.left; x < layout.caption.right; ++x)
      blue += screen[static_cast<size_t>(layout.closeBox.y) * kWidth + x] == 0x000080;
    return blue > 200;
  }
};

// A disk that belongs to no logical drive fails while the program runs: within a poll or
// two its row changes and RAID.LOG has the change, as for a member.
TEST_F(ShutdownTest, ADiskOutsideEveryDriveThatFailsIsShownAndLogged) {
  ASSERT_NO_FATAL_FAILURE(MakeFolder(true));
  ASSERT_NO_FATAL_FAILURE(Launch());
  Screen main = Login(Access::All);
  ASSERT_TRUE(WaitForLog("Battery backup", 10000)) << Log();
  main = Settled(Shot(), 3000);
  ASSERT_EQ(Sim({"fail", "0", "3"}), 0);
  EXPECT_TRUE(WaitForLog("Notify message : DRIVE STATE changed in CHNL 1 TARG 3 to FAILED", 10000)) << Log();
  Screen failed;
  EXPECT_TRUE(WaitFor([&](const Screen& s) { return Differing(s, main, layout.client) > 0; }, 10000, &failed))
      << "the main window did not change";
  AnswerMessage(main);
  EXPECT_EQ(TornLogLine(Log()), "");
  EXPECT_EQ(ExitByCloseBox(), 0);
}

// The close asked for while the adapter initializes the new logical drive: the program says
// the work is pending and stays; once the initialization has ended it closes with 0, and the
// next start finds the drive optimal and RAID.LOG whole.
TEST_F(ShutdownTest, AnExitWhileALogicalDriveInitializesIsRefusedAndTheNextStartFindsItWhole) {
  ASSERT_NO_FATAL_FAILURE(MakeFolder(true));
  ASSERT_NO_FATAL_FAILURE(MakeSmallMachine());
  ASSERT_NO_FATAL_FAILURE(Launch());
  Screen main = Login(Access::All);
  // Slow enough that the initialization outlasts the close.
  ASSERT_EQ(Sim({"time-factor", "0.01"}), 0);
  ASSERT_NO_FATAL_FAILURE(ChooseEasyRaid5(main));
  Click(layout.messageOkOfTwo);  // "Save Configuration ?"
  Click(layout.messageOkOfTwo);  // "Would you like to Initialize ?"
  ASSERT_TRUE(WaitForLog("INITIALIZATION started on Logical Drive", 10000)) << Log();
  std::string show;
  ASSERT_EQ(Sim({"show"}, &show), 0);
  ASSERT_NE(show.find("initialize of logical drive 0:"), std::string::npos) << show;

  // The close box: "Some works are still pending. Exit Aborted." with its OK, and the program
  // goes on.
  Screen beforeClose = Settled(Shot(), 2000);
  Screen warning = Click(layout.closeBox);
  EXPECT_GT(Differing(warning, beforeClose, layout.client), 2000u) << "no message on the close";
  Click(layout.messageOk);
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_TRUE(Running(pid)) << "the program ended with an initialization running";
  ASSERT_EQ(Sim({"show"}, &show), 0);
  EXPECT_NE(show.find("initialize of logical drive 0:"), std::string::npos) << show;
  EXPECT_EQ(Log().find("Initilized successfully"), std::string::npos) << Log();

  // The firmware at full speed ends it; then the close goes through.
  ASSERT_EQ(Sim({"time-factor", "1000000"}), 0);
  EXPECT_TRUE(WaitForLog("Initilized successfully Logical Drive", 30000)) << Log();
  AnswerMessage(main);
  EXPECT_EQ(ExitByCloseBox(), 0);
  ASSERT_EQ(Sim({"show"}, &show), 0);
  EXPECT_EQ(show.find("initialize of"), std::string::npos) << show;
  EXPECT_NE(show.find("logical drive 0: RAID 5, 3 columns x 1 spans, optimal"), std::string::npos) << show;

  ASSERT_NO_FATAL_FAILURE(Launch());
  EXPECT_TRUE(MainWindowInFront(Login(Access::All))) << "the next start did not reach the main window";
  std::string again;
  ASSERT_EQ(Sim({"show"}, &again), 0);
  EXPECT_EQ(again, show);
  EXPECT_EQ(TornLogLine(Log()), "");
  EXPECT_EQ(ExitByCloseBox(), 0);
}

// Killed with SIGKILL as the save of easy configuration is confirmed: at once as the click is
// sent, and as the screen first changes after it (the wait window "Writing Configuration.
// Please Wait ..." coming up). Each time on a new machine, the adapter holds the old
// configuration or the new one, whole; the next start shows it and writes nothing, and
// RAID.LOG and RAID.CON are whole.
TEST_F(ShutdownTest, AKillDuringAConfigurationWriteLeavesTheOldOrTheNewConfigurationWhole) {
  ASSERT_NO_FATAL_FAILURE(MakeFolder(true));
  for (bool atOnce : {true, false}) {
    SCOPED_TRACE(atOnce ? "killed as the click was sent" : "killed as the screen changed");
    std::error_code ec;
    std::filesystem::remove_all(machine, ec);
    std::filesystem::remove(folder + "/RAID.CON", ec);
    ASSERT_NO_FATAL_FAILURE(Launch());
    Screen main = Login(Access::All);
    ASSERT_TRUE(WaitForLog("Battery backup", 10000)) << Log();
    main = Settled(Shot(), 3000);
    ASSERT_EQ(LogicalDriveGreen(main), 0u) << "a logical drive shown before the configuration";
    ASSERT_NO_FATAL_FAILURE(ChooseEasyRaid5(main));
    const Screen question = Shot();
    ASSERT_EQ(
        xtest::ClickInWindow(xdotool, xserver->name(), xwindow, layout.messageOkOfTwo.x, layout.messageOkOfTwo.y), 0);
    const auto deadline = Clock::now() + std::chrono::seconds(3);
    while (!atOnce && Shot() == question && Clock::now() < deadline) {
    }
    Kill();

    std::string show;
    ASSERT_EQ(Sim({"show"}, &show), 0);
    const Held held = ConfigurationHeld(show);
    ASSERT_NE(held, Held::Torn) << show;
    const std::string log = Log(), con = ConText();
    std::printf("the kill left the %s configuration%s%s\n", held == Held::New ? "new" : "old",
                log.find(kConfigWriteLogLine) != std::string::npos ? ", its RAID.LOG line" : "",
                con.empty() ? "" : ", RAID.CON");
    EXPECT_EQ(TornLogLine(log), "") << log;
    if (!con.empty()) {
      EXPECT_EQ(held, Held::New) << "RAID.CON written for a configuration the adapter does not hold";
      EXPECT_EQ(con.rfind("\nNumber Of Logical Drives: 1. \n", 0), 0u) << con;
      EXPECT_EQ(con.back(), '\n') << con;
    }

    // The next start: the main window over the same machine, a logical drive shown only
    // when the adapter holds one, and nothing written.
    ASSERT_NO_FATAL_FAILURE(Launch());
    Screen next = Login(Access::All);
    EXPECT_TRUE(MainWindowInFront(next)) << "the next start did not reach the main window";
    next = Settled(Shot(), 3000);
    if (held == Held::Old)
      EXPECT_EQ(LogicalDriveGreen(next), 0u) << "the main window shows a logical drive the adapter does not hold";
    else
      EXPECT_GT(LogicalDriveGreen(next), 100u) << "the main window does not show the new logical drive";
    std::string again;
    ASSERT_EQ(Sim({"show"}, &again), 0);
    EXPECT_EQ(again, show);
    EXPECT_EQ(TornLogLine(Log()), "");
    EXPECT_EQ(ExitByCloseBox(), 0);
  }
}

}  // namespace
}  // namespace scenario
