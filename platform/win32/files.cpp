/*
 * Translates between Windows-form and Linux paths through a table of drive letters, and builds
 * directory searches on that translation. The table is shared by the whole process behind one
 * mutex; callers work on copies or hold the lock while they look at a row. FindFirstFileA splits
 * the pattern into directory and name parts, resolves the directory, then reads, sorts and
 * describes all matches at once. The result is stored behind a handle, from which FindNextFileA
 * hands out one entry per call until FindClose removes the handle.
 */
#include "platform/win32/files.h"

#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <strings.h>

#include "platform/win32/kernel.h"
#include "platform/win32/kernel_objects.h"

namespace win32 {
namespace {

// Guards Table(). The mutex is not recursive, so code holding it must not call FindDrive,
// IsDriveRoot or ToWindowsPath, which lock it themselves.
std::mutex& TableLock() {
  static auto* m = new std::mutex;
  return *m;
}

// HOME counts only when it is an absolute path; otherwise the user database is asked, and "/" is
// the last resort. A drive root must therefore start with '/'.
std::string HomeDirectory() {
  const char* home = std::getenv("HOME");
  if (home && *home == '/') return home;
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && *pw->pw_dir == '/') return pw->pw_dir;
  return "/";
}

// The size check keeps "/" itself intact, while "/home/u//" becomes "/home/u". Roots are compared
// as strings, so they all need this form.
std::string WithoutTrailingSlash(std::string root) {
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  return root;
}

std::vector<DriveEntry> DefaultTable() {
  return {{'c', DRIVE_FIXED, "/"}, {'h', DRIVE_FIXED, WithoutTrailingSlash(HomeDirectory())}};
}

// The default table is computed on first use, so the home directory is looked up then and not
// again until ResetDriveTable.
std::vector<DriveEntry>& Table() {
  static auto* table = new std::vector<DriveEntry>(DefaultTable());
  return *table;
}

bool FindDrive(char letter, DriveEntry& out) {
  letter = static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
  std::lock_guard<std::mutex> hold(TableLock());
  for (const DriveEntry& d : Table())
    if (d.letter == letter) {
      // The row is copied out because another thread may replace the table once the lock is
      // released.
      out = d;
      return true;
    }
  return false;
}

bool HasDrivePrefix(const std::string& path) {
  return path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]));
}

std::string CurrentLinuxDirectory() {
  char buffer[4096];
  return getcwd(buffer, sizeof buffer) ? buffer : "/";
}

// Uses lstat so that a symbolic link counts as existing even when its target is gone.
bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// `dir` + "/" + `element`, where a missing element is stood in for by the one entry of `dir`
// that matches it without regard to case.
std::string Join(const std::string& dir, const std::string& element) {
  // The root is special-cased to avoid a leading "//".
  std::string exact = (dir == "/" ? "" : dir) + "/" + element;
  if (Exists(exact)) return exact;
  DIR* d = opendir(dir.c_str());
  if (!d) return exact;
  std::string found;
  int matches = 0;
  while (dirent* e = readdir(d)) {
    if (strcasecmp(e->d_name, element.c_str()) == 0) {
      found = e->d_name;
      ++matches;
    }
  }
  closedir(d);
  // With no match, or several, the name stays as written. If "FW" and "fw" both exist, "Fw" is not
  // resolved to either; the later file operation decides what happens.
  return matches == 1 ? (dir == "/" ? "" : dir) + "/" + found : exact;
}

// The state of one search: a snapshot of its results and the index of the entry that FindNextFileA
// returns next. Files created after the search began do not show up.
class FindSearch : public KernelObject {
public:
  std::vector<WIN32_FIND_DATAA> entries;
  size_t next = 0;
};

void ToFileTime(const timespec& t, FILETIME& out) {
  // 100-nanosecond steps since 1601-01-01.
  constexpr uint64_t kEpochDifference = 11644473600ull;
  // Shifts Unix seconds to the 1601 epoch, scales them to 100-nanosecond steps and adds the
  // nanoseconds in the same unit. Unix time 0 gives 116444736000000000, which is then split into
  // two 32-bit halves.
  uint64_t v = (static_cast<uint64_t>(t.tv_sec) + kEpochDifference) * 10000000ull + static_cast<uint64_t>(t.tv_nsec) / 100;
  out.dwLowDateTime = static_cast<DWORD>(v);
  out.dwHighDateTime = static_cast<DWORD>(v >> 32);
}

bool Describe(const std::string& dir, const std::string& name, WIN32_FIND_DATAA& data) {
  // The name must leave room for its terminating NUL in cFileName.
  if (name.size() >= sizeof data.cFileName) return false;
  struct stat st;
  std::string full = (dir == "/" ? "" : dir) + "/" + name;
  // Describes the target of a link where there is one, and the link itself when it dangles. Both
  // calls fail if the entry vanished after the directory was read.
  if (stat(full.c_str(), &st) != 0 && lstat(full.c_str(), &st) != 0) return false;
  data = WIN32_FIND_DATAA{};
  DWORD attributes = 0;
  if (S_ISDIR(st.st_mode)) attributes |= FILE_ATTRIBUTE_DIRECTORY;
  if (name.size() > 1 && name[0] == '.' && name != "..") attributes |= FILE_ATTRIBUTE_HIDDEN;
  if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) attributes |= FILE_ATTRIBUTE_READONLY;
  // FILE_ATTRIBUTE_NORMAL is valid only alone, so it is used just when no other attribute was set.
  data.dwFileAttributes = attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
  uint64_t size = S_ISDIR(st.st_mode) ? 0 : static_cast<uint64_t>(st.st_size);
  data.nFileSizeHigh = static_cast<DWORD>(size >> 32);
  data.nFileSizeLow = static_cast<DWORD>(size);
  // struct stat has no creation time, so the modification time fills that field as well.
  ToFileTime(st.st_mtim, data.ftCreationTime);
  ToFileTime(st.st_atim, data.ftLastAccessTime);
  ToFileTime(st.st_mtim, data.ftLastWriteTime);
  std::memcpy(data.cFileName, name.c_str(), name.size() + 1);
  return true;
}

bool IsDriveRoot(const std::string& linuxDir) {
  std::lock_guard<std::mutex> hold(TableLock());
  for (const DriveEntry& d : Table())
    if (d.root == linuxDir) return true;
  return false;
}

}  // namespace

std::vector<DriveEntry> DriveTable() {
  std::lock_guard<std::mutex> hold(TableLock());
  return Table();
}

void SetDriveTable(const std::vector<DriveEntry>& drives) {
  std::vector<DriveEntry> table;
  for (DriveEntry d : drives) {
    d.letter = static_cast<char>(std::tolower(static_cast<unsigned char>(d.letter)));
    if (d.letter < 'a' || d.letter > 'z' || d.root.empty() || d.root[0] != '/') continue;
    d.root = WithoutTrailingSlash(d.root);
    // A later row for the same letter replaces the earlier one, so each letter occurs at most once
    // and FindDrive has a single answer.
    table.erase(std::remove_if(table.begin(), table.end(), [&](const DriveEntry& e) { return e.letter == d.letter; }),
                table.end());
    table.push_back(d);
  }
  // The new table is built before locking, so other threads see either the old table or the
  // complete new one.
  std::lock_guard<std::mutex> hold(TableLock());
  Table() = table;
}

void ResetDriveTable() {
  std::lock_guard<std::mutex> hold(TableLock());
  Table() = DefaultTable();
}

bool WildcardMatch(const std::string& pattern, const std::string& name, bool ignoreCase) {
  auto same = [&](char a, char b) {
    return ignoreCase ? std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b))
                      : a == b;
  };
  // Greedy with one step back to the last '*': linear in practice, never exponential.
  size_t p = 0, n = 0, star = std::string::npos, resume = 0;
  while (n < name.size()) {
    // Records where the '*' is and first lets it match nothing. This test comes before the literal
    // comparison, so a '*' in the pattern is a wildcard even against a '*' in the name.
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = n;
    } else if (p < pattern.size() && (pattern[p] == '?' || same(pattern[p], name[n]))) {
      ++p;
      ++n;
    } else if (star != std::string::npos) {
      // On a mismatch the last '*' takes one more character and matching resumes after it. For
      // "*ab" against "aab", the 'b' fails at index 1, so the scan restarts there with 'a' and
      // succeeds.
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

// Picks a starting directory from the form of the path, then adds the elements one at a time. On
// false, linuxPath is left unchanged.
bool ToLinuxPath(const std::string& windowsPath, std::string& linuxPath) {
  std::string rest = windowsPath;
  std::string base;
  if (HasDrivePrefix(rest)) {
    DriveEntry drive;
    if (!FindDrive(rest[0], drive)) return false;
    base = drive.root;
    rest.erase(0, 2);
    // "h:name" is relative to the drive's current directory, which is its root here.
  } else if (!rest.empty() && (rest[0] == '\\' || rest[0] == '/')) {
    // A path with a leading separator but no drive starts at the root of the current directory's
    // drive, or at "/" when that directory lies on no drive.
    std::string current = ToWindowsPath(CurrentLinuxDirectory());
    DriveEntry drive;
    if (current.empty() || !FindDrive(current[0], drive)) base = "/";
    else base = drive.root;
  } else {
    base = CurrentLinuxDirectory();
  }
  std::string path = base;
  size_t at = 0;
  while (at <= rest.size()) {
    size_t stop = rest.find_first_of("\\/", at);
    std::string element = rest.substr(at, stop == std::string::npos ? std::string::npos : stop - at);
    if (element == "..") {  // lexically, as Windows does; never above "/"
      size_t slash = path.find_last_of('/');
      path = slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
    } else if (!element.empty() && element != ".") {
      // Each element is resolved against the directory found so far, so a case correction early in
      // the path carries over to the later elements. Empty elements from doubled or leading
      // separators never get here.
      path = Join(path, element);
    }
    if (stop == std::string::npos) break;
    at = stop + 1;
  }
  linuxPath = path.empty() ? "/" : path;
  return true;
}

std::string ToWindowsPath(const std::string& linuxPath) {
  if (linuxPath.empty() || linuxPath[0] != '/') return "";
  std::string path = WithoutTrailingSlash(linuxPath);
  const DriveEntry* best = nullptr;
  // Held until the return because best points into the table.
  std::lock_guard<std::mutex> hold(TableLock());
  for (const DriveEntry& d : Table()) {
    // The character after the root must be '/', or "/home/user2" would count as lying under
    // "/home/user".
    bool under = d.root == "/" || path == d.root ||
                 (path.size() > d.root.size() && path.compare(0, d.root.size(), d.root) == 0 && path[d.root.size()] == '/');
    // The longest root wins, so with the default table a home directory below "/" maps to h: and
    // not c:. On equal lengths the earlier row stays.
    if (under && (!best || d.root.size() > best->root.size())) best = &d;
  }
  if (!best) return "";
  // Skips the root and the slash after it: with root "/home/u", "/home/u/fw" leaves "fw" and gives
  // "h:\fw". When the path is the root itself, min keeps the offset within the string and the tail
  // is empty.
  std::string tail = best->root == "/" ? path.substr(1) : path.substr(std::min(path.size(), best->root.size() + 1));
  std::replace(tail.begin(), tail.end(), '/', '\\');
  return std::string(1, best->letter) + ":\\" + tail;
}

std::string CurrentWindowsDirectory() { return ToWindowsPath(CurrentLinuxDirectory()); }

int CurrentDriveIndex() {
  std::string current = CurrentWindowsDirectory();
  return current.empty() ? -1 : current[0] - 'a';
}

}  // namespace win32

UINT GetDriveTypeA(LPCSTR root) {
  // For a null root the first three characters, such as "h:\", are enough. With no current drive
  // the string is empty and fails the next check.
  std::string r = root ? root : win32::CurrentWindowsDirectory().substr(0, 3);
  if (r.size() < 2 || r[1] != ':' || !std::isalpha(static_cast<unsigned char>(r[0]))) return DRIVE_NO_ROOT_DIR;
  if (r.size() > 3 || (r.size() == 3 && r[2] != '\\' && r[2] != '/')) return DRIVE_NO_ROOT_DIR;
  win32::DriveEntry drive;
  return win32::FindDrive(r[0], drive) ? drive.type : DRIVE_NO_ROOT_DIR;
}

DWORD GetLogicalDrives() {
  DWORD mask = 0;
  // Table letters are 'a' to 'z', so the shift stays within 0 to 25; c: sets bit 2, for example.
  for (const win32::DriveEntry& d : win32::DriveTable()) mask |= 1u << (d.letter - 'a');
  return mask;
}

HANDLE FindFirstFileA(LPCSTR pattern, LPWIN32_FIND_DATAA data) {
  if (!pattern || !data || !*pattern) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  std::string p = pattern;
  size_t cut = p.find_last_of("\\/");
  std::string directory, names;
  if (cut != std::string::npos) {
    // The separator stays with the directory, so "\*.txt" searches the drive's root and not the
    // current directory.
    directory = p.substr(0, cut + 1);
    names = p.substr(cut + 1);
  } else if (win32::HasDrivePrefix(p)) {
    directory = p.substr(0, 2);
    names = p.substr(2);
  } else {
    names = p;
  }
  std::string dir;
  // Only the directory part is translated; the name part may hold wildcards and is matched against
  // the entries below.
  if (!win32::ToLinuxPath(directory.empty() ? "." : directory, dir)) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  DIR* d = opendir(dir.c_str());
  if (!d) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  // "*.*" has to be singled out because WildcardMatch would require a dot and miss a name such as
  // "README".
  const bool everything = names == "*.*" || names == "*";
  std::vector<std::string> found;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (everything || win32::WildcardMatch(names, name, true)) found.push_back(name);
  }
  closedir(d);
  const bool root = win32::IsDriveRoot(dir);
  auto rank = [](const std::string& n) { return n == "." ? 0 : n == ".." ? 1 : 2; };
  std::sort(found.begin(), found.end(), [&](const std::string& a, const std::string& b) {
    if (rank(a) != rank(b)) return rank(a) < rank(b);
    int c = strcasecmp(a.c_str(), b.c_str());
    // Names that differ only in case are ordered by their bytes, so the result does not depend on
    // the order readdir gives.
    return c != 0 ? c < 0 : a < b;
  });
  auto search = std::make_shared<win32::FindSearch>();
  for (const std::string& name : found) {
    if (root && (name == "." || name == "..")) continue;
    WIN32_FIND_DATAA entry;
    if (win32::Describe(dir, name, entry)) search->entries.push_back(entry);
  }
  // Checked on the described entries, not on found, since the dot entries of a root, overlong
  // names and vanished files have been dropped. An empty name part, as in "h:\fw\", matches
  // nothing and also ends here.
  if (search->entries.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  *data = search->entries[0];
  // Entry 0 has just been handed out, so FindNextFileA goes on with entry 1.
  search->next = 1;
  return win32::InsertHandle(search);
}

BOOL FindNextFileA(HANDLE handle, LPWIN32_FIND_DATAA data) {
  auto search = win32::LookupHandleAs<win32::FindSearch>(handle);
  if (!search || !data) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // The index does not move here, so further calls after the end keep giving the same error.
  if (search->next >= search->entries.size()) {
    SetLastError(ERROR_NO_MORE_FILES);
    return FALSE;
  }
  *data = search->entries[search->next++];
  return TRUE;
}

BOOL FindClose(HANDLE handle) {
  // Checks the type before removing, so that a handle to some other kind of object is not closed
  // by mistake.
  if (!win32::LookupHandleAs<win32::FindSearch>(handle)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return win32::RemoveHandle(handle) ? TRUE : FALSE;
}
