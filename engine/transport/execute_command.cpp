#include "engine/transport/execute_command.h"

#include <cstring>

#include "protocol/command_table.h"
#include "protocol/opcodes.h"
#include "engine/sessions/port_scan.h"
#include "engine/sessions/pseudo_commands.h"
#include "engine/sessions/session_state.h"
#include "platform/win32/kernel.h"
#include "platform/win32/message_box.h"

uint8_t SendMiniportIoctl(HANDLE port, uint8_t opcode, const uint8_t params[IOCTL_PARAM_COUNT], uint32_t dataLength,
                          IoctlPacket& packet) {
  if (dataLength > packet.size() - IOCTL_DATA_OFFSET) return IOCTL_MARKER;
  IoctlHeader header;
  header.length = dataLength + IOCTL_COMMAND_BLOCK_SIZE;
  header.opcode = opcode;
  header.status = IOCTL_MARKER;
  std::memcpy(header.params, params, IOCTL_PARAM_COUNT);
  EncodeIoctlHeader(header, packet.bytes());
  DWORD returned = 0;
  DWORD size = IOCTL_DATA_OFFSET + dataLength;
  // The call's own result is not used: a refused request leaves the marker in place.
  DeviceIoControl(port, IOCTL_SCSI_MINIPORT, packet.bytes(), size, packet.bytes(), size, &returned, nullptr);
  return packet.status();
}

CommandResult ExecuteCommand(CommandWord cmd, int32_t p1, int32_t p2, int32_t p3, uint32_t* length, void* data) {
  if (Sessions().ScanPending) {
    Sessions().ScanPending = false;
    ScanAdapters();
  }
  uint8_t opcode = cmd.opcode();
  if (opcode == PCMD_POLL_EVENT) {
    PacketPtr none;
    return ExecutePseudoCommand(cmd, p1, p2, p3, length, none, static_cast<uint8_t*>(data));
  }
  if (!IsKnownCmd(opcode)) {
    *length = 0;
    return CMD_FAILED;
  }
  uint32_t n = DataLen(opcode, p1);
  uint32_t direction = DirectionForCmd(opcode, p1);
  // A command that carries data out must carry all of it: the adapter never reads bytes the
  // caller did not give.
  if (*length > n || ((direction & DIR_OUT) != 0 && *length != n)) {
    *length = 0;
    return CMD_FAILED;
  }
  PacketPtr packet = IoctlPacket::Allocate(n, IsPassThroughCmd(opcode));
  if (!packet) {
    MessageBoxA(nullptr, "", "Memory Error", MB_OK);
    *length = 0;
    return CMD_FAILED;
  }
  if ((direction & DIR_OUT) != 0 && n != 0) std::memcpy(packet->data(), data, n);

  CommandResult result = ExecutePseudoCommand(cmd, p1, p2, p3, length, packet, nullptr);
  if (IsCommandFailure(result)) *length = 0;
  if ((direction & DIR_IN) != 0 && *length != 0) {
    if (!packet || *length > n) {
      // Only a started worker takes the packet, and it answers no data; an answer longer than
      // the table allows never reaches the caller's buffer.
      *length = 0;
    } else {
      std::memcpy(data, packet->data(), *length);
    }
  }
  // The packet is freed here unless a worker thread took it (then `packet` is empty).
  return result;
}

CommandResult SendAdapterCommand(CommandWord cmd, int32_t p1, int32_t p2, int32_t p3, uint32_t* length, void* data) {
  CommandResult result = ExecuteCommand(cmd, p1, p2, p3, length, data);
  if (result == CMD_OK) {
    if (cmd.opcode() == OP_WRITE_CONFIG) Sessions().ProcessExitCode |= EXIT_CONFIG_WRITTEN;
    if (cmd.opcode() == OP_INITIALIZE) Sessions().ProcessExitCode |= EXIT_INITIALIZED;
  }
  return result;
}
