// The X11 display under a private Xvfb: a window drawn, a click sent with xdotool arriving as
// WM_LBUTTONDOWN at the right client point, and a screenshot equal to the headless rendering.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/win32/window_system.h"

// After gtest and the window system: Xlib defines macros (None, Bool) that clash with them.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

extern char** environ;

namespace {

std::string FindProgram(const char* name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  size_t p = 0;
  while (p <= dirs.size()) {
    size_t colon = dirs.find(':', p);
    std::string dir = dirs.substr(p, colon == std::string::npos ? std::string::npos : colon - p);
    std::string full = (dir.empty() ? "." : dir) + "/" + name;
    if (access(full.c_str(), X_OK) == 0) return full;
    if (colon == std::string::npos) break;
    p = colon + 1;
  }
  return "";
}

// A private X server on a display number it picks itself (-displayfd); stopped on destruction.
class Xvfb {
public:
  explicit Xvfb(const std::string& program) {
    int fds[2];
    if (pipe(fds) != 0) return;
    std::string fd = std::to_string(fds[1]);
    std::vector<std::string> args{program, "-displayfd", fd, "-screen", "0", "1024x768x24", "-nolisten", "tcp"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    std::string number;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (pid_ > 0 && std::chrono::steady_clock::now() < deadline) {
      pollfd pfd{fds[0], POLLIN, 0};
      if (poll(&pfd, 1, 200) <= 0) continue;
      char c;
      if (read(fds[0], &c, 1) != 1) break;
      if (c == '\n') break;
      number += c;
    }
    close(fds[0]);
    if (!number.empty()) name_ = ":" + number;
  }
  ~Xvfb() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    for (int i = 0; i < 100; ++i) {
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) return;
      usleep(20000);
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  const std::string& name() const { return name_; }

private:
  pid_t pid_ = -1;
  std::string name_;
};

int RunWithDisplay(const std::vector<std::string>& args, const std::string& display) {
  std::vector<std::string> env{"DISPLAY=" + display};
  for (char** e = environ; *e; ++e)
    if (std::string(*e).rfind("DISPLAY=", 0) != 0) env.emplace_back(*e);
  std::vector<char*> argv, envp;
  for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid;
  if (posix_spawn(&pid, args[0].c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

MSG gDown;
LRESULT CALLBACK SceneProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_LBUTTONDOWN) gDown = MSG{h, m, wp, lp, 0, {0, 0}};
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

HWND BuildScene() {
  WNDCLASSA wc{};
  wc.lpfnWndProc = SceneProc;
  wc.lpszClassName = "Scene";
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  RegisterClassA(&wc);
  HWND main = CreateWindowExA(0, "Scene", "Adapter 1", WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_VISIBLE, 100,
                              100, 420, 260, nullptr, nullptr, nullptr, nullptr);
  CreateWindowExA(0, "Static", "Channel 1", WS_CHILD | WS_VISIBLE | WS_BORDER | SS_CENTER, 10, 10, 150, 20, main,
                  nullptr, nullptr, nullptr);
  CreateWindowExA(0, "Button", "&Rescan", WS_CHILD | WS_VISIBLE, 180, 10, 80, 24, main,
                  reinterpret_cast<HMENU>(5), nullptr, nullptr);
  return main;
}

TEST(X11Display, ClickArrivesAtTheClientPointAndTheScreenMatchesTheHeadlessDesktop) {
  std::string xvfb = FindProgram("Xvfb");
  if (xvfb.empty()) GTEST_SKIP() << "Xvfb is not installed";
  std::string xdotool = FindProgram("xdotool");
  ASSERT_FALSE(xdotool.empty()) << "xdotool is needed beside Xvfb";
  Xvfb server(xvfb);
  ASSERT_FALSE(server.name().empty()) << "Xvfb did not start";

  std::vector<uint32_t> screenshot;
  POINT expected{0, 0};
  {
    auto display = win32::OpenX11Display(server.name().c_str(), 1024, 768, "arraymgr");
    ASSERT_NE(display, nullptr);
    unsigned long xwindow = display->NativeWindow();
    win32::WindowSystem ws(std::move(display));
    HWND main = BuildScene();
    ::Display* probe = XOpenDisplay(server.name().c_str());
    ASSERT_NE(probe, nullptr);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    auto pumpUntil = [&](auto done) {
      SetTimer(main, 99, 20, nullptr);  // bounds every wait of GetMessageA
      MSG msg;
      while (!done() && std::chrono::steady_clock::now() < deadline && GetMessageA(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
      }
      KillTimer(main, 99);
    };
    pumpUntil([&] {
      XWindowAttributes attrs;
      return XGetWindowAttributes(probe, xwindow, &attrs) && attrs.map_state == IsViewable;
    });
    InvalidateRect(nullptr, nullptr, TRUE);
    ws.PaintAll();

    gDown = MSG{};
    POINT click{150, 220};
    expected = click;
    ScreenToClient(main, &expected);
    ASSERT_EQ(RunWithDisplay({xdotool, "mousemove", "--window", std::to_string(xwindow), std::to_string(click.x),
                              std::to_string(click.y), "click", "1"},
                             server.name()),
              0);
    pumpUntil([&] { return gDown.message == WM_LBUTTONDOWN; });
    ASSERT_EQ(gDown.message, WM_LBUTTONDOWN);
    EXPECT_EQ(gDown.hwnd, main);
    EXPECT_EQ(GET_X_LPARAM(gDown.lParam), expected.x);
    EXPECT_EQ(GET_Y_LPARAM(gDown.lParam), expected.y);

    ws.PaintAll();
    XSync(probe, False);
    XImage* image = XGetImage(probe, xwindow, 0, 0, 1024, 768, AllPlanes, ZPixmap);
    ASSERT_NE(image, nullptr);
    screenshot.resize(1024 * 768);
    for (int y = 0; y < 768; ++y)
      for (int x = 0; x < 1024; ++x) screenshot[static_cast<size_t>(y) * 1024 + x] = XGetPixel(image, x, y) & 0xFFFFFF;
    XDestroyImage(image);
    XCloseDisplay(probe);
  }
  win32::WindowSystem headless(win32::CreateHeadlessDisplay());
  BuildScene();
  headless.PaintAll();
  std::vector<uint32_t> pixels = headless.DesktopPixels();
  ASSERT_EQ(pixels.size(), screenshot.size());
  size_t differ = 0;
  for (size_t i = 0; i < pixels.size(); ++i) differ += pixels[i] != screenshot[i];
  EXPECT_EQ(differ, 0u);
}

}  // namespace
