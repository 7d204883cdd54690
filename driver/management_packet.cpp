/*
 * Reads a management packet into a view and gives pointers into the same buffer. Decoding must
 * come first: the marker test uses the view, and the status writer and data pointers check no
 * size.
 */
#include "driver/management_packet.h"

#include "protocol/ioctl_packet.h"

bool DecodeManagementPacket(const uint8_t* packet, uint32_t size, ManagementPacketView* view) {
  IoctlHeader h;
  if (DecodeIoctlHeader(packet, size, &h) != IoctlDecodeStatus::Ok) return false;
  view->opcode = h.opcode;
  view->status = h.status;
  for (uint32_t i = 0; i < IOCTL_PARAM_COUNT; ++i) view->params[i] = h.params[i];
  uint32_t room = size - IOCTL_DATA_OFFSET;
  // The smaller wins: a header claiming 600 bytes with room for 512 yields 512.
  view->dataLength = h.dataLength() < room ? h.dataLength() : room;
  return true;
}

bool HasManagementMarker(const ManagementPacketView& view) { return view.status == IOCTL_MARKER; }
void SetManagementStatus(uint8_t* packet, uint8_t status) { packet[IOCTL_STATUS_OFFSET] = status; }
uint8_t* ManagementData(uint8_t* packet) { return packet + IOCTL_DATA_OFFSET; }
uint8_t* ManagementPassThroughData(uint8_t* packet) { return packet + IOCTL_PT_DATA_OFFSET; }
