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
#include "shell/adapter_panel/adapter_window.h"
#include "shell/graphics/device_drag_list.h"
#include "shell/main_window/main_window.h"
#include "tests/integration/scenario_fixture.h"

namespace scenario {
namespace {

// Where easy configuration puts the first channel's list (mini-cells of its window) and the
// height of a row of it.
constexpr int kFirstListLeft = 100, kFirstListTop = 30, kListWidth = 200, kListHeight = 79;
constexpr int kRowHeight = 18;

// The operating system's side of logical drive `drive` through the driver.
scsiport::ScsiResult Scsi(EmbeddedMachine& run, uint8_t drive, std::vector<uint8_t> cdb, uint32_t dataIn,
                          std::vector<uint8_t> dataOut = {}) {
  scsiport::ScsiRequest r;
  r.pathId = 0;
  r.targetId = drive;
  r.cdb = std::move(cdb);
  if (!dataOut.empty()) {
    r.srbFlags = SRB_FLAGS_DATA_OUT;
    r.data = std::move(dataOut);
  } else if (dataIn) {
    r.srbFlags = SRB_FLAGS_DATA_IN;
    r.data.assign(dataIn, 0);
  }
  return run.Port().Execute(0, r);
}
bool Write10(EmbeddedMachine& run, uint32_t lba, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> cdb(10, 0);
  cdb[0] = 0x2A;
  be::Put32(&cdb[2], lba);
  be::Put16(&cdb[7], static_cast<uint16_t>(data.size() / 512));
  return Scsi(run, 0, cdb, 0, data).srbStatus == SRB_STATUS_SUCCESS;
}
std::vector<uint8_t> Read10(EmbeddedMachine& run, uint32_t lba, uint16_t blocks) {
  std::vector<uint8_t> cdb(10, 0);
  cdb[0] = 0x28;
  be::Put32(&cdb[2], lba);
  be::Put16(&cdb[7], blocks);
  scsiport::ScsiResult r = Scsi(run, 0, cdb, blocks * 512u);
  return r.srbStatus == SRB_STATUS_SUCCESS ? r.data : std::vector<uint8_t>{};
}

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
  // A machine of three small disks, so that long operations end within a scenario.
  void MakeSmallMachine() {
    const std::string description = scratch / "small.txt";
    shelltest::WriteFile(description,
                         "adapter bus 0 slot 4 irq 11 channels 3 firmware \"3.10\" bios \"1.41\" cache-mb 16 battery 0 "
                         "startup-mask 0 capacity-flag 0\n"
                         "  disk channel 0 target 0 sectors 131072 image \"disks/a0-c0-t0.img\"\n"
                         "  disk channel 0 target 1 sectors 131072 image \"disks/a0-c0-t1.img\"\n"
                         "  disk channel 0 target 2 sectors 131072 image \"disks/a0-c0-t2.img\"\n");
    std::string made;
    ASSERT_EQ(Sim({"create", "--from", description}, &made), 0) << made << shelltest::ReadFile(scratch / "arraysim.out.err");
  }
  // Easy configuration of channel 1's targets 0-2 as one RAID 5, saved; initialized when
  // `initialize`.
  void EasyRaid5(const Screen& main, bool initialize = false) {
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
    // "Save Configuration ?" OK, then "Would you like to Initialize ?" Cancel (or OK).
    Click(layout.messageOkOfTwo);
    Click(initialize ? layout.messageOkOfTwo : layout.messageCancelOfTwo);
  }
};

TEST_F(ConfigurationTest, EasyConfigurationMakesARaid5ThatTheAdapterAndTheNextStartHold) {
  ASSERT_NO_FATAL_FAILURE(MakeFolder(true));
  ASSERT_NO_FATAL_FAILURE(Launch());
  Screen main = Login(Access::All);
  ASSERT_NO_FATAL_FAILURE(EasyRaid5(main));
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
  scsiport::ScsiResult result = Scsi(*machineRun, 0, {0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 8);
  ASSERT_EQ(result.srbStatus, SRB_STATUS_SUCCESS);
  ASSERT_GE(result.data.size(), 8u);
  const uint64_t blocks = static_cast<uint64_t>(be::Get32(result.data.data())) + 1;
  EXPECT_EQ(blocks, sectors) << "READ CAPACITY through the driver against the adapter's logical drive";
}

// A member of the RAID 5 fails while the program runs: within a poll or two the drive shows
// failed and RAID.LOG has the change; a new disk in its slot, the drive dragged onto the
// rebuild tool, the rebuild runs to its end, and the data written before is still there.
TEST_F(ConfigurationTest, AFailedMemberIsShownAndRebuiltByDragAndTheDataStays) {
  ASSERT_NO_FATAL_FAILURE(MakeFolder(true));
  ASSERT_NO_FATAL_FAILURE(MakeSmallMachine());
  ASSERT_NO_FATAL_FAILURE(Launch());
  Screen main = Login(Access::All);
  ASSERT_NO_FATAL_FAILURE(EasyRaid5(main));
  EXPECT_EQ(ExitByCloseBox(), 0);
  std::vector<uint8_t> pattern(64 * 512);
  for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<uint8_t>(i * 7 + i / 512);
  {
    std::string error;
    auto run = StartEmbeddedMachine(machine, &error);
    ASSERT_TRUE(run) << error;
    ASSERT_TRUE(Write10(*run, 4000, pattern));
  }

  ASSERT_NO_FATAL_FAILURE(Launch());
  main = Login(Access::All);
  ASSERT_EQ(Sim({"fail", "0", "1"}), 0);
  EXPECT_TRUE(WaitForLog("Notify message : DRIVE STATE changed in CHNL 1 TARG 1 to FAILED", 10000)) << Log();
  Screen failed;
  EXPECT_TRUE(WaitFor([&](const Screen& s) { return Differing(s, main, layout.client) > 0; }, 10000, &failed));
  failed = Settled(failed, 3000);
  // A notice of the failure may stand in front: its OK.
  if (Differing(Shot(), main, RECT{layout.client.left, layout.client.top + 200, layout.client.right - 250,
                                   layout.client.top + 400}) > 20000)
    Click(layout.messageOk);
  std::string said;
  ASSERT_EQ(Sim({"pull", "0", "1"}, &said), 0) << said;
  ASSERT_EQ(Sim({"insert", "0", "1", "new"}, &said), 0) << said;
  ASSERT_EQ(Sim({"time-factor", "20000"}), 0);
  const POINT row = layout.row[0][1], rebuild = layout.rebuildTool;
  SCOPED_TRACE("dragged from " + std::to_string(row.x) + "," + std::to_string(row.y) + " to " +
               std::to_string(rebuild.x) + "," + std::to_string(rebuild.y));
  Drag(row, rebuild);
  std::string show;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    ASSERT_EQ(Sim({"show"}, &show), 0);
    if (show.find("channel 0 target 1: disk, online") != std::string::npos) break;
    // The rebuild's question, when one comes: OK.
    if (show.find("rebuilding") == std::string::npos && show.find("rebuild,") == std::string::npos)
      Click(layout.messageOkOfTwo);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
  EXPECT_NE(show.find("channel 0 target 1: disk, online"), std::string::npos) << show;
  EXPECT_NE(Log().find("REBUILD started on CHNL 1 TARG 1"), std::string::npos) << Log();
  Settled(Shot(), 3000);
  EXPECT_EQ(ExitByCloseBox(), 0);
  std::string error;
  auto run = StartEmbeddedMachine(machine, &error);
  ASSERT_TRUE(run) << error;
  EXPECT_EQ(Read10(*run, 4000, 64), pattern) << "the data written before the failure";
}

// The new logical drive initialized from the save's question: the progress runs to its end
// and RAID.LOG has its start and its success.
TEST_F(ConfigurationTest, TheNewLogicalDriveIsInitializedToTheEnd) {
  ASSERT_NO_FATAL_FAILURE(MakeFolder(true));
  ASSERT_NO_FATAL_FAILURE(MakeSmallMachine());
  ASSERT_NO_FATAL_FAILURE(Launch());
  Screen main = Login(Access::All);
  ASSERT_EQ(Sim({"time-factor", "20000"}), 0);
  ASSERT_NO_FATAL_FAILURE(EasyRaid5(main, true));
  EXPECT_TRUE(WaitForLog("INITIALIZATION started on Logical Drive", 10000)) << Log();
  EXPECT_TRUE(WaitForLog("Initilized successfully Logical Drive", 60000)) << Log();
  std::string show;
  ASSERT_EQ(Sim({"show"}, &show), 0);
  EXPECT_EQ(show.find("initialize of"), std::string::npos) << show;
  EXPECT_NE(show.find("logical drive 0: RAID 5, 3 columns x 1 spans, optimal"), std::string::npos) << show;
  // The progress window's end may wait for its OK.
  Settled(Shot(), 3000);
  Screen now = Shot();
  if (Differing(now, main, RECT{layout.client.left, layout.client.top + 200, layout.client.right - 250,
                                layout.client.top + 400}) > 20000)
    Click(layout.messageOk);
  EXPECT_EQ(ExitByCloseBox(), 0);
}

}  // namespace
}  // namespace scenario
