// The block of OP_RECONSTRUCT, sent and answered in the same 16 bytes:
//
//   0  operation (1): 0 change RAID level or stripe in place, 1 add the drives listed,
//      2 take the one drive listed out, 3 query the reconstruction in progress
//   1  logical drive (1)
//   2  number of drives listed (1), 0 to 8
//   3  drives (8): one byte each, channel in the high nibble, target in the low nibble
//   11 stripe size in KB (1), 0 for 512 bytes
//   12 RAID level to reach (1); 255 = unchanged
//   13 reserved (3): 0
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

constexpr std::size_t RECONSTRUCTION_REQUEST_SIZE = 16;
constexpr int RECONSTRUCTION_MAX_DRIVES = 8;
constexpr uint8_t RECONSTRUCT_LEVEL_UNCHANGED = 255;

enum ReconstructionOperation : uint8_t {
  RECONSTRUCT_IN_PLACE = 0,
  RECONSTRUCT_ADD_DRIVES = 1,
  RECONSTRUCT_REMOVE_DRIVE = 2,
  RECONSTRUCT_QUERY = 3,
};

struct ReconstructionRequest {
  uint8_t operation = 0;
  uint8_t logicalDrive = 0;
  uint8_t driveCount = 0;
  std::array<uint8_t, RECONSTRUCTION_MAX_DRIVES> drives{};
  uint8_t stripeKb = 0;
  uint8_t raidLevel = 0;
  bool operator==(const ReconstructionRequest&) const = default;
};

using ReconstructionBytes = std::array<uint8_t, RECONSTRUCTION_REQUEST_SIZE>;

ReconstructionBytes EncodeReconstructionRequest(const ReconstructionRequest& request);
// Every byte is taken as it stands (an adapter answer may list up to 8 drives whatever its
// count byte says); readers bound the count themselves.
ReconstructionRequest DecodeReconstructionRequest(const ReconstructionBytes& bytes);

// One drive byte of the list.
constexpr uint8_t PackDrive(int channel, int target) {
  return static_cast<uint8_t>(((channel & 0x0F) << 4) | (target & 0x0F));
}

// The stripe size in KB at a stripe-list index (the windows' index, stripe code - 1): the
// table 0, 1, 2, 4, 8, 16, 32, 64, 128, 0. Bit 7 of the byte (the write-policy bit one window
// ORs in) is ignored; none for an index past the table.
std::optional<uint8_t> StripeKbFromListIndex(uint8_t indexByte);
