// Drives and directory searches over Windows-form paths, on a drive table of the test's own
// over a scratch directory.
#include "platform/win32/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/kit/wildcard.h"
#include "platform/win32/kernel.h"

namespace {

// Builds a small tree with a drive table over it. Tests change the process's current directory and
// the table, both of which outlast a test, so TearDown restores them.
class FilesTest : public ::testing::Test {
protected:
  void SetUp() override {
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    saved_ = cwd;
    // mkdtemp writes the name it chose into this array, so it cannot be a pointer to a literal.
    char tmpl[] = "/tmp/arraymgr-files-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    scratch_ = tmpl;
    home_ = scratch_ + "/home";
    // Parents come before their children, since mkdir makes one level at a time.
    for (const char* d : {"/home", "/home/fw", "/home/fw/Sub", "/home/net", "/floppy", "/cd"})
      ASSERT_EQ(mkdir((scratch_ + d).c_str(), 0755), 0);
    Write(home_ + "/fw/Alpha.BIN", "0123456789");
    Write(home_ + "/fw/beta.bin", "b");
    Write(home_ + "/fw/.hidden", "");
    Write(home_ + "/fw/ReadOnly.txt", "r");
    // With no write bit left, the file is reported as FILE_ATTRIBUTE_READONLY.
    chmod((home_ + "/fw/ReadOnly.txt").c_str(), 0444);
    // Letters come in both cases and roots with and without a final slash. The roots nest: n: lies
    // inside h:, and h: inside c:, so one path can fit several drives.
    win32::SetDriveTable({{'c', DRIVE_FIXED, "/"},
                          {'H', DRIVE_FIXED, home_ + "/"},
                          {'a', DRIVE_REMOVABLE, scratch_ + "/floppy"},
                          {'n', DRIVE_REMOTE, home_ + "/net"},
                          {'d', DRIVE_CDROM, scratch_ + "/cd"},
                          {'1', DRIVE_FIXED, "/"},          // no letter: left out
                          {'r', DRIVE_FIXED, "relative"}});  // no absolute root: left out
  }
  void TearDown() override {
    win32::ResetDriveTable();
    // Leave the scratch tree before it is deleted; a test may have made one of its directories
    // current.
    ASSERT_EQ(chdir(saved_.c_str()), 0);
    std::string command = "rm -rf '" + scratch_ + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
  }
  static void Write(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

  struct Found {
    std::string name;
    DWORD attributes;
    DWORD size;
  };
  // Every entry of a search, or the error when it finds none.
  static std::vector<Found> Search(const char* pattern, DWORD* error = nullptr) {
    std::vector<Found> out;
    WIN32_FIND_DATAA data;
    HANDLE h = FindFirstFileA(pattern, &data);
    // The error is written only when the search fails to start, so a caller sets its variable to 0
    // beforehand to tell the two outcomes apart.
    if (h == INVALID_HANDLE_VALUE) {
      if (error) *error = GetLastError();
      return out;
    }
    // FindFirstFileA has already filled in the first entry, so it is stored before the next one is
    // asked for.
    do out.push_back({data.cFileName, data.dwFileAttributes, data.nFileSizeLow});
    while (FindNextFileA(h, &data));
    // Read the error before FindClose, which may set another.
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
    EXPECT_TRUE(FindClose(h));
    EXPECT_FALSE(FindNextFileA(h, &data)) << "closed";
    return out;
  }
  static std::vector<std::string> Names(const std::vector<Found>& found) {
    std::vector<std::string> names;
    for (const Found& f : found) names.push_back(f.name);
    return names;
  }

  std::string saved_, scratch_, home_;
};

TEST_F(FilesTest, DrivesComeFromTheTable) {
  struct Case {
    const char* root;
    UINT type;
  } cases[] = {
      {"c:\\", DRIVE_FIXED},     {"H:\\", DRIVE_FIXED},    {"h:", DRIVE_FIXED},        {"a:/", DRIVE_REMOVABLE},
      {"n:\\", DRIVE_REMOTE},    {"d:\\", DRIVE_CDROM},    {"q:\\", DRIVE_NO_ROOT_DIR}, {"r:\\", DRIVE_NO_ROOT_DIR},
      {"h:\\fw", DRIVE_NO_ROOT_DIR}, {"", DRIVE_NO_ROOT_DIR}, {"hh", DRIVE_NO_ROOT_DIR},
  };
  // A root is a letter and a colon with or without one slash of either kind. "h:\\fw" is a
  // directory below a root and "hh" has no colon, so both give DRIVE_NO_ROOT_DIR.
  for (const Case& c : cases) EXPECT_EQ(GetDriveTypeA(c.root), c.type) << c.root;
  // Bit 0 stands for a:, so c: is bit 2, d: bit 3, h: bit 7 and n: bit 13. The two entries left
  // out of the table set no bit.
  EXPECT_EQ(GetLogicalDrives(), (1u << 0) | (1u << 2) | (1u << 3) | (1u << 7) | (1u << 13));
  ASSERT_TRUE(SetCurrentDirectoryA("a:\\"));
  EXPECT_EQ(GetDriveTypeA(nullptr), DRIVE_REMOVABLE) << "the current directory's drive";
  // The built-in table has c: and h: but no d:, which shows that the test's table is gone.
  win32::ResetDriveTable();
  EXPECT_EQ(GetDriveTypeA("c:\\"), DRIVE_FIXED);
  EXPECT_EQ(GetDriveTypeA("h:\\"), DRIVE_FIXED);
  EXPECT_EQ(GetDriveTypeA("d:\\"), DRIVE_NO_ROOT_DIR);
}

TEST_F(FilesTest, ADirectorySearchGivesNamesInTheirCaseWithTheirAttributes) {
  std::vector<Found> found = Search("h:\\fw\\*.*");
  // "Sub" has no dot and still matches "*.*" in a search, though WildcardMatch itself refuses such
  // a name. The order ignores case: by byte value "beta.bin" would come after "Sub".
  EXPECT_EQ(Names(found),
            (std::vector<std::string>{".", "..", ".hidden", "Alpha.BIN", "beta.bin", "ReadOnly.txt", "Sub"}));
  for (const Found& f : found) {
    // The comparison is for equality, so NORMAL stands only where no other attribute does, and a
    // leading dot alone makes a file hidden.
    DWORD want = FILE_ATTRIBUTE_NORMAL;
    if (f.name == "." || f.name == ".." || f.name == "Sub") want = FILE_ATTRIBUTE_DIRECTORY;
    if (f.name == ".hidden") want = FILE_ATTRIBUTE_HIDDEN;
    if (f.name == "ReadOnly.txt") want = FILE_ATTRIBUTE_READONLY;
    EXPECT_EQ(f.attributes, want) << f.name;
    if (f.name == "Alpha.BIN") {
      EXPECT_EQ(f.size, 10u);
    }
  }
}

TEST_F(FilesTest, PatternsPathsAndTheirErrors) {
  // The patterns without a drive letter below are resolved against this directory.
  ASSERT_TRUE(SetCurrentDirectoryA("h:\\"));
  struct Case {
    const char* pattern;
    std::vector<std::string> names;
    DWORD error;  // when none is found
  } cases[] = {
      {"h:\\fw\\*.bin", {"Alpha.BIN", "beta.bin"}, 0},
      {"h:\\FW\\b?ta.*", {"beta.bin"}, 0},  // an element in another case stands for the one there
      {"h:/fw/*.txt", {"ReadOnly.txt"}, 0},
      {"fw\\sub", {"Sub"}, 0},              // relative to the current directory
      {"\\fw\\a*", {"Alpha.BIN"}, 0},       // from the current drive's root
      {"h:\\fw\\Sub\\..\\beta.bin", {"beta.bin"}, 0},
      {"h:\\*.*", {"fw", "net"}, 0},        // a drive's root has no "." and ".."
      {"n:\\*.*", {}, ERROR_FILE_NOT_FOUND},
      {"h:\\fw\\*.zip", {}, ERROR_FILE_NOT_FOUND},
      {"h:\\nothing\\*.*", {}, ERROR_PATH_NOT_FOUND},
      {"q:\\*.*", {}, ERROR_PATH_NOT_FOUND},
  };
  for (const Case& c : cases) {
    // Stays 0 when something is found, which is what the successful cases expect.
    DWORD error = 0;
    // An existing directory without a match gives ERROR_FILE_NOT_FOUND, as the empty n: root does.
    // A missing directory or an unknown drive gives ERROR_PATH_NOT_FOUND.
    EXPECT_EQ(Names(Search(c.pattern, &error)), c.names) << c.pattern;
    EXPECT_EQ(error, c.error) << c.pattern;
  }
}

TEST_F(FilesTest, ADirectoryIsOnTheDriveWhoseRootIsItsLongestPrefix) {
  // Both c: at "/" and h: at home_ contain this path; the longer root wins.
  EXPECT_EQ(win32::ToWindowsPath(home_ + "/fw/Sub"), "h:\\fw\\Sub");
  EXPECT_EQ(win32::ToWindowsPath(home_), "h:\\");
  EXPECT_EQ(win32::ToWindowsPath(home_ + "/net/"), "n:\\");
  // The path ends in "homenet". It begins with the characters of h:'s root, but no slash follows
  // them, so it belongs to c:.
  std::string beside = "c:" + (home_ + "net");  // a name that only starts like h:'s root
  std::replace(beside.begin(), beside.end(), '/', '\\');
  EXPECT_EQ(win32::ToWindowsPath(home_ + "net"), beside) << "not under h:";
  EXPECT_EQ(win32::ToWindowsPath("relative"), "");
  std::string linuxPath;
  ASSERT_TRUE(win32::ToLinuxPath("H:\\FW\\sub", linuxPath));
  // The result has the case of the names on disk, "fw" and "Sub", not that of the request.
  EXPECT_EQ(linuxPath, home_ + "/fw/Sub");
  EXPECT_FALSE(win32::ToLinuxPath("q:\\x", linuxPath));
  ASSERT_TRUE(SetCurrentDirectoryA("h:\\fw\\sub"));
  EXPECT_EQ(win32::CurrentWindowsDirectory(), "h:\\fw\\Sub");
  // Counted from a: as 0, so h: is 7, the same number as its bit in GetLogicalDrives.
  EXPECT_EQ(win32::CurrentDriveIndex(), 7);
  EXPECT_FALSE(SetCurrentDirectoryA("q:\\"));
  EXPECT_FALSE(SetCurrentDirectoryA("h:\\nothing"));
  EXPECT_EQ(win32::CurrentWindowsDirectory(), "h:\\fw\\Sub") << "a failed change leaves it";
  // Without c: at "/" nothing covers the root directory, so the index there is -1.
  win32::SetDriveTable({{'h', DRIVE_FIXED, home_}});
  ASSERT_EQ(chdir("/"), 0);
  EXPECT_EQ(win32::CurrentDriveIndex(), -1) << "on no drive";
}

TEST(WildcardMatch, StarsAndQuestionMarks) {
  struct Case {
    const char* pattern;
    const char* name;
    bool ignoreCase;
    bool match;
  } cases[] = {
      {"*.*", "a.bin", false, true},       {"*.bin", "fw.bin", false, true},  {"*.bin", "fw.BIN", false, false},
      {"*.bin", "fw.BIN", true, true},     {"f?.bin", "fw.bin", false, true}, {"f?.bin", "f.bin", false, false},
      {"*", "", false, true},              {"?", "", false, false},           {"a*b*c", "aXbYbZc", false, true},
      {"a*b*c", "aXbYbZ", false, false},   {"**x", "x", false, true},         {"", "", false, true},
      {"", "a", false, false},             {"*.*", "noext", false, false},     {"*a", "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb", false, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(WildcardMatch(c.pattern, c.name, c.ignoreCase), c.match) << c.pattern << " " << c.name;
  // A null pattern matches nothing.
  EXPECT_FALSE(WildcardMatch(nullptr, "a"));
}

}  // namespace
