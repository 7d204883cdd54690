// What a redundant logical drive is for, as an administrator sees it: a parity block that went
// wrong on a disk is found by a consistency check started from the logical drive's menu, told
// and repaired; a hot spare made from the disk's menu takes a failed member's place and is
// rebuilt by the adapter itself, and the data stays what it was.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "tests/integration/raid_fixture.h"

namespace scenario {
namespace {

using Block = std::vector<uint8_t>;
constexpr size_t kBlockBytes = 512;
constexpr size_t kTransferBlocks = 64;  // within the driver's largest transfer

// One block of a disk of the machine, read from its image file; empty when it cannot be read.
Block DiskBlock(const std::string& machine, int target, uint32_t block) {
  Block out(kBlockBytes, 0);
  int fd = ::open((machine + "/disks/a0-c0-t" + std::to_string(target) + ".img").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  ssize_t n = ::pread(fd, out.data(), out.size(), static_cast<off_t>(block) * kBlockBytes);
  ::close(fd);
  if (n < 0) return {};
  return out;  // past the end of a sparse image: zeros
}

Block Xor(const Block& a, const Block& b) {
  Block out(a);
  for (size_t i = 0; i < out.size() && i < b.size(); ++i) out[i] ^= b[i];
  return out;
}

// Where a stripe row of the three members of the RAID 5 lies: the member block and the disk
// that holds the row's parity there.
struct ParityPlace {
  uint32_t block = 0;
  int parityTarget = -1;
};

// Finds, on the disks of targets 0-2, the member block that holds block `lba` of `written`
// (written through the driver from logical block `first`): one data disk holds it, the other
// data disk holds another block of `written`, the third the parity of the two.
ParityPlace FindParity(const std::string& machine, const Block& written, uint32_t first, uint32_t lba,
                       uint32_t diskBlocks) {
  const Block wanted(written.begin() + (lba - first) * kBlockBytes, written.begin() + (lba - first + 1) * kBlockBytes);
  auto isWritten = [&](const Block& b) {
    for (size_t at = 0; at + kBlockBytes <= written.size(); at += kBlockBytes)
      if (std::memcmp(b.data(), written.data() + at, kBlockBytes) == 0) return true;
    return false;
  };
  for (int t = 0; t < 3; ++t) {
    int fd = ::open((machine + "/disks/a0-c0-t" + std::to_string(t) + ".img").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    Block b(kBlockBytes);
    for (uint32_t block = 0; block < diskBlocks; ++block) {
      if (::pread(fd, b.data(), b.size(), static_cast<off_t>(block) * kBlockBytes) != static_cast<ssize_t>(b.size()))
        break;
      if (b != wanted) continue;
      ::close(fd);
      for (int other = 0; other < 3; ++other) {
        if (other == t) continue;
        int third = 3 - t - other;
        if (isWritten(DiskBlock(machine, other, block)) && !isWritten(DiskBlock(machine, third, block)))
          return {block, third};
      }
      return {};
    }
    ::close(fd);
  }
  return {};
}

class RedundancyTest : public RaidScenarioTest {
protected:
  // Opens the pop-up menu of the object at `at` with a right click and chooses from it with
  // the keys, as the menu takes them: `downs` times Down from its title, then Return; with
  // `submenuDowns` >= 0 the row reached opens its submenu (Right) and that many more Downs
  // go down it.
  void ChooseFromPopup(POINT at, int downs, int submenuDowns = -1) {
    Click(at, 3);
    for (int i = 0; i < downs; ++i) Key("Down");
    if (submenuDowns >= 0) {
      Key("Right");
      for (int i = 0; i < submenuDowns; ++i) Key("Down");
    }
    Key("Return");
  }

  // Writes `data` at `lba` of logical drive 0 through the driver, the program not running, in
  // transfers the driver takes.
  void WriteThroughDriver(uint32_t lba, const Block& data) {
    std::string error;
    auto run = StartEmbeddedMachine(machine, &error);
    ASSERT_TRUE(run) << error;
    for (size_t at = 0; at < data.size(); at += kTransferBlocks * kBlockBytes) {
      const size_t end = std::min(data.size(), at + kTransferBlocks * kBlockBytes);
      ASSERT_TRUE(Write10(*run, lba + static_cast<uint32_t>(at / kBlockBytes), Block(data.begin() + at, data.begin() + end)))
          << "at block " << lba + at / kBlockBytes;
    }
  }
  Block ReadThroughDriver(uint32_t lba, size_t blocks) {
    std::string error;
    auto run = StartEmbeddedMachine(machine, &error);
    EXPECT_TRUE(run) << error;
    Block out;
    for (size_t at = 0; run && at < blocks; at += kTransferBlocks) {
      Block part = Read10(*run, lba + static_cast<uint32_t>(at), static_cast<uint16_t>(std::min(kTransferBlocks, blocks - at)));
      if (part.empty()) return {};
      out.insert(out.end(), part.begin(), part.end());
    }
    return out;
  }

  // The main window below its menu bar and tool box, where the monitors open.
  RECT Work() const { return RECT{layout.client.left, layout.client.top + 60, layout.client.right, layout.client.bottom}; }

  // Follows the long operation that arraysim's show lists as `operation` until it ends (a
  // bound of a minute): true when the screen changed while it ran, from `first` on. The last
  // show in *show.
  bool FollowProgress(const std::string& operation, Screen first, std::string* show) {
    bool moved = false, running = true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (running && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      EXPECT_EQ(Sim({"show"}, show), 0);
      running = show->find(operation) != std::string::npos;
      Screen now = Shot();
      if (running && Differing(now, first, Work()) > 0) moved = true;
      first = now;
    }
    EXPECT_FALSE(running) << *show;
    return moved;
  }

  // Waits for arraysim's show to hold `text`; the last show in *show.
  bool WaitForShow(const std::string& text, int boundMs, std::string* show) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
    for (;;) {
      if (Sim({"show"}, show) == 0 && show->find(text) != std::string::npos) return true;
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
  }

  // A RAID 5 over channel 1's targets 0-2 of a small machine of `disks` disks, made in a first
  // session (initialized when `initialize`) that ends the program's way.
  void FirstSessionMakesTheRaid5(int disks, bool initialize) {
    ASSERT_NO_FATAL_FAILURE(MakeFolder(true));
    ASSERT_NO_FATAL_FAILURE(MakeSmallMachine(disks));
    ASSERT_NO_FATAL_FAILURE(Launch());
    Screen main = Login(Access::All);
    ASSERT_EQ(Sim({"time-factor", "20000"}), 0);
    ASSERT_NO_FATAL_FAILURE(EasyRaid5(main, initialize));
    std::string show;
    ASSERT_TRUE(WaitForShow("logical drive 0: RAID 5, 3 columns", 10000, &show)) << show;
    if (initialize) {
      ASSERT_TRUE(WaitForLog("Initilized successfully Logical Drive 1", 60000)) << Log();
      // The end of the progress may wait for an OK.
      if (WaitFor([&](const Screen& s) { return MessageShown(s); }, 3000)) Click(layout.messageOk);
    }
    ASSERT_EQ(ExitByCloseBox(), 0);
  }
};

// Scenario 3, its second half: the initialized RAID 5 holds data; one parity block on a disk
// goes wrong behind the adapter's back; the check started from the logical drive's menu runs
// in its progress window to the end, says it cured inconsistencies, and the parity agrees
// with the data again while the data through the driver is what was written.
TEST_F(RedundancyTest, ACheckFromTheLogicalDrivesMenuFindsAndRepairsACorruptedParityBlock) {
  ASSERT_NO_FATAL_FAILURE(FirstSessionMakesTheRaid5(3, true));
  constexpr uint32_t kFirst = 4096;
  const Block written = Pattern(512);
  ASSERT_NO_FATAL_FAILURE(WriteThroughDriver(kFirst, written));
  const ParityPlace place = FindParity(machine, written, kFirst, kFirst + 256, kSmallDiskSectors);
  ASSERT_GE(place.parityTarget, 0) << "no stripe row of the written data on the disks";
  auto rowSum = [&] {
    return Xor(Xor(DiskBlock(machine, 0, place.block), DiskBlock(machine, 1, place.block)),
               DiskBlock(machine, 2, place.block));
  };
  ASSERT_EQ(rowSum(), Block(kBlockBytes, 0)) << "the row's parity agrees before the fault";
  const Block parity = DiskBlock(machine, place.parityTarget, place.block);

  ASSERT_NO_FATAL_FAILURE(Launch());
  Login(Access::All);
  // Slow enough to watch the check's progress over a few of the program's ticks.
  ASSERT_EQ(Sim({"time-factor", "1"}), 0);
  std::string said;
  ASSERT_EQ(Sim({"corrupt", "0", std::to_string(place.parityTarget), std::to_string(place.block)}, &said), 0) << said;
  ASSERT_NE(rowSum(), Block(kBlockBytes, 0)) << "the parity block did not change";

  // The logical drive's menu (a right click on its icon): below its title, "&Create",
  // "&Delete", "&Initialize", then "C&heck Consistency".
  const Screen before = Settled(Screen{}, 3000);
  ChooseFromPopup(layout.logicalDrive[0], 5);
  EXPECT_TRUE(WaitForLog("Check Consistency Started on Logical Drive 1", 10000)) << Log();

  // Its progress window comes up in the check's monitor and moves while the check runs.
  const RECT work = Work();
  Screen progress;
  EXPECT_TRUE(WaitFor([&](const Screen& s) { return Differing(s, before, work) > 5000; }, 10000, &progress))
      << "no progress window";
  std::string show;
  EXPECT_TRUE(FollowProgress("check of logical drive 0", progress, &show))
      << "the progress window never changed while the check ran";

  // Told: RAID.LOG's line, and the notice in front of the main window.
  EXPECT_TRUE(WaitForLog("Inconsistencies cured on Logical Drive 1", 10000)) << Log();
  EXPECT_EQ(Log().find("Check Consistency Failed"), std::string::npos) << Log();
  EXPECT_TRUE(WaitFor([&](const Screen& s) { return MessageShown(s); }, 10000))
      << "no notice of the cured inconsistencies";
  AnswerMessage();
  EXPECT_TRUE(WaitFor([&](const Screen& s) { return Differing(s, before, work) < 5000; }, 5000))
      << "the progress window or the notice stayed";
  EXPECT_EQ(ExitByCloseBox(), 0);

  // Repaired: the row agrees again, with the parity it had, and the data is unchanged.
  EXPECT_EQ(rowSum(), Block(kBlockBytes, 0)) << "the parity was not repaired";
  EXPECT_EQ(DiskBlock(machine, place.parityTarget, place.block), parity);
  EXPECT_EQ(ReadThroughDriver(kFirst, written.size() / kBlockBytes), written);
}

// Scenario 6: a ready disk made a hot spare from its menu is shown and logged as one; when a
// member of the RAID 5 fails, the adapter puts the spare in its place and rebuilds it by
// itself, the main window follows, and the data is the data written before the failure.
TEST_F(RedundancyTest, AHotSpareFromTheDiskMenuTakesAFailedMembersPlaceAndIsRebuiltByItself) {
  ASSERT_NO_FATAL_FAILURE(FirstSessionMakesTheRaid5(4, false));
  constexpr uint32_t kFirst = 20000;
  const Block written = Pattern(256);
  ASSERT_NO_FATAL_FAILURE(WriteThroughDriver(kFirst, written));

  ASSERT_NO_FATAL_FAILURE(Launch());
  Login(Access::All);
  const POINT spareRow = layout.row[0][3], failedRow = layout.row[0][1];
  auto rowOf = [](POINT row) { return RECT{row.x - 70, row.y - 8, row.x + 70, row.y + 8}; };
  const Screen before = Settled(Screen{}, 3000);

  // The disk's menu (a right click on its row): below its title, "&Rebuild", "&Abort
  // Rebuild", "&Format", then "&Tools", whose submenu's second row is "Make &Hotspare".
  ChooseFromPopup(spareRow, 5, 1);
  EXPECT_TRUE(WaitForLog("DRIVE STATE changed in CHNL 1 TARG 3 to HOTSPARE", 10000)) << Log();
  std::string show;
  EXPECT_TRUE(WaitForShow("channel 0 target 3: disk, hot spare", 10000, &show)) << show;
  Screen spare;
  EXPECT_TRUE(WaitFor([&](const Screen& s) { return Differing(s, before, rowOf(spareRow)) > 50; }, 5000, &spare))
      << "the row of the new hot spare did not change";
  spare = Settled(Screen{}, 2000);

  // A member fails: the adapter puts the spare in its place and rebuilds it, slowly enough to
  // be followed over a few of the program's ticks.
  ASSERT_EQ(Sim({"time-factor", "1"}), 0);
  ASSERT_EQ(Sim({"fail", "0", "1"}), 0);
  EXPECT_TRUE(WaitForShow("channel 0 target 3: disk, rebuilding", 5000, &show)) << show;
  EXPECT_TRUE(WaitForLog("REBUILD started on CHNL 1 TARG 3", 10000)) << Log();
  EXPECT_TRUE(WaitForLog("DRIVE STATE changed in CHNL 1 TARG 3 to REBUILD", 10000)) << Log();
  EXPECT_TRUE(WaitForLog("DRIVE STATE changed in CHNL 1 TARG 1 to FAILED", 10000)) << Log();
  Screen rebuilding;
  EXPECT_TRUE(WaitFor([&](const Screen& s) { return Differing(s, spare, rowOf(spareRow)) > 50; }, 5000, &rebuilding))
      << "the spare's row does not show the rebuild";
  rebuilding = Settled(Screen{}, 2000);
  EXPECT_GT(Differing(rebuilding, spare, rowOf(failedRow)), 50u) << "the failed member's row did not change";

  // The rebuild's progress window, from the spare's menu ("&Rebuild Progress" below its
  // title), followed to the end of the rebuild.
  ChooseFromPopup(spareRow, 2);
  const RECT work = Work();
  Screen progress;
  EXPECT_TRUE(WaitFor([&](const Screen& s) { return Differing(s, rebuilding, work) > 5000; }, 10000, &progress))
      << "no progress window of the rebuild";
  EXPECT_TRUE(FollowProgress("rebuild of channel 0 target 3", progress, &show))
      << "the progress window never changed while the rebuild ran";
  EXPECT_NE(show.find("channel 0 target 3: disk, online"), std::string::npos) << show;
  EXPECT_NE(show.find("logical drive 0: RAID 5, 3 columns x 1 spans, optimal"), std::string::npos) << show;
  EXPECT_TRUE(WaitForLog("Rebuild completed on CHNL 1 TARG 3", 10000)) << Log();
  EXPECT_TRUE(WaitForLog("DRIVE STATE changed in CHNL 1 TARG 3 to ONLINE", 10000)) << Log();
  Screen online;
  EXPECT_TRUE(WaitFor([&](const Screen& s) { return Differing(s, rebuilding, work) < 5000; }, 10000, &online))
      << "the progress window stayed";
  online = Settled(Screen{}, 2000);
  EXPECT_GT(Differing(online, rebuilding, rowOf(spareRow)), 50u) << "the spare's row does not show it online";
  EXPECT_EQ(ExitByCloseBox(), 0);
  EXPECT_EQ(ReadThroughDriver(kFirst, written.size() / kBlockBytes), written) << "the data written before the failure";
}

}  // namespace
}  // namespace scenario
