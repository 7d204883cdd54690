// libFuzzer target of the modem database modems.ini: any bytes as the file. The list of
// modems stays within its cap and holds no empty name, every named modem's profile keeps its
// texts within 19 characters, and every skipped line that is named lies inside the file.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "remote/modem_database.h"
#include "tests/fuzz/remote_files_fuzz.h"

using fuzzfiles::Require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& dir = fuzzfiles::ScratchFolder();
  fuzzfiles::WriteWhole(dir + "/modems.ini", data, size);

  std::vector<std::string> names = ReadModemNames(dir);
  Require(names.size() <= static_cast<size_t>(kMaxModems));
  for (const std::string& name : names) {
    Require(!name.empty() && name.size() < kModemsSettingSize);
    ModemProfile profile;
    if (ReadModemProfile(name, profile, dir) == 0) continue;
    for (const std::string* text : {&profile.dialPrefix, &profile.dialSuffix, &profile.hangupPrefix,
                                    &profile.hangupSuffix, &profile.initialize})
      Require(text->size() <= kModemProfileTextLength);
  }
  const size_t lines = static_cast<size_t>(std::count(data, data + size, '\n')) + 1;
  for (const std::string& problem : ModemDatabaseProblems(dir)) {
    Require(problem.rfind("modems.ini", 0) == 0);
    size_t at = problem.find(" line ");
    if (at != std::string::npos) Require(std::stoul(problem.substr(at + 6)) <= lines);
  }
  return 0;
}
