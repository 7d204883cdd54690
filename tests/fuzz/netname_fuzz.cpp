// libFuzzer target of the remote server list NETNAME.LST: any bytes as the file. Reading keeps
// exactly the whole records and names a partial tail; every record reads back as it was
// written; a removal and an edit through netlist.tmp leave only whole records, the others
// unchanged, and no netlist.tmp behind.
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstdint>

#include "remote/net_name_file.h"
#include "tests/fuzz/remote_files_fuzz.h"

using fuzzfiles::Require;

namespace {

size_t FileSize(const std::string& path) {
  struct stat info{};
  Require(stat(path.c_str(), &info) == 0);
  return static_cast<size_t>(info.st_size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& dir = fuzzfiles::ScratchFolder();
  const std::string path = dir + "/NETNAME.LST";
  fuzzfiles::WriteWhole(path, data, size);

  NetNameList list = ReadNetNameFile(dir);
  Require(list.opened);
  const size_t whole = size / kNetNameRecordSize;
  Require(list.records.size() == whole);
  Require(list.notice.empty() == (size % kNetNameRecordSize == 0));
  for (size_t i = 0; i < whole; ++i) {
    std::array<uint8_t, kNetNameRecordSize> again{};
    EncodeNetNameRecord(list.records[i], again);
    Require(DecodeNetNameRecord(again) == list.records[i]);
    Require(list.records[i].name.size() < kNetNameSize && list.records[i].initialize.size() < kInitializeSize);
  }
  NetNameRecord out;
  Require(ReadNetNameEntry(dir, whole, out) == false);

  if (whole > 0) {
    size_t index = data[0] % whole;
    NetNameChange removed = RemoveNetNameEntry(dir, index);
    Require(removed.changed);
    Require(FileSize(path) == (whole - 1) * kNetNameRecordSize);
    NetNameList after = ReadNetNameFile(dir);
    Require(after.records.size() == whole - 1);
    for (size_t i = 0; i + 1 < whole; ++i) Require(after.records[i] == list.records[i < index ? i : i + 1]);
  }
  NetNameRecord entry;
  entry.name = list.records.empty() ? "server" : list.records[0].name;
  entry.phoneNumber = "5551234";
  NetNameChange edit = whole > 1 ? ReplaceNetNameEntry(dir, 0, entry) : AppendNetNameEntry(dir, entry);
  Require(edit.changed == !entry.name.empty());
  Require(FileSize(path) % kNetNameRecordSize == 0);
  Require(access((dir + "/netlist.tmp").c_str(), F_OK) != 0);
  return 0;
}
