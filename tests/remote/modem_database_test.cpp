// The modem database: the list of modems by count and IDn, one modem's command strings, and
// lines that are skipped and named while the rest reads.
#include "remote/modem_database.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "tests/support/scratch_directory.h"

namespace {

// Each test gets its own scratch directory and passes it to the readers, so no modems.ini outside
// it affects the results. `scratch` must stay declared before `dir`, which is initialised from its
// path.
class ModemDatabase : public ::testing::Test {
protected:
  // Binary mode keeps "\r\n" exactly as given. The temporary stream closes at the end of the
  // statement, so the text is on disk before the next read, and each call replaces the earlier
  // file.
  void Write(const std::string& text) { std::ofstream(dir + "/modems.ini", std::ios::binary) << text; }
  testing_support::ScratchDirectory scratch{"modemstest"};
  std::string dir = scratch.path();
};

TEST_F(ModemDatabase, TheFileIsFoundInTheWorkingDirectoryByASlashPath) {
  char here[4096];
  ASSERT_NE(getcwd(here, sizeof here), nullptr);
  EXPECT_EQ(ModemsIniPath(), std::string(here) + "/modems.ini");
  EXPECT_EQ(ModemsIniPath(dir), dir + "/modems.ini");
  EXPECT_FALSE(ModemsIniExists(dir));
  Write("[modems]\n");
  EXPECT_TRUE(ModemsIniExists(dir));
}

TEST_F(ModemDatabase, TheNamesFollowCountAndTheIdKeys) {
  // Both the count and the 300 keys exceed kMaxModems, so only the cap can end the list: ID0 to
  // ID255 are read, and "Modem 255" comes last.
  std::string many = "[modems]\ncount=1000\n";
  for (int i = 0; i < 300; ++i) many += "ID" + std::to_string(i) + "=Modem " + std::to_string(i) + "\n";
  struct Case {
    const char* what;
    std::string file;
    std::vector<std::string> names;
  } cases[] = {
      {"no file", "", {}},
      {"no count", "[modems]\nID0=A\n", {}},
      {"count=0", "[modems]\ncount=0\nID0=A\n", {}},
      {"count not a number", "[modems]\ncount=none\nID0=A\n", {}},
      {"a missing and an empty ID", "[modems]\ncount=4\nID0=Acme 56K\nID2=\nID3=Hayes\n", {"Acme 56K", "Hayes"}},
      {"IDs without regard to case", "[MODEMS]\nCount=2\nid0=a\nId1=b\n", {"a", "b"}},
  };
  for (const Case& c : cases) {
    // An empty string stands for no file at all, not for an empty file.
    if (c.file.empty()) unlink((dir + "/modems.ini").c_str());
    else Write(c.file);
    EXPECT_EQ(ReadModemNames(dir), c.names) << c.what;
  }
  Write(many);
  std::vector<std::string> names = ReadModemNames(dir);
  ASSERT_EQ(names.size(), static_cast<size_t>(kMaxModems));
  EXPECT_EQ(names.back(), "Modem 255");
}

TEST_F(ModemDatabase, AProfileIsFilledOnlyFromASectionWithADialPrefix) {
  Write("[modems]\ncount=3\nID0=Acme 56K\nID1=Bare\nID2=Silent\n"
        "[Acme 56K]\n"
        "dial_prefix=ATDT\n"
        "dial_suffix=^M\n"
        "hangup_prefix=+++\n"
        "hangup_suffix=ATH0^M\n"
        "initialize=AT&F&C1&D2S0=0V1X4^M\n"
        "[Bare]\n"
        "dial_prefix=\n"
        "[Silent]\n"
        "dial_suffix=^M\n");
  ModemProfile profile;
  // The section is [Acme 56K]; the lower-case name shows that the lookup ignores case.
  ASSERT_EQ(ReadModemProfile("acme 56k", profile, dir), 1);
  EXPECT_EQ(profile.dialPrefix, "ATDT");
  EXPECT_EQ(profile.dialSuffix, "^M");
  EXPECT_EQ(profile.hangupPrefix, "+++");
  EXPECT_EQ(profile.hangupSuffix, "ATH0^M");
  EXPECT_EQ(profile.initialize, "AT&F&C1&D2S0=0V1X4^");  // cut to 19

  // `profile` still holds the Acme strings, so the empty results below also prove that a
  // successful read overwrites fields whose keys are missing.
  ASSERT_EQ(ReadModemProfile("Bare", profile, dir), 1);  // present, if empty
  EXPECT_EQ(profile.dialPrefix, "");
  EXPECT_EQ(profile.hangupSuffix, "");  // missing: empty, never "none"
  EXPECT_EQ(profile.initialize, "");

  // A read that returns 0 must leave the caller's profile as it was.
  ModemProfile untouched{"a", "b", "c", "d", "e"};
  ModemProfile kept = untouched;
  EXPECT_EQ(ReadModemProfile("Silent", kept, dir), 0);  // no dial_prefix
  EXPECT_EQ(ReadModemProfile("Nowhere", kept, dir), 0);
  EXPECT_EQ(ReadModemProfile("", kept, dir), 0);
  EXPECT_EQ(kept.dialPrefix, "a");
  EXPECT_EQ(kept.initialize, "e");
  unlink((dir + "/modems.ini").c_str());
  EXPECT_EQ(ReadModemProfile("Acme 56K", kept, dir), 0);
  EXPECT_EQ(kept.hangupPrefix, "c");

  char out[kModemsSettingSize];
  // The file is gone by now, so the default is copied out; 4 is the length of "none" without its
  // terminator.
  EXPECT_EQ(ReadModemsSetting("modems", "count", "none", out, sizeof out, dir), 4u);
  EXPECT_STREQ(out, "none");
}

TEST_F(ModemDatabase, ABadLineIsNamedWithItsNumberAndTheRestReads) {
  Write("[modems]\r\ncount=2\r\nID0=Acme\r\nthis line is broken\r\nID1=Hayes\r\n[Acme\r\n[Acme]\r\ndial_prefix=ATDT\r\n");
  EXPECT_EQ(ReadModemNames(dir), (std::vector<std::string>{"Acme", "Hayes"}));
  ModemProfile profile;
  EXPECT_EQ(ReadModemProfile("Acme", profile, dir), 1);
  EXPECT_EQ(profile.dialPrefix, "ATDT");
  std::vector<std::string> problems = ModemDatabaseProblems(dir);
  ASSERT_EQ(problems.size(), 2u);
  // rfind from position 0 tests for a prefix, leaving the wording after the line number free.
  EXPECT_EQ(problems[0].rfind("modems.ini line 4: ", 0), 0u) << problems[0];
  EXPECT_EQ(problems[1].rfind("modems.ini line 6: ", 0), 0u) << problems[1];
}

}  // namespace
