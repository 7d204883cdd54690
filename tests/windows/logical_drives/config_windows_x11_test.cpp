// The easy configuration window and the preview's diagram on the X11 display under a private
// Xvfb, drawn exactly as on the headless display; a click made with xdotool picks a drive as an
// injected click does.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/engine_state.h"
#include "platform/kit/display.h"
#include "platform/kit/event_manager.h"
#include "platform/kit/object_factory.h"
#include "platform/kit/window_manager.h"
#include "platform/win32/window_system.h"
#include "shell/adapter_panel/adapter_panel_state.h"
#include "shell/dialogs/program_bitmaps.h"
#include "shell/dialogs/user_functions.h"
#include "shell/shell_state.h"
#include "tests/shell/adapter_panel/panel_fixture.h"
#include "tests/shell/program_screens.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/xvfb.h"
#include "windows/logical_drives/array_logical_drive_window.h"
#include "windows/preview/configuration_preview_window.h"

namespace {

using Clock = std::chrono::steady_clock;
// Both window systems, the X server and every screenshot share this size, so the pixel vectors of
// the two displays match in length and can be compared element by element.
constexpr int kWidth = 1024;
constexpr int kHeight = 768;
// The timer with this id ticks on the main window every 20 ms, which gives a waiting Run messages
// to wake up for, so that it tests its stop condition and the deadline again even when nothing
// else happens.
constexpr UINT_PTR kTickTimer = 77;

// The kit over the current window system: a stand-in main window, the panel over the scripted
// adapter, and the window under test in front.
struct ConfigKit {
  // Needs a live window system and a call to Fresh beforehand, since a reset afterwards would undo
  // the dispatcher state set here. The channel count is set before BuildChannelViews and Scan, and
  // the scan comes before the display image is copied for the preview.
  ConfigKit(paneltest::ScriptedAdapter& adapter, bool preview) : queue(adapter.Sender()) {
    main = new UIW_WINDOW(0, 0, 100, 30);
    main->stringID = "MAIN_RAID_WINDOW";
    windows.Attach(main);
    host = std::make_unique<paneltest::RecordingHost>(main, &queue);
    Dispatcher().ChannelCount = 2;
    panel = std::make_unique<AdapterWindow>(host.get());
    panel->BuildChannelViews();
    panel->Scan(1);
    if (preview) {
      // The preview works on its own copy of the display image, so the default logical drives
      // added below do not show up in the panel.
      auto image = std::make_unique<ConfigImage>(panel->DisplayImage());
      auto arrays = std::make_unique<ArrayTable>();
      arrays->count = 2;
      for (int a = 0; a < 2; ++a) {
        arrays->arrays[a].memberCount = 2;
        // Array a takes targets 0 and 1 of channel a: array 1, for instance, is made of 1/0 and
        // 1/1. Target 2 of both channels stays outside the arrays.
        arrays->arrays[a].channel = {static_cast<uint32_t>(a), static_cast<uint32_t>(a)};
        arrays->arrays[a].target = {0, 1};
        arrays->arrays[a].size = 2ull * image->devices[DeviceIndex(a, 0)].size;
      }
      (void)AddDefaultLogicalDrives(*image, *arrays);
      // The window takes ownership of both tables but gets the panel as a plain pointer, so the
      // panel has to outlive it.
      front = new ConfigurationPreviewWindow("raidscrn.dat~AUTO_CREATION", std::move(image), std::move(arrays), panel.get());
    } else {
      front = new ArrayLogicalDriveWindow("raidscrn.dat~EAZY_CONFIG", panel.get());
    }
    windows.Attach(front);
  }
  // The front window leaves the manager before it is deleted, so the manager keeps no pointer to a
  // dead window, and the panel goes only after the window that was given its address. The
  // remaining members follow in reverse order of declaration.
  ~ConfigKit() {
    windows.Remove(front);
    delete front;
    panel.reset();
  }
  // The middle of a row in desktop coordinates: edges at 100 and 300 give x = 200. A missing list
  // or row, or one without a window handle, leaves the rectangle zeroed and gives (0, 0).
  POINT RowPoint(int channel, int row) const {
    auto* list = dynamic_cast<UIW_VT_LIST*>(front->Find(("CHANNELVT_" + std::to_string(channel)).c_str()));
    UI_WINDOW_OBJECT* item = list ? list->Item(static_cast<size_t>(row)) : nullptr;
    RECT r{};
    if (item && item->hwnd) GetWindowRect(item->hwnd, &r);
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }
  // Valid only for a kit built with preview = false; the cast is unchecked.
  int Members() const { return static_cast<ArrayLogicalDriveWindow*>(front)->Members(); }
  // Ends when stop holds, the deadline has passed or Get has no event to give. The stop condition
  // is tested before each Get, so it runs at least once, and a condition that already holds
  // consumes no event.
  void Run(int getFlags, Clock::time_point deadline, const std::function<bool()>& stop) {
    UI_EVENT event;
    while (!stop() && Clock::now() < deadline) {
      if (events.Get(event, getFlags) != 0) return;
      windows.Event(event);
    }
  }

  // Declaration order matters: the event manager is built on the display and the window manager on
  // both, so they are constructed in this order and destroyed in the opposite one.
  WindowsDisplay display;
  EventManager events{&display, 200};
  WindowManager windows{&display, &events};
  RequestQueue queue;
  std::unique_ptr<paneltest::RecordingHost> host;
  std::unique_ptr<AdapterWindow> panel;
  UIW_WINDOW* main;
  UIW_WINDOW* front;
};

class ConfigWindowsOnX11 : public ::testing::Test {
protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(screens.Open(&error)) << error;
    // Two channels, to agree with the ChannelCount that ConfigKit sets, with three disks on each.
    adapter.channels = 2;
    for (int c : {0, 1})
      for (int t : {0, 1, 2}) adapter.AddDisk(c, t);
    xvfb = xtest::FindProgram("Xvfb");
    xdotool = xtest::FindProgram("xdotool");
    // The preview writes RAID.CON into the current directory, the program's folder.
    before = std::filesystem::current_path();
    // The current directory belongs to the whole process, so TearDown puts the old one back before
    // the scratch folder is destroyed with the fixture.
    std::filesystem::current_path(folder.path());
  }
  void TearDown() override {
    std::filesystem::current_path(before);
    ResetAdapterPanelState();
    ResetEngineStateForTest();
    screens.Close();
  }
  // Called ahead of each kit so that the headless and the X11 run start from the same state;
  // otherwise leftovers of the first could change what the second draws. The login flag is set
  // last because the reset comes before it.
  void Fresh() {
    ResetEngineStateForTest();
    ResetAdapterPanelState();
    Dispatcher().LoggedIn = true;
  }

  shelltest::ProgramScreens screens;
  paneltest::ScriptedAdapter adapter;
  std::string xvfb, xdotool;
  testing_support::ScratchDirectory folder;
  std::filesystem::path before;
};

TEST_F(ConfigWindowsOnX11, AClickWithXdotoolPicksADriveInEasyConfiguration) {
  if (xvfb.empty()) GTEST_SKIP() << "Xvfb is not installed";
  ASSERT_FALSE(xdotool.empty()) << "xdotool is needed beside Xvfb";
  std::vector<uint32_t> headlessShown, headlessPicked;
  // Found in the headless run and used again for xdotool. That works because the native window
  // shows the whole desktop at the same size, which the comparison before the click confirms.
  POINT row{};
  {
    Fresh();
    win32::WindowSystem ws(win32::CreateHeadlessDisplay(), {kWidth, kHeight, {}});
    ConfigKit kit(adapter, false);
    ws.PaintAll();
    headlessShown = ws.DesktopPixels();
    row = kit.RowPoint(1, 2);
    ws.InjectClick(row.x, row.y);
    // The stop condition never holds, so this drains the queue and returns once Q_NO_BLOCK finds
    // it empty.
    kit.Run(Q_NO_BLOCK, Clock::now() + std::chrono::seconds(20), [] { return false; });
    ASSERT_EQ(kit.Members(), 1);
    ws.PaintAll();
    headlessPicked = ws.DesktopPixels();
  }

  Fresh();
  xtest::Xvfb server(xvfb, kWidth, kHeight);
  ASSERT_FALSE(server.name().empty()) << "Xvfb did not start";
  auto display = win32::OpenX11Display(server.name().c_str(), kWidth, kHeight, "arraymgr");
  ASSERT_NE(display, nullptr);
  // Taken before the display is moved into the window system, after which this pointer is empty.
  unsigned long xwindow = display->NativeWindow();
  win32::WindowSystem ws(std::move(display), {kWidth, kHeight, {}});
  ConfigKit kit(adapter, false);
  xtest::Probe probe(server.name());
  ASSERT_TRUE(probe.ok());
  SetTimer(kit.main->hwnd, kTickTimer, 20, nullptr);
  // One deadline shared by all the waits below, not 30 seconds for each.
  const auto deadline = Clock::now() + std::chrono::seconds(30);
  std::vector<uint32_t> screenshot;
  auto screenShows = [&](const std::vector<uint32_t>& expected) {
    // The closure outlives this call, so it keeps the address of the caller's vector rather than a
    // reference to the parameter. Each test of the condition also refreshes screenshot, which
    // leaves the last picture for the pixel count after the wait.
    return [&, want = &expected] {
      screenshot = probe.Screenshot(xwindow, kWidth, kHeight);
      return screenshot == *want;
    };
  };
  kit.Run(Q_WAIT, deadline, [&] { return probe.IsMapped(xwindow); });
  ASSERT_TRUE(probe.IsMapped(xwindow));
  ws.PaintAll();
  kit.Run(Q_WAIT, deadline, screenShows(headlessShown));
  EXPECT_EQ(xtest::DifferingPixels(screenshot, headlessShown), 0u) << "before the click";

  // The coordinates are relative to the X window. The click arrives through the X server, so
  // nothing is picked until the next Run handles its events.
  ASSERT_EQ(xtest::RunWithDisplay({xdotool, "mousemove", "--window", std::to_string(xwindow), std::to_string(row.x),
                                   std::to_string(row.y), "click", "1"},
                                  server.name()),
            0);
  kit.Run(Q_WAIT, deadline, [&] { return kit.Members() == 1; });
  EXPECT_EQ(kit.Members(), 1);
  ws.PaintAll();
  kit.Run(Q_WAIT, deadline, screenShows(headlessPicked));
  EXPECT_EQ(xtest::DifferingPixels(screenshot, headlessPicked), 0u) << "after the click";
  KillTimer(kit.main->hwnd, kTickTimer);
}

// Nothing is clicked here, so xdotool is not required. The headless kit and its window system end
// with their block before the X11 ones are built.
TEST_F(ConfigWindowsOnX11, ThePreviewsDiagramIsTheHeadlessOne) {
  if (xvfb.empty()) GTEST_SKIP() << "Xvfb is not installed";
  std::vector<uint32_t> headless;
  {
    Fresh();
    win32::WindowSystem ws(win32::CreateHeadlessDisplay(), {kWidth, kHeight, {}});
    ConfigKit kit(adapter, true);
    ws.PaintAll();
    headless = ws.DesktopPixels();
  }
  Fresh();
  xtest::Xvfb server(xvfb, kWidth, kHeight);
  ASSERT_FALSE(server.name().empty()) << "Xvfb did not start";
  auto display = win32::OpenX11Display(server.name().c_str(), kWidth, kHeight, "arraymgr");
  ASSERT_NE(display, nullptr);
  unsigned long xwindow = display->NativeWindow();
  win32::WindowSystem ws(std::move(display), {kWidth, kHeight, {}});
  ConfigKit kit(adapter, true);
  xtest::Probe probe(server.name());
  ASSERT_TRUE(probe.ok());
  SetTimer(kit.main->hwnd, kTickTimer, 20, nullptr);
  const auto deadline = Clock::now() + std::chrono::seconds(30);
  std::vector<uint32_t> screenshot;
  kit.Run(Q_WAIT, deadline, [&] { return probe.IsMapped(xwindow); });
  ws.PaintAll();
  kit.Run(Q_WAIT, deadline, [&] {
    screenshot = probe.Screenshot(xwindow, kWidth, kHeight);
    return screenshot == headless;
  });
  EXPECT_EQ(xtest::DifferingPixels(screenshot, headless), 0u);
  KillTimer(kit.main->hwnd, kTickTimer);
}

}  // namespace
