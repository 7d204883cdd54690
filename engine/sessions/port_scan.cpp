/*
 * Numbers the adapters found behind consecutive SCSI port devices and leaves their open handles in
 * the shared session state, where command senders look them up by adapter index.
 */
#include "engine/sessions/port_scan.h"

#include <cstdio>

#include "engine/events/adapter_info.h"
#include "engine/sessions/session_state.h"
#include "engine/transport/execute_command.h"
#include "protocol/ioctl_packet.h"
#include "protocol/opcodes.h"
#include "platform/win32/kernel.h"
#include "platform/win32/message_box.h"

void ScanAdapters() {
  AdapterPortTable& ports = Sessions().AdapterPorts;
  Sessions().DeviceOps.ResetToIdle();
  for (HANDLE& h : ports.handles) h = nullptr;
  ports.count = 0;

  PacketPtr probe = IoctlPacket::Allocate(ADAPTER_INFO_SIZE, false);
  // The count is already 0 here, so a failed allocation leaves no adapter index that
  // ExecutePseudoCommand accepts.
  if (!probe) {
    MessageBoxA(nullptr, "", "Memory Error", MB_OK);
    return;
  }
  for (int port = 0; ports.count < MAX_ADAPTERS; ++port) {
    char name[ADAPTER_PORT_NAME_SIZE];
    std::snprintf(name, sizeof name, "\\\\.\\scsi%d:", port);
    HANDLE h = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) break;
    const uint8_t params[IOCTL_PARAM_COUNT] = {};
    if (SendMiniportIoctl(h, OP_ADAPTER_INQUIRY, params, ADAPTER_INFO_SIZE, *probe) != CMD_OK) {
      CloseHandle(h);
      continue;
    }
    // Indexes are packed and can differ from port numbers: if ports 0 and 2 answer but port 1
    // fails the inquiry, port 2 becomes adapter 1.
    uint32_t index = ports.count++;
    ports.handles[index] = h;
    std::snprintf(ports.names[index], ADAPTER_PORT_NAME_SIZE, "%s", name);
  }
}
