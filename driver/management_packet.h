// The driver's reading and writing of arraymgr's management packet, through the one packet
// codec both sides share (engine/ioctl_packet.h). Kept apart from the miniport interface so
// that the user-side header and the port's header never meet in one file.
#pragma once

#include <cstdint>

struct ManagementPacketView {
  uint8_t opcode = 0;
  uint8_t status = 0;
  uint8_t params[6] = {};
  uint32_t dataLength = 0;  // from the header; never beyond the buffer
};

// False when the packet is not a well-formed management packet of `size` bytes.
bool DecodeManagementPacket(const uint8_t* packet, uint32_t size, ManagementPacketView* view);
bool HasManagementMarker(const ManagementPacketView& view);
void SetManagementStatus(uint8_t* packet, uint8_t status);
// Where the command's data starts, and where the SCSI data of a pass-through starts.
uint8_t* ManagementData(uint8_t* packet);
uint8_t* ManagementPassThroughData(uint8_t* packet);
