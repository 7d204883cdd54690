/*
 * Loads the whole list into memory, changes it there and writes it back in full, so no record is
 * patched in place. Each operation begins with LoadRecords, whose state decides what the caller
 * may do and what text it reports. The three edits share Change, which checks the record, loads,
 * edits the vector and hands it to Rewrite. Nothing is kept between calls, so an index has meaning
 * only against the file as it stands at that call.
 */
#include "remote/net_name_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace {

// An empty directory gives the bare name, which resolves against the working directory; adding the
// slash regardless would name a file in the root.
std::string Join(const std::string& directory, const char* name) {
  return directory.empty() ? std::string(name) : directory + "/" + name;
}

// kMissing is apart from kUnreadable because an append may create a missing list but must not
// replace one that exists and could not be read. kRead also covers an empty file and one with a
// partial tail.
enum class Load { kMissing, kRead, kUnreadable, kTooLarge };

// `records` keeps what was decoded before the load stopped, also for kTooLarge and for a read that
// failed midway. `error` is an errno value, set with kMissing and kUnreadable.
struct Loaded {
  Load state = Load::kMissing;
  std::vector<NetNameRecord> records;
  size_t partialBytes = 0;  // after the whole records
  mode_t mode = 0;          // the file's permissions
  int error = 0;
};

// The whole records of the file, at most kMaxNetNameRecords of them.
Loaded LoadRecords(const std::string& path) {
  Loaded loaded;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    loaded.error = errno;
    loaded.state = errno == ENOENT ? Load::kMissing : Load::kUnreadable;
    return loaded;
  }
  struct stat info{};
  bool statted = fstat(fd, &info) == 0;
  // A directory can be opened read-only without error, so the type is tested here. A wrong type
  // sets no errno, hence EINVAL.
  if (!statted || !S_ISREG(info.st_mode)) {
    loaded.error = statted ? EINVAL : errno;
    loaded.state = Load::kUnreadable;
    close(fd);
    return loaded;
  }
  loaded.mode = info.st_mode & 07777;
  loaded.state = Load::kRead;
  std::array<uint8_t, kNetNameRecordSize> record{};
  size_t held = 0;
  // read may return less than asked, so `held` counts the bytes of the current record and the next
  // read goes on from there. A file of 450 bytes gives two records, then ends with `held` at 10.
  for (;;) {
    ssize_t n = read(fd, record.data() + held, record.size() - held);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      loaded.error = errno;
      loaded.state = Load::kUnreadable;
      break;
    }
    if (n == 0) break;
    held += static_cast<size_t>(n);
    if (held < record.size()) continue;
    // Tested only when one more record is complete: exactly 10000 records, even with a partial
    // tail, are still kRead, and record 10001 is dropped.
    if (loaded.records.size() == kMaxNetNameRecords) {
      loaded.state = Load::kTooLarge;
      break;
    }
    loaded.records.push_back(DecodeNetNameRecord(record));
    held = 0;
  }
  // After kTooLarge this is the full 220 bytes of the surplus record, so it means a partial tail
  // only with kRead.
  loaded.partialBytes = held;
  close(fd);
  return loaded;
}

std::string PartialNotice(const std::string& path, const Loaded& loaded) {
  if (loaded.partialBytes == 0) return {};
  return path + ": the " + std::to_string(loaded.partialBytes) + " bytes at offset " +
         std::to_string(loaded.records.size() * kNetNameRecordSize) + " are not a whole entry and are left out.";
}

// write may take fewer bytes than offered, so pointer and size advance by what it took. Size 0
// succeeds without a call.
bool WriteAll(int fd, const uint8_t* bytes, size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    bytes += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Writes `records` to netlist.tmp, flushes it and renames it over NETNAME.LST. "" when done,
// else why not; NETNAME.LST is then as it was.
std::string Rewrite(const std::string& directory, const std::vector<NetNameRecord>& records, mode_t mode) {
  const std::string path = Join(directory, kNetNameFileName);
  const std::string scratch = Join(directory, kNetNameScratchName);
  auto failed = [&](const char* step, int error) {
    return std::string(kNetNameFileName) + " was not changed: " + step + " (" + std::strerror(error) + ").";
  };
  // O_TRUNC empties a scratch file left from before, and O_NOFOLLOW refuses a symbolic link of
  // that name. The 0666, less the umask, stands when `mode` is 0.
  int fd = open(scratch.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) return failed("netlist.tmp could not be made", errno);
  std::vector<uint8_t> bytes(records.size() * kNetNameRecordSize);
  for (size_t i = 0; i < records.size(); ++i)
    EncodeNetNameRecord(records[i], std::span<uint8_t, kNetNameRecordSize>(bytes.data() + i * kNetNameRecordSize,
                                                                             kNetNameRecordSize));
  // The first failing step ends the chain. fsync has to come before the rename, or a crash could
  // leave the list's name on a file whose contents never reached the disk.
  const char* step = nullptr;
  if (mode != 0 && fchmod(fd, mode) != 0) step = "netlist.tmp could not take the list's permissions";
  else if (!WriteAll(fd, bytes.data(), bytes.size())) step = "netlist.tmp could not be written";
  else if (fsync(fd) != 0) step = "netlist.tmp could not be flushed to the disk";
  // Copied now because close and unlink may overwrite errno.
  int error = errno;
  if (close(fd) != 0 && step == nullptr) {
    step = "netlist.tmp could not be written";
    error = errno;
  }
  if (step == nullptr && rename(scratch.c_str(), path.c_str()) != 0) {
    step = "netlist.tmp could not replace it";
    error = errno;
  }
  if (step != nullptr) {
    unlink(scratch.c_str());
    return failed(step, error);
  }
  // The rename itself reaches the disk with the directory.
  int dir = open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // A failure here is not reported: the list is already replaced, and an error text would say it
  // was not.
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
  return {};
}

enum class Edit { kAppend, kReplace, kRemove };

// `record` is null for a removal, and `index` is not used for an append.
NetNameChange Change(const std::string& directory, Edit edit, size_t index, const NetNameRecord* record) {
  NetNameChange change;
  if (record != nullptr) {
    if (const char* problem = NetNameRecordProblem(*record)) {
      change.error = problem;
      return change;
    }
  }
  const std::string path = Join(directory, kNetNameFileName);
  Loaded loaded = LoadRecords(path);
  switch (loaded.state) {
    case Load::kRead:
      break;
    case Load::kMissing:
      // Goes on with no records and mode 0, so the first append creates the list.
      if (edit == Edit::kAppend) break;
      change.error = path + " does not exist.";
      return change;
    case Load::kUnreadable:
      change.error = path + " could not be read (" + std::strerror(loaded.error) + "); it was not changed.";
      return change;
    case Load::kTooLarge:
      change.error = path + " holds more than " + std::to_string(kMaxNetNameRecords) + " entries; it was not changed.";
      return change;
  }
  const std::string leftOut = PartialNotice(path, loaded);
  std::vector<NetNameRecord>& records = loaded.records;
  // Guards the indexing and the erase below. The text counts from 1: index 4 in a list of four
  // reports "no entry 5".
  if (edit != Edit::kAppend && index >= records.size()) {
    change.error = path + " has no entry " + std::to_string(index + 1) + ".";
    return change;
  }
  if (edit == Edit::kAppend) records.push_back(*record);
  else if (edit == Edit::kReplace) records[index] = *record;
  else records.erase(records.begin() + static_cast<std::ptrdiff_t>(index));
  change.error = Rewrite(directory, records, loaded.state == Load::kRead ? loaded.mode : 0);
  change.changed = change.error.empty();
  // Only a completed change has dropped the partial bytes from the disk.
  if (change.changed) change.notice = leftOut;
  return change;
}

}  // namespace

NetNameList ReadNetNameFile(const std::string& directory) {
  const std::string path = Join(directory, kNetNameFileName);
  Loaded loaded = LoadRecords(path);
  NetNameList list;
  list.opened = loaded.state == Load::kRead || loaded.state == Load::kTooLarge;
  if (loaded.state == Load::kUnreadable)
    list.notice = path + " could not be read (" + std::strerror(loaded.error) + ").";
  else if (loaded.state == Load::kTooLarge)
    list.notice = path + ": only the first " + std::to_string(kMaxNetNameRecords) + " entries are read.";
  else
    list.notice = PartialNotice(path, loaded);
  // Moved last, since PartialNotice counts the records to work out the offset.
  list.records = std::move(loaded.records);
  return list;
}

bool ReadNetNameEntry(const std::string& directory, size_t index, NetNameRecord& out) {
  NetNameList list = ReadNetNameFile(directory);
  if (index >= list.records.size()) return false;
  out = list.records[index];
  return true;
}

NetNameChange AppendNetNameEntry(const std::string& directory, const NetNameRecord& record) {
  return Change(directory, Edit::kAppend, 0, &record);
}

NetNameChange ReplaceNetNameEntry(const std::string& directory, size_t index, const NetNameRecord& record) {
  return Change(directory, Edit::kReplace, index, &record);
}

NetNameChange RemoveNetNameEntry(const std::string& directory, size_t index) {
  return Change(directory, Edit::kRemove, index, nullptr);
}
