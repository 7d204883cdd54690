// What the file selection window walks: a table of drives (a letter, the folder that is its
// root, its kind) and the entries of a directory, both in the window's own Windows-form paths
// ("h:\fw\*.*"). The process's current directory is never changed: the program's own files
// stay found in its folder while the user browses.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr int32_t ENTRY_DRIVES = 0x1000;  // a search for drives
constexpr int32_t ENTRY_FIXED_DRIVE = 0x1001;
constexpr int32_t ENTRY_REMOVABLE_DRIVE = 0x1002;
constexpr int32_t ENTRY_NETWORK_DRIVE = 0x1004;
constexpr int32_t ENTRY_DIRECTORY = 0x2000;
constexpr int32_t ENTRY_FILE = 0x4000;
constexpr int32_t DRIVE_NOT_LISTED = 0;  // CD-ROM, RAM disk, none

struct DriveEntry {
  char letter;        // 'a' .. 'z'
  std::string root;   // the folder the drive's root is
  int32_t kind;       // ENTRY_*_DRIVE or DRIVE_NOT_LISTED
};
using DriveTable = std::vector<DriveEntry>;

// c: the file system's root and h: the user's home, both fixed; tests give their own.
const DriveTable& Drives();
void SetDrives(DriveTable table);
void RestoreDefaultDrives();

// The kind of drive `index` (0 = a): ENTRY_*_DRIVE, or DRIVE_NOT_LISTED.
int32_t DriveKind(int index);
// The folder of a Windows-form path on a known drive ("h:\fw" -> "<home>/fw"); "" when the
// drive is unknown. Names keep their case.
std::string NativePath(const std::string& windowsPath);

// One step of a search: the kind and name of the entry found, the entries found so far.
struct FileFindRecord {
  int32_t kind = 0;
  std::string name;  // "%c:" for a drive
  int32_t count = 0;
  int nextDrive = 0;
  std::vector<std::pair<int32_t, std::string>> entries;  // what the directory holds, in order
  size_t next = 0;
};

// Drives: `pattern` is ignored. Directories and files: `pattern` is "<directory>\*.*"; an
// entry is kept when its kind has every bit of `kind`. "." and ".." are never given. 0 found,
// -1 none (or the directory cannot be read).
int FindFirstEntry(const std::string& pattern, FileFindRecord& record, int32_t kind);
int FindNextEntry(FileFindRecord& record, int32_t kind);

// "*" and "?" over `name`, without regard to case.
bool FilterMatches(const std::string& filter, const std::string& name);
