// The user side of the SCSI port driver: the miniport IOCTL and the SRB_IO_CONTROL header that
// starts every buffer sent with it (28 bytes, little-endian):
//   0 HeaderLength (4)  4 Signature (8)  12 Timeout (4)  16 ControlCode (4)
//   20 ReturnCode (4)  24 Length (4): the bytes that follow the header.
#pragma once

#include <cstdint>

#ifndef IOCTL_SCSI_MINIPORT
#define IOCTL_SCSI_MINIPORT 0x0004D008u
#endif

constexpr uint32_t SRB_IO_CONTROL_SIZE = 28;
