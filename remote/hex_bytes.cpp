/*
 * Converts between bytes and two-character hexadecimal text, high half first, giving no partial
 * result when a character is bad.
 */
#include "remote/hex_bytes.h"

namespace {

// The value of one character, or -1.
int DigitValue(uint8_t c) {
  // 'A' is 65, less 7 is 58, less '0' (48) is 10; 'a' ends at 42 and is refused.
  int v = c > '9' ? c - 7 : c;
  v -= '0';
  return v < 0 || v > 15 ? -1 : v;
}

}  // namespace

std::optional<std::vector<uint8_t>> HexToBytes(std::span<const uint8_t> text) {
  if (text.size() % 2 != 0) return std::nullopt;
  std::vector<uint8_t> bytes(text.size() / 2);
  for (size_t i = 0; i < bytes.size(); ++i) {
    int high = DigitValue(text[2 * i]);
    int low = DigitValue(text[2 * i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes[i] = static_cast<uint8_t>(16 * high + low);
  }
  return bytes;
}

std::optional<std::vector<uint8_t>> HexToBytes(const std::string& text) {
  return HexToBytes(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

std::string BytesToHex(std::span<const uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (uint8_t b : bytes) {
    text += kDigits[b >> 4];
    text += kDigits[b & 15];
  }
  return text;
}
