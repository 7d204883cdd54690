/*
 * Translates a reconstruction request field by field to and from its byte block, and maps a
 * window's stripe index to kilobytes.
 */
#include "engine/requests/reconstruction_request.h"

ReconstructionBytes EncodeReconstructionRequest(const ReconstructionRequest& request) {
  // Zeroed first, so the reserved bytes 13 to 15 go out as 0.
  ReconstructionBytes bytes{};
  bytes[0] = request.operation;
  bytes[1] = request.logicalDrive;
  bytes[2] = request.driveCount;
  for (int i = 0; i < RECONSTRUCTION_MAX_DRIVES; ++i) bytes[3 + i] = request.drives[i];
  bytes[11] = request.stripeKb;
  bytes[12] = request.raidLevel;
  return bytes;
}

ReconstructionRequest DecodeReconstructionRequest(const ReconstructionBytes& bytes) {
  ReconstructionRequest request;
  request.operation = bytes[0];
  request.logicalDrive = bytes[1];
  request.driveCount = bytes[2];
  for (int i = 0; i < RECONSTRUCTION_MAX_DRIVES; ++i) request.drives[i] = bytes[3 + i];
  request.stripeKb = bytes[11];
  request.raidLevel = bytes[12];
  return request;
}

std::optional<uint8_t> StripeKbFromListIndex(uint8_t indexByte) {
  static constexpr uint8_t kStripeKb[] = {0, 1, 2, 4, 8, 16, 32, 64, 128, 0};
  // 0x86 loses bit 7, becomes index 6 and gives 32 KB; 0x0A is past the ten entries and gives
  // none.
  unsigned index = indexByte & 0x7Fu;
  if (index >= sizeof kStripeKb) return std::nullopt;
  return kStripeKb[index];
}
