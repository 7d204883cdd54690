// Whole sessions of arraymgr as an administrator has them, on a private X display over the
// embedded machine: log in, look, break a disk with arraysim, read and print the log, end the
// program its own way, or have it killed and start again.
#include <algorithm>
#include <filesystem>
#include <sstream>
#include <thread>

#include "shell/servers/server_selection_window.h"
#include "tests/integration/scenario_fixture.h"
#include "tests/support/xvfb.h"

namespace scenario {
namespace {

// How many different colours `rect` of the screen holds.
size_t Colours(const Screen& screen, const RECT& rect) {
  std::vector<uint32_t> seen;
  for (int y = rect.top; y < rect.bottom; ++y)
    for (int x = rect.left; x < rect.right; ++x) {
      uint32_t c = screen[static_cast<size_t>(y) * kWidth + x];
      if (std::find(seen.begin(), seen.end(), c) == seen.end()) seen.push_back(c);
      if (seen.size() > 64) return seen.size();
    }
  return seen.size();
}

// The machine's devices as arraysim shows them, one line each.
std::vector<std::string> DeviceLines(const std::string& show) {
  std::vector<std::string> lines;
  std::istringstream in(show);
  for (std::string line; std::getline(in, line);)
    if (line.find("channel ") != std::string::npos) lines.push_back(line);
  return lines;
}

class SessionTest : public ScenarioTest {};

// First run on a fresh machine directory: the start window, the server selection, all
// access with the password set the README's way, and the main window over the new machine.
TEST_F(SessionTest, AFirstRunLogsInWithAllAccessAndShowsTheAdapter) {
  ASSERT_NO_FATAL_FAILURE(MakeFolder(true));
  ASSERT_FALSE(std::filesystem::exists(machine));
  ASSERT_NO_FATAL_FAILURE(Launch());
  // The selection window, as the headless display draws it from the same screen file.
  Screen selection = Shot();
  {
    char name[SERVER_FIELD_SIZE], password[SERVER_FIELD_SIZE];
    int32_t result = 0;
    auto* window = new ServerSelectionWindow("RAIDSCRN.DAT~SERVER_SELECTION_1", name, password, &result,
                                             (folder + "/SERVER.DES").c_str());
    windows->Attach(window);
    ws->PaintAll();
    RECT frame{};
    GetWindowRect(window->hwnd, &frame);
    RECT caption{frame.left + 4, frame.top + 4, frame.right - 60, frame.top + 18};
    Screen headless = ws->DesktopPixels();
    windows->Remove(window);
    delete window;
    EXPECT_LT(Differing(selection, headless, caption), static_cast<size_t>((caption.right - caption.left) * 14 / 50))
        << "the selection window's caption is not where the headless display draws it";
  }
  Screen main = Login(Access::All);
  // The machine was made on the first start: the adapter, its seven disks, ready.
  std::string show;
  ASSERT_EQ(Sim({"show"}, &show), 0) << show;
  EXPECT_NE(show.find("adapter 0:"), std::string::npos) << show;
  size_t disks = 0;
  for (const std::string& line : DeviceLines(show)) disks += line.find("disk, ready") != std::string::npos;
  EXPECT_EQ(disks, 7u) << show;
  // The main window: its caption where the close box is, and its channel views drawn in.
  size_t blue = 0;
  for (int x = layout.caption.left; x < layout.caption.right; ++x)
    blue += main[static_cast<size_t>(layout.closeBox.y) * kWidth + x] == 0x000080;
  EXPECT_GT(blue, 200u) << "no main window caption where its close box is";
  RECT views{layout.client.left, layout.client.top + 60, layout.client.right, layout.client.bottom - 60};
  EXPECT_GT(Colours(main, views), 8u) << "the main window's views are empty";
  EXPECT_EQ(ExitByCloseBox(), 0) << "arraymgr did not end with 0 after its close was confirmed";
}

// A view-only session: the configuration commands change nothing on the adapter, and the run
// ends with 0 (no configuration written).
TEST_F(SessionTest, AViewOnlySessionChangesNothingOnTheAdapter) {
  ASSERT_NO_FATAL_FAILURE(MakeFolder(true));
  ASSERT_NO_FATAL_FAILURE(Launch());
  Screen main = Login(Access::ViewOnly);
  std::string before;
  ASSERT_EQ(Sim({"show"}, &before), 0) << before;
  for (const char* item : {"EASY_CONFIG", "AUTO_CONFIG", "RESET_CONFIG"}) {
    Menu("CONFIGURATION_MENU", item);
    // A greyed item leaves its menu open; a refused command says so: either way Escape and
    // a message's OK bring the main window back.
    Key("Escape");
    Screen now = Shot();
    if (Differing(now, main, layout.client) > 2000) now = Click(layout.messageOk);
    if (Differing(now, main, layout.client) > 2000) now = Key("Escape");
    EXPECT_LT(Differing(now, main, layout.client), 2000u) << item << " left a window open in a view-only session";
  }
  std::string after;
  ASSERT_EQ(Sim({"show"}, &after), 0);
  EXPECT_EQ(DeviceLines(after), DeviceLines(before));
  EXPECT_EQ(after.find("logical drive"), std::string::npos) << after;
  EXPECT_FALSE(std::filesystem::exists(folder + "/RAID.CON"));
  EXPECT_EQ(ExitByCloseBox(), 0);
}

// The log window: RAID.LOG's lines, printed to a PDF file, then cleared.
TEST_F(SessionTest, TheLogWindowPrintsTheLogToAPdfAndClearsIt) {
  ASSERT_NO_FATAL_FAILURE(MakeFolder(true));
  ASSERT_NO_FATAL_FAILURE(Launch());
  Screen main = Login(Access::All);
  // The start writes the battery's state.
  ASSERT_TRUE(WaitForLog("Battery backup", 10000)) << Log();
  const std::string firstLine = Log().substr(0, Log().find('\n'));
  Menu("OPTIONS_MENU", "VIEW_LOG_ITEM");
  // The window comes after its hourglass: a click sent before it stands lands on the main window.
  Screen logWindow;
  EXPECT_TRUE(WaitFor([&](const Screen& s) { return Differing(s, main, layout.client) > 2000; }, 10000, &logWindow))
      << "no log window";
  logWindow = Settled(logWindow, 2000);
  // Print: the print dialog offers the PDF file in the home folder; Return prints.
  std::string pdf = scratch / "arraymgr-print.pdf";
  Click(CentreOf("LOG_FILE", "PRINT_BUTTON"));
  Key("Return");
  for (int i = 0; i < 100 && !std::filesystem::exists(pdf); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_TRUE(std::filesystem::exists(pdf)) << "nothing printed to " << pdf;
  if (std::string pdftotext = xtest::FindProgram("pdftotext"); !pdftotext.empty()) {
    std::string text = scratch / "print.txt";
    std::string command = pdftotext + " '" + pdf + "' '" + text + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_NE(shelltest::ReadFile(text).find("Battery backup"), std::string::npos) << shelltest::ReadFile(text);
  }
  Settled(Shot(), 3000);
  // Clear, confirmed where a question comes; then OK closes the window.
  Screen beforeClear = Shot();
  Screen afterClear = Click(CentreOf("LOG_FILE", "CLEAR_BUTTON"));
  if (Differing(afterClear, beforeClear, layout.client) > 0 && Log().find(firstLine) != std::string::npos)
    Click(layout.messageOkOfTwo);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (Log().find(firstLine) != std::string::npos && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(Log().find(firstLine), std::string::npos) << "RAID.LOG still holds: " << Log();
  Click(CentreOf("LOG_FILE", "OK_BUTTON"));
  EXPECT_LT(Differing(Shot(), main, RECT{layout.client.left, layout.client.top + 60, layout.client.right,
                                          layout.client.bottom - 60}),
            static_cast<size_t>(kWidth * kHeight / 4))
      << "the log window did not close";
  EXPECT_EQ(ExitByCloseBox(), 0);
}

// Killed with SIGKILL in the middle of an all-access session: the next start finds the
// machine whole, gets all access again and ends normally.
TEST_F(SessionTest, AfterAKillTheNextStartFindsAWholeMachineAndAllAccess) {
  ASSERT_NO_FATAL_FAILURE(MakeFolder(true));
  ASSERT_NO_FATAL_FAILURE(Launch());
  Login(Access::All);
  ASSERT_TRUE(WaitForLog("Battery backup", 10000)) << Log();
  ASSERT_EQ(Sim({"fail", "0", "2"}), 0);
  Kill();
  std::string show;
  ASSERT_EQ(Sim({"show"}, &show), 0) << show;
  EXPECT_NE(show.find("channel 0 target 2: disk, failed"), std::string::npos) << show;
  std::string logBefore = Log();

  ASSERT_NO_FATAL_FAILURE(Launch());
  Screen main = Login(Access::All);
  // All access again, without the wrong-password message: the caption is the main window's.
  size_t blue = 0;
  for (int x = layout.caption.left; x < layout.caption.right; ++x)
    blue += main[static_cast<size_t>(layout.closeBox.y) * kWidth + x] == 0x000080;
  EXPECT_GT(blue, 200u) << "the second start did not reach the main window";
  EXPECT_EQ(Log().rfind(logBefore, 0), 0u) << "RAID.LOG lost its lines";
  EXPECT_EQ(ExitByCloseBox(), 0);
  ASSERT_EQ(Sim({"show"}, &show), 0) << show;
}

}  // namespace
}  // namespace scenario
