// The 32-bit command word of every ExecuteCommand call, and the command results.
#pragma once

#include <cstdint>

// Bits 0-7 opcode, 8-15 adapter index, 16-23 caller tag (returned in a worker thread's
// completion event), 24-31 flags.
struct CommandWord {
  uint32_t value = 0;

  constexpr uint8_t opcode() const { return static_cast<uint8_t>(value); }
  constexpr uint8_t adapter() const { return static_cast<uint8_t>(value >> 8); }
  constexpr uint8_t tag() const { return static_cast<uint8_t>(value >> 16); }
  constexpr uint8_t flags() const { return static_cast<uint8_t>(value >> 24); }
};

constexpr CommandWord MakeCommandWord(uint8_t opcode, uint8_t adapter, uint8_t tag = 0, uint8_t flags = 0) {
  return CommandWord{static_cast<uint32_t>(opcode) | (static_cast<uint32_t>(adapter) << 8) |
                     (static_cast<uint32_t>(tag) << 16) | (static_cast<uint32_t>(flags) << 24)};
}

// Flags byte: 1 runs a long device operation inline; the dispatcher sends 2 (worker thread).
constexpr uint8_t CMDFLAG_INLINE = 1;
constexpr uint8_t CMDFLAG_THREAD = 2;

// Command results. 1-15 are the adapter's own statuses (data still delivered); any value of 16
// or more is a failure and delivers no data.
using CommandResult = uint32_t;
constexpr CommandResult CMD_OK = 0;
constexpr CommandResult CMD_LAST_ADAPTER_STATUS = 15;
constexpr CommandResult CMD_NO_EVENT = 156;
constexpr CommandResult CMD_ALL_ACCESS_HELD = 157;
constexpr CommandResult CMD_NO_FREE_SESSION = 158;
constexpr CommandResult CMD_NO_ANSWER = 170;
constexpr CommandResult CMD_FAILED = 255;
// PCMD_CHECK_PASSWORD answers all ones on a mismatch.
constexpr CommandResult CMD_PASSWORD_MISMATCH = 0xFFFFFFFFu;

constexpr bool IsCommandFailure(CommandResult result) { return result > CMD_LAST_ADAPTER_STATUS; }
