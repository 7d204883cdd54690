// The real arraymgr program on a private Xvfb, driven with xdotool: the server chosen in the
// selection window, a password typed, OK; the main window; its close box and OK end the
// program with 0. Where to click is taken from the same windows laid out on the headless
// display, which the X display shows pixel for pixel.
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "platform/win32/user.h"
#include "shell/servers/server_selection_window.h"
#include "tests/shell/shell_fixture.h"
#include "tests/support/window_points.h"
#include "tests/support/xvfb.h"

namespace {

using xtest::Middle;
using xtest::CloseBox;
using xtest::FindWindowTitled;

using namespace shelltest;
using Clock = std::chrono::steady_clock;

class ArrayMgrOnX11 : public ShellTest {
protected:
  // The program in a folder of its own: the server chosen, `typed` as the password, OK; with
  // `passwordSet` the folder's system directory holds "secret" as the password of all access
  // (written by the script `make password` runs), so no message comes between the selection
  // and the main window. The main window's close box and OK end the program with 0.
  void RunSession(bool passwordSet);
};

TEST_F(ArrayMgrOnX11, AWrongPasswordIsToldAndTheRunGoesOnWithViewOnlyAccess) { RunSession(false); }

TEST_F(ArrayMgrOnX11, ThePasswordSetBesideTheProgramGivesAllAccessWithoutAMessage) { RunSession(true); }

void ArrayMgrOnX11::RunSession(bool passwordSet) {
  std::string xvfb = xtest::FindProgram("Xvfb");
  if (xvfb.empty()) GTEST_SKIP() << "Xvfb is not installed";
  std::string xdotool = xtest::FindProgram("xdotool");
  ASSERT_FALSE(xdotool.empty()) << "xdotool is needed beside Xvfb";

  // The program in a folder of its own, with the screen file and one server.
  ScratchDirectory scratch;
  std::string folder = scratch / "app";
  std::filesystem::create_directories(folder);
  std::filesystem::copy_file(ARRAYMGR_PROGRAM, folder + "/arraymgr");
  std::filesystem::copy_file(ARRAYMGR_SCREEN_FILE, folder + "/RAIDSCRN.DAT");
  WriteFile(folder + "/SERVER.DES", "1\nLocal_Serv 00 LOCAL\n");
  if (passwordSet) {
    if (ARRAYMGR_SYSTEM_DIR[0] == '/') GTEST_SKIP() << "this build's system directory is " ARRAYMGR_SYSTEM_DIR;
    // The program's build keeps its system directory beside it ("system").
    std::string command = "printf 'secret\\nsecret\\n' | bash " ARRAYMGR_SOURCE_DIR "/scripts/set-password '" + folder +
                          "/system' 2>/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
  }

  // Where things are: the same windows laid out on the headless display.
  char name[SERVER_FIELD_SIZE], password[SERVER_FIELD_SIZE];
  int32_t result = 0;
  auto* selection = new ServerSelectionWindow("RAIDSCRN.DAT~SERVER_SELECTION_1", name, password, &result,
                                              (folder + "/SERVER.DES").c_str());
  windows->Attach(selection);
  POINT combo = Middle(selection->Combo());
  RECT comboRect{};
  GetWindowRect(selection->Combo()->hwnd, &comboRect);
  POINT firstServer{comboRect.left + 24, comboRect.bottom + 12};  // the drop-down's first item
  POINT field = Middle(selection->Find("STR_PASSWD"));
  POINT ok = Middle(selection->Find("OK_BUTTON"));
  windows->Remove(selection);
  delete selection;
  auto message = [this](int okColumn) {
    UIW_WINDOW window(0, 0, 58, 8);
    window.Add(new UIW_BORDER).Add(new UIW_TITLE("Trevalon Keystage(TM) Message"));
    auto* button = new UIW_BUTTON(okColumn, 5, 14, "~OK", 0, 0, nullptr, 14001, "OK.ICO");
    window.Add(button);
    windows->Center(&window);
    windows->Attach(&window);
    POINT at = Middle(button);
    windows->Remove(&window);
    return at;
  };
  POINT okAlone = message(22), okOfTwo = message(8);
  auto* main = new UIW_WINDOW("RAIDSCRN.DAT~MAIN_RAID_WINDOW");
  windows->Center(main);
  windows->Attach(main);
  POINT closeBox = CloseBox(main);
  windows->Remove(main);
  delete main;
  ASSERT_GE(closeBox.x, 0);

  xtest::Xvfb server(xvfb, 1024, 768);
  ASSERT_FALSE(server.name().empty()) << "Xvfb did not start";
  std::vector<std::string> env{"DISPLAY=" + server.name(),   "HOME=" + scratch.path(),
                               "XDG_STATE_HOME=" + scratch / "state", "XDG_RUNTIME_DIR=" + scratch / "run",
                               "ARRAYMGR_MACHINE=" + scratch / "machine", "PATH=/usr/bin:/bin"};
  ::mkdir((scratch / "run").c_str(), 0700);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string program = folder + "/arraymgr";
  char* argv[] = {program.data(), nullptr};
  pid_t pid = -1;
  ASSERT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, envp.data()), 0);

  xtest::Probe probe(server.name());
  ASSERT_TRUE(probe.ok());
  const auto deadline = Clock::now() + std::chrono::seconds(60);
  unsigned long xwindow = 0;
  while (!xwindow && Clock::now() < deadline) {
    xwindow = FindWindowTitled(server.name(), "Trevalon Keystage(TM)");
    if (!xwindow || !probe.IsMapped(xwindow)) {
      xwindow = 0;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  ASSERT_NE(xwindow, 0u) << "arraymgr's window never came up";
  auto shot = [&] { return probe.Screenshot(xwindow, 1024, 768); };
  // After an action: until the screen has changed from `before` and then holds still.
  auto settled = [&](const std::vector<uint32_t>& before) {
    std::vector<uint32_t> now = shot();
    while (now == before && Clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      now = shot();
    }
    for (std::vector<uint32_t> last; last != now && Clock::now() < deadline;) {
      last = now;
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      now = shot();
    }
    return now;
  };
  auto click = [&](POINT at) {
    std::vector<uint32_t> before = shot();
    EXPECT_EQ(xtest::ClickInWindow(xdotool, server.name(), xwindow, at.x, at.y), 0);
    return settled(before);
  };

  // The selection window: drawn once the screen holds still with something on it.
  std::vector<uint32_t> screen = settled(std::vector<uint32_t>(1024 * 768, 0));
  click(combo);
  click(firstServer);
  click(field);
  std::vector<uint32_t> before = shot();
  EXPECT_EQ(xtest::RunWithDisplay({xdotool, "type", "--delay", "20", "secret"}, server.name()), 0);
  settled(before);
  // Without a password file beside the program the password is wrong: that is told, and the
  // run goes on with view-only access. With it, the main window comes at once.
  std::vector<uint32_t> withMain = click(ok);
  if (!passwordSet) withMain = click(okAlone);
  click(closeBox);
  EXPECT_EQ(xtest::ClickInWindow(xdotool, server.name(), xwindow, okOfTwo.x, okOfTwo.y), 0);
  int status = xtest::WaitChild(pid, 30000);
  EXPECT_EQ(status, 0) << "arraymgr did not end with 0 after its close was confirmed";
  // The main window's caption (dark blue) was across the top of the screen before the close.
  size_t blue = 0;
  for (int x = closeBox.x - 300; x < closeBox.x - 40; ++x) blue += withMain[static_cast<size_t>(closeBox.y) * 1024 + x] == 0x000080;
  EXPECT_GT(blue, 200u) << "no main window caption where its close box was clicked";
}

TEST(ArrayMgrWithoutDisplay, SaysSoAndEndsWithAFailure) {
  ScratchDirectory scratch;
  std::vector<std::string> env{"HOME=" + scratch.path(), "PATH=/usr/bin:/bin"};
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string program = ARRAYMGR_PROGRAM;
  char* argv[] = {program.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  std::string errors = scratch / "stderr";
  posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = -1;
  ASSERT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data()), 0);
  posix_spawn_file_actions_destroy(&actions);
  EXPECT_EQ(xtest::WaitChild(pid, 20000), 1);
  EXPECT_NE(ReadFile(errors).find("no X display"), std::string::npos) << ReadFile(errors);
}

}  // namespace
