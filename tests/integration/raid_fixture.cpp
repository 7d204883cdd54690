/*
 * Takes a RAID 5 scenario from a small simulated machine through the clicks of easy configuration,
 * and sends SCSI reads and writes to the logical drive directly. Click positions come from windows
 * built in the test's own process, measured and removed again before the program's screen is
 * clicked. The steps depend on each other: folder and machine come before the launch, and the
 * screen the login returns is what later screens are compared with.
 */
#include "tests/integration/raid_fixture.h"

#include <cstdlib>

#include "platform/base/byte_order.h"
#include "shell/graphics/device_drag_list.h"
#include "tests/support/logical_drive_io.h"

namespace scenario {
namespace {

// Where easy configuration puts the first channel's list (mini-cells of its window) and the
// height of a row of it.
constexpr int kFirstListLeft = 100, kFirstListTop = 30, kListWidth = 200, kListHeight = 79;
constexpr int kRowHeight = 18;

}  // namespace

scsiport::ScsiResult Scsi(EmbeddedMachine& run, uint8_t drive, std::vector<uint8_t> cdb, uint32_t dataIn,
                          std::vector<uint8_t> dataOut) {
  return xtest::ScsiToLogicalDrive(run.Port(), drive, std::move(cdb), dataIn, std::move(dataOut));
}

bool Write10(EmbeddedMachine& run, uint32_t lba, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> cdb(10, 0);
  cdb[0] = 0x2A;
  be::Put32(&cdb[2], lba);
  // The length field holds whole blocks in 16 bits: 32768 bytes of data give 64, and bytes beyond
  // the last full block are not counted.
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

uint64_t SectorsOfLogicalDrive(const std::string& show, int drive) {
  // The colon keeps drive 1 from matching the entry of drive 10.
  const std::string key = "logical drive " + std::to_string(drive) + ":";
  size_t at = show.find(key);
  if (at == std::string::npos) return 0;
  size_t end = show.find(" sectors", at);
  size_t start = show.rfind(", ", end);
  // The number lies between the last comma before the word and the word itself: in ", optimal,
  // 262144 sectors" parsing starts at 262144. A comma that lies before the drive's own entry is
  // not its field, hence 0.
  if (end == std::string::npos || start == std::string::npos || start < at) return 0;
  return std::strtoull(show.c_str() + start + 2, nullptr, 10);
}

std::vector<uint8_t> RaidScenarioTest::Pattern(size_t blocks) {
  std::vector<uint8_t> pattern(blocks * 512);
  // i * 7 alone repeats every 256 bytes and would make all blocks alike, so the block number is
  // added: block 0 starts 0, 7, 14 and block 1 starts 1, 8, 15. Blocks 256 apart are equal again.
  for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<uint8_t>(i * 7 + i / 512);
  return pattern;
}

void RaidScenarioTest::EasyLayout(std::vector<POINT>* rows, POINT* apply, POINT* ok) {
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

void RaidScenarioTest::MakeSmallMachine(int disks) {
  const std::string description = scratch / "small.txt";
  std::string text =
      "adapter bus 0 slot 4 irq 11 channels 3 firmware \"3.10\" bios \"1.41\" cache-mb 16 battery 0 "
      "startup-mask 0 capacity-flag 0\n";
  // Target 1 gets the image disks/a0-c0-t1.img, the name under which tests open the disk. Channel
  // 0 here is channel 1 in the program's log.
  for (int t = 0; t < disks; ++t)
    text += "  disk channel 0 target " + std::to_string(t) + " sectors " + std::to_string(kSmallDiskSectors) +
            " image \"disks/a0-c0-t" + std::to_string(t) + ".img\"\n";
  shelltest::WriteFile(description, text);
  std::string made;
  ASSERT_EQ(Sim({"create", "--from", description}, &made), 0) << made << shelltest::ReadFile(scratch / "arraysim.out.err");
}

void RaidScenarioTest::StartInitializingRaid5(const std::string& timeFactor, Screen* main) {
  ASSERT_NO_FATAL_FAILURE(MakeFolder(true));
  ASSERT_NO_FATAL_FAILURE(MakeSmallMachine());
  ASSERT_NO_FATAL_FAILURE(Launch());
  *main = Login(Access::All);
  // Set before the save, because answering its second question starts the initialization, which is
  // to run at this speed from its beginning.
  ASSERT_EQ(Sim({"time-factor", timeFactor}), 0);
  ASSERT_NO_FATAL_FAILURE(EasyRaid5(*main, true));
  ASSERT_TRUE(WaitForLog("INITIALIZATION started on Logical Drive", 10000)) << Log();
}

void RaidScenarioTest::EasyRaid5(const Screen& main, bool initialize) {
  ChooseEasyRaid5(main);
  // An ASSERT leaves only the function it stands in, so without this check the clicks below would
  // go to a screen with no question on it.
  if (HasFatalFailure()) return;
  // "Save Configuration ?" OK, then "Would you like to Initialize ?" Cancel (or OK).
  Click(layout.messageOkOfTwo);
  Click(initialize ? layout.messageOkOfTwo : layout.messageCancelOfTwo);
}

void RaidScenarioTest::ChooseEasyRaid5(const Screen& main) {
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
}

bool RaidScenarioTest::MessageShown(const Screen& screen) {
  // Measured at the first call and kept; a right edge of 0 marks it as not yet known.
  if (messageFrame_.right == 0) {
    // The dialog layer's message frame, as the fixture lays out its buttons.
    UIW_WINDOW window(0, 0, 58, 8);
    window.Add(new UIW_BORDER).Add(new UIW_TITLE("Trevalon Keystage(TM) Message"));
    windows->Center(&window);
    windows->Attach(&window);
    GetWindowRect(window.hwnd, &messageFrame_);
    windows->Remove(&window);
  }
  if (screen.size() != static_cast<size_t>(kWidth) * kHeight) return false;
  const RECT& f = messageFrame_;
  constexpr uint32_t kCaptionBlue = 0x000080;
  for (int y = std::max<LONG>(0, f.top + 2); y < std::min<LONG>(kHeight, f.top + 20); ++y) {
    int blue = 0;
    for (int x = std::max<LONG>(0, f.left); x < std::min<LONG>(kWidth, f.right); ++x)
      blue += screen[static_cast<size_t>(y) * kWidth + x] == kCaptionBlue;
    // Two thirds leave room for the title's letters: in a frame 600 pixels wide, 401 blue ones in
    // one row are enough.
    if (blue > (f.right - f.left) * 2 / 3) return true;
  }
  return false;
}

void RaidScenarioTest::AnswerMessage() {
  if (MessageShown(Shot())) Click(layout.messageOk);
}

}  // namespace scenario
