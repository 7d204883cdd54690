// Which commands change the adapter, its configuration or its devices. While this process
// holds no all-access session the engine refuses them with 255; every query, including the
// ones that travel as commands (spinning a disk up before its size is read, the
// reconstruction and alarm queries, the capacity flag, the enclosure reads, the self-test of
// a processor), stays open to view-only sessions.
#pragma once

#include <cstdint>

#include "protocol/ioctl_packet.h"

// `packet` holds the command's outgoing data (null when there is none).
bool IsAdapterChange(uint8_t opcode, const IoctlPacket* packet);
