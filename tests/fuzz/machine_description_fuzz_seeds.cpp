// Writes the seed corpus of the machine.txt fuzz target into DIR:
//   machine_description_fuzz_seeds DIR
// the default machine, a machine of every device kind and enclosure with quoted, hexadecimal
// and nested-image values, and a few single lines.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/adapter/machine_description.h"

namespace {

bool Save(const std::string& path, const std::string& text) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  const bool ok = f && std::fwrite(text.data(), 1, text.size(), f) == text.size();
  if (f) std::fclose(f);
  if (!ok) std::fprintf(stderr, "machine_description_fuzz_seeds: cannot write %s\n", path.c_str());
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: machine_description_fuzz_seeds DIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  const std::vector<std::string> seeds = {
      adapter::FormatMachineDescription(adapter::DefaultMachineDescription()),
      "adapter bus 0x1 slot 010 irq 9 channels 2 firmware \"3 1\" bios \"\" cache-mb 255 battery 0xff\n"
      "  disk channel 1 target 15 sectors 0x10 vendor \"A B#C\" product \"\tp\" revision x image \"./disks//a.img\"\n"
      "  disk channel 0 target 3 sectors 8 image disks/sub/b.img vendor v\n"
      "  processor channel 0 target 5 enclosure simple fans 5 slots \"\"\n"
      "  processor channel 0 target 6 enclosure safte fans 0 power-supplies 8 sensors 1 slots \"15,0,\"\n"
      "  tape channel 1 target 2 # a tape\n"
      "  cdrom channel 1 target 4 product \"0123456789abcdef\"\n"
      "adapter bus 7 slot 31 startup-mask 3 capacity-flag 1\n",
      "adapter bus 0 slot 1\n",
      "  processor channel 0 target 1 enclosure paged slots \"1,2,3\"\n",
  };
  for (size_t i = 0; i < seeds.size(); ++i)
    if (!Save(dir + "/seed" + std::to_string(i) + ".txt", seeds[i])) return 1;
  return 0;
}
