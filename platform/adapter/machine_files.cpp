/*
 * Reads and writes whole text files so that a write is published complete or not at all.
 * WriteThroughTemporary does this for both public writers: it fills and flushes a temporary from
 * CreateTemporary in the target's own directory, then gives it the final name by rename or by hard
 * link. SealState and UnsealState work on strings alone, so a caller seals before writing and
 * unseals after reading. IsTemporaryName, which decides what RemoveStaleTemporaries deletes, must
 * keep matching the names CreateTemporary builds.
 */
#include "platform/adapter/machine_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <vector>

namespace adapter {

namespace fs = std::filesystem;

namespace {

constexpr const char kTemporarySuffix[] = ".tmp";
constexpr size_t kTemporaryRandomLetters = 6;
constexpr int kTemporaryAttempts = 100;

std::string Why(int error) { return std::strerror(error); }

// Owns one file descriptor and closes it on every return path. Copying is deleted because a second
// owner would close the same number again, perhaps after the process had reused it.
class Descriptor {
public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }

private:
  int fd_;
};

// A write may take only part of the text, so the loop goes on from what was accepted. A result of
// zero leaves errno unset, hence EIO, since callers turn errno into their message.
bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

// A bare name such as "a.txt" has an empty parent path, which cannot be opened, so it becomes ".".
std::string DirectoryOf(const std::string& path) {
  fs::path parent = fs::path(path).parent_path();
  return parent.empty() ? "." : parent.string();
}

// Writes through a temporary, then renames it over `path` (replace) or links it there only
// when nothing is there yet.
bool WriteThroughTemporary(const std::string& path, const std::string& text, bool replace, std::string* error,
                           bool* exists) {
  if (exists != nullptr) *exists = false;
  std::string name = fs::path(path).filename().string();
  // Later steps name the files relative to this descriptor, so the temporary and the final name
  // stay in one directory, as rename and link need to be on one file system.
  Descriptor directory(::open(DirectoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (directory.get() < 0) {
    *error = "cannot write " + path + ": " + Why(errno);
    return false;
  }
  std::string temporary;
  Descriptor file(CreateTemporary(directory.get(), name, &temporary));
  if (file.get() < 0) {
    *error = "cannot write " + path + ": " + Why(errno);
    return false;
  }
  auto failed = [&](const std::string& what) {
    // Removing the temporary may change errno, so the cause is saved first.
    int saved = errno;
    ::unlinkat(directory.get(), temporary.c_str(), 0);
    *error = what + path + ": " + Why(saved);
    return false;
  };
  if (!WriteAll(file.get(), text)) return failed("cannot write ");
  // The data must reach the disk before the name does; otherwise a crash after the rename could
  // leave the final name on an incomplete file.
  if (::fsync(file.get()) != 0) return failed("cannot write ");
  // Closing can report a late write error, so it is checked here; release() keeps the destructor
  // from closing the number again.
  if (::close(file.release()) != 0) return failed("cannot write ");
  if (replace) {
    if (::renameat(directory.get(), temporary.c_str(), directory.get(), name.c_str()) != 0)
      return failed("cannot replace ");
  } else {
    // Unlike a rename, a link fails with EEXIST when the name is taken, so the check and the
    // creation are one step.
    if (::linkat(directory.get(), temporary.c_str(), directory.get(), name.c_str(), 0) != 0) {
      if (errno == EEXIST && exists != nullptr) *exists = true;
      return failed("cannot create ");
    }
    ::unlinkat(directory.get(), temporary.c_str(), 0);
  }
  ::fsync(directory.get());
  return true;
}

// Each entry is its index after eight shifts, low bit first. Index 128 shifts down to 1 in seven
// steps, and the eighth gives 0xEDB88320.
std::array<uint32_t, 256> CrcTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[i] = c;
  }
  return table;
}

// An empty body gives "end 0 00000000"; the body "123456789" gives "end 9 cbf43926".
std::string EndLine(const std::string& body) {
  char crc[9];
  std::snprintf(crc, sizeof crc, "%08x", Crc32(body));
  return "end " + std::to_string(body.size()) + " " + crc + "\n";
}

}  // namespace

uint32_t Crc32(const std::string& bytes) {
  static const std::array<uint32_t, 256> table = CrcTable();
  uint32_t c = 0xFFFFFFFFu;
  for (unsigned char b : bytes) c = table[(c ^ b) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

bool ReadTextFile(const std::string& path, size_t limit, bool followLinks, std::string* text, std::string* error,
                  bool* missing) {
  if (missing != nullptr) *missing = false;
  // O_NONBLOCK: opening a FIFO must not wait for a writer; a FIFO is refused below.
  int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | (followLinks ? 0 : O_NOFOLLOW);
  Descriptor fd(::open(path.c_str(), flags));
  if (fd.get() < 0) {
    if (errno == ENOENT && missing != nullptr) *missing = true;
    *error = errno == ELOOP && !followLinks
                 ? path + " is a symbolic link; the machine reads no file of its directory through a link"
                 : "cannot read " + path + ": " + Why(errno);
    return false;
  }
  // The checks look at the open descriptor rather than the path, so they hold for the very file
  // that is read.
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) {
    *error = "cannot read " + path + ": " + Why(errno);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    *error = path + " is not a regular file";
    return false;
  }
  if (static_cast<uint64_t>(st.st_size) > limit) {
    *error = path + " is larger than " + std::to_string(limit) + " bytes";
    return false;
  }
  // Collected apart, so that *text keeps its old value when a read fails midway.
  std::string out;
  std::vector<char> buffer(65536);
  for (;;) {
    ssize_t n = ::read(fd.get(), buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *error = "cannot read " + path + ": " + Why(errno);
      return false;
    }
    if (n == 0) break;
    out.append(buffer.data(), static_cast<size_t>(n));
    if (out.size() > limit) {  // it grew while we read
      *error = path + " is larger than " + std::to_string(limit) + " bytes";
      return false;
    }
  }
  *text = std::move(out);
  return true;
}

bool ReplaceFileAtomically(const std::string& path, const std::string& text, std::string* error) {
  return WriteThroughTemporary(path, text, true, error, nullptr);
}

bool CreateFileAtomically(const std::string& path, const std::string& text, std::string* error, bool* exists) {
  return WriteThroughTemporary(path, text, false, error, exists);
}

// The body must be empty or end with a newline; otherwise the end line would run on from its last
// line and UnsealState would not find it.
std::string SealState(const std::string& body) { return body + EndLine(body); }

bool UnsealState(const std::string& file, std::string* body, std::string* why) {
  const char* incomplete = "it does not end with its end line, so it is incomplete (cut short) or not a state file";
  if (file.empty() || file.back() != '\n') {
    *why = incomplete;
    return false;
  }
  // The search starts before the final newline. For a file of just "\n" the position wraps to
  // npos, the newline itself is found, and the empty last line is refused below.
  size_t start = file.rfind('\n', file.size() - 2);
  start = start == std::string::npos ? 0 : start + 1;
  std::string last = file.substr(start);
  if (last.compare(0, 4, "end ") != 0) {
    *why = incomplete;
    return false;
  }
  std::string before = file.substr(0, start);
  // The end line is rebuilt and compared as text, so the length, the CRC and the exact spelling
  // must all agree.
  if (last != EndLine(before)) {
    *why = "its end line does not match what comes before it, so it was cut or changed";
    return false;
  }
  *body = std::move(before);
  return true;
}

bool CheckPrivateDirectory(int fd, const std::string& path, std::string* error) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    *error = "cannot use " + path + ": " + Why(errno);
    return false;
  }
  if (!S_ISDIR(st.st_mode)) {
    *error = path + " is not a directory";
    return false;
  }
  if (st.st_uid != ::geteuid()) {
    *error = path + " belongs to another user (uid " + std::to_string(st.st_uid) + "); a machine directory is its user's own";
    return false;
  }
  // Mode 0775 is refused for its group write bit; 0755 passes.
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    *error = path + " may be written by others (mode " + mode + "); make it the user's alone (chmod go-w)";
    return false;
  }
  return true;
}

// Checks the leading dot, the suffix and a length above 1 + 6 + 4 = 11; CreateTemporary's name for
// "a" has 13 characters.
bool IsTemporaryName(const std::string& name) {
  size_t suffix = sizeof kTemporarySuffix - 1;
  return name.size() > 1 + kTemporaryRandomLetters + suffix && name[0] == '.' &&
         name.compare(name.size() - suffix, suffix, kTemporarySuffix) == 0;
}

void RemoveStaleTemporaries(int fd) {
  // closedir also closes the descriptor it was given, so a duplicate is handed over and the
  // caller's stays open.
  int copy = ::dup(fd);
  if (copy < 0) return;
  DIR* dir = ::fdopendir(copy);
  if (dir == nullptr) {
    ::close(copy);
    return;
  }
  // Names are copied first and removed after the walk, so the directory does not change under
  // readdir.
  std::vector<std::string> stale;
  while (dirent* e = ::readdir(dir))
    if (IsTemporaryName(e->d_name)) stale.push_back(e->d_name);
  ::closedir(dir);
  for (const std::string& name : stale) ::unlinkat(fd, name.c_str(), 0);  // a link is removed, not followed
}

int CreateTemporary(int directoryFd, const std::string& name, std::string* temporary) {
  static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::random_device entropy;
  for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
    std::string candidate = "." + name + ".";
    for (size_t i = 0; i < kTemporaryRandomLetters; ++i) candidate += letters[entropy() % (sizeof letters - 1)];
    candidate += kTemporarySuffix;
    int fd = ::openat(directoryFd, candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd >= 0) {
      *temporary = candidate;
      return fd;
    }
    // Only a name collision is worth another try; other errors go back to the caller in errno.
    if (errno != EEXIST) return -1;
  }
  errno = EEXIST;
  return -1;
}

}  // namespace adapter
