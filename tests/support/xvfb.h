// Helpers for tests on a private X server: finding the programs, running Xvfb on a display
// number it picks itself, running xdotool against it, and a second connection that looks at
// the window a display shows. Every wait is bounded.
//
// Include this header last: Xlib defines macros (None, Bool, Status) that clash with names in
// gtest and in the window system's headers.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

extern char** environ;

namespace xtest {

inline constexpr std::chrono::seconds kStartBound{20};
inline constexpr int kExitBoundMs = 5000;

// The full path of a program found on $PATH, or "" when there is none.
inline std::string FindProgram(const char* name) {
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

// Waits up to `boundMs` for the child to end and reaps it; a child still running then is
// killed. The exit status, or -1 when the child did not exit on its own.
inline int WaitChild(pid_t pid, int boundMs) {
  // A descriptor that becomes readable when the child ends (this C library's header for it
  // lacks C++ linkage, hence the system call).
  int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (pidfd >= 0) {
    pollfd pfd{pidfd, POLLIN, 0};
    int ready = poll(&pfd, 1, boundMs);
    close(pidfd);
    if (ready <= 0) kill(pid, SIGKILL);
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A private X server on a display number it picks itself (-displayfd), so that tests running
// side by side never share one; stopped on destruction.
class Xvfb {
public:
  explicit Xvfb(const std::string& program, int width = 1024, int height = 768) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    // The writing end must survive exec in the server: a copy without close-on-exec.
    int serverFd = dup(fds[1]);
    close(fds[1]);
    if (serverFd < 0) {
      close(fds[0]);
      return;
    }
    std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    std::vector<std::string> args{program, "-displayfd", std::to_string(serverFd), "-screen", "0",
                                  screen,  "-nolisten",  "tcp"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(serverFd);
    // The server writes its display number and a newline once it accepts connections.
    std::string number;
    auto deadline = std::chrono::steady_clock::now() + kStartBound;
    while (pid_ > 0) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      pollfd pfd{fds[0], POLLIN, 0};
      if (poll(&pfd, 1, static_cast<int>(left.count())) <= 0) continue;
      char c;
      if (read(fds[0], &c, 1) != 1 || c == '\n') break;  // end of file: the server died
      number += c;
    }
    close(fds[0]);
    if (!number.empty()) name_ = ":" + number;
  }
  ~Xvfb() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    WaitChild(pid_, kExitBoundMs);
  }
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;

  // ":N", or "" when the server did not start.
  const std::string& name() const { return name_; }

private:
  pid_t pid_ = -1;
  std::string name_;
};

// The top-level X window titled `title` on `display`, or 0.
inline unsigned long FindWindowTitled(const std::string& display, const char* title) {
  ::Display* d = XOpenDisplay(display.c_str());
  if (!d) return 0;
  unsigned long found = 0;
  ::Window root, parent, *children = nullptr;
  unsigned int count = 0;
  if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count)) {
    for (unsigned int i = 0; i < count && !found; ++i) {
      char* name = nullptr;
      if (XFetchName(d, children[i], &name) && name) {
        if (std::string(name) == title) found = children[i];
        XFree(name);
      }
    }
    if (children) XFree(children);
  }
  XCloseDisplay(d);
  return found;
}

// Runs a program with DISPLAY set to `display`; its exit status, or -1 when it could not run,
// died, or did not end within the bound.
inline int RunWithDisplay(const std::vector<std::string>& args, const std::string& display) {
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
  return WaitChild(pid, std::chrono::milliseconds(kStartBound).count());
}

// xdotool: moves the pointer to (x, y) of the X window and clicks the left button.
inline int ClickInWindow(const std::string& xdotool, const std::string& display, unsigned long window, int x,
                         int y) {
  return RunWithDisplay(
      {xdotool, "mousemove", "--window", std::to_string(window), std::to_string(x), std::to_string(y), "click", "1"},
      display);
}

// A connection of the test's own to the server, to look at a window from outside.
class Probe {
public:
  explicit Probe(const std::string& display) : display_(XOpenDisplay(display.c_str())) {}
  ~Probe() {
    if (display_) XCloseDisplay(display_);
  }
  Probe(const Probe&) = delete;
  Probe& operator=(const Probe&) = delete;

  bool ok() const { return display_ != nullptr; }
  bool IsMapped(unsigned long window) const {
    XWindowAttributes attrs;
    return XGetWindowAttributes(display_, window, &attrs) && attrs.map_state == IsViewable;
  }
  // The window's pixels as 0x00RRGGBB, rows top to bottom; empty when they cannot be read.
  std::vector<uint32_t> Screenshot(unsigned long window, int width, int height) const {
    XSync(display_, False);
    XImage* image = XGetImage(display_, window, 0, 0, width, height, AllPlanes, ZPixmap);
    if (!image) return {};
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        pixels[static_cast<size_t>(y) * width + x] = static_cast<uint32_t>(XGetPixel(image, x, y) & 0xFFFFFF);
    XDestroyImage(image);
    return pixels;
  }

private:
  ::Display* display_;
};

// How many pixels two images of the same size differ in (all of them when the sizes differ).
inline size_t DifferingPixels(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  if (a.size() != b.size()) return std::max(a.size(), b.size());
  size_t differ = 0;
  for (size_t i = 0; i < a.size(); ++i) differ += a[i] != b[i];
  return differ;
}

}  // namespace xtest
