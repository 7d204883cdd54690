// One remote server of the remote server list (NETNAME.LST): its name and phone number, the
// serial settings of its port and the modem's command strings. 220 bytes on disk,
// little-endian, each text NUL-ended within its field:
//
// | offset | size | field                                                        |
// |--------|------|--------------------------------------------------------------|
// | 0      | 30   | server name (never empty in a stored entry)                  |
// | 30     | 22   | phone number                                                 |
// | 52     | 4    | wait time, seconds                                           |
// | 56     | 1    | retry: 1 or 0                                                |
// | 57     | 3    | 0                                                            |
// | 60     | 4    | baud rate                                                    |
// | 64     | 4    | data bits                                                    |
// | 68     | 4    | parity index (serial_port.h)                                 |
// | 72     | 4    | flow-control index                                           |
// | 76     | 4    | stop-bits index                                              |
// | 80     | 4    | connector: 0 no port, n = "COMn" (1-9)                       |
// | 84     | 20   | dial prefix                                                  |
// | 104    | 20   | dial suffix                                                  |
// | 124    | 20   | hang-up prefix                                               |
// | 144    | 20   | hang-up suffix                                               |
// | 164    | 52   | initialize string                                            |
// | 216    | 4    | modem: index into the modem database's list                  |
//
// The suffixes and the initialize string may end in a carriage return, which the editor
// shows as "^M".
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

inline constexpr size_t kNetNameRecordSize = 220;
inline constexpr size_t kNetNameSize = 30;
inline constexpr size_t kPhoneNumberSize = 22;
inline constexpr size_t kModemCommandSize = 20;
inline constexpr size_t kInitializeSize = 52;
// The ports an entry may name; 0 is an entry with no port.
inline constexpr int32_t kMaxConnector = 9;

struct NetNameRecord {
  std::string name;         // at most kNetNameSize - 1 characters, and so each text below
  std::string phoneNumber;
  int32_t waitTime = 0;
  uint8_t retry = 0;
  int32_t baudRate = 0;
  int32_t dataBits = 0;
  int32_t parity = 0;
  int32_t flowControl = 0;
  int32_t stopBits = 0;
  int32_t connector = 0;
  std::string dialPrefix;
  std::string dialSuffix;
  std::string hangupPrefix;
  std::string hangupSuffix;
  std::string initialize;
  int32_t modem = 0;

  bool operator==(const NetNameRecord&) const = default;
};

// Writes the record's 220 bytes; a text longer than its field is cut to leave its NUL.
void EncodeNetNameRecord(const NetNameRecord& record, std::span<uint8_t, kNetNameRecordSize> out);
// Reads 220 bytes. Each text ends at its first NUL or at the field's last byte, whichever
// comes first, so it never reaches into the next field.
NetNameRecord DecodeNetNameRecord(std::span<const uint8_t, kNetNameRecordSize> bytes);

// True when every character can be dialled: digits, blank and + - ( ) , * # P T W @ !. A
// carriage return would end the dial command and start another.
bool IsDialablePhoneNumber(std::string_view phone);
// Why the record may not be stored (an empty name, a phone number that cannot be dialled, a
// connector outside 0-9), or null when it may.
const char* NetNameRecordProblem(const NetNameRecord& record);
