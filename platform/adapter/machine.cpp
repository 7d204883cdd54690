/*
 * Keeps a simulated storage machine in a directory and brings it to life from a text description,
 * disk images and state files. Machine::Open takes the directory's lock, reads and checks the
 * files, opens or makes the images, builds the adapters with their devices and starts them; the
 * lock stays held until the destructor has stopped them. The directory helpers return an Fd, empty
 * with *error set on failure. Hardware state is read in two passes around the building of the
 * devices, because part of it decides which devices exist and the rest is applied to them.
 */
#include "platform/adapter/machine.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

#include "platform/adapter/control.h"
#include "platform/adapter/removable_device.h"

namespace adapter {

namespace fs = std::filesystem;

namespace {

// Pause between two tries for the lock in TakeLock, which polls because a blocking flock has no
// time limit.
constexpr int kLockPollMs = 10;

// A descriptor closed when it goes out of scope.
class Fd {
public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() { reset(); }
  // The source is left at -1, so exactly one of the two objects closes the descriptor.
  Fd(Fd&& o) noexcept : fd_(o.release()) {}
  Fd& operator=(Fd&& o) noexcept {
    // Without this test, a self-move would close the descriptor through reset() and then keep
    // nothing.
    if (this != &o) {
      reset();
      fd_ = o.release();
    }
    return *this;
  }
  int get() const { return fd_; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

private:
  int fd_;
};

// Reads errno, so it must run before another system call can overwrite it; CreateImage saves errno
// for that reason.
std::string Why() { return std::strerror(errno); }

// The machine directory, made for the user alone when missing, and checked to be the user's
// own and writable by nobody else.
Fd OpenMachineDirectory(const std::string& directory, std::string* error) {
  if (directory.empty()) {
    *error = "no machine directory given";
    return Fd();
  }
  fs::path dir(directory);
  std::error_code ec;
  if (!fs::exists(dir, ec)) {
    // The result of this call is not looked at: if a parent could not be made, the mkdir below
    // fails and reports it. Only the last directory gets mode 0700 here.
    if (dir.has_parent_path()) fs::create_directories(dir.parent_path(), ec);
    // EEXIST is accepted because another process may make the directory between the exists() test
    // and this call.
    if (::mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST) {
      *error = "cannot create " + directory + ": " + Why();
      return Fd();
    }
  }
  // The checks that follow work on this descriptor, so they judge the directory that was really
  // opened, even if the path is changed meanwhile.
  Fd fd(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0) {
    *error = "cannot open the machine directory " + directory + ": " + Why();
    return Fd();
  }
  if (!CheckPrivateDirectory(fd.get(), directory, error)) return Fd();
  return fd;
}

// The disks folder of the machine directory: a directory of its own, never a link.
Fd OpenDisksDirectory(int directoryFd, const std::string& directory, bool create, std::string* error) {
  std::string path = (fs::path(directory) / "disks").string();
  if (create && ::mkdirat(directoryFd, "disks", 0700) != 0 && errno != EEXIST) {
    *error = "cannot create " + path + ": " + Why();
    return Fd();
  }
  // Opened relative to the machine directory's descriptor; the path string serves the messages and
  // the check's report. With these flags a link shows up as ELOOP or ENOTDIR, which is why both
  // get the same message.
  Fd fd(::openat(directoryFd, "disks", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (fd.get() < 0) {
    *error = errno == ELOOP || errno == ENOTDIR
                 ? path + " is not a directory of the machine's own (a symbolic link or another file)"
                 : "cannot open " + path + ": " + Why();
    return Fd();
  }
  if (!CheckPrivateDirectory(fd.get(), path, error)) return Fd();
  return fd;
}

// Takes the directory's exclusive lock, waiting up to waitMs for the process that holds it,
// and writes this process's id into the lock file.
Fd TakeLock(int directoryFd, const std::string& directory, int waitMs, bool* inUse, std::string* error) {
  std::string path = (fs::path(directory) / "lock").string();
  // O_CREAT lets the first start make the file. It is never deleted here: locks belong to the
  // file, not its name, so removing it would let two processes each lock a different file called
  // "lock".
  Fd fd(::openat(directoryFd, "lock", O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
  struct stat st {};
  if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    *error = fd.get() < 0 && errno == ELOOP ? path + " is a symbolic link; the machine follows no link in its directory"
             : fd.get() < 0                 ? "cannot open " + path + ": " + Why()
                                            : path + " is not a regular file";
    return Fd();
  }
  // A negative wait counts as 0, which still allows one try. With waitMs 25 and a 10 ms pause,
  // tries fall at about 0, 10, 20 and 30 ms, and the last one gives up.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(waitMs, 0));
  while (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    // A signal interrupted the call, which says nothing about the holder, so it is tried again at
    // once.
    if (errno == EINTR) continue;
    // Two cases end the wait: a real flock failure, or the deadline with the lock still held. Only
    // the second sets *inUse, so a caller can tell a busy machine from a broken one.
    if (errno != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline) {
      if (errno != EWOULDBLOCK) {
        *error = "cannot lock " + path + ": " + Why();
        return Fd();
      }
      // Zero-filled and read one byte short, so strtol always finds a terminating null.
      char text[32] = {};
      ssize_t n = ::pread(fd.get(), text, sizeof text - 1, 0);
      // The holder may have locked the file without having written its id yet. An empty or
      // unreadable file gives 0, and the message then says "another process".
      long pid = n > 0 ? std::strtol(text, nullptr, 10) : 0;
      *error = directory + " is in use by " +
               (pid > 0 ? "process " + std::to_string(pid) : std::string("another process"));
      if (inUse != nullptr) *inUse = true;
      return Fd();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(kLockPollMs));
  }
  std::string pid = std::to_string(::getpid()) + "\n";
  // The id serves only the message above, so a failed write is ignored; the lock itself is what
  // counts. Truncating first removes the rest of a longer, older id.
  if (::ftruncate(fd.get(), 0) == 0) (void)!::pwrite(fd.get(), pid.data(), pid.size(), 0);
  return fd;
}

// Opens the image `name` of the disks folder without following a link. It must be a regular
// file with no other name and hold `sectors` blocks: the machine grows only the images it
// creates. -1 with *error; *missing when there is no file of that name.
int OpenExistingImage(int disksFd, const std::string& path, const std::string& name, uint32_t sectors, bool* missing,
                      std::string* error) {
  *missing = false;
  Fd fd(::openat(disksFd, name.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) {
    // Only ENOENT sets *missing, and callers create an image only then. Any other failure must
    // stop them, since something already stands under that name.
    if (errno == ENOENT) *missing = true;
    *error = errno == ELOOP    ? "the disk image " + path + " is a symbolic link; images are files of the machine's own"
             : errno == EISDIR ? "the disk image " + path + " is not a regular file"
                               : "cannot open the disk image " + path + ": " + Why();
    return -1;
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) {
    *error = "cannot open the disk image " + path + ": " + Why();
    return -1;
  }
  if (!S_ISREG(st.st_mode)) {
    *error = "the disk image " + path + " is not a regular file";
    return -1;
  }
  // A second name would let the same blocks be changed through another path. CreateImage also ends
  // with one name, because it unlinks the temporary one after linking.
  if (st.st_nlink != 1) {
    *error = "the disk image " + path + " has other names (hard links); an image is a file of the machine's own";
    return -1;
  }
  // A larger file is accepted, a smaller one refused. The count is widened to 64 bits before the
  // multiplication, so a large disk cannot wrap round to a small size.
  if (static_cast<uint64_t>(st.st_size) < static_cast<uint64_t>(sectors) * kBlockSize) {
    *error = "the disk image " + path + " holds " + std::to_string(st.st_size / kBlockSize) + " blocks, fewer than the " +
             std::to_string(sectors) + " machine.txt gives; the machine sizes only the images it creates";
    return -1;
  }
  // O_NONBLOCK was wanted only while opening something of unknown type; it would otherwise stay on
  // the descriptor for the disk's whole life.
  int flags = ::fcntl(fd.get(), F_GETFL);
  if (flags >= 0) ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
  return fd.release();
}

// Makes a new sparse image of `sectors` blocks under `name`: written in full under a
// temporary name, then linked into place only if nothing is there yet.
int CreateImage(int disksFd, const std::string& path, const std::string& name, uint32_t sectors, std::string* error) {
  std::string temporary;
  Fd fd(CreateTemporary(disksFd, name, &temporary));
  if (fd.get() < 0) {
    *error = "cannot create the disk image " + path + ": " + Why();
    return -1;
  }
  // ftruncate sets the length without writing data, which keeps the file sparse. linkat fails with
  // EEXIST when the name is taken, where a rename would silently replace an existing image.
  bool made = ::ftruncate(fd.get(), static_cast<off_t>(sectors) * kBlockSize) == 0 &&
              ::linkat(disksFd, temporary.c_str(), disksFd, name.c_str(), 0) == 0;
  // The unlink below may change errno, and the message needs the value from the failed step.
  int saved = errno;
  ::unlinkat(disksFd, temporary.c_str(), 0);
  if (!made) {
    *error = saved == EEXIST ? "the disk image " + path + " appeared while the machine made it"
                             : "cannot create the disk image " + path + ": " + std::strerror(saved);
    return -1;
  }
  ::fsync(disksFd);
  return fd.release();
}

// The image's path inside the disks folder; empty when it names no file there.
std::string ImageFileName(const std::string& image) {
  std::string normal = NormalImagePath(image);
  // sizeof counts the literal's final null, so six characters are cut: "disks/a/b.img" becomes
  // "a/b.img".
  return normal.empty() ? normal : normal.substr(sizeof "disks/" - 1);
}

// The folder of the disks folder that holds the image at `relative` (its own directories,
// never links, made for the user alone when `create`), and the image's name in it. Without
// `create` a folder that is not there yet sets *missing.
Fd OpenImageFolder(int disksFd, const std::string& directory, const std::string& relative, bool create,
                   std::string* name, bool* missing, std::string* error) {
  *missing = false;
  fs::path rel(relative);
  // A duplicate, so that the returned Fd can be closed without closing the caller's disksFd.
  Fd folder(::dup(disksFd));
  std::string path = (fs::path(directory) / "disks").string();
  // Stops before the last component, which is the image's own name. For "a/b/c.img" it opens a,
  // then b inside it; for "c.img" it does not run and the disks folder itself is returned.
  for (auto it = rel.begin(); std::next(it) != rel.end(); ++it) {
    std::string part = it->string();
    path += "/" + part;
    if (create && ::mkdirat(folder.get(), part.c_str(), 0700) != 0 && errno != EEXIST) {
      *error = "cannot create " + path + ": " + Why();
      return Fd();
    }
    Fd next(::openat(folder.get(), part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (next.get() < 0) {
      if (errno == ENOENT && !create) *missing = true;
      *error = errno == ELOOP || errno == ENOTDIR
                   ? path + " is not a directory of the machine's own (a symbolic link or another file)"
                   : "cannot open " + path + ": " + Why();
      return Fd();
    }
    if (!CheckPrivateDirectory(next.get(), path, error)) return Fd();
    // The move closes the parent folder, which had to stay open until openat had used it.
    folder = std::move(next);
  }
  *name = rel.filename().string();
  return folder;
}

// An inode number is unique only within its device, so both are needed to tell files apart. The
// ordering lets std::set find two descriptors of one file.
struct FileIdentity {
  dev_t device;
  ino_t inode;
  bool operator<(const FileIdentity& o) const { return device != o.device ? device < o.device : inode < o.inode; }
};

FileIdentity IdentityOf(int fd) {
  struct stat st {};
  ::fstat(fd, &st);
  return {st.st_dev, st.st_ino};
}

// Reads a state file of the directory: nothing (*present false) when there is none, else its
// text without the end line that proves it whole.
bool ReadStateFile(const std::string& path, bool* present, std::string* body, std::string* error) {
  std::string text;
  bool missing = false;
  *present = false;
  // An absent file is a success with *present false; any other read failure returns false.
  if (!ReadTextFile(path, kMaximumTextFileBytes, false, &text, error, &missing)) return missing;
  *present = true;
  std::string why;
  if (!UnsealState(text, body, &why)) {
    *error = path + ": " + why + "; it was left as it is (restore it, or remove it to start that part anew)";
    return false;
  }
  return true;
}

}  // namespace

// The first usable setting wins: ARRAYMGR_MACHINE as it stands if not empty, then XDG_STATE_HOME,
// then HOME. A relative XDG_STATE_HOME such as "state" is passed over, and without HOME the result
// is relative to the current directory.
std::string Machine::DefaultDirectory() {
  if (const char* set = std::getenv("ARRAYMGR_MACHINE"); set != nullptr && *set != '\0') return set;
  if (const char* state = std::getenv("XDG_STATE_HOME"); state != nullptr && *state == '/')
    return std::string(state) + "/arraymgr/machine";
  const char* home = std::getenv("HOME");
  return std::string(home != nullptr ? home : ".") + "/.local/state/arraymgr/machine";
}

// Makes the files of a new machine without starting it. The lock is a local Fd, so it is released
// on return and a later Open can take it.
bool Machine::Create(const std::string& directory, const MachineDescription& machine, std::string* error) {
  Fd dir = OpenMachineDirectory(directory, error);
  if (dir.get() < 0) return false;
  std::string path = (fs::path(directory) / "machine.txt").string();
  struct stat st {};
  // An early refusal before waiting for the lock. Links are not followed, so even a dangling link
  // counts as a machine.
  if (::fstatat(dir.get(), "machine.txt", &st, AT_SYMLINK_NOFOLLOW) == 0) {
    *error = directory + " already holds a machine";
    return false;
  }
  Fd lock = TakeLock(dir.get(), directory, kDefaultLockWaitMs, nullptr, error);
  if (lock.get() < 0) return false;
  bool exists = false;
  // The test above ran without the lock, so another process may have made the file since; this
  // call settles it.
  if (!CreateFileAtomically(path, FormatMachineDescription(machine), error, &exists)) {
    if (exists) *error = directory + " already holds a machine";
    return false;
  }
  // If this fails, machine.txt remains. Open makes the disks folder itself when it is not there,
  // so such a machine can still be opened.
  Fd disks = OpenDisksDirectory(dir.get(), directory, true, error);
  return disks.get() >= 0;
}

// Builds one device from its description, returning null with *error on failure. It takes no lock
// and does not look for images shared between disks; Open does both for the devices it builds at
// start.
std::unique_ptr<ScsiDevice> BuildDevice(const std::string& directory, const DeviceDescription& d, std::string* error) {
  switch (d.kind) {
    case KIND_DISK: {
      std::string relative = ImageFileName(d.image);
      // Must be refused before OpenImageFolder, whose loop needs at least one path component.
      if (relative.empty()) {
        *error = "the disk image " + d.image + " is not a file under disks/";
        return nullptr;
      }
      Fd dir = OpenMachineDirectory(directory, error);
      if (dir.get() < 0) return nullptr;
      Fd disks = OpenDisksDirectory(dir.get(), directory, true, error);
      if (disks.get() < 0) return nullptr;
      std::string name;
      bool missing = false;
      Fd folder = OpenImageFolder(disks.get(), directory, relative, true, &name, &missing, error);
      if (folder.get() < 0) return nullptr;
      std::string path = (fs::path(directory) / "disks" / relative).string();
      int fd = OpenExistingImage(folder.get(), path, name, d.sectors, &missing, error);
      // Created only when no file has that name; an image that exists but fails a check is left
      // alone and ends the call.
      if (fd < 0 && missing) fd = CreateImage(folder.get(), path, name, d.sectors, error);
      if (fd < 0) return nullptr;
      return Disk::FromDescriptor(fd, d.sectors, d.identity);
    }
    case KIND_TAPE: return std::make_unique<TapeDrive>(d.identity);
    case KIND_CDROM: return std::make_unique<CdromDrive>(d.identity);
    case KIND_PROCESSOR: return std::make_unique<Enclosure>(d.enclosure, d.identity, d.layout);
    default:
      *error = "unknown device kind";
      return nullptr;
  }
}

std::unique_ptr<Machine> Machine::Open(const std::string& directory, std::string* error) {
  return Open(directory, error, MachineOptions{});
}

// ---- hardware.state ----
//
//   version 1
//   time-factor <simulated seconds per second>
//   pulled <adapter> <channel> <target>
//   bad-blocks <adapter> <channel> <target> <first> <count>
//   enclosure <adapter> <channel> <target> fans <list> power-supplies <list> temperatures <list>
//             slots <list> insertions <list> alarm <0/1> cycles <n> minutes <n>
//
// Lists are comma-separated numbers (an empty list is "-").

namespace {

// The "-" keeps an empty list visible as a word. Without it the key would lose its value and the
// key and value pairs read by ApplyHardwareState would shift.
std::string List(const std::vector<int>& v) { return v.empty() ? "-" : JoinNumbers(v); }

template <typename T>
std::vector<int> Ints(const std::vector<T>& v) {
  return std::vector<int>(v.begin(), v.end());
}

// Null when the slot is empty or holds another kind. The cast relies on every KIND_PROCESSOR
// device being an Enclosure, as BuildDevice makes them; a second class of that kind would break
// it.
Enclosure* EnclosureAt(Firmware& f, int channel, int target) {
  ScsiDevice* d = f.Device(channel, target);
  return d != nullptr && d->Kind() == KIND_PROCESSOR ? static_cast<Enclosure*>(d) : nullptr;
}

}  // namespace

bool Machine::SaveHardwareState(std::string* error) {
  std::ostringstream out;
  out << "# what has happened to this machine's hardware; replaced whole on every change\n";
  out << "version 1\n";
  // The first adapter speaks for all, because ApplyHardwareState gives every adapter the same
  // factor.
  if (!adapters_.empty()) out << "time-factor " << adapters_[0]->firmware().TimeFactor() << "\n";
  for (const auto& [a, c, t] : pulled_) out << "pulled " << a << " " << c << " " << t << "\n";
  for (size_t a = 0; a < adapters_.size(); ++a) {
    Firmware& f = adapters_[a]->firmware();
    for (int c = 0; c < kChannels; ++c) {
      for (int t = 0; t < kTargets; ++t) {
        ScsiDevice* d = f.Device(c, t);
        // An empty slot must write no line: ApplyHardwareState refuses bad blocks or an enclosure
        // where no such device is attached, and the next start would fail.
        if (d == nullptr) continue;
        if (d->Kind() == KIND_DISK) {
          for (auto [first, count] : static_cast<Disk*>(d)->BadBlocks())
            out << "bad-blocks " << a << " " << c << " " << t << " " << first << " " << count << "\n";
        } else if (Enclosure* e = EnclosureAt(f, c, t)) {
          EnclosureState st = e->State();
          out << "enclosure " << a << " " << c << " " << t << " fans " << List(Ints(st.fans)) << " power-supplies "
              << List(Ints(st.powerSupplies)) << " temperatures " << List(st.temperatures) << " slots "
              << List(Ints(st.slots)) << " insertions " << List(Ints(st.insertions)) << " alarm " << (st.alarm ? 1 : 0)
              << " cycles " << st.powerCycles << " minutes " << st.powerOnMinutes << "\n";
        }
      }
    }
  }
  // SealState pairs with the UnsealState check in ReadStateFile, so text written without it would
  // be refused at the next start.
  return ReplaceFileAtomically((fs::path(directory_) / "hardware.state").string(), SealState(out.str()), error);
}

// Fills pulled_ at once, since Open consults it while choosing images and devices. Lines that need
// live devices are queued in hardwareLater_ with their line numbers, so that ApplyHardwareState
// can still name the line at fault.
bool Machine::LoadHardwareState(const std::string& text, std::string* error) {
  std::istringstream in(text);
  std::string line;
  int number = 0;
  bool version = false;
  std::vector<std::string> words;
  auto fail = [&](const std::string& why) {
    *error = (fs::path(directory_) / "hardware.state").string() + " line " + std::to_string(number) + ": " + why;
    return false;
  };
  // First pass: what must be known before the devices are built.
  struct Later {
    int line;
    std::vector<std::string> words;
  };
  std::vector<Later> later;
  while (std::getline(in, line)) {
    ++number;
    std::string why;
    if (!SplitWords(line, &words, &why)) return fail(why);
    if (words.empty()) continue;
    uint64_t a = 0, c = 0, t = 0;
    auto where = [&]() {
      // The test for no adapters must come first, because size() - 1 would wrap round to a huge
      // limit. ApplyHardwareState relies on these bounds when it indexes adapters_.
      return words.size() >= 4 && !description_.adapters.empty() &&
             ReadNumber(words[1], description_.adapters.size() - 1, &a) && ReadNumber(words[2], 2, &c) &&
             ReadNumber(words[3], 15, &t);
    };
    if (words[0] == "version") {
      if (words.size() != 2 || words[1] != "1") return fail("unknown version");
      version = true;
    } else if (words[0] == "time-factor") {
      char* end = nullptr;
      double f = words.size() == 2 ? std::strtod(words[1].c_str(), &end) : 0;
      // The range test is written as a negation so that "nan", which strtod accepts, is refused
      // too: its comparisons are all false. The test of *end refuses trailing text such as "2x".
      if (words.size() != 2 || end == nullptr || *end != '\0' || !(f >= 0.001 && f <= 1e9)) return fail("bad time factor");
      later.push_back({number, words});
    } else if (words[0] == "pulled") {
      if (words.size() != 4 || !where()) return fail("bad pulled line");
      pulled_.insert({static_cast<size_t>(a), static_cast<int>(c), static_cast<int>(t)});
    } else if (words[0] == "bad-blocks" || words[0] == "enclosure") {
      if (!where()) return fail("bad " + words[0] + " line");
      later.push_back({number, words});
    }  // unknown keys are skipped
  }
  // An empty body is accepted as nothing recorded. The number is set to 0 because no single line
  // is at fault.
  if (!version && !text.empty()) {
    number = 0;
    return fail("no version line");
  }
  hardwareLater_.clear();
  for (Later& l : later) hardwareLater_.push_back({l.line, std::move(l.words)});
  return true;
}

// Second pass, to be run once adapters_ is filled and the devices are attached. The queue is
// cleared only on success; after a failure Open drops the whole machine.
bool Machine::ApplyHardwareState(std::string* error) {
  auto fail = [&](int line, const std::string& why) {
    *error = (fs::path(directory_) / "hardware.state").string() + " line " + std::to_string(line) + ": " + why;
    return false;
  };
  for (auto& [line, words] : hardwareLater_) {
    if (words[0] == "time-factor") {
      double f = std::strtod(words[1].c_str(), nullptr);
      for (auto& a : adapters_) a->firmware().SetTimeFactor(f);
      continue;
    }
    uint64_t a = 0, c = 0, t = 0;
    ReadNumber(words[1], 255, &a);
    ReadNumber(words[2], 2, &c);
    ReadNumber(words[3], 15, &t);
    // In range because LoadHardwareState checked the index against the description, and Open makes
    // one adapter for each entry there.
    Firmware& f = adapters_[a]->firmware();
    ScsiDevice* d = f.Device(static_cast<int>(c), static_cast<int>(t));
    if (words[0] == "bad-blocks") {
      uint64_t first = 0, count = 0;
      if (words.size() != 6 || !ReadNumber(words[4], 0xFFFFFFFFu, &first) || !ReadNumber(words[5], 0xFFFFFFFFu, &count))
        return fail(line, "bad bad-blocks line");
      if (d == nullptr || d->Kind() != KIND_DISK) return fail(line, "bad blocks on a device that is not a disk");
      // The sum is taken in 64 bits, so two large 32-bit values cannot wrap past the test. On a
      // disk of 1000 sectors, first 990 with count 10 passes and count 11 is refused.
      if (count == 0 || first + count > d->Sectors()) return fail(line, "bad blocks outside the disk");
      static_cast<Disk*>(d)->AddBadBlocks(static_cast<uint32_t>(first), static_cast<uint32_t>(count));
      continue;
    }
    Enclosure* e = EnclosureAt(f, static_cast<int>(c), static_cast<int>(t));
    if (e == nullptr) return fail(line, "no enclosure there");
    // Starting from the current state means that a key left out of the line keeps its present
    // value.
    EnclosureState st = e->State();
    // The four leading words are even in number, so an odd total means a key without its value.
    if (words.size() % 2 != 0) return fail(line, "every key needs a value");
    for (size_t i = 4; i + 1 < words.size(); i += 2) {
      const std::string& key = words[i];
      std::string value = words[i + 1] == "-" ? "" : words[i + 1];
      std::vector<int> v;
      uint64_t n = 0;
      bool ok = true;
      // The assignment to ok is part of each condition. A known key with a bad value fails its
      // branch, matches no other key and ends in the final else, just like an unknown key. So both
      // are refused here, while unknown first words of a line are skipped.
      if (key == "fans" && (ok = ReadNumberList(value, 0, 255, 16, &v))) st.fans.assign(v.begin(), v.end());
      else if (key == "power-supplies" && (ok = ReadNumberList(value, 0, 255, 16, &v))) st.powerSupplies.assign(v.begin(), v.end());
      else if (key == "temperatures" && (ok = ReadNumberList(value, -10, 245, 16, &v))) st.temperatures = v;
      else if (key == "slots" && (ok = ReadNumberList(value, 0, 255, 16, &v))) st.slots.assign(v.begin(), v.end());
      else if (key == "insertions" && (ok = ReadNumberList(value, 0, 65535, 16, &v))) st.insertions.assign(v.begin(), v.end());
      else if (key == "alarm" && (ok = ReadNumber(value, 1, &n))) st.alarm = n != 0;
      else if (key == "cycles" && (ok = ReadNumber(value, 0xFFFFFFFFu, &n))) st.powerCycles = static_cast<uint32_t>(n);
      else if (key == "minutes" && (ok = ReadNumber(value, 0xFFFFFFFFu, &n))) st.powerOnMinutes = static_cast<uint32_t>(n);
      else ok = false;
      if (!ok) return fail(line, "bad enclosure field \"" + key + " " + words[i + 1] + "\"");
    }
    // The enclosure is touched only after every pair was read, so a bad field leaves it unchanged.
    if (!e->Restore(st)) return fail(line, "the enclosure has other elements than the saved state");
  }
  hardwareLater_.clear();
  return true;
}

// Returns null with *error on any failure. The local lock is declared before the machine, so on an
// early return the machine is destroyed, and its adapters stopped, before the lock is released.
std::unique_ptr<Machine> Machine::Open(const std::string& directory, std::string* error, MachineOptions options,
                                       bool* inUse) {
  if (inUse != nullptr) *inUse = false;
  fs::path dir(directory);
  Fd dirFd = OpenMachineDirectory(directory, error);
  if (dirFd.get() < 0) return nullptr;
  // One process runs a machine at a time; the lock comes first, so that two first starts do
  // not both make the default machine.
  Fd lock = TakeLock(dirFd.get(), directory, options.lockWaitMs, inUse, error);
  if (lock.get() < 0) return nullptr;
  // Allowed only under the lock: a temporary file found now is a leftover, not one that another
  // running machine is still writing.
  RemoveStaleTemporaries(dirFd.get());

  std::string machinePath = (dir / "machine.txt").string();
  std::string text;
  bool missing = false;
  if (!ReadTextFile(machinePath, kMaximumTextFileBytes, false, &text, error, &missing)) {
    if (!missing) return nullptr;
    // Only a file that does not exist is replaced by the default; an unreadable one ends the start
    // above.
    text = FormatMachineDescription(DefaultMachineDescription());
    if (!CreateFileAtomically(machinePath, text, error, nullptr)) return nullptr;
  }
  std::unique_ptr<Machine> m(new Machine);
  // Set before the state is loaded, because LoadHardwareState builds its error messages from it.
  m->directory_ = directory;
  if (!ParseMachineDescription(text, &m->description_, error)) return nullptr;

  // Every file is read and checked before anything is made or written.
  bool present = false;
  std::string hardware;
  if (!ReadStateFile((dir / "hardware.state").string(), &present, &hardware, error)) return nullptr;
  if (present && !m->LoadHardwareState(hardware, error)) return nullptr;
  // nullopt means that no state file exists, which differs from an empty state: LoadState is
  // called only for a file that was present.
  std::vector<std::optional<std::string>> states;
  for (size_t i = 0; i < m->description_.adapters.size(); ++i) {
    std::string state;
    if (!ReadStateFile((dir / ("adapter" + std::to_string(i) + ".state")).string(), &present, &state, error))
      return nullptr;
    states.push_back(present ? std::optional<std::string>(state) : std::nullopt);
  }
  Fd disks = OpenDisksDirectory(dirFd.get(), directory, true, error);
  if (disks.get() < 0) return nullptr;
  RemoveStaleTemporaries(disks.get());
  // The images of the disks in their slots: each its own file, none shared.
  std::map<std::pair<size_t, size_t>, Fd> images;
  std::vector<std::pair<size_t, size_t>> toCreate;
  std::set<FileIdentity> seen;
  for (size_t i = 0; i < m->description_.adapters.size(); ++i) {
    const AdapterDescription& a = m->description_.adapters[i];
    for (size_t k = 0; k < a.devices.size(); ++k) {
      const DeviceDescription& d = a.devices[k];
      // A pulled disk is passed over, so its image is neither checked nor created and may even be
      // absent.
      if (d.kind != KIND_DISK || m->Pulled(i, d.channel, d.target)) continue;
      std::string relative = ImageFileName(d.image), name;
      std::string path = (dir / "disks" / relative).string();
      // Called without create, so this scan makes no folder. When one is absent, missing stays
      // true and the disk goes to toCreate below.
      Fd folder = OpenImageFolder(disks.get(), directory, relative, false, &name, &missing, error);
      if (folder.get() < 0 && !missing) return nullptr;
      int fd = folder.get() < 0 ? -1 : OpenExistingImage(folder.get(), path, name, d.sectors, &missing, error);
      if (fd < 0) {
        if (!missing) return nullptr;
        toCreate.push_back({i, k});
        continue;
      }
      if (relative != name) RemoveStaleTemporaries(folder.get());
      Fd image(fd);
      // Compares the files themselves rather than their paths, so two different paths that reach
      // one file are caught as well.
      if (!seen.insert(IdentityOf(fd)).second) {
        *error = "two disks share the image file " + path;
        return nullptr;
      }
      images[{i, k}] = std::move(image);
    }
  }
  // Runs after every existing image has passed, so a refusal in the loop above leaves no new
  // images behind. If two disks name the same absent file, the second CreateImage fails on the
  // name made by the first.
  for (auto [i, k] : toCreate) {
    const DeviceDescription& d = m->description_.adapters[i].devices[k];
    std::string relative = ImageFileName(d.image), name;
    Fd folder = OpenImageFolder(disks.get(), directory, relative, true, &name, &missing, error);
    if (folder.get() < 0) return nullptr;
    int fd = CreateImage(folder.get(), (dir / "disks" / relative).string(), name, d.sectors, error);
    if (fd < 0) return nullptr;
    images[{i, k}] = Fd(fd);
  }

  uint32_t buses = 1;
  // Bus numbers start at 0, so adapters on buses 0 and 2 need three buses. With no adapters there
  // is still one.
  for (const AdapterDescription& a : m->description_.adapters) buses = std::max(buses, a.bus + 1);
  m->pci_ = std::make_unique<scsiport::PciSystem>(buses);

  for (size_t i = 0; i < m->description_.adapters.size(); ++i) {
    const AdapterDescription& a = m->description_.adapters[i];
    auto adapter = std::make_unique<SimulatedAdapter>(a.identity, m->pci_->Dma());
    adapter->firmware().SetWorkDirectory(directory);
    for (size_t k = 0; k < a.devices.size(); ++k) {
      const DeviceDescription& d = a.devices[k];
      if (m->Pulled(i, d.channel, d.target)) continue;
      std::unique_ptr<ScsiDevice> device;
      // Disks take over the descriptors checked above instead of going through BuildDevice, which
      // would open the image again by its path. The release leaves -1 in the map, so the map does
      // not close a descriptor in use.
      if (d.kind == KIND_DISK)
        device = Disk::FromDescriptor(images[{i, k}].release(), d.sectors, d.identity);
      else
        device = BuildDevice(directory, d, error);
      if (!device) return nullptr;
      adapter->firmware().AttachDevice(d.channel, d.target, std::move(device));
    }
    if (states[i]) {
      std::string why;
      if (!adapter->firmware().LoadState(*states[i], &why)) {
        *error = (dir / ("adapter" + std::to_string(i) + ".state")).string() + " " + why;
        return nullptr;
      }
    }
    m->adapters_.push_back(std::move(adapter));
  }
  if (!m->ApplyHardwareState(error)) return nullptr;
  // Every start is a power cycle of the enclosures.
  for (auto& adapter : m->adapters_) {
    for (int c = 0; c < kChannels; ++c) {
      for (int t = 0; t < kTargets; ++t) {
        if (Enclosure* e = EnclosureAt(adapter->firmware(), c, t)) {
          EnclosureState st = e->State();
          // A saved count of 4 becomes 5 here, and SaveHardwareState below puts it on disk.
          ++st.powerCycles;
          e->Restore(st);
        }
      }
    }
  }
  for (size_t i = 0; i < m->adapters_.size(); ++i) {
    const AdapterDescription& a = m->description_.adapters[i];
    std::string statePath = (dir / ("adapter" + std::to_string(i) + ".state")).string();
    // Set after LoadState and ApplyHardwareState, so restoring does not go through this writer.
    // The path is captured by value because the writer outlives this loop.
    m->adapters_[i]->firmware().SetStateWriter([statePath](const std::string& t, std::string* e) {
      return ReplaceFileAtomically(statePath, SealState(t), e);
    });
    // The bus gets a plain pointer; adapters_ keeps the ownership, so an adapter must not be
    // removed while it is plugged in.
    m->pci_->Plug(a.bus, a.slot, a.interruptLine, m->adapters_[i].get());
  }
  for (auto& adapter : m->adapters_) {
    // Must come before Start, or operations could begin before the pause takes hold.
    if (options.operationsPaused) adapter->firmware().PauseOperations(true);
    adapter->Start();
  }
  if (!m->SaveHardwareState(error)) return nullptr;
  // From here the machine owns the lock; without the release, the local Fd would close it on
  // return and let another process in.
  m->lockFd_ = lock.release();
  if (options.controlServer) {
    m->server_ = std::make_unique<ControlServer>(*m);
    std::string why;
    // A control server that cannot start does not stop the machine; it runs on without one, and
    // Shutdown tests for that.
    if (!m->server_->Start(&why)) m->server_.reset();  // arraysim then reports that it cannot reach it
  }
  return m;
}

// The order matters. The server holds a reference to this machine and goes first, then the
// adapters stop, and the lock is given up last, so that no other process opens the directory while
// an adapter may still write its state.
Machine::~Machine() {
  server_.reset();
  Shutdown();
  if (lockFd_ >= 0) ::close(lockFd_);
}

// The destructor calls this again after an explicit call, so Stop must tolerate being called
// twice.
void Machine::Shutdown() {
  if (server_) server_->Stop();
  for (auto& adapter : adapters_) adapter->Stop();
}

bool Machine::Pulled(size_t adapter, int channel, int target) const {
  return pulled_.count({adapter, channel, target}) != 0;
}

// Changes only the record in memory: it neither attaches nor detaches a device, and
// SaveHardwareState has to follow for the change to survive a restart. Repeating a call has no
// further effect.
void Machine::SetPulled(size_t adapter, int channel, int target, bool pulled) {
  if (pulled)
    pulled_.insert({adapter, channel, target});
  else
    pulled_.erase({adapter, channel, target});
}

// The file is replaced first and the copy in memory only after that succeeded, so a failed write
// leaves description_ as it was. Adapters already running are not rebuilt.
bool Machine::UpdateDescription(const MachineDescription& description, std::string* error) {
  if (!ReplaceFileAtomically((fs::path(directory_) / "machine.txt").string(), FormatMachineDescription(description),
                             error))
    return false;
  description_ = description;
  return true;
}

}  // namespace adapter
