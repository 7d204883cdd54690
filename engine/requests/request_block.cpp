#include "engine/requests/request_block.h"

#include "platform/base/byte_order.h"

RequestBlock* NewRequestBlock() { return new RequestBlock{}; }

void FreeRequestBlock(RequestBlock* block) { delete block; }

uint8_t* NewRequestBuffer(std::size_t size) { return new uint8_t[size == 0 ? 1 : size](); }

void FreeRequestBuffer(void* buffer) { delete[] static_cast<uint8_t*>(buffer); }

int32_t ReadDataWord(const RequestBlock* block) {
  if (block == nullptr || block->data == nullptr) return 0;
  return static_cast<int32_t>(le::Get32(static_cast<const uint8_t*>(block->data)));
}

void WriteDataWord(RequestBlock* block, int32_t value) {
  if (block == nullptr || block->data == nullptr) return;
  le::Put32(static_cast<uint8_t*>(block->data), static_cast<uint32_t>(value));
}
