#include "engine/sessions/password_check.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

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

// Only a regular file that no one but its owner can write may grant all access.
bool IsTrustworthy(const std::string& path) {
  std::error_code error;
  std::filesystem::file_status status = std::filesystem::status(path, error);
  if (error || !std::filesystem::is_regular_file(status)) return false;
  using std::filesystem::perms;
  return (status.permissions() & (perms::group_write | perms::others_write)) == perms::none;
}

}  // namespace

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
  if (path.empty() || !IsTrustworthy(path)) return -1;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return -1;
  uint8_t stored[PASSWORD_FIELD_SIZE] = {};
  size_t read = std::fread(stored, 1, PASSWORD_FILE_MAX_BYTES, file);
  std::fclose(file);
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
