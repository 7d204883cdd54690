/*
 * Turns the text of a server list into records, tolerating damaged input by skipping what cannot
 * be read. ReadServerFile loads a bounded amount of text, ParseServerList cuts it into pieces and
 * takes the count from the first, and ParseServerLine splits each following piece into three
 * words. The words and pieces are views into the caller's text, and only the finished records hold
 * copies.
 */
#include "shell/servers/server_list_file.h"

#include <cctype>
#include <climits>
#include <cstring>
#include <fstream>

namespace {

// The cast matters: isspace is undefined for negative values, which a plain char above 127 can
// have.
bool IsBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// The next blank-separated word at or after `at`; empty at the end.
std::string_view NextWord(std::string_view line, size_t& at) {
  while (at < line.size() && IsBlank(line[at])) ++at;
  size_t start = at;
  while (at < line.size() && !IsBlank(line[at])) ++at;
  return line.substr(start, at - start);
}

std::optional<int32_t> DecimalInt32(std::string_view text) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // Rejects an empty text and a lone sign.
  if (i == text.size()) return std::nullopt;
  int64_t value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
    // Allows one more than INT32_MAX so that -2147483648 can pass; the check after the sign is
    // applied refuses +2147483648. Stopping here also keeps the 64-bit value from overflowing on
    // long digit strings.
    if (value > static_cast<int64_t>(INT32_MAX) + 1) return std::nullopt;
  }
  if (negative) value = -value;
  if (value > INT32_MAX || value < INT32_MIN) return std::nullopt;
  return static_cast<int32_t>(value);
}

void CopyField(char (&field)[SERVER_FIELD_SIZE], std::string_view text) {
  size_t n = std::min(text.size(), SERVER_FIELD_SIZE - 1);
  std::memcpy(field, text.data(), n);
  field[n] = '\0';
}

// The pieces a file is read in: at most 31 characters, ending after a newline. A piece is
// read as a C string, so it ends at a zero byte.
std::vector<std::string_view> Pieces(std::string_view text) {
  std::vector<std::string_view> pieces;
  size_t at = 0;
  while (at < text.size()) {
    size_t length = 0;
    // A 40-character line with its newline gives pieces of 31 and 10. A line of exactly 31
    // characters leaves its newline as a piece of its own, which also counts as a line.
    while (length < SERVER_LINE_PIECE && at + length < text.size()) {
      ++length;
      if (text[at + length - 1] == '\n') break;
    }
    std::string_view piece = text.substr(at, length);
    if (size_t zero = piece.find('\0'); zero != std::string_view::npos) piece = piece.substr(0, zero);
    pieces.push_back(piece);
    // Advances by the full length, so whatever followed a zero byte in the piece is dropped, not
    // read as another piece.
    at += length;
  }
  return pieces;
}

}  // namespace

ServerRecord MakeServerRecord(std::string_view name, int32_t number, std::string_view type) {
  ServerRecord record;
  CopyField(record.name, name);
  record.number = number;
  CopyField(record.type, type);
  return record;
}

bool ParseServerLine(std::string_view line, ServerRecord* out) {
  size_t at = 0;
  std::string_view name = NextWord(line, at);
  std::string_view number = NextWord(line, at);
  std::string_view type = NextWord(line, at);
  // Words after the third are ignored. `out` is written only when the whole line is good.
  if (name.empty() || number.empty() || type.empty()) return false;
  std::optional<int32_t> value = DecimalInt32(number);
  if (!value) return false;
  if (out) *out = MakeServerRecord(name, *value, type);
  return true;
}

ServerList ParseServerList(std::string_view text) {
  ServerList servers;
  std::vector<std::string_view> pieces = Pieces(text);
  if (pieces.empty()) return servers;
  size_t at = 0;
  std::optional<int32_t> count = DecimalInt32(NextWord(pieces[0], at));
  if (!count || *count <= 0) return servers;
  // Only the lines that are there can hold servers, whatever the count says.
  size_t lines = std::min(static_cast<size_t>(*count), pieces.size() - 1);
  for (size_t i = 1; i <= lines; ++i) {
    ServerRecord record;
    // A skipped line still uses up one of the count: with a count of 2 and a bad first line, at
    // most one server results.
    if (ParseServerLine(pieces[i], &record)) servers.push_back(record);
  }
  return servers;
}

std::optional<ServerList> ReadServerFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text(SERVER_FILE_MAX_BYTES, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  // A file shorter than the limit ends the read early; gcount gives the bytes that arrived. An
  // empty file yields an empty list, not nullopt.
  text.resize(static_cast<size_t>(in.gcount()));
  return ParseServerList(text);
}

ServerList BuiltInServerList() {
  ServerRecord record;
  ParseServerLine(BUILT_IN_SERVER_LINE, &record);
  return ServerList{record};
}
