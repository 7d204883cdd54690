// KERNEL32's profile files (".ini"), read only.
//
// A profile file is text, one item a line:
//   [section]        starts a section
//   key=value        a value of the section above; blanks around the key and the value are
//                    dropped, and one pair of matching quotes around the value
//   ; comment        ignored, as are blank lines
// Section and key names compare without regard to case; the first section and the first key
// of a name count. A line that is none of these (no '=', a '[' without its ']', an empty
// name, a value before any section) is skipped: CheckProfileFile names it, the rest reads.
// Lines end in LF or CR LF. A file larger than kMaxProfileFileSize is not read at all.
//
// The file name is a path as the host writes it ('/'), relative to the current directory
// unless it starts with '/'.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/win32/win32_types.h"

// The value of `key` in `section`, or `defaultText` (null: "") when the file, the section or
// the key is missing; cut to `size` - 1 characters and a NUL. The number of characters put
// into `returned`, without the NUL. As on Windows, a null `key` gives the section's key names
// and a null `section` the file's section names, each ended by a NUL, with one more NUL
// after the last (cut lists return `size` - 2).
DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultText, LPSTR returned, DWORD size,
                               LPCSTR fileName);

namespace win32 {

inline constexpr size_t kMaxProfileFileSize = 1u << 20;

struct ProfileProblem {
  int line = 0;  // 1-based; 0 for the whole file
  std::string reason;
};

// The lines of the file that are skipped, in order, and why; empty when every line reads or
// the file is missing.
std::vector<ProfileProblem> CheckProfileFile(const std::string& fileName);

}  // namespace win32
