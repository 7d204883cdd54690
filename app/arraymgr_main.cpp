// arraymgr's entry on Linux: the window system on the X display named by $DISPLAY (a desktop
// of 1024 x 768), then WinMain with the command line, as the C runtime of the original
// platform would call it.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/win32/user.h"
#include "platform/win32/window_system.h"
#include "shell/startup/win_main.h"

namespace {

constexpr int kDesktopWidth = 1024;
constexpr int kDesktopHeight = 768;

}  // namespace

int main(int argc, char** argv) {
  const char* display = std::getenv("DISPLAY");
  std::unique_ptr<win32::Display> screen =
      display && *display ? win32::OpenX11Display(nullptr, kDesktopWidth, kDesktopHeight, "Trevalon Keystage(TM)")
                          : nullptr;
  if (!screen) {
    std::fprintf(stderr, "arraymgr: no X display (%s); set DISPLAY to the display to show the windows on\n",
                 display && *display ? display : "DISPLAY is not set");
    return 1;
  }
  win32::WindowSystemOptions options;
  options.width = kDesktopWidth;
  options.height = kDesktopHeight;
  win32::WindowSystem windowSystem(std::move(screen), options);

  std::string commandLine;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) commandLine += ' ';
    commandLine += argv[i];
  }
  static char instance;
  return WinMain(reinterpret_cast<HINSTANCE>(&instance), nullptr, commandLine.data(), SW_SHOWNORMAL);
}
