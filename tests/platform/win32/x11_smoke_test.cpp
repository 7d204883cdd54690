// The X11 display under a private Xvfb: a window drawn, a click sent with xdotool arriving as
// WM_LBUTTONDOWN at the right client point, and a screenshot equal to the headless rendering.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/win32/window_system.h"
#include "tests/support/xvfb.h"

namespace {

// The last WM_LBUTTONDOWN received. A message field of 0 means that none has arrived since it was
// reset.
MSG gDown;
LRESULT CALLBACK SceneProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_LBUTTONDOWN) gDown = MSG{h, m, wp, lp, 0, {0, 0}};
  // BeginPaint and EndPaint validate the update region; without them WM_PAINT would keep coming
  // back. The drawing uses fixed values only, so both displays get the same scene.
  if (m == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    HBRUSH b = CreateHatchBrush(HS_DIAGCROSS, RGB(0, 0, 160));
    RECT r{10, 60, 140, 120};
    FillRect(dc, &r, b);
    DeleteObject(b);
    SetBkMode(dc, TRANSPARENT);
    TextOutA(dc, 150, 70, "Logical Drive 0: RAID 5", 23);
    EndPaint(h, &ps);
    return 0;
  }
  return DefWindowProcA(h, m, wp, lp);
}

// Runs once under each window system. The pixel comparison rests on both runs making the same
// windows at the same places.
HWND BuildScene() {
  WNDCLASSA wc{};
  wc.lpfnWndProc = SceneProc;
  wc.lpszClassName = "Scene";
  // A class background may be a system colour index plus one, so that colour 0 is not taken for a
  // null brush.
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  RegisterClassA(&wc);
  HWND main = CreateWindowExA(0, "Scene", "Adapter 1", WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_VISIBLE, 100,
                              100, 420, 260, nullptr, nullptr, nullptr, nullptr);
  CreateWindowExA(0, "Static", "Channel 1", WS_CHILD | WS_VISIBLE | WS_BORDER | SS_CENTER, 10, 10, 150, 20, main,
                  nullptr, nullptr, nullptr);
  // For a child window the menu argument carries the control's id, here 5.
  CreateWindowExA(0, "Button", "&Rescan", WS_CHILD | WS_VISIBLE, 180, 10, 80, 24, main,
                  reinterpret_cast<HMENU>(5), nullptr, nullptr);
  return main;
}

TEST(X11Display, ClickArrivesAtTheClientPointAndTheScreenMatchesTheHeadlessDesktop) {
  std::string xvfb = xtest::FindProgram("Xvfb");
  if (xvfb.empty()) GTEST_SKIP() << "Xvfb is not installed";
  std::string xdotool = xtest::FindProgram("xdotool");
  ASSERT_FALSE(xdotool.empty()) << "xdotool is needed beside Xvfb";
  xtest::Xvfb server(xvfb);
  ASSERT_FALSE(server.name().empty()) << "Xvfb did not start";

  // The headless rendering first: only one window system lives at a time.
  std::vector<uint32_t> rendered;
  {
    win32::WindowSystem headless(win32::CreateHeadlessDisplay());
    BuildScene();
    headless.PaintAll();
    rendered = headless.DesktopPixels();
  }

  std::vector<uint32_t> screenshot;
  POINT expected{0, 0};
  {
    auto display = win32::OpenX11Display(server.name().c_str(), 1024, 768, "arraymgr");
    ASSERT_NE(display, nullptr);
    unsigned long xwindow = display->NativeWindow();
    win32::WindowSystem ws(std::move(display));
    HWND main = BuildScene();
    xtest::Probe probe(server.name());
    ASSERT_TRUE(probe.ok());
    // One deadline of 20 seconds shared by all the waits below, not a fresh one for each.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    auto pumpUntil = [&](auto done) {
      SetTimer(main, 99, 20, nullptr);  // bounds every wait of GetMessageA
      MSG msg;
      // The condition is tested again after each message, and the timer sees to it that one comes
      // about every 20 ms. A result of 0 (WM_QUIT) or -1 (an error) also ends the loop.
      while (!done() && std::chrono::steady_clock::now() < deadline && GetMessageA(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
      }
      KillTimer(main, 99);
    };
    pumpUntil([&] { return probe.IsMapped(xwindow); });
    // A null window invalidates all windows, so the PaintAll after it draws the whole scene into
    // the window now mapped.
    InvalidateRect(nullptr, nullptr, TRUE);
    ws.PaintAll();

    gDown = MSG{};
    // The X window's coordinates are the desktop's. The window at (100, 100) is 420 x 260, so this
    // point lies 50 right of and 120 below its corner, under the two child windows, and the hit
    // belongs to the main window.
    POINT click{150, 220};
    expected = click;
    ScreenToClient(main, &expected);
    ASSERT_EQ(xtest::ClickInWindow(xdotool, server.name(), xwindow, click.x, click.y), 0);
    pumpUntil([&] { return gDown.message == WM_LBUTTONDOWN; });
    ASSERT_EQ(gDown.message, WM_LBUTTONDOWN);
    EXPECT_EQ(gDown.hwnd, main);
    EXPECT_EQ(GET_X_LPARAM(gDown.lParam), expected.x);
    EXPECT_EQ(GET_Y_LPARAM(gDown.lParam), expected.y);

    ws.PaintAll();
    // The X server orders requests per client only: wait until the probe sees the last paint.
    pumpUntil([&] {
      // Assigned to the outer variable, so the last screenshot remains after a timeout and the
      // final check reports how many pixels differ.
      screenshot = probe.Screenshot(xwindow, 1024, 768);
      return xtest::DifferingPixels(rendered, screenshot) == 0;
    });
    ASSERT_FALSE(screenshot.empty());
  }
  EXPECT_EQ(xtest::DifferingPixels(rendered, screenshot), 0u);
}

}  // namespace
