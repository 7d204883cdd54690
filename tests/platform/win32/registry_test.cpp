/*
 * Drives the registry calls against a text file kept in a scratch directory. Values go in through
 * the API and are checked both by reading them back and by searching the text of the file. The
 * fixture points the registry at a directory of its own before a test and takes that setting away
 * afterwards, so a test begins with no registry file. Covered are persistence, lookup without
 * regard to case, exact round trips of type and bytes, error codes, and the permission bits on the
 * file.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/win32/registry.h"
#include "tests/support/scratch_directory.h"

namespace {

class Registry : public ::testing::Test {
protected:
  // The "state" part is not created here, so the first key a test creates also has to make the
  // directory.
  void SetUp() override {
    dir_ = scratch_.path();
    win32::SetRegistryDirectory(dir_ + "/state");
  }
  // Runs before scratch_ is destroyed, so the setting stops naming this test's directory while the
  // directory still exists.
  void TearDown() override {
    win32::SetRegistryDirectory("");
  }
  // Binary mode keeps the bytes as stored. A file that cannot be opened gives an empty string, the
  // same as an empty file.
  static std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  testing_support::ScratchDirectory scratch_{"regtest"};
  // Kept so that tests can put files of their own beside the state directory.
  std::string dir_;
};

constexpr const char* kSourceKey = "SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\Keystage";

TEST_F(Registry, ValuesSurviveInTheFileAndKeysMatchWithoutCase) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyA(HKEY_LOCAL_MACHINE, kSourceKey, &key), ERROR_SUCCESS);
  const char path[] = "/opt/arraymgr/arraymgr";
  // sizeof counts the terminating NUL: 22 characters make 23 bytes, the size the query below must
  // report.
  ASSERT_EQ(RegSetValueExA(key, "EventMessageFile", 0, REG_SZ, reinterpret_cast<const BYTE*>(path), sizeof path),
            ERROR_SUCCESS);
  DWORD two = 2;
  ASSERT_EQ(RegSetValueExA(key, "TypesSupported", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&two), 4),
            ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);

  std::string file = ReadFile(win32::RegistryFile());
  // A parent that was never created by name has its own section. The bracket straight after
  // CurrentControlSet rules out a match on a longer path.
  EXPECT_NE(file.find("[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet]\n"), std::string::npos) << file;
  // The text form shows no NUL, yet reading the value back gives all 23 bytes.
  EXPECT_NE(file.find("\"EventMessageFile\"=sz:\"/opt/arraymgr/arraymgr\"\n"), std::string::npos) << file;
  EXPECT_NE(file.find("\"TypesSupported\"=dword:00000002\n"), std::string::npos) << file;

  HKEY again = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "system\\currentcontrolset\\services\\eventlog\\application\\KEYSTAGE",
                          0, KEY_READ, &again),
            ERROR_SUCCESS);
  char text[64] = {};
  DWORD type = 0, size = sizeof text;
  // size goes in as the room available, 64, and comes out as the bytes stored, 23.
  ASSERT_EQ(RegQueryValueExA(again, "eventmessagefile", nullptr, &type, reinterpret_cast<BYTE*>(text), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(size, sizeof path) << "the terminating NUL is kept";
  EXPECT_STREQ(text, path);
  // Creating an existing key opens it and keeps its values.
  HKEY reopened = nullptr;
  ASSERT_EQ(RegCreateKeyA(HKEY_LOCAL_MACHINE, kSourceKey, &reopened), ERROR_SUCCESS);
  DWORD number = 0;
  // The earlier query left 23 here, which would promise more room than the 4 bytes of number.
  size = 4;
  EXPECT_EQ(RegQueryValueExA(reopened, "TypesSupported", nullptr, &type, reinterpret_cast<BYTE*>(&number), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(number, 2u);
  RegCloseKey(reopened);
  RegCloseKey(again);
}

TEST_F(Registry, AnyNameTypeAndDataRoundTrips) {
  struct Case {
    const char* name;
    DWORD type;
    std::vector<BYTE> data;
  };
  // The first entry needs escaping in both name and data. The later ones have lengths or types
  // that do not fit a plain text or a four-byte number, so they must be stored as raw bytes with
  // their type.
  const std::vector<Case> cases = {
      {"quoted \"name\" \\ here", REG_SZ, {'a', '\n', '"', '\\', 0xE9, '\t', 0}},
      {"", REG_SZ, {'d', 'e', 'f', 0}},                 // the default value
      {"NoTerminator", REG_SZ, {'a', 'b'}},             // kept as given, not made a text
      {"TwoNuls", REG_SZ, {'a', 0, 'b', 0}},
      {"Expand", REG_EXPAND_SZ, {'%', 'x', '%', 0}},
      {"Binary", REG_BINARY, {0x00, 0xFF, 0x10}},
      {"Empty", REG_BINARY, {}},
      {"ShortDword", REG_DWORD, {1, 2}},
      {"Odd", 0x1234, {7}},
  };
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, "Software\\Test", &key), ERROR_SUCCESS);
  // All values are written before any is read, so one that overwrites or damages another shows up
  // in the second loop.
  for (const auto& c : cases) {
    ASSERT_EQ(RegSetValueExA(key, c.name, 0, c.type, c.data.data(), static_cast<DWORD>(c.data.size())),
              ERROR_SUCCESS)
        << c.name;
  }
  for (const auto& c : cases) {
    BYTE out[32] = {};
    // size is both input and output, so it starts again at 32 for each value; the longest entry
    // has 7 bytes.
    DWORD type = 0, size = sizeof out;
    ASSERT_EQ(RegQueryValueExA(key, c.name, nullptr, &type, out, &size), ERROR_SUCCESS) << c.name;
    EXPECT_EQ(type, c.type) << c.name;
    EXPECT_EQ(std::vector<BYTE>(out, out + size), c.data) << c.name;
  }
  // Setting again replaces, not adds.
  DWORD seven = 7;
  // The name differs from "Binary" in case and the type changes too, yet it must reach the same
  // value.
  ASSERT_EQ(RegSetValueExA(key, "binary", 0, REG_DWORD, reinterpret_cast<BYTE*>(&seven), 4), ERROR_SUCCESS);
  std::string file = ReadFile(win32::RegistryFile());
  EXPECT_EQ(file.find("\"Binary\"=hex"), std::string::npos) << file;
  RegCloseKey(key);
}

TEST_F(Registry, ErrorsAreReportedAndACorruptFileIsLeftAlone) {
  HKEY key = nullptr;
  // Opening never creates the key, unlike RegCreateKeyA.
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Missing", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegCreateKeyA(reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x1234)), "x", &key), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegCloseKey(reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x1234))), ERROR_INVALID_HANDLE);

  ASSERT_EQ(RegCreateKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Test", &key), ERROR_SUCCESS);
  const char text[] = "twelve chars";
  ASSERT_EQ(RegSetValueExA(key, "Text", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof text), ERROR_SUCCESS);
  char small[4];
  DWORD size = sizeof small;
  // Four bytes cannot hold the 13 stored. The call fails but still sets size to 13, so a caller
  // can retry with enough room.
  EXPECT_EQ(RegQueryValueExA(key, "Text", nullptr, nullptr, reinterpret_cast<BYTE*>(small), &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, sizeof text);
  EXPECT_EQ(RegQueryValueExA(key, "Absent", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  EXPECT_EQ(RegSetValueExA(key, "Text", 0, REG_SZ, nullptr, 0), ERROR_INVALID_HANDLE) << "closed";

  {
    // Appending keeps the valid entries and adds one whose quote never closes. The block ends the
    // stream's life, which flushes it before the file is read.
    std::ofstream corrupt(win32::RegistryFile(), std::ios::app);
    corrupt << "\"dangling\"=sz:\"no end\n";
  }
  std::string before = ReadFile(win32::RegistryFile());
  // Creating a key would rewrite the file, and entries that could not be parsed would be lost, so
  // the call has to refuse before writing.
  EXPECT_EQ(RegCreateKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Other", &key), ERROR_BADDB);
  EXPECT_EQ(ReadFile(win32::RegistryFile()), before);

  // A directory that cannot be made (its parent is a file).
  std::ofstream(dir_ + "/plain") << "x";
  win32::SetRegistryDirectory(dir_ + "/plain/state");
  EXPECT_EQ(RegCreateKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Test", &key), ERROR_CANTWRITE);
}

TEST_F(Registry, TheFileIsOwnerOnlyAndOnlySuchAFileCountsAsPrivate) {
  EXPECT_FALSE(win32::RegistryFileIsPrivate()) << "no file yet";
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Test", &key), ERROR_SUCCESS);
  struct stat info{};
  ASSERT_EQ(stat(win32::RegistryFile().c_str(), &info), 0);
  // The mask drops the file type bits and leaves the permissions: read and write for the owner,
  // nothing for others.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_TRUE(win32::RegistryFileIsPrivate());

  // Opened up by hand: no longer private, until the next change writes it owner-only again.
  ASSERT_EQ(chmod(win32::RegistryFile().c_str(), 0640), 0);
  // Mode 0640 adds just the group's read bit, and that is enough to fail the check.
  EXPECT_FALSE(win32::RegistryFileIsPrivate());
  const char text[] = "x";
  ASSERT_EQ(RegSetValueExA(key, "V", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof text), ERROR_SUCCESS);
  EXPECT_TRUE(win32::RegistryFileIsPrivate());

  // A link to an owner-only file is not the file.
  std::string real = dir_ + "/real.txt";
  ASSERT_EQ(rename(win32::RegistryFile().c_str(), real.c_str()), 0);
  ASSERT_EQ(symlink(real.c_str(), win32::RegistryFile().c_str()), 0);
  // The target still has mode 0600, so a check that followed the link would wrongly accept it.
  EXPECT_FALSE(win32::RegistryFileIsPrivate());
  RegCloseKey(key);
}

}  // namespace
