// What a user can write that the windows read as text: a file printed line by line (RAID.CON,
// the log tail) and the file selection window's filter over a file's name. Input: the file's
// bytes; its first line is also taken as a filter and the rest as a name.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "windows/files/file_find.h"
#include "windows/printing/text_file_printing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  size_t lineFeeds = 0;
  for (char c : text) lineFeeds += c == '\n';
  const auto lines = PrintedLines(text);
  // One line per line feed, and one more for text after the last.
  const size_t expected = lineFeeds + (!text.empty() && text.back() != '\n' ? 1 : 0);
  if (lines.size() != expected) std::abort();
  for (const std::string& line : lines)
    if (line.size() > 199 || line.find('\n') != std::string::npos) std::abort();

  const size_t cut = text.find('\n');
  const std::string filter = text.substr(0, std::min(cut, size_t{64}));
  const std::string name = cut == std::string::npos ? "" : text.substr(cut + 1, 256);
  const bool matched = FilterMatches(filter, name);
  if (!FilterMatches("*", name) || (filter == name && filter.find_first_of("*?") == std::string::npos && !matched))
    std::abort();
  return 0;
}
