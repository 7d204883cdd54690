/*
 * Sends raw adapter opcodes to the miniport and refuses everything else. ExecutePseudoCommand
 * checks the adapter number, which SendRawAdapterCommand relies on when it indexes the port
 * handles.
 */
#include "engine/pseudo_commands.h"

#include "engine/command_table.h"
#include "engine/execute_command.h"
#include "engine/opcodes.h"
#include "engine/port_scan.h"

CommandResult SendRawAdapterCommand(uint8_t adapter, uint8_t opcode, int32_t p1, int32_t p2, int32_t p3,
                                    uint32_t* length, IoctlPacket& packet) {
  // The transfer size is the packet's whole data capacity, so the caller chooses it by how it
  // allocates the packet.
  uint32_t n = packet.dataCapacity();
  // Each parameter is cut to its low byte: 0x1FF goes out as 0xFF.
  const uint8_t params[IOCTL_PARAM_COUNT] = {static_cast<uint8_t>(p1), static_cast<uint8_t>(p2),
                                             static_cast<uint8_t>(p3), 0, 0, 0};
  CommandResult result = SendMiniportIoctl(AdapterPorts.handles[adapter], opcode, params, n, packet);
  *length = IsCommandFailure(result) ? 0 : n;
  return result;
}

CommandResult ExecutePseudoCommand(CommandWord cmd, int32_t p1, int32_t p2, int32_t p3, uint32_t* length,
                                   PacketPtr& packet, uint8_t* /*eventBuffer*/) {
  if (cmd.adapter() >= AdapterPorts.count) {
    *length = 0;
    return CMD_FAILED;
  }
  uint8_t opcode = cmd.opcode();
  if (opcode < FIRST_PSEUDO_COMMAND && packet) {
    return SendRawAdapterCommand(cmd.adapter(), opcode, p1, p2, p3, length, *packet);
  }
  // The pseudo-commands and the access sessions are carried out by the session layer.
  *length = 0;
  return CMD_FAILED;
}
