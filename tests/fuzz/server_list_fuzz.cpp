// libFuzzer target of the server list files (SERVER.DES, REMOTE.DES): any bytes must give a
// list, never a crash, an overrun or a hang, and every record must keep within its fields.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "shell/servers/server_list_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  ServerList servers = ParseServerList(text);
  // Every server takes a line of its own after the count, and a line is at least two bytes
  // ("a 1 b" needs five) unless it is the last.
  if (servers.size() > size / 2 + 1) std::abort();
  for (const ServerRecord& s : servers) {
    size_t name = strnlen(s.name, SERVER_FIELD_SIZE);
    size_t type = strnlen(s.type, SERVER_FIELD_SIZE);
    if (name == 0 || name >= SERVER_FIELD_SIZE || type == 0 || type >= SERVER_FIELD_SIZE) std::abort();
  }
  return 0;
}
