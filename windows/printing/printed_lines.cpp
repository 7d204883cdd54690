/*
 * Walks the text once, moving a start index past each line feed, so empty lines are kept and
 * overlong lines are cut, not wrapped.
 */
#include <algorithm>
#include <string>
#include <vector>

#include "windows/printing/text_file_printing.h"

namespace {
constexpr size_t kMaxLineLength = 199;
}  // namespace

std::vector<std::string> PrintedLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    const bool last = end == std::string::npos;
    if (last) end = text.size();
    size_t stop = end;
    if (!last && stop > start && text[stop - 1] == '\r') --stop;
    // "ab\r\n\ncd" gives "ab", an empty line and "cd".
    lines.push_back(text.substr(start, std::min(stop - start, kMaxLineLength)));
    start = end + 1;
  }
  return lines;
}
