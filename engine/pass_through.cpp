// Placeholder until pass-through lands: every device command fails locally.
#include "engine/pass_through.h"

CommandResult RunPassThrough(uint8_t, uint8_t, uint8_t, int32_t, int32_t, uint8_t, int32_t, uint32_t* length,
                             PacketPtr&) {
  *length = 0;
  return CMD_FAILED;
}

CommandResult RunDiagnosticCommand(CommandWord, int32_t, int32_t, int32_t, uint32_t* length, PacketPtr&) {
  *length = 0;
  return CMD_FAILED;
}
