// The adapter status block, the answer to OP_ENQUIRY: 188 bytes, firmware format. The event
// poll compares it from one poll to the next. Bytes not listed are not interpreted.
//
//   18  check-condition counter: changes when the adapter logs a new check condition
//   19  configuration change byte watched by view-only sessions
//   20  configuration change byte watched by every session
//   22  battery status byte
//   24  number of valid bits in byte 25 (only bits 0-7 exist; larger values mean 8)
//   25  status bits, bit i for item i
//   76  device state bytes, 3 channels x 15 slots, index channel*15 + slot; each byte holds
//       two 4-bit values, the high and the low nibble
//   151 predictive-failure counter
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint32_t ENQUIRY_BLOCK_SIZE = 188;
constexpr int ENQUIRY_SLOTS_PER_CHANNEL = 15;
constexpr int ENQUIRY_DEVICE_STATES = 3 * ENQUIRY_SLOTS_PER_CHANNEL;  // 45
constexpr int ENQUIRY_STATUS_BITS = 8;

struct EnquiryBlock {
  uint8_t checkConditionCounter = 0;
  uint8_t viewOnlyConfigChange = 0;
  uint8_t configChange = 0;
  uint8_t batteryStatus = 0;
  uint8_t statusBitCount = 0;  // raw; see validStatusBits()
  uint8_t statusBits = 0;
  uint8_t deviceStates[ENQUIRY_DEVICE_STATES] = {};
  uint8_t predictiveFailureCounter = 0;

  // The count of byte 24, bounded by the 8 bits that byte 25 has.
  int validStatusBits() const { return statusBitCount < ENQUIRY_STATUS_BITS ? statusBitCount : ENQUIRY_STATUS_BITS; }
};

// False when fewer than ENQUIRY_BLOCK_SIZE bytes are given.
[[nodiscard]] bool DecodeEnquiryBlock(const uint8_t* in, size_t size, EnquiryBlock* block);
// Writes exactly ENQUIRY_BLOCK_SIZE bytes; the bytes the system does not interpret are 0.
void EncodeEnquiryBlock(const EnquiryBlock& block, uint8_t* out);
