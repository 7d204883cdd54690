/*
 * Gives Windows-style file searching, with drive letters and backslashes, on top of a native file
 * system. A drive table maps letters to root directories, and NativePath uses it to translate
 * paths. FindFirstEntry reads and sorts a whole directory into the caller's record, and
 * FindNextEntry then steps through that record, so later calls do not touch the disk. Drive
 * searches walk the letters of the table instead. FilterMatches is a separate test of one name
 * against a wildcard filter.
 */
#include "windows/files/file_find.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace {

DriveTable DefaultDrives() {
  DriveTable table{{'c', "/", ENTRY_FIXED_DRIVE}};
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0')
    table.push_back({'h', home, ENTRY_FIXED_DRIVE});
  return table;
}

DriveTable& Table() {
  static DriveTable table = DefaultDrives();
  return table;
}

// The letter asked for is lowered but the table's are not, so an entry must be stored in lower
// case to be found.
const DriveEntry* DriveOf(char letter) {
  letter = static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
  for (const DriveEntry& d : Table())
    if (d.letter == letter) return &d;
  return nullptr;
}

bool SameLetter(char a, char b) {
  return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
}

// Greedy with one step back to the last "*": at most length(filter) x length(name) steps.
bool Matches(const std::string& filter, const std::string& name) {
  size_t f = 0, n = 0, star = std::string::npos, resume = 0;
  while (n < name.size()) {
    // A "*" in the filter is kept out of the letter comparison, so it acts as a wildcard even
    // where the name itself contains a "*".
    if (f < filter.size() && (filter[f] == '?' || (filter[f] != '*' && SameLetter(filter[f], name[n])))) {
      ++f;
      ++n;
    } else if (f < filter.size() && filter[f] == '*') {
      // The star first stands for nothing; resume remembers where the name would continue if it
      // has to take more.
      star = f++;
      resume = n;
    } else if (star != std::string::npos) {
      // The last star takes one more character and matching restarts behind it. With "*.txt" and
      // "a.b.txt" the first dot matches, "b" fails against "t", and the retries go on until the
      // second dot fits.
      f = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (f < filter.size() && filter[f] == '*') ++f;
  return f == filter.size();
}

// All the asked bits must be present in the entry, so asking for 0 keeps every entry.
bool Keeps(int32_t entryKind, int32_t asked) { return (entryKind & asked) == asked; }

}  // namespace

const DriveTable& Drives() { return Table(); }
void SetDrives(DriveTable table) { Table() = std::move(table); }
void RestoreDefaultDrives() { Table() = DefaultDrives(); }

int32_t DriveKind(int index) {
  if (index < 0 || index > 25) return DRIVE_NOT_LISTED;
  const DriveEntry* d = DriveOf(static_cast<char>('a' + index));
  return d != nullptr ? d->kind : DRIVE_NOT_LISTED;
}

// With root "/srv" for drive d, "D:\docs\a.txt" becomes "/srv/docs/a.txt" and "d:" alone becomes
// "/srv". "d:docs" is read from the root as well, since no current directory is kept per drive. An
// empty result means no drive or an unlisted one.
std::string NativePath(const std::string& windowsPath) {
  if (windowsPath.size() < 2 || windowsPath[1] != ':') return "";
  const DriveEntry* d = DriveOf(windowsPath[0]);
  if (d == nullptr) return "";
  std::string rest = windowsPath.substr(2);
  std::replace(rest.begin(), rest.end(), '\\', '/');
  while (!rest.empty() && rest.front() == '/') rest.erase(rest.begin());
  std::string root = d->root;
  if (rest.empty()) return root;
  if (root.empty() || root.back() != '/') root += '/';
  return root + rest;
}

int FindFirstEntry(const std::string& pattern, FileFindRecord& record, int32_t kind) {
  record = FileFindRecord{};
  if (kind == ENTRY_DRIVES) return FindNextEntry(record, kind);
  const size_t slash = pattern.rfind('\\');
  // What follows the last backslash is cut off and plays no part in the listing: "c:\docs\*.txt"
  // reads all of "c:\docs\".
  const std::string directory = NativePath(slash == std::string::npos ? pattern : pattern.substr(0, slash + 1));
  if (directory.empty()) return -1;
  std::error_code error;
  // The error code form reports a missing or unreadable directory as -1 instead of throwing.
  std::filesystem::directory_iterator it(directory, error);
  if (error) return -1;
  for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
    if (error) break;
    const std::string name = it->path().filename().string();
    if (name == "." || name == "..") continue;
    std::error_code typeError;
    const bool isDirectory = it->is_directory(typeError);
    record.entries.push_back({isDirectory ? ENTRY_DIRECTORY : ENTRY_FILE, name});
  }
  // Directory order is unspecified, so sorting gives repeatable results; the comparison is by
  // character value, which puts "B" before "a".
  std::sort(record.entries.begin(), record.entries.end(),
            [](const auto& a, const auto& b) { return a.second < b.second; });
  return FindNextEntry(record, kind);
}

// The record is the cursor: next and nextDrive move past whatever was examined, so each call
// resumes where the last stopped. At the end it returns -1 and leaves the name and kind of the
// last hit in place.
int FindNextEntry(FileFindRecord& record, int32_t kind) {
  if (kind == ENTRY_DRIVES) {
    for (int index = record.nextDrive; index < 26; ++index) {
      const int32_t found = DriveKind(index);
      if (found == DRIVE_NOT_LISTED) continue;
      record.kind = found;
      record.name = std::string(1, static_cast<char>('a' + index)) + ":";
      record.nextDrive = index + 1;
      ++record.count;
      return 0;
    }
    record.nextDrive = 26;
    return -1;
  }
  while (record.next < record.entries.size()) {
    const auto& [entryKind, name] = record.entries[record.next++];
    if (!Keeps(entryKind, kind)) continue;
    record.kind = entryKind;
    record.name = name;
    ++record.count;
    return 0;
  }
  return -1;
}

bool FilterMatches(const std::string& filter, const std::string& name) {
  // "*.*" takes names without a dot too, as on the file systems it comes from.
  if (filter.empty() || filter == "*.*" || filter == "*") return true;
  return Matches(filter, name);
}
