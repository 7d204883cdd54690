// The one entry of every adapter command: ExecuteCommand checks a command against the command
// table, builds its management packet and hands it to the pseudo-command dispatcher, which
// sends adapter opcodes unchanged and carries out the pseudo-commands itself.
#pragma once

#include <cstdint>

#include "engine/transport/command_word.h"
#include "protocol/ioctl_packet.h"
#include "platform/win32/win32_types.h"

// The bits of Sessions().ProcessExitCode, the exit code of an orderly shut-down.
constexpr uint32_t EXIT_INITIALIZED = 1;
constexpr uint32_t EXIT_CONFIG_WRITTEN = 2;
// Added to the exit code of every end that is a failure (the fatal exit, the shell's failed
// start-ups and Shutdown), so that a failed run never ends with 0.
constexpr uint32_t EXIT_FAILED = 4;

// Runs one command. p1-p3 become parameter bytes 30-32 for adapter opcodes. *length: on entry
// the bytes the caller gives in `data` (out and both commands must give exactly the table's
// length); on return the bytes delivered into `data` (0 on failure). `data` holds at least the
// command's data length. Results of 16 and more are failures and deliver no data.
// PCMD_POLL_EVENT bypasses the table: its 20-byte event is written at data[0].
CommandResult ExecuteCommand(CommandWord cmd, int32_t p1, int32_t p2, int32_t p3, uint32_t* length, void* data);

// ExecuteCommand, and on success of OP_WRITE_CONFIG / OP_INITIALIZE the ProcessExitCode bits.
CommandResult SendAdapterCommand(CommandWord cmd, int32_t p1, int32_t p2, int32_t p3, uint32_t* length, void* data);

// Fills the packet header (opcode, marker, the six parameter bytes, Length = dataLength + 8)
// and sends it on `port`. Returns the status byte: 0xAA (170) when the driver never saw the
// request or refused it. REQUIRES: dataLength fits in the packet.
uint8_t SendMiniportIoctl(HANDLE port, uint8_t opcode, const uint8_t params[IOCTL_PARAM_COUNT], uint32_t dataLength,
                          IoctlPacket& packet);
