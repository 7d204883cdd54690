// Writes the seed corpora of the remote server list's fuzz targets:
//   remote_files_fuzz_seeds NETNAME_DIR MODEMS_DIR
// NETNAME.LST images (none, one entry, three and a partial tail, fields without a NUL) and
// modems.ini texts (a database, CR LF lines, bad lines, a count past the cap).
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "remote/net_name_record.h"

namespace {

// Succeeds only if the file opens, takes every byte and closes without error; buffered bytes may
// not be written until the close, so its result counts too. The close comes before ok in the
// condition, so the file is closed even after a short write.
bool Save(const std::string& path, const std::string& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  const bool ok = f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return f && std::fclose(f) == 0 && ok;
}

// Goes through the program's own encoder, so a seed has the layout the reader expects. Only the
// name and the connector differ between records.
std::string Record(const std::string& name, int32_t connector) {
  NetNameRecord r;
  r.name = name;
  r.phoneNumber = "1-800-555-0199";
  r.waitTime = 10;
  r.retry = 1;
  r.baudRate = 9600;
  r.dataBits = 8;
  r.connector = connector;
  r.dialPrefix = "ATDT";
  r.dialSuffix = "\r";
  r.hangupPrefix = "+++";
  r.hangupSuffix = "ATH0\r";
  r.initialize = "AT&F&C1&D2\r";
  r.modem = 2;
  std::array<uint8_t, kNetNameRecordSize> bytes{};
  EncodeNetNameRecord(r, bytes);
  // Built from a range, not from a pointer, so zero bytes inside the record do not cut the string
  // short.
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: remote_files_fuzz_seeds NETNAME_DIR MODEMS_DIR\n");
    return 2;
  }
  const std::string netname = argv[1], modems = argv[2];
  std::vector<std::string> lists = {
      "",
      Record("Server_A", 1),
      Record("first", 1) + Record("second", 2) + Record("third", 0) + std::string(17, 'z'),
      std::string(kNetNameRecordSize * 2, 'A'),
  };
  // The third text skips ID0 under a count of 3, so the reader also meets a gap in the numbering.
  std::vector<std::string> inis = {
      "[modems]\ncount=2\nID0=Acme 56K\nID1=Hayes\n[Acme 56K]\ndial_prefix=ATDT\ndial_suffix=^M\n"
      "hangup_prefix=+++\nhangup_suffix=ATH0^M\ninitialize=AT&F&C1&D2S0=0V1X4^M\n[Hayes]\ndial_prefix=ATDP\n",
      "; modems\r\n[MODEMS]\r\nCount = 1\r\nid0 = \"Quoted Modem\"\r\n[quoted modem]\r\nDIAL_PREFIX=ATD\r\n",
      "orphan=1\n[modems\n[modems]\ncount=3\nbroken line\n=x\nID1=B\n[ ]\nID2=C\n[B]\ndial_suffix=^M\n",
      "[modems]\ncount=99999999999\nID0=A\nID255=Z\nID256=past the cap\n[A]\ndial_prefix=" + std::string(100, 'x') +
          "\n",
  };
  bool ok = true;
  // Save stands before ok so that it still runs after an earlier failure: one unwritable file does
  // not stop the others, but the exit code becomes 1.
  for (size_t i = 0; i < lists.size(); ++i) ok = Save(netname + "/list-" + std::to_string(i), lists[i]) && ok;
  for (size_t i = 0; i < inis.size(); ++i) ok = Save(modems + "/ini-" + std::to_string(i), inis[i]) && ok;
  return ok ? 0 : 1;
}
