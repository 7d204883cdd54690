// The hexadecimal payloads of the reply frames: two characters a byte, upper case.
//
// Each character above '9' is first lowered by 7, so 'A'-'F' become 10-15; a character that
// then lies below '0' or more than 15 above it fails the whole text. Lower-case digits fail;
// the characters ':' to '@' (0x3A-0x40) read as 3 to 9, as the far side has always been read.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// The bytes of `text` (length / 2 of them), or none when a character fails or the length is odd.
std::optional<std::vector<uint8_t>> HexToBytes(std::span<const uint8_t> text);
std::optional<std::vector<uint8_t>> HexToBytes(const std::string& text);
// Upper-case text of the bytes (the far side's encoding).
std::string BytesToHex(std::span<const uint8_t> bytes);
