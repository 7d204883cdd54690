// libFuzzer target of machine.txt: any text the parser accepts must come back from the
// formatter as a text that parses to the same description (and formats to itself again).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/adapter/machine_description.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  adapter::MachineDescription first, second;
  std::string error;
  if (!adapter::ParseMachineDescription(text, &first, &error)) return 0;
  const std::string formatted = adapter::FormatMachineDescription(first);
  if (!adapter::ParseMachineDescription(formatted, &second, &error)) {
    std::fprintf(stderr, "the formatted description does not parse: %s\n%s", error.c_str(), formatted.c_str());
    std::abort();
  }
  if (!adapter::SameDescription(first, second) || adapter::FormatMachineDescription(second) != formatted) {
    std::fprintf(stderr, "the description changed on its way through the formatter:\n%s", formatted.c_str());
    std::abort();
  }
  return 0;
}
