// Adapter opcodes (below 0xC0) and the engine's pseudo-commands (0xC0-0xE3). Wire numbers:
// frozen, never reused.
#pragma once

#include <cstdint>

// Adapter opcodes accepted by ExecuteCommand.
constexpr uint8_t OP_ENQUIRY = 0x04;
constexpr uint8_t OP_ADAPTER_INQUIRY = 0x05;
constexpr uint8_t OP_SET_DEVICE_STATE = 0x06;
constexpr uint8_t OP_READ_CONFIG = 0x07;
// Rebuild, consistency check and initialize number their companions at fixed steps: the start
// opcode plus 0x10 asks for progress and plus 0x20 aborts. So 0x08 goes with 0x18 and 0x28, and
// 0x0B with 0x1B and 0x2B.
constexpr uint8_t OP_START_REBUILD = 0x08;
constexpr uint8_t OP_CHECK_CONSISTENCY = 0x09;
constexpr uint8_t OP_FLUSH_CACHE = 0x0A;
constexpr uint8_t OP_INITIALIZE = 0x0B;
constexpr uint8_t OP_REBUILD_PROGRESS = 0x18;
constexpr uint8_t OP_CHECK_CONSISTENCY_PROGRESS = 0x19;
constexpr uint8_t OP_INITIALIZE_PROGRESS = 0x1B;
constexpr uint8_t OP_WRITE_CONFIG = 0x20;
constexpr uint8_t OP_GET_REBUILD_RATE = 0x23;
constexpr uint8_t OP_SET_REBUILD_RATE = 0x24;
// Named after its number, so name and value have to stay in step; the other OP_CMD_ constants
// follow the same pattern.
constexpr uint8_t OP_CMD_26 = 0x26;
constexpr uint8_t OP_ABORT_REBUILD = 0x28;
constexpr uint8_t OP_ABORT_CHECK_CONSISTENCY = 0x29;
constexpr uint8_t OP_ABORT_INITIALIZE = 0x2B;
constexpr uint8_t OP_CMD_31 = 0x31;
constexpr uint8_t OP_CMD_32 = 0x32;
constexpr uint8_t OP_CMD_33 = 0x33;
constexpr uint8_t OP_CMD_37 = 0x37;
constexpr uint8_t OP_ALARM_CONTROL = 0x51;
constexpr uint8_t OP_READ_CHECK_CONDITIONS = 0x53;
constexpr uint8_t OP_GET_CAPACITY_FLAG = 0x55;
constexpr uint8_t OP_CMD_56 = 0x56;
constexpr uint8_t OP_RECONSTRUCT = 0x60;
// Reconstruction does not follow the 0x10 step of the operations above: its progress opcode is
// simply the next number.
constexpr uint8_t OP_RECONSTRUCTION_PROGRESS = 0x61;
constexpr uint8_t OP_CMD_64 = 0x64;
constexpr uint8_t OP_READ_CONFIG_EXT = 0x67;
constexpr uint8_t OP_WRITE_CONFIG_EXT = 0x68;
constexpr uint8_t OP_CMD_69 = 0x69;
constexpr uint8_t OP_CMD_6A = 0x6A;
constexpr uint8_t OP_GET_CHANNEL_INFO = 0x71;
constexpr uint8_t OP_CMD_72 = 0x72;
// Deactivate has the lower number here, while in the device pair below start comes before stop, so
// the order of one pair says nothing about the other.
constexpr uint8_t OP_DEACTIVATE_CHANNEL = 0x73;
constexpr uint8_t OP_ACTIVATE_CHANNEL = 0x74;
constexpr uint8_t OP_START_DEVICE = 0x75;
constexpr uint8_t OP_STOP_DEVICE = 0x76;
constexpr uint8_t OP_GET_ERROR_COUNTS = 0x77;

// Adapter opcodes sent below the table, never accepted by ExecuteCommand.
constexpr uint8_t OP_READ_LD = 0x01;
// These opcodes also lie below 0xC0, so a range test against FIRST_PSEUDO_COMMAND cannot tell them
// from the ones ExecuteCommand accepts; that takes a check of the number itself.
constexpr uint8_t OP_WRITE_LD = 0x02;
constexpr uint8_t OP_PASS_THROUGH = 0x03;
constexpr uint8_t OP_READ_PREDICTIVE_FAILURE = 0x65;
constexpr uint8_t OP_DRIVER_INFO = 0x81;

// Pseudo-commands, carried out by the engine (or answered by the driver).
constexpr uint8_t PCMD_ADAPTER_COUNT = 0xC0;
constexpr uint8_t PCMD_DRIVER_STATISTICS = 0xC3;
constexpr uint8_t PCMD_DEVICE_INQUIRY = 0xC4;
constexpr uint8_t PCMD_READ_CAPACITY = 0xC5;
constexpr uint8_t PCMD_FORMAT_DEVICE = 0xC6;
constexpr uint8_t PCMD_MAKE_HOTSPARE = 0xC7;
constexpr uint8_t PCMD_START_DIAGNOSTICS = 0xC8;
constexpr uint8_t PCMD_DIAG_PROGRESS = 0xC9;
constexpr uint8_t PCMD_ABORT_DIAGNOSTICS = 0xCA;
constexpr uint8_t PCMD_ERASE_DEVICE = 0xCB;
constexpr uint8_t PCMD_REWIND_DEVICE = 0xCC;
constexpr uint8_t PCMD_EJECT_DEVICE = 0xCD;
constexpr uint8_t PCMD_READ_LD_BLOCK0 = 0xCE;
constexpr uint8_t PCMD_IDENTIFY_DEVICE = 0xCF;
constexpr uint8_t PCMD_POLL_EVENT = 0xD0;
constexpr uint8_t PCMD_CHECK_PASSWORD = 0xD1;
constexpr uint8_t PCMD_OPEN_SESSION = 0xD2;
constexpr uint8_t PCMD_CLOSE_SESSION = 0xD3;
constexpr uint8_t PCMD_KEEP_ALIVE = 0xD4;
constexpr uint8_t PCMD_ENCLOSURE_ALARM_TEST = 0xD5;
constexpr uint8_t PCMD_ENCLOSURE_ALARM_SILENCE = 0xD6;
constexpr uint8_t PCMD_DEVICE_SELF_TEST = 0xD7;
constexpr uint8_t PCMD_ENCLOSURE_STATUS = 0xD8;
constexpr uint8_t PCMD_READ_ENCL_CONFIG = 0xD9;
constexpr uint8_t PCMD_READ_ENCL_STATUS = 0xDA;
constexpr uint8_t PCMD_READ_CONFIG_CHUNK = 0xDB;
constexpr uint8_t PCMD_WRITE_CONFIG_CHUNK = 0xDC;
// Shares its name with OP_READ_PREDICTIVE_FAILURE (0x65) except for the prefix; this one is a
// pseudo-command, so the two must not be swapped.
constexpr uint8_t PCMD_READ_PREDICTIVE_FAILURE = 0xDD;
constexpr uint8_t PCMD_GET_CONSTANT = 0xDE;
// The numbering has holes: 0xDF just before this one, and 0xC1 and 0xC2 near the start. A table
// indexed by number minus 0xC0 needs empty entries there.
constexpr uint8_t PCMD_SAFTE_SLOT_OPERATION = 0xE0;
constexpr uint8_t PCMD_MAKE_HOTSPARE_PACKED = 0xE1;
constexpr uint8_t PCMD_READ_CONFIG_EXT_CHUNK = 0xE2;
constexpr uint8_t PCMD_WRITE_CONFIG_EXT_CHUNK = 0xE3;

// Equal to PCMD_ADAPTER_COUNT, the lowest pseudo-command. It is a lower bound only: 0xE4 passes a
// test against it although the list ends at 0xE3.
constexpr uint8_t FIRST_PSEUDO_COMMAND = 0xC0;
