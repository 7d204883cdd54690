// The modem database modems.ini, in the program's working directory; the program only reads
// it.
//
//   [modems]
//   count=2                  the number of modems (at most kMaxModems count)
//   ID0=Hayes Smartmodem     each modem's name, which names its section
//   [Hayes Smartmodem]
//   dial_prefix=ATDT         the modem's command strings; "^M" stands for a carriage return
//   dial_suffix=^M
//   hangup_prefix=+++
//   hangup_suffix=ATH0^M
//   initialize=ATZ^M
//
// Lines the profile reader skips are named with their numbers (ModemDatabaseProblems); the
// rest reads.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/win32/win32_types.h"

inline constexpr const char* kModemsIniName = "modems.ini";
inline constexpr const char* kModemsSection = "modems";
// The buffers the database is read into.
inline constexpr DWORD kModemsSettingSize = 80;
inline constexpr int kMaxModems = 256;
// A command string of a ModemProfile holds at most this many characters.
inline constexpr size_t kModemProfileTextLength = 19;

// One modem's command strings, as the database has them ("^M" unchanged), each cut to
// kModemProfileTextLength characters.
struct ModemProfile {
  std::string dialPrefix;
  std::string dialSuffix;
  std::string hangupPrefix;
  std::string hangupSuffix;
  std::string initialize;
};

// `directory` "" is the current directory, the program's own.
std::string ModemsIniPath(const std::string& directory = {});
bool ModemsIniExists(const std::string& directory = {});

// GetPrivateProfileStringA on modems.ini.
DWORD ReadModemsSetting(const char* section, const char* key, const char* defaultText, char* out, DWORD size,
                        const std::string& directory = {});

// The names of [modems] ID0 .. ID<count-1>, in order: a count that is missing or no number
// gives none, a larger one than kMaxModems counts as kMaxModems, and a missing or empty IDn
// adds no name.
std::vector<std::string> ReadModemNames(const std::string& directory = {});

// Fills `profile` from the modem's section: 1, or 0 with `profile` untouched when the section
// or its dial_prefix is missing. Any other missing key gives an empty text.
int ReadModemProfile(const std::string& modemName, ModemProfile& profile, const std::string& directory = {});

// "modems.ini line 7: <why>" for every line that is skipped.
std::vector<std::string> ModemDatabaseProblems(const std::string& directory = {});
