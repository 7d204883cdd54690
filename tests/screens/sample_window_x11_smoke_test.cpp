// The sample dialog of the compiled screen file on the X11 display under a private Xvfb: built
// by name through the kit, run modally until xdotool clicks its OK button, and shown exactly as
// the headless display draws the same window, before the click and after it.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/kit/controls.h"
#include "platform/kit/display.h"
#include "platform/kit/event_manager.h"
#include "platform/kit/object_factory.h"
#include "platform/kit/window_manager.h"
#include "platform/win32/window_system.h"
#include "shell/screen_file/kit_storage.h"
#include "tests/support/xvfb.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kWidth = 1024;
constexpr int kHeight = 768;
// The codes the sample's OK and Cancel buttons post.
constexpr EVENT_TYPE kOkCode = 14001;
constexpr EVENT_TYPE kCancelCode = 14002;
constexpr UINT_PTR kTickTimer = 77;

int gOkCalls = 0;
EVENT_TYPE OkFunction(UI_WINDOW_OBJECT*, UI_EVENT&, EVENT_TYPE ccode) {
  if (ccode == KE_SELECT) ++gOkCalls;
  return ccode;
}
const UI_USER_FUNCTION_ROW kTable[] = {{"OkFunction", OkFunction, nullptr}, {nullptr, nullptr, nullptr}};

// The kit over the current window system with the sample dialog built by name, centred and
// put on screen as a modal window.
struct SampleKit {
  SampleKit() : window(new UIW_WINDOW("RAIDSCRN.DAT~SAMPLE_DIALOG")) {
    window->woAdvancedFlags |= WOAF_MODAL;
    windows.Center(window);
    windows.Attach(window);
  }
  ~SampleKit() {
    windows.Remove(window);
    delete window;
  }

  // The middle of the OK button on the desktop.
  POINT OkPoint() const {
    RECT r{};
    if (UI_WINDOW_OBJECT* ok = window->Find("OK_BUTTON"); ok && ok->hwnd) GetWindowRect(ok->hwnd, &r);
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }

  // The modal loop: hands events to the window manager until one of the dialog's end codes
  // arrives (returned). Returns 0 when `stop` holds, the deadline passes, or (with Q_NO_BLOCK)
  // nothing more waits.
  EVENT_TYPE Run(int getFlags, Clock::time_point deadline, const std::function<bool()>& stop) {
    UI_EVENT event;
    while (!stop() && Clock::now() < deadline) {
      if (events.Get(event, getFlags) != 0) return 0;
      if (event.type == kOkCode || event.type == kCancelCode) return event.type;
      windows.Event(event);
    }
    return 0;
  }

  WindowsDisplay display;
  EventManager events{&display, 50};
  WindowManager windows{&display, &events};
  UIW_WINDOW* window;
};

class SampleDialogOnX11 : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_EQ(file.Open(ARRAYMGR_SCREEN_FILE), ScreenStatus::OK) << file.LastError();
    storage = std::make_unique<ScreenFileStorage>(file);
    SetDefaultStorage(storage.get());
    UI_WINDOW_OBJECT::SetUserTable(kTable);
    gOkCalls = 0;
  }
  void TearDown() override {
    SetDefaultStorage(nullptr);
    UI_WINDOW_OBJECT::SetUserTable(nullptr);
  }
  ScreenFile file;
  std::unique_ptr<ScreenFileStorage> storage;
};

TEST_F(SampleDialogOnX11, OkClickedWithXdotoolEndsTheModalLoopAndTheScreenMatchesTheHeadlessWindow) {
  std::string xvfb = xtest::FindProgram("Xvfb");
  if (xvfb.empty()) GTEST_SKIP() << "Xvfb is not installed";
  std::string xdotool = xtest::FindProgram("xdotool");
  ASSERT_FALSE(xdotool.empty()) << "xdotool is needed beside Xvfb";

  // The headless rendering first: the dialog as it comes up, and after a click on OK.
  std::vector<uint32_t> headlessShown, headlessAfterOk;
  POINT ok{};
  {
    win32::WindowSystem ws(win32::CreateHeadlessDisplay(), {kWidth, kHeight, {}});
    SampleKit kit;
    ASSERT_EQ(kit.window->woStatus & WOS_READ_ERROR, 0);
    ws.PaintAll();
    headlessShown = ws.DesktopPixels();
    ok = kit.OkPoint();
    ws.InjectClick(ok.x, ok.y);
    ASSERT_EQ(kit.Run(Q_NO_BLOCK, Clock::now() + std::chrono::seconds(20), [] { return false; }), kOkCode);
    ws.PaintAll();
    headlessAfterOk = ws.DesktopPixels();
    ASSERT_EQ(gOkCalls, 1);
  }
  gOkCalls = 0;

  xtest::Xvfb server(xvfb, kWidth, kHeight);
  ASSERT_FALSE(server.name().empty()) << "Xvfb did not start";
  auto display = win32::OpenX11Display(server.name().c_str(), kWidth, kHeight, "arraymgr");
  ASSERT_NE(display, nullptr);
  unsigned long xwindow = display->NativeWindow();
  win32::WindowSystem ws(std::move(display), {kWidth, kHeight, {}});
  SampleKit kit;
  ASSERT_EQ(kit.window->woStatus & WOS_READ_ERROR, 0);
  ASSERT_NE(kit.window->hwnd, nullptr);
  xtest::Probe probe(server.name());
  ASSERT_TRUE(probe.ok());
  // The tick bounds every wait of the event manager, so that each condition below is looked at
  // again at least every 20 ms until the deadline.
  SetTimer(kit.window->hwnd, kTickTimer, 20, nullptr);
  const auto deadline = Clock::now() + std::chrono::seconds(30);
  std::vector<uint32_t> screenshot;
  auto screenShows = [&](const std::vector<uint32_t>& expected) {
    return [&, want = &expected] {
      screenshot = probe.Screenshot(xwindow, kWidth, kHeight);
      return screenshot == *want;
    };
  };

  EXPECT_EQ(kit.Run(Q_WAIT, deadline, [&] { return probe.IsMapped(xwindow); }), 0);
  ASSERT_TRUE(probe.IsMapped(xwindow)) << "the display's window was never mapped";
  ws.PaintAll();
  // The display's drawing travels on its own connection: wait until the server has it.
  EXPECT_EQ(kit.Run(Q_WAIT, deadline, screenShows(headlessShown)), 0);
  EXPECT_EQ(xtest::DifferingPixels(screenshot, headlessShown), 0u) << "before the click";
  EXPECT_EQ(kit.OkPoint().x, ok.x);
  EXPECT_EQ(kit.OkPoint().y, ok.y);

  ASSERT_EQ(xtest::ClickInWindow(xdotool, server.name(), xwindow, ok.x, ok.y), 0);
  EXPECT_EQ(kit.Run(Q_WAIT, deadline, [] { return false; }), kOkCode);
  EXPECT_EQ(gOkCalls, 1);
  ws.PaintAll();
  EXPECT_EQ(kit.Run(Q_WAIT, deadline, screenShows(headlessAfterOk)), 0);
  EXPECT_EQ(xtest::DifferingPixels(screenshot, headlessAfterOk), 0u) << "after the click";
  KillTimer(kit.window->hwnd, kTickTimer);
}

}  // namespace
