// The window system on the headless display: input routing, timers, painting, menus, modal boxes
// and drawing, with a clock the tests step.
#include "platform/win32/window_system.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <thread>
#include <vector>

#include "platform/win32/comdlg.h"
#include "platform/win32/winhelp.h"

namespace {

// Holds the messages that reached Recorder, in order of arrival, whether they were sent directly
// or came through the queue.
struct Log {
  std::vector<MSG> messages;
  bool Saw(UINT message) const {
    for (auto& m : messages)
      if (m.message == message) return true;
    return false;
  }
  // Searches from the newest back and gives nullptr when there is none. The pointer goes stale as
  // soon as another message is recorded or the log is cleared.
  const MSG* Last(UINT message) const {
    for (auto it = messages.rbegin(); it != messages.rend(); ++it)
      if (it->message == message) return &*it;
    return nullptr;
  }
};
// A window procedure is a plain function with no access to the fixture, so the log is reached
// through this global. While it is null, messages are not recorded.
Log* gLog = nullptr;
// Read at the moment of painting. Changing it between two paints shows which pixels were painted
// again and which were left.
COLORREF gPaintColour = RGB(255, 0, 0);

// Records each message before acting on it, with time and point left at zero, so tests can rely on
// the window, message and parameters but not on those two. For WM_PAINT it fills the whole client
// area and leaves the clipping to the paint DC. BeginPaint is also what validates the window;
// without it the same damage would be reported again.
LRESULT CALLBACK Recorder(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  if (gLog) gLog->messages.push_back(MSG{h, m, wp, lp, 0, {0, 0}});
  if (m == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    RECT r;
    GetClientRect(h, &r);
    HBRUSH b = CreateSolidBrush(gPaintColour);
    FillRect(dc, &r, b);
    DeleteObject(b);
    EndPaint(h, &ps);
    return 0;
  }
  return DefWindowProcA(h, m, wp, lp);
}

class WindowSystemTest : public ::testing::Test {
protected:
  void SetUp() override {
    win32::WindowSystemOptions options;
    // Timers are measured against now, which moves only when a test adds to it, so no test has to
    // sleep.
    options.clock = [this] { return now; };
    ws = std::make_unique<win32::WindowSystem>(win32::CreateHeadlessDisplay(), options);
    gLog = &log;
    gPaintColour = RGB(255, 0, 0);
    WNDCLASSA wc{};
    wc.lpfnWndProc = Recorder;
    wc.lpszClassName = "Recorder";
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    ASSERT_NE(RegisterClassA(&wc), 0);
  }
  void TearDown() override {
    // The window system goes first, so messages sent while it is being destroyed still find a live
    // log.
    ws.reset();
    gLog = nullptr;
  }
  // The default style has no frame, so the client area starts at the window's corner and client
  // coordinates are screen coordinates less x and y.
  HWND TopLevel(int x, int y, int w, int h, DWORD style = WS_POPUP | WS_VISIBLE) {
    return CreateWindowExA(0, "Recorder", "top", style, x, y, w, h, nullptr, nullptr, nullptr, nullptr);
  }
  HWND Child(HWND parent, int id, int x, int y, int w, int h) {
    // For a child window the menu argument carries the control id.
    return CreateWindowExA(0, "Recorder", "child", WS_CHILD | WS_VISIBLE, x, y, w, h, parent,
                           reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
  }
  // Dispatches everything queued (never waits).
  void Pump() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      // Turns a key press into a WM_CHAR that is put in the queue, so a later pass of this loop
      // delivers it.
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
  }
  // In milliseconds, the unit of SetTimer's periods.
  uint64_t now = 1000;
  Log log;
  std::unique_ptr<win32::WindowSystem> ws;
};

TEST_F(WindowSystemTest, MouseGoesToTheFrontmostWindowUnderThePointerInClientCoordinates) {
  HWND back = TopLevel(100, 100, 300, 200);
  HWND child = Child(back, 7, 10, 20, 50, 40);
  HWND front = TopLevel(250, 150, 200, 200);  // overlaps the right part of `back`
  log.messages.clear();
  struct Case {
    POINT at;
    HWND expected;
    POINT client;
  } cases[] = {
      {{260, 160}, front, {10, 10}},      // where `front` covers `back`
      {{115, 125}, child, {5, 5}},        // inside the child (its window comes to the front)
      {{200, 250}, back, {100, 150}},     // the parent around the child
      {{460, 360}, nullptr, {0, 0}},      // the desktop
  };
  // The expected client points follow from the nesting. The child sits at 10,20 inside a window at
  // 100,100, so its corner is at 110,120 on the screen and a click at 115,125 is 5,5 within it.
  // The click at 460,360 lies beyond both windows, which end at 400,300 and 450,350.
  for (const Case& c : cases) {
    // Cleared on each pass, or the desktop case would find the press of the case before it.
    log.messages.clear();
    ws->InjectClick(c.at.x, c.at.y);
    Pump();
    const MSG* down = log.Last(WM_LBUTTONDOWN);
    if (!c.expected) {
      EXPECT_EQ(down, nullptr);
      continue;
    }
    ASSERT_NE(down, nullptr) << c.at.x << "," << c.at.y;
    EXPECT_EQ(down->hwnd, c.expected);
    EXPECT_EQ(GET_X_LPARAM(down->lParam), c.client.x);
    EXPECT_EQ(GET_Y_LPARAM(down->lParam), c.client.y);
    EXPECT_EQ(down->wParam & MK_LBUTTON, MK_LBUTTON);
  }
}

TEST_F(WindowSystemTest, CaptureTakesMouseOutsideTheWindowAndReleaseEndsIt) {
  HWND a = TopLevel(0, 0, 100, 100);
  HWND b = TopLevel(200, 200, 100, 100);
  // SetCapture returns the previous holder, and there is none yet.
  EXPECT_EQ(SetCapture(a), nullptr);
  EXPECT_EQ(GetCapture(), a);
  log.messages.clear();
  // The point lies over b, but the capture sends the move to a. As a starts at 0,0, the x it
  // receives is still 250.
  ws->InjectMouseMove(250, 260);
  Pump();
  const MSG* move = log.Last(WM_MOUSEMOVE);
  ASSERT_NE(move, nullptr);
  EXPECT_EQ(move->hwnd, a);
  EXPECT_EQ(GET_X_LPARAM(move->lParam), 250);
  ReleaseCapture();
  // Sent directly during the release, so it is in the log without a Pump.
  EXPECT_TRUE(log.Saw(WM_CAPTURECHANGED));
  log.messages.clear();
  ws->InjectMouseMove(251, 260);
  Pump();
  ASSERT_NE(log.Last(WM_MOUSEMOVE), nullptr);
  EXPECT_EQ(log.Last(WM_MOUSEMOVE)->hwnd, b);
  POINT p;
  GetCursorPos(&p);
  EXPECT_EQ(p.x, 251);
  DestroyWindow(a);
  // Destroying the window that holds the capture must clear it, or later mouse input would go to a
  // dead handle.
  SetCapture(b);
  DestroyWindow(b);
  EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(WindowSystemTest, FocusMovesWithSetFocusAndKeysGoToTheFocus) {
  HWND top = TopLevel(0, 0, 300, 300);
  HWND one = Child(top, 1, 0, 0, 50, 50);
  HWND two = Child(top, 2, 60, 0, 50, 50);
  SetFocus(one);
  log.messages.clear();
  // The return value is the window that lost the focus. Both focus messages are sent within the
  // call, so they are checked before anything is pumped.
  EXPECT_EQ(SetFocus(two), one);
  ASSERT_NE(log.Last(WM_KILLFOCUS), nullptr);
  EXPECT_EQ(log.Last(WM_KILLFOCUS)->hwnd, one);
  EXPECT_EQ(log.Last(WM_SETFOCUS)->hwnd, two);
  // The key code is the capital letter, but with Shift up the character made from it is the small
  // one.
  ws->InjectKey('A');
  Pump();
  ASSERT_NE(log.Last(WM_KEYDOWN), nullptr);
  EXPECT_EQ(log.Last(WM_KEYDOWN)->hwnd, two);
  EXPECT_EQ(log.Last(WM_KEYDOWN)->wParam, static_cast<WPARAM>('A'));
  ASSERT_NE(log.Last(WM_CHAR), nullptr);
  EXPECT_EQ(log.Last(WM_CHAR)->wParam, static_cast<WPARAM>('a'));
  // A disabled window cannot take the focus, and a hidden focus is lost.
  EnableWindow(one, FALSE);
  EXPECT_EQ(SetFocus(one), nullptr);
  EXPECT_EQ(GetFocus(), two);
  ShowWindow(two, SW_HIDE);
  EXPECT_EQ(GetFocus(), nullptr);
}

TEST_F(WindowSystemTest, DisabledWindowsGetNoMouseInput) {
  HWND top = TopLevel(0, 0, 200, 200);
  EnableWindow(top, FALSE);
  log.messages.clear();
  // Nothing lies under the disabled window, so the press must reach no one.
  ws->InjectClick(50, 50);
  Pump();
  EXPECT_FALSE(log.Saw(WM_LBUTTONDOWN));
  EnableWindow(top, TRUE);
  // The log need not be cleared: the check above showed it holds no press, so one found now comes
  // from this click.
  ws->InjectClick(50, 50);
  Pump();
  EXPECT_TRUE(log.Saw(WM_LBUTTONDOWN));
}

TEST_F(WindowSystemTest, TimersFireInDueOrderAgainstTheTestClockWithoutCatchingUp) {
  HWND w = TopLevel(0, 0, 10, 10);
  Pump();
  // With the clock at 1000, timer 1 is first due at 1100 and timer 2 at 1150.
  SetTimer(w, 1, 100, nullptr);
  SetTimer(w, 2, 150, nullptr);
  std::vector<WPARAM> fired;
  // Takes timer messages alone and removes them without dispatching, so fired holds the ids in the
  // order the queue gave them.
  auto drain = [&] {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE)) fired.push_back(msg.wParam);
  };
  drain();
  EXPECT_TRUE(fired.empty());
  now += 100;
  drain();
  EXPECT_EQ(fired, (std::vector<WPARAM>{1}));
  // The clock is now 1500. Timer 2 has been due since 1150 and timer 1 since 1200, hence 2 before
  // 1. The periods missed in between produce no extra messages.
  now += 400;  // both are late: one message each, the older due first
  drain();
  EXPECT_EQ(fired, (std::vector<WPARAM>{1, 2, 1}));
  KillTimer(w, 1);
  // Several periods of timer 2 pass here, but it adds one entry, and the killed timer 1 adds none.
  now += 1000;
  drain();
  EXPECT_EQ(fired, (std::vector<WPARAM>{1, 2, 1, 2}));
  // The timer is already gone, so there is nothing left to kill.
  EXPECT_FALSE(KillTimer(w, 1));
  DestroyWindow(w);  // a destroyed window's timers go with it
  now += 1000;
  drain();
  EXPECT_EQ(fired.size(), 4u);
}

TEST_F(WindowSystemTest, InvalidationPaintsOnlyTheDamagedWindowsAndValidates) {
  HWND a = TopLevel(0, 0, 100, 100);
  HWND b = TopLevel(200, 0, 100, 100);
  ws->PaintAll();
  // Pixels read as red, green, blue from the high byte down, while RGB puts red in the low byte:
  // RGB(255, 0, 0) is 0x0000FF but shows here as 0xFF0000.
  EXPECT_EQ(ws->DesktopPixel(50, 50), 0xFF0000u);
  EXPECT_EQ(ws->DesktopPixel(150, 50), 0x008080u);  // the desktop between them
  gPaintColour = RGB(0, 0, 255);
  log.messages.clear();
  RECT part{0, 0, 10, 10};
  // In screen terms the damage covers x from 200 up to 210. Recorder fills its whole client area
  // with blue, so the pixel at 250,50 stays red only if the painting is clipped.
  InvalidateRect(b, &part, FALSE);
  ws->PaintAll();
  int paints = 0;
  for (auto& m : log.messages) paints += m.message == WM_PAINT;
  EXPECT_EQ(paints, 1);
  EXPECT_EQ(log.Last(WM_PAINT)->hwnd, b);
  EXPECT_EQ(ws->DesktopPixel(205, 5), 0x0000FFu);   // inside the invalid part: repainted
  EXPECT_EQ(ws->DesktopPixel(250, 50), 0xFF0000u);  // clipped to the update region
  EXPECT_EQ(ws->DesktopPixel(50, 50), 0xFF0000u);
  RECT r;
  // Painting must leave no update region, or PaintAll would paint the window again every time.
  EXPECT_FALSE(GetUpdateRect(b, &r, FALSE));
  // Hiding a window uncovers the desktop beneath; redraw switched off holds painting back.
  ShowWindow(a, SW_HIDE);
  ws->PaintAll();
  EXPECT_EQ(ws->DesktopPixel(50, 50), 0x008080u);
  SendMessageA(b, WM_SETREDRAW, FALSE, 0);
  gPaintColour = RGB(0, 255, 0);
  InvalidateRect(b, nullptr, TRUE);
  ws->PaintAll();
  EXPECT_EQ(ws->DesktopPixel(250, 50), 0xFF0000u);
  // No new InvalidateRect follows: switching redraw back on is enough for the held-back painting
  // to happen.
  SendMessageA(b, WM_SETREDRAW, TRUE, 0);
  ws->PaintAll();
  EXPECT_EQ(ws->DesktopPixel(250, 50), 0x00FF00u);
}

TEST_F(WindowSystemTest, ChildrenAndOverlappingWindowsClipEachOther) {
  HWND back = TopLevel(0, 0, 200, 200);
  HWND child = Child(back, 1, 10, 10, 20, 20);
  HWND front = TopLevel(100, 100, 200, 200);
  ws->PaintAll();
  gPaintColour = RGB(0, 0, 255);
  // All three windows were red, so red now means untouched. The child covers 10 to 30 and must
  // keep 15,15; the front window starts at 100,100 and must keep 150,150. The point 50,50 belongs
  // to the parent alone and turns blue.
  InvalidateRect(back, nullptr, TRUE);  // the parent repaints around its child and under `front`
  ws->PaintAll();
  EXPECT_EQ(ws->DesktopPixel(50, 50), 0x0000FFu);
  EXPECT_EQ(ws->DesktopPixel(15, 15), 0xFF0000u);
  EXPECT_EQ(ws->DesktopPixel(150, 150), 0xFF0000u);
  (void)child;
  (void)front;
}

TEST_F(WindowSystemTest, GeometryFollowsTheFrameStyles) {
  HWND top = CreateWindowExA(0, "Recorder", "Framed", WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_VISIBLE, 10,
                             20, 300, 200, nullptr, nullptr, nullptr, nullptr);
  RECT wr, cr;
  GetWindowRect(top, &wr);
  GetClientRect(top, &cr);
  EXPECT_EQ(wr.left, 10);
  // The right and bottom edges are exclusive: a top of 20 plus a height of 200 gives 220.
  EXPECT_EQ(wr.bottom, 220);
  EXPECT_EQ(cr.left, 0);
  EXPECT_LT(cr.right, 300);
  // The client area loses at least the height of the caption; borders may take more, so the bound
  // is not an exact value.
  EXPECT_LT(cr.bottom, 200 - GetSystemMetrics(SM_CYCAPTION) + 1);
  POINT p{0, 0};
  ClientToScreen(top, &p);
  EXPECT_GT(p.y, 20 + GetSystemMetrics(SM_CYCAPTION) - 1);
  // Converts the screen point back, so the two conversions must cancel out exactly.
  ScreenToClient(top, &p);
  EXPECT_EQ(p.x, 0);
  EXPECT_EQ(p.y, 0);
  MoveWindow(top, 50, 60, 400, 300, TRUE);
  GetWindowRect(top, &wr);
  EXPECT_EQ(wr.right - wr.left, 400);
  EXPECT_TRUE(log.Saw(WM_SIZE));
  char text[32];
  SetWindowTextA(top, "Renamed");
  // The length returned leaves out the terminating NUL.
  EXPECT_EQ(GetWindowTextA(top, text, sizeof text), 7);
  EXPECT_STREQ(text, "Renamed");
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1024);
}

TEST_F(WindowSystemTest, DestroyWindowFromItsOwnProcedureIsSafe) {
  static HWND self;
  WNDCLASSA wc{};
  wc.lpszClassName = "SelfDestroying";
  // The lambda captures nothing, which lets it convert to the plain function pointer the class
  // needs.
  wc.lpfnWndProc = [](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
    if (m == WM_USER) {
      DestroyWindow(h);
      // The handle is dead but the procedure may still finish its work.
      return IsWindow(h) ? 1 : 2;
    }
    return DefWindowProcA(h, m, wp, lp);
  };
  RegisterClassA(&wc);
  self = CreateWindowExA(0, "SelfDestroying", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  HWND child = CreateWindowExA(0, "Recorder", "", WS_CHILD, 0, 0, 5, 5, self, nullptr, nullptr, nullptr);
  // The window is destroyed in the middle of this send. The answer 2 shows that the handle was
  // already invalid inside the procedure and that its result still reached the sender.
  EXPECT_EQ(SendMessageA(self, WM_USER, 0, 0), 2);
  EXPECT_FALSE(IsWindow(self));
  EXPECT_FALSE(IsWindow(child));
  // Only the child uses Recorder, so this message shows that the child was torn down along with
  // its parent.
  EXPECT_TRUE(log.Saw(WM_NCDESTROY));
  EXPECT_FALSE(PostMessageA(self, WM_USER, 0, 0));
}

TEST_F(WindowSystemTest, PostMessageFromAnotherThreadWakesABlockedGetMessage) {
  HWND w = TopLevel(0, 0, 10, 10);
  Pump();
  std::thread poster([w] { PostMessageA(w, WM_USER + 5, 42, 0); });
  MSG msg;
  BOOL got;
  // Other messages may arrive first; they are dispatched and the wait goes on until the posted one
  // is seen. A result of zero or less ends the loop too.
  do {
    got = GetMessageA(&msg, nullptr, 0, 0);
    if (msg.message != WM_USER + 5) DispatchMessageA(&msg);
  } while (got > 0 && msg.message != WM_USER + 5);
  poster.join();
  EXPECT_EQ(msg.hwnd, w);
  EXPECT_EQ(msg.wParam, 42u);
  // Quitting makes GetMessageA return FALSE, with the exit code in wParam.
  PostQuitMessage(3);
  EXPECT_EQ(GetMessageA(&msg, nullptr, 0, 0), FALSE);
  EXPECT_EQ(msg.wParam, 3u);
}

TEST_F(WindowSystemTest, SendMessageFromAnotherThreadRunsOnTheInterfaceThread) {
  HWND w = TopLevel(0, 0, 10, 10);
  // A text length is never -1, so that value means the sender has no answer yet.
  std::atomic<LRESULT> result{-1};
  std::thread sender([&] { result = SendMessageA(w, WM_GETTEXTLENGTH, 0, 0); });
  MSG msg;
  while (result == -1) {
    // GetMessageA blocks on an empty queue. The empty message makes it return so that result is
    // looked at again. The sender's request is served inside GetMessageA, as nothing is dispatched
    // here.
    PostMessageA(nullptr, WM_NULL, 0, 0);
    GetMessageA(&msg, nullptr, 0, 0);
  }
  sender.join();
  EXPECT_EQ(result, 3);
}

// Scripts the next modal loop: keys, or a click at a point of the modal window.
struct Script {
  std::vector<UINT> keys;
  POINT click{-1, -1};
  HWND seen = nullptr;
};

TEST_F(WindowSystemTest, TrackPopupMenuReturnsTheCommandChosenWithKeys) {
  HWND owner = TopLevel(0, 0, 400, 400);
  HMENU sub = CreatePopupMenu();
  AppendMenuA(sub, MF_STRING, 301, "Sub one");
  AppendMenuA(sub, MF_STRING, 302, "Sub two");
  HMENU menu = CreatePopupMenu();
  AppendMenuA(menu, MF_STRING | MF_DISABLED, 100, "Title");
  AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenuA(menu, MF_STRING | MF_GRAYED, 201, "Greyed");
  AppendMenuA(menu, MF_STRING, 202, "Enabled");
  // With MF_POPUP the id argument carries the submenu's handle, which also makes the submenu part
  // of this menu.
  AppendMenuA(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), "More");
  struct Case {
    std::vector<UINT> keys;
    UINT expected;
  } cases[] = {
      {{VK_DOWN, VK_DOWN, VK_DOWN, VK_RETURN}, 202},                            // title, greyed, enabled
      {{VK_DOWN, VK_DOWN, VK_RETURN, VK_ESCAPE}, 0},                            // Enter on greyed does nothing
      {{VK_UP, VK_RIGHT, VK_DOWN, VK_RETURN}, 302},                             // into the submenu
      {{VK_UP, VK_RIGHT, VK_LEFT, VK_UP, VK_RETURN}, 202},                      // out again
      {{VK_ESCAPE}, 0},
  };
  // The selection skips the separator but stops on disabled items, so three Downs go Title,
  // Greyed, Enabled and give 202. Up from no selection wraps to the last item, "More". Right opens
  // its submenu with the first entry selected, so one more Down reaches 302, and Left returns to
  // "More", from where Up reaches 202.
  for (const Case& c : cases) {
    // TrackPopupMenu does not return until the menu closes, so the keys have to be fed from inside
    // its loop; the hook is the way in.
    ws->SetModalHook([&](HWND) {
      for (UINT k : c.keys) ws->InjectKey(k);
    });
    UINT got = static_cast<UINT>(TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, 50, 50, 0, owner, nullptr));
    EXPECT_EQ(got, c.expected);
    // The menu must not remain registered as modal once the call has returned, even after Escape.
    EXPECT_EQ(ws->ModalWindow(), nullptr);
  }
  // Without TPM_RETURNCMD the choice arrives as WM_COMMAND.
  ws->SetModalHook([&](HWND) {
    ws->InjectKey(VK_DOWN);
    ws->InjectKey(VK_DOWN);
    ws->InjectKey(VK_DOWN);
    ws->InjectKey(VK_RETURN);
  });
  log.messages.clear();
  EXPECT_TRUE(TrackPopupMenu(menu, 0, 50, 50, 0, owner, nullptr));
  // The command is posted, not sent, so it reaches the owner only once the queue is emptied.
  Pump();
  ASSERT_NE(log.Last(WM_COMMAND), nullptr);
  EXPECT_EQ(log.Last(WM_COMMAND)->wParam, 202u);
  EXPECT_TRUE(DestroyMenu(menu));
  // Destroying a menu destroys its submenus as well, so sub must not be destroyed separately.
  EXPECT_FALSE(IsMenu(sub));
}

TEST_F(WindowSystemTest, TrackPopupMenuChoosesWithTheMouseAndAClickOutsideDismisses) {
  HWND owner = TopLevel(0, 0, 400, 400);
  HMENU menu = CreatePopupMenu();
  AppendMenuA(menu, MF_STRING, 11, "First");
  AppendMenuA(menu, MF_STRING, 12, "Second");
  // The return value is the state before the call, not the new one. For an id that is not in the
  // menu it is -1, as checked at the end.
  EXPECT_EQ(EnableMenuItem(menu, 12, MF_BYCOMMAND | MF_ENABLED), MF_ENABLED);
  ws->SetModalHook([&](HWND popup) {
    RECT r;
    GetWindowRect(popup, &r);
    // Rows are 20 pixels high under a 2-pixel edge: the second row's middle.
    ws->InjectMouseMove(r.left + 20, r.top + 2 + 20 + 10);
    // Press and release are at the point just moved to: the edge of 2, one row of 20 and half a
    // row make 32.
    ws->InjectButton(r.left + 20, r.top + 32, 3, true);
    ws->InjectButton(r.left + 20, r.top + 32, 3, false);
  });
  EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, 100, 100, 0, owner, nullptr), 12);
  // The popup opens at 100,100 and is far smaller than the distance to 390,390, so the click falls
  // outside it and no command is chosen.
  ws->SetModalHook([&](HWND) { ws->InjectClick(390, 390); });
  EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 100, 100, 0, owner, nullptr), 0);
  EXPECT_EQ(EnableMenuItem(menu, 99, MF_BYCOMMAND | MF_GRAYED), -1);
  DestroyMenu(menu);
}

TEST_F(WindowSystemTest, MessageBoxFromAWorkerThreadIsAnsweredOnTheInterfaceThread) {
  HWND owner = TopLevel(0, 0, 600, 400);
  HWND seenBox = nullptr;
  ws->SetModalHook([&](HWND box) {
    seenBox = box;
    // Has to be checked while the box is open, because the owner is enabled again when it closes.
    EXPECT_FALSE(IsWindowEnabled(owner));
    ws->InjectKey(VK_TAB);     // from Retry to Cancel
    ws->InjectKey(VK_RETURN);
  });
  // No button has the id 0, so zero means the worker is still waiting.
  std::atomic<int> answer{0};
  std::thread worker([&] { answer = MessageBoxA(owner, "Disk is failing", "Thread Error", MB_RETRYCANCEL); });
  MSG msg;
  // The worker is blocked until this thread runs the box. The posted empty message keeps
  // GetMessageA from sleeping after the answer has been given.
  while (answer == 0) {
    PostMessageA(nullptr, WM_NULL, 0, 0);
    if (GetMessageA(&msg, nullptr, 0, 0) <= 0) break;
    DispatchMessageA(&msg);
  }
  worker.join();
  EXPECT_EQ(answer, IDCANCEL);
  ASSERT_NE(seenBox, nullptr);
  EXPECT_FALSE(IsWindow(seenBox));
  EXPECT_TRUE(IsWindowEnabled(owner));
}

TEST_F(WindowSystemTest, MessageBoxButtonsAnswerByClickAndEscape) {
  char caption[64] = {};
  ws->SetModalHook([&](HWND box) {
    GetWindowTextA(box, caption, sizeof caption);
    HWND no = GetDlgItem(box, IDNO);
    ASSERT_NE(no, nullptr);
    RECT r;
    GetWindowRect(no, &r);
    // Clicks the middle of the button in screen coordinates, which is what GetWindowRect returns.
    ws->InjectClick((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  });
  EXPECT_EQ(MessageBoxA(nullptr, "Continue?", "Question", MB_YESNO | MB_ICONQUESTION), IDNO);
  EXPECT_STREQ(caption, "Question");
  ws->SetModalHook([&](HWND) { ws->InjectKey(VK_ESCAPE); });
  // The hook stays in place for both calls. Escape answers OK when that is the sole button and
  // Cancel when the box has one.
  EXPECT_EQ(MessageBoxA(nullptr, "Saved", "Note", MB_OK), IDOK);
  EXPECT_EQ(MessageBoxA(nullptr, "Go on?", "Note", MB_OKCANCEL), IDCANCEL);
}

// Stores the id of the last command in the dialog's DWLP_USER slot, where the test can read it
// without a global. Returning FALSE leaves a message to the default dialog handling.
INT_PTR CALLBACK AbortDialogProc(HWND dlg, UINT m, WPARAM wp, LPARAM) {
  if (m == WM_INITDIALOG) {
    EnableMenuItem(GetSystemMenu(dlg, FALSE), SC_CLOSE, MF_GRAYED);
    return TRUE;
  }
  if (m == WM_COMMAND) {
    SetWindowLongPtrA(dlg, DWLP_USER, static_cast<LONG_PTR>(LOWORD(wp)));
    return TRUE;
  }
  return FALSE;
}

TEST_F(WindowSystemTest, ModelessDialogFromARegisteredTemplate) {
  static const DLGITEMTEMPLATE_ items[] = {
      {"Static", "Sending", -1, SS_CENTER, 0, 10, 100, 8},
      {"Static", "", 10, SS_CENTER, 0, 20, 100, 8},
      {"Button", "Cancel", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 34, 50, 32, 14},
  };
  DLGTEMPLATE_ tmpl{WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE, 20, 20, 100, 76, "DAZO DOD", 3, items};
  ASSERT_TRUE(win32::RegisterDialogTemplate("PRINTDLGBOX", tmpl));
  HWND owner = TopLevel(0, 0, 500, 500);
  EXPECT_EQ(CreateDialogA(nullptr, "NoSuchDialog", owner, AbortDialogProc), nullptr);
  // The template was registered in capitals, so this also shows that names match without regard to
  // case.
  HWND dlg = CreateDialogA(nullptr, "PrintDlgBox", owner, AbortDialogProc);
  ASSERT_NE(dlg, nullptr);
  EXPECT_TRUE(SetDlgItemTextA(dlg, 10, "RAID.CON"));
  char text[32];
  GetDlgItemTextA(dlg, 10, text, sizeof text);
  EXPECT_STREQ(text, "RAID.CON");
  // The dialog procedure greyed the item on WM_INITDIALOG, which is handled before CreateDialogA
  // returns.
  EXPECT_EQ(GetMenuState(GetSystemMenu(dlg, FALSE), SC_CLOSE, MF_BYCOMMAND) & MF_GRAYED, MF_GRAYED);
  // A click on Cancel reaches the dialog procedure through IsDialogMessageA.
  RECT r;
  GetWindowRect(GetDlgItem(dlg, IDCANCEL), &r);
  ws->InjectClick((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  MSG msg;
  // A message that IsDialogMessageA has taken is already processed, so dispatching it as well
  // would handle it twice.
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
    if (!IsDialogMessageA(dlg, &msg)) DispatchMessageA(&msg);
  EXPECT_EQ(GetWindowLongPtrA(dlg, DWLP_USER), IDCANCEL);
  // Escape is the same Cancel.
  SetWindowLongPtrA(dlg, DWLP_USER, 0);
  // The key goes to the focus window, so the focus must be inside the dialog. The slot was set to
  // 0 just before, so IDCANCEL can only come from this Escape.
  SetFocus(GetDlgItem(dlg, IDCANCEL));
  ws->InjectKey(VK_ESCAPE);
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
    if (!IsDialogMessageA(dlg, &msg)) DispatchMessageA(&msg);
  EXPECT_EQ(GetWindowLongPtrA(dlg, DWLP_USER), IDCANCEL);
  EXPECT_TRUE(DestroyWindow(dlg));
}

TEST_F(WindowSystemTest, ClosingTheDisplayAsksTheMainWindowToClose) {
  HWND main = TopLevel(0, 0, 100, 100, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  HWND second = TopLevel(50, 50, 100, 100, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  // The request goes to the first window created, although the second was created later and lies
  // over it.
  ws->InjectClose();
  Pump();
  EXPECT_FALSE(IsWindow(main));  // WM_SYSCOMMAND SC_CLOSE -> WM_CLOSE -> destroyed
  EXPECT_TRUE(IsWindow(second));
  // A greyed Close in the window menu keeps the window.
  EnableMenuItem(GetSystemMenu(second, FALSE), SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
  // The second window is now the one asked, and only its greyed Close item stops it from being
  // destroyed.
  ws->InjectClose();
  Pump();
  EXPECT_TRUE(IsWindow(second));
}

TEST_F(WindowSystemTest, MdiClientTilesItsChildren) {
  HWND frame = TopLevel(0, 0, 400, 300);
  HWND client = CreateWindowExA(0, "MDICLIENT", "", WS_CHILD | WS_VISIBLE, 0, 0, 400, 300, frame, nullptr,
                                nullptr, nullptr);
  HWND kids[3];
  for (int i = 0; i < 3; ++i) kids[i] = Child(client, 100 + i, 0, 0, 50, 50);
  // Frame and client both start at 0,0 without borders, so the screen rectangles read below are
  // also positions within the client. Three windows in 400 by 300 need two rows of 150, the upper
  // one split at 200.
  SendMessageA(client, WM_MDITILE, 0, 0);
  RECT r[3];
  for (int i = 0; i < 3; ++i) {
    GetWindowRect(kids[i], &r[i]);
    OffsetRect(&r[i], 0, 0);
  }
  // Two columns: two windows above, one full-width below; together they cover the client.
  EXPECT_EQ(r[0].right - r[0].left, 200);
  EXPECT_EQ(r[1].left, 200);
  EXPECT_EQ(r[2].right - r[2].left, 400);
  EXPECT_EQ(r[2].top, 150);
  EXPECT_EQ(r[2].bottom, 300);
}

TEST_F(WindowSystemTest, CursorsComeFromTheProgramsResourcesOrTheSystem) {
  EXPECT_EQ(win32::ShapeOfCursor(LoadCursorA(nullptr, IDC_WAIT)), win32::PointerShape::kWait);
  // A non-null instance means the program's own resources are searched, and an unknown name gives
  // null rather than a default cursor.
  EXPECT_EQ(LoadCursorA(reinterpret_cast<HINSTANCE>(1), "NOSUCH"), nullptr);
  // One byte for each pixel, so a 16 by 16 cursor needs 256.
  std::vector<BYTE> pixels(16 * 16, 1);
  ASSERT_TRUE(win32::RegisterCursorResource("BULLSEYE", 16, 16, 8, 8, pixels));
  // Names are compared without case, so this is a duplicate and is refused. The next call fails
  // because 3 bytes cannot fill 256 pixels.
  EXPECT_FALSE(win32::RegisterCursorResource("bullseye", 16, 16, 8, 8, pixels));
  EXPECT_FALSE(win32::RegisterCursorResource("SHORT", 16, 16, 8, 8, std::vector<BYTE>(3)));
  HCURSOR bull = LoadCursorA(reinterpret_cast<HINSTANCE>(1), "bullseye");
  ASSERT_NE(bull, nullptr);
  HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);
  SetCursor(arrow);
  // SetCursor returns the cursor it replaces.
  EXPECT_EQ(SetCursor(bull), arrow);
  EXPECT_EQ(GetCursor(), bull);
}

TEST_F(WindowSystemTest, HelpRequestsAreRecordedAndFailQuietly) {
  // The record outlives a single test, so earlier requests are dropped before counting.
  win32::ClearHelpRequests();
  EXPECT_FALSE(WinHelpA(nullptr, "RAID.HLP", HELP_CONTEXT, 20010));
  // Quitting help succeeds while asking for a topic does not, and both are recorded.
  EXPECT_TRUE(WinHelpA(nullptr, "RAID.HLP", HELP_QUIT, 0));
  auto requests = win32::HelpRequests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].file, "RAID.HLP");
  EXPECT_EQ(requests[0].data, 20010u);
}

TEST_F(WindowSystemTest, AResizeFromTheDisplayIsBoundedAndTheDesktopStillPaints) {
  TopLevel(0, 0, 20, 20);
  win32::InputEvent resize;
  resize.kind = win32::InputEvent::kResize;
  resize.x = 1 << 30;  // no image surface can be that wide
  resize.y = -5;
  ws->Inject(resize);
  Pump();
  // The width is cut to the upper bound and the negative height is raised to 1, so the surface is
  // never empty: 8192 by 1 gives the 8192 pixels expected below.
  EXPECT_EQ(ws->width(), 8192);
  EXPECT_EQ(ws->height(), 1);
  ws->PaintAll();
  EXPECT_EQ(ws->DesktopPixels().size(), 8192u);
}

TEST_F(WindowSystemTest, SavesTheDesktopAsPng) {
  TopLevel(0, 0, 20, 20);
  ws->PaintAll();
  // The process id keeps test runs that share the temporary directory from writing the same file.
  std::string path = ::testing::TempDir() + "desktop-" + std::to_string(getpid()) + ".png";
  ASSERT_TRUE(ws->SaveDesktopPng(path));
  std::ifstream in(path, std::ios::binary);
  char magic[4] = {};
  in.read(magic, 4);
  // The first byte of a PNG signature is not a letter, so the comparison starts at the second.
  EXPECT_EQ(std::string(magic + 1, 3), "PNG");
  std::remove(path.c_str());
}

}  // namespace

namespace {

TEST_F(WindowSystemTest, ActivationLeavingAndEnteringTheProgramIsToldToEveryTopLevelWindow) {
  HWND main = TopLevel(0, 0, 300, 200, WS_OVERLAPPED | WS_CAPTION | WS_VISIBLE);
  HWND other = TopLevel(320, 0, 100, 100);
  // Present to show that a child is not told, as it would otherwise appear in heard.
  HWND child = Child(main, 1, 10, 10, 50, 50);
  EXPECT_TRUE(ws->AppActive());
  ws->InjectActivateApp(true);  // already active: nothing is told
  Pump();
  EXPECT_FALSE(log.Saw(WM_ACTIVATEAPP));
  struct Step {
    bool active;
    WPARAM told;
  };
  // The program starts out active, so leaving first and returning second makes each step a real
  // change; a repeated state sends nothing.
  for (Step step : {Step{false, 0}, Step{true, 1}}) {
    log.messages.clear();
    ws->InjectActivateApp(step.active);
    Pump();
    std::vector<HWND> heard;
    for (const MSG& m : log.messages)
      if (m.message == WM_ACTIVATEAPP) {
        heard.push_back(m.hwnd);
        EXPECT_EQ(m.wParam, step.told);
      }
    // Comparing the whole list checks the order and also that no window is told twice.
    EXPECT_EQ(heard, (std::vector<HWND>{main, other})) << "top-level windows only, oldest first";
    EXPECT_EQ(ws->AppActive(), step.active);
  }
  (void)child;
}

}  // namespace

namespace {

class MdiStripTest : public WindowSystemTest {
protected:
  HWND Captioned(HWND parent, int x, int y, int w, int h) {
    // A caption is needed because it is the part that remains visible when the window is
    // minimized.
    return CreateWindowExA(0, "Recorder", "Rebuild", WS_CHILD | WS_VISIBLE | WS_CAPTION | WS_SYSMENU, x, y, w, h,
                           parent, nullptr, nullptr, nullptr);
  }
  static RECT InParent(HWND window) {
    RECT r;
    GetWindowRect(window, &r);
    // Treats the rectangle as two points and maps both from the screen, given as a null window,
    // into the parent's client coordinates.
    MapWindowPoints(nullptr, GetParent(window), reinterpret_cast<POINT*>(&r), 2);
    return r;
  }
};

TEST_F(MdiStripTest, AMinimizedChildIsAStripAtTheBottomThatAClickRestores) {
  HWND frame = TopLevel(0, 0, 420, 320);
  HWND client = CreateWindowExA(0, "MDICLIENT", "", WS_CHILD | WS_VISIBLE, 0, 0, 400, 300, frame, nullptr,
                                nullptr, nullptr);
  HWND kids[3];
  for (int i = 0; i < 3; ++i) kids[i] = Captioned(client, 10 + 20 * i, 10 + 20 * i, 200, 120);
  const RECT before = InParent(kids[0]);
  // The middle child stays open, which gives the tiling below a window to place above the strips.
  ShowWindow(kids[0], SW_MINIMIZE);
  ShowWindow(kids[2], SW_MINIMIZE);
  for (HWND kid : {kids[0], kids[2]}) {
    EXPECT_TRUE(IsIconic(kid));
    EXPECT_TRUE(IsWindowVisible(kid)) << "within reach, not out of sight";
  }
  const MSG* size = log.Last(WM_SIZE);
  ASSERT_NE(size, nullptr);
  EXPECT_EQ(size->wParam, static_cast<WPARAM>(SIZE_MINIMIZED));
  RECT a = InParent(kids[0]), b = InParent(kids[2]);
  EXPECT_EQ(a.left, 0);
  EXPECT_EQ(a.bottom, 300) << "along the client's bottom";
  // Strips fill the row from the left without gaps, in spite of the open window between the two.
  EXPECT_EQ(b.left, a.right) << "the next strip beside it";
  EXPECT_EQ(b.bottom, 300);
  EXPECT_LT(a.bottom - a.top, 40) << "only its caption";

  // Tiling leaves the strips' row to them.
  SendMessageA(client, WM_MDITILE, 0, 0);
  // A tiled window may touch the top of the strips but not cover them, or they could no longer be
  // clicked.
  EXPECT_LE(InParent(kids[1]).bottom, a.top);

  // A narrower client: WM_MDIICONARRANGE (and a resize) put the second strip on a row above.
  MoveWindow(client, 0, 0, 250, 300, TRUE);
  // Two strips fit side by side in 400 but not in 250, so the second starts a new row at the left,
  // resting on top of the first.
  SendMessageA(client, WM_MDIICONARRANGE, 0, 0);
  b = InParent(kids[2]);
  EXPECT_EQ(b.left, 0);
  EXPECT_EQ(b.bottom, InParent(kids[0]).top);
  // The width is restored so that both strips share one row again. In the narrow client the second
  // was already at 0, and the last check on it would prove nothing.
  MoveWindow(client, 0, 0, 400, 300, TRUE);

  // A click on the strip's caption restores the window where it was; the other strip closes up.
  RECT screen;
  GetWindowRect(kids[0], &screen);
  // Eight pixels down is within the caption, and 40 across keeps clear of the strip's left end.
  ws->InjectClick(screen.left + 40, screen.top + 8);
  Pump();
  EXPECT_FALSE(IsIconic(kids[0]));
  RECT after = InParent(kids[0]);
  // All four edges are compared with the rectangle saved before minimizing, so the size must come
  // back as well as the place.
  EXPECT_EQ(after.left, before.left);
  EXPECT_EQ(after.top, before.top);
  EXPECT_EQ(after.right, before.right);
  EXPECT_EQ(after.bottom, before.bottom);
  EXPECT_EQ(InParent(kids[2]).left, 0);
  // A minimized top-level window still has no place on the desktop.
  HWND top = TopLevel(500, 10, 100, 80, WS_OVERLAPPED | WS_CAPTION | WS_VISIBLE);
  ShowWindow(top, SW_MINIMIZE);
  EXPECT_FALSE(IsWindowVisible(top));
}

TEST_F(MdiStripTest, AWindowMovesByItsCaptionWhileTheButtonIsHeld) {
  HWND main = TopLevel(100, 100, 300, 200, WS_OVERLAPPED | WS_CAPTION | WS_VISIBLE);
  RECT r;
  GetWindowRect(main, &r);
  // A point in the caption; the moves below are measured from it.
  const int grabX = r.left + 60, grabY = r.top + 8;
  ws->InjectMouseMove(grabX, grabY);
  ws->InjectButton(grabX, grabY, 1, true);
  Pump();
  ws->InjectMouseMove(grabX + 50, grabY + 30);
  Pump();
  // Both moves are offsets from the grab point, so the window must end up 120,70 away. Adding each
  // offset to a window that has already moved would give 170,100.
  ws->InjectMouseMove(grabX + 120, grabY + 70);
  Pump();
  ws->InjectButton(grabX + 120, grabY + 70, 1, false);
  Pump();
  RECT moved;
  GetWindowRect(main, &moved);
  EXPECT_EQ(moved.left, r.left + 120);
  EXPECT_EQ(moved.top, r.top + 70);
  EXPECT_EQ(moved.right - moved.left, r.right - r.left) << "moved, not sized";
  // Let go: the pointer no longer moves it; a plain click on the caption moves nothing.
  ws->InjectMouseMove(grabX, grabY);
  // Press and release happen at one point, so the window must stay where it is. The move that
  // follows would drag it if the release had not ended the hold.
  ws->InjectClick(moved.left + 60, moved.top + 8);
  ws->InjectMouseMove(10, 10);
  Pump();
  RECT still;
  GetWindowRect(main, &still);
  EXPECT_EQ(still.left, moved.left);
  EXPECT_EQ(still.top, moved.top);
  // Dragged far up and left, the caption stays on the desktop.
  GetWindowRect(main, &r);
  ws->InjectButton(r.left + 60, r.top + 8, 1, true);
  Pump();
  // Following the pointer exactly would put the whole window off the desktop. The top is held at 0
  // and some of the width stays to the right of the left edge, so the caption can be grabbed
  // again.
  ws->InjectMouseMove(r.left - 2000, r.top - 2000);
  Pump();
  ws->InjectButton(r.left - 2000, r.top - 2000, 1, false);
  Pump();
  GetWindowRect(main, &moved);
  EXPECT_EQ(moved.top, 0);
  EXPECT_GT(moved.right, 0);
}

}  // namespace
