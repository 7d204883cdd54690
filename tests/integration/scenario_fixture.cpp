/*
 * Runs the real program on a virtual X screen and plays its user: xdotool sends the mouse and
 * keys, and screenshots tell what came of them. SetUp first measures, in the test's own process,
 * where the windows put their controls; Launch then starts the program, and the clicks aim at
 * those points. Click, Type, Key and Drag take a shot before they act, then wait for the screen to
 * change and hold still. The simulated machine is reached beside the program through arraysim, and
 * a failed scenario leaves its screens and logs in a folder.
 */
#include "tests/integration/scenario_fixture.h"

#include <cairo.h>
#include <sys/stat.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <thread>

#include "engine/engine_state.h"
#include "shell/adapter_panel/adapter_panel_state.h"
#include "shell/adapter_panel/adapter_window.h"
#include "shell/graphics/drop_targets.h"
#include "shell/graphics/logical_drive_button.h"
#include "shell/main_window/main_window.h"
#include "shell/servers/server_selection_window.h"
#include "shell/shell_state.h"
#include "tests/shell/adapter_panel/scripted_adapter.h"
#include "tests/shell/main_window/local_main_window.h"
#include "tests/support/window_points.h"
#include "tests/support/xvfb.h"

namespace scenario {
namespace {

using xtest::Middle;
using xtest::CloseBox;
using xtest::FindWindowTitled;

using Clock = std::chrono::steady_clock;

constexpr const char* kMainTitle = "Trevalon Keystage(TM)";
constexpr int kMenuItemHeight = 20, kMenuSeparatorHeight = 8;

bool WritePng(const Screen& pixels, const std::string& path) {
  if (pixels.size() != static_cast<size_t>(kWidth) * kHeight) return false;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, kHeight);
  cairo_surface_flush(surface);
  unsigned char* data = cairo_image_surface_get_data(surface);
  // Cairo may pad its rows, so the copy goes row by row at the surface's stride; direct writes
  // also need the flush before and mark_dirty after.
  int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < kHeight; ++y)
    std::memcpy(data + static_cast<size_t>(y) * stride, &pixels[static_cast<size_t>(y) * kWidth], kWidth * 4);
  cairo_surface_mark_dirty(surface);
  bool ok = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  return ok;
}

// Runs a program with its standard output into `outPath`; its exit status, or -1.
int RunTo(const std::vector<std::string>& args, const std::vector<std::string>& env, const std::string& outPath,
          int boundMs) {
  std::vector<char*> argv, envp;
  // posix_spawn wants writable char pointers, so the strings are copied; argv and envp point into
  // the copies, which must live until the spawn.
  std::vector<std::string> a = args, e = env;
  for (auto& s : a) argv.push_back(s.data());
  argv.push_back(nullptr);
  for (auto& s : e) envp.push_back(s.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // The error output goes beside the other: arraysim.out gets arraysim.out.err, which
  // MakeSmallMachine quotes when it fails.
  posix_spawn_file_actions_addopen(&actions, 2, (outPath + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t child = -1;
  int rc = posix_spawn(&child, a[0].c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  return xtest::WaitChild(child, boundMs);
}

// Xlib's own handler ends the process on an error, as when the program's window went away
// under a screenshot: the screenshot comes back empty instead.
int IgnoreXError(::Display*, XErrorEvent*) { return 0; }

}  // namespace

ScenarioTest::ScenarioTest() = default;
ScenarioTest::~ScenarioTest() = default;

void ScenarioTest::SetUp() {
  ShellTest::SetUp();
  XSetErrorHandler(IgnoreXError);
  if (HasFatalFailure()) return;
  if (xtest::FindProgram("Xvfb").empty()) GTEST_SKIP() << "Xvfb is not installed";
  xdotool = xtest::FindProgram("xdotool");
  ASSERT_FALSE(xdotool.empty()) << "xdotool is needed beside Xvfb";
  ASSERT_FALSE(scratch.path().empty());
  folder = scratch / "app";
  machine = scratch / "machine";
  std::filesystem::create_directories(folder);
  ::mkdir((scratch / "run").c_str(), 0700);
  ::mkdir((scratch / "state").c_str(), 0700);
  LayOut();
}

void ScenarioTest::TearDown() {
  // The order matters: a failure's last shot needs the program and the X server still alive, and
  // the program and the probe go before the server they are connected to.
  if (HasFailure()) KeepFailure();
  if (pid > 0) Kill();
  probe.reset();
  xserver.reset();
  ShellTest::TearDown();
}

void ScenarioTest::KeepFailure() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string kept = std::string(SCENARIO_FAILURE_DIR) + "/" + info->test_suite_name() + "." + info->name();
  // The copies below report into ec, which is not read: a log that was never written must not stop
  // the rest from being kept.
  std::error_code ec;
  std::filesystem::remove_all(kept, ec);
  std::filesystem::create_directories(kept, ec);
  if (xserver && probe && xwindow) Shot();
  if (!last.empty()) WritePng(last, kept + "/screen.png");
  for (size_t i = 0; i < steps.size(); ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/step-%02zu-", i + 1);
    WritePng(steps[i].second, kept + name + steps[i].first + ".png");
  }
  for (const char* name : {"RAID.LOG", "RAID.CON"})
    std::filesystem::copy_file(folder + "/" + name, kept + "/" + name, ec);
  for (int i = 1; i <= launches; ++i)
    for (const char* stream : {".out", ".err"})
      std::filesystem::copy_file(scratch / ("arraymgr-" + std::to_string(i) + stream),
                                 kept + "/arraymgr-" + std::to_string(i) + stream, ec);
  Sim({"show"});
  std::filesystem::copy_file(scratch / "arraysim.out", kept + "/arraysim-show.txt", ec);
  std::fprintf(stderr, "the scenario's screen, output and logs are kept in %s\n", kept.c_str());
}

void ScenarioTest::LayOut() {
  shelltest::WriteFile(folder + "/SERVER.DES", "1\nLocal_Serv 00 LOCAL\n");
  char name[SERVER_FIELD_SIZE], password[SERVER_FIELD_SIZE];
  int32_t result = 0;
  auto* selection = new ServerSelectionWindow("RAIDSCRN.DAT~SERVER_SELECTION_1", name, password, &result,
                                              (folder + "/SERVER.DES").c_str());
  windows->Attach(selection);
  layout.combo = Middle(selection->Combo());
  RECT comboRect{};
  GetWindowRect(selection->Combo()->hwnd, &comboRect);
  layout.firstServer = POINT{comboRect.left + 24, comboRect.bottom + 12};  // the drop-down's first item
  layout.password = Middle(selection->Find("STR_PASSWD"));
  layout.ok = Middle(selection->Find("OK_BUTTON"));
  layout.viewOnly = Middle(selection->Find("ACCESS_VIEW_ONLY"));
  layout.allAccess = Middle(selection->Find("ACCESS_ALL_ACCESS"));
  windows->Remove(selection);
  delete selection;
  // The dialog layer's messages: one OK in the middle, or OK and Cancel side by side.
  auto message = [this](std::vector<int> columns, int which) {
    UIW_WINDOW window(0, 0, 58, 8);
    window.Add(new UIW_BORDER).Add(new UIW_TITLE("Trevalon Keystage(TM) Message"));
    std::vector<UIW_BUTTON*> buttons;
    for (int column : columns) {
      // Columns are cells of a frame 58 wide with buttons of 14: 22 centres one button, (58 - 14)
      // / 2, and 8 and 36 leave 8 cells at both sides and 14 between the two.
      buttons.push_back(new UIW_BUTTON(column, 5, 14, "~OK", 0, 0, nullptr, 14001, "OK.ICO"));
      window.Add(buttons.back());
    }
    windows->Center(&window);
    windows->Attach(&window);
    POINT at = Middle(buttons[static_cast<size_t>(which)]);
    windows->Remove(&window);
    return at;
  };
  layout.messageOk = message({22}, 0);
  layout.messageOkOfTwo = message({8, 36}, 0);
  layout.messageCancelOfTwo = message({8, 36}, 1);
  auto* main = new UIW_WINDOW("RAIDSCRN.DAT~MAIN_RAID_WINDOW");
  windows->Center(main);
  windows->Attach(main);
  layout.closeBox = CloseBox(main);
  RECT frame{};
  GetWindowRect(main->hwnd, &frame);
  // A strip of the title bar that ends 60 pixels before the close box: with the frame at 0, 0 and
  // the close box at 600, 12 it runs from 4, 6 to 540, 18.
  layout.caption = RECT{frame.left + 4, std::max<LONG>(frame.top, layout.closeBox.y - 6), layout.closeBox.x - 60,
                        layout.closeBox.y + 6};
  // GetClientRect counts from the client area's own corner, so the rectangle is then moved to
  // screen coordinates, like the points beside it.
  GetClientRect(main->hwnd, &layout.client);
  POINT origin{0, 0};
  ClientToScreen(main->hwnd, &origin);
  OffsetRect(&layout.client, origin.x, origin.y);
  windows->Remove(main);
  delete main;
  // Asserted after the window is deleted, as a failed ASSERT returns at once and would leave it
  // attached.
  ASSERT_GE(layout.closeBox.x, 0) << "no close box on the main window";
  LayOutMainWindow();
}

void ScenarioTest::LayOutMainWindow() {
  paneltest::ScriptedAdapter adapter;
  adapter.channels = 3;
  // The windows work on global state, so the engine's is reset before the main window opens, and
  // the panel's, the shell's and the engine's once it is gone.
  ResetEngineStateForTest();
  MainWindow* main = shelltest::OpenLocalMainWindow(*windows, *events, adapter.Sender());
  layout.formatTool = Middle(main->formatTarget);
  layout.rebuildTool = Middle(main->rebuildTarget);
  layout.initializeTool = Middle(main->initializeTarget);
  layout.checkTool = Middle(main->checkTarget);
  layout.trash = Middle(main->trash);
  if (main->alertButton != nullptr)
    GetWindowRect(reinterpret_cast<UI_WINDOW_OBJECT*>(main->alertButton)->hwnd, &layout.alertButton);
  for (int slot = 0; slot < 8; ++slot)
    layout.logicalDrive[slot] = main->Panel() ? Middle(main->Panel()->Icon(slot)) : POINT{};
  for (int channel = 0; channel < 3; ++channel) {
    auto* list = dynamic_cast<UIW_VT_LIST*>(main->Find(("CHANNELVT_" + std::to_string(channel)).c_str()));
    for (int target = 0; target < 7; ++target)
      layout.row[channel][target] = list ? Middle(list->Item(static_cast<size_t>(target))) : POINT{};
  }
  windows->Remove(main);
  delete main;
  ResetAdapterPanelState();
  ResetShellState();
  ResetEngineStateForTest();
  EXPECT_GT(layout.rebuildTool.x, 0) << "no rebuild tool in the main window";
  // A missing list leaves its points at 0, 0, so both rows would have the same height and this
  // check fails.
  EXPECT_GT(layout.row[2][6].y, layout.row[2][0].y) << "no rows in the channel lists";
}

// Gives the right point only for a window the program centres as well, since centring decides the
// place here.
POINT ScenarioTest::CentreOf(const char* windowName, const char* object) {
  auto* window = new UIW_WINDOW((std::string("RAIDSCRN.DAT~") + windowName).c_str());
  windows->Center(window);
  windows->Attach(window);
  POINT at = Middle(window->Find(object));
  windows->Remove(window);
  delete window;
  return at;
}

void ScenarioTest::MakeFolder(bool passwordSet) {
  std::error_code ec;
  std::filesystem::copy_file(ARRAYMGR_PROGRAM, folder + "/arraymgr", std::filesystem::copy_options::overwrite_existing,
                             ec);
  ASSERT_FALSE(ec) << ec.message();
  std::filesystem::copy_file(ARRAYMGR_SCREEN_FILE, folder + "/RAIDSCRN.DAT",
                             std::filesystem::copy_options::overwrite_existing, ec);
  ASSERT_FALSE(ec) << ec.message();
  std::filesystem::copy_file(ARRAYMGR_SOUND, folder + "/sound.wav", std::filesystem::copy_options::overwrite_existing,
                             ec);
  if (passwordSet) {
    // The password is stored below this scenario's folder, so a build that looks for it under an
    // absolute path cannot take part.
    if (ARRAYMGR_SYSTEM_DIR[0] == '/') GTEST_SKIP() << "this build's system directory is " ARRAYMGR_SYSTEM_DIR;
    // The README's way: the script `make password` runs, the password typed twice.
    std::string command = "printf 'secret\\nsecret\\n' | bash " ARRAYMGR_SOURCE_DIR "/scripts/set-password '" + folder +
                          "/system' >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
  }
}

void ScenarioTest::Launch() {
  if (!xserver) {
    xserver = std::make_unique<xtest::Xvfb>(xtest::FindProgram("Xvfb"), kWidth, kHeight);
    ASSERT_FALSE(xserver->name().empty()) << "Xvfb did not start";
    probe = std::make_unique<xtest::Probe>(xserver->name());
    ASSERT_TRUE(probe->ok());
  }
  // The program gets this environment and nothing of the test's own, so its home, state and
  // runtime directories all lie in scratch. The / that joins a path binds tighter than the +, so
  // the prefix is put on last.
  std::vector<std::string> env{"DISPLAY=" + xserver->name(),      "HOME=" + scratch.path(),
                               "XDG_STATE_HOME=" + scratch / "state", "XDG_RUNTIME_DIR=" + scratch / "run",
                               "ARRAYMGR_MACHINE=" + machine,       "PATH=/usr/bin:/bin"};
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string program = folder + "/arraymgr";
  char* argv[] = {program.data(), nullptr};
  // Counted before the names are made: the first run writes arraymgr-1.out, and KeepFailure copies
  // from 1 up to this count.
  ++launches;
  std::string out = scratch / ("arraymgr-" + std::to_string(launches) + ".out");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, (scratch / ("arraymgr-" + std::to_string(launches) + ".err")).c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ASSERT_EQ(rc, 0);
  const auto deadline = Clock::now() + std::chrono::seconds(60);
  xwindow = 0;
  while (!xwindow && Clock::now() < deadline) {
    xwindow = FindWindowTitled(xserver->name(), kMainTitle);
    // A window that exists but is not yet mapped counts as not found, because clicks and shots
    // need it on the screen.
    if (!xwindow || !probe->IsMapped(xwindow)) {
      xwindow = 0;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  ASSERT_NE(xwindow, 0u) << "arraymgr's window never came up";
  // Drawn once the screen holds still with something on it.
  Settled(Screen(static_cast<size_t>(kWidth) * kHeight, 0), 30000);
}

Screen ScenarioTest::Login(Access access, bool passwordSet) {
  Click(layout.combo);
  Click(layout.firstServer);
  if (access == Access::ViewOnly) {
    Click(layout.viewOnly);
  } else {
    // The click gives the field the focus that Type relies on.
    Click(layout.password);
    Type("secret");
  }
  Screen screen = Click(layout.ok);
  // A wrong password is told, and the run goes on with view-only access.
  if (access == Access::All && !passwordSet) screen = Click(layout.messageOk);
  return screen;
}

int ScenarioTest::ExitByCloseBox() {
  Click(layout.closeBox);
  // Not through Click, which would go on taking shots of a window that this answer closes.
  EXPECT_EQ(xtest::ClickInWindow(xdotool, xserver->name(), xwindow, layout.messageOkOfTwo.x, layout.messageOkOfTwo.y),
            0);
  return WaitExit(30000);
}

int ScenarioTest::WaitExit(int boundMs) {
  if (pid <= 0) return -1;
  int status = xtest::WaitChild(pid, boundMs);
  // Cleared after the wait, so that a second wait returns -1 and Kill sends no signal to a number
  // the system may have given to another process.
  pid = -1;
  return status;
}

void ScenarioTest::Kill() {
  if (pid <= 0) return;
  kill(pid, SIGKILL);
  xtest::WaitChild(pid, 5000);
  pid = -1;
}

Screen ScenarioTest::Record(const std::string& what, Screen screen) {
  constexpr size_t kKeptSteps = 16;
  // The 17th step pushes out the first, so step-01 in a kept failure is the oldest of the last 16.
  if (steps.size() == kKeptSteps) steps.erase(steps.begin());
  std::string name;
  // The name becomes part of a file name: "click-120-45" turns into click_120_45.
  for (char c : what) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  steps.emplace_back(name, screen);
  return screen;
}

Screen ScenarioTest::Shot() {
  if (!probe || !xwindow) return {};
  Screen s = probe->Screenshot(xwindow, kWidth, kHeight);
  if (!s.empty()) last = s;
  return s;
}

Screen ScenarioTest::Settled(const Screen& before, int boundMs) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(boundMs);
  // First phase: wait for anything to differ from `before`. An empty `before` is passed with the
  // first good shot; input that changes nothing uses up the whole bound.
  Screen now = Shot();
  while (now == before && Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    now = Shot();
  }
  // Second phase, under the same deadline: two shots 200 ms apart must be equal. A change seen
  // after 100 ms that then holds still returns at about 300 ms. At the deadline the latest shot is
  // returned, still or not.
  for (Screen previous; previous != now && Clock::now() < deadline;) {
    previous = now;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    now = Shot();
  }
  return now;
}

bool ScenarioTest::WaitFor(const std::function<bool(const Screen&)>& done, int boundMs, Screen* seen) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(boundMs);
  for (;;) {
    Screen now = Shot();
    // *seen is the very shot that was tested, also when the wait fails; testing before the
    // deadline is looked at gives at least one try.
    if (seen) *seen = now;
    if (done(now)) return true;
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

Screen ScenarioTest::Click(POINT at, int button) {
  // As a hand does: onto the place, a moment's rest, then the button pressed and let go at once.
  Screen before = Shot();
  const std::string w = std::to_string(xwindow);
  // The pointer comes from 6 pixels to the left, so the program sees a motion even when the
  // pointer already rests on the place. Everything goes in one xdotool run, with the coordinates
  // counted from the program's window.
  EXPECT_EQ(xtest::RunWithDisplay({xdotool, "mousemove", "--window", w, std::to_string(at.x - 6), std::to_string(at.y),
                                   "sleep", "0.1", "mousemove", "--window", w, std::to_string(at.x), std::to_string(at.y),
                                   "sleep", "0.15", "click", std::to_string(button)},
                                  xserver->name()),
            0);
  return Record("click-" + std::to_string(at.x) + "-" + std::to_string(at.y), Settled(before));
}

Screen ScenarioTest::Type(const std::string& text) {
  Screen before = Shot();
  // No window is named, so the text goes to whatever holds the focus.
  EXPECT_EQ(xtest::RunWithDisplay({xdotool, "type", "--delay", "20", text}, xserver->name()), 0);
  return Record("type", Settled(before));
}

Screen ScenarioTest::Key(const std::string& keys) {
  Screen before = Shot();
  EXPECT_EQ(xtest::RunWithDisplay({xdotool, "key", "--delay", "50", keys}, xserver->name()), 0);
  return Record("key-" + keys, Settled(before));
}

Screen ScenarioTest::Drag(POINT from, POINT to) {
  // Pressed on the object, carried over in small steps, let go on the target.
  Screen before = Shot();
  const std::string w = std::to_string(xwindow);
  // Press, moves and release are gathered into one xdotool call, so the pauses between them are
  // those given here.
  std::vector<std::string> args{xdotool, "mousemove", "--window", w, std::to_string(from.x), std::to_string(from.y),
                                "sleep", "0.15", "mousedown", "1", "sleep", "0.2"};
  constexpr int kSteps = 8;
  for (int i = 1; i <= kSteps; ++i) {
    // Multiplied before divided, so the last step lands exactly on the target: from x 100 to 150
    // the steps are 106, 112, 118, 125, 131, 137, 143, 150.
    const int x = from.x + (to.x - from.x) * i / kSteps, y = from.y + (to.y - from.y) * i / kSteps;
    args.insert(args.end(), {"mousemove", "--window", w, std::to_string(x), std::to_string(y), "sleep", "0.1"});
  }
  args.insert(args.end(), {"sleep", "0.2", "mouseup", "1"});
  EXPECT_EQ(xtest::RunWithDisplay(args, xserver->name()), 0);
  return Record("drag", Settled(before));
}

Screen ScenarioTest::Menu(const char* menuName, const char* itemName) {
  auto* main = new UIW_WINDOW("RAIDSCRN.DAT~MAIN_RAID_WINDOW");
  windows->Center(main);
  windows->Attach(main);
  auto* pull = dynamic_cast<UIW_PULL_DOWN_ITEM*>(main->Find(menuName));
  RECT bar{};
  POINT item{-1, -1};
  if (pull && pull->hwnd && pull->menu) {
    GetWindowRect(pull->hwnd, &bar);
    // The pop-up opens below the item: rows of 20 pixels, separators of 8, from 2 down.
    int top = bar.bottom + 2;
    // Heights add up over the entries before the wanted one: with the bar's bottom at 60, then an
    // item and a separator, top goes 62, 82, 90 and the click lands at 100.
    for (ListElement* e = pull->menu->children.First(); e; e = e->Next()) {
      auto* entry = static_cast<UIW_POP_UP_ITEM*>(static_cast<UI_WINDOW_OBJECT*>(e));
      bool separator = entry->mniFlags & MNIF_SEPARATOR;
      if (entry->stringID == itemName) {
        item = POINT{bar.left + 30, top + kMenuItemHeight / 2};
        break;
      }
      top += separator ? kMenuSeparatorHeight : kMenuItemHeight;
    }
  }
  windows->Remove(main);
  delete main;
  EXPECT_GE(item.x, 0) << "no item " << itemName << " in " << menuName;
  if (item.x < 0) return Shot();
  Click(POINT{(bar.left + bar.right) / 2, (bar.top + bar.bottom) / 2});
  return Click(item);
}

int ScenarioTest::Sim(const std::vector<std::string>& args, std::string* out) {
  std::vector<std::string> all{ARRAYMGR_ARRAYSIM, "--dir", machine};
  all.insert(all.end(), args.begin(), args.end());
  // Each call overwrites this file, so the output is taken from it before the next call.
  std::string path = scratch / "arraysim.out";
  int status = RunTo(all, {"HOME=" + scratch.path(), "PATH=/usr/bin:/bin"}, path, 20000);
  if (out) *out = shelltest::ReadFile(path);
  return status;
}

std::string ScenarioTest::Log() const { return shelltest::ReadFile(folder + "/RAID.LOG"); }
std::string ScenarioTest::ConText() const { return shelltest::ReadFile(folder + "/RAID.CON"); }

bool ScenarioTest::WaitForLog(const std::string& text, int boundMs) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(boundMs);
  // The whole file is searched on each turn, so a line already there when the wait begins also
  // satisfies it.
  while (Log().find(text) == std::string::npos) {
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return true;
}

size_t ScenarioTest::Differing(const Screen& a, const Screen& b, const RECT& rect) {
  // Shots that cannot be compared count as wholly different: a wait for fewer than 5000 pixels
  // goes on, a wait for more than 5000 ends.
  if (a.size() != b.size() || a.size() != static_cast<size_t>(kWidth) * kHeight) return SIZE_MAX;
  size_t differ = 0;
  // Right and bottom are exclusive and the rectangle is cut to the screen: one of 140 by 16 gives
  // at most 2240.
  for (int y = std::max<LONG>(0, rect.top); y < std::min<LONG>(kHeight, rect.bottom); ++y)
    for (int x = std::max<LONG>(0, rect.left); x < std::min<LONG>(kWidth, rect.right); ++x)
      differ += a[static_cast<size_t>(y) * kWidth + x] != b[static_cast<size_t>(y) * kWidth + x];
  return differ;
}

}  // namespace scenario
