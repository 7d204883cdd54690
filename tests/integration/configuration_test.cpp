// Easy configuration as an administrator does it: three ready disks of the first channel
// picked in the window, Apply, OK, the save confirmed; the adapter then holds the RAID 5,
// the next start finds it again, and the driver serves it at the size the window showed.
#include <chrono>
#include <thread>

#include "platform/base/byte_order.h"
#include "tests/integration/raid_fixture.h"

namespace scenario {
namespace {

class ConfigurationTest : public RaidScenarioTest {};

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
  const std::vector<uint8_t> pattern = Pattern(64);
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
  AnswerMessage();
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
  Screen main;
  ASSERT_NO_FATAL_FAILURE(StartInitializingRaid5("20000", &main));
  EXPECT_TRUE(WaitForLog("Initilized successfully Logical Drive", 60000)) << Log();
  std::string show;
  ASSERT_EQ(Sim({"show"}, &show), 0);
  EXPECT_EQ(show.find("initialize of"), std::string::npos) << show;
  EXPECT_NE(show.find("logical drive 0: RAID 5, 3 columns x 1 spans, optimal"), std::string::npos) << show;
  // The progress window's end may wait for its OK.
  Settled(Shot(), 3000);
  AnswerMessage();
  EXPECT_EQ(ExitByCloseBox(), 0);
}

}  // namespace
}  // namespace scenario
