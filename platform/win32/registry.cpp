// The registry file: parse, change, rewrite. See registry.h for the grammar.
#include "platform/win32/registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/win32/kernel.h"
#include "platform/win32/kernel_objects.h"

namespace {

// An empty name is the key's default value, written as "@" in the file. `data` holds the raw
// bytes, including the final NUL of a string.
struct RegistryValue {
  std::string name;
  DWORD type = REG_NONE;
  std::vector<BYTE> data;
};

struct RegistryKey {
  std::string path;  // ROOT\a\b, as first created
  std::vector<RegistryValue> values;
};

using RegistryImage = std::vector<RegistryKey>;

// An open key is just its path. Each operation reads the file again, so a handle sees changes made
// by other processes and outlives the removal of its key.
class OpenKey : public win32::KernelObject {
public:
  explicit OpenKey(std::string p) : path(std::move(p)) {}
  const std::string path;
};

struct RootName {
  uintptr_t value;
  const char* name;
};
constexpr RootName kRoots[] = {{0x80000000u, "HKEY_CLASSES_ROOT"},
                               {0x80000001u, "HKEY_CURRENT_USER"},
                               {0x80000002u, "HKEY_LOCAL_MACHINE"},
                               {0x80000003u, "HKEY_USERS"}};

std::mutex& RegistryLock() {
  static auto* lock = new std::mutex;
  return *lock;
}
// Separate from RegistryLock because a RegistryTransaction calls RegistryDirectory, which takes
// this lock, while already holding the other. Sharing one mutex would deadlock; taking the two in
// the opposite order could.
std::mutex& SettingLock() {
  static auto* lock = new std::mutex;
  return *lock;
}
std::string& DirectorySetting() {
  static auto* dir = new std::string;
  return *dir;
}

bool SameText(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

// The full path of an open key, or nothing for a handle that is not a key.
std::optional<std::string> KeyPath(HKEY key) {
  auto bits = reinterpret_cast<uintptr_t>(key);
  // Root handles are fixed numbers, not entries of the handle table, so they are matched before
  // the table is asked.
  for (const auto& root : kRoots) {
    if (root.value == bits) return std::string(root.name);
  }
  auto open = win32::LookupHandleAs<OpenKey>(reinterpret_cast<HANDLE>(key));
  if (!open) return std::nullopt;
  return open->path;
}

// Joins a sub key to a path, dropping empty components ("a\\b\\" is "a\b").
std::string JoinPath(std::string path, const char* subKey) {
  if (subKey == nullptr) return path;
  std::string part;
  for (const char* p = subKey;; ++p) {
    // The final NUL is handled like a separator, so the last component is added before the loop
    // ends.
    if (*p == '\\' || *p == '\0') {
      if (!part.empty()) path += "\\" + part;
      part.clear();
      if (*p == '\0') break;
    } else {
      part += *p;
    }
  }
  return path;
}

std::string Escape(const std::string& text) {
  std::string out;
  // Line ends are escaped because the file is read line by line, and bytes outside printable ASCII
  // become \xNN: 0xE9 is written as \xe9. With a signed char the range tests and the two-digit
  // format would go wrong.
  for (unsigned char c : text) {
    if (c == '\\' || c == '"') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c >= 0x7F) {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Reads a quoted, escaped text at `pos`; leaves `pos` after the closing quote.
bool ParseQuoted(const std::string& line, size_t& pos, std::string& out) {
  // Undoes Escape. An unknown escape, a cut \x or a missing closing quote fails, and `pos` and
  // `out` are then left part way.
  if (pos >= line.size() || line[pos] != '"') return false;
  out.clear();
  for (++pos; pos < line.size(); ++pos) {
    char c = line[pos];
    if (c == '"') {
      ++pos;
      return true;
    }
    if (c != '\\') {
      out += c;
      continue;
    }
    if (++pos >= line.size()) return false;
    switch (line[pos]) {
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case '\\': out += '\\'; break;
      case '"': out += '"'; break;
      case 'x': {
        // `pos` is on the 'x' here, so both hex digits, at pos + 1 and pos + 2, must lie inside
        // the line.
        if (pos + 2 >= line.size()) return false;
        int hi = HexDigit(line[pos + 1]), lo = HexDigit(line[pos + 2]);
        if (hi < 0 || lo < 0) return false;
        out += static_cast<char>(hi * 16 + lo);
        pos += 2;
        break;
      }
      default: return false;
    }
  }
  return false;
}

// Reads what Render writes. The line must not be empty, since its first character is examined at
// once; Load skips blank lines before calling.
bool ParseValue(const std::string& line, RegistryValue& value) {
  size_t pos = 0;
  if (line[0] == '@') {
    value.name.clear();
    pos = 1;
  } else if (!ParseQuoted(line, pos, value.name)) {
    return false;
  }
  if (pos >= line.size() || line[pos] != '=') return false;
  std::string rest = line.substr(pos + 1);
  auto startsWith = [&](const char* prefix) { return rest.rfind(prefix, 0) == 0; };
  if (startsWith("sz:") || startsWith("expand_sz:")) {
    value.type = startsWith("sz:") ? REG_SZ : REG_EXPAND_SZ;
    size_t at = rest.find(':') + 1;
    std::string text;
    // The closing quote must be the last character; anything after it makes the line invalid.
    if (!ParseQuoted(rest, at, text) || at != rest.size()) return false;
    value.data.assign(text.begin(), text.end());
    // The file form leaves out the final NUL, so it is put back: sz:"ab" becomes three bytes.
    value.data.push_back(0);
    return true;
  }
  if (startsWith("dword:")) {
    std::string digits = rest.substr(6);
    if (digits.size() != 8) return false;
    DWORD number = 0;
    for (char c : digits) {
      int d = HexDigit(c);
      if (d < 0) return false;
      number = number * 16 + static_cast<DWORD>(d);
    }
    value.type = REG_DWORD;
    // Stored low byte first: dword:00000102 becomes 02 01 00 00.
    value.data = {static_cast<BYTE>(number), static_cast<BYTE>(number >> 8), static_cast<BYTE>(number >> 16),
                  static_cast<BYTE>(number >> 24)};
    return true;
  }
  if (startsWith("hex(")) {
    // In "hex(3):01,ff" the type starts at index 4 and the match is at index 5. A match at 4 means
    // no type was given, and strtoul must stop exactly at the ')'.
    size_t close = rest.find("):");
    if (close == std::string::npos || close == 4) return false;
    char* end = nullptr;
    unsigned long type = std::strtoul(rest.c_str() + 4, &end, 10);
    if (end != rest.c_str() + close || type > 0xFFFFFFFFul) return false;
    value.type = static_cast<DWORD>(type);
    value.data.clear();
    std::string bytes = rest.substr(close + 2);
    for (size_t i = 0; i < bytes.size();) {
      if (i + 2 > bytes.size()) return false;
      int hi = HexDigit(bytes[i]), lo = HexDigit(bytes[i + 1]);
      if (hi < 0 || lo < 0) return false;
      value.data.push_back(static_cast<BYTE>(hi * 16 + lo));
      i += 2;
      if (i < bytes.size() && bytes[i++] != ',') return false;
    }
    return true;
  }
  return false;
}

// Reads the registry file; a missing file is an empty registry. Nothing when it is corrupt.
std::optional<RegistryImage> Load(const std::string& file) {
  RegistryImage image;
  std::ifstream in(file, std::ios::binary);
  if (!in) return image;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == ';') continue;
    if (line[0] == '[') {
      // One malformed line rejects the whole file. Save rewrites the file from the image, so a
      // line that was merely skipped would be lost at the next change.
      if (line.back() != ']' || line.size() < 3) return std::nullopt;
      image.push_back({line.substr(1, line.size() - 2), {}});
      continue;
    }
    RegistryValue value;
    if (image.empty() || !ParseValue(line, value)) return std::nullopt;
    image.back().values.push_back(std::move(value));
  }
  return image;
}

std::string Render(const RegistryValue& value) {
  std::string out = value.name.empty() ? "@" : "\"" + Escape(value.name) + "\"";
  out += "=";
  const auto& d = value.data;
  // The quoted form is used only when the sole NUL is the last byte, because ParseValue adds back
  // exactly one. Other string data goes out as hex so that its bytes survive. The empty test comes
  // first because size() - 1 would wrap around.
  bool oneNul = !d.empty() && d.back() == 0 && std::memchr(d.data(), 0, d.size() - 1) == nullptr;
  if ((value.type == REG_SZ || value.type == REG_EXPAND_SZ) && oneNul) {
    out += value.type == REG_SZ ? "sz:" : "expand_sz:";
    out += "\"" + Escape(std::string(d.begin(), d.end() - 1)) + "\"";
  } else if (value.type == REG_DWORD && d.size() == 4) {
    char hex[16];
    // d[3] is widened to an unsigned type before the shift; as an int, a byte of 0x80 or more
    // would be shifted into the sign bit.
    std::snprintf(hex, sizeof hex, "dword:%08x", d[0] | d[1] << 8 | d[2] << 16 | static_cast<DWORD>(d[3]) << 24);
    out += hex;
  } else {
    out += "hex(" + std::to_string(value.type) + "):";
    for (size_t i = 0; i < d.size(); ++i) {
      char hex[4];
      std::snprintf(hex, sizeof hex, i ? ",%02x" : "%02x", d[i]);
      out += hex;
    }
  }
  return out;
}

bool MakeDirectories(const std::string& dir) {
  std::string path;
  std::stringstream parts(dir);
  std::string part;
  if (!dir.empty() && dir[0] == '/') path = "/";
  while (std::getline(parts, part, '/')) {
    // Skips the empty parts that a leading '/' or a doubled one produces. "/a//b" makes "/a" and
    // then "/a/b".
    if (part.empty()) continue;
    path += part;
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat info;
    // mkdir also reports EEXIST for a plain file, so each step is checked to be a directory. stat
    // follows links, so a link to a directory passes.
    if (stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
    path += "/";
  }
  return true;
}

bool Save(const std::string& file, const RegistryImage& image) {
  // Starts with ';', so Load skips it. Load keeps no comments, so any others in the file disappear
  // on a rewrite.
  std::string text = "; arraymgr registry\n";
  for (const auto& key : image) {
    text += "[" + key.path + "]\n";
    for (const auto& value : key.values) text += Render(value) + "\n";
  }
  // The text goes to a second file that is then renamed over the real one, so a failed write
  // leaves the old registry in place.
  std::string temp = file + ".new";
  // Owner-only: the registry may hold settings that no one else may read.
  int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  // The mode given to open applies only when the file is created; fchmod also covers a ".new" file
  // left from earlier.
  FILE* out = fchmod(fd, 0600) == 0 ? fdopen(fd, "wb") : nullptr;
  if (out == nullptr) {
    close(fd);
    std::remove(temp.c_str());
    return false;
  }
  bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
  // fclose stands first so that it runs even after a short write, and its result counts because
  // buffered data may fail only when flushed.
  written = (std::fclose(out) == 0) && written;
  if (!written || std::rename(temp.c_str(), file.c_str()) != 0) {
    std::remove(temp.c_str());
    return false;
  }
  return true;
}

// Holds the in-process lock and the lock file shared with other processes.
class RegistryTransaction {
public:
  // The mutex is the first member, so it is held before the paths are worked out and is released
  // last, after the destructor body has closed the lock file.
  RegistryTransaction() : hold_(RegistryLock()) {
    dir_ = win32::RegistryDirectory();
    file_ = dir_ + "/registry.txt";
  }
  ~RegistryTransaction() {
    if (lockFd_ >= 0) close(lockFd_);  // releases the flock
  }
  // Takes the file lock; false when the directory cannot be made.
  bool Lock(bool create) {
    if (create && !MakeDirectories(dir_)) return false;
    // The lock is on a file of its own because Save replaces registry.txt by renaming: a lock on
    // that file would stay with the replaced one, and another process could lock the new one at
    // the same time.
    lockFd_ = open((dir_ + "/registry.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lockFd_ < 0) return !create;  // reading a registry that was never written
    // Readers take the exclusive lock as well. A signal can interrupt the wait, so EINTR tries
    // again.
    while (flock(lockFd_, LOCK_EX) != 0) {
      if (errno != EINTR) return false;
    }
    return true;
  }
  const std::string& file() const { return file_; }

private:
  std::lock_guard<std::mutex> hold_;
  std::string dir_;
  std::string file_;
  int lockFd_ = -1;
};

// The pointer refers into the image's vector, and AddKeyPath may reallocate it. Look the key up
// again after adding keys.
RegistryKey* FindKey(RegistryImage& image, const std::string& path) {
  for (auto& key : image) {
    if (SameText(key.path, path)) return &key;
  }
  return nullptr;
}

// Every key on the way to `path` that the image lacks is added.
void AddKeyPath(RegistryImage& image, const std::string& path) {
  for (size_t at = path.find('\\'); ; at = path.find('\\', at + 1)) {
    std::string prefix = at == std::string::npos ? path : path.substr(0, at);
    // For HKEY_CURRENT_USER\A\B this adds HKEY_CURRENT_USER\A and then the full path. The root has
    // no backslash and gets no entry, and keys already present keep the spelling they were created
    // with.
    if (prefix.find('\\') != std::string::npos && FindKey(image, prefix) == nullptr) image.push_back({prefix, {}});
    if (at == std::string::npos) break;
  }
}

LONG ReturnKey(const std::string& path, PHKEY result) {
  *result = reinterpret_cast<HKEY>(win32::InsertHandle(std::make_shared<OpenKey>(path)));
  return ERROR_SUCCESS;
}

// Paths start with a root name and JoinPath drops empty components, so a path without a backslash
// is a root itself.
bool IsRoot(const std::string& path) { return path.find('\\') == std::string::npos; }

}  // namespace

LONG RegCreateKeyA(HKEY key, LPCSTR subKey, PHKEY result) {
  if (result == nullptr) return ERROR_INVALID_PARAMETER;
  auto base = KeyPath(key);
  if (!base) return ERROR_INVALID_HANDLE;
  std::string path = JoinPath(*base, subKey);
  // Roots exist without an entry in the file, so no transaction is needed. The caller still gets a
  // new table handle.
  if (IsRoot(path)) return ReturnKey(path, result);
  RegistryTransaction transaction;
  if (!transaction.Lock(true)) return ERROR_CANTWRITE;
  auto image = Load(transaction.file());
  if (!image) return ERROR_BADDB;
  // An existing key is opened without rewriting the file.
  if (FindKey(*image, path) == nullptr) {
    AddKeyPath(*image, path);
    if (!Save(transaction.file(), *image)) return ERROR_CANTWRITE;
  }
  return ReturnKey(path, result);
}

LONG RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD, DWORD, PHKEY result) {
  if (result == nullptr) return ERROR_INVALID_PARAMETER;
  auto base = KeyPath(key);
  if (!base) return ERROR_INVALID_HANDLE;
  std::string path = JoinPath(*base, subKey);
  if (IsRoot(path)) return ReturnKey(path, result);
  RegistryTransaction transaction;
  if (!transaction.Lock(false)) return ERROR_BADDB;
  auto image = Load(transaction.file());
  if (!image) return ERROR_BADDB;
  // If nothing was ever written, the image is empty and the search ends here with
  // ERROR_FILE_NOT_FOUND.
  if (FindKey(*image, path) == nullptr) return ERROR_FILE_NOT_FOUND;
  return ReturnKey(path, result);
}

LONG RegSetValueExA(HKEY key, LPCSTR valueName, DWORD, DWORD type, const BYTE* data, DWORD size) {
  auto path = KeyPath(key);
  if (!path) return ERROR_INVALID_HANDLE;
  if (data == nullptr && size != 0) return ERROR_INVALID_PARAMETER;
  if (IsRoot(*path)) return ERROR_ACCESS_DENIED;  // values live below the roots
  RegistryTransaction transaction;
  if (!transaction.Lock(true)) return ERROR_CANTWRITE;
  auto image = Load(transaction.file());
  if (!image) return ERROR_BADDB;
  RegistryKey* target = FindKey(*image, *path);
  if (target == nullptr) {  // the key went away while open: recreate it
    AddKeyPath(*image, *path);
    target = FindKey(*image, *path);
  }
  std::string name = valueName ? valueName : "";
  RegistryValue* slot = nullptr;
  for (auto& value : target->values) {
    if (SameText(value.name, name)) slot = &value;
  }
  if (slot == nullptr) {
    // A new value keeps the caller's spelling; replacing one changes only its type and data. The
    // pointer is taken after push_back, which may move the elements.
    target->values.push_back({name, REG_NONE, {}});
    slot = &target->values.back();
  }
  slot->type = type;
  // The bytes are kept as given and no NUL is added to a string; Render picks a form that
  // preserves them.
  slot->data.assign(data, data + size);
  return Save(transaction.file(), *image) ? ERROR_SUCCESS : ERROR_CANTWRITE;
}

LONG RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD size) {
  auto path = KeyPath(key);
  if (!path) return ERROR_INVALID_HANDLE;
  if (data != nullptr && size == nullptr) return ERROR_INVALID_PARAMETER;
  RegistryTransaction transaction;
  if (!transaction.Lock(false)) return ERROR_BADDB;
  auto image = Load(transaction.file());
  if (!image) return ERROR_BADDB;
  RegistryKey* found = FindKey(*image, *path);
  if (found == nullptr) return ERROR_FILE_NOT_FOUND;
  std::string name = valueName ? valueName : "";
  for (const auto& value : found->values) {
    if (!SameText(value.name, name)) continue;
    if (type != nullptr) *type = value.type;
    if (size == nullptr) return ERROR_SUCCESS;
    // The capacity is saved before *size is overwritten with the real length. For a 4-byte value
    // and *size 2, the caller gets ERROR_MORE_DATA, *size 4 and an untouched buffer; a null `data`
    // just asks for the length.
    DWORD room = *size;
    *size = static_cast<DWORD>(value.data.size());
    if (data == nullptr) return ERROR_SUCCESS;
    if (room < value.data.size()) return ERROR_MORE_DATA;
    if (!value.data.empty()) std::memcpy(data, value.data.data(), value.data.size());
    return ERROR_SUCCESS;
  }
  return ERROR_FILE_NOT_FOUND;
}

LONG RegCloseKey(HKEY key) {
  if (!KeyPath(key)) return ERROR_INVALID_HANDLE;
  win32::RemoveHandle(reinterpret_cast<HANDLE>(key));  // a root key is not in the table: a no-op
  return ERROR_SUCCESS;
}

namespace win32 {

std::string RegistryDirectory() {
  {
    std::lock_guard<std::mutex> hold(SettingLock());
    // An empty setting means none was made, so SetRegistryDirectory("") goes back to the
    // environment. Relative paths in XDG_STATE_HOME or HOME are ignored, and the last resort
    // carries the user id to keep users apart.
    if (!DirectorySetting().empty()) return DirectorySetting();
  }
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state != nullptr && state[0] == '/') return std::string(state) + "/arraymgr";
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return std::string(home) + "/.local/state/arraymgr";
  return "/tmp/arraymgr-" + std::to_string(getuid());
}

void SetRegistryDirectory(const std::string& path) {
  std::lock_guard<std::mutex> hold(SettingLock());
  // Takes effect from the next transaction; one already running keeps the paths it worked out at
  // its start.
  DirectorySetting() = path;
}

std::string RegistryFile() { return RegistryDirectory() + "/registry.txt"; }

bool MakeRegistryDirectory() { return MakeDirectories(RegistryDirectory()); }

bool RegistryFileIsPrivate() {
  // The checks use the opened descriptor, so they all describe the same file even if the name is
  // replaced meanwhile. A link as the last component makes open fail.
  int fd = open(RegistryFile().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  struct stat info{};
  // The mask covers every group and other bit: mode 0600 passes and 0640 does not. A missing file
  // has already returned false.
  bool owned = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid() &&
               (info.st_mode & 077) == 0;
  close(fd);
  return owned;
}

}  // namespace win32
