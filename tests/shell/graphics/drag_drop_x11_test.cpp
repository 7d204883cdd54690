// A drag on the X11 display under a private Xvfb, driven with xdotool: a failed member's row
// pressed, the pointer moved over the tool box and onto REBUILD_BUTTON, released there. The X
// server's pointer (read back through XFIXES) shows NODROP away from the target and BULLSEYE
// over it; the drop forwards the rebuild and the target shows its running picture.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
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
#include "shell/event_codes.h"
#include "shell/graphics/drag_drop.h"
#include "shell/graphics/drive_button.h"
#include "shell/graphics/drop_targets.h"
#include "shell/graphics/graphics_state.h"
#include "shell/main_window/main_window.h"
#include "shell/shell_state.h"
#include "tests/shell/adapter_panel/panel_fixture.h"
#include "tests/shell/program_screens.h"
#include "tests/support/window_points.h"
#include "tests/support/xvfb.h"
// Last: the X headers define names the others use.
#include <X11/extensions/Xfixes.h>

namespace {

using xtest::Middle;

using Clock = std::chrono::steady_clock;
// These match the size given to Xvfb and to the window system, so the program's window and the
// server's screen cover the same area.
constexpr int kWidth = 1024;
constexpr int kHeight = 768;
constexpr UINT_PTR kTickTimer = 77;

// Filled by Record and emptied in SetUp, so a size of one in the test means one event routed since
// the fixture was set up.
std::vector<UI_EVENT> gRouted;

// Takes the place of the drive operation handler: it keeps a copy of the event and returns the
// event's own type, so the rebuild is noted and no handler behind that route runs.
EVENT_TYPE Record(MainWindow&, const UI_EVENT& event) {
  gRouted.push_back(event);
  return event.type;
}

class DragOnX11 : public ::testing::Test {
protected:
  // When the screens can't be opened, the fatal assertion leaves SetUp and gtest doesn't run the
  // test body, though TearDown still follows.
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(screens.Open(&error)) << error;
    ResetGraphicsState();
    ResetEngineStateForTest();
    ResetAdapterPanelState();
    Dispatcher().LoggedIn = true;
    gRouted.clear();
    adapter.channels = 1;
    for (int t : {0, 1, 2}) adapter.AddDisk(0, t);
    // A RAID 5 over disks 0/0, 0/1 and 0/2. Disk 0/1 is then failed and the logical drive
    // degraded, the combination that a rebuild drop accepts. The event checked at the end carries
    // the same address, channel 0 and target 1.
    adapter.AddLogicalDrive(5, {{0, 0}, {0, 1}, {0, 2}});
    adapter.SetState(0, 1, DEV_FAILED);
    adapter.config.logicalDrives[0].state = LD_DEGRADED;
  }
  void TearDown() override {
    ResetGraphicsState();
    ResetAdapterPanelState();
    ResetEngineStateForTest();
    screens.Close();
  }

  shelltest::ProgramScreens screens;
  paneltest::ScriptedAdapter adapter;
};

TEST_F(DragOnX11, TheXPointerShowsNoDropThenBullseyeAndTheDropStartsTheRebuild) {
  std::string xvfb = xtest::FindProgram("Xvfb");
  // A machine without Xvfb skips the test, but one that has Xvfb and lacks xdotool fails it.
  if (xvfb.empty()) GTEST_SKIP() << "Xvfb is not installed";
  std::string xdotool = xtest::FindProgram("xdotool");
  ASSERT_FALSE(xdotool.empty()) << "xdotool is needed beside Xvfb";
  xtest::Xvfb server(xvfb, kWidth, kHeight);
  ASSERT_FALSE(server.name().empty()) << "Xvfb did not start";
  auto x11 = win32::OpenX11Display(server.name().c_str(), kWidth, kHeight, "arraymgr");
  ASSERT_NE(x11, nullptr);
  // The window id has to be read before std::move hands the display over to the window system.
  // Both the probe connection and xdotool name the window by this id.
  const unsigned long xwindow = x11->NativeWindow();
  win32::WindowSystem ws(std::move(x11), {kWidth, kHeight, {}});
  ::Display* probe = XOpenDisplay(server.name().c_str());
  // The probe is a second client with a connection of its own, so what it reads is the server's
  // state and not the program's idea of it.
  ASSERT_NE(probe, nullptr);
  int fixesEvent = 0, fixesError = 0;
  // Nothing owns the probe connection, so this early way out closes it itself.
  if (!XFixesQueryExtension(probe, &fixesEvent, &fixesError)) {
    XCloseDisplay(probe);
    GTEST_SKIP() << "the X server has no XFIXES";
  }

  WindowsDisplay display;
  EventManager events(&display, 200);
  WindowManager windows(&display, &events);
  ServerList servers{MakeServerRecord("Local_Serv", 0, "LOCAL")};
  auto* main = new MainWindow("RAIDSCRN.DAT~MAIN_RAID_WINDOW", servers, "Local_Serv", nullptr, true, nullptr,
                              adapter.Sender());
  windows.Attach(main);
  main->ConnectServer("Local_Serv");
  events.Subtract(main->Poll());
  main->routes.driveOperation = Record;
  // The tick bounds every wait of the event manager: each condition is looked at again at
  // least every 20 ms until the deadline.
  SetTimer(main->hwnd, kTickTimer, 20, nullptr);
  // One deadline serves all the waits together, not 30 seconds for each. Once it has passed, run
  // returns without taking an event and the check after it decides.
  const auto deadline = Clock::now() + std::chrono::seconds(30);
  // Turns the event loop in this thread until the condition holds. It also ends when the time is
  // up or Get returns nonzero, and doesn't tell which, so callers test the condition again
  // afterwards.
  auto run = [&](const std::function<bool()>& stop) {
    UI_EVENT event;
    while (!stop() && Clock::now() < deadline) {
      if (events.Get(event, Q_WAIT) != 0) return;
      windows.Event(event);
    }
  };
  auto mapped = [&] {
    XWindowAttributes attrs;
    return XGetWindowAttributes(probe, xwindow, &attrs) && attrs.map_state == IsViewable;
  };
  run(mapped);
  ASSERT_TRUE(mapped()) << "the display's window was never mapped";
  ws.PaintAll();

  // The X server's pointer is one of the two drag cursors (requests of two clients are not
  // ordered: the test waits until it shows the one it expects).
  auto pointerIs = [&](DragCursor cursor) {
    XFixesCursorImage* image = XFixesGetCursorImage(probe);
    if (image == nullptr) return false;
    const std::vector<BYTE> art = DragCursorPixels(cursor);
    // Size and hotspot are compared first: if they differ, same is already false and the loop
    // never indexes pixels of an image with other dimensions.
    bool same = image->width == 32 && image->height == 32 && image->xhot == 15 && image->yhot == 15;
    for (size_t i = 0; same && i < art.size(); ++i) {
      // XFixes stores each 32-bit ARGB pixel in an unsigned long, which may be wider, so the parts
      // are masked out. Art value 0 needs alpha 0 with any colour, 1 needs opaque black
      // (0xFF000000), and other values need opaque white (0xFFFFFFFF).
      const unsigned long argb = image->pixels[i];
      const unsigned long alpha = (argb >> 24) & 0xFF;
      const unsigned long rgb = argb & 0xFFFFFF;
      same = art[i] == 0 ? alpha == 0 : alpha == 0xFF && rgb == (art[i] == 1 ? 0u : 0xFFFFFFu);
    }
    XFree(image);
    return same;
  };
  // The words are taken by value because the program's path is put in front of them. The server's
  // name is passed along so that xdotool acts on the private display.
  auto xdo = [&](std::vector<std::string> words) {
    words.insert(words.begin(), xdotool);
    return xtest::RunWithDisplay(words, server.name());
  };
  // Moves first to one pixel left of the point and then onto it, for example x 199 and then 200,
  // so the last step changes the position even if the pointer already stood there. A failed
  // assertion leaves only this lambda, not the test.
  auto moveTo = [&](POINT p) {
    for (int dx : {-1, 0})
      ASSERT_EQ(xdo({"mousemove", "--window", std::to_string(xwindow), std::to_string(p.x + dx), std::to_string(p.y)}),
                0);
  };
  auto* list = dynamic_cast<UIW_VT_LIST*>(main->Find("CHANNELVT_0"));
  ASSERT_NE(list, nullptr);
  const POINT row = Middle(list->Item(1));
  const POINT elsewhere = Middle(main->Find("TOOLBAR_1"));
  const POINT target = Middle(main->rebuildTarget);

  moveTo(row);
  ASSERT_EQ(xdo({"mousedown", "1"}), 0);
  auto* dragged = dynamic_cast<DriveButton*>(list->Item(1));
  ASSERT_NE(dragged, nullptr);
  // xdotool returning means only that the press was sent; the program handles it when the loop
  // turns here.
  run([&] { return dragged->dragging != 0; });
  ASSERT_EQ(dragged->dragging, 1) << "the press did not start a drag";
  moveTo(elsewhere);
  bool noDrop = false;
  // The assignment inside the condition keeps the last reading, so the expectation below judges
  // the very reading that ended the wait.
  run([&] { return noDrop = pointerIs(DragCursor::kNoDrop); });
  EXPECT_TRUE(noDrop) << "NODROP was not shown away from the targets";
  moveTo(target);
  bool bullseye = false;
  run([&] { return bullseye = pointerIs(DragCursor::kBullseye); });
  EXPECT_TRUE(bullseye) << "BULLSEYE was not shown over REBUILD_BUTTON";
  EXPECT_EQ(ws.display().ShownImage(), BULLSEYE_CURSOR);
  ASSERT_EQ(xdo({"mouseup", "1"}), 0);
  run([&] { return !gRouted.empty(); });
  ASSERT_EQ(gRouted.size(), 1u);
  EXPECT_EQ(gRouted[0].type, EV_REBUILD);
  EXPECT_EQ(gRouted[0].rawCode, 0);
  EXPECT_EQ(gRouted[0].modifiers, 1);
  EXPECT_EQ(main->rebuildTarget->bitmapName, "rebuilderon");

  // The timer goes while its window still exists, and the window is taken out of the manager
  // before it is deleted.
  KillTimer(main->hwnd, kTickTimer);
  windows.Remove(main);
  delete main;
  XCloseDisplay(probe);
}

}  // namespace
