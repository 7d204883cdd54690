// The moment the log tests stamp their lines with, so that a line's text can be compared whole.
#pragma once

#include <ctime>

namespace testing_support {

// Wed Jan  3 04:05:06 2024, as the log's clock gives it.
inline std::tm FixedLogTime() {
  std::tm t{};
  t.tm_year = 124;
  t.tm_mon = 0;
  t.tm_mday = 3;
  t.tm_wday = 3;
  t.tm_hour = 4;
  t.tm_min = 5;
  t.tm_sec = 6;
  return t;
}

}  // namespace testing_support
