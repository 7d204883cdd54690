/*
 * Converts the adapter's status block between its raw bytes and EnquiryBlock, with both directions
 * sharing one set of offsets.
 */
#include "engine/events/enquiry_block.h"

#include <cstring>

namespace {
constexpr size_t CHECK_CONDITION_COUNTER = 18;
constexpr size_t VIEW_ONLY_CONFIG_CHANGE = 19;
constexpr size_t CONFIG_CHANGE = 20;
constexpr size_t BATTERY_STATUS = 22;
constexpr size_t STATUS_BIT_COUNT = 24;
constexpr size_t STATUS_BITS = 25;
constexpr size_t DEVICE_STATES = 76;
constexpr size_t PREDICTIVE_FAILURE_COUNTER = 151;
// The state array ends at 76 + 45 = 121, before the counter at 151. Together with the next check
// this keeps every access inside the block.
static_assert(DEVICE_STATES + ENQUIRY_DEVICE_STATES <= PREDICTIVE_FAILURE_COUNTER);
static_assert(PREDICTIVE_FAILURE_COUNTER < ENQUIRY_BLOCK_SIZE);
}  // namespace

// The size is tested before anything is stored, so on false the caller's block keeps its old
// contents.
bool DecodeEnquiryBlock(const uint8_t* in, size_t size, EnquiryBlock* block) {
  if (in == nullptr || size < ENQUIRY_BLOCK_SIZE) return false;
  block->checkConditionCounter = in[CHECK_CONDITION_COUNTER];
  block->viewOnlyConfigChange = in[VIEW_ONLY_CONFIG_CHANGE];
  block->configChange = in[CONFIG_CHANGE];
  block->batteryStatus = in[BATTERY_STATUS];
  block->statusBitCount = in[STATUS_BIT_COUNT];
  block->statusBits = in[STATUS_BITS];
  std::memcpy(block->deviceStates, in + DEVICE_STATES, ENQUIRY_DEVICE_STATES);
  block->predictiveFailureCounter = in[PREDICTIVE_FAILURE_COUNTER];
  return true;
}

void EncodeEnquiryBlock(const EnquiryBlock& block, uint8_t* out) {
  // Clears the bytes that have no field, so decoding a block and encoding it again does not
  // preserve them.
  std::memset(out, 0, ENQUIRY_BLOCK_SIZE);
  out[CHECK_CONDITION_COUNTER] = block.checkConditionCounter;
  out[VIEW_ONLY_CONFIG_CHANGE] = block.viewOnlyConfigChange;
  out[CONFIG_CHANGE] = block.configChange;
  out[BATTERY_STATUS] = block.batteryStatus;
  out[STATUS_BIT_COUNT] = block.statusBitCount;
  out[STATUS_BITS] = block.statusBits;
  std::memcpy(out + DEVICE_STATES, block.deviceStates, ENQUIRY_DEVICE_STATES);
  out[PREDICTIVE_FAILURE_COUNTER] = block.predictiveFailureCounter;
}
