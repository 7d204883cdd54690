// ADVAPI32 registry subset. The registry is kept in one text file, "registry.txt", in the
// registry directory (see win32::RegistryDirectory). Every call reads the file afresh and every
// change rewrites it whole (a new file renamed over the old one, under a lock that all processes
// of the user share), so concurrent programs never see half a change. The file is written
// owner-only (mode 0600).
//
// File grammar (one item a line, blank lines and lines starting with ';' ignored):
//   [ROOT\path\of\key]           a key; the root is HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER, ...
//   "name"=sz:"text"             a REG_SZ / REG_EXPAND_SZ (expand_sz:) ending in one NUL
//   "name"=dword:0000002a        a 4-byte REG_DWORD, in hexadecimal
//   "name"=hex(3):01,ff          any other type and data, bytes in hexadecimal
// Names and texts escape '\\', '"' and control or non-ASCII bytes ("\n", "\xNN").
// Key and value names compare without regard to case, as on Windows.
#pragma once

#include <string>

#include "platform/win32/win32_types.h"

struct HKEY__;
typedef HKEY__* HKEY;
typedef HKEY* PHKEY;

#define HKEY_CLASSES_ROOT (reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000000u)))
#define HKEY_CURRENT_USER (reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000001u)))
#define HKEY_LOCAL_MACHINE (reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000002u)))
#define HKEY_USERS (reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000003u)))

#define REG_NONE 0u
#define REG_SZ 1u
#define REG_EXPAND_SZ 2u
#define REG_BINARY 3u
#define REG_DWORD 4u
#define REG_MULTI_SZ 7u

#define KEY_QUERY_VALUE 0x0001u
#define KEY_SET_VALUE 0x0002u
#define KEY_READ 0x20019u
#define KEY_WRITE 0x20006u
#define KEY_ALL_ACCESS 0xF003Fu

#define ERROR_MORE_DATA 234u
#define ERROR_BADDB 1009u
#define ERROR_CANTWRITE 1013u

// Creates the key (and every missing key on its path) or opens it when it exists. An empty or
// null subKey opens `key` itself. ERROR_INVALID_HANDLE for a key that is not open,
// ERROR_BADDB when the registry file cannot be parsed (it is then left untouched),
// ERROR_CANTWRITE when it cannot be written.
LONG RegCreateKeyA(HKEY key, LPCSTR subKey, PHKEY result);
// Opens an existing key; ERROR_FILE_NOT_FOUND when it does not exist.
LONG RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, DWORD access, PHKEY result);
// Sets (adds or replaces) a value; a null or empty name is the key's default value. The data
// is stored as given: a REG_SZ keeps the terminating NUL the caller counts in `size`.
LONG RegSetValueExA(HKEY key, LPCSTR valueName, DWORD reserved, DWORD type, const BYTE* data, DWORD size);
// Reads a value. With null data only the type and size are returned; with a buffer too small
// *size becomes the size needed and the result is ERROR_MORE_DATA.
LONG RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD size);
LONG RegCloseKey(HKEY key);

namespace win32 {

// The directory of the registry file and of the event log file: a setting, by default the
// user's state directory ($XDG_STATE_HOME/arraymgr, else ~/.local/state/arraymgr, else
// /tmp/arraymgr-<uid>). It is created when the registry is first written. An empty path
// restores the default.
std::string RegistryDirectory();
void SetRegistryDirectory(const std::string& path);
std::string RegistryFile();
// Creates the registry directory and its parents; false when it cannot be made.
bool MakeRegistryDirectory();
// True when the registry file is a regular file (not a link) of the user the program runs as
// that no one else may read or write. The registry writes its file so; values that must stay
// private are trusted only from such a file.
bool RegistryFileIsPrivate();

}  // namespace win32
