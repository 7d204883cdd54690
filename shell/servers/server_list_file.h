// The server list files SERVER.DES (the servers reached locally) and REMOTE.DES (the list a
// remote server sends), and the records they hold.
//
// Grammar (text):
//   line 1          the number of servers n, in decimal
//   lines 2..n+1    one server each: name, number (decimal), type, separated by blanks
// Lines are read 31 characters at a time: a longer line is taken in pieces, each counting as
// a line. Lines after the n-th are ignored.
//
// What a damaged file gives: a count that is not a decimal number (or is negative) gives no
// servers; the count is capped by the lines there are; a line with a missing field, or whose
// number is not a decimal 32-bit value, is skipped. Fields can never exceed 31 characters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

constexpr size_t SERVER_FIELD_SIZE = 32;  // 31 characters and the terminating 0
constexpr size_t SERVER_LINE_PIECE = 31;  // characters read at a time

struct ServerRecord {
  char name[SERVER_FIELD_SIZE] = {};
  int32_t number = 0;
  char type[SERVER_FIELD_SIZE] = {};  // also names the bitmap of the server's item
};

// The servers of a list, in file order.
using ServerList = std::vector<ServerRecord>;

// A record from the three fields (each cut to 31 characters).
ServerRecord MakeServerRecord(std::string_view name, int32_t number, std::string_view type);
// Splits one line into name, number and type; false when a field is missing or the number is
// not a decimal 32-bit value (an optional sign and digits only).
bool ParseServerLine(std::string_view line, ServerRecord* out);
// The list a file's text holds.
ServerList ParseServerList(std::string_view text);
// The list in the file at `path`; none when it cannot be opened. Only the first
// SERVER_FILE_MAX_BYTES are read (about a hundred thousand servers).
constexpr size_t SERVER_FILE_MAX_BYTES = 4u << 20;
std::optional<ServerList> ReadServerFile(const std::string& path);

// The list used at start-up when SERVER.DES cannot be opened: "Local_Serv 00 LOCAL".
constexpr const char* BUILT_IN_SERVER_LINE = "Local_Serv 00 LOCAL";
ServerList BuiltInServerList();
