// NETNAME.LST, the remote server list: a headerless run of 220-byte NetNameRecords in the
// program's working directory, record i at byte 220 x i.
//
// Reading takes the whole records; bytes at the end that make no whole record are left out
// and named (file and offset). A change (append, replace, remove) writes the whole new list
// to netlist.tmp beside it, checks every write, flushes it to the disk and renames it over
// NETNAME.LST, so the list is always either the old or the new one: a failure leaves
// NETNAME.LST as it was and says why. Only whole records are written.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "remote/net_name_record.h"

inline constexpr const char* kNetNameFileName = "NETNAME.LST";
inline constexpr const char* kNetNameScratchName = "netlist.tmp";
// More entries than anyone keeps; a larger file is read no further.
inline constexpr size_t kMaxNetNameRecords = 10000;

struct NetNameList {
  bool opened = false;                // false: no NETNAME.LST (or it cannot be read)
  std::vector<NetNameRecord> records;  // the whole records, in file order
  std::string notice;                 // bytes left out, or why the file could not be read
};

// `directory` "" is the current directory.
NetNameList ReadNetNameFile(const std::string& directory);
// Record `index`; false (and `out` untouched) when the file holds no whole record there.
bool ReadNetNameEntry(const std::string& directory, size_t index, NetNameRecord& out);

struct NetNameChange {
  bool changed = false;
  std::string error;   // why nothing changed
  std::string notice;  // what a change left out (a partial record at the end)
};

// Adds the record at the end; the first one creates the file.
NetNameChange AppendNetNameEntry(const std::string& directory, const NetNameRecord& record);
// Replaces record `index`.
NetNameChange ReplaceNetNameEntry(const std::string& directory, size_t index, const NetNameRecord& record);
// Takes record `index` out; the later ones move up.
NetNameChange RemoveNetNameEntry(const std::string& directory, size_t index);
