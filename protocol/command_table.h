// The command table: every opcode ExecuteCommand accepts, with its data length, direction,
// whether a pass-through block travels ahead of its data and whether it may run on a worker
// thread. PCMD_POLL_EVENT is handled apart and is not in the table.
#pragma once

#include <cstdint>

// Direction bits.
constexpr uint32_t DIR_NONE = 0;
constexpr uint32_t DIR_IN = 1;   // the answer is copied to the caller
constexpr uint32_t DIR_OUT = 2;  // the caller's data is copied into the packet
constexpr uint32_t DIR_BOTH = DIR_IN | DIR_OUT;

struct CommandTableRow {
  uint8_t opcode;
  const char* name;
  uint32_t direction;
  uint32_t length;
  bool passThrough;
  bool thread;
};

constexpr int COMMAND_TABLE_ROWS = 72;
extern const CommandTableRow COMMAND_TABLE[COMMAND_TABLE_ROWS];

// Null for an opcode outside the table.
const CommandTableRow* FindCommand(uint8_t opcode);

bool IsKnownCmd(uint8_t opcode);
// DataLen and DirectionForCmd look at p1 only for PCMD_OPEN_SESSION (view only has a 4-byte
// answer). For an opcode outside the table they show the box "DataLen: Unknown
// TrevlCall(0x%x)" / "DirectionForCmd: Unknown TrevlCall(0x%x)" and return 0.
uint32_t DataLen(uint8_t opcode, int32_t p1);
uint32_t DirectionForCmd(uint8_t opcode, int32_t p1);
bool IsPassThroughCmd(uint8_t opcode);
bool IsThreadCmd(uint8_t opcode);
