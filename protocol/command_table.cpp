/*
 * Holds one constant table of opcodes and answers questions about a command from it. Each query
 * goes through FindCommand, a linear search, and then reads one column of the row found. DataLen
 * and DirectionForCmd treat an unknown opcode as an error worth a message box, while the yes/no
 * queries quietly answer false. PCMD_OPEN_SESSION is the one command whose length and direction
 * depend on an argument, so its row alone does not describe it. Nothing here changes after
 * start-up, so the lookups need no lock.
 */
#include "protocol/command_table.h"

#include <cstdio>

#include "protocol/opcodes.h"
#include "platform/win32/message_box.h"

// Rows "no sender" exist so the table matches the adapter's; nothing in arraymgr sends them.
const CommandTableRow COMMAND_TABLE[COMMAND_TABLE_ROWS] = {
    {OP_ENQUIRY, "OP_ENQUIRY", DIR_IN, 188, false, false},
    {OP_ADAPTER_INQUIRY, "OP_ADAPTER_INQUIRY", DIR_IN, 152, false, false},
    {OP_SET_DEVICE_STATE, "OP_SET_DEVICE_STATE", DIR_NONE, 0, false, false},
    {OP_READ_CONFIG, "OP_READ_CONFIG", DIR_IN, 1436, false, false},
    {OP_START_REBUILD, "OP_START_REBUILD", DIR_NONE, 0, false, false},
    {OP_CHECK_CONSISTENCY, "OP_CHECK_CONSISTENCY", DIR_NONE, 0, false, false},
    {OP_FLUSH_CACHE, "OP_FLUSH_CACHE", DIR_NONE, 0, false, false},
    {OP_INITIALIZE, "OP_INITIALIZE", DIR_NONE, 0, false, false},
    {OP_REBUILD_PROGRESS, "OP_REBUILD_PROGRESS", DIR_IN, 4, false, false},
    {OP_CHECK_CONSISTENCY_PROGRESS, "OP_CHECK_CONSISTENCY_PROGRESS", DIR_IN, 4, false, false},
    {OP_INITIALIZE_PROGRESS, "OP_INITIALIZE_PROGRESS", DIR_IN, 4, false, false},
    {OP_WRITE_CONFIG, "OP_WRITE_CONFIG", DIR_OUT, 1436, false, false},
    {OP_GET_REBUILD_RATE, "OP_GET_REBUILD_RATE", DIR_IN, 1, false, false},
    {OP_SET_REBUILD_RATE, "OP_SET_REBUILD_RATE", DIR_OUT, 1, false, false},
    {OP_CMD_26, "OP_CMD_26", DIR_NONE, 0, false, false},
    {OP_ABORT_REBUILD, "OP_ABORT_REBUILD", DIR_NONE, 0, false, false},
    {OP_ABORT_CHECK_CONSISTENCY, "OP_ABORT_CHECK_CONSISTENCY", DIR_NONE, 0, false, false},
    {OP_ABORT_INITIALIZE, "OP_ABORT_INITIALIZE", DIR_NONE, 0, false, false},
    {OP_CMD_31, "OP_CMD_31", DIR_BOTH, 1, false, false},
    {OP_CMD_32, "OP_CMD_32", DIR_IN, 2, false, false},
    {OP_CMD_33, "OP_CMD_33", DIR_OUT, 2, false, false},
    {OP_CMD_37, "OP_CMD_37", DIR_BOTH, 8, false, false},
    {OP_ALARM_CONTROL, "OP_ALARM_CONTROL", DIR_BOTH, 1, false, false},
    {OP_READ_CHECK_CONDITIONS, "OP_READ_CHECK_CONDITIONS", DIR_IN, 81, false, false},
    {OP_GET_CAPACITY_FLAG, "OP_GET_CAPACITY_FLAG", DIR_BOTH, 1, false, false},
    {OP_CMD_56, "OP_CMD_56", DIR_BOTH, 1, false, false},
    {OP_RECONSTRUCT, "OP_RECONSTRUCT", DIR_BOTH, 16, false, false},
    {OP_RECONSTRUCTION_PROGRESS, "OP_RECONSTRUCTION_PROGRESS", DIR_IN, 1, false, false},
    {OP_CMD_64, "OP_CMD_64", DIR_BOTH, 4, false, false},
    {OP_READ_CONFIG_EXT, "OP_READ_CONFIG_EXT", DIR_IN, 2204, false, false},
    {OP_WRITE_CONFIG_EXT, "OP_WRITE_CONFIG_EXT", DIR_OUT, 2204, false, false},
    {OP_CMD_69, "OP_CMD_69", DIR_IN, 101, false, false},
    {OP_CMD_6A, "OP_CMD_6A", DIR_NONE, 0, false, false},
    {OP_GET_CHANNEL_INFO, "OP_GET_CHANNEL_INFO", DIR_IN, 8, false, false},
    {OP_CMD_72, "OP_CMD_72", DIR_OUT, 8, false, false},
    {OP_DEACTIVATE_CHANNEL, "OP_DEACTIVATE_CHANNEL", DIR_NONE, 0, false, false},
    {OP_ACTIVATE_CHANNEL, "OP_ACTIVATE_CHANNEL", DIR_NONE, 0, false, false},
    {OP_START_DEVICE, "OP_START_DEVICE", DIR_NONE, 0, false, false},
    {OP_STOP_DEVICE, "OP_STOP_DEVICE", DIR_NONE, 0, false, false},
    {OP_GET_ERROR_COUNTS, "OP_GET_ERROR_COUNTS", DIR_IN, 2, false, false},
    {PCMD_ADAPTER_COUNT, "PCMD_ADAPTER_COUNT", DIR_IN, 1, false, false},
    {PCMD_DRIVER_STATISTICS, "PCMD_DRIVER_STATISTICS", DIR_IN, 192, false, false},
    {PCMD_DEVICE_INQUIRY, "PCMD_DEVICE_INQUIRY", DIR_IN, 38, true, false},
    {PCMD_READ_CAPACITY, "PCMD_READ_CAPACITY", DIR_IN, 8, true, false},
    {PCMD_FORMAT_DEVICE, "PCMD_FORMAT_DEVICE", DIR_NONE, 0, true, true},
    {PCMD_MAKE_HOTSPARE, "PCMD_MAKE_HOTSPARE", DIR_NONE, 4, false, false},
    {PCMD_START_DIAGNOSTICS, "PCMD_START_DIAGNOSTICS", DIR_NONE, 4096, true, true},
    {PCMD_DIAG_PROGRESS, "PCMD_DIAG_PROGRESS", DIR_IN, 1, false, false},
    {PCMD_ABORT_DIAGNOSTICS, "PCMD_ABORT_DIAGNOSTICS", DIR_NONE, 0, false, false},
    {PCMD_ERASE_DEVICE, "PCMD_ERASE_DEVICE", DIR_NONE, 0, true, true},
    {PCMD_REWIND_DEVICE, "PCMD_REWIND_DEVICE", DIR_NONE, 0, true, true},
    {PCMD_EJECT_DEVICE, "PCMD_EJECT_DEVICE", DIR_NONE, 0, true, true},
    {PCMD_READ_LD_BLOCK0, "PCMD_READ_LD_BLOCK0", DIR_IN, 512, false, false},
    {PCMD_IDENTIFY_DEVICE, "PCMD_IDENTIFY_DEVICE", DIR_IN, 52, true, false},
    {PCMD_CHECK_PASSWORD, "PCMD_CHECK_PASSWORD", DIR_OUT, 128, false, false},
    {PCMD_OPEN_SESSION, "PCMD_OPEN_SESSION", DIR_NONE, 0, false, false},  // view only: see DataLen
    {PCMD_CLOSE_SESSION, "PCMD_CLOSE_SESSION", DIR_NONE, 0, false, false},
    {PCMD_KEEP_ALIVE, "PCMD_KEEP_ALIVE", DIR_NONE, 0, false, false},
    {PCMD_ENCLOSURE_ALARM_TEST, "PCMD_ENCLOSURE_ALARM_TEST", DIR_NONE, 16, true, false},
    {PCMD_ENCLOSURE_ALARM_SILENCE, "PCMD_ENCLOSURE_ALARM_SILENCE", DIR_NONE, 16, true, false},
    {PCMD_DEVICE_SELF_TEST, "PCMD_DEVICE_SELF_TEST", DIR_IN, 4, true, false},
    {PCMD_ENCLOSURE_STATUS, "PCMD_ENCLOSURE_STATUS", DIR_IN, 284, true, false},
    {PCMD_READ_ENCL_CONFIG, "PCMD_READ_ENCL_CONFIG", DIR_IN, 100, true, false},
    {PCMD_READ_ENCL_STATUS, "PCMD_READ_ENCL_STATUS", DIR_IN, 100, true, false},
    {PCMD_READ_CONFIG_CHUNK, "PCMD_READ_CONFIG_CHUNK", DIR_IN, 1436, false, false},
    {PCMD_WRITE_CONFIG_CHUNK, "PCMD_WRITE_CONFIG_CHUNK", DIR_OUT, 1436, false, false},
    {PCMD_READ_PREDICTIVE_FAILURE, "PCMD_READ_PREDICTIVE_FAILURE", DIR_IN, 12, false, false},
    {PCMD_GET_CONSTANT, "PCMD_GET_CONSTANT", DIR_IN, 4, false, false},
    {PCMD_SAFTE_SLOT_OPERATION, "PCMD_SAFTE_SLOT_OPERATION", DIR_NONE, 100, true, false},
    {PCMD_MAKE_HOTSPARE_PACKED, "PCMD_MAKE_HOTSPARE_PACKED", DIR_NONE, 4, false, false},
    {PCMD_READ_CONFIG_EXT_CHUNK, "PCMD_READ_CONFIG_EXT_CHUNK", DIR_IN, 2204, false, false},
    {PCMD_WRITE_CONFIG_EXT_CHUNK, "PCMD_WRITE_CONFIG_EXT_CHUNK", DIR_OUT, 2204, false, false},
};

namespace {

// Reports an opcode that has no row. The whole message goes in the caption and the body is left
// empty; `function` names the query that failed.
void UnknownCallBox(const char* function, uint8_t opcode) {
  char caption[64];
  // The longest text built here, "DirectionForCmd: Unknown TrevlCall(0xff)", takes 40 characters
  // and a terminator, so it fits in 64 bytes. Opcode 5 prints as 0x5, without padding.
  std::snprintf(caption, sizeof caption, "%s: Unknown TrevlCall(0x%x)", function, opcode);
  MessageBoxA(nullptr, "", caption, MB_OK);
}

}  // namespace

// Returns a pointer into the static table, so the caller must not free it and may keep it. If two
// rows shared an opcode, the earlier one would hide the later.
const CommandTableRow* FindCommand(uint8_t opcode) {
  // This walks COMMAND_TABLE_ROWS entries, so that constant must equal the number of rows written.
  // Were it larger, the spare entries would be zero-filled, and a search for opcode 0 could match
  // one with a null name.
  for (const CommandTableRow& row : COMMAND_TABLE) {
    if (row.opcode == opcode) return &row;
  }
  return nullptr;
}

// Shows no box, so a caller can test an opcode here before asking DataLen or DirectionForCmd.
bool IsKnownCmd(uint8_t opcode) { return FindCommand(opcode) != nullptr; }

// The length does not tell whether data moves: PCMD_START_DIAGNOSTICS gives 4096 although its
// direction is DIR_NONE. Ask DirectionForCmd for that.
uint32_t DataLen(uint8_t opcode, int32_t p1) {
  const CommandTableRow* row = FindCommand(opcode);
  if (row == nullptr) {
    UnknownCallBox("DataLen", opcode);
    // Zero is also the proper length of many known commands, so the result alone does not reveal
    // an unknown opcode.
    return 0;
  }
  // Overrides the row, which holds 0. Any nonzero p1, negative values included, gives 4; this must
  // stay in step with the same test in DirectionForCmd, or the length and direction would
  // disagree.
  if (opcode == PCMD_OPEN_SESSION) return p1 != 0 ? 4 : 0;
  return row->length;
}

// The result is a set of bits, so test it with a mask: DIR_BOTH is 3 and matches both DIR_IN and
// DIR_OUT.
uint32_t DirectionForCmd(uint8_t opcode, int32_t p1) {
  const CommandTableRow* row = FindCommand(opcode);
  if (row == nullptr) {
    UnknownCallBox("DirectionForCmd", opcode);
    // Equal to DIR_NONE, so after the box an unknown opcode looks like a command that moves no
    // data.
    return 0;
  }
  // With p1 = 1 the answer is DIR_IN, matching the 4 bytes from DataLen; with p1 = 0 it is
  // DIR_NONE and the length is 0.
  if (opcode == PCMD_OPEN_SESSION) return p1 != 0 ? DIR_IN : DIR_NONE;
  return row->direction;
}

bool IsPassThroughCmd(uint8_t opcode) {
  const CommandTableRow* row = FindCommand(opcode);
  // The null test must come first, because an unknown opcode has no row to read.
  return row != nullptr && row->passThrough;
}

// In the present table each row with this flag also has passThrough set, but not the reverse:
// PCMD_FORMAT_DEVICE has both, PCMD_DEVICE_INQUIRY just passThrough. An unknown opcode gives
// false.
bool IsThreadCmd(uint8_t opcode) {
  const CommandTableRow* row = FindCommand(opcode);
  return row != nullptr && row->thread;
}
