/*
 * Exercises the screen file reader from the header down to single strings, on images that
 * ScreenImage assembles in memory. A test lays out directories, inodes and data blocks, hands the
 * bytes to OpenBytes and then asks for objects by path, which makes the reader walk from the root
 * directory through inode groups and block tables to the data. The fault tests start from one
 * valid image and change a few bytes, with offsets that depend on the order in which its blocks
 * were handed out.
 */
#include "shell/screen_file/screen_file.h"

#include <gtest/gtest.h>

#include <functional>

#include "tests/shell/screen_file/screen_image.h"

namespace {

// The i / 256 term makes blocks differ. With i * 7 alone the bytes would repeat every 256, as 7 *
// 256 is 0 in a uint8_t, and blocks read in the wrong order would still compare equal. With it,
// block 1 starts at seed + 1 and block 2 at seed + 2.
std::vector<uint8_t> Pattern(size_t size, uint8_t seed) {
  std::vector<uint8_t> v(size);
  for (size_t i = 0; i < size; ++i) v[i] = static_cast<uint8_t>(seed + i * 7 + i / 256);
  return v;
}

TEST(ScreenFileHeader, OpensOnlyAMagicAndVersionItCanRead) {
  struct Case {
    const char* what;
    uint8_t major, minor;
    uint16_t magic;
    size_t size;
    ScreenStatus expected;
    uint8_t readMinor;
  } cases[] = {
      {"3.2", 3, 2, 0x05AF, 1280, ScreenStatus::OK, 2},
      {"3.0 is read as 3.2", 3, 0, 0x05AF, 1280, ScreenStatus::OK, 2},
      {"later major", 4, 1, 0x05AF, 1280, ScreenStatus::OK, 1},
      {"wrong magic", 3, 2, 0xAF05, 1280, ScreenStatus::BAD_MAGIC, 0},
      {"major below 3", 2, 9, 0x05AF, 1280, ScreenStatus::BAD_VERSION, 0},
      {"shorter than the header", 3, 2, 0x05AF, 200, ScreenStatus::BAD_HEADER, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The constructor writes a valid header with the case's version; the magic is then overwritten
    // at offset 66 and the image cut to size. An empty image is 5 * 256 = 1280 bytes, so 1280
    // leaves it whole, while 200 ends inside the 256-byte header block.
    ScreenImage image(c.major, c.minor);
    image.Put16(66, c.magic);
    image.bytes.resize(c.size);
    ScreenFile file;
    EXPECT_EQ(file.OpenBytes(image.bytes), c.expected);
    EXPECT_EQ(file.IsOpen(), c.expected == ScreenStatus::OK);
    if (file.IsOpen()) {
      EXPECT_EQ(file.MinorVersion(), c.readMinor);
    }
  }
}

TEST(ScreenFileHeader, MissingFileCannotOpen) {
  ScreenFile file;
  EXPECT_EQ(file.Open("/nonexistent/RAIDSCRN.DAT"), ScreenStatus::CANNOT_OPEN);
}

// Root: UIW_WINDOW (1), UI_BITMAP (2, written as a wide entry), PLAIN (3, an object).
// UI_BITMAP: LOGO (4, wide entry), FREE (5, a free inode).
ScreenImage DirectoryImage() {
  ScreenImage image;
  std::vector<uint8_t> root, bitmaps, windows;
  AppendEntry(root, 1, 0, "UIW_WINDOW");
  AppendEntry(root, 2, 0, "UI_BITMAP", /*wide=*/true);
  AppendEntry(root, 3, 0, "PLAIN");
  AppendEntry(bitmaps, 4, 21, "LOGO", /*wide=*/true);
  AppendEntry(bitmaps, 5, 21, "FREE");
  image.Directory(0, root);
  image.Directory(1, windows);
  image.Directory(2, bitmaps);
  image.Object(3, 1, {1, 2, 3});
  image.Object(4, 1, {'a', 'b', 'c'});
  // Flags of 0 mark the inode as free. Its directory entry and its data are both in place, so a
  // reader that trusted the entry without looking at the inode's flags would return the 'x'.
  image.Object(5, 0, {'x'});
  return image;
}

TEST(ScreenFileDirectories, FindsNarrowAndWideEntriesByExactNameAlongPaths) {
  ScreenFile file;
  ASSERT_EQ(file.OpenBytes(DirectoryImage().bytes), ScreenStatus::OK);
  std::vector<uint8_t> bytes;
  ScreenDirEntry entry;
  ASSERT_EQ(file.OpenObject("~UI_BITMAP~LOGO", bytes, &entry), ScreenStatus::OK);
  EXPECT_EQ(bytes, (std::vector<uint8_t>{'a', 'b', 'c'}));
  EXPECT_EQ(entry.inode, 4u);
  EXPECT_EQ(entry.classId, 21);

  // A bare name is looked up in the current directory.
  EXPECT_EQ(file.OpenObject("LOGO", bytes), ScreenStatus::NOT_FOUND);
  ASSERT_EQ(file.ChangeDirectory("~UI_BITMAP"), ScreenStatus::OK);
  EXPECT_EQ(file.OpenObject("LOGO", bytes), ScreenStatus::OK);

  EXPECT_EQ(file.OpenObject("~UI_BITMAP~logo", bytes), ScreenStatus::NOT_FOUND);  // case-sensitive
  EXPECT_EQ(file.OpenObject("~UI_BITMAP~FREE", bytes), ScreenStatus::NOT_FOUND);  // free inode
  EXPECT_EQ(file.OpenObject("~NOWHERE~LOGO", bytes), ScreenStatus::NOT_FOUND);
  // PLAIN exists, but its inode has flags 1 without the 0x8000 that marks a directory, so the walk
  // stops there with a status other than that of a missing name.
  EXPECT_EQ(file.OpenObject("~PLAIN~LOGO", bytes), ScreenStatus::NOT_A_DIRECTORY);
  EXPECT_EQ(file.ChangeDirectory("~PLAIN"), ScreenStatus::NOT_A_DIRECTORY);
}

// The text before the first "~" is the file and the text after the last one is the object; what
// lies between is the directory and keeps its leading "~". With one "~" the directory is therefore
// empty, and with none the whole name is the object.
TEST(ScreenFileDirectories, SplitsKitNamesIntoFileDirectoryAndObject) {
  struct Case {
    const char* name;
    const char* file;
    const char* directory;
    const char* object;
  } cases[] = {
      {"RAIDSCRN.DAT~MAIN_RAID_WINDOW", "RAIDSCRN.DAT", "", "MAIN_RAID_WINDOW"},
      {"raidscrn.dat~UIW_WINDOW~REBUILD_PROGRESS", "raidscrn.dat", "~UIW_WINDOW", "REBUILD_PROGRESS"},
      {"F~A~B~C", "F", "~A~B", "C"},
      {"LOGO", "", "", "LOGO"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ScreenName n = SplitScreenName(c.name);
    EXPECT_EQ(n.file, c.file);
    EXPECT_EQ(n.directory, c.directory);
    EXPECT_EQ(n.object, c.object);
  }
}

// Objects of 22 and 150 blocks need the single- and the double-indirect table. Data blocks
// are handed out in reverse so that only the tables give the order.
TEST(ScreenFileObjects, ReadsLargeObjectsThroughSingleAndDoubleIndirectBlocks) {
  // Each count is one block past a limit. An inode points to 21 blocks directly and a 256-byte
  // table holds 128 block numbers, so the single table covers blocks 21 to 148: 22 needs its first
  // entry, and 150 needs the double table for block 149.
  for (uint32_t blocks : {22u, 150u}) {
    SCOPED_TRACE(blocks);
    ScreenImage image;
    std::vector<uint8_t> root;
    AppendEntry(root, 1, 0, "BIG");
    image.Directory(0, root);
    // Ten bytes short of full blocks, so the last block is partly used and the reader must stop at
    // the inode's size: 22 blocks hold 5622 bytes, not 5632.
    const std::vector<uint8_t> data = Pattern(blocks * 256 - 10, static_cast<uint8_t>(blocks));
    const uint16_t first = image.Alloc(blocks);
    std::vector<uint16_t> order(blocks);
    for (uint32_t i = 0; i < blocks; ++i) {
      order[i] = static_cast<uint16_t>(first + blocks - 1 - i);
      std::memcpy(image.Block(order[i]), data.data() + i * 256, std::min<size_t>(256, data.size() - i * 256));
    }
    const uint16_t single = image.Alloc(1);
    for (uint32_t i = 21; i < std::min(blocks, 149u); ++i) image.Put16(single * 256 + (i - 21) * 2, order[i]);
    uint16_t dbl = 0;
    if (blocks > 149) {
      dbl = image.Alloc(1);
      const uint16_t second = image.Alloc(1);
      // The double table holds numbers of further tables, not of data blocks. For 150 blocks it
      // has one entry, and that second table has one entry too, for block 149.
      image.Put16(dbl * 256, second);
      for (uint32_t i = 149; i < blocks; ++i) image.Put16(second * 256 + (i - 149) * 2, order[i]);
    }
    image.Inode(1, static_cast<uint32_t>(data.size()), 1, std::vector<uint16_t>(order.begin(), order.begin() + 21),
                single, dbl);

    ScreenFile file;
    ASSERT_EQ(file.OpenBytes(image.bytes), ScreenStatus::OK);
    std::vector<uint8_t> read;
    ASSERT_EQ(file.OpenObject("~BIG", read), ScreenStatus::OK) << file.LastError();
    EXPECT_EQ(read, data);
  }
}

TEST(ScreenFileInodes, FindsInodesThroughTheSingleAndDoubleGroupTables) {
  ScreenImage image;
  std::vector<uint8_t> root;
  AppendEntry(root, 1400, 0, "NEAR");               // group 87: the table at header offset 252
  AppendEntry(root, 9600, 0, "FAR", /*wide=*/true);  // group 600: through the table at 254
  image.Directory(0, root);
  // A group holds 16 inodes, so 1400 is slot 8 of group 87 and 9600 is slot 0 of group 600. The
  // groups must exist before Object writes the inodes, and their blocks must be passed on, or the
  // inodes would land in group 0. Call this once a group: a second call would point the table at a
  // fresh, empty run.
  const uint16_t nearGroup = image.GroupBlockAt(1400 / 16);
  const uint16_t farGroup = image.GroupBlockAt(9600 / 16);
  image.Object(1400, 1, {'n'}, nearGroup);
  image.Object(9600, 1, {'f', 'f'}, farGroup);

  ScreenFile file;
  ASSERT_EQ(file.OpenBytes(image.bytes), ScreenStatus::OK);
  std::vector<uint8_t> bytes;
  ASSERT_EQ(file.OpenObject("~NEAR", bytes), ScreenStatus::OK) << file.LastError();
  EXPECT_EQ(bytes, (std::vector<uint8_t>{'n'}));
  ASSERT_EQ(file.OpenObject("~FAR", bytes), ScreenStatus::OK) << file.LastError();
  EXPECT_EQ(bytes, (std::vector<uint8_t>{'f', 'f'}));
}

// Root (0) -> UIW_WINDOW (1) -> W1 (2, 300 bytes in two blocks), with spare blocks so that
// sizes up to 40 blocks stay inside the file.
constexpr size_t INODE2 = 256 + 2 * 64;
ScreenImage FaultBase(uint32_t windowsInode = 1) {
  ScreenImage image;
  std::vector<uint8_t> root, windows;
  AppendEntry(root, windowsInode, 0, "UIW_WINDOW", /*wide=*/windowsInode != 1);
  AppendEntry(windows, 2, 1007, "W1");
  AppendEntry(windows, 1, 0, "LOOP");  // a directory that holds itself
  // The root must be written first. Blocks 0 to 4 are taken from the start, so its entries land in
  // block 5, where the fault cases look for them. A windowsInode other than 1 changes just the
  // root's entry; the directory itself stays at inode 1, as those cases fail before reaching it.
  image.Directory(0, root);
  image.Directory(1, windows);
  image.Object(2, 1, Pattern(300, 1));
  image.Alloc(40);
  return image;
}

TEST(ScreenFileFaults, DamagedFilesGiveAStatusNeverAnOverrunOrALoop) {
  const size_t rootEntries = 5 * 256;  // the root directory's data block
  struct Case {
    const char* what;
    std::function<void(ScreenImage&)> damage;
    ScreenStatus expected;
    uint32_t windowsInode = 1;  // the root's entry for UIW_WINDOW
  } cases[] = {
      {"intact", [](ScreenImage&) {}, ScreenStatus::OK},
      {"data block past the end", [](ScreenImage& i) { i.Put16(INODE2 + 14, 60000); }, ScreenStatus::BAD_BLOCK},
      {"data block 0 (the header)", [](ScreenImage& i) { i.Put16(INODE2 + 14, 0); }, ScreenStatus::BAD_BLOCK},
      {"size larger than the file", [](ScreenImage& i) { le::Put32(&i.bytes[INODE2], 0x7FFFFFFF); },
       ScreenStatus::BAD_OBJECT_SIZE},
      {"size needing a missing single table", [](ScreenImage& i) { le::Put32(&i.bytes[INODE2], 22 * 256); },
       ScreenStatus::BAD_BLOCK},
      {"single table past the end",
       [](ScreenImage& i) {
         // 22 blocks still fit in the 49-block file, so the size passes and the reader gets as far
         // as the single table, which block 21 needs.
         le::Put32(&i.bytes[INODE2], 22 * 256);
         i.Put16(INODE2 + 54, 65535);
       },
       ScreenStatus::BAD_BLOCK},
      {"group block past the end", [](ScreenImage& i) { i.Put16(88, 5000); }, ScreenStatus::BAD_BLOCK},
      {"group block whose four blocks overrun the end",
       [](ScreenImage& i) { i.Put16(88, static_cast<uint16_t>(i.bytes.size() / 256 - 2)); }, ScreenStatus::BAD_BLOCK},
      {"group table past the end (inode 2000, group 125)", [](ScreenImage& i) { i.Put16(252, 60000); },
       ScreenStatus::BAD_BLOCK, 2000},
      {"double group table past the end (inode 9600)", [](ScreenImage& i) { i.Put16(254, 60000); },
       ScreenStatus::BAD_BLOCK, 9600},
      {"inode beyond the last group", [](ScreenImage&) {}, ScreenStatus::BAD_INODE, 0xFFFFFFF0},
      {"directory entry cut short", [](ScreenImage& i) { le::Put32(&i.bytes[256], le::Get32(&i.bytes[256]) - 1); },
       ScreenStatus::TRUNCATED},
      {"entry name over 64 characters", [](ScreenImage& i) { i.Put16(rootEntries + 8, 65); },
       ScreenStatus::STRING_TOO_LONG},
      {"free inode", [](ScreenImage& i) { i.Put16(INODE2 + 60, 0); }, ScreenStatus::NOT_FOUND},
      {"root not a directory", [](ScreenImage& i) { i.Put16(256 + 60, 1); }, ScreenStatus::NOT_A_DIRECTORY},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScreenImage image = FaultBase(c.windowsInode);
    c.damage(image);
    ScreenFile file;
    // Opening succeeds even where the header's group numbers are damaged; the fault shows when a
    // lookup follows them.
    ASSERT_EQ(file.OpenBytes(image.bytes), ScreenStatus::OK);
    std::vector<uint8_t> bytes;
    EXPECT_EQ(file.OpenObject("~UIW_WINDOW~W1", bytes), c.expected) << file.LastError();
    if (c.expected == ScreenStatus::OK) {
      EXPECT_EQ(bytes, Pattern(300, 1));
    } else {
      EXPECT_FALSE(file.LastError().empty());
    }
  }
}

TEST(ScreenFileFaults, ACyclicDirectoryOnlyCostsOneStepPerPathComponent) {
  ScreenFile file;
  ASSERT_EQ(file.OpenBytes(FaultBase().bytes), ScreenStatus::OK);
  std::vector<uint8_t> bytes;
  // LOOP names the directory it lies in, so each LOOP in the path reads the same entries again and
  // W1 is still found at the end. The path's length bounds the walk, with no need to detect the
  // cycle.
  EXPECT_EQ(file.OpenObject("~UIW_WINDOW~LOOP~LOOP~LOOP~W1", bytes), ScreenStatus::OK);
  EXPECT_EQ(file.OpenObject("~UIW_WINDOW~LOOP~LOOP~NONE", bytes), ScreenStatus::NOT_FOUND);
}

TEST(ScreenByteReaderTest, ReadsNarrowAndWideStringsAndRefusesOverlongOnes) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    size_t max;
    ScreenStatus expected;
    std::string text;
  };
  std::vector<uint8_t> narrow, wide, over, cut, empty;
  AppendString(narrow, "OK_BUTTON");
  AppendWideString(wide, "Hello");
  AppendString(over, std::string(33, 'X'));
  // Announces ten characters and supplies one, so the length is within the field but the data runs
  // out.
  Append16(cut, 10);
  cut.push_back('a');
  Append16(empty, 0);
  // The wide length word is 0x8000 plus the count, 0x8005 for "Hello", and 'H' is stored as
  // 0x4148, of which 0x48 is kept. The empty string is read with a maximum of 0, the smallest
  // field that can hold it.
  const Case cases[] = {
      {"8-bit", narrow, 32, ScreenStatus::OK, "OK_BUTTON"},
      {"16-bit keeps the low bytes", wide, 32, ScreenStatus::OK, "Hello"},
      {"empty", empty, 0, ScreenStatus::OK, ""},
      {"longer than its field of 32", over, 32, ScreenStatus::STRING_TOO_LONG, ""},
      {"33 fits a field of 64", over, 64, ScreenStatus::OK, std::string(33, 'X')},
      {"characters past the end", cut, 64, ScreenStatus::TRUNCATED, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScreenByteReader r(c.bytes);
    std::string s;
    EXPECT_EQ(r.ReadString(s, c.max), c.expected);
    if (c.expected == ScreenStatus::OK) {
      EXPECT_EQ(s, c.text);
      // The cursor must end right behind the string, as the next field is read from there: wide
      // "Hello" takes 2 + 5 * 2 = 12 bytes.
      EXPECT_EQ(r.Remaining(), 0u);
    } else {
      EXPECT_EQ(r.Position(), 0u);  // a failed read leaves the cursor where it was
    }
  }
}

}  // namespace
