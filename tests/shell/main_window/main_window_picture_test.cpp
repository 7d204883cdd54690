// The README's picture of the main window: the whole program on the headless display over the
// embedded machine with a RAID 5 on channel 0 and a hot spare, logged in with all access, its
// desktop saved as a PNG once the window has ticked. `make picture` runs this with
// ARRAYMGR_PICTURE naming docs/main_window.png; otherwise the PNG goes to the scratch folder and
// is only checked to hold the main window.
#include <cstdlib>
#include <fstream>

#include "tests/shell/main_window/raid5_machine_fixture.h"

namespace shelltest {
namespace {

class MainWindowPictureTest : public Raid5MachineTest {};

TEST_F(MainWindowPictureTest, TheMainWindowOverARaid5IsSavedAsAPicture) {
  ASSERT_NO_FATAL_FAILURE(Raid5MachineTest::WriteRaid5(0x100000, [](ConfigImage& image) {
    image.devices[3] = {DEV_KIND_DISK, 0, DEV_HOTSPARE, 0, 0, 0x100000};
  }));
  ASSERT_EQ(SetPassword("secret"), 0);
  WriteServers("1\nLocal_Serv 00 LOCAL\n");
  const char* wanted = std::getenv("ARRAYMGR_PICTURE");
  const std::string path = wanted && *wanted ? std::string(wanted) : scratch / "main_window.png";
  bool saved = false;
  uint32_t captionPixel = 0;
  RECT caption{};
  LogInThroughTheSelection("secret");
  WhenTheMainWindowRuns([&](MainWindow* main) {
    win32::WindowSystem* ws = win32::WindowSystem::Current();
    ws->PaintAll();
    GetWindowRect(main->hwnd, &caption);
    captionPixel = ws->DesktopPixel((caption.left + caption.right) / 2, caption.top + 8);
    saved = ws->SaveDesktopPng(path);
  });
  CloseTheMainWindow();

  ASSERT_EQ(Run(), 0);
  EXPECT_TRUE(user.Done());
  ASSERT_TRUE(saved) << path;
  EXPECT_EQ(captionPixel, 0x000080u) << "the main window's caption is not in the picture";
  std::ifstream png(path, std::ios::binary);
  char signature[8] = {};
  png.read(signature, sizeof signature);
  EXPECT_EQ(std::string(signature + 1, 3), "PNG");
}

}  // namespace
}  // namespace shelltest
