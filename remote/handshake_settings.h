// The two texts the remote line's handshake is made of: the banner arraymgr sends once the
// modem has connected (12 characters) and the answer the remote server sends back (10
// decimal digits). They are shared with the remote servers and kept private: settings in the
// registry, REG_SZ values "Banner" and "HandshakeAnswer" under
// HKEY_LOCAL_MACHINE\SOFTWARE\Trevalon\RemoteLink, trusted only while the registry file is
// owner-only. The program has no values of its own; without them no connect is tried. The
// texts go on the line and nowhere else: never logged, shown or stored again.
#pragma once

#include <cstddef>
#include <string>

inline constexpr const char* kRemoteLinkKey = "SOFTWARE\\Trevalon\\RemoteLink";
inline constexpr const char* kBannerValue = "Banner";
inline constexpr const char* kHandshakeAnswerValue = "HandshakeAnswer";
inline constexpr size_t kBannerLength = 12;
inline constexpr size_t kHandshakeAnswerLength = 10;

struct HandshakeSettings {
  std::string banner;
  std::string answer;
};

enum class HandshakeRead {
  kOk,
  kNotSet,      // a value is missing
  kNotPrivate,  // the registry file may be read or written by others
  kInvalid,     // a value has the wrong form
};

// A banner of 12 printable ASCII characters (blanks allowed) and an answer of 10 digits.
bool IsValidHandshake(const HandshakeSettings& settings);

// Reads both values; `settings` is filled only when the result is kOk.
HandshakeRead ReadHandshakeSettings(HandshakeSettings& settings);

// What the user is told when a connect is refused for `read` (no value is ever in it).
const char* HandshakeRefusalText(HandshakeRead read);
