/*
 * Reads modem names and command strings from modems.ini and writes nothing to it. Values pass
 * through Setting, which asks the profile reader for one key and returns a string. A name from
 * ReadModemNames is the section that ReadModemProfile then looks up. Nothing is kept here between
 * calls, so the functions may be called in any order.
 */
#include "remote/modem_database.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <climits>

#include "platform/win32/profile.h"

namespace {

std::string Setting(const std::string& section, const char* key, const char* defaultText,
                    const std::string& directory) {
  // The buffer counts its closing NUL, so a value holds at most 79 characters; longer ones come
  // back cut.
  char out[kModemsSettingSize];
  DWORD n = ReadModemsSetting(section.c_str(), key, defaultText, out, sizeof out, directory);
  return std::string(out, n);
}

// The leading decimal number of the text, as the far side's tools wrote it; 0 for none.
int LeadingNumber(const std::string& text) {
  // Blanks in front are passed over and reading stops at the first other character: " 12 modems"
  // gives 12, while "none" and "-3" give 0.
  size_t at = 0;
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
  long value = 0;
  bool any = false;
  for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at) {
    any = true;
    value = value * 10 + (text[at] - '0');
    // Checked after each digit, so a long run of digits ends here instead of growing on;
    // ReadModemNames then lowers the result to kMaxModems.
    if (value > INT_MAX) return INT_MAX;
  }
  return any ? static_cast<int>(value) : 0;
}

std::string Cut(std::string text) {
  if (text.size() > kModemProfileTextLength) text.resize(kModemProfileTextLength);
  return text;
}

}  // namespace

std::string ModemsIniPath(const std::string& directory) {
  if (!directory.empty()) return directory + "/" + kModemsIniName;
  char here[PATH_MAX];
  if (getcwd(here, sizeof here) == nullptr) return kModemsIniName;
  return std::string(here) + "/" + kModemsIniName;
}

bool ModemsIniExists(const std::string& directory) {
  struct stat info{};
  return stat(ModemsIniPath(directory).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

DWORD ReadModemsSetting(const char* section, const char* key, const char* defaultText, char* out, DWORD size,
                        const std::string& directory) {
  return GetPrivateProfileStringA(section, key, defaultText, out, size, ModemsIniPath(directory).c_str());
}

std::vector<std::string> ReadModemNames(const std::string& directory) {
  std::vector<std::string> names;
  // The default "none" has no digits, so a missing count becomes 0 and the loop does not run.
  int count = LeadingNumber(Setting(kModemsSection, "count", "none", directory));
  if (count > kMaxModems) count = kMaxModems;
  for (int i = 0; i < count; ++i) {
    std::string key = "ID" + std::to_string(i);
    std::string name = Setting(kModemsSection, key.c_str(), "", directory);
    // A gap closes up: with count=3 and no ID1 the result holds ID0 and ID2, so a position in it
    // is not the ID number.
    if (!name.empty()) names.push_back(std::move(name));
  }
  return names;
}

int ReadModemProfile(const std::string& modemName, ModemProfile& profile, const std::string& directory) {
  if (modemName.empty()) return 0;
  // A key that is missing gives each of two different defaults back.
  std::string dialPrefix = Setting(modemName, "dial_prefix", "\x01", directory);
  // A key that exists reads the same both times, so it cannot match both defaults. An empty
  // dial_prefix therefore counts as present. The second read is made only when the first gave
  // "\x01".
  if (dialPrefix == "\x01" && Setting(modemName, "dial_prefix", "\x02", directory) == "\x02") return 0;
  // The first write to the profile comes after the last return of 0, which keeps a failed call
  // from changing it.
  profile.dialPrefix = Cut(dialPrefix);
  profile.dialSuffix = Cut(Setting(modemName, "dial_suffix", "", directory));
  profile.hangupPrefix = Cut(Setting(modemName, "hangup_prefix", "", directory));
  profile.hangupSuffix = Cut(Setting(modemName, "hangup_suffix", "", directory));
  profile.initialize = Cut(Setting(modemName, "initialize", "", directory));
  return 1;
}

std::vector<std::string> ModemDatabaseProblems(const std::string& directory) {
  std::vector<std::string> problems;
  for (const win32::ProfileProblem& p : win32::CheckProfileFile(ModemsIniPath(directory))) {
    // A problem without a line number, such as one of the whole file, is reported under the file
    // name alone.
    std::string where = p.line > 0 ? std::string(kModemsIniName) + " line " + std::to_string(p.line)
                                   : std::string(kModemsIniName);
    problems.push_back(where + ": " + p.reason);
  }
  return problems;
}
