// A whole session of the real arraymgr: the built program copied into a folder of its own
// with the screen file, its tone and one local server, the password of all access set the
// README's way, a machine directory of its own, a private Xvfb and xdotool for every click
// and key. Where to click comes from the same windows laid out on the headless display from
// the same screen file (the X display shows them pixel for pixel). Each wait is "the screen
// changed and then held still", bounded by a deadline; the program is killed at the end.
//
// A failing scenario keeps the last screenshot (PNG), the program's standard output and
// error, RAID.LOG and RAID.CON in failures/<test name>/ beside the test program and says so.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/win32/user.h"
#include "tests/shell/shell_fixture.h"

namespace xtest {
class Xvfb;
class Probe;
}  // namespace xtest

namespace scenario {

using Screen = std::vector<uint32_t>;  // 1024 x 768 pixels, 0x00RRGGBB, rows top to bottom
inline constexpr int kWidth = 1024, kHeight = 768;

enum class Access { All, ViewOnly };

// The points a session clicks, from the headless layout of the same windows.
struct Layout {
  POINT combo{}, firstServer{}, password{}, ok{}, viewOnly{}, allAccess{};
  POINT messageOk{}, messageOkOfTwo{}, messageCancelOfTwo{};
  POINT closeBox{};
  RECT caption{};  // the main window's caption
  RECT client{};   // the main window's client area
  // The main window's own, from that window built over an adapter of three channels: the
  // drop tools, the trash, the logical-drive icons and the channel lists' rows of targets 0-6.
  POINT formatTool{}, rebuildTool{}, initializeTool{}, checkTool{}, trash{};
  RECT alertButton{};  // the enclosure alert button of the tool box
  POINT logicalDrive[8]{};
  POINT row[3][7]{};
};

class ScenarioTest : public shelltest::ShellTest {
public:
  ScenarioTest();
  ~ScenarioTest() override;

protected:
  void SetUp() override;
  void TearDown() override;

  // The program's folder; with `passwordSet` its system directory holds "secret".
  void MakeFolder(bool passwordSet);
  // The X server and the program on it, until its window is mapped and drawn.
  void Launch();
  // Server selection: the local server, then all access with "secret" or view only, OK.
  // Returns the screen once the main window (or a message after it) holds still.
  Screen Login(Access access, bool passwordSet = true);
  // The main window's close box, then OK of the question; the program's exit code, or -1.
  int ExitByCloseBox();
  // Waits for the program to end by itself; its exit code, or -1 (killed) after the bound.
  int WaitExit(int boundMs);
  // Kills the program (SIGKILL) and reaps it.
  void Kill();

  // ---- Looking and acting ----
  Screen Shot();
  // Until the screen differs from `before` and then holds still for a moment, or the bound.
  Screen Settled(const Screen& before, int boundMs = 15000);
  // Until `done(screen)` holds, looking every 100 ms; false after the bound.
  bool WaitFor(const std::function<bool(const Screen&)>& done, int boundMs, Screen* last = nullptr);
  Screen Click(POINT at, int button = 1);
  Screen Type(const std::string& text);
  Screen Key(const std::string& keys);  // xdotool key names, e.g. "Return"
  Screen Drag(POINT from, POINT to);
  // Opens the pull-down `menu` of the main window and clicks its item `item`.
  Screen Menu(const char* menu, const char* item);
  // The headless layout of `window` as the program centres it; the centre of its `object`.
  POINT CentreOf(const char* windowName, const char* object);

  // ---- The machine and the files ----
  // Runs arraysim on the scenario's machine; its exit status, standard output in *out.
  int Sim(const std::vector<std::string>& args, std::string* out = nullptr);
  std::string Log() const;     // RAID.LOG beside the program
  std::string ConText() const; // RAID.CON beside the program
  bool WaitForLog(const std::string& text, int boundMs);

  // Pixels in `rect` that differ between two screens.
  static size_t Differing(const Screen& a, const Screen& b, const RECT& rect);

  shelltest::ScratchDirectory scratch;
  std::string folder;   // the program's own
  std::string machine;  // ARRAYMGR_MACHINE
  Layout layout;
  std::string xdotool;
  std::unique_ptr<xtest::Xvfb> xserver;
  std::unique_ptr<xtest::Probe> probe;
  unsigned long xwindow = 0;
  pid_t pid = -1;
  int launches = 0;
  Screen last;  // the last screenshot taken, kept on failure
  std::vector<std::pair<std::string, Screen>> steps;  // the screens after the last actions, kept on failure

private:
  void LayOut();
  void LayOutMainWindow();
  Screen Record(const std::string& what, Screen screen);
  void KeepFailure();
};

}  // namespace scenario
