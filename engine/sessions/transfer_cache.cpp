/*
 * Moves configuration blocks through the one TransferCache in the session state. A read fetches
 * the whole block at chunk 0 and serves later chunks from the cache; a write gathers chunks there
 * and contacts the adapter only at the last one. The cache's kind, opcode and adapter say what the
 * buffer holds, and a later chunk that does not match them is refused. Starting one transfer
 * therefore displaces another in progress.
 */
#include "engine/sessions/transfer_cache.h"

#include <cstring>

#include "protocol/opcodes.h"
#include "engine/sessions/pseudo_commands.h"
#include "engine/sessions/session_state.h"

namespace {

struct BlockKind {
  uint8_t opcode;
  uint32_t size;
};

BlockKind KindOf(uint8_t pseudoOpcode) {
  switch (pseudoOpcode) {
    case PCMD_READ_CONFIG_CHUNK: return {OP_READ_CONFIG, 1436};
    case PCMD_READ_CONFIG_EXT_CHUNK: return {OP_READ_CONFIG_EXT, 2204};
    case PCMD_WRITE_CONFIG_CHUNK: return {OP_WRITE_CONFIG, 1436};
    case PCMD_WRITE_CONFIG_EXT_CHUNK: return {OP_WRITE_CONFIG_EXT, 2204};
    default: return {0, 0};
  }
}

// Rounds up: 1436 bytes make (1436 + 999) / 1000 = 2 chunks, 2204 bytes make 3.
int32_t ChunkCount(uint32_t size) { return static_cast<int32_t>((size + TRANSFER_CHUNK_SIZE - 1) / TRANSFER_CHUNK_SIZE); }

}  // namespace

CommandResult ReadConfigChunk(uint8_t adapter, uint8_t pseudoOpcode, int32_t p1, int32_t p2, int32_t p3,
                              uint32_t* length, IoctlPacket& packet) {
  *length = 0;
  BlockKind kind = KindOf(pseudoOpcode);
  if (kind.size == 0 || packet.dataCapacity() < kind.size || p1 < 0) return CMD_FAILED;
  // Reading past the end succeeds with length 0 and leaves the cache alone, while a write there
  // fails.
  if (p1 >= ChunkCount(kind.size)) return CMD_OK;  // a chunk from the block's end on: no data
  TransferCacheState& cache = Sessions().TransferCache;
  if (p1 == 0) {
    uint32_t sent = 0;
    CommandResult result = SendRawAdapterCommand(adapter, kind.opcode, p1, p2, p3, &sent, packet);
    // Adapter statuses 1-15 drop the cache too, so later chunks cannot come from an older block.
    if (result != CMD_OK) {
      cache.holds = TransferCacheState::Holds::Nothing;
      return result;
    }
    std::memcpy(cache.bytes, packet.data(), kind.size);
    cache.holds = TransferCacheState::Holds::ReadBlock;
    cache.opcode = kind.opcode;
    cache.adapter = adapter;
    *length = TRANSFER_CHUNK_SIZE;  // bytes 0-999 straight from the packet
    return CMD_OK;
  }
  if (cache.holds != TransferCacheState::Holds::ReadBlock || cache.opcode != kind.opcode || cache.adapter != adapter)
    return CMD_FAILED;
  uint32_t start = static_cast<uint32_t>(p1) * TRANSFER_CHUNK_SIZE;
  // For the 2204-byte block, chunk 2 starts at 2000 and yields the remaining 204 bytes.
  uint32_t count = kind.size - start < TRANSFER_CHUNK_SIZE ? kind.size - start : TRANSFER_CHUNK_SIZE;
  std::memcpy(packet.data(), cache.bytes + start, count);
  *length = count;
  return CMD_OK;
}

CommandResult WriteConfigChunk(uint8_t adapter, uint8_t pseudoOpcode, int32_t p1, int32_t p2, int32_t p3,
                               uint32_t* length, IoctlPacket& packet) {
  *length = 0;
  BlockKind kind = KindOf(pseudoOpcode);
  if (kind.size == 0 || packet.dataCapacity() < kind.size || p1 < 0 || p1 >= ChunkCount(kind.size))
    return CMD_FAILED;
  TransferCacheState& cache = Sessions().TransferCache;
  bool followsOn = p1 == 0 || (cache.holds == TransferCacheState::Holds::WriteAssembly &&
                               cache.opcode == kind.opcode && cache.adapter == adapter && cache.nextChunk == p1);
  // A chunk out of turn discards the assembly, so the writer must begin again at chunk 0.
  if (!followsOn) {
    cache.holds = TransferCacheState::Holds::Nothing;
    return CMD_FAILED;
  }
  uint32_t start = static_cast<uint32_t>(p1) * TRANSFER_CHUNK_SIZE;
  uint32_t remaining = kind.size - start;
  if (remaining > TRANSFER_CHUNK_SIZE) {
    std::memcpy(cache.bytes + start, packet.data(), TRANSFER_CHUNK_SIZE);
    cache.holds = TransferCacheState::Holds::WriteAssembly;
    cache.opcode = kind.opcode;
    cache.adapter = adapter;
    cache.nextChunk = p1 + 1;
    return CMD_OK;
  }
  std::memcpy(cache.bytes + start, packet.data(), remaining);
  // The last chunk must already be in the cache, because this copy overwrites it in the packet.
  std::memcpy(packet.data(), cache.bytes, kind.size);
  // Cleared before the send, so a retry after a failure needs every chunk again.
  cache.holds = TransferCacheState::Holds::Nothing;
  uint32_t sent = 0;
  CommandResult result = SendRawAdapterCommand(adapter, kind.opcode, p1, p2, p3, &sent, packet);
  *length = 0;
  return result;
}
