// The remote server list: the 220-byte entry byte for byte, what may be stored, and
// NETNAME.LST read by whole records and changed only through netlist.tmp.
#include "remote/net_name_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "tests/support/scratch_directory.h"

namespace {

// Reads the raw bytes, as the tests count record sizes and compare whole lists before and after a
// refused change.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Gives an entry that may be stored as it stands. The refusal tests start from it and spoil one
// field, so the refusal can only come from that field.
NetNameRecord Entry(const std::string& name, const std::string& phone = "5551234") {
  NetNameRecord r;
  r.name = name;
  r.phoneNumber = phone;
  r.waitTime = 10;
  r.retry = 1;
  r.baudRate = 9600;
  r.dataBits = 8;
  r.parity = 2;
  r.flowControl = 1;
  r.stopBits = 1;
  r.connector = 1;
  r.dialPrefix = "ATDT";
  r.dialSuffix = "\r";
  r.hangupPrefix = "+++";
  r.hangupSuffix = "ATH0\r";
  r.initialize = "ATZ\r";
  r.modem = 3;
  return r;
}

std::array<uint8_t, kNetNameRecordSize> Encoded(const NetNameRecord& r) {
  std::array<uint8_t, kNetNameRecordSize> bytes{};
  EncodeNetNameRecord(r, bytes);
  return bytes;
}

// The layout is fixed: name at 0 (30 bytes), phone number at 30 (22), numbers from 52, four
// 20-byte dial and hang-up texts from 84, the initialize text at 164 (52) and the modem at 216,
// which ends at 220. Moving a field would make lists already on disk unreadable.
TEST(NetNameRecordCodec, FieldsSitAtTheirOffsetsAndReadBack) {
  NetNameRecord r = Entry("Server_A", "1-800-555-0199");
  auto b = Encoded(r);
  std::string bytes(b.begin(), b.end());
  EXPECT_EQ(bytes.substr(0, 9), std::string("Server_A\0", 9));
  EXPECT_EQ(bytes.substr(30, 15), std::string("1-800-555-0199\0", 15));
  EXPECT_EQ(bytes.substr(52, 8), std::string("\x0A\0\0\0\x01\0\0\0", 8));  // wait 10, retry, unused
  // Numbers are stored as four bytes, lowest first: 9600 is 0x2580 and so becomes 80 25 00 00. The
  // data bits, 8, and the parity, 2, follow, then three fields that are 1 here.
  EXPECT_EQ(bytes.substr(60, 24), std::string("\x80\x25\0\0\x08\0\0\0\x02\0\0\0\x01\0\0\0\x01\0\0\0\x01\0\0\0", 24));
  EXPECT_EQ(bytes.substr(84, 5), std::string("ATDT\0", 5));
  EXPECT_EQ(bytes.substr(104, 2), std::string("\r\0", 2));
  EXPECT_EQ(bytes.substr(124, 4), std::string("+++\0", 4));
  EXPECT_EQ(bytes.substr(144, 6), std::string("ATH0\r\0", 6));
  EXPECT_EQ(bytes.substr(164, 5), std::string("ATZ\r\0", 5));
  EXPECT_EQ(bytes.substr(216, 4), std::string("\x03\0\0\0", 4));
  EXPECT_EQ(DecodeNetNameRecord(b), r);
}

// The last byte of each text field is kept for the NUL, so a field of 30 bytes holds 29
// characters, 22 holds 21, 20 holds 19 and 52 holds 51. Longer text is cut without an error.
TEST(NetNameRecordCodec, TextsAreCutToTheirFieldsAndReadWithinThem) {
  NetNameRecord r;
  r.name = std::string(40, 'n');
  r.phoneNumber = std::string(40, '5');
  r.dialPrefix = r.dialSuffix = r.hangupPrefix = r.hangupSuffix = std::string(40, 'x');
  r.initialize = std::string(80, 'i');
  NetNameRecord back = DecodeNetNameRecord(Encoded(r));
  EXPECT_EQ(back.name, std::string(29, 'n'));
  EXPECT_EQ(back.phoneNumber, std::string(21, '5'));
  EXPECT_EQ(back.dialPrefix, std::string(19, 'x'));
  EXPECT_EQ(back.hangupSuffix, std::string(19, 'x'));
  EXPECT_EQ(back.initialize, std::string(51, 'i'));

  // A file whose fields hold no NUL: each text stays inside its own field.
  std::array<uint8_t, kNetNameRecordSize> full;
  full.fill('A');
  NetNameRecord odd = DecodeNetNameRecord(full);
  EXPECT_EQ(odd.name, std::string(29, 'A'));
  EXPECT_EQ(odd.phoneNumber, std::string(21, 'A'));
  EXPECT_EQ(odd.initialize, std::string(51, 'A'));
  // Four 'A' bytes, 0x41 each, read as one number: numeric fields are taken as they are, with no
  // range check in the decoder.
  EXPECT_EQ(odd.waitTime, 0x41414141);
}

TEST(NetNameRecordCodec, OnlyDialCharactersMakeAPhoneNumber) {
  // An empty number counts as dialable, and the letters are case-sensitive: P, T and W pass while
  // p does not.
  for (const char* good : {"", "5551234", "+1 (800) 555-0199", "9,,5551234", "*70#5551234", "P5551234", "T9W5551234",
                           "5551234@", "5551234!"})
    EXPECT_TRUE(IsDialablePhoneNumber(good)) << good;
  // A carriage return ends a modem command, so "555\rATH0" would dial and then send a second
  // command.
  for (const char* bad : {"5551234\r", "555\rATH0", "555\n1234", "555;1234", "ATZ", "p5551234", "555\t1234"})
    EXPECT_FALSE(IsDialablePhoneNumber(bad)) << bad;

  EXPECT_EQ(NetNameRecordProblem(Entry("S")), nullptr);
  NetNameRecord noPort = Entry("S");
  noPort.connector = 0;
  EXPECT_EQ(NetNameRecordProblem(noPort), nullptr);  // stored; connecting fails
  NetNameRecord bad = Entry("");
  EXPECT_NE(NetNameRecordProblem(bad), nullptr);
  // Connector 0 passes above and -1 does not, so the refusal starts right below zero; 10 and 255
  // are too high.
  for (int32_t connector : {-1, 10, 255}) {
    bad = Entry("S");
    bad.connector = connector;
    EXPECT_NE(NetNameRecordProblem(bad), nullptr) << connector;
  }
  bad = Entry("S", "555\rATH");
  EXPECT_NE(NetNameRecordProblem(bad), nullptr);
}

// In a child process: appends with room for two records only; exits 0 when that was refused.
void AppendWithTheDiskFull(const std::string& dir) {
  // Going over the file-size limit raises SIGXFSZ, which would kill the process. When it is
  // ignored the write fails with an error instead, much as on a full disk.
  signal(SIGXFSZ, SIG_IGN);
  // 500 bytes take two records of 220 but not the four that the rewritten list needs. The hard
  // limit is lowered too and cannot simply be raised again, which is why this runs in a child
  // process.
  rlimit limit{500, 500};
  setrlimit(RLIMIT_FSIZE, &limit);
  NetNameChange c = AppendNetNameEntry(dir, Entry("fourth"));
  // The exit code carries the result, because an expectation that failed in the child would not be
  // counted in the parent.
  std::exit(!c.changed && c.error.find("could not be written") != std::string::npos ? 0 : 1);
}

class NetNameFile : public ::testing::Test {
protected:
  // One test takes write permission from the folder. Restoring it here also covers a test that
  // stops halfway, and it happens before the scratch directory is destroyed.
  void TearDown() override { chmod(dir.c_str(), 0700); }
  // Reads the list from disk on each call, so the names show what was really stored.
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (const NetNameRecord& r : ReadNetNameFile(dir).records) names.push_back(r.name);
    return names;
  }
  void AppendThree() {
    // ASSERT_TRUE leaves only this helper when an append fails; the calling test goes on.
    for (const char* name : {"first", "second", "third"}) ASSERT_TRUE(AppendNetNameEntry(dir, Entry(name)).changed);
  }
  bool ScratchLeft() const { return access((dir + "/netlist.tmp").c_str(), F_OK) == 0; }
  // Has to stay ahead of dir and path, which are initialized from it in the order of declaration.
  testing_support::ScratchDirectory scratch{"netnametest"};
  std::string dir = scratch.path();
  std::string path = scratch.PathOf("NETNAME.LST");
};

TEST_F(NetNameFile, AppendEditAndDeleteKeepWholeRecords) {
  // A list that does not exist yet is a normal start: it is reported as not opened, with no
  // notice.
  NetNameList none = ReadNetNameFile(dir);
  EXPECT_FALSE(none.opened);
  EXPECT_TRUE(none.records.empty());
  EXPECT_TRUE(none.notice.empty());

  AppendThree();
  // Three records of 220 bytes, with no header or separators around them.
  EXPECT_EQ(ReadFile(path).size(), 660u);
  NetNameRecord edited = Entry("second, edited", "5550000");
  NetNameChange change = ReplaceNetNameEntry(dir, 1, edited);
  EXPECT_TRUE(change.changed) << change.error;
  EXPECT_EQ(Names(), (std::vector<std::string>{"first", "second, edited", "third"}));
  NetNameRecord read;
  ASSERT_TRUE(ReadNetNameEntry(dir, 1, read));
  EXPECT_EQ(read, edited);
  // Entries are counted from 0, so with three records 3 is the first index past the end.
  EXPECT_FALSE(ReadNetNameEntry(dir, 3, read));

  EXPECT_TRUE(RemoveNetNameEntry(dir, 2).changed);
  EXPECT_EQ(ReadFile(path).size(), 440u);
  EXPECT_EQ(Names(), (std::vector<std::string>{"first", "second, edited"}));
  EXPECT_TRUE(RemoveNetNameEntry(dir, 0).changed);
  EXPECT_EQ(Names(), (std::vector<std::string>{"second, edited"}));
  EXPECT_FALSE(ScratchLeft());
}

TEST_F(NetNameFile, WhatCannotBeDoneChangesNothing) {
  EXPECT_FALSE(ReplaceNetNameEntry(dir, 0, Entry("x")).changed);
  EXPECT_FALSE(RemoveNetNameEntry(dir, 0).changed);
  EXPECT_EQ(access(path.c_str(), F_OK), -1) << "no file is made for an edit";

  AppendThree();
  const std::string before = ReadFile(path);
  struct Case {
    const char* what;
    NetNameChange change;
  } cases[] = {
      {"edit past the end", ReplaceNetNameEntry(dir, 3, Entry("x"))},
      {"delete past the end", RemoveNetNameEntry(dir, 7)},
      {"no name", AppendNetNameEntry(dir, Entry(""))},
      {"a CR in the phone number", AppendNetNameEntry(dir, Entry("x", "5551234\rATH0"))},
      {"a CR in the phone number, edited", ReplaceNetNameEntry(dir, 0, Entry("x", "555\r"))},
      {"connector 10", [&] {
         NetNameRecord r = Entry("x");
         r.connector = 10;
         return AppendNetNameEntry(dir, r);
       }()},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(c.change.changed) << c.what;
    EXPECT_FALSE(c.change.error.empty()) << c.what;
  }
  EXPECT_EQ(ReadFile(path), before);
  EXPECT_FALSE(ScratchLeft());
}

TEST_F(NetNameFile, ATrailingPartialRecordIsNamedAndNeverWrittenBack) {
  AppendThree();
  {
    std::ofstream tail(path, std::ios::binary | std::ios::app);
    // Three records end at 660, so these 17 bytes are too few for a fourth and have to be named by
    // that offset.
    tail << std::string(17, 'z');
  }
  NetNameList list = ReadNetNameFile(dir);
  EXPECT_TRUE(list.opened);
  EXPECT_EQ(list.records.size(), 3u);
  EXPECT_NE(list.notice.find("NETNAME.LST"), std::string::npos) << list.notice;
  EXPECT_NE(list.notice.find("17 bytes at offset 660"), std::string::npos) << list.notice;

  NetNameChange change = AppendNetNameEntry(dir, Entry("fourth"));
  EXPECT_TRUE(change.changed);
  EXPECT_NE(change.notice.find("offset 660"), std::string::npos) << change.notice;
  // 4 * 220 = 880: the new record takes the place of the 17 stray bytes. Had they been kept, every
  // record after them would be read from the wrong offset.
  EXPECT_EQ(ReadFile(path).size(), 880u);
  EXPECT_EQ(Names(), (std::vector<std::string>{"first", "second", "third", "fourth"}));
  EXPECT_TRUE(ReadNetNameFile(dir).notice.empty());
}

TEST_F(NetNameFile, AFailedRewriteLeavesTheListWhole) {
  AppendThree();
  const std::string before = ReadFile(path);

  // netlist.tmp cannot be made: a link standing in its place is not followed.
  std::string elsewhere = dir + "/elsewhere";
  std::ofstream(elsewhere) << "keep";
  ASSERT_EQ(symlink(elsewhere.c_str(), (dir + "/netlist.tmp").c_str()), 0);
  NetNameChange change = RemoveNetNameEntry(dir, 1);
  EXPECT_FALSE(change.changed);
  EXPECT_NE(change.error.find("NETNAME.LST was not changed"), std::string::npos) << change.error;
  EXPECT_EQ(ReadFile(path), before);
  EXPECT_EQ(ReadFile(elsewhere), "keep");
  // Removes the link itself, not the file it points to, so that the next case can create
  // netlist.tmp.
  unlink((dir + "/netlist.tmp").c_str());

  // The disk fills while netlist.tmp is written (a file-size limit in a child process).
  EXPECT_EXIT(AppendWithTheDiskFull(dir), ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(ReadFile(path), before);
  // A rewrite that fails halfway must also remove its partial netlist.tmp.
  EXPECT_FALSE(ScratchLeft());

  // A folder that may not be written.
  if (geteuid() != 0) {
    ASSERT_EQ(chmod(dir.c_str(), 0555), 0);
    change = AppendNetNameEntry(dir, Entry("fourth"));
    EXPECT_FALSE(change.changed);
    EXPECT_NE(change.error.find("netlist.tmp"), std::string::npos) << change.error;
    chmod(dir.c_str(), 0700);
    EXPECT_EQ(ReadFile(path), before);
  }
}

}  // namespace
