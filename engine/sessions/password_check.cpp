#include "engine/sessions/password_check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/win32/kernel.h"

namespace {

constexpr const char* PASSWORD_FILE_TAIL = "/drivers/etc/raidpass.val";

// Both sides are padded with zeros to one fixed width and every byte is compared, so the
// time spent does not tell how much of a guess was right.
bool EqualPadded(const uint8_t (&left)[PASSWORD_FIELD_SIZE], const uint8_t (&right)[PASSWORD_FIELD_SIZE]) {
  uint8_t difference = 0;
  for (size_t i = 0; i < PASSWORD_FIELD_SIZE; ++i) difference |= static_cast<uint8_t>(left[i] ^ right[i]);
  return difference == 0;
}

// Reads at most `size` bytes of the open file.
size_t ReadUpTo(int fd, uint8_t* out, size_t size) {
  size_t got = 0;
  while (got < size) {
    ssize_t n = read(fd, out + got, size - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  return got;
}

}  // namespace

bool IsTrustedPasswordFile(const struct stat& status, uid_t runningUser) {
  if (!S_ISREG(status.st_mode)) return false;
  if (status.st_uid != 0 && status.st_uid != runningUser) return false;
  return (status.st_mode & (S_IWGRP | S_IWOTH | S_IROTH)) == 0;
}

void WipeSecret(void* buffer, size_t size) {
  volatile uint8_t* bytes = static_cast<volatile uint8_t*>(buffer);
  for (size_t i = 0; i < size; ++i) bytes[i] = 0;
}

std::string PasswordFilePath() {
  char directory[MAX_PATH] = {};
  UINT written = GetSystemDirectoryA(directory, sizeof directory);
  if (written == 0 || written >= sizeof directory) return std::string();
  return std::string(directory) + PASSWORD_FILE_TAIL;
}

int ReadPasswordFile(const char* field, size_t size) {
  std::string path = PasswordFilePath();
  if (path.empty()) return -1;
  // The file that is read is the file that is judged: opened without following a link, its
  // owner and mode taken from the open descriptor, so that nothing can be swapped in between.
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat status;
  if (fstat(fd, &status) != 0 || !IsTrustedPasswordFile(status, geteuid())) {
    close(fd);
    return -1;
  }
  uint8_t stored[PASSWORD_FIELD_SIZE] = {};
  size_t read = ReadUpTo(fd, stored, PASSWORD_FILE_MAX_BYTES);
  close(fd);
  if (read == 0 || stored[0] == 0) {
    WipeSecret(stored, sizeof stored);
    return -1;  // an empty password file grants nothing
  }
  // The stored string ends at its first zero byte: clear what follows it.
  const void* end = std::memchr(stored, 0, read);
  if (end != nullptr) {
    size_t length = static_cast<const uint8_t*>(end) - stored;
    std::memset(stored + length, 0, sizeof stored - length);
  }

  uint8_t typed[PASSWORD_FIELD_SIZE] = {};
  size_t window = size < PASSWORD_FIELD_SIZE ? size : PASSWORD_FIELD_SIZE;
  bool terminated = field != nullptr && std::memchr(field, 0, window) != nullptr;
  if (terminated) std::memcpy(typed, field, std::strlen(field));
  int result = terminated && EqualPadded(stored, typed) ? 1 : 0;
  WipeSecret(stored, sizeof stored);
  WipeSecret(typed, sizeof typed);
  return result;
}

int CheckPassword(const char* field, size_t size) { return ReadPasswordFile(field, size) == 1 ? 0 : -1; }
