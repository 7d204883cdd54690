// Profile files: read whole, parsed, looked up. See profile.h for the grammar.
#include "platform/win32/profile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <optional>
#include <string_view>

namespace {

struct ProfileValue {
  std::string key;
  std::string value;
};

struct ProfileSection {
  std::string name;
  std::vector<ProfileValue> values;
};

// Sections stay in file order, and a repeated name stays a separate entry. FindSection returns the
// first match, so values under a later duplicate are listed by no key lookup.
struct Profile {
  std::vector<ProfileSection> sections;
};

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // The casts matter: std::tolower is undefined for negative values, which a plain char above 0x7F
  // can be.
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

std::string_view Trimmed(std::string_view text) {
  size_t begin = 0, end = text.size();
  while (begin < end && (text[begin] == ' ' || text[begin] == '\t')) ++begin;
  while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
  return text.substr(begin, end - begin);
}

// The file's bytes; none when it cannot be read. `tooLarge` tells a file past the limit.
std::optional<std::string> ReadProfileBytes(const std::string& fileName, bool& tooLarge) {
  tooLarge = false;
  int fd = open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat info{};
  // Only regular files are read; a directory or a device counts as unreadable.
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    return std::nullopt;
  }
  std::string bytes;
  char chunk[8192];
  for (;;) {
    ssize_t n = read(fd, chunk, sizeof chunk);
    if (n < 0) {
      close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    bytes.append(chunk, static_cast<size_t>(n));
    // The limit is tested on the bytes received, not on the size from fstat, so a file that grows
    // while being read is caught too. Exactly kMaxProfileFileSize bytes still pass.
    if (bytes.size() > win32::kMaxProfileFileSize) {
      tooLarge = true;
      close(fd);
      return std::nullopt;
    }
  }
  close(fd);
  return bytes;
}

// Cuts one line at a time off the front of `text`. The profile holds its own copies of names and
// values, so the text need not outlive the call. `problems` may be null, as it is for lookups.
Profile Parse(std::string_view text, std::vector<win32::ProfileProblem>* problems) {
  Profile profile;
  auto skip = [&](int line, const char* reason) {
    if (problems != nullptr) problems->push_back({line, reason});
  };
  int number = 0;
  bool inSection = false;  // the values below a header that was skipped are skipped too
  while (!text.empty()) {
    size_t end = text.find('\n');
    // On a last line without a newline `end` is npos, and substr then takes all that remains.
    std::string_view raw = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    ++number;
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    std::string_view line = Trimmed(raw);
    if (line.empty() || line.front() == ';') continue;
    // CopyList separates names with NULs, so a NUL inside a name would split it in two.
    if (line.find('\0') != std::string_view::npos) {
      skip(number, "a NUL byte in the line");
      continue;
    }
    if (line.front() == '[') {
      size_t close = line.find(']');
      // Cleared before the header is checked, so values below a bad header are not added to the
      // section before it.
      inSection = false;
      if (close == std::string_view::npos) {
        skip(number, "a section name without its closing ']'");
        continue;
      }
      std::string_view name = Trimmed(line.substr(1, close - 1));
      if (name.empty()) {
        skip(number, "an empty section name");
        continue;
      }
      profile.sections.push_back({std::string(name), {}});
      inSection = true;
      continue;
    }
    // The first '=' splits the line: "a=b=c" is key "a" with value "b=c".
    size_t equals = line.find('=');
    if (equals == std::string_view::npos) {
      skip(number, "neither a section, a key=value line nor a comment");
      continue;
    }
    std::string_view key = Trimmed(line.substr(0, equals));
    if (key.empty()) {
      skip(number, "an empty key name");
      continue;
    }
    if (!inSection) {
      skip(number, profile.sections.empty() ? "a value before any section" : "a value of a section that was skipped");
      continue;
    }
    std::string_view value = Trimmed(line.substr(equals + 1));
    // Blanks were trimmed before this, so those inside the quotes survive: k = " a " keeps both.
    // The length test leaves a lone quote character as it is.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
      value = value.substr(1, value.size() - 2);
    profile.sections.back().values.push_back({std::string(key), std::string(value)});
  }
  return profile;
}

const ProfileSection* FindSection(const Profile& profile, std::string_view name) {
  for (const ProfileSection& section : profile.sections)
    if (SameName(section.name, name)) return &section;
  return nullptr;
}

DWORD CopyText(std::string_view text, LPSTR returned, DWORD size) {
  // `size` must be at least 1, or size - 1 wraps around; the caller has already turned 0 away.
  // "hello" with size 4 becomes "hel" and returns 3.
  size_t n = std::min<size_t>(text.size(), size - 1);
  std::memcpy(returned, text.data(), n);
  returned[n] = '\0';
  return static_cast<DWORD>(n);
}

// A list of NUL-ended names and one more NUL; a cut list keeps both NULs at its end.
DWORD CopyList(const std::vector<std::string_view>& names, LPSTR returned, DWORD size) {
  std::string list;
  for (std::string_view name : names) {
    list.append(name);
    list.push_back('\0');
  }
  // Names "a" and "bc" make 5 bytes with their NULs and need size 6. With size 5 the first 3 bytes
  // are kept, two NULs follow and 3 is returned.
  if (list.size() + 1 <= size) {
    std::memcpy(returned, list.data(), list.size());
    returned[list.size()] = '\0';
    return static_cast<DWORD>(list.size());
  }
  returned[0] = '\0';
  if (size < 2) return 0;
  std::memcpy(returned, list.data(), size - 2);
  returned[size - 2] = '\0';
  returned[size - 1] = '\0';
  return size - 2;
}

}  // namespace

DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultText, LPSTR returned, DWORD size,
                               LPCSTR fileName) {
  if (returned == nullptr || size == 0) return 0;
  std::string_view fallback = defaultText != nullptr ? defaultText : "";
  bool tooLarge = false;
  std::optional<std::string> bytes =
      fileName != nullptr ? ReadProfileBytes(fileName, tooLarge) : std::optional<std::string>();
  // A null file name and a missing, unreadable or oversized file all become an empty profile, so
  // the paths below give the default text or an empty list.
  Profile profile = bytes ? Parse(*bytes, nullptr) : Profile{};
  if (section == nullptr) {
    std::vector<std::string_view> names;
    // The views point into `profile`, so the loop must bind by reference; views of a copied
    // section would dangle.
    for (const ProfileSection& s : profile.sections) names.push_back(s.name);
    return CopyList(names, returned, size);
  }
  const ProfileSection* found = FindSection(profile, section);
  if (key == nullptr) {
    std::vector<std::string_view> names;
    if (found != nullptr)
      for (const ProfileValue& v : found->values) names.push_back(v.key);
    return CopyList(names, returned, size);
  }
  if (found != nullptr) {
    for (const ProfileValue& v : found->values)
      if (SameName(v.key, key)) return CopyText(v.value, returned, size);
  }
  return CopyText(fallback, returned, size);
}

namespace win32 {

std::vector<ProfileProblem> CheckProfileFile(const std::string& fileName) {
  std::vector<ProfileProblem> problems;
  bool tooLarge = false;
  std::optional<std::string> bytes = ReadProfileBytes(fileName, tooLarge);
  if (tooLarge) problems.push_back({0, "the file is larger than 1 MiB and is not read"});
  // The same parser serves the lookups, so the lines reported here are the ones a lookup ignores.
  if (bytes) Parse(*bytes, &problems);
  return problems;
}

}  // namespace win32
