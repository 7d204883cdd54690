/*
 * Loads the two handshake texts from the registry and decides whether they may be used. The checks
 * run in a fixed order, presence, then privacy of the registry file, then form, and the first to
 * fail gives the result that HandshakeRefusalText turns into a message. The values stay in a local
 * until all have passed.
 */
#include "remote/handshake_settings.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/win32/registry.h"

namespace {

// A REG_SZ value of at most 63 characters; false when missing or of another type.
bool ReadText(HKEY key, const char* name, std::string& out) {
  std::array<char, 64> text{};
  DWORD type = 0;
  DWORD size = text.size();
  LONG status = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &size);
  // A registry string may be stored without its terminator, so the last byte is checked before it
  // is cut off; a 12-character banner arrives with size 13. A longer value than the buffer holds
  // fails the status test.
  bool ok = status == ERROR_SUCCESS && type == REG_SZ && size > 0 && text[size - 1] == '\0';
  if (ok) out.assign(text.data(), size - 1);
  std::fill(text.begin(), text.end(), '\0');
  return ok;
}

}  // namespace

bool IsValidHandshake(const HandshakeSettings& settings) {
  // The exact sizes are tested first, so an empty text, which ReadText accepts, ends as kInvalid
  // and not kNotSet.
  return settings.banner.size() == kBannerLength &&
         std::all_of(settings.banner.begin(), settings.banner.end(), [](char c) { return c >= 0x20 && c < 0x7F; }) &&
         settings.answer.size() == kHandshakeAnswerLength &&
         std::all_of(settings.answer.begin(), settings.answer.end(), [](char c) { return c >= '0' && c <= '9'; });
}

HandshakeRead ReadHandshakeSettings(HandshakeSettings& settings) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kRemoteLinkKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return HandshakeRead::kNotSet;
  HandshakeSettings read;
  bool both = ReadText(key, kBannerValue, read.banner) && ReadText(key, kHandshakeAnswerValue, read.answer);
  RegCloseKey(key);
  if (!both) return HandshakeRead::kNotSet;
  if (!win32::RegistryFileIsPrivate()) return HandshakeRead::kNotPrivate;
  if (!IsValidHandshake(read)) return HandshakeRead::kInvalid;
  settings = std::move(read);
  return HandshakeRead::kOk;
}

const char* HandshakeRefusalText(HandshakeRead read) {
  switch (read) {
    case HandshakeRead::kOk:
      return "";
    case HandshakeRead::kNotSet:
      return "The remote link is not set up: the settings Banner and HandshakeAnswer are missing. "
             "No connection was tried.";
    case HandshakeRead::kNotPrivate:
      return "The remote link settings are not used: the registry file may be read or written by other "
             "users. No connection was tried.";
    case HandshakeRead::kInvalid:
      return "The remote link settings are not valid: the banner must be 12 characters and the handshake "
             "answer 10 digits. No connection was tried.";
  }
  // Reached only for a value outside the enumerators.
  return "";
}
