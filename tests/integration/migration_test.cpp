// A RAID 0 logical drive of two disks becomes a RAID 5 of three: made with easy configuration
// and saved, data written through the driver, then a third disk dragged onto the logical
// drive's icon and RAID 5 chosen as the level to reach. The reconstruction runs to its end;
// the adapter then holds a RAID 5, RAID.LOG tells the migration, and the data is still there.
#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include "machine/embedded_machine.h"
#include "platform/base/byte_order.h"
#include "platform/scsiport/port.h"
#include "shell/graphics/device_drag_list.h"
#include "tests/integration/scenario_fixture.h"
#include "tests/support/window_points.h"

namespace scenario {
namespace {

// Easy configuration's first channel list (mini-cells) and a row of a device list.
constexpr int kFirstListLeft = 100, kFirstListTop = 30, kListWidth = 200, kListHeight = 79;
constexpr int kRowHeight = 18;
constexpr uint32_t kDiskSectors = 131072;
// Where the data goes: the first blocks and blocks near the end of the two-disk RAID 0.
constexpr uint32_t kFirstLba = 0, kLastLba = 2 * (kDiskSectors - 2048) - 64;
constexpr uint16_t kBlocks = 64;

// READ(10) or WRITE(10) of logical drive 0 through the driver; the data read, or the data
// written, or empty when the request failed.
std::vector<uint8_t> Transfer(EmbeddedMachine& run, uint8_t opcode, uint32_t lba, uint16_t blocks,
                              const std::vector<uint8_t>& out = {}) {
  scsiport::ScsiRequest r;
  r.pathId = 0;
  r.targetId = 0;
  r.cdb.assign(10, 0);
  r.cdb[0] = opcode;
  be::Put32(&r.cdb[2], lba);
  be::Put16(&r.cdb[7], blocks);
  if (out.empty()) {
    r.srbFlags = SRB_FLAGS_DATA_IN;
    r.data.assign(blocks * 512u, 0);
  } else {
    r.srbFlags = SRB_FLAGS_DATA_OUT;
    r.data = out;
  }
  scsiport::ScsiResult result = run.Port().Execute(0, r);
  if (result.srbStatus != SRB_STATUS_SUCCESS) return {};
  return out.empty() ? result.data : out;
}

std::vector<uint8_t> Pattern(uint32_t seed) {
  std::vector<uint8_t> data(kBlocks * 512u);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>((i * 13 + i / 512 + seed) & 0xFF);
  return data;
}

// The caption of a window that stands in `a` and not in `b`: the smallest rectangle of
// `within` that holds the rows with more than `width` caption pixels new in `a` (a selected
// list row, of the same blue, is narrower).
RECT NewCaption(const Screen& a, const Screen& b, const RECT& within, int width) {
  constexpr uint32_t kCaptionBlue = 0x000080;
  RECT box{within.right, within.bottom, within.left, within.top};
  for (int y = within.top; y < within.bottom; ++y) {
    int count = 0, left = within.right, right = within.left;
    for (int x = within.left; x < within.right; ++x) {
      const size_t at = static_cast<size_t>(y) * kWidth + x;
      if (a[at] == kCaptionBlue && b[at] != kCaptionBlue) {
        ++count;
        left = std::min(left, x), right = std::max(right, x + 1);
      }
    }
    if (count <= width) continue;
    box.left = std::min<LONG>(box.left, left), box.right = std::max<LONG>(box.right, right);
    box.top = std::min<LONG>(box.top, y), box.bottom = std::max<LONG>(box.bottom, y + 1);
  }
  return box;
}

class MigrationTest : public ScenarioTest {
protected:
  void MakeThreeDiskMachine() {
    std::string description = scratch / "three.txt";
    std::string disks;
    for (int t = 0; t < 3; ++t)
      disks += "  disk channel 0 target " + std::to_string(t) + " sectors " + std::to_string(kDiskSectors) +
               " image \"disks/a0-c0-t" + std::to_string(t) + ".img\"\n";
    shelltest::WriteFile(description,
                         "adapter bus 0 slot 4 irq 11 channels 3 firmware \"3.10\" bios \"1.41\" cache-mb 16 battery 0 "
                         "startup-mask 0 capacity-flag 0\n" +
                             disks);
    std::string made;
    ASSERT_EQ(Sim({"create", "--from", description}, &made), 0) << made;
  }
  // Easy configuration's points: the first channel's rows 0 and 1, the RAID type box and its
  // first entry (RAID 0), Apply and OK.
  struct EasyPoints {
    POINT rows[2]{}, raidType{}, raidZero{}, apply{}, ok{};
  };
  EasyPoints EasyLayout() {
    EasyPoints p;
    auto* window = new UIW_WINDOW("RAIDSCRN.DAT~EAZY_CONFIG");
    auto* list = new DeviceDragList(kFirstListLeft, kFirstListTop, kListWidth, kListHeight, "CHANNELVT_0", 0, false);
    window->Add(list);
    windows->Center(window);
    windows->Attach(window);
    RECT r{};
    GetWindowRect(list->hwnd, &r);
    for (int t = 0; t < 2; ++t) p.rows[t] = POINT{r.left + 50, r.top + kRowHeight * t + kRowHeight / 2};
    UI_WINDOW_OBJECT* combo = window->Find("RAID_TYPE");
    GetWindowRect(combo->hwnd, &r);
    p.raidType = xtest::Middle(combo);
    p.raidZero = POINT{r.left + 24, r.bottom + 12};  // the drop-down's first entry
    p.apply = xtest::Middle(window->Find("APPLY"));
    p.ok = xtest::Middle(window->Find("OK_BUTTON"));
    windows->Remove(window);
    delete window;
    return p;
  }
};

TEST_F(MigrationTest, ARaid0BecomesARaid5ByAddingADiskAndKeepsItsData) {
  ASSERT_NO_FATAL_FAILURE(MakeFolder(true));
  ASSERT_NO_FATAL_FAILURE(MakeThreeDiskMachine());
  ASSERT_NO_FATAL_FAILURE(Launch());
  Screen main = Login(Access::All);

  // Easy configuration: two disks (the window offers RAID 1), RAID 0 chosen, Apply, OK, the
  // save confirmed and the initialization declined.
  const EasyPoints easy = EasyLayout();
  Menu("CONFIGURATION_MENU", "EASY_CONFIG");
  Screen window;
  ASSERT_TRUE(WaitFor([&](const Screen& s) { return Differing(s, main, layout.client) > 100000; }, 10000, &window))
      << "no easy configuration window";
  Settled(window, 2000);
  for (POINT row : easy.rows) Click(row);
  Click(easy.raidType);
  Click(easy.raidZero);
  Click(easy.apply);
  Click(easy.ok);
  Click(layout.messageOkOfTwo);
  Click(layout.messageCancelOfTwo);
  std::string show;
  for (int i = 0; i < 50 && show.find("logical drive 0") == std::string::npos; ++i) {
    if (i) std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_EQ(Sim({"show"}, &show), 0);
  }
  ASSERT_NE(show.find("logical drive 0: RAID 0, 2 columns"), std::string::npos) << show;
  EXPECT_EQ(ExitByCloseBox(), 0);

  // The operating system writes to the logical drive between the runs.
  const std::vector<uint8_t> first = Pattern(1), last = Pattern(2);
  {
    std::string error;
    auto run = StartEmbeddedMachine(machine, &error);
    ASSERT_TRUE(run) << error;
    ASSERT_EQ(Transfer(*run, 0x2A, kFirstLba, kBlocks, first), first);
    ASSERT_EQ(Transfer(*run, 0x2A, kLastLba, kBlocks, last), last);
  }

  // The third disk dragged onto the logical drive's icon; RAID 5 chosen and applied.
  ASSERT_NO_FATAL_FAILURE(Launch());
  main = Login(Access::All);
  ASSERT_EQ(Sim({"time-factor", "20000"}), 0);
  Screen input = Drag(layout.row[0][2], layout.logicalDrive[0]);
  ASSERT_GT(Differing(input, main, layout.client), 5000u) << "no RAID level window after the drop";
  Settled(input, 2000);
  Click(CentreOf("RAIDTYPE_INPUT", "RAID_FIVE"));
  Screen monitor = Click(CentreOf("RAIDTYPE_INPUT", "APPLY_BUTTON"));
  EXPECT_TRUE(WaitForLog("Reconstruction Started on Logical Drive 1", 10000)) << Log();
  // The reconstruction monitor stands over the main window while it runs and goes at its end.
  EXPECT_TRUE(WaitForLog("Reconstruction finished on Logical Drive 1", 60000)) << Log();
  const RECT caption = NewCaption(monitor, main, layout.client, 300);
  EXPECT_GT(caption.right - caption.left, 300) << "no reconstruction monitor";
  EXPECT_TRUE(WaitFor([&](const Screen& s) { return Differing(s, main, caption) == 0; }, 10000))
      << "the reconstruction monitor stayed open";
  const std::string log = Log();
  EXPECT_NE(log.find("\tMigrating from RAID 0 to RAID 5"), std::string::npos) << log;
  EXPECT_NE(log.find("\tAdding Drive(s)"), std::string::npos) << log;
  EXPECT_NE(log.find("\t\tCHNL 0 TARG 2"), std::string::npos) << log;
  ASSERT_EQ(Sim({"show"}, &show), 0);
  EXPECT_NE(show.find("logical drive 0: RAID 5, 3 columns"), std::string::npos) << show;
  EXPECT_EQ(show.find("reconstruct"), std::string::npos) << show;
  for (int t = 0; t < 3; ++t)
    EXPECT_NE(show.find("channel 0 target " + std::to_string(t) + ": disk, online"), std::string::npos) << show;
  EXPECT_EQ(ExitByCloseBox(), 0);

  std::string error;
  auto run = StartEmbeddedMachine(machine, &error);
  ASSERT_TRUE(run) << error;
  EXPECT_EQ(Transfer(*run, 0x28, kFirstLba, kBlocks), first) << "the first blocks after the migration";
  EXPECT_EQ(Transfer(*run, 0x28, kLastLba, kBlocks), last) << "the last blocks after the migration";
}

}  // namespace
}  // namespace scenario
