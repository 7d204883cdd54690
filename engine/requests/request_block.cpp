/*
 * Pairs the allocation of blocks and buffers with the matching release, and accesses a block's
 * data word, which needs at least four bytes behind it.
 */
#include "engine/requests/request_block.h"

#include "platform/base/byte_order.h"

RequestBlock* NewRequestBlock() { return new RequestBlock{}; }

void FreeRequestBlock(RequestBlock* block) { delete block; }

// A size of 0 still gets one zeroed byte.
uint8_t* NewRequestBuffer(std::size_t size) { return new uint8_t[size == 0 ? 1 : size](); }

void FreeRequestBuffer(void* buffer) { delete[] static_cast<uint8_t*>(buffer); }

int32_t ReadDataWord(const RequestBlock* block) {
  const uint8_t* data = RequestBlockView(block).Bytes();
  return data != nullptr ? static_cast<int32_t>(le::Get32(data)) : 0;
}

void WriteDataWord(RequestBlock* block, int32_t value) {
  if (uint8_t* data = RequestBlockView(block).Bytes(); data != nullptr) le::Put32(data, static_cast<uint32_t>(value));
}
