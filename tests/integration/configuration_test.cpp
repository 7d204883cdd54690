// Easy configuration as an administrator does it: three ready disks of the first channel
// picked in the window, Apply, OK, the save confirmed; the adapter then holds the RAID 5,
// the next start finds it again, and the driver serves it at the size the window showed.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "machine/embedded_machine.h"
#include "platform/base/byte_order.h"
#include "platform/scsiport/port.h"
#include "shell/graphics/device_drag_list.h"
#include "tests/integration/scenario_fixture.h"

namespace scenario {
namespace {

// Where easy configuration puts the first channel's list (mini-cells of its window) and the
// height of a row of it.
constexpr int kFirstListLeft = 100, kFirstListTop = 30, kListWidth = 200, kListHeight = 79;
constexpr int kRowHeight = 18;

// The sectors of logical drive `drive` in arraysim's show, or 0.
uint64_t SectorsOfLogicalDrive(const std::string& show, int drive) {
  const std::string key = "logical drive " + std::to_string(drive) + ":";
  size_t at = show.find(key);
  if (at == std::string::npos) return 0;
  size_t end = show.find(" sectors", at);
  size_t start = show.rfind(", ", end);
  if (end == std::string::npos || start == std::string::npos || start < at) return 0;
  return std::strtoull(show.c_str() + start + 2, nullptr, 10);
}

class ConfigurationTest : public ScenarioTest {
protected:
  // The centres of the first channel's rows 0-2 and of Apply and OK, as the window centred.
  void EasyLayout(std::vector<POINT>* rows, POINT* apply, POINT* ok) {
    auto* window = new UIW_WINDOW("RAIDSCRN.DAT~EAZY_CONFIG");
    auto* list = new DeviceDragList(kFirstListLeft, kFirstListTop, kListWidth, kListHeight, "CHANNELVT_0", 0, false);
    window->Add(list);
    windows->Center(window);
    windows->Attach(window);
    RECT r{};
    GetWindowRect(list->hwnd, &r);
    for (int t = 0; t < 3; ++t) rows->push_back(POINT{r.left + 50, r.top + kRowHeight * t + kRowHeight / 2});
    RECT b{};
    GetWindowRect(window->Find("APPLY")->hwnd, &b);
    *apply = POINT{(b.left + b.right) / 2, (b.top + b.bottom) / 2};
    GetWindowRect(window->Find("OK_BUTTON")->hwnd, &b);
    *ok = POINT{(b.left + b.right) / 2, (b.top + b.bottom) / 2};
    windows->Remove(window);
    delete window;
  }
};

TEST_F(ConfigurationTest, EasyConfigurationMakesARaid5ThatTheAdapterAndTheNextStartHold) {
  ASSERT_NO_FATAL_FAILURE(MakeFolder(true));
  ASSERT_NO_FATAL_FAILURE(Launch());
  Screen main = Login(Access::All);
  std::vector<POINT> rows;
  POINT apply{}, ok{};
  EasyLayout(&rows, &apply, &ok);
  Menu("CONFIGURATION_MENU", "EASY_CONFIG");
  // The window is drawn in a few steps after its hourglass.
  Screen window;
  ASSERT_TRUE(WaitFor([&](const Screen& s) { return Differing(s, main, layout.client) > 100000; }, 10000, &window))
      << "no easy configuration window";
  Settled(window, 2000);
  for (POINT row : rows) Click(row);
  Click(apply);
  Click(ok);
  // "Save Configuration ?" OK, then "Would you like to Initialize ?" Cancel.
  Click(layout.messageOkOfTwo);
  Click(layout.messageCancelOfTwo);
  // The write ends with the window; the adapter holds the RAID 5 over the three disks.
  std::string show;
  for (int i = 0; i < 50 && show.find("logical drive 0") == std::string::npos; ++i) {
    if (i) std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_EQ(Sim({"show"}, &show), 0);
  }
  EXPECT_NE(show.find("logical drive 0: RAID 5, 3 columns"), std::string::npos) << show;
  for (int t = 0; t < 3; ++t)
    EXPECT_NE(show.find("channel 0 target " + std::to_string(t) + ": disk, online"), std::string::npos) << show;
  // The window's save goes straight to the adapter: no configuration text is written, and
  // the orderly end is 0 whatever was written.
  EXPECT_EQ(ExitByCloseBox(), 0);
  const uint64_t sectors = SectorsOfLogicalDrive(show, 0);
  EXPECT_EQ(sectors, 2u * (4194304u - 2048u)) << "two members' worth of data less the reserved area";

  // The next start shows the same configuration and writes none.
  ASSERT_NO_FATAL_FAILURE(Launch());
  Login(Access::All);
  std::string showAgain;
  ASSERT_EQ(Sim({"show"}, &showAgain), 0);
  EXPECT_EQ(showAgain, show);
  EXPECT_EQ(ExitByCloseBox(), 0);

  // The operating system's side: READ CAPACITY of the logical drive through the driver.
  std::string error;
  auto machineRun = StartEmbeddedMachine(machine, &error);
  ASSERT_TRUE(machineRun) << error;
  scsiport::ScsiRequest r;
  r.pathId = 0;
  r.targetId = 0;
  r.cdb = {0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  r.srbFlags = SRB_FLAGS_DATA_IN;
  r.data.assign(8, 0);
  scsiport::ScsiResult result = machineRun->Port().Execute(0, r);
  ASSERT_EQ(result.srbStatus, SRB_STATUS_SUCCESS);
  ASSERT_GE(result.data.size(), 8u);
  const uint64_t blocks = static_cast<uint64_t>(be::Get32(result.data.data())) + 1;
  EXPECT_EQ(blocks, sectors) << "READ CAPACITY through the driver against the adapter's logical drive";
}

}  // namespace
}  // namespace scenario
