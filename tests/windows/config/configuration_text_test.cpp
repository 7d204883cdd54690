// RAID.CON byte for byte: golden texts of whole images, the rows of images that break the
// image's limits, the file itself and the configuration window's list.
#include <gtest/gtest.h>

#include <filesystem>

#include <string>
#include <vector>

#include "engine/logs/log_file.h"
#include "tests/shell/shell_fixture.h"
#include "tests/support/scratch_directory.h"
#include "tests/windows/config/config_image_builder.h"
#include "tests/windows/config/raid_con_golden.h"
#include "windows/config/configuration_text.h"

namespace {

using namespace windows_test;

// Three columns of one 1 GB drive each on channel 1, targets 0-2.
const std::vector<std::vector<Drive>> kThreeDisks = {{{0, 0}, {0, 1}, {0, 2}}};

// A text begins with an empty line, which the list form drops, and the blank after the count's
// period belongs to the format.
const char* const kNoDriveText =
    "\n"
    "Number Of Logical Drives: 0. \n";

// Trailing blanks count in the comparison: the State line ends in two, the Stripe Size line in
// none. Channels are printed from 1 and targets from 0, so drive {0, 2} reads CHANNEL : 1, TARGET
// : 2.
const char* const kRaid0WriteBack512Text =
    "\n"
    "Number Of Logical Drives: 1. \n"
    " \n"
    "Logical Drive 1\n"
    "State                : Optimal  \n"
    "RAID TYPE            : 0 \n"
    "Write Policy         : Write Back \n"
    "Read Policy          : No Read Ahead \n"
    "Cache Policy         : Caching I/O \n"
    "Stripe Size          : 512 Bytes\n"
    "No. of Stripes       : 3 \n"
    "Size                 : 3072MB \n"
    "Component Physical Drives : \n"
    " \n"
    "RANK 0 \n"
    "        CHANNEL : 1, TARGET : 0 \n"
    "        CHANNEL : 1, TARGET : 1 \n"
    "        CHANNEL : 1, TARGET : 2 \n";

// A degraded mirror of 2 columns over 2 span levels, then a dead single drive: the ranks and
// the sizes start again for the second logical drive.
const char* const kSpannedThenSingleText =
    "\n"
    "Number Of Logical Drives: 2. \n"
    " \n"
    "Logical Drive 1\n"
    "State                : Degraded  \n"
    "RAID TYPE            : 1 \n"
    "Write Policy         : Write Thru \n"
    "Read Policy          : Adaptive Read Ahead \n"
    "Cache Policy         : Direct I/O \n"
    "Stripe Size          : 128K Bytes\n"
    "No. of Stripes       : 2 \n"
    "Size                 : 2048MB \n"
    "Component Physical Drives : \n"
    " \n"
    "RANK 0 \n"
    "        CHANNEL : 1, TARGET : 0 \n"
    "        CHANNEL : 1, TARGET : 1 \n"
    "RANK 1 \n"
    "        CHANNEL : 2, TARGET : 0 \n"
    "        CHANNEL : 2, TARGET : 1 \n"
    " \n"
    "Logical Drive 2\n"
    "State                : Dead  \n"
    "RAID TYPE            : 0 \n"
    "Write Policy         : Write Thru \n"
    "Read Policy          : Read Ahead \n"
    "Cache Policy         : Direct I/O \n"
    "Stripe Size          : 8K Bytes\n"
    "No. of Stripes       : 1 \n"
    "Size                 : 2MB \n"
    "Component Physical Drives : \n"
    " \n"
    "RANK 0 \n"
    "        CHANNEL : 3, TARGET : 15 \n";

// Stripe code 1 is the smallest size, 512 bytes, and each step doubles it: code 5 gives 8K, 8
// gives 64K and 9 gives 128K. RAID 0 loses nothing to redundancy, so three drives of 1024MB give
// 3072MB.
ConfigImage Raid0WriteBack512() {
  LogicalDriveEntry entry = LogicalDrive(kRaid0, 1, kThreeDisks, kOneGB);
  entry.writePolicy = 1;
  entry.readPolicy = kNoReadAhead;
  entry.cachePolicy = kCachedIo;
  return ImageOf({entry});
}

// The mirror holds 2 columns by 2 levels of 1024MB, 4096MB in all, and shows half of it, 2048MB.
// The single drive's 4096 sectors make 2MB at 2048 sectors to the megabyte.
ConfigImage SpannedThenSingle() {
  LogicalDriveEntry mirror = LogicalDrive(kRaid1, 9, {{{0, 0}, {0, 1}}, {{1, 0}, {1, 1}}}, kOneGB);
  mirror.state = LD_DEGRADED;
  mirror.readPolicy = kAdaptiveReadAhead;
  LogicalDriveEntry single = LogicalDrive(kRaid0, 5, {{{2, 15}}}, 4096);
  single.state = LD_FAILED;
  return ImageOf({mirror, single});
}

// Whole texts are compared, so a changed blank, a moved line or a missing newline fails here even
// where the single-line tests below would pass.
TEST(ConfigurationTextTest, ValidImagesGiveTheirTextByteForByte) {
  struct Case {
    const char* what;
    ConfigImage image;
    const char* text;
  };
  const Case cases[] = {
      {"no logical drive", ConfigImage{}, kNoDriveText},
      {"RAID 5 over three 1 GB drives, 64K stripes", ImageOf({LogicalDrive(kRaid5, 8, kThreeDisks, kOneGB)}), kRaid5Text},
      {"RAID 0, 512-byte stripes, write back", Raid0WriteBack512(), kRaid0WriteBack512Text},
      {"2 columns by 2 span levels, then one drive", SpannedThenSingle(), kSpannedThenSingleText},
  };
  for (const Case& c : cases) EXPECT_EQ(ConfigurationText(c.image), c.text) << c.what;
}

TEST(ConfigurationTextTest, TheWriteBackBitLeavesTheStripeSize) {
  LogicalDriveEntry entry = LogicalDrive(kRaid5, 8, kThreeDisks, kOneGB);
  entry.writePolicy = 1;
  std::vector<std::string> lines = ConfigurationTextLines(ImageOf({entry}));
  // Stops the test before lines[8] is read from a shorter result. The indexes count without the
  // leading empty line: 0 is the number of drives, 3 the state, 5 the write policy, 8 the stripe
  // size.
  ASSERT_GT(lines.size(), 8u);
  EXPECT_EQ(lines[5], "Write Policy         : Write Back ");
  EXPECT_EQ(lines[8], "Stripe Size          : 64K Bytes");
}

// The line of the text at `index` for an image of one logical drive.
std::string LineOf(const LogicalDriveEntry& entry, size_t index) {
  std::vector<std::string> lines = ConfigurationTextLines(ImageOf({entry}));
  // A text that is too short gives a placeholder, so the case fails as a plain mismatch and the
  // cases after it still run.
  return index < lines.size() ? lines[index] : "(no line " + std::to_string(index) + ")";
}

// Each case spoils one field of a sound entry and looks at that field's line. The stripe codes lie
// on both sides of the known range: 0 just below it, 10 just above, and 127 far beyond.
TEST(ConfigurationTextTest, CodesTheSystemDoesNotKnowShowAQuestionMark) {
  const LogicalDriveEntry base = LogicalDrive(kRaid5, 8, kThreeDisks, kOneGB);
  struct Case {
    const char* what;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    void (*change)(LogicalDriveEntry&);
    size_t line;
    const char* text;
  };
  const Case cases[] = {
      {"state 3", [](LogicalDriveEntry& e) { e.state = 3; }, 3, "State                : ? "},
      {"RAID 2", [](LogicalDriveEntry& e) { e.raidLevel = 2; }, 4, "RAID TYPE            : ? "},
      {"RAID 9", [](LogicalDriveEntry& e) { e.raidLevel = 9; }, 4, "RAID TYPE            : ? "},
      {"read policy 3", [](LogicalDriveEntry& e) { e.readPolicy = 3; }, 6, "Read Policy          : ? "},
      {"cache policy 2", [](LogicalDriveEntry& e) { e.cachePolicy = 2; }, 7, "Cache Policy         : ? "},
      {"stripe code 0", [](LogicalDriveEntry& e) { e.stripeCode = 0; }, 8, "Stripe Size          : ?"},
      {"stripe code 10", [](LogicalDriveEntry& e) { e.stripeCode = 10; }, 8, "Stripe Size          : ?"},
      {"stripe code 127", [](LogicalDriveEntry& e) { e.stripeCode = 127; }, 8, "Stripe Size          : ?"},
  };
  for (const Case& c : cases) {
    // A fresh copy for each case, so that one case's bad code does not carry over into the next.
    LogicalDriveEntry entry = base;
    c.change(entry);
    EXPECT_EQ(LineOf(entry, c.line), c.text) << c.what;
  }
}

// The counts come from the image and may exceed its fixed arrays. The text stops at what the
// arrays hold, and the size goes to 0 instead of being summed over references that are not there.
TEST(ConfigurationTextTest, ColumnAndSpanCountsBeyondTheImageNeverReadPastItsReferences) {
  // No column: no division by 0, no drive listed.
  LogicalDriveEntry none = LogicalDrive(kRaid5, 8, kThreeDisks, kOneGB);
  none.columns = 0;
  std::vector<std::string> lines = ConfigurationTextLines(ImageOf({none}));
  // Thirteen lines are what one logical drive takes without ranks: the count line, a blank, and
  // eleven lines from the drive's heading to the blank under the component heading.
  ASSERT_EQ(lines.size(), 13u);
  EXPECT_EQ(lines[9], "No. of Stripes       : 0 ");
  EXPECT_EQ(lines[10], "Size                 : 0MB ");
  EXPECT_EQ(lines[12], " ");

  // Nine (and 255) columns: the eight columns an entry holds are listed, the size is 0.
  std::vector<Drive> eight;
  for (int t = 0; t < 8; ++t) eight.push_back({0, t});
  for (uint8_t columns : {9, 255}) {
    LogicalDriveEntry wide = LogicalDrive(kRaid5, 8, {eight}, kOneGB);
    // The entry is built with eight good columns and then only its count is raised, so the eight
    // drives listed are real references.
    wide.columns = columns;
    lines = ConfigurationTextLines(ImageOf({wide}));
    // One rank heading and eight drives follow the thirteen fixed lines, 22 in all. The cast
    // matters because a uint8_t would be streamed as a character.
    ASSERT_EQ(lines.size(), 13u + 1 + 8) << int(columns);
    EXPECT_EQ(lines[9], "No. of Stripes       : " + std::to_string(columns) + " ");
    EXPECT_EQ(lines[10], "Size                 : 0MB ");
    EXPECT_EQ(lines.back(), "        CHANNEL : 1, TARGET : 7 ");
  }

  // A column claiming 5 (or 200) span levels: the four levels there are, the size is 0.
  for (uint8_t levels : {5, 200}) {
    LogicalDriveEntry deep = LogicalDrive(kRaid0, 8, {{{0, 0}}, {{0, 1}}, {{0, 2}}, {{0, 3}}}, kOneGB);
    // The entry has a single column, so this one count decides how many ranks are listed.
    deep.spans[0].spanLevels = levels;
    lines = ConfigurationTextLines(ImageOf({deep}));
    // Each of the four levels takes a RANK line and one drive line, which makes 21 lines. RANK 3
    // comes after three such pairs, at index 13 + 6 = 19.
    ASSERT_EQ(lines.size(), 13u + 4 * 2) << int(levels);
    EXPECT_EQ(lines[10], "Size                 : 0MB ");
    EXPECT_EQ(lines[13 + 6], "RANK 3 ");
    EXPECT_EQ(lines.back(), "        CHANNEL : 1, TARGET : 3 ");
  }

  // A count above 8: '?' and the eight entries an image holds.
  ConfigImage many;
  // The count is set by hand to one more than the entries of the array, all of which the loop
  // below fills.
  many.logicalDriveCount = 9;
  for (LogicalDriveEntry& entry : many.logicalDrives) entry = LogicalDrive(kRaid0, 8, {{{0, 1}}}, kOneGB);
  lines = ConfigurationTextLines(many);
  EXPECT_EQ(lines[0], "Number Of Logical Drives: ?. ");
  int listed = 0;
  // rfind with position 0 matches only at the start of the line, so the "Number Of Logical Drives"
  // line is not counted.
  for (const std::string& line : lines) listed += line.rfind("Logical Drive ", 0) == 0;
  EXPECT_EQ(listed, 8);
}

TEST(ConfigurationTextTest, SizesAreSummedBeyond32Bits) {
  // 8 columns by 4 span levels of the largest drive a reference can give: 2^37 sectors in all.
  std::vector<std::vector<Drive>> levels(4);
  // Level 3 wraps round to channel 0 and names level 0's drives again; the expected size still
  // counts all 32 references.
  for (int level = 0; level < 4; ++level)
    for (int column = 0; column < 8; ++column) levels[level].push_back({level % 3, column});
  // The order of the arithmetic shows in the result: multiplying by 7 before dividing by 8 would
  // give 58720255, six megabytes more than the expected figure.
  ConfigImage image = ImageOf({LogicalDrive(kRaid5, 8, levels, 0xFFFFFFFFu)});
  // 32 x 4294967295 / 2048 = 67108863; / 8 = 8388607; x 7.
  EXPECT_EQ(ConfigurationTextLines(image)[10], "Size                 : 58720249MB ");
}

// Points the log directory at a scratch directory, because RAID.CON is written there. TearDown
// sets it back so that later tests do not write into a directory that is gone.
class ConfigurationFileTest : public ::testing::Test {
protected:
  void SetUp() override { SetLogDirectory(dir.path()); }
  void TearDown() override { SetLogDirectory(""); }
  std::string Read(const std::string& name) { return shelltest::ReadFile(dir.path() + "/" + name); }

  testing_support::ScratchDirectory dir{"raidcon"};
};

TEST_F(ConfigurationFileTest, RaidConIsRewrittenWhole) {
  // With neither a list name nor a window the text goes to the file.
  ASSERT_EQ(WriteConfigurationText(SpannedThenSingle(), nullptr, nullptr), 0);
  EXPECT_EQ(Read("RAID.CON"), kSpannedThenSingleText);
  ASSERT_EQ(WriteConfigurationText(ConfigImage{}, nullptr, nullptr), 0);
  EXPECT_EQ(Read("RAID.CON"), kNoDriveText) << "the shorter text leaves nothing of the longer one";
  size_t files = 0;
  // Counts whatever is in the directory besides RAID.CON, so a leftover under another name is
  // found too.
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) files += entry.path().filename() != "RAID.CON";
  EXPECT_EQ(files, 0u) << "a temporary was left beside RAID.CON";
}

TEST_F(ConfigurationFileTest, ATextThatCannotBeWrittenLeavesThePreviousRaidConWhole) {
  ASSERT_EQ(WriteConfigurationText(SpannedThenSingle(), nullptr, nullptr), 0);
  // The new text's place beside it is taken (no window: the message has nowhere to show).
  std::filesystem::create_directory(dir.path() + "/RAID.CON.new");
  // A directory of that name keeps the new text from being created. Since RAID.CON is replaced
  // only by a finished text, the failure returns 1 and the old one still reads whole.
  EXPECT_EQ(WriteConfigurationText(ConfigImage{}, nullptr, nullptr), 1);
  EXPECT_EQ(Read("RAID.CON"), kSpannedThenSingleText);
}

class ConfigurationTextWindowTest : public shelltest::ShellTest {
protected:
  void SetUp() override {
    // The shell comes up before the log directory is set, and TearDown undoes the two in the
    // opposite order.
    ShellTest::SetUp();
    SetLogDirectory(dir.path());
  }
  void TearDown() override {
    SetLogDirectory("");
    ShellTest::TearDown();
  }
  testing_support::ScratchDirectory dir{"raidcon-window"};
};

TEST_F(ConfigurationTextWindowTest, TheListGetsTheLinesLessTheFirstEmptyOne) {
  auto* window = new UIW_WINDOW(2, 2, 60, 12);
  auto* list = new UIW_VT_LIST(1, 1, 56, 9);
  list->stringID = "PROP_LIST";
  window->Add(list);
  windows->Attach(window);

  // Given a list name and a window, the same call fills the list found under that name and leaves
  // the file alone.
  ASSERT_EQ(WriteConfigurationText(SpannedThenSingle(), "PROP_LIST", window), 0);
  // The items are RAID.CON's lines after its leading empty one.
  std::string shown;
  for (size_t i = 0; i < list->ItemCount(); ++i) {
    auto* item = dynamic_cast<UIW_BUTTON*>(list->Item(i));
    ASSERT_NE(item, nullptr) << i;
    // An item is as wide as its text has characters, trailing blanks included: "RANK 0 " takes 7.
    EXPECT_EQ(item->relative.Width(), static_cast<int>(item->text.size())) << i;
    shown += item->text + "\n";
  }
  EXPECT_EQ("\n" + shown, kSpannedThenSingleText);
  EXPECT_FALSE(std::filesystem::exists(dir.path() + "/RAID.CON")) << "the list is not the file";

  // A name that no object in the window carries is reported as a failure, 1.
  EXPECT_EQ(WriteConfigurationText(SpannedThenSingle(), "NO_SUCH_LIST", window), 1);
  // The window is taken off the manager before it is deleted, so the manager is not left holding a
  // dead pointer.
  windows->Remove(window);
  delete window;
}

TEST_F(ConfigurationTextWindowTest, AFileThatCannotBeOpenedSaysUnableToPrintAndWritesNothing) {
  // The directory does not exist, so the open fails; the last check makes sure the write did not
  // create it.
  SetLogDirectory(dir.path() + "/missing");
  bool asked = false;
  // The answer is queued before the call, since the message comes up and is answered inside
  // WriteConfigurationText.
  user.Then("Unable to print", [] { return shelltest::MessageShown("Unable to print"); }, [&] {
    // Looked up before the click on OK, which closes the message and its buttons with it.
    asked = shelltest::ButtonWithText(shelltest::Front(), "~Cancel") != nullptr;
    shelltest::ClickAt(shelltest::ButtonWithText(shelltest::Front(), "~OK"));
  });
  EXPECT_EQ(WriteConfigurationText(SpannedThenSingle(), nullptr, nullptr), 1);
  EXPECT_TRUE(user.Done());
  EXPECT_TRUE(asked) << "the message offers OK and Cancel";
  EXPECT_FALSE(std::filesystem::exists(dir.path() + "/missing"));
}

}  // namespace
