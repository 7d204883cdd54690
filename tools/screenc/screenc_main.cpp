// screenc: compiles screen sources into a screen file.
//   screenc -o RAIDSCRN.DAT a.scr b.scr ...
#include <cstdio>
#include <string>
#include <vector>

#include "tools/screen_compiler.h"

int main(int argc, char** argv) {
  std::string output;
  std::vector<std::string> inputs;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "-o" && i + 1 < argc)
      output = argv[++i];
    else
      inputs.push_back(arg);
  }
  if (output.empty() || inputs.empty()) {
    std::fprintf(stderr, "usage: screenc -o OUTPUT.DAT SOURCE.scr...\n");
    return 2;
  }
  std::vector<uint8_t> file;
  std::vector<std::string> errors;
  if (!CompileScreenFiles(inputs, file, errors)) {
    for (const std::string& e : errors) std::fprintf(stderr, "%s\n", e.c_str());
    return 1;
  }
  // Written beside the target and renamed, so a failed run never leaves half a file.
  const std::string temp = output + ".tmp";
  std::FILE* f = std::fopen(temp.c_str(), "wb");
  if (!f || std::fwrite(file.data(), 1, file.size(), f) != file.size() || std::fclose(f) != 0) {
    std::fprintf(stderr, "screenc: cannot write %s\n", temp.c_str());
    std::remove(temp.c_str());
    return 1;
  }
  if (std::rename(temp.c_str(), output.c_str()) != 0) {
    std::fprintf(stderr, "screenc: cannot rename %s to %s\n", temp.c_str(), output.c_str());
    std::remove(temp.c_str());
    return 1;
  }
  return 0;
}
