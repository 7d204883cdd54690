// Management packets sent the way arraymgr sends them: DeviceIoControl(IOCTL_SCSI_MINIPORT) on
// "\\.\scsiN:". Kept free of the port's header (the user side and the miniport side of the
// port each have their own).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace driver_test {

struct ManagementReply {
  bool delivered = false;  // DeviceIoControl succeeded
  uint8_t status = 0;      // packet byte 29 afterwards
  std::vector<uint8_t> data;
};

// Sends `opcode` with the parameters and `data` (the packet's bytes from 36 on) to adapter N.
// `marker` is the byte sent at 29; `declaredLength` overrides the header's data length.
ManagementReply Manage(int adapter, uint8_t opcode, std::array<uint8_t, 6> params, std::vector<uint8_t> data,
                       uint8_t marker = 0xAA, int64_t declaredLength = -1);

}  // namespace driver_test
