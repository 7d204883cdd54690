// The chunked configuration transfers: a configuration block (1436 bytes with OP_READ_CONFIG /
// OP_WRITE_CONFIG, 2204 with the extended opcodes) travels in chunks of 1000 bytes through one
// buffer shared by every adapter and session.
//
// Read: chunk 0 reads the whole block from the adapter, keeps it and answers bytes 0-999;
// chunk k answers bytes k*1000 onwards, at most 1000, only from the block that chunk 0 of the
// same kind read from the same adapter. Write: chunks 0, 1, ... (in that order, one kind and
// one adapter) are assembled; the last one sends the whole block. A chunk number outside the
// block, or one that does not follow on, is refused with 255.
//
// User-interface thread only.
#pragma once

#include <cstdint>

#include "engine/transport/command_word.h"
#include "protocol/ioctl_packet.h"

constexpr uint32_t TRANSFER_CACHE_SIZE = 2204;
constexpr uint32_t TRANSFER_CHUNK_SIZE = 1000;

struct TransferCacheState {
  enum class Holds { Nothing, ReadBlock, WriteAssembly };
  Holds holds = Holds::Nothing;
  uint8_t opcode = 0;      // the adapter opcode of the block
  uint8_t adapter = 0;
  int32_t nextChunk = 0;   // write assembly: the chunk expected next
  uint8_t bytes[TRANSFER_CACHE_SIZE] = {};
};

// PCMD_READ_CONFIG_CHUNK / PCMD_READ_CONFIG_EXT_CHUNK. The answer lies in packet.data().
// REQUIRES: packet has room for the whole block.
CommandResult ReadConfigChunk(uint8_t adapter, uint8_t pseudoOpcode, int32_t p1, int32_t p2, int32_t p3,
                              uint32_t* length, IoctlPacket& packet);
// PCMD_WRITE_CONFIG_CHUNK / PCMD_WRITE_CONFIG_EXT_CHUNK: chunk p1 at packet.data().
// REQUIRES: packet has room for the whole block.
CommandResult WriteConfigChunk(uint8_t adapter, uint8_t pseudoOpcode, int32_t p1, int32_t p2, int32_t p3,
                               uint32_t* length, IoctlPacket& packet);
