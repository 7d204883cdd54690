// The kit's wildcard patterns (file filters): "*" stands for any run of characters, "?" for any
// one character, every other character for itself, without regard to case when the caller asks.
#pragma once

#include "platform/win32/files.h"

inline bool WildcardMatch(const char* pattern, const char* name, bool ignoreCase = false) {
  return pattern && name && win32::WildcardMatch(pattern, name, ignoreCase);
}
