// The ends of a session that go wrong: an exit asked for while the adapter initializes a
// logical drive, a kill -9 while the program writes a configuration, and a disk outside every
// drive that fails under the running program. Each time the machine must stay whole (the old
// or the new configuration, the operation as the firmware runs it) and RAID.LOG readable.
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>
#include <thread>

#include "tests/integration/raid_fixture.h"
#include "tests/support/xvfb.h"
#include "windows/config/configuration_write.h"

namespace scenario {
namespace {

using Clock = std::chrono::steady_clock;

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

class ShutdownTest : public RaidScenarioTest {
protected:
  // The green of the first logical drive's icon in the main window: none while the adapter
  // holds no logical drive.
  size_t LogicalDriveGreen(const Screen& screen) const {
    if (screen.size() != static_cast<size_t>(kWidth) * kHeight) return 0;
    const POINT icon = layout.logicalDrive[0];
    size_t green = 0;
    for (int y = std::max<int>(0, icon.y - 20); y < std::min<int>(kHeight, icon.y + 20); ++y)
      for (int x = std::max<int>(0, icon.x - 20); x < std::min<int>(kWidth, icon.x + 20); ++x) {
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
  Settled(Shot(), 3000);
  AnswerMessage();
  EXPECT_EQ(TornLogLine(Log()), "");
  EXPECT_EQ(ExitByCloseBox(), 0);
}

// The close asked for while the adapter initializes the new logical drive: the program says
// the work is pending and stays; once the initialization has ended it closes with 0, and the
// next start finds the drive optimal and RAID.LOG whole.
TEST_F(ShutdownTest, AnExitWhileALogicalDriveInitializesIsRefusedAndTheNextStartFindsItWhole) {
  // Slow enough that the initialization outlasts the close.
  Screen main;
  ASSERT_NO_FATAL_FAILURE(StartInitializingRaid5("0.01", &main));
  std::string show;
  ASSERT_EQ(Sim({"show"}, &show), 0);
  ASSERT_NE(show.find("initialize of logical drive 0:"), std::string::npos) << show;

  // The close box: "Some works are still pending. Exit Aborted." with its OK, and the program
  // goes on.
  Settled(Shot(), 2000);
  EXPECT_TRUE(MessageShown(Click(layout.closeBox))) << "no message on the close";
  Click(layout.messageOk);
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_TRUE(Running(pid)) << "the program ended with an initialization running";
  ASSERT_EQ(Sim({"show"}, &show), 0);
  EXPECT_NE(show.find("initialize of logical drive 0:"), std::string::npos) << show;
  EXPECT_EQ(Log().find("Initilized successfully"), std::string::npos) << Log();

  // The firmware at full speed ends it; then the close goes through.
  ASSERT_EQ(Sim({"time-factor", "1000000"}), 0);
  EXPECT_TRUE(WaitForLog("Initilized successfully Logical Drive", 30000)) << Log();
  Settled(Shot(), 3000);
  AnswerMessage();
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

// The percentage of the rebuild of channel 1's target `target` in arraysim's show, or -1.
int RebuildPercent(const std::string& show, int target) {
  const std::string key = "rebuild of channel 0 target " + std::to_string(target) + ": ";
  const size_t at = show.find(key);
  return at == std::string::npos ? -1 : std::atoi(show.c_str() + at + key.size());
}

// A rebuild that the program finds running at its start (its last run was killed while it
// ran) does not hold the close up: the session ends with 0, the firmware keeps rebuilding
// across the end, and a later start sees the member online again and the drive optimal.
TEST_F(ShutdownTest, AnExitWhileARebuildFoundAtTheStartRunsLeavesItToTheFirmware) {
  ASSERT_NO_FATAL_FAILURE(MakeFolder(true));
  ASSERT_NO_FATAL_FAILURE(MakeSmallMachine());
  ASSERT_NO_FATAL_FAILURE(Launch());
  Screen main = Login(Access::All);
  ASSERT_NO_FATAL_FAILURE(EasyRaid5(main));
  EXPECT_EQ(ExitByCloseBox(), 0);
  // Between runs a member breaks and a new disk takes its place.
  for (std::vector<std::string> change : {std::vector<std::string>{"fail", "0", "1"}, {"pull", "0", "1"},
                                          {"insert", "0", "1", "new"}, {"time-factor", "0.01"}})
    ASSERT_EQ(Sim(change), 0) << change[0];

  // The rebuild dragged onto its tool, and the program killed while it runs.
  ASSERT_NO_FATAL_FAILURE(Launch());
  Login(Access::All);
  Drag(layout.row[0][1], layout.rebuildTool);
  std::string show;
  const auto deadline = Clock::now() + std::chrono::seconds(20);
  while (Clock::now() < deadline) {
    ASSERT_EQ(Sim({"show"}, &show), 0);
    if (RebuildPercent(show, 1) >= 0) break;
    Click(layout.messageOkOfTwo);  // the rebuild's question
  }
  ASSERT_GE(RebuildPercent(show, 1), 0) << show;
  Kill();

  // The next start finds it rebuilding and ends when asked, the rebuild still running.
  ASSERT_NO_FATAL_FAILURE(Launch());
  main = Login(Access::All);
  EXPECT_TRUE(MainWindowInFront(main)) << "the next start did not reach the main window";
  ASSERT_EQ(Sim({"show"}, &show), 0);
  const int before = RebuildPercent(show, 1);
  ASSERT_GE(before, 0) << show;
  EXPECT_EQ(ExitByCloseBox(), 0) << "the close was held up by a rebuild this run did not start";
  ASSERT_EQ(Sim({"show"}, &show), 0);
  EXPECT_GE(RebuildPercent(show, 1), before) << show;
  EXPECT_NE(show.find("channel 0 target 1: disk, rebuilding"), std::string::npos) << show;
  EXPECT_NE(show.find("logical drive 0: RAID 5, 3 columns x 1 spans, degraded"), std::string::npos) << show;

  // At full speed the firmware ends it under the next run.
  ASSERT_EQ(Sim({"time-factor", "1000000"}), 0);
  ASSERT_NO_FATAL_FAILURE(Launch());
  main = Login(Access::All);
  const auto end = Clock::now() + std::chrono::seconds(20);
  while (show.find("channel 0 target 1: disk, online") == std::string::npos && Clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_EQ(Sim({"show"}, &show), 0);
  }
  EXPECT_NE(show.find("channel 0 target 1: disk, online"), std::string::npos) << show;
  EXPECT_NE(show.find("logical drive 0: RAID 5, 3 columns x 1 spans, optimal"), std::string::npos) << show;
  Settled(Shot(), 3000);
  AnswerMessage();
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
