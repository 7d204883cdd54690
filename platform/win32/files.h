// Drives and directory searches over Windows-form paths ("h:\fw\*.*").
//
// Linux has no drives: a drive table names, for some letters, the Linux directory that is the
// drive's root and the drive's type. By default "c:" is "/" and "h:" the user's home, both
// fixed; every other letter has no drive. Tests give their own table (removable, network and
// CD-ROM drives too). A Linux directory lies on the drive whose root is its longest prefix.
//
// A Windows-form path: an optional drive ("h:"), then elements separated by '\' (or '/'); one
// that starts with '\' starts at its drive's root (the current directory's drive when it names
// none); one without either is relative to the current directory. Where an element does not
// exist as written, the one entry of its directory that matches it without regard to case
// stands in for it, as on Windows. Names found keep their case.
#pragma once

#include <string>
#include <vector>

#include "platform/win32/win32_types.h"

// ---- Drive types (GetDriveTypeA) ----
#define DRIVE_UNKNOWN 0u
#define DRIVE_NO_ROOT_DIR 1u
#define DRIVE_REMOVABLE 2u
#define DRIVE_FIXED 3u
#define DRIVE_REMOTE 4u
#define DRIVE_CDROM 5u
#define DRIVE_RAMDISK 6u

// ---- File attributes ----
#define FILE_ATTRIBUTE_READONLY 0x00000001u   // nobody may write it
#define FILE_ATTRIBUTE_HIDDEN 0x00000002u     // its name starts with '.' (not "." and "..")
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010u
// FILE_ATTRIBUTE_NORMAL (0x80, win32_types.h): none of the others.

#define ERROR_NO_MORE_FILES 18u

struct FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
};

struct WIN32_FIND_DATAA {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwReserved0;
  DWORD dwReserved1;
  CHAR cFileName[MAX_PATH];
  CHAR cAlternateFileName[14];
};
typedef WIN32_FIND_DATAA* LPWIN32_FIND_DATAA;

// The type of the drive of `root` ("c:\", "c:" or "c:/"; null: the current directory's drive):
// DRIVE_NO_ROOT_DIR for a letter without a drive or a root that is no drive's.
UINT GetDriveTypeA(LPCSTR root);
// Bit n set for each drive letter 'a' + n of the table.
DWORD GetLogicalDrives();
// A search of one directory for the names that match the last element of `pattern` ("*" and
// "?", without regard to case; "*.*" matches every name), in name order without regard to case,
// "." and ".." first except at a drive's root. INVALID_HANDLE_VALUE with ERROR_FILE_NOT_FOUND
// when nothing matches, ERROR_PATH_NOT_FOUND when the directory is not there. A name longer than
// cFileName holds is left out.
HANDLE FindFirstFileA(LPCSTR pattern, LPWIN32_FIND_DATAA data);
// FALSE with ERROR_NO_MORE_FILES after the last one.
BOOL FindNextFileA(HANDLE search, LPWIN32_FIND_DATAA data);
BOOL FindClose(HANDLE search);

namespace win32 {

struct DriveEntry {
  char letter;       // 'a'..'z'
  UINT type;         // DRIVE_FIXED, DRIVE_REMOVABLE, DRIVE_REMOTE, DRIVE_CDROM, DRIVE_RAMDISK
  std::string root;  // an absolute Linux directory
};

// The drive table; SetDriveTable replaces it (letters are taken in lower case, roots without
// a trailing '/', rows with a letter outside a-z or a relative root are left out);
// ResetDriveTable brings back the default.
std::vector<DriveEntry> DriveTable();
void SetDriveTable(const std::vector<DriveEntry>& drives);
void ResetDriveTable();

// "*" any run of characters, "?" any one character; every other character itself, without
// regard to case when `ignoreCase`.
bool WildcardMatch(const std::string& pattern, const std::string& name, bool ignoreCase);

// The Linux path of a Windows-form path; false when it names a drive that is not there.
bool ToLinuxPath(const std::string& windowsPath, std::string& linuxPath);
// The Windows form ("h:\fw") of an absolute Linux path: its drive is the one whose root is the
// longest prefix of it. "" when it lies on no drive.
std::string ToWindowsPath(const std::string& linuxPath);
// The current directory in Windows form ("" when it lies on no drive), and its drive's index
// (0 = a), -1 when none.
std::string CurrentWindowsDirectory();
int CurrentDriveIndex();

}  // namespace win32
