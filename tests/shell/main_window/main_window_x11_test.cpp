// The main window over a scripted adapter on the X11 display under a private Xvfb: shown
// exactly as the headless display draws it, and the pointer moved over a row with xdotool
// puts the row's description into the status line, again as on the headless display.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/engine_state.h"
#include "platform/kit/display.h"
#include "platform/kit/object_factory.h"
#include "platform/kit/event_manager.h"
#include "platform/kit/window_manager.h"
#include "platform/win32/window_system.h"
#include "shell/adapter_panel/adapter_panel_state.h"
#include "shell/dialogs/program_bitmaps.h"
#include "shell/dialogs/user_functions.h"
#include "shell/main_window/main_window.h"
#include "shell/shell_state.h"
#include "tests/shell/adapter_panel/panel_fixture.h"
#include "tests/shell/program_screens.h"
#include "tests/support/xvfb.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kWidth = 1024;
constexpr int kHeight = 768;
constexpr UINT_PTR kTickTimer = 77;

// The kit over the current window system with the main window built and its server opened.
struct MainKit {
  // Needs a current window system, since the kit is built over it. The members declared below are
  // constructed first, in their order, because the event manager takes the display and the window
  // manager takes both.
  explicit MainKit(paneltest::ScriptedAdapter& adapter) {
    ServerList servers{MakeServerRecord("Local_Serv", 0, "LOCAL")};
    main = new MainWindow("RAIDSCRN.DAT~MAIN_RAID_WINDOW", servers, "Local_Serv", nullptr, true, nullptr,
                          adapter.Sender());
    windows.Attach(main);
    main->ConnectServer("Local_Serv");
    events.Subtract(main->Poll());
  }
  // The window is taken out of the manager before it is deleted, and both steps run while the
  // managers still exist, as members are destroyed only after this body.
  ~MainKit() {
    windows.Remove(main);
    delete main;
  }
  // Centre of a row in desktop coordinates: edges 100 and 300 give x = 200. A missing list, row or
  // window leaves the rectangle zero and gives (0, 0), so a failed lookup shows up later as a
  // wrong status text.
  POINT RowPoint(int channel, int row) const {
    auto* list = dynamic_cast<UIW_VT_LIST*>(main->Find(("CHANNELVT_" + std::to_string(channel)).c_str()));
    UI_WINDOW_OBJECT* item = list ? list->Item(static_cast<size_t>(row)) : nullptr;
    RECT r{};
    if (item && item->hwnd) GetWindowRect(item->hwnd, &r);
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }
  std::string StatusText() const { return main->Find("DEVICE_STATUSLINE")->Text(); }
  // Hands events on until `stop` holds or the deadline passes; with Q_NO_BLOCK also when
  // nothing more waits.
  void Run(int getFlags, Clock::time_point deadline, const std::function<bool()>& stop) {
    UI_EVENT event;
    while (!stop() && Clock::now() < deadline) {
      // The condition is tested before an event is taken, so one that already holds consumes
      // nothing. The deadline is looked at only between events; it cannot interrupt a Get that is
      // blocking.
      if (events.Get(event, getFlags) != 0) return;
      windows.Event(event);
    }
  }

  WindowsDisplay display;
  EventManager events{&display, 200};
  WindowManager windows{&display, &events};
  MainWindow* main;
};

class MainWindowOnX11 : public ::testing::Test {
protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(screens.Open(&error)) << error;
    adapter.channels = 2;
    for (int t : {0, 1, 2}) adapter.AddDisk(0, t);
    // 0x200000 + 32 is 2097184 sectors; at 2048 sectors to the megabyte that is 1024 with 32 left
    // over, hence the "1024 MB" in the expected status text.
    adapter.AddDisk(1, 8, {0, "VENDOR", "PRODUCT", 0x200000 + 32, 0});
    adapter.AddLogicalDrive(5, {{0, 0}, {0, 1}, {0, 2}});
  }
  void TearDown() override {
    ResetAdapterPanelState();
    screens.Close();
  }
  // Called before each of the two kits so that both start from the same state and their pictures
  // can be compared. The login is set after the resets so that they cannot undo it.
  void Fresh() {
    ResetEngineStateForTest();
    ResetAdapterPanelState();
    Dispatcher().LoggedIn = true;
  }

  shelltest::ProgramScreens screens;
  paneltest::ScriptedAdapter adapter;
};

TEST_F(MainWindowOnX11, TheScreenIsTheHeadlessOneAndAHoverWithXdotoolDescribesTheRow) {
  std::string xvfb = xtest::FindProgram("Xvfb");
  if (xvfb.empty()) GTEST_SKIP() << "Xvfb is not installed";
  std::string xdotool = xtest::FindProgram("xdotool");
  ASSERT_FALSE(xdotool.empty()) << "xdotool is needed beside Xvfb";
  const std::string described = "VENDOR - PRODUCT, Capacity - 1024 MB";

  std::vector<uint32_t> headlessShown, headlessHovered;
  POINT row{};
  {
    Fresh();
    // The block ends the headless window system before the X11 one is made. The kit is declared
    // after it and is therefore destroyed first, while its windows still have a system under them.
    win32::WindowSystem ws(win32::CreateHeadlessDisplay(), {kWidth, kHeight, {}});
    MainKit kit(adapter);
    ws.PaintAll();
    headlessShown = ws.DesktopPixels();
    row = kit.RowPoint(1, 8);
    // The pointer arrives in two moves one pixel apart, with the queue emptied after each; the
    // xdotool loop below repeats the same two positions.
    ws.InjectMouseMove(row.x - 1, row.y);
    kit.Run(Q_NO_BLOCK, Clock::now() + std::chrono::seconds(20), [] { return false; });
    ws.InjectMouseMove(row.x, row.y);
    kit.Run(Q_NO_BLOCK, Clock::now() + std::chrono::seconds(20), [] { return false; });
    ASSERT_EQ(kit.StatusText(), described);
    ws.PaintAll();
    headlessHovered = ws.DesktopPixels();
  }

  Fresh();
  xtest::Xvfb server(xvfb, kWidth, kHeight);
  ASSERT_FALSE(server.name().empty()) << "Xvfb did not start";
  auto display = win32::OpenX11Display(server.name().c_str(), kWidth, kHeight, "arraymgr");
  ASSERT_NE(display, nullptr);
  // Read before the display is moved into the window system, after which this pointer is empty.
  unsigned long xwindow = display->NativeWindow();
  win32::WindowSystem ws(std::move(display), {kWidth, kHeight, {}});
  MainKit kit(adapter);
  xtest::Probe probe(server.name());
  ASSERT_TRUE(probe.ok());
  // The tick bounds every wait of the event manager: each condition is looked at again at
  // least every 20 ms until the deadline.
  SetTimer(kit.main->hwnd, kTickTimer, 20, nullptr);
  // One deadline shared by all the waits below, so the X11 half as a whole gives up after about 30
  // seconds.
  const auto deadline = Clock::now() + std::chrono::seconds(30);
  std::vector<uint32_t> screenshot;
  // The returned condition outlives this call, so it keeps a pointer to the caller's vector. It
  // also leaves its last picture in `screenshot`, which the pixel counts after each wait examine.
  auto screenShows = [&](const std::vector<uint32_t>& expected) {
    return [&, want = &expected] {
      screenshot = probe.Screenshot(xwindow, kWidth, kHeight);
      return screenshot == *want;
    };
  };
  kit.Run(Q_WAIT, deadline, [&] { return probe.IsMapped(xwindow); });
  ASSERT_TRUE(probe.IsMapped(xwindow)) << "the display's window was never mapped";
  ws.PaintAll();
  kit.Run(Q_WAIT, deadline, screenShows(headlessShown));
  EXPECT_EQ(xtest::DifferingPixels(screenshot, headlessShown), 0u) << "before the hover";
  // The row must lie where it lay on the headless display, because the xdotool moves reuse that
  // position.
  EXPECT_EQ(kit.RowPoint(1, 8).x, row.x);

  for (int dx : {-1, 0})
    ASSERT_EQ(xtest::RunWithDisplay({xdotool, "mousemove", "--window", std::to_string(xwindow),
                                     std::to_string(row.x + dx), std::to_string(row.y)},
                                    server.name()),
              0);
  kit.Run(Q_WAIT, deadline, [&] { return kit.StatusText() == described; });
  EXPECT_EQ(kit.StatusText(), described);
  ws.PaintAll();
  kit.Run(Q_WAIT, deadline, screenShows(headlessHovered));
  EXPECT_EQ(xtest::DifferingPixels(screenshot, headlessHovered), 0u) << "after the hover";
  // Stopped while the window still exists; the kit deletes it at the end of the scope.
  KillTimer(kit.main->hwnd, kTickTimer);
}

}  // namespace
