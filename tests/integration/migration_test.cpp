// A RAID 0 logical drive of two disks becomes a RAID 5 of three: made with easy configuration
// and saved, data written through the driver, then a third disk dragged onto the logical
// drive's icon and RAID 5 chosen as the level to reach. The reconstruction runs to its end;
// the adapter then holds a RAID 5, RAID.LOG tells the migration, and the data is still there.
#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include "platform/base/byte_order.h"
#include "tests/integration/raid_fixture.h"
#include "tests/support/window_points.h"

namespace scenario {
namespace {

// How much data the scenario writes at the start of the logical drive and at its end.
constexpr uint16_t kBlocks = 64;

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

class MigrationTest : public RaidScenarioTest {
protected:
  // Easy configuration's points: the first channel's rows 0 and 1, the RAID type box and its
  // first entry (RAID 0), Apply and OK.
  struct EasyPoints {
    POINT rows[2]{}, raidType{}, raidZero{}, apply{}, ok{};
  };
  EasyPoints TwoDiskLayout() {
    EasyPoints p;
    std::vector<POINT> rows;
    EasyLayout(&rows, &p.apply, &p.ok);
    p.rows[0] = rows[0], p.rows[1] = rows[1];
    auto* window = new UIW_WINDOW("RAIDSCRN.DAT~EAZY_CONFIG");
    windows->Center(window);
    windows->Attach(window);
    UI_WINDOW_OBJECT* combo = window->Find("RAID_TYPE");
    RECT r{};
    GetWindowRect(combo->hwnd, &r);
    p.raidType = xtest::Middle(combo);
    p.raidZero = POINT{r.left + 24, r.bottom + 12};  // the drop-down's first entry
    windows->Remove(window);
    delete window;
    return p;
  }
};

TEST_F(MigrationTest, ARaid0BecomesARaid5ByAddingADiskAndKeepsItsData) {
  ASSERT_NO_FATAL_FAILURE(MakeFolder(true));
  ASSERT_NO_FATAL_FAILURE(MakeSmallMachine(3));
  ASSERT_NO_FATAL_FAILURE(Launch());
  Screen main = Login(Access::All);

  // Easy configuration: two disks (the window offers RAID 1), RAID 0 chosen, Apply, OK, the
  // save confirmed and the initialization declined.
  const EasyPoints easy = TwoDiskLayout();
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
  const uint64_t sectors = SectorsOfLogicalDrive(show, 0);
  ASSERT_GT(sectors, kBlocks);
  const uint32_t lastLba = static_cast<uint32_t>(sectors - kBlocks);
  EXPECT_EQ(ExitByCloseBox(), 0);

  // The operating system writes to the logical drive between the runs.
  const std::vector<uint8_t> first = Pattern(kBlocks), last(first.rbegin(), first.rend());
  {
    std::string error;
    auto run = StartEmbeddedMachine(machine, &error);
    ASSERT_TRUE(run) << error;
    ASSERT_TRUE(Write10(*run, 0, first));
    ASSERT_TRUE(Write10(*run, lastLba, last));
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
  EXPECT_EQ(SectorsOfLogicalDrive(show, 0), sectors) << "three columns of RAID 5 hold what two of RAID 0 held";
  for (int t = 0; t < 3; ++t)
    EXPECT_NE(show.find("channel 0 target " + std::to_string(t) + ": disk, online"), std::string::npos) << show;
  EXPECT_EQ(ExitByCloseBox(), 0);

  std::string error;
  auto run = StartEmbeddedMachine(machine, &error);
  ASSERT_TRUE(run) << error;
  scsiport::ScsiResult capacity = Scsi(*run, 0, {0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 8);
  ASSERT_EQ(capacity.srbStatus, SRB_STATUS_SUCCESS);
  ASSERT_GE(capacity.data.size(), 8u);
  EXPECT_EQ(be::Get32(capacity.data.data()) + 1ull, sectors) << "READ CAPACITY through the driver";
  EXPECT_EQ(Read10(*run, 0, kBlocks), first) << "the first blocks after the migration";
  EXPECT_EQ(Read10(*run, lastLba, kBlocks), last) << "the last blocks after the migration";
}

}  // namespace
}  // namespace scenario
