// The machine directory under bad input: hostile entries, cut state files, operation lines
// the firmware cannot run, a state that cannot be written, and many processes at once.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "platform/adapter/control.h"
#include "platform/adapter/hex.h"
#include "tests/platform/adapter/adapter_fixture.h"

namespace adapter_test {
namespace {

namespace fs = std::filesystem;


// Everything under `root` but the lock: each entry's kind and content (a link's target).
std::map<std::string, std::string> Tree(const fs::path& root) {
  // A root that cannot be read gives an empty map rather than an exception from the constructor,
  // because the iterator takes `ec`. The walk does not enter linked directories, so a link to a
  // directory is one entry.
  std::map<std::string, std::string> out;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::recursive_directory_iterator(); ++it) {
    std::string name = fs::relative(it->path(), root).string();
    // The lock is left out of the snapshot, so what an attempted open does to it does not count as
    // a change to the machine.
    if (name == "lock") continue;
    // The status is that of the entry itself, not of a link's target, so links must be told apart
    // before regular files. Only regular files are read: a FIFO is noted as "other", since opening
    // one for reading would block until a writer came.
    fs::file_status st = it->symlink_status();
    if (fs::is_symlink(st)) out[name] = "link " + fs::read_symlink(it->path()).string();
    else if (fs::is_regular_file(st)) out[name] = "file " + std::to_string(Crc32(Slurp(it->path())));
    else out[name] = fs::is_directory(st) ? "directory" : "other";
  }
  return out;
}

// A machine of two disks and a tape, with an adapter state file, in <root>/m; a decoy file
// outside it that no hostile entry may let the machine touch.
class HostileDirectory : public ::testing::Test {
protected:
  // The battery command runs so that a state file exists for the hostile cases to replace. `m`
  // closes the machine when it leaves scope here; a machine still open would hold the lock, and
  // Offline() does not wait for it.
  void SetUp() override {
    machine_ = root_.path() + "/m";
    decoy_ = root_.path() + "/outside/decoy.img";
    fs::create_directories(root_.path() + "/outside");
    Spit(decoy_, std::string(4096, 'd'));
    std::string error;
    ASSERT_TRUE(Machine::Create(machine_, SmallMachine(2, 1024), &error)) << error;
    auto m = Machine::Open(machine_, &error, Offline());
    ASSERT_TRUE(m) << error;
    ASSERT_TRUE(MachineControl(*m).Run({"battery", "5"}, &error)) << error;
  }
  static MachineOptions Offline() {
    MachineOptions o;
    o.controlServer = false;
    o.lockWaitMs = 0;
    return o;
  }
  // Replaces the text `from` of machine.txt.
  void EditDescription(const std::string& from, const std::string& to) {
    // Only the first occurrence is replaced. The assertion keeps a case from quietly planting
    // nothing when the wording of machine.txt changes; it returns from this helper alone, and the
    // calling test goes on.
    std::string text = Slurp(machine_ + "/machine.txt");
    size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << text;
    Spit(machine_ + "/machine.txt", text.replace(at, from.size(), to));
  }

  ScratchDirectory root_;
  std::string machine_, decoy_;
};

TEST_F(HostileDirectory, EveryHostileEntryIsRefusedAndNothingOutsideIsTouched) {
  // `plant` spoils a fresh copy of the machine, and `says` is a part of the error that the open
  // must then give. Matching the text shows that the entry was refused for its own reason and not
  // for some other one.
  struct Case {
    const char* name;
    std::function<void()> plant;
    const char* says;
  };
  // The lambdas below capture this string by reference, so it has to outlive `cases`.
  std::string disks = machine_ + "/disks";
  // Each case spoils one thing. "disks//d0.img" is a second spelling of "disks/d0.img": the error
  // names the plain form, so images must be compared after their paths are normalised, not as
  // written.
  const Case cases[] = {
      {"symlinked image", [&] { fs::remove(disks + "/d0.img"); fs::create_symlink(decoy_, disks + "/d0.img"); },
       "is a symbolic link"},
      {"dangling link", [&] { fs::remove(disks + "/d0.img"); fs::create_symlink(root_.path() + "/outside/none.img", disks + "/d0.img"); },
       "is a symbolic link"},
      {"symlinked disks", [&] { fs::remove_all(disks); fs::create_symlink(root_.path() + "/outside", disks); },
       "is not a directory of the machine's own"},
      {"FIFO", [&] { fs::remove(disks + "/d0.img"); ASSERT_EQ(::mkfifo((disks + "/d0.img").c_str(), 0600), 0); },
       "is not a regular file"},
      {"directory as image", [&] { fs::remove(disks + "/d0.img"); fs::create_directory(disks + "/d0.img"); },
       "is not a regular file"},
      {"hard link to a file outside", [&] { fs::remove(disks + "/d0.img"); fs::create_hard_link(decoy_, disks + "/d0.img"); },
       "has other names"},
      {"image smaller than its disk", [&] { fs::resize_file(disks + "/d0.img", 512); }, "fewer than the 1024"},
      {"own file as image", [&] { EditDescription("\"disks/d1.img\"", "\"adapter0.state\""); }, "bad device field \"image"},
      {"own file through ..", [&] { EditDescription("\"disks/d1.img\"", "\"disks/../machine.txt\""); },
       "bad device field \"image"},
      {"shared image", [&] { EditDescription("\"disks/d1.img\"", "\"disks//d0.img\""); },
       "two disks share the image disks/d0.img"},
      {"symlinked state file", [&] { fs::remove(machine_ + "/adapter0.state"); fs::create_symlink(decoy_, machine_ + "/adapter0.state"); },
       "is a symbolic link"},
      {"symlinked description", [&] {
         // The link leads to an exact copy of the description, so its content is valid and only
         // the link can be the reason for the refusal.
         fs::copy_file(machine_ + "/machine.txt", root_.path() + "/outside/machine.txt");
         fs::remove(machine_ + "/machine.txt");
         fs::create_symlink(root_.path() + "/outside/machine.txt", machine_ + "/machine.txt"); },
       "is a symbolic link"},
      {"symlinked lock", [&] { fs::remove(machine_ + "/lock"); fs::create_symlink(decoy_, machine_ + "/lock"); },
       "is a symbolic link"},
      {"world-writable directory", [&] { fs::permissions(machine_, fs::perms::all); }, "may be written by others"},
      {"group-writable disks", [&] { fs::permissions(disks, fs::perms::group_write, fs::perm_options::add); },
       "may be written by others"},
      {"foreign directory",
       [&] {
         // Root can give the directory away; anyone else finds one of root's.
         if (::geteuid() == 0) {
           // Changing the owner needs root. Without it this case plants nothing, and the loop
           // below opens another directory instead.
           ASSERT_EQ(::chown(machine_.c_str(), 65534, 65534), 0);
         }
       },
       "belongs to another user"},
  };
  // The clean copy is taken once, before any case runs, and every round starts from it, so no case
  // sees what an earlier one planted.
  std::string clean = root_.path() + "/clean";
  fs::copy(machine_, clean, fs::copy_options::recursive);
  uint32_t decoy = Crc32(Slurp(decoy_));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // remove_all deletes a link and not what it leads to, so the links planted in the round before
    // do not cost the decoy its life.
    fs::remove_all(machine_);
    fs::copy(clean, machine_, fs::copy_options::recursive);
    // The mode is set outright, whatever the copy and the umask gave, so that a case not about
    // permissions is not refused for a directory that others may write.
    fs::permissions(machine_, fs::perms::owner_all);
    c.plant();
    // "/" stands in for the foreign directory when the test does not run as root, as it normally
    // belongs to root. `machine_` is then a good machine that is not opened in this round.
    bool foreignElsewhere = std::string(c.name) == "foreign directory" && ::geteuid() != 0;
    std::string where = foreignElsewhere ? "/" : machine_;
    // Both snapshots are taken after the planting, so a difference can only come from the open.
    // The outside has to be read anew in each round, as the symlinked description leaves a
    // machine.txt there.
    std::map<std::string, std::string> before = Tree(root_.path() + "/outside"), planted = Tree(machine_);
    std::string error;
    EXPECT_FALSE(Machine::Open(where, &error, Offline()));
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
    EXPECT_EQ(Crc32(Slurp(decoy_)), decoy) << "the decoy outside is untouched";
    // The decoy's checksum would not show a new file. An open that created its way through the
    // dangling link would make none.img, and it would show here.
    EXPECT_EQ(Tree(root_.path() + "/outside"), before) << "nothing made outside";
    EXPECT_EQ(Tree(machine_), planted) << "the machine is unchanged";
    // Undoes the changes of owner and mode that a case may have made, before the directory is
    // removed or used again.
    if (::geteuid() == 0) ::chown(machine_.c_str(), 0, 0);
    fs::permissions(machine_, fs::perms::owner_all);
  }
}

// Temporaries have names of their own, made new each time: a link planted under the name a
// temporary once had is never written through, and one under the new pattern is cleared.
TEST_F(HostileDirectory, PlantedTemporariesAreNeverWrittenThrough) {
  for (const char* name : {"adapter0.state.tmp", "hardware.state.tmp", "machine.txt.tmp"})
    fs::create_symlink(decoy_, machine_ + "/" + name);
  fs::create_symlink(decoy_, machine_ + "/.adapter0.state.aaaaaa.tmp");
  std::string decoy = Slurp(decoy_);
  std::string error;
  auto m = Machine::Open(machine_, &error, Offline());
  ASSERT_TRUE(m) << error;
  MachineControl control(*m);
  // The planted links are in place while these commands run, so a save that went through one of
  // them would change the decoy.
  ASSERT_TRUE(control.Run({"battery", "9"}, &error)) << error;
  ASSERT_TRUE(control.Run({"time-factor", "3"}, &error)) << error;
  ASSERT_TRUE(control.Run({"insert", "0", "4", "new", "128"}, &error)) << error;
  EXPECT_EQ(Slurp(decoy_), decoy);
  EXPECT_TRUE(fs::is_symlink(machine_ + "/adapter0.state.tmp")) << "left as it was";
  EXPECT_FALSE(fs::exists(fs::symlink_status(machine_ + "/.adapter0.state.aaaaaa.tmp"))) << "a stale temporary";
  // The status must not follow links: had the state file become a link to the decoy, a plain
  // is_regular_file on the path would still say yes.
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(machine_ + "/adapter0.state")));
  // adapter0.state.tmp is still in the directory, so this also needs IsTemporaryName to say no to
  // the old kind of name.
  for (const auto& e : fs::directory_iterator(machine_))
    EXPECT_FALSE(IsTemporaryName(e.path().filename().string())) << e.path() << " left behind";
}

// ---- State files cut short ----

class MachineStateFiles : public AdapterTest {};

// Saves a state with many kinds of line in it, then opens the machine with every shorter prefix of
// each state file, and at last with both files whole.
TEST_F(MachineStateFiles, EveryTruncationIsRefusedOrLoadsExactlyAsSaved) {
  Open(SmallMachine(5, 4096), Paused());
  ConfigBlock c;
  c.logicalDrives = 1;
  c.drive[0] = Drive(5, 3, 2048, 16);
  ASSERT_EQ(WriteConfig(c), ST_OK);
  // The hot spare has to be named before disk 1 fails; the failure then puts disk 4 to rebuilding
  // at once, which the end of the test relies on.
  ASSERT_EQ(SetDeviceState(DiskAt(4), DEVSTATE_HOTSPARE), ST_OK);
  ASSERT_EQ(SetDeviceState(DiskAt(1), DEVSTATE_FAILED), ST_OK);  // a rebuild line, too
  MachineControl control(*machine_);
  std::string error;
  ASSERT_TRUE(control.Run({"bad-blocks", "0", "3", "10", "4"}, &error)) << error;
  ASSERT_TRUE(control.Run({"pull", "2", "2"}, &error)) << error;
  ASSERT_TRUE(control.Run({"time-factor", "7"}, &error)) << error;
  // Taken while the firmware still runs, to compare with what a new one loads from the file.
  std::string adapterState = Hw().firmware().StateText();
  // The machine is closed before its files are touched; while it was open it would hold the lock,
  // and the opens below would fail for that reason.
  client_.reset();
  machine_.reset();

  for (const char* file : {"adapter0.state", "hardware.state"}) {
    fs::path path = dir_.path() + "/" + file;
    std::string whole = Slurp(path);
    // Guards against an empty or tiny file, with which the loop would try next to nothing and
    // still pass.
    ASSERT_GT(whole.size(), 100u);
    // Runs from the empty file (cut 0) to the file that lacks only its last byte (size - 1). The
    // whole file is not among the cuts; it is loaded after the loop.
    for (size_t cut = 0; cut < whole.size(); ++cut) {
      Spit(path, whole.substr(0, cut));
      EXPECT_FALSE(Machine::Open(dir_.path(), &error, options_)) << file << " cut at " << cut;
      EXPECT_NE(error.find(file), std::string::npos) << error;
      ASSERT_EQ(Slurp(path), whole.substr(0, cut)) << "left as it is";
    }
    // Restored before the next file is cut, so that each refusal has one damaged file as its
    // cause, and its name is the one expected in the error.
    Spit(path, whole);
  }
  std::string hardware = Slurp(dir_.path() + "/hardware.state");
  Reopen();
  EXPECT_EQ(Hw().firmware().StateText(), adapterState) << "loaded as saved";
  // Loading must not alter the hardware state: after the reopen the file holds the same bytes as
  // before it.
  EXPECT_EQ(Slurp(dir_.path() + "/hardware.state"), hardware);
  EXPECT_EQ(Hw().firmware().DeviceState(0, 4), DEVSTATE_REBUILD);
  EXPECT_EQ(Hw().firmware().Device(2, 2), nullptr) << "still pulled";
}

// ---- Operation lines ----

class OperationLines : public AdapterTest {
protected:
  // RAID 5 over disks 0-2 (drive 0, degraded: disk 1 failed, hot spare 4 rebuilding it) and
  // RAID 0 over disk 3 (drive 1); the machine closed, its state file's text kept.
  void SetUp() override {
    Open(SmallMachine(5, 4096), Paused());
    ConfigBlock c;
    c.logicalDrives = 2;
    c.drive[0] = Drive(5, 3, 2048, 16);
    c.drive[1] = Drive(0, 1, 2048, 16, 3);
    ASSERT_EQ(WriteConfig(c), ST_OK);
    ASSERT_EQ(SetDeviceState(DiskAt(4), DEVSTATE_HOTSPARE), ST_OK);
    ASSERT_EQ(SetDeviceState(DiskAt(1), DEVSTATE_FAILED), ST_OK);
    // One step of 100 has to leave the rebuild of channel 0, target 4 at exactly 100. The tests
    // replace this very line, so its text is asserted below.
    Hw().firmware().StepOperations(100);
    state_ = Hw().firmware().StateText();
    ASSERT_NE(state_.find("rebuild 0 4 100\n"), std::string::npos) << state_;
    client_.reset();
    machine_.reset();
  }
  // Works on a copy and leaves `state_` alone. Text without `from` comes back unchanged; for the
  // rebuild line SetUp has made sure that it is there.
  std::string With(const std::string& from, const std::string& to) const {
    std::string s = state_;
    size_t at = s.find(from);
    return at == std::string::npos ? s : s.replace(at, from.size(), to);
  }
  std::string state_;
};

TEST_F(OperationLines, LinesPastTheirDiskOrThatCouldNeverRunAreRefused) {
  // A rebuild position must be below the disk's 2048, so 2048 itself is refused: it is the first
  // position past the end. In the pair of initialize lines the first is valid alone, and it is the
  // second on the same drive that is refused.
  const std::pair<std::string, std::string> refused[] = {
      {With("rebuild 0 4 100\n", "rebuild 0 4 99999999\n"), "rebuild position 99999999 is not inside the disk's 2048"},
      {With("rebuild 0 4 100\n", "rebuild 0 4 2048\n"), "rebuild position 2048"},
      {state_ + "rebuild 0 3 0\n", "which is no rebuilding member"},
      {state_ + "initialize 1 99999999\n", "initialize position 99999999 is not inside the drive's 2048"},
      {state_ + "check 1 0 0\n", "check of logical drive 1, which is RAID 0"},
      {state_ + "initialize 1 0\ninitialize 1 5\n", "a second operation on logical drive 1"},
      {state_ + "initialize 5 0\n", "which does not exist"},
  };
  for (const auto& [text, says] : refused) {
    // The text is sealed after the edit, so that the file passes as whole and the operation line
    // is what gets refused.
    Spit(dir_.path() + "/adapter0.state", SealState(text));
    std::string error;
    EXPECT_FALSE(Machine::Open(dir_.path(), &error, options_)) << text;
    EXPECT_NE(error.find(says), std::string::npos) << error;
    EXPECT_EQ(Slurp(dir_.path() + "/adapter0.state"), SealState(text)) << "left as it is";
  }
}

// A check on a degraded drive and an initialization over a rebuild could not start now: they
// end as failed at the load, and the rebuild goes on from where it was.
TEST_F(OperationLines, OperationsWhoseStartConditionsFailEndAtTheLoad) {
  // Each pair is a state with one more operation on drive 0, at position 64, and the opcode that
  // asks for that operation's progress. Both lines are well formed and in range, so the load
  // accepts them.
  const std::pair<std::string, uint8_t> ended[] = {
      {state_ + "check 0 64 0\n", OP_CHECK_CONSISTENCY_PROGRESS},
      {state_ + "initialize 0 64\n", OP_INITIALIZE_PROGRESS},
  };
  for (const auto& [text, progress] : ended) {
    // The file is written whole from `state_` in each round, so the finished rebuild of the first
    // round does not reach the second.
    Spit(dir_.path() + "/adapter0.state", SealState(text));
    Reopen();
    uint32_t value = 0;
    EXPECT_EQ(Query(progress, {0, 0, 0}, &value), ST_OPERATION_FAILED) << text;
    EXPECT_EQ(Query(OP_REBUILD_PROGRESS, {0, 4, 0}, &value), ST_OK);
    // Progress is a whole percentage: 100 of 2048 gives 10000 / 2048, which integer division makes
    // 4. A rebuild begun anew would give 0.
    EXPECT_EQ(value, 100 * 100 / 2048u) << "the rebuild resumed where it was";
    // False means that no operation is left. 1948 positions remain of the rebuild, so one step of
    // 4096 ends it, and the drive is optimal again.
    EXPECT_FALSE(Hw().firmware().StepOperations(4096));
    EXPECT_EQ(Hw().firmware().LogicalDriveState(0), LDSTATE_OPTIMAL);
    client_.reset();
    machine_.reset();
  }
}

TEST_F(OperationLines, AReconstructionPositionPastItsPhaseIsRefused) {
  Reopen();
  uint32_t ignored = 0;
  // The rebuild is brought to its end first, so that drive 0 is no longer degraded when the
  // reconstruction is asked for.
  ASSERT_FALSE(Hw().firmware().StepOperations(4096)) << "the rebuild ends";
  ReconstructionRequest q;
  q.operation = RECONSTRUCT_IN_PLACE;
  q.stripeKilobytes = 16;
  q.raidLevel = RECONSTRUCT_LEVEL_UNCHANGED;
  DmaBuffer block(Dma(), kReconstructionRequestSize);
  EncodeReconstructionRequest(q, block.data());
  ASSERT_EQ(Command(OP_RECONSTRUCT, block, {0, 0, 0}), ST_OK);
  ASSERT_EQ(Query(OP_RECONSTRUCTION_PROGRESS, {0, 0, 0}, &ignored, 1), ST_OK);
  std::string text = Hw().firmware().StateText();
  client_.reset();
  machine_.reset();
  size_t at = text.find("reconstruct 1 0 ");
  ASSERT_NE(at, std::string::npos) << text;
  // Three disks of 2048 in RAID 5 hold 2 * 2048 = 4096 of data. Phase 1 may stand at 4096 but not
  // at 4097, while phase 2 may not stand even at 4096.
  for (const char* line : {"reconstruct 1 99999999 ", "reconstruct 2 4096 ", "reconstruct 1 4097 "}) {
    std::string bad = text;
    bad.replace(at, std::strlen("reconstruct 1 0 "), line);
    Spit(dir_.path() + "/adapter0.state", SealState(bad));
    std::string error;
    EXPECT_FALSE(Machine::Open(dir_.path(), &error, options_)) << line;
    EXPECT_NE(error.find("reconstruction position"), std::string::npos) << error;
  }
  std::string fine = text;
  fine.replace(at, std::strlen("reconstruct 1 0 "), "reconstruct 1 4096 ");  // phase 1 copied all
  Spit(dir_.path() + "/adapter0.state", SealState(fine));
  Reopen();
}

// ---- A state that cannot be written ----

// A file size limit makes every write of a state temporary fail, also for root.
class StateWriteFails {
public:
  // Writing past the limit raises SIGXFSZ, which by default ends the process. With the signal
  // ignored the write fails with an error instead, and the code under test can answer it.
  StateWriteFails() {
    ::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    // Only the soft limit is lowered. An unprivileged process may raise that again up to the hard
    // limit, which the destructor depends on.
    rlimit small = saved_;
    small.rlim_cur = 1024;
    ::setrlimit(RLIMIT_FSIZE, &small);
  }
  // Runs at the end of the enclosing block, also when an assertion leaves it early, so later
  // writes are not held to the small limit.
  ~StateWriteFails() { ::setrlimit(RLIMIT_FSIZE, &saved_); }

private:
  rlimit saved_{};
};

class UnsavedState : public AdapterTest {
protected:
  void SetUp() override {
    // Disks 0-2 form the RAID 5 drive and disk 4 is the hot spare; disk 5 stays free for the
    // reconstruction test to add.
    Open(SmallMachine(6, 4096), Paused());
    ConfigBlock c;
    c.logicalDrives = 1;
    c.drive[0] = Drive(5, 3, 2048, 16);
    ASSERT_EQ(WriteConfig(c), ST_OK);
    ASSERT_EQ(SetDeviceState(DiskAt(4), DEVSTATE_HOTSPARE), ST_OK);
  }
  // What the host and the state file see of the firmware; a restart starts the enquiry's
  // counters and previous states anew, so `restart` leaves the enquiry out.
  std::string Seen(bool restart = false) {
    // Joins what commands answer with the firmware's own list of operations and state text, so one
    // string comparison catches a change that only one of these views would show.
    uint8_t config[kConfigBlockSize];
    EncodeConfig(ReadConfig(), config);
    DmaBuffer e(Dma(), kEnquirySize);
    EXPECT_EQ(Command(OP_ENQUIRY, e), ST_OK);
    std::string ops;
    for (const OperationInfo& op : Hw().firmware().Operations()) ops += op.kind + " ";
    return "config " + Hex(config, sizeof config) + "\nenquiry " + (restart ? "" : Hex(e.data(), kEnquirySize)) +
           "\noperations " + ops + "\n" + Hw().firmware().StateText();
  }
};

TEST_F(UnsavedState, ACommandWhoseStateCannotBeWrittenAnswersAnErrorAndChangesNothing) {
  // Memory and file are both kept: a refused command must neither change the running firmware nor
  // leave a partly written state file.
  std::string seen = Seen(), file = Slurp(dir_.path() + "/adapter0.state");
  ConfigBlock other;
  other.logicalDrives = 1;
  other.drive[0] = Drive(0, 2, 1024, 16, 0);
  DmaBuffer rate(Dma(), 1);
  rate.data()[0] = 90;
  MachineControl control(*machine_);
  std::string error;
  {
    // The limit holds for the whole process, so it is confined to this block; the reopen and the
    // last command need to write again.
    StateWriteFails full;
    // A failed member that a hot spare would replace, with its rebuild.
    EXPECT_EQ(SetDeviceState(DiskAt(1), DEVSTATE_FAILED), ST_STATE_NOT_SAVED);
    EXPECT_EQ(Seen(), seen);
    EXPECT_EQ(WriteConfig(other), ST_STATE_NOT_SAVED);
    EXPECT_EQ(Seen(), seen);
    EXPECT_EQ(Command(OP_SET_REBUILD_RATE, rate), ST_STATE_NOT_SAVED);
    uint32_t ignored = 0;
    EXPECT_EQ(Query(OP_CHECK_CONSISTENCY, {0, 0, 0}, &ignored), ST_STATE_NOT_SAVED);
    // The same rule on the other way in: a disk failed through the control interface reports by
    // its return value and error text, not by a command status.
    EXPECT_FALSE(control.FailDisk(0, 0, 0, &error));
    EXPECT_NE(error.find("could not be saved"), std::string::npos) << error;
    // Covers the rebuild rate, the consistency check and the failed disk together, as nothing was
    // compared since the second command.
    EXPECT_EQ(Seen(), seen);
    EXPECT_EQ(Slurp(dir_.path() + "/adapter0.state"), file);
  }
  // Taken from the firmware that refused the commands and compared with one loaded from the file.
  // If they are equal, memory had not run ahead of what was saved.
  std::string restarted = Seen(true);
  Reopen();
  EXPECT_EQ(Seen(true), restarted) << "a restart shows the state before the commands";
  // Once the state can be written again, the same command goes through.
  EXPECT_EQ(SetDeviceState(DiskAt(1), DEVSTATE_FAILED), ST_OK);
  EXPECT_EQ(Hw().firmware().DeviceState(0, 4), DEVSTATE_REBUILD);
}

TEST_F(UnsavedState, AReconstructionThatCannotBeSavedLeavesNoStagingImage) {
  ReconstructionRequest q;
  q.operation = RECONSTRUCT_ADD;
  q.driveCount = 1;
  // One byte names the disk, channel in the upper four bits and target in the lower: channel 1,
  // target 2 would be 0x12.
  q.drives[0] = static_cast<uint8_t>(DiskAt(5).channel << 4 | DiskAt(5).target);
  q.raidLevel = RECONSTRUCT_LEVEL_UNCHANGED;
  q.stripeKilobytes = 8;
  std::string seen = Seen();
  DmaBuffer block(Dma(), kReconstructionRequestSize);
  EncodeReconstructionRequest(q, block.data());
  // The staging image is written (a file size limit would stop it); only the state is not.
  Hw().firmware().SetStateWriter([](const std::string&, std::string* error) {
    *error = "the disk is full";
    return false;
  });
  EXPECT_EQ(Command(OP_RECONSTRUCT, block, {0, 0, 0}), ST_STATE_NOT_SAVED);
  // The writer's own words must reach LastError, so that the cause is known beyond the bare
  // status.
  EXPECT_NE(Hw().firmware().LastError().find("the disk is full"), std::string::npos);
  // Takes the failing writer away before the last command, which has to succeed.
  Hw().firmware().SetStateWriter(nullptr);
  EXPECT_EQ(Seen(), seen);
  // The disk to be added must not stay claimed by the reconstruction that was refused; otherwise
  // the second attempt could not have it.
  EXPECT_EQ(Hw().firmware().DeviceState(DiskAt(5).channel, DiskAt(5).target), DEVSTATE_READY);
  EXPECT_FALSE(fs::exists(dir_.path() + "/reconstruct-ld0.img"));
  // The block is filled again, so the second command does not depend on what the first left in the
  // buffer.
  EncodeReconstructionRequest(q, block.data());
  EXPECT_EQ(Command(OP_RECONSTRUCT, block, {0, 0, 0}), ST_OK);
}

// ---- Many processes at once ----

TEST(ManyProcesses, FortyOfflineCommandsAtOnceAllSucceed) {
  ScratchDirectory dir;
  int code = 0;
  std::string out = RunArraysim("--dir " + dir.path() + "/m create", &code);
  ASSERT_EQ(code, 0) << out;
  // All the commands are started before any output is read, so that they overlap; reading each one
  // to its end first would run them one by one.
  std::vector<FILE*> running;
  for (int i = 0; i < 40; ++i) {
    // Every fourth command (0, 4, 8, ...) shows the machine and the other 30 change the battery,
    // so readers and writers mix. Error output joins the pipe, to be printed when a command fails.
    std::string command = std::string(ARRAYSIM_PATH) + " --dir " + dir.path() + "/m " +
                          (i % 4 == 0 ? "show" : "battery " + std::to_string(i)) + " 2>&1";
    running.push_back(::popen(command.c_str(), "r"));
    ASSERT_NE(running.back(), nullptr);
  }
  for (size_t i = 0; i < running.size(); ++i) {
    std::string text;
    char buffer[4096];
    // The pipe is read to its end before pclose, so that a command with much to say is neither
    // blocked on a full pipe nor cut off.
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, running[i])) > 0;) text.append(buffer, n);
    int status = ::pclose(running[i]);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "command " << i << ": " << text;
  }
}

TEST(ManyProcesses, TwoFirstStartsOnAnEmptyDirectoryBothSucceed) {
  ScratchDirectory dir;
  // Neither the directory nor its parent exists yet, so both processes may find that they have to
  // make the path and the description.
  std::string where = dir.path() + "/new/machine";
  std::vector<pid_t> children;
  for (int i = 0; i < 2; ++i) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // The child reports by its exit status alone. It leaves by _exit, so it never returns into the
    // test framework or runs the parent's cleanup of the scratch directory.
    if (pid == 0) {
      std::string error;
      auto m = Machine::Open(where, &error);
      if (!m) std::fprintf(stderr, "start %d: %s\n", i, error.c_str());
      bool ok = m && m->AdapterCount() == 1;
      // _exit runs no destructors, so the machine is closed by hand first.
      m.reset();
      ::_exit(ok ? 0 : 1);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  // Both children have ended by now. The description they leave must be whole and equal to the
  // default, not a mixture of two writes.
  MachineDescription parsed;
  std::string error;
  ASSERT_TRUE(ParseMachineDescription(Slurp(where + "/machine.txt"), &parsed, &error)) << error;
  EXPECT_TRUE(SameDescription(parsed, DefaultMachineDescription()));
}

TEST(ManyProcesses, AStartThatFindsTheLockHeldSaysWhichProcessHoldsIt) {
  ScratchDirectory dir;
  std::string error;
  MachineOptions offline;
  offline.controlServer = false;
  auto first = Machine::Open(dir.path(), &error, offline);
  ASSERT_TRUE(first) << error;
  // Only the second open waits, and briefly: `first` stays open to the end of the test, so the
  // lock cannot come free however long the wait is.
  offline.lockWaitMs = 50;
  bool inUse = false;
  EXPECT_FALSE(Machine::Open(dir.path(), &error, offline, &inUse));
  EXPECT_TRUE(inUse);
  // Both opens are in this process, so the holder named is the test itself. The lock must
  // therefore also keep out a second open by the same process.
  EXPECT_NE(error.find("in use by process " + std::to_string(::getpid())), std::string::npos) << error;
}

}  // namespace
}  // namespace adapter_test
