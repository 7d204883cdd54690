/*
 * Converts an entry between its struct and the 220-byte layout one field at a time, so neither
 * struct padding nor the machine's byte order reaches the file. Encoding and decoding must use the
 * same offset and size for a field. Encoding cuts long texts but cannot refuse a record, so
 * NetNameRecordProblem has to be asked before one is stored.
 */
#include "remote/net_name_record.h"

#include <algorithm>
#include <cstring>

#include "platform/base/byte_order.h"

namespace {

// These are the file format: moving one makes existing lists decode wrongly. The asserts below tie
// down the tail, 164 + 52 = 216 and 216 + 4 = 220; the earlier offsets have to be checked by hand.
constexpr size_t kNameOffset = 0;
constexpr size_t kPhoneOffset = 30;
constexpr size_t kWaitTimeOffset = 52;
constexpr size_t kRetryOffset = 56;
constexpr size_t kBaudRateOffset = 60;
constexpr size_t kDataBitsOffset = 64;
constexpr size_t kParityOffset = 68;
constexpr size_t kFlowOffset = 72;
constexpr size_t kStopBitsOffset = 76;
constexpr size_t kConnectorOffset = 80;
constexpr size_t kDialPrefixOffset = 84;
constexpr size_t kDialSuffixOffset = 104;
constexpr size_t kHangupPrefixOffset = 124;
constexpr size_t kHangupSuffixOffset = 144;
constexpr size_t kInitializeOffset = 164;
constexpr size_t kModemOffset = 216;
static_assert(kInitializeOffset + kInitializeSize == kModemOffset);
static_assert(kModemOffset + 4 == kNetNameRecordSize);

// `size` must be at least 1, as size - 1 is unsigned. A 35-character name in the 30-byte field
// keeps 29 characters, and the zero fill supplies the NUL.
void PutText(uint8_t* field, size_t size, const std::string& text) {
  size_t n = std::min(text.size(), size - 1);
  std::memcpy(field, text.data(), n);
  std::memset(field + n, 0, size - n);
}

// The last byte is never taken as text: 22 non-zero bytes in the phone field give 21 characters.
std::string GetText(const uint8_t* field, size_t size) {
  size_t n = 0;
  while (n < size - 1 && field[n] != 0) ++n;
  return std::string(reinterpret_cast<const char*>(field), n);
}

int32_t GetInt(const uint8_t* p) { return static_cast<int32_t>(le::Get32(p)); }
void PutInt(uint8_t* p, int32_t v) { le::Put32(p, static_cast<uint32_t>(v)); }

}  // namespace

void EncodeNetNameRecord(const NetNameRecord& record, std::span<uint8_t, kNetNameRecordSize> out) {
  uint8_t* p = out.data();
  // Clears the three bytes after `retry`, which no call below writes, so equal records give equal
  // bytes.
  std::memset(p, 0, kNetNameRecordSize);
  PutText(p + kNameOffset, kNetNameSize, record.name);
  PutText(p + kPhoneOffset, kPhoneNumberSize, record.phoneNumber);
  PutInt(p + kWaitTimeOffset, record.waitTime);
  p[kRetryOffset] = record.retry;
  PutInt(p + kBaudRateOffset, record.baudRate);
  PutInt(p + kDataBitsOffset, record.dataBits);
  PutInt(p + kParityOffset, record.parity);
  PutInt(p + kFlowOffset, record.flowControl);
  PutInt(p + kStopBitsOffset, record.stopBits);
  PutInt(p + kConnectorOffset, record.connector);
  PutText(p + kDialPrefixOffset, kModemCommandSize, record.dialPrefix);
  PutText(p + kDialSuffixOffset, kModemCommandSize, record.dialSuffix);
  PutText(p + kHangupPrefixOffset, kModemCommandSize, record.hangupPrefix);
  PutText(p + kHangupSuffixOffset, kModemCommandSize, record.hangupSuffix);
  PutText(p + kInitializeOffset, kInitializeSize, record.initialize);
  PutInt(p + kModemOffset, record.modem);
}

// Does not judge the values: a stored connector of 12 comes back as 12. The check is made when a
// record is stored.
NetNameRecord DecodeNetNameRecord(std::span<const uint8_t, kNetNameRecordSize> bytes) {
  const uint8_t* p = bytes.data();
  NetNameRecord record;
  record.name = GetText(p + kNameOffset, kNetNameSize);
  record.phoneNumber = GetText(p + kPhoneOffset, kPhoneNumberSize);
  record.waitTime = GetInt(p + kWaitTimeOffset);
  record.retry = p[kRetryOffset];
  record.baudRate = GetInt(p + kBaudRateOffset);
  record.dataBits = GetInt(p + kDataBitsOffset);
  record.parity = GetInt(p + kParityOffset);
  record.flowControl = GetInt(p + kFlowOffset);
  record.stopBits = GetInt(p + kStopBitsOffset);
  record.connector = GetInt(p + kConnectorOffset);
  record.dialPrefix = GetText(p + kDialPrefixOffset, kModemCommandSize);
  record.dialSuffix = GetText(p + kDialSuffixOffset, kModemCommandSize);
  record.hangupPrefix = GetText(p + kHangupPrefixOffset, kModemCommandSize);
  record.hangupSuffix = GetText(p + kHangupSuffixOffset, kModemCommandSize);
  record.initialize = GetText(p + kInitializeOffset, kInitializeSize);
  record.modem = GetInt(p + kModemOffset);
  return record;
}

// An empty number passes, because all_of holds for no characters. Letters are matched by case, so
// "w" is refused where "W" is accepted.
bool IsDialablePhoneNumber(std::string_view phone) {
  constexpr std::string_view kDialCharacters = "0123456789 +-(),*#PTW@!";
  return std::all_of(phone.begin(), phone.end(),
                     [&](char c) { return kDialCharacters.find(c) != std::string_view::npos; });
}

// Returns the first problem found, as a string literal the caller must not free. Baud rate, parity
// and the other settings are not looked at.
const char* NetNameRecordProblem(const NetNameRecord& record) {
  if (record.name.empty()) return "The entry has no server name.";
  if (!IsDialablePhoneNumber(record.phoneNumber))
    return "The phone number may hold only digits, blanks and + - ( ) , * # P T W @ !";
  if (record.connector < 0 || record.connector > kMaxConnector) return "The connector must be None or COM1 to COM9.";
  return nullptr;
}
