// REMOTE.DES, the server description file a remote server sends (read by the server
// selection window like SERVER.DES). Replaced whole: the bytes go to a new file beside it,
// checked and flushed, which is then renamed over the old one, so a shorter file leaves no
// old tail and a failed write leaves the old file as it was.
#pragma once

#include <cstdint>
#include <span>
#include <string>

inline constexpr const char* kServerFileName = "REMOTE.DES";

// Writes `bytes` as `directory`/REMOTE.DES ("" the current directory). False when any step
// failed; nothing is left behind then.
[[nodiscard]] bool WriteServerFile(const std::string& directory, std::span<const uint8_t> bytes);
