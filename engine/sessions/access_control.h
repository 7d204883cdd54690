// Which commands change the adapter, its configuration or its devices. While this process
// holds no all-access session the engine refuses them with 255; every query, including the
// ones that travel as commands (starting a disk before a rebuild, which the device scan sends
// to read its size, the reconstruction and alarm queries, the capacity flag, the enclosure
// reads, the self-test of a processor), stays open to view-only sessions. Spinning a disk up
// changes it as spinning it down does, and the opcodes nothing in the program sends are
// taken as changes.
#pragma once

#include <cstdint>

#include "protocol/ioctl_packet.h"

// `p3` is the command's third parameter; `packet` holds its outgoing data (null when none).
bool IsAdapterChange(uint8_t opcode, int32_t p3, const IoctlPacket* packet);
