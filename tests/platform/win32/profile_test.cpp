// Profile files: lookups without regard to case, values cut to the buffer, the key and
// section lists, and lines that are skipped and named while the rest reads.
#include "platform/win32/profile.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/support/scratch_directory.h"

namespace {

// Each test writes its own modems.ini in a scratch directory. Get reads it through the API and
// checks the buffer's edges on every lookup.
class ProfileFile : public ::testing::Test {
protected:
  void SetUp() override { path_ = scratch_.PathOf("modems.ini"); }
  void Write(const std::string& text) { std::ofstream(path_, std::ios::binary) << text; }
  std::string Get(const char* section, const char* key, const char* fallback = "none", DWORD size = 80) {
    // One byte more than the API is told about: if the last one is no longer 'Z', the call wrote
    // past its size.
    std::vector<char> out(size + 1, 'Z');
    DWORD n = GetPrivateProfileStringA(section, key, fallback, out.data(), size, path_.c_str());
    EXPECT_EQ(out[n], '\0');
    EXPECT_EQ(out[size], 'Z') << "written past the buffer";
    return std::string(out.data(), n);
  }
  testing_support::ScratchDirectory scratch_{"profiletest"};
  std::string path_;
};

TEST_F(ProfileFile, ValuesAreFoundWithoutRegardToCase) {
  // Both line endings are mixed on purpose; a "\r" left on a value would make count read as "2\r".
  Write("; modem database\r\n"
        "[modems]\r\n"
        "count = 2\r\n"
        "ID0=Hayes Smartmodem\r\n"
        "\r\n"
        "[Hayes Smartmodem]\n"
        "  dial_prefix =  ATDT  \n"
        "dial_suffix=\"^M\"\n"
        "hangup_prefix=\n"
        "dial_prefix=ATDP\n"
        "[MODEMS]\n"
        "count=9\n");
  struct Case {
    const char* section;
    const char* key;
    const char* expected;
  } cases[] = {
      {"modems", "count", "2"},              // the first of two sections of a name counts
      {"MoDeMs", "COUNT", "2"},
      {"modems", "id0", "Hayes Smartmodem"},
      {"hayes smartmodem", "dial_prefix", "ATDT"},  // blanks dropped, the first key counts
      {"Hayes Smartmodem", "dial_suffix", "^M"},    // quotes dropped
      {"Hayes Smartmodem", "hangup_prefix", ""},    // present and empty
      {"Hayes Smartmodem", "initialize", "none"},   // missing: the default
      {"other", "count", "none"},
  };
  for (const Case& c : cases) EXPECT_EQ(Get(c.section, c.key), c.expected) << c.section << " " << c.key;
  // A null default counts as an empty one.
  EXPECT_EQ(Get("modems", "ID1", nullptr), "");
  // Comments, blank lines and repeated sections or keys are no problems, even though the later
  // duplicates are not used.
  EXPECT_TRUE(win32::CheckProfileFile(path_).empty());
}

TEST_F(ProfileFile, ValuesAndListsAreCutToTheBuffer) {
  Write("[m]\nlong=" + std::string(100, 'x') + "\nb=1\n[n]\n");
  // 80 bytes hold 79 characters and the terminator; a size of 1 leaves room for the terminator
  // alone.
  EXPECT_EQ(Get("m", "long", "none", 80), std::string(79, 'x'));
  EXPECT_EQ(Get("m", "long", "none", 1), "");
  // The default is cut by the same rule: four characters in five bytes.
  EXPECT_EQ(Get("m", "missing", "a default longer than the room", 5), "a de");
  char none = 'Z';
  // With a size of 0 not even a terminator is written.
  EXPECT_EQ(GetPrivateProfileStringA("m", "long", "d", &none, 0, path_.c_str()), 0u);
  EXPECT_EQ(none, 'Z');

  char list[16];
  // A null key lists the section's keys, each with its own terminator and one more at the end. The
  // count leaves out that last one: "long", "b" and their terminators make 7.
  DWORD n = GetPrivateProfileStringA("m", nullptr, "", list, sizeof list, path_.c_str());
  EXPECT_EQ(std::string(list, n + 1), std::string("long\0b\0\0", 8));
  n = GetPrivateProfileStringA(nullptr, nullptr, "", list, sizeof list, path_.c_str());
  EXPECT_EQ(std::string(list, n + 1), std::string("m\0n\0\0", 5));
  n = GetPrivateProfileStringA("m", nullptr, "", list, 5, path_.c_str());
  // A list that is cut returns the size less two, because it still ends in two terminators: 5 - 2
  // = 3.
  EXPECT_EQ(n, 3u);
  EXPECT_EQ(std::string(list, 5), std::string("lon\0\0", 5));
  n = GetPrivateProfileStringA("n", nullptr, "", list, sizeof list, path_.c_str());
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(list[0], '\0');
}

TEST_F(ProfileFile, AMissingOrOversizedFileGivesTheDefault) {
  EXPECT_EQ(Get("modems", "count"), "none");
  EXPECT_TRUE(win32::CheckProfileFile(path_).empty());
  // The semicolons are a comment, so only the size can make the file unreadable; its good first
  // lines are not used either.
  Write("[modems]\ncount=3\n" + std::string(win32::kMaxProfileFileSize, ';'));
  EXPECT_EQ(Get("modems", "count"), "none");
  std::vector<win32::ProfileProblem> problems = win32::CheckProfileFile(path_);
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems[0].line, 0);
}

TEST_F(ProfileFile, BadLinesAreSkippedAndNamedTheRestReads) {
  // The length is passed because the text contains a zero byte, at which a plain literal would
  // end. It must be changed along with the text.
  Write(std::string("orphan=1\n"
                    "[modems\n"
                    "[modems]\n"
                    "count=1\n"
                    "just some words\n"
                    "=value\n"
                    "ID0=A\0B\n"
                    "ID0=Acme 56K\n"
                    "[ ]\n"
                    "ID1=lost with its section\n"
                    "[modems]\n",
                    117));
  EXPECT_EQ(Get("modems", "count"), "1");
  EXPECT_EQ(Get("modems", "ID0"), "Acme 56K");
  std::vector<int> lines;
  for (const win32::ProfileProblem& p : win32::CheckProfileFile(path_)) {
    lines.push_back(p.line);
    EXPECT_FALSE(p.reason.empty());
  }
  EXPECT_EQ(Get("modems", "ID1"), "none");
  EXPECT_EQ(lines, (std::vector<int>{1, 2, 5, 6, 7, 9, 10}));
}

}  // namespace
