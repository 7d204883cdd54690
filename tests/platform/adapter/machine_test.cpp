// The machine directory: the default machine, the description, and state that survives a
// restart byte for byte.
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "tests/platform/adapter/adapter_fixture.h"

namespace adapter_test {
namespace {

namespace fs = std::filesystem;


// The path lies two levels below the scratch directory and neither level exists, so Open has to
// create the parents, the description and the disk images before it can return a machine.
TEST(MachineDirectory, MissingMachineIsCreatedAsTheDefault) {
  ScratchDirectory dir;
  std::string where = dir.path() + "/nested/machine";
  std::string error;
  auto m = Machine::Open(where, &error);
  ASSERT_TRUE(m) << error;
  ASSERT_EQ(m->AdapterCount(), 1u);
  Firmware& f = m->Adapter(0).firmware();
  int disks = 0;
  // Walks 3 channels of 16 targets and counts the disks. The bound in the body limits them to
  // targets 0 to 3 on channel 0 and 0 to 2 elsewhere, so a disk at a wrong place fails even when
  // the total is 7.
  for (int c = 0; c < 3; ++c)
    for (int t = 0; t < 16; ++t)
      if (f.Device(c, t) && f.Device(c, t)->Kind() == KIND_DISK) {
        ++disks;
        EXPECT_EQ(f.Device(c, t)->Sectors(), 4194304u) << "2 GB";
        EXPECT_LT(t, c == 0 ? 4 : 3);
      }
  EXPECT_EQ(disks, 7);
  // ASSERT rather than EXPECT, because the next line dereferences the pointer and a missing tape
  // would otherwise crash the run.
  ASSERT_NE(f.Device(2, 2), nullptr);
  EXPECT_EQ(f.Device(2, 2)->Kind(), KIND_TAPE);
  EXPECT_EQ(f.Device(2, 4)->Kind(), KIND_CDROM);
  EXPECT_EQ(f.Device(1, 6)->Kind(), KIND_PROCESSOR);

  // The images are sparse: seven 2 GB disks take (almost) no room.
  uintmax_t used = 0;
  for (const auto& e : fs::directory_iterator(where + "/disks")) {
    struct stat st {};
    ASSERT_EQ(::stat(e.path().c_str(), &st), 0);
    // The ll suffix matters: 4194304 * 512 is 2147483648, one more than a 32-bit int can hold.
    EXPECT_EQ(st.st_size, 4194304ll * 512);
    // st_size is the apparent length, while st_blocks counts the 512-byte units really allocated,
    // whatever the block size of the file system is. The sum therefore shows whether the images
    // are sparse.
    used += static_cast<uintmax_t>(st.st_blocks) * 512;
  }
  EXPECT_LT(used, 1u << 20);

  // The description is readable text that parses back to itself.
  std::string text = Slurp(where + "/machine.txt");
  EXPECT_NE(text.find("tape channel 2 target 2"), std::string::npos) << text;
  MachineDescription parsed;
  ASSERT_TRUE(ParseMachineDescription(text, &parsed, &error)) << error;
  // Comparing text with text holds only because the file was written in the formatter's own
  // spelling. Hand-written input may come back spelled differently, which is why the round trip
  // test further down compares descriptions instead.
  EXPECT_EQ(FormatMachineDescription(parsed), text);
}

// Puts an environment variable back as it was when the test ends.
class SavedVariable {
public:
  // The value is copied into a string because a later setenv or unsetenv may invalidate the
  // pointer getenv returned. set_ keeps a variable that was unset apart from one that was set to
  // nothing.
  explicit SavedVariable(const char* name) : name_(name) {
    const char* value = std::getenv(name);
    set_ = value != nullptr;
    if (set_) value_ = value;
  }
  // Runs also when an ASSERT leaves the test early, so the tests that follow in the same process
  // see the environment they would have seen without this one.
  ~SavedVariable() {
    if (set_) ::setenv(name_, value_.c_str(), 1);
    else ::unsetenv(name_);
  }

private:
  // Only the pointer is kept, so the name must outlive the object; the uses below pass string
  // literals.
  const char* name_;
  bool set_ = false;
  std::string value_;
};

TEST(MachineDirectory, SettingNamesTheDirectory) {
  // All three are saved before the first change, including the two that are changed only for the
  // second half of the test.
  SavedVariable machine("ARRAYMGR_MACHINE"), home("HOME"), state("XDG_STATE_HOME");
  ::setenv("ARRAYMGR_MACHINE", "/tmp/somewhere/machine", 1);
  EXPECT_EQ(Machine::DefaultDirectory(), "/tmp/somewhere/machine");
  ::unsetenv("ARRAYMGR_MACHINE");
  ::setenv("HOME", "/home/someone", 1);
  ::unsetenv("XDG_STATE_HOME");
  // With neither ARRAYMGR_MACHINE nor XDG_STATE_HOME set, the directory is derived from HOME.
  EXPECT_EQ(Machine::DefaultDirectory(), "/home/someone/.local/state/arraymgr/machine");
}

TEST(MachineDirectory, BadDescriptionsAreRefusedWithTheLine) {
  // The second member is a part of the expected message, searched for with find, so the rest of
  // the wording may change without breaking the test.
  struct Case {
    const char* text;
    const char* says;
  };
  const Case cases[] = {
      {"disk channel 0 target 0 sectors 10 image \"disks/a.img\"\n", "line 1: a device before any adapter"},
      {"adapter bus 0 slot 1\ndisk channel 0 target 7 sectors 10 image \"disks/a.img\"\n", "line 2: target 7"},
      {"adapter bus 0 slot 1\ndisk channel 0 target 1 sectors 10 image \"../a.img\"\n", "line 2: bad device field"},
      {"adapter bus 0 slot 1\ndisk channel 0 target 1 sectors 10 image \"/etc/a\"\n", "line 2: bad device field"},
      {"adapter bus 0 slot 1\ndisk channel 0 target 1 image \"disks/a.img\"\n", "line 2: a disk needs sectors"},
      {"adapter bus 0 slot 1 channels 2\ntape channel 2 target 1\n", "line 2: channel beyond"},
      {"adapter bus 0 slot 1\ntape channel 0 target 1\ncdrom channel 0 target 1\n", "line 3: two devices"},
      {"adapter bus 0 slot 1\nadapter bus 0 slot 1\n", "line 2: two adapters in one slot"},
      {"adapter bus 0 slot 40\n", "line 1: bad adapter field"},
      {"adapter bus 0 slot\n", "line 1: every key needs a value"},
      {"adapter firmware \"3.10\n", "line 1: a quoted word does not end"},
      {"robot channel 0\n", "line 1: unknown line"},
  };
  for (const Case& c : cases) {
    MachineDescription m;
    std::string error;
    EXPECT_FALSE(ParseMachineDescription(c.text, &m, &error)) << c.text;
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
  }
}

// Every description the parser takes comes back from the formatter as the same description;
// what could not come back is refused.
TEST(MachineDirectory, EveryAcceptedDescriptionSurvivesItsFormatter) {
  // These texts use spellings the formatter need not repeat: hexadecimal numbers, a leading zero,
  // a comment, bare and quoted words, a # inside quotes, a key given twice and a path with "./"
  // and "//".
  const char* accepted[] = {
      "adapter bus 0 slot 1\n",
      "adapter bus 0x1 slot 010 irq 0 channels 2 firmware \"3 1\" bios \"\" cache-mb 255 battery 0xff\n"
      "  disk channel 1 target 15 sectors 0x10 vendor \"A B#C\" product \"\tp\" revision x image \"./disks//a.img\"\n"
      "  disk channel 0 target 3 sectors 8 image disks/sub/b.img vendor v vendor w\n",
      "adapter bus 7 slot 31 # a comment\n"
      "  processor channel 0 target 5 enclosure simple fans 5 slots \"\"\n"
      "  processor channel 0 target 6 enclosure paged fans 0 power-supplies 8 sensors 1 slots \"15,0,\"\n"
      "  tape channel 2 target 2 vendor \"\" product \"0123456789abcdef\"\n",
  };
  for (const char* text : accepted) {
    MachineDescription x, y;
    std::string error;
    ASSERT_TRUE(ParseMachineDescription(text, &x, &error)) << text << error;
    std::string formatted = FormatMachineDescription(x);
    ASSERT_TRUE(ParseMachineDescription(formatted, &y, &error)) << formatted << error;
    // The parsed descriptions are compared, not the texts, since 0x10 and 16 are the same number
    // of sectors.
    EXPECT_TRUE(SameDescription(x, y)) << text << "\nbecame\n" << formatted;
  }
  MachineDescription m = DefaultMachineDescription(), back;
  std::string error;
  ASSERT_TRUE(ParseMachineDescription(FormatMachineDescription(m), &back, &error)) << error;
  EXPECT_TRUE(SameDescription(m, back));
  // m still holds the default machine here, so the checks on adapters[0] also depend on the parser
  // replacing what was there instead of adding to it.
  ASSERT_TRUE(ParseMachineDescription("adapter bus 0 slot 010 irq 0x1F\n", &m, &error)) << error;
  EXPECT_EQ(m.adapters[0].slot, 10u) << "a leading 0 is no octal";
  EXPECT_EQ(m.adapters[0].interruptLine, 31);

  // A quote inside a bare word would end or open a quoted word when written back. The last case
  // shows that image paths are compared after normalizing: disks/./a and disks/a are one file,
  // which two disks may not share.
  const std::pair<const char*, const char*> refused[] = {
      {"adapter bus 0 slot 1\n  tape channel 0 target 1 vendor AC\"ME\n", "line 2: a word holds a double quote"},
      {"adapter bus 0 slot 1 firmware 3\"1\n", "a word holds a double quote"},
      {"adapter bus 0 slot -1\n", "bad adapter field"},
      {"adapter bus 0 slot 1\n  disk channel 0 target 1 sectors 8 image \"disks/.a.img\"\n", "bad device field \"image"},
      {"adapter bus 0 slot 1\n  disk channel 0 target 1 sectors 8 image \"disks\"\n", "bad device field \"image"},
      {"adapter bus 0 slot 1\n  disk channel 0 target 1 sectors 8 image \"disks/a\"\n"
       "  disk channel 0 target 2 sectors 8 image \"disks/./a\"\n", "two disks share the image disks/a"},
  };
  for (const auto& [text, says] : refused) {
    MachineDescription x;
    EXPECT_FALSE(ParseMachineDescription(text, &x, &error)) << text;
    EXPECT_NE(error.find(says), std::string::npos) << error;
  }
}

class MachineState : public AdapterTest {};

TEST_F(MachineState, ConfigurationSurvivesARestartByteForByte) {
  Open(SmallMachine(6, 8192));
  ConfigBlock c;
  c.logicalDrives = 3;
  c.drive[0] = Drive(5, 3, 4096, 16, 0, 1, 0);
  c.drive[1] = Drive(1, 2, 2048, 8, 0, 1, 4096);
  c.drive[2] = Drive(0, 3, 2000, 32, 3, 1, 100);
  c.drive[0].writePolicy = 1;
  c.drive[2].cache = 1;
  c.drive[2].readPolicy = 2;
  // The block as the firmware holds it: devices with their kinds, sizes and states.
  ConfigBlock written = ReadConfig();
  // The device table is taken over from the firmware because the whole block is compared byte by
  // byte below; an empty table would differ in the kinds and sizes.
  c.device = written.device;
  for (int d = 0; d < 6; ++d) {
    MemberRef m = DiskAt(d);
    // The table has fifteen entries a channel, so channel 1 target 2 would be entry 1 * 15 + 2 =
    // 17.
    c.device[m.channel * 15 + m.target].state = DEVSTATE_ONLINE;
    // Disk 0 gets 0x10 and 0x20, disk 1 gets 0x11 and 0x21, and so on, so entries that are dropped
    // or swapped show up in the comparison.
    c.device[m.channel * 15 + m.target].adapterByteA = static_cast<uint8_t>(0x10 + d);
    c.device[m.channel * 15 + m.target].adapterByteB = static_cast<uint8_t>(0x20 + d);
  }
  ASSERT_EQ(WriteConfig(c), ST_OK) << Hw().firmware().LastError();
  DmaBuffer rate(Dma(), 1);
  rate.data()[0] = 77;
  ASSERT_EQ(Command(OP_SET_REBUILD_RATE, rate), ST_OK);
  uint8_t before[kConfigBlockSize];
  // The encoded blocks are compared because a memcmp of the structs could also compare padding
  // bytes, whose contents mean nothing.
  EncodeConfig(ReadConfig(), before);
  uint8_t sent[kConfigBlockSize];
  EncodeConfig(c, sent);
  EXPECT_EQ(0, std::memcmp(before, sent, kConfigBlockSize)) << "read back as written";

  DmaBuffer data(Dma(), 8 * kBlockSize);
  std::vector<uint8_t> pattern = Pattern(data.size(), 1);
  std::memcpy(data.data(), pattern.data(), pattern.size());
  // Drive 2 is RAID 0 with stripes of 32 sectors, so blocks 500 to 507 all lie in stripe 15, which
  // covers 480 to 511.
  ASSERT_EQ(Transfer(OP_WRITE_LD, 2, 500, 8, data), ST_OK);

  Reopen();
  uint8_t after[kConfigBlockSize];
  EncodeConfig(ReadConfig(), after);
  EXPECT_EQ(0, std::memcmp(before, after, kConfigBlockSize));
  // The buffers made before the restart belong to the old machine's host memory, so both reads
  // from here on use new ones.
  DmaBuffer rateAgain(Dma(), 1);
  ASSERT_EQ(Command(OP_GET_REBUILD_RATE, rateAgain), ST_OK);
  EXPECT_EQ(rateAgain.data()[0], 77);
  DmaBuffer back(Dma(), 8 * kBlockSize);
  ASSERT_EQ(Transfer(OP_READ_LD, 2, 500, 8, back), ST_OK);
  EXPECT_EQ(std::vector<uint8_t>(back.data(), back.data() + back.size()), pattern) << "the disks keep their data";
  EXPECT_FALSE(fs::exists(dir_.path() + "/adapter0.state.tmp")) << "replaced through a rename";
}

TEST_F(MachineState, DeviceStatesSurviveARestart) {
  // Paused, so the rebuild that the hot spare starts stays unfinished until the test steps it, and
  // the restart meets it in that state.
  Open(SmallMachine(5, 4096), Paused());
  ConfigBlock c;
  c.logicalDrives = 1;
  c.drive[0] = Drive(5, 3, 2048, 16);
  ASSERT_EQ(WriteConfig(c), ST_OK);
  ASSERT_EQ(SetDeviceState(DiskAt(4), DEVSTATE_HOTSPARE), ST_OK);
  ASSERT_EQ(SetDeviceState(DiskAt(1), DEVSTATE_FAILED), ST_OK);  // the hot spare takes its place
  // Made a spare only after disk 4 has taken over, so failed, spare and rebuilding disks all have
  // to be stored at once.
  ASSERT_EQ(SetDeviceState(DiskAt(3), DEVSTATE_HOTSPARE), ST_OK);
  Reopen();
  EXPECT_EQ(Hw().firmware().DeviceState(0, 1), DEVSTATE_FAILED);
  EXPECT_EQ(Hw().firmware().DeviceState(0, 3), DEVSTATE_HOTSPARE);
  EXPECT_EQ(Hw().firmware().DeviceState(0, 4), DEVSTATE_REBUILD);
  EXPECT_EQ(Hw().firmware().LogicalDriveState(0), LDSTATE_DEGRADED);
  // False means no operation is left. The 4096 blocks are more than the 2048 a member holds, so
  // one step is enough to finish.
  EXPECT_FALSE(Hw().firmware().StepOperations(4096)) << "the rebuild went on after the restart";
  EXPECT_EQ(Hw().firmware().DeviceState(0, 4), DEVSTATE_ONLINE);
  EXPECT_EQ(Hw().firmware().LogicalDriveState(0), LDSTATE_OPTIMAL);
}

TEST_F(MachineState, DamagedStateFileIsRefusedAndLeftAlone) {
  Open(SmallMachine(3, 4096));
  ConfigBlock c;
  c.logicalDrives = 1;
  c.drive[0] = Drive(5, 3, 2048, 16);
  ASSERT_EQ(WriteConfig(c), ST_OK);
  // The client goes before the machine it talks to, and the machine must be closed before the test
  // changes its state file.
  client_.reset();
  machine_.reset();
  fs::path state = dir_.path() + "/adapter0.state";
  std::string good = Slurp(state);
  std::string error;
  // The config line holds two bytes where 1436 are needed, and 300 does not fit the single byte in
  // which the rebuild rate is set.
  const std::pair<std::string, std::string> damages[] = {
      {"version 9\n", "unknown state version"},
      {"version 1\nconfig 00ff\n", "configuration must be 1436 bytes"},
      {"version 1\nrebuild-rate 300\n", "rebuild rate"},
      {"rebuild-rate 3\n", "no version line"},
  };
  for (const auto& [text, says] : damages) {
    // The text is sealed like a real state file, so the refusal comes from its content and not
    // from a broken seal.
    Spit(state, SealState(text));
    std::string error;
    EXPECT_FALSE(Machine::Open(dir_.path(), &error));
    EXPECT_NE(error.find(says), std::string::npos) << error;
    EXPECT_EQ(Slurp(state), SealState(text)) << "nothing rewritten";
  }
  // A stored drive with a RAID level the firmware cannot run.
  std::string bad;
  ASSERT_TRUE(UnsealState(good, &bad, &error));
  // The bytes are stored as two hex digits each. Past the 7 characters of the keyword, byte 5 of
  // the block starts 10 digits further on.
  size_t at = bad.find("config ") + 7 + 2 * (4 + 1);  // drive 0, byte 1: the RAID level
  bad.replace(at, 2, "07");
  Spit(state, SealState(bad));
  EXPECT_FALSE(Machine::Open(dir_.path(), &error));
  EXPECT_NE(error.find("RAID level 7"), std::string::npos) << error;
  // With the old contents back the machine opens again, which shows that the refused attempts left
  // nothing behind that stands in the way.
  Spit(state, good);
  Reopen();
  EXPECT_EQ(Hw().firmware().LogicalDriveCount(), 1);
}

}  // namespace
}  // namespace adapter_test

namespace adapter_test {
namespace {

// A hardware.state line naming an adapter is checked against the adapters the machine has.
TEST(MachineDirectory, HardwareStateOfAMachineWithoutAdaptersIsRefused) {
  ScratchDirectory dir;
  std::string error;
  ASSERT_TRUE(Machine::Create(dir.path(), MachineDescription{}, &error)) << error;
  Spit(dir.path() + "/hardware.state", SealState("version 1\nbad-blocks 0 0 0 1 1\n"));
  EXPECT_FALSE(Machine::Open(dir.path(), &error, MachineOptions{false, false}));
  EXPECT_NE(error.find("line 2"), std::string::npos) << error;
}

}  // namespace
}  // namespace adapter_test
