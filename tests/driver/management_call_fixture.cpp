/*
 * Builds a management packet, sends it to the adapter's port and returns what the buffer holds
 * afterwards. One buffer serves as input and output, so a packet nobody answered shows its own
 * marker and data again. If the port cannot be opened, the reply stays at its defaults with empty
 * data.
 */
#include <cstdio>
#include <cstring>

#include "protocol/ioctl_packet.h"
#include "platform/win32/kernel.h"
#include "tests/driver/management_call.h"

namespace driver_test {

ManagementReply Manage(int adapter, uint8_t opcode, std::array<uint8_t, 6> params, std::vector<uint8_t> data,
                       uint8_t marker, int64_t declaredLength) {
  ManagementReply reply;
  char name[32];
  std::snprintf(name, sizeof name, "\\\\.\\scsi%d:", adapter);
  HANDLE h = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return reply;
  std::vector<uint8_t> packet(IOCTL_DATA_OFFSET + data.size());
  IoctlHeader header;
  // By default the header counts the command block plus the data; any declaredLength from 0 up
  // replaces that sum.
  header.length = static_cast<uint32_t>(declaredLength >= 0 ? declaredLength : data.size() + IOCTL_COMMAND_BLOCK_SIZE);
  header.opcode = opcode;
  header.status = marker;
  std::memcpy(header.params, params.data(), IOCTL_PARAM_COUNT);
  EncodeIoctlHeader(header, packet.data());
  std::copy(data.begin(), data.end(), packet.begin() + IOCTL_DATA_OFFSET);
  DWORD returned = 0;
  DWORD size = static_cast<DWORD>(packet.size());
  reply.delivered = DeviceIoControl(h, IOCTL_SCSI_MINIPORT, packet.data(), size, packet.data(), size, &returned,
                                           nullptr) != FALSE;
  CloseHandle(h);
  reply.status = packet[IOCTL_STATUS_OFFSET];
  reply.data.assign(packet.begin() + IOCTL_DATA_OFFSET, packet.end());
  return reply;
}

}  // namespace driver_test
