// Program cursors reach the display: the headless display tells which one it shows, and the
// X11 display builds each one from its pixels and hot spot (read back from the X server). The
// X window's focus is the program's activation (WM_ACTIVATEAPP).
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/win32/window_system.h"
#include "tests/support/xvfb.h"

#include <X11/extensions/Xfixes.h>

namespace {

// A 16 x 16 ring: black outline (1), white inside (2), transparent elsewhere; and a cross.
std::vector<BYTE> Ring() {
  // Pixels are stored row by row, one byte each, so (x, y) is at p[y * 16 + x]. What the loop
  // leaves at 0 stays transparent.
  std::vector<BYTE> p(16 * 16, 0);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      // Squared distance from (8, 8), the point later registered as the hot spot. (12, 8) gives 16
      // and is white, (13, 8) gives 25 and is black, (15, 8) gives 49 and stays transparent.
      int d = (x - 8) * (x - 8) + (y - 8) * (y - 8);
      if (d <= 16) p[static_cast<size_t>(y) * 16 + x] = 2;
      else if (d <= 36) p[static_cast<size_t>(y) * 16 + x] = 1;
    }
  return p;
}
// Both diagonals of a 12 x 12 square: row 3 sets columns 3 and 8. The size differs from the ring's
// on purpose of the X11 test, where the width alone tells which of the two cursors the server
// shows.
std::vector<BYTE> Cross() {
  std::vector<BYTE> p(12 * 12, 0);
  for (int i = 0; i < 12; ++i) p[static_cast<size_t>(i) * 12 + i] = p[static_cast<size_t>(i) * 12 + 11 - i] = 1;
  return p;
}

void RegisterTestCursors() {
  // Resources live for the process: a second registration of a name fails and keeps the first.
  win32::RegisterCursorResource("TEST_RING", 16, 16, 8, 8, Ring());
  // The hot spot is off centre and its x and y differ, so swapped coordinates would show up in the
  // X11 test.
  win32::RegisterCursorResource("TEST_CROSS", 12, 12, 2, 3, Cross());
}

TEST(ProgramCursors, TheHeadlessDisplayTellsWhichCursorItShows) {
  RegisterTestCursors();
  win32::WindowSystem ws(win32::CreateHeadlessDisplay());
  HCURSOR ring = LoadCursorA(reinterpret_cast<HINSTANCE>(1), "TEST_RING");
  // The name is given in lower case, yet ShownImage must answer with the registered spelling, so
  // the lookup ignores case.
  HCURSOR cross = LoadCursorA(reinterpret_cast<HINSTANCE>(1), "test_cross");
  ASSERT_NE(ring, nullptr);
  ASSERT_NE(cross, nullptr);
  SetCursor(ring);
  EXPECT_EQ(ws.display().ShownShape(), win32::PointerShape::kCustom);
  EXPECT_EQ(ws.display().ShownImage(), "TEST_RING");
  SetCursor(cross);  // one program cursor after another: both reach the display
  EXPECT_EQ(ws.display().ShownImage(), "TEST_CROSS");
  // ShowCursor changes a display count and the cursor is visible while the count is 0 or more.
  // FALSE takes it from 0 to -1 and TRUE brings it back, after which the cross set earlier must
  // reappear without another SetCursor.
  ShowCursor(FALSE);  // hidden: the arrow
  EXPECT_EQ(ws.display().ShownShape(), win32::PointerShape::kArrow);
  ShowCursor(TRUE);
  EXPECT_EQ(ws.display().ShownImage(), "TEST_CROSS");
  // A null instance selects a predefined system cursor. The image name must then be empty, so that
  // no name of an earlier program cursor lingers.
  SetCursor(LoadCursorA(nullptr, IDC_WAIT));
  EXPECT_EQ(ws.display().ShownShape(), win32::PointerShape::kWait);
  EXPECT_EQ(ws.display().ShownImage(), "");
}

TEST(ProgramCursors, X11BuildsEachCursorFromItsPixelsAndHotSpot) {
  std::string xvfb = xtest::FindProgram("Xvfb");
  if (xvfb.empty()) GTEST_SKIP() << "Xvfb is not installed";
  // Declared before the window system, so it is destroyed after it: the server object outlives the
  // display that is connected to it.
  xtest::Xvfb server(xvfb);
  ASSERT_FALSE(server.name().empty()) << "Xvfb did not start";
  RegisterTestCursors();
  auto display = win32::OpenX11Display(server.name().c_str(), 320, 240, "arraymgr");
  ASSERT_NE(display, nullptr);
  // The window id must be read before the display is moved into the window system, as the pointer
  // is empty afterwards.
  unsigned long xwindow = display->NativeWindow();
  win32::WindowSystem ws(std::move(display));
  ::Display* probe = XOpenDisplay(server.name().c_str());
  ASSERT_NE(probe, nullptr);
  int event = 0, error = 0;
  // The check runs on the probe, a second connection of its own, so the cursor is read back from
  // the server and not from the display's own records.
  if (!XFixesQueryExtension(probe, &event, &error)) {
    XCloseDisplay(probe);
    GTEST_SKIP() << "the X server has no XFIXES";
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // XGetWindowAttributes returns 0 on failure, which counts as not mapped yet. IsViewable also
  // requires every ancestor to be mapped.
  auto mapped = [&] {
    XWindowAttributes attrs;
    return XGetWindowAttributes(probe, xwindow, &attrs) && attrs.map_state == IsViewable;
  };
  // Messages are pumped while waiting. They are removed without being dispatched, since this test
  // creates no window whose procedure would need them.
  while (!mapped() && std::chrono::steady_clock::now() < deadline) {
    MSG msg;
    PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE);
    usleep(10000);
  }
  ASSERT_TRUE(mapped());
  // The server shows the cursor of the window under the pointer, so the pointer is moved to (100,
  // 100), inside the 320 x 240 window. A source window of 0 moves it wherever it was before.
  XWarpPointer(probe, 0, xwindow, 0, 0, 0, 0, 100, 100);
  XSync(probe, False);

  // A default Seen has width 0, so a failed read can match neither 16 nor 12 and the wait goes on.
  struct Seen {
    int width = 0, height = 0, hotX = 0, hotY = 0;
    std::vector<unsigned long> pixels;
  };
  auto shown = [&]() {
    Seen seen;
    XFixesCursorImage* image = XFixesGetCursorImage(probe);
    if (!image) return seen;
    // The pixels are copied before XFree releases the image that holds them. Xfixes delivers each
    // pixel in an unsigned long, so the vector uses the same element type.
    seen = Seen{image->width, image->height, image->xhot, image->yhot,
                std::vector<unsigned long>(image->pixels, image->pixels + image->width * image->height)};
    XFree(image);
    return seen;
  };
  // Waits until the server shows a cursor of that size (requests of two clients are not ordered).
  auto await = [&](int width) {
    // After a timeout the last image seen is returned, so the caller's width check reports what
    // the server really showed.
    Seen seen;
    for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
         std::chrono::steady_clock::now() < until; usleep(10000)) {
      seen = shown();
      if (seen.width == width) break;
    }
    return seen;
  };
  auto alpha = [](unsigned long argb) { return (argb >> 24) & 0xFF; };
  auto rgb = [](unsigned long argb) { return argb & 0xFFFFFF; };

  SetCursor(LoadCursorA(reinterpret_cast<HINSTANCE>(1), "TEST_RING"));
  Seen ring = await(16);
  // This must stop the test on a mismatch: after a timeout the pixels may be empty, and the loop
  // below indexes them.
  ASSERT_EQ(ring.width, 16);
  EXPECT_EQ(ring.height, 16);
  EXPECT_EQ(ring.hotX, 8);
  EXPECT_EQ(ring.hotY, 8);
  std::vector<BYTE> expected = Ring();
  for (size_t i = 0; i < expected.size(); ++i) {
    const unsigned long seen = ring.pixels[i];
    // Colour 0 becomes fully transparent, 1 opaque black and 2 opaque white, as 32-bit ARGB.
    const unsigned long wanted = expected[i] == 0 ? 0u : expected[i] == 1 ? 0xFF000000u : 0xFFFFFFFFu;
    // For a transparent pixel only the alpha counts and its colour bits are ignored. Otherwise
    // alpha and colour are joined again, 0xFF << 24 | 0xFFFFFF giving 0xFFFFFFFF, which drops any
    // bits of the unsigned long above the 32 in use.
    EXPECT_EQ(expected[i] == 0 ? alpha(seen) : (alpha(seen) << 24 | rgb(seen)), wanted) << "pixel " << i;
  }
  SetCursor(LoadCursorA(reinterpret_cast<HINSTANCE>(1), "TEST_CROSS"));
  Seen cross = await(12);
  ASSERT_EQ(cross.width, 12);
  EXPECT_EQ(cross.hotX, 2);
  EXPECT_EQ(cross.hotY, 3);
  SetCursor(LoadCursorA(reinterpret_cast<HINSTANCE>(1), "TEST_RING"));  // from the cache
  EXPECT_EQ(await(16).width, 16);
  EXPECT_EQ(ws.display().ShownImage(), "TEST_RING");
  XCloseDisplay(probe);
}

// The wParam of each WM_ACTIVATEAPP in order of arrival, 1 for activation and 0 for deactivation.
// It is global because a window procedure gets no context argument.
std::vector<WPARAM> gActivateApp;
LRESULT CALLBACK ActivationProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_ACTIVATEAPP) gActivateApp.push_back(wp);
  return DefWindowProcA(h, m, wp, lp);
}

TEST(ProgramActivation, TheXWindowsFocusLeavingAndComingBackIsWmActivateApp) {
  std::string xvfb = xtest::FindProgram("Xvfb");
  if (xvfb.empty()) GTEST_SKIP() << "Xvfb is not installed";
  xtest::Xvfb server(xvfb);
  ASSERT_FALSE(server.name().empty()) << "Xvfb did not start";
  auto display = win32::OpenX11Display(server.name().c_str(), 320, 240, "arraymgr");
  ASSERT_NE(display, nullptr);
  unsigned long xwindow = display->NativeWindow();
  win32::WindowSystem ws(std::move(display));
  WNDCLASSA wc{};
  wc.lpfnWndProc = ActivationProc;
  wc.lpszClassName = "ActivationRecorder";
  RegisterClassA(&wc);
  // A top-level window is needed because WM_ACTIVATEAPP goes to window procedures, and this one
  // records it.
  HWND main = CreateWindowExA(0, "ActivationRecorder", "main", WS_OVERLAPPED | WS_CAPTION | WS_VISIBLE, 0, 0, 200,
                              150, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(main, nullptr);
  ::Display* probe = XOpenDisplay(server.name().c_str());
  ASSERT_NE(probe, nullptr);
  // Drains and dispatches whatever is queued, then tests the condition again. Each call has its
  // own limit of ten seconds and returns silently when it runs out, so the checks after it must
  // catch a timeout.
  auto pumpUntil = [&](auto done) {
    for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
         !done() && std::chrono::steady_clock::now() < until; usleep(5000)) {
      MSG msg;
      while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    }
  };
  // X refuses the focus to a window that is not viewable with a BadMatch error, so the focus calls
  // below have to wait for this.
  pumpUntil([&] {
    XWindowAttributes attrs;
    return XGetWindowAttributes(probe, xwindow, &attrs) && attrs.map_state == IsViewable;
  });
  // Drops activations recorded during creation and mapping, so that the list holds only what the
  // focus changes cause.
  gActivateApp.clear();
  // The window gets the focus first, so that moving it to the root window afterwards is a real
  // loss.
  XSetInputFocus(probe, xwindow, RevertToParent, CurrentTime);
  XSync(probe, False);
  XSetInputFocus(probe, DefaultRootWindow(probe), RevertToParent, CurrentTime);
  XSync(probe, False);
  pumpUntil([&] { return !gActivateApp.empty(); });
  // Exactly one 0: the focus given first must not add a 1, because the program already counts as
  // active then.
  EXPECT_EQ(gActivateApp, std::vector<WPARAM>{0});
  EXPECT_FALSE(ws.AppActive());
  XSetInputFocus(probe, xwindow, RevertToParent, CurrentTime);
  XSync(probe, False);
  // Waits for a second entry. The comparison with the whole list then also rejects a repeated or
  // an extra message.
  pumpUntil([&] { return gActivateApp.size() >= 2; });
  EXPECT_EQ(gActivateApp, (std::vector<WPARAM>{0, 1}));
  EXPECT_TRUE(ws.AppActive());
  XCloseDisplay(probe);
}

}  // namespace
